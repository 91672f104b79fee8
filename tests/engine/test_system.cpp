/*
 * Checks how the engine deals with the system around it: the programs it starts, the clipboard,
 * threads and the audio lock. Tests on the ExternalPrograms fixture call the engine, let the stub
 * scripts log what they were given, and compare that log through calls(), so they need no network.
 * The other tests use real SDL, threads and sockets. Waits on other threads poll an atomic up to a
 * limit, so a lost callback fails a test and does not hang it.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "test_util.h"
#include "wexo.h"

using test_util::EnvVar;
using test_util::TempDir;

namespace {

// Stand-ins for curl and xdg-open, first on PATH: each records its argument
// vector (NUL-separated, one record per run) and exits with $STUB_EXIT.
class ExternalPrograms : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir((dir / "bin").c_str(), 0755), 0);
    for (const char *name : {"curl", "xdg-open"}) {
      // printf repeats its format for each argument, so every one ends in a NUL, and the newline
      // after them closes the record. Spaces inside an argument therefore stay visible as part of
      // it.
      std::string script = "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" >> \"$STUB_LOG\"\nprintf '\\n' >> \"$STUB_LOG\"\n"
                           "exit ${STUB_EXIT:-0}\n";
      std::string path = dir / (std::string("bin/") + name);
      ASSERT_TRUE(test_util::write_file(path, script));
      ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }
    path_var = (dir / "bin") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    setenv("PATH", path_var.c_str(), 1);
    setenv("STUB_LOG", (dir / "calls").c_str(), 1);
    setenv("STUB_EXIT", "0", 1);
  }

  // One argument vector per run, the program's name reduced to its base name.
  std::vector<std::vector<std::string>> calls() {
    std::vector<std::vector<std::string>> out;
    std::string text = test_util::read_file(dir / "calls");
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      std::vector<std::string> args;
      size_t p = start;
      while (p < end) {
        // Each argument ends at its NUL and the next begins one further on. For
        // "/d/bin/curl\0-L\0\n" p goes 0, 12, 15, and 15 is the newline's place, so the loop ends
        // with two arguments. This holds only while no argument contains a newline.
        size_t z = text.find('\0', p);
        args.push_back(text.substr(p, z - p));
        p = z + 1;
      }
      args[0] = args[0].substr(args[0].rfind('/') + 1);
      out.push_back(args);
      start = end + 1;
    }
    return out;
  }

  TempDir dir;
  std::string path_var;
  // Members are initialised before SetUp runs, so this gets the PATH from before the stubs were
  // put in front.
  EnvVar keep_path{"PATH", std::getenv("PATH")};
};

TEST_F(ExternalPrograms, WgetPassesEachItemAsOneArgument) {
  std::string dest = dir / "my downloads/cart file.png";
  EXPECT_EQ(wexo_wget("https://Carts.Example/get cart.php?id=\xc3\xbc&x=1", dest.c_str()), 0);
  std::vector<std::string> expected = {"curl", "--disable", "--silent", "--show-error", "--fail", "-L", "--proto",
                                       "=http,https", "--proto-redir", "=http,https", "-o", dest,
                                       "https://carts.example/get%20cart.php?id=%c3%bc&x=1"};
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0], expected);

  setenv("STUB_EXIT", "22", 1);
  EXPECT_EQ(wexo_wget("http://a.example/x;rm -rf ~", "-out"), 22) << "curl's status comes back";
  EXPECT_EQ(calls()[1][11], "./-out") << "a destination is never read as an option";
  EXPECT_EQ(calls()[1][12], "http://a.example/x%3brm%20-rf%20%7e");

  // STUB_EXIT is still 22 here, so a result of 1 can only come from the engine's own refusal: a
  // scheme other than http or https, no scheme at all, or an overlong host name.
  for (std::string bad : {std::string("ftp://a.example/x"), std::string("file:///etc/passwd"), std::string("-K"),
                          std::string("http://") + std::string(250, 'a')})
    EXPECT_EQ(wexo_wget(bad.c_str(), dest.c_str()), 1) << bad;
  EXPECT_EQ(calls().size(), 2u) << "refused addresses run nothing";
}

TEST_F(ExternalPrograms, WgetLimitedAddsCurlsLimits) {
  std::string dest = dir / "c.png";
  EXPECT_EQ(wexo_wget_limited("http://127.0.0.1:1/c", dest.c_str(), 40, 8 << 20), 0);
  EXPECT_EQ(wexo_wget_limited("http://127.0.0.1:1/c", dest.c_str(), 0, 0), 0);
  EXPECT_EQ(wexo_wget_limited("ftp://127.0.0.1/c", dest.c_str(), 40, 8 << 20), 1);
  auto c = calls();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0], (std::vector<std::string>{"curl", "--disable", "--silent", "--show-error", "--fail", "-L", "--proto",
                                            "=http,https", "--proto-redir", "=http,https", "--max-time", "40",
                                            "--max-filesize", "8388608", "-o", dest, "http://127.0.0.1:1/c"}));
  // The 17 arguments above less the two option pairs leave 13, the same vector as a plain
  // wexo_wget.
  EXPECT_EQ(c[1].size(), 13u) << "no limits given, none passed";
}

TEST_F(ExternalPrograms, LaunchOpensOneArgument) {
  TempDir logs;
  wexo_state.log_file = std::fopen((logs / "log.txt").c_str(), "w");
  print_debug_timestamp = 1;
  wexo_debug_indentation = 0;
  EXPECT_EQ(wexo_launch_html("https://example.com/a b\xc3"), 0);
  EXPECT_EQ(wexo_launch_html("/home/me/my carts"), 0);
  setenv("STUB_EXIT", "3", 1);
  EXPECT_EQ(wexo_launch_html("--help"), 3);
  // Closing flushes the log to disk before it is read below, and the pointer is cleared so that it
  // does not refer to a closed file.
  std::fclose(wexo_state.log_file);
  wexo_state.log_file = nullptr;
  auto c = calls();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], (std::vector<std::string>{"xdg-open", "https://example.com/a%20b%c3"}));
  EXPECT_EQ(c[1], (std::vector<std::string>{"xdg-open", "/home/me/my carts"}));
  EXPECT_EQ(c[2], (std::vector<std::string>{"xdg-open", "./--help"}));
  std::string log = test_util::read_file(logs / "log.txt");
  EXPECT_NE(log.find("launch: [./--help] result: 3\n"), std::string::npos) << log;

  unsetenv("PATH");
  setenv("PATH", (dir / "nothing").c_str(), 1);
  EXPECT_EQ(wexo_launch_html("/x"), -1) << "a program that is not there";
}

TEST_F(ExternalPrograms, DownloadOnItsOwnThread) {
  // The callbacks are lambdas without captures, so they can hand back their results only through
  // statics. The flags are reset because statics outlive one run of the test.
  static std::atomic<int> loaded{0}, failed{0};
  static std::string got;
  loaded = failed = 0;
  auto wait_for = [](std::atomic<int> &flag) {
    for (int i = 0; i < 500 && !flag; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return flag.load();
  };
  std::string dest = dir / "out";
  // got is written before loaded is set; the atomic store publishes the string, so the test may
  // read it once it has seen the flag.
  ASSERT_EQ(wexo_wget_with_callbacks("https://a.example/c", dest.c_str(),
                                     [](const char *d) { got = d, loaded = 1; }, [](const char *) { failed = 1; }),
            0);
  EXPECT_EQ(wait_for(loaded), 1);
  EXPECT_EQ(got, dest);
  setenv("STUB_EXIT", "6", 1);
  // A success here would set loaded to 2, so the last check also shows that a failed download does
  // not call the success callback.
  ASSERT_EQ(wexo_wget_with_callbacks("https://a.example/c", dest.c_str(), [](const char *) { loaded = 2; },
                                     [](const char *) { failed = 1; }),
            0);
  EXPECT_EQ(wait_for(failed), 1);
  EXPECT_EQ(loaded, 1);
}

TEST(LaunchString, PercentEncodingIsCutWhole) {
  char out[64];
  wexo_create_osx_launch_html_string("http://x/A-z_0.9?a=b&c:d~e f", out, sizeof out);
  EXPECT_STREQ(out, "http://x/A-z_0.9?a=b&c:d%7ee%20f");
  wexo_create_osx_launch_html_string("ab cd", out, 9);  // room for 5 characters
  EXPECT_STREQ(out, "ab%20") << "an escape is never cut in two";
  // abc fills three places and %20 would need three more, one beyond the five, so the text stops
  // before the escape.
  wexo_create_osx_launch_html_string("abc d", out, 9);
  EXPECT_STREQ(out, "abc");
}

TEST(Clipboard, WorksWithoutAWindowSystem) {
  ASSERT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
  wexo_set_clipboard_text("");
  EXPECT_EQ(wexo_has_clipboard_text(), 0);
  char *empty = wexo_get_clipboard_text();
  EXPECT_STREQ(empty, "");
  wexo_free(empty);
  TempDir dir;
  EXPECT_EQ(wexo_save_clipboard_to_file((dir / "clip.txt").c_str()), 1) << "nothing on the clipboard";
  EXPECT_EQ(wexo_set_clipboard_text("printh(\"hi\")"), 0);
  EXPECT_EQ(wexo_has_clipboard_text(), 1);
  EXPECT_EQ(wexo_save_clipboard_to_file((dir / "clip.txt").c_str()), 0);
  EXPECT_EQ(test_util::read_file(dir / "clip.txt"), "printh(\"hi\")");
  // 0x100010 is 16 bytes over 1 MiB, so the load has to drop exactly those.
  ASSERT_TRUE(test_util::write_file(dir / "in.txt", std::string(0x100010, 'k')));
  EXPECT_EQ(wexo_load_clipboard_from_file((dir / "in.txt").c_str()), 0);
  char *text = wexo_get_clipboard_text();
  EXPECT_EQ(std::strlen(text), 0x100000u) << "at most 1 MiB";
  wexo_free(text);
  EXPECT_EQ(wexo_load_clipboard_from_file((dir / "none.txt").c_str()), 1);
}

TEST(Threads, RunDetached) {
  static std::atomic<int> ran{0};
  // Static, since the thread gets a pointer to it and nothing here joins the thread before the
  // test ends.
  static int value = 42;
  cthread *t = wexo_create_thread([](void *d) {
    ran = *static_cast<int *>(d);
    return 0;
  }, &value);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->handle, nullptr);
  // The handle is given up before the result is awaited: the thread must finish without it.
  EXPECT_EQ(wexo_destroy_thread(t), 0);
  for (int i = 0; i < 500 && !ran; i++) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(ran, 42);
  EXPECT_EQ(wexo_destroy_thread(nullptr), 0);
}

TEST(AudioLock, RecursiveAndHoldsTheDevice) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  static std::atomic<int> callbacks{0};
  SDL_AudioSpec want{}, have{};
  want.freq = 22050;
  want.format = AUDIO_S16LSB;
  want.channels = 1;
  want.samples = 256;
  want.callback = [](void *, Uint8 *stream, int len) {
    std::memset(stream, 0, size_t(len));
    callbacks++;
  };
  wexo_audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  ASSERT_NE(wexo_audio_device, 0u) << SDL_GetError();
  // SDL opens a device paused; no callback comes until this call.
  SDL_PauseAudioDevice(wexo_audio_device, 0);
  auto wait_callbacks = [](int n) {
    int start = callbacks;
    for (int i = 0; i < 300 && callbacks - start < n; i++) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return callbacks - start;
  };
  ASSERT_GE(wait_callbacks(2), 2) << "the device runs its callback";

  EXPECT_EQ(wexo_lock_audio(), 1);
  EXPECT_EQ(wexo_lock_audio(), 2);
  wexo_unlock_audio();
  EXPECT_EQ(wexo_audio_lock_depth(), 1);
  // Read after the lock is taken, so no callback can be halfway. A buffer of 256 samples at 22050
  // Hz lasts about 12 ms, so the 100 ms below would bring about eight callbacks if the lock did
  // not hold.
  int before = callbacks;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(callbacks, before) << "no mix runs while the lock is held";
  wexo_unlock_audio();
  EXPECT_GE(wait_callbacks(2), 2) << "released at depth 0";
  wexo_unlock_audio();
  EXPECT_EQ(wexo_audio_lock_depth(), 0) << "never below 0";

  wexo_lock_audio();
  wexo_close_audio_device();  // closing while locked releases the device
  EXPECT_EQ(wexo_audio_device, 0u);
  // The device is already 0, so this unlock has to cope without one and still leave the depth at
  // 0.
  wexo_unlock_audio();
  EXPECT_EQ(wexo_audio_lock_depth(), 0);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The real curl against a server on 127.0.0.1 that accepts and never
// answers: the time limit ends the fetch, and nothing is left behind.
TEST(WgetLimits, SilentServerEndsAtTheTimeLimit) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  // Nothing here calls accept: the kernel completes the connection from the backlog, so curl
  // connects and then waits for a reply.
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t len = sizeof addr;
  // Port 0 was bound, so the kernel picked a free one; it is read back here for the address.
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/c";
  TempDir dir;
  const std::string dest = dir / "c.png";
  const auto start = std::chrono::steady_clock::now();
  const int r = wexo_wget_limited(url.c_str(), dest.c_str(), 1, 8 << 20);
  const auto took = std::chrono::steady_clock::now() - start;
  close(listener);
  EXPECT_NE(r, 0);
  EXPECT_LT(took, std::chrono::seconds(10)) << "the fetch may not wait for ever";
  struct stat st;
  EXPECT_NE(stat(dest.c_str(), &st), 0) << "no file for a fetch that got nothing";
}

}  // namespace
