"""Servers on 127.0.0.1 for the download tests, and their listing fixture.

  download_server.py http DIR LOG   serves the files of DIR (the query of a
                                    request is ignored) and appends each
                                    request line to LOG
  download_server.py silent         accepts connections and never answers
  download_server.py listing OUT PALETTE
                                    writes a full 32-cart listing page

The servers print their port on the first line of standard output, then run
until they are ended (SIGTERM) or their standard input closes.
"""
import http.server
import os
import socket
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))


def serve_http(folder, log):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *a, **k):
            super().__init__(*a, directory=folder, **k)

        def log_message(self, *a):
            pass

        def log_request(self, code="-", size="-"):
            with open(log, "a") as f:
                f.write(self.requestline + "\n")

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()


def serve_silent():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(16)
    print(s.getsockname()[1], flush=True)
    held = []

    def accept():
        while True:
            conn, _ = s.accept()
            held.append(conn)  # kept open, never read or answered

    threading.Thread(target=accept, daemon=True).start()


def main():
    mode = sys.argv[1]
    if mode == "listing":
        import listing_png
        palette = listing_png.read_palette(sys.argv[3])
        with open(sys.argv[2], "wb") as f:
            f.write(listing_png.listing([listing_png.cart_cell(n + 1) for n in range(32)], palette))
        return
    if mode == "http":
        serve_http(sys.argv[2], sys.argv[3])
    elif mode == "silent":
        serve_silent()
    else:
        sys.exit("unknown mode " + mode)
    # Until the parent ends us or closes our standard input.
    sys.stdin.read()


if __name__ == "__main__":
    main()
