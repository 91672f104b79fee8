// What the working-cart tests share: the application-data folder moved to
// a temporary one (home_path), the root folder beside it, and every
// printed line and overlay message recorded.
#pragma once
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "test_util.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "vorn5_report.h"
#include "wexo_config.h"

namespace cart_fixture {

inline std::vector<std::string> printed, messages;

struct user_folders {
  test_util::TempDir dir;
  char saved_home[sizeof cconfig.home_path];
  std::string appdata;
  // Sets the folders under dir ("appdata", "root/") and starts recording.
  void start() {
    std::memcpy(saved_home, cconfig.home_path, sizeof saved_home);
    appdata = dir / "appdata";
    std::snprintf(cconfig.home_path, sizeof cconfig.home_path, "%s", appdata.c_str());
    std::snprintf(pstate.root_folder, sizeof pstate.root_folder, "%s/", (dir / "root").c_str());
    mkdir((dir / "root").c_str(), 0755);
    printed.clear();
    messages.clear();
    vorn5_print_watch = [](const char *text, int) { printed.push_back(text); };
    vorn5_message_watch = [](const char *text) { messages.push_back(text); };
  }
  void stop() {
    vorn5_print_watch = nullptr;
    vorn5_message_watch = nullptr;
    std::memcpy(cconfig.home_path, saved_home, sizeof saved_home);
  }
};

}  // namespace cart_fixture
