// Online cart downloads in process, against servers on 127.0.0.1 only: the
// listing pages and the browser poll, info files and the update check, and
// the worker against cancels and second starts (also built with the thread
// sanitizer as cart_download_threads).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "local_server.h"
#include "machine_setup.h"
#include "vorn5_browse.h"
#include "vorn5_browse_screen.h"
#include "vorn5_cart_files.h"
#include "vorn5_cart_text.h"
#include "vorn5_download.h"
#include "vorn5_frontend.h"
#include "vorn5_run_chain.h"
#include "wexo.h"
#include "wexo_stable.h"

// POSIX leaves this declaration to the program. It has to stand outside the unnamed namespace to
// name the C library's variable.
extern char **environ;

namespace {

namespace fs = std::filesystem;

// A socket on 127.0.0.1 that takes connections (the kernel's backlog) and
// never answers; closing it ends them.
struct SilentSocket {
  // -1 means closed, which shut() tests.
  int fd = -1;
  int port = 0;
  SilentSocket() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, so the kernel picks a free one and parallel runs do
    // not clash.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    // From here on the kernel completes connections by itself, so a client connects and then waits
    // for an answer that does not come.
    listen(fd, 8);
    socklen_t len = sizeof addr;
    // Reads back the port that bind chose.
    getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  // Takes the waiting connections and closes them (the fetches see the
  // connection end), then the socket.
  void shut() {
    // The destructor calls this again after an explicit shut(), so a second call must do nothing.
    if (fd < 0) return;
    // Without this, accept would block once the queue is empty instead of returning -1 and ending
    // the loop.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    for (int c; (c = accept(fd, nullptr, nullptr)) >= 0;) close(c);
    close(fd);
    fd = -1;
  }
  ~SilentSocket() { shut(); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

// Global because the watch is a plain function that cannot carry a pointer to the fixture; SetUp
// empties it for each test.
std::vector<std::string> messages;
void record_message(const char *text) { messages.push_back(text); }

class Downloads : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_test_setup();
    // The process id and the test name keep tests that run at the same time out of each other's
    // files.
    dir = fs::temp_directory_path() / ("vorn5_download_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    www = dir / "www";
    fs::create_directories(dir / "home");
    fs::create_directories(www / "forum");
    std::snprintf(cconfig.home_path, sizeof cconfig.home_path, "%s/", (dir / "home").c_str());
    cconfig.timeout = 30;
    app.play_source = 2;
    messages.clear();
    vorn5_message_watch = record_message;
    // The log must exist before a server writes to it, so that requests() reads an empty list when
    // nothing was asked.
    spit(dir / "log", "");
  }
  void TearDown() override {
    vorn5_message_watch = nullptr;
    // Leaves the shared download state idle for the next test, also when a failed assertion ended
    // this one early.
    cancel_download(nullptr);
    // The lists are globals that outlive the fixture, so their items are freed here, and the null
    // pointer and zero count keep the next test from touching freed memory.
    for (int i = 0; i < browse_lists; i++) {
      clear_browse_list(&browse_list[i]);
      wexo_destroy_buffer(browse_list[i].items);
      browse_list[i].items = nullptr;
    }
    browse_lists = 0;
    reset_run_chain();
    machine_test_teardown();
    // The directory is about to vanish, so the global path must not go on naming it.
    cconfig.home_path[0] = '\0';
    // The servers go before the directory that holds their pages and log.
    servers.clear();
    fs::remove_all(dir);
  }

  Server &serve() {
    // Held by pointer, so the returned reference stays valid when the vector grows.
    servers.emplace_back(new Server({"http", www.string(), (dir / "log").string()}));
    // The newest server becomes the service address, which is how a test switches over from
    // another one.
    std::snprintf(app.service_address, sizeof app.service_address, "%s", servers.back()->url().c_str());
    return *servers.back();
  }
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    // The log holds one request line per request, in order of arrival.
    std::istringstream in(slurp(dir / "log"));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  fs::path home(const std::string &name) { return dir / "home" / name; }

  // A PNG cart of the code text, its bytes.
  std::string png_cart(const char *code) {
    // The code is written as a text cart, loaded, saved as PNG and read back, so the tests serve
    // bytes that the program's own writer made.
    const fs::path vn = dir / "src.vn", png = dir / "src.vn.png";
    spit(vn, std::string("vorn-5 cartridge // x\nversion 38\n__lua__\n") + code + "\n");
    vorn5_cart *c = load_vorn5_cart_any_format(vn.c_str());
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns a string.
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(save_vorn5_cart_png(c, png.c_str()), 0);
    wexo_destroy_vorn5_cart(c);
    return slurp(png);
  }

  // Runs a poll every 10 ms until the state is 0 (at most limit_ms).
  bool poll_until_idle(const std::function<void()> &poll, int limit_ms = 20000) {
    // The limit counts the sleeps and not the time spent in poll, so the real wait can be longer.
    for (int t = 0; t < limit_ms; t += 10) {
      if (app.download_state == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // A silent download has a negative state and is waited for but not polled. The state is read
      // again because the worker may have changed it during the sleep.
      if (app.download_state > 0) poll();
    }
    return app.download_state == 0;
  }

  fs::path dir;
  fs::path www;
  std::vector<std::unique_ptr<Server>> servers;
};

TEST_F(Downloads, ListingPagesFillTheBrowserList) {
  // The helper writes its page to the path that the request for list_carts.php is served from; the
  // inner braces end it before the page is looked for.
  const fs::path page = www / "forum" / "list_carts.php";
  { Server make({"listing", page.string(), VORN5_PALETTE}); }
  ASSERT_TRUE(fs::exists(page));
  serve();
  browse_init();
  list_index = 2;
  download_list("new", "cat=7&sub=2", 0);
  // The page arrives under a temporary name, and new.pip.png appears once the download has been
  // handled.
  EXPECT_EQ(std::string(app.download_destination), home("forum/temp_new.pip.png").string());
  ASSERT_TRUE(poll_until_idle(update_browse_download));
  // The start index and the caller's filter text go into the query unchanged, and a single request
  // is made.
  EXPECT_EQ(requests(), std::vector<std::string>{"GET /forum/list_carts.php?max=32&start_index=0&cat=7&sub=2&"
                                                 "version=000205cm&cfil=0 HTTP/1.1"});
  EXPECT_EQ(browse_list[2].count, 34);
  EXPECT_EQ(slurp(home("forum/new.pip.png")), slurp(page));
  EXPECT_EQ(browse_list[2].cursor, 1);
  EXPECT_TRUE(messages.empty());

  download_list("new", "cat=7&sub=2", 32);
  // A page that starts past 0 gets a different temporary name and no list copy.
  EXPECT_EQ(std::string(app.download_destination), home("forum/temp_new__.pip.png").string());
  EXPECT_EQ(app.download_list_copy[0], '\0');
  ASSERT_TRUE(poll_until_idle(update_browse_download));
  EXPECT_GT(browse_list[2].count, 34) << "a later page is appended";
  EXPECT_TRUE(fs::exists(home("forum/temp_new__.pip.png")));
}

TEST_F(Downloads, ItemFromInfoFile) {
  // Capitals and the '!' are there to show the clean-up: the title and author come out in lower
  // case, and '!' becomes '_'.
  spit(dir / "a.nfo", "title My Cart\nauthor Kite!\nzid abc-3\ncatsub 4\n");
  stable *info = wexo_load_stable_config((dir / "a.nfo").c_str());
  ASSERT_NE(info, nullptr);
  browse_item item{};
  // A leftover name, so that the clearing checked below can be seen.
  std::snprintf(item.file, sizeof item.file, "old.vn");
  EXPECT_EQ(set_item_from_nfo(&item, info), 1);
  EXPECT_STREQ(item.title, "my cart");
  EXPECT_STREQ(item.author, "kite_");
  EXPECT_STREQ(item.zid, "abc-3");
  EXPECT_STREQ(item.file, "") << "the item is cleared first";
  EXPECT_EQ(item.kind, BROWSE_KIND_CART);
  EXPECT_EQ(item.catsub, 4);
  // A null item or null info is refused with 0.
  EXPECT_EQ(set_item_from_nfo(nullptr, info), 0);
  EXPECT_EQ(set_item_from_nfo(&item, nullptr), 0);
  EXPECT_EQ(set_running_item_from_nfo(info), 1);
  EXPECT_STREQ(running_item.zid, "abc-3");
  wexo_destroy_stable(info);
}

TEST_F(Downloads, UpdateCheckOfInfoFiles) {
  // The running cart is abc-2, so an update needs the same name with a higher number after the
  // dash.
  const std::string current = home("forum/carts/abc-2.vn.png").string();
  struct Case {
    const char *name;
    const char *zid;
    int overlay;
    bool label;
    int expected;
  } cases[] = {
      {"newer revision, browser shown", "abc-3", 2, false, 1},
      {"no overlay", "abc-3", 0, false, 0},
      {"a run-chain label", "abc-3", 2, true, 0},
      {"the cart itself", "abc-2", 2, false, 0},
      {"another cart", "xyz-3", 2, false, 0},
      {"a bad id", "../abc-3", 2, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A label from an earlier case would suppress the update in the next one.
    reset_run_chain();
    if (c.label) add_run_chain_item("back.vn", "back", 0);
    pstate.overlay = c.overlay;
    std::snprintf(pstate.cart_state.cart_file, sizeof pstate.cart_state.cart_file, "%s", current.c_str());
    app.update_available = 0;
    spit(dir / "u.nfo", std::string("zid ") + c.zid + "\n");
    EXPECT_EQ(check_cart_update_nfo((dir / "u.nfo").c_str()), c.expected);
    // The return value and the shared flag must agree; the flag was cleared above, so a 1 comes
    // from this call.
    EXPECT_EQ(app.update_available, c.expected);
  }
  EXPECT_EQ(check_cart_update_nfo((dir / "missing.nfo").c_str()), 0);
  pstate.overlay = 0;
}

TEST_F(Downloads, InfoFileLeadsToTheCart) {
  const std::string cart = png_cart("print(1)");
  // One fixed file answers the cart request, so the same cart comes back whatever id the query
  // names.
  spit(www / "forum" / "get_cart.php", cart);
  spit(www / "forum" / "info.txt", "title Next One\nzid abc-2\ncatsub 1\n");
  serve();
  download_file((app.service_address + std::string("/forum/info.txt")).c_str(),
                home("forum/carts/temp-abc-2.nfo").c_str(), 0);
  // Two downloads run before the state returns to 0: the info file, then the cart that its zid
  // names.
  ASSERT_TRUE(poll_until_idle(update_load_download));
  // Status 6 follows a cart fetched from the server; the second pass below ends with 5, for a cart
  // read from the cache.
  EXPECT_EQ(app.load_status, 6);
  EXPECT_EQ(slurp(home("forum/carts/abc-2.nfo")), slurp(www / "forum" / "info.txt")) << "the permanent copy";
  EXPECT_EQ(slurp(home("forum/carts/abc-2.vn.png")), cart);
  EXPECT_STREQ(app.download_title, "next one");
  EXPECT_STREQ(running_item.zid, "abc-2");

  // Again: the cart is in the cache now and is loaded from there.
  download_file((app.service_address + std::string("/forum/info.txt")).c_str(),
                home("forum/carts/temp-abc-2.nfo").c_str(), 0);
  ASSERT_TRUE(poll_until_idle(update_load_download));
  EXPECT_EQ(app.load_status, 5);
  EXPECT_EQ(requests().size(), 3u) << "the info file twice, the cart once";
  EXPECT_STREQ(pitem->cart->code, "print(1)");
}

TEST_F(Downloads, InfoFileWithoutUsableId) {
  serve();
  // Three ways to have no usable id, each with its own status: a path in place of an id gives -2,
  // no zid line gives -1, and an empty file gives -3.
  struct Case {
    const char *text;
    int result;
    const char *message;
  } cases[] = {
      {"title x\nzid ../../x\ncatsub 3\n", -2, "could not fetch cart"},
      {"title x\ncatsub 0\n", -1, nullptr},
      {"", -3, nullptr},
  };
  pstate.cart_state.cart_program = 1;  // a program runs: overlay messages, no prompt
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    messages.clear();
    spit(www / "forum" / "i.txt", c.text);
    // Removes a permanent copy that an earlier case may have left.
    fs::remove(home("forum/carts/x.nfo"));
    download_file((app.service_address + std::string("/forum/i.txt")).c_str(), home("forum/carts/temp-x.nfo").c_str(),
                  0);
    ASSERT_TRUE(poll_until_idle(update_load_download));
    EXPECT_EQ(app.load_status, c.result);
    // A null message means that the case makes no claim about messages.
    if (c.message) {
      EXPECT_EQ(messages, std::vector<std::string>{c.message});
    }
    // An id with ".." must not end up in a file name; the walk covers everything written under
    // home so far.
    for (auto &e : fs::recursive_directory_iterator(dir / "home"))
      EXPECT_EQ(e.path().string().find(".."), std::string::npos) << e.path();
  }
  pstate.cart_state.cart_program = 0;
}

TEST_F(Downloads, CancelledWorkerLeavesTheNextDownloadAlone) {
  const std::string cart = png_cart("print(2)");
  spit(www / "forum" / "get_cart.php", cart);
  SilentSocket silent;
  cconfig.timeout = 5;  // A's fetch ends by itself after 15 s at the latest
  std::snprintf(app.service_address, sizeof app.service_address, "%s", silent.url().c_str());
  download_forum_cart("zzz-1");
  EXPECT_EQ(app.download_state, 1);
  cancel_download("download cancelled");
  // Cancelling returns to idle at once, while the first worker may still be waiting on the silent
  // socket.
  EXPECT_EQ(app.download_state, 0);

  serve();
  download_forum_cart("abc-2");
  download_forum_cart("abc-3");  // a second start while one runs changes nothing
  // The destination still names abc-2, so the second start did not overwrite the running
  // download's settings.
  EXPECT_EQ(std::string(app.download_destination), home("forum/carts/abc-2.vn.png").string());
  ASSERT_TRUE(poll_until_idle(update_load_download));
  EXPECT_EQ(app.load_status, 6);
  // Neither the cancelled cart nor the refused abc-3 reached this server.
  EXPECT_EQ(requests().size(), 1u);

  // The silent server goes away: A's worker fails and ends, and B's state,
  // result and file stay as they are.
  silent.shut();
  bool gone = false;
  for (int t = 0; t < 15000 && !gone; t += 20) {
    gone = true;
    // The worker's temporary file starts with a dot and the cart's id, so its disappearance is the
    // sign that the worker is finishing.
    for (auto &e : fs::directory_iterator(home("forum/carts")))
      if (e.path().filename().string().rfind(".zzz-1", 0) == 0) gone = false;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone) << "A's temporary file is removed when its worker ends";
  // Gives the worker time for its last steps after the file is gone, so that a late write to the
  // shared state would be caught below.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(app.download_state, 0);
  EXPECT_EQ(app.load_status, 6);
  EXPECT_EQ(slurp(home("forum/carts/abc-2.vn.png")), cart);
  EXPECT_FALSE(fs::exists(home("forum/carts/zzz-1.vn.png")));
}

TEST_F(Downloads, SilentCheck) {
  serve();
  spit(www / "forum" / "n.txt", "zid abc-3\n");
  // The overlay value and the older cart name are what the update test needs to answer 1, as in
  // UpdateCheckOfInfoFiles.
  pstate.overlay = 2;
  std::snprintf(pstate.cart_state.cart_file, sizeof pstate.cart_state.cart_file, "%s",
                home("forum/carts/abc-2.vn.png").c_str());
  download_file_silently((app.service_address + std::string("/forum/n.txt")).c_str(),
                         home("forum/carts/temp-abc-3.nfo").c_str());
  // -1 marks a silent download in progress, in contrast to 1 for a visible one.
  EXPECT_EQ(app.download_state, -1);
  for (int t = 0; t < 10000 && app.download_state == -1; t += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The worker stops at 2 and leaves the result to the next update_load_download call, which
  // returns the state to 0.
  EXPECT_EQ(app.download_state, 2);
  update_load_download();
  EXPECT_EQ(app.download_state, 0);
  EXPECT_EQ(app.update_available, 1) << "the check reached the update test";

  app.update_available = 0;
  messages.clear();
  download_file_silently((app.service_address + std::string("/forum/missing.txt")).c_str(),
                         home("forum/carts/temp-abc-4.nfo").c_str());
  // No update call is made here: a failed silent download has to reach 0 by itself.
  for (int t = 0; t < 10000 && app.download_state == -1; t += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(app.download_state, 0) << "a failed silent check ends idle";
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(app.update_available, 0);
  // A failure that left the state non-zero would block this start.
  download_forum_cart("abc-5");
  EXPECT_EQ(app.download_state, 1) << "later downloads still start";
  cancel_download(nullptr);
  pstate.overlay = 0;
}

TEST_F(Downloads, NewerVersionReplacesTheSelectedItem) {
  // The info file is put in place by hand, and download_destination is pointed at it as if a
  // download had just finished.
  spit(home("forum/carts/temp-abc-3.nfo"), "title Newer\nzid abc-3\n");
  std::snprintf(app.download_destination, sizeof app.download_destination, "%s",
                home("forum/carts/temp-abc-3.nfo").c_str());
  browse_init();
  list_index = 2;
  browse_item *it = add_browse_item(&browse_list[2], 0);
  std::snprintf(it->zid, sizeof it->zid, "abc-2");
  // The cursor has to be on the abc-2 item, since the selected entry is the one that gets
  // replaced.
  browse_list[2].cursor = browse_list[2].count - 1;
  browse_update_cartridge_to_newer_version();
  EXPECT_STREQ(get_browse_item(&browse_list[2], browse_list[2].cursor)->zid, "abc-3");
  EXPECT_EQ(app.return_mode, 2);
  // The newer revision is acted on: it is not cached, so its download is
  // asked for (and fails at once: no service address).
  EXPECT_STREQ(running_item.zid, "abc-3");
  EXPECT_EQ(messages, std::vector<std::string>{"download failed"});
}

}  // namespace
