#!/usr/bin/python3
"""Walks the media sample pod that the pod tests write, with the byte-level
walker of the front-end tests (tests/frontend/pod_walk.py), and checks what
the engine's writer put there: usage: check_pod_walk.py POD KIND,KIND,...

Exit status 0 when every check holds; the first failure is printed."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "frontend"))
import pod_walk  # noqa: E402


def expect(ok, what):
    if not ok:
        print("check failed:", what)
        sys.exit(1)


def main():
    with open(sys.argv[1], "rb") as f:
        name, items = pod_walk.walk(f.read())
    kinds = sys.argv[2].split(",")
    expect([i["kind"] for i in items] == kinds, "kinds %r" % [i["kind"] for i in items])
    for item in items:
        if item["kind"] == "model":
            expect(item["vertices"][0] == (0x3f000000, 0xbfa00000, 0x40400000), "vertex 0 %r" % (item["vertices"][0],))
            expect(item["bones"] == 2 and len(item["bone_records"]) == len(item["vertices"]), "bone block")
            expect(any(c[0] == -1 for p in item["polygons"] for c in p[2]), "a corner -1")
        elif item["kind"] == "animation":
            actors = item["actors"]
            expect(len(actors) == 2, "two actors")
            expect(all(len(a["channels"]) == 3 + 2 + 1 for a in actors), "channel counts")
            expect(actors[1]["channels"][3] == [] and len(actors[1]["channels"][4]) == 2, "the missing bone channel")
        elif item["kind"] == "sound":
            expect(len(item["data"]) == item["samples"] * item["bits"] // 8, "sound bytes")
        elif item["kind"] == "synth":
            expect(len(item["nodes"]) == 32, "%d synth nodes" % len(item["nodes"]))
            expect(all(len(n["inputs"]) == 16 for n in item["nodes"]), "16 inputs a node")
    print("ok:", name, len(items), "items")


if __name__ == "__main__":
    main()
