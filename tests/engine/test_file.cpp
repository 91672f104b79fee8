/*
 * Checks the path and folder helpers of the engine: splitting and cleaning path text, resolving
 * paths, choosing the folders for data, state and desktop files, listing folders, plus a six-bit
 * alphabet and dates. The text tests are mostly tables of input and expected output. The folder
 * tests work on real temporary folders and steer the engine through environment variables and the
 * global cconfig, so the order of settings within a test matters. Where a path does not fit, they
 * expect an empty result rather than a shortened one.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>
#include <string>

#include "test_util.h"
#include "wexo.h"

using test_util::EnvVar;
using test_util::TempDir;

namespace {

// stat follows links, so a link to a folder counts as one; a path that cannot be read gives false.
bool is_dir(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(FileNames, Split) {
  // With dbl set the extension starts at the first dot of the name, otherwise at the last: "b.c.d"
  // splits into "b" and ".c.d", or "b.c" and ".d". Dots in the folder part do not count, as
  // "x.y/file" shows.
  struct {
    const char *path;
    int dbl;
    const char *folder, *name, *ext;
  } cases[] = {
      {"a/b.c.d", 1, "a/", "b", ".c.d"},
      {"a/b.c.d", 0, "a/", "b.c", ".d"},
      {"x.y/file", 1, "x.y/", "file", ""},
      {"game.vn.png", 1, "", "game", ".vn.png"},
      {"/abs/dir/", 0, "/abs/dir/", "", ""},
      {".vn", 0, "", "", ".vn"},
      {"plain", 1, "", "plain", ""},
      {"a/b.c", 1, "a/", "b", ".c"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.path);
    // Filled with junk so that a part the call leaves unwritten shows up; an absent part must come
    // back as an empty string.
    char folder[WEXO_PATH_SIZE] = "junk", name[WEXO_PATH_SIZE] = "junk", ext[WEXO_PATH_SIZE] = "junk";
    wexo_split_filename_ex(c.path, folder, name, ext, c.dbl);
    EXPECT_STREQ(folder, c.folder);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(ext, c.ext);
  }
  // A path of 1024 characters is not split at all: the name comes back empty. The null arguments
  // show that a caller may ask for just one part.
  std::string too_long(1024, 'a');
  char name[WEXO_PATH_SIZE] = "junk";
  wexo_split_filename(too_long.c_str(), nullptr, name, nullptr);
  EXPECT_STREQ(name, "");
}

TEST(FileNames, FolderParts) {
  // A trailing slash is passed over, so "a/b/" gives its parent "a/". Without any separator the
  // outcome depends on a dot: "x" stays "x", but "name.txt" gives an empty folder.
  struct {
    const char *path, *folder;
  } cases[] = {{"a/b/c.txt", "a/b/"}, {"a/b/", "a/"}, {"c:x", "c:"}, {"x", "x"}, {"name.txt", ""}, {"a\\b", "a\\"}};
  for (auto &c : cases) EXPECT_STREQ(wexo_get_path_without_filename(c.path), c.folder) << c.path;
  EXPECT_STREQ(wexo_get_filename_without_path("a/b\\c.txt"), "c.txt");
  char ext[WEXO_PATH_SIZE];
  // The extension comes back without its dot and is looked for in the whole path, so a dot in a
  // folder name counts here, unlike in the split above.
  wexo_get_filename_extension("a.b/c", ext);
  EXPECT_STREQ(ext, "b/c");
}

TEST(FileNames, CleanFolderText) {
  // Outer spaces go, backslashes become slashes, doubled slashes become one and a closing slash is
  // added. Text that is empty after trimming stays empty instead of turning into "/". The last row
  // drops the control byte and both bytes of the accented letter.
  struct {
    const char *in, *out;
  } cases[] = {{"  C:\\pics\\\\new  ", "C:/pics/new/"},
               {"", ""},
               {"    ", ""},
               {"/a//b/", "/a/b/"},
               {"d\x01i\xc3\xa9r", "dir/"}};
  for (auto &c : cases) {
    char out[WEXO_PATH_SIZE];
    EXPECT_STREQ(wexo_fix_path_string(c.in, out), c.out) << c.in;
  }
}

TEST(FileNames, Resolve) {
  TempDir home;
  EnvVar h("HOME", home.path().c_str());
  char cwd[WEXO_PATH_SIZE];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  struct {
    std::string in, out;
  } cases[] = {
      {"/a/./b/../c", "/a/c"},
      {"~/x", home.path() + "/x"},
      {"/a/b/", "/a/b/"},
      {"/..", "/"},
      {"/a//b", "/a/b"},
      {"C:\\x\\y", "C:/x/y"},
      {"rel/f", std::string(cwd) + "/rel/f"},
  };
  for (auto &c : cases) {
    char out[WEXO_PATH_SIZE];
    EXPECT_EQ(wexo_resolve_filename(c.in.c_str(), out), 0) << c.in;
    EXPECT_EQ(std::string(out), c.out) << c.in;
  }
  char out[WEXO_PATH_SIZE];
  // The text gains a closing slash, while the result 4 equals the length of "/a/b" without it.
  EXPECT_EQ(wexo_unroll_filename("/a/b", out), 4);
  EXPECT_STREQ(out, "/a/b/");
  // 1 + 1020 + 4 = 1025 characters.
  std::string deep = "/" + std::string(1020, 'd') + "/xyz";
  EXPECT_EQ(wexo_resolve_filename(deep.c_str(), out), -1);
  EXPECT_STREQ(out, "") << "a path that does not fit is not cut";
}

class Folders : public testing::Test {
 protected:
  void SetUp() override {
    // The tests write home_path and desktop_path into the global cconfig, so each one has to start
    // from the defaults. The title set below is the folder name the app data tests expect.
    wexo_config_default();
    wexo_set_application_title("folder test");
    std::strcpy(wexo_state.app_title, "folder test");
  }
  TempDir home;
};

TEST_F(Folders, AppDataFollowsXdgWithParentsMade) {
  EnvVar h("HOME", home.path().c_str());
  EnvVar x("XDG_DATA_HOME", nullptr);
  char out[WEXO_PATH_SIZE];
  ASSERT_EQ(wexo_prefix_with_appdata_path("config.txt", out), 0);
  std::string folder = home / ".local/share/folder test";
  EXPECT_EQ(std::string(out), folder + "/config.txt");
  EXPECT_TRUE(is_dir(folder));

  TempDir data;
  {
    // Neither "deep" nor "er" exists yet, so the call has to make the whole chain of parents.
    EnvVar x2("XDG_DATA_HOME", (data / "deep/er").c_str());
    ASSERT_EQ(wexo_prefix_with_appdata_path("f", out), 0);
    EXPECT_EQ(std::string(out), data / "deep/er/folder test/f");
    EXPECT_TRUE(is_dir(data / "deep/er/folder test"));
  }
  {
    EnvVar x3("XDG_DATA_HOME", "relative/path");
    ASSERT_EQ(wexo_prefix_with_appdata_path("f", out), 0);
    EXPECT_EQ(std::string(out), folder + "/f") << "a relative XDG folder is ignored";
  }
}

TEST_F(Folders, AppDataHomeOptionAndNoHome) {
  char out[WEXO_PATH_SIZE];
  {
    EnvVar h("HOME", nullptr);
    EnvVar x("XDG_DATA_HOME", nullptr);
    // With no home to build on, the call still succeeds and hands back the bare file name.
    ASSERT_EQ(wexo_prefix_with_appdata_path("config.txt", out), 0);
    EXPECT_STREQ(out, "config.txt");
  }
  EnvVar h("HOME", home.path().c_str());
  std::string mine = home / "mine";
  std::snprintf(cconfig.home_path, sizeof cconfig.home_path, " %s", mine.c_str());
  ASSERT_EQ(wexo_prefix_with_appdata_path("a", out), 0);
  EXPECT_EQ(std::string(out), home / ".local/share/folder test/a") << "a home option that begins with a space is ignored";
  // A valid home option is used as the folder itself: no title is appended.
  std::snprintf(cconfig.home_path, sizeof cconfig.home_path, "%s", mine.c_str());
  ASSERT_EQ(wexo_prefix_with_appdata_path("a", out), 0);
  EXPECT_EQ(std::string(out), mine + "/a");
  EXPECT_TRUE(is_dir(mine));

  // Sized from the folder's length, so folder and name together come to 1100 characters however
  // long the temporary path is.
  std::string name(1100 - mine.size(), 'n');
  EXPECT_EQ(wexo_prefix_with_appdata_path(name.c_str(), out), -1);
  EXPECT_STREQ(out, "");
}

TEST_F(Folders, DesktopAndStateFolders) {
  EnvVar h("HOME", home.path().c_str());
  EnvVar s("XDG_STATE_HOME", nullptr);
  char out[WEXO_PATH_SIZE];
  wexo_prefix_with_desktop_path("shot.png", out);
  EXPECT_EQ(std::string(out), home / "shot.png") << "no Desktop folder: the home folder";
  ASSERT_EQ(mkdir((home / "Desktop").c_str(), 0755), 0);
  wexo_prefix_with_desktop_path("shot.png", out);
  EXPECT_EQ(std::string(out), home / "Desktop/shot.png");
  std::snprintf(cconfig.desktop_path, sizeof cconfig.desktop_path, "%s", (home / "pics").c_str());
  wexo_prefix_with_desktop_path("shot.png", out);
  EXPECT_EQ(std::string(out), home / "pics/shot.png");
  EXPECT_TRUE(is_dir(home / "pics"));

  // Unlike the app data folder, the state folder gets no title subfolder.
  ASSERT_EQ(wexo_prefix_with_state_path("x.log", out), 0);
  EXPECT_EQ(std::string(out), home / ".local/state/x.log");
  EXPECT_TRUE(is_dir(home / ".local/state"));
}

// The desktop named by the XDG user folders wins over ~/Desktop when it
// exists; a line that does not give a "$HOME/..." or absolute path is passed
// over, and the desktop_path setting still comes first.
TEST_F(Folders, DesktopOfTheXdgUserFolders) {
  EnvVar h("HOME", home.path().c_str());
  EnvVar c("XDG_CONFIG_HOME", nullptr);
  // ~/Desktop must exist, or a rejected line would fall back to the home folder instead of the
  // path the rows expect.
  ASSERT_EQ(mkdir((home / "Desktop").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((home / "Schreibtisch").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((home / ".config").c_str(), 0755), 0);
  TempDir elsewhere;
  ASSERT_EQ(mkdir((elsewhere / "my \"desk\"").c_str(), 0755), 0);
  // The first three rows are accepted: leading blanks, other keys, a closing slash and escaped
  // quotes are all handled. The others fall back to ~/Desktop: a missing folder, a relative path,
  // a longer variable name that merely starts with $HOME, a missing closing quote, no quotes, and
  // an empty file.
  struct {
    std::string file, want;
  } cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", home / "Schreibtisch/s.png"},
      {"# comment\n  XDG_MUSIC_DIR=\"$HOME/m\"\n\tXDG_DESKTOP_DIR=\"$HOME/Schreibtisch/\"\n", home / "Schreibtisch/s.png"},
      {"XDG_DESKTOP_DIR=\"" + elsewhere.path() + "/my \\\"desk\\\"\"\n", elsewhere / "my \"desk\"/s.png"},
      {"XDG_DESKTOP_DIR=\"$HOME/missing\"\n", home / "Desktop/s.png"},
      {"XDG_DESKTOP_DIR=\"relative/path\"\n", home / "Desktop/s.png"},
      {"XDG_DESKTOP_DIR=\"$HOMEX/Schreibtisch\"\n", home / "Desktop/s.png"},
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\n", home / "Desktop/s.png"},
      {"XDG_DESKTOP_DIR=$HOME/Schreibtisch\n", home / "Desktop/s.png"},
      {"", home / "Desktop/s.png"},
  };
  char out[WEXO_PATH_SIZE];
  for (const auto &k : cases) {
    // Mode "w" empties the file of the previous row, and closing it before the lookup makes sure
    // the text has been written out.
    FILE *f = std::fopen((home / ".config/user-dirs.dirs").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(k.file.c_str(), f);
    std::fclose(f);
    wexo_prefix_with_desktop_path("s.png", out);
    EXPECT_EQ(std::string(out), k.want) << k.file;
  }
  TempDir config;
  // The file under ~/.config is empty after the last row, so the Schreibtisch result can only come
  // from this folder.
  EnvVar c2("XDG_CONFIG_HOME", config.path().c_str());
  FILE *f = std::fopen((config / "user-dirs.dirs").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", f);
  std::fclose(f);
  wexo_prefix_with_desktop_path("s.png", out);
  EXPECT_EQ(std::string(out), home / "Schreibtisch/s.png") << "the file of XDG_CONFIG_HOME";
  std::snprintf(cconfig.desktop_path, sizeof cconfig.desktop_path, "%s", (home / "pics").c_str());
  wexo_prefix_with_desktop_path("s.png", out);
  EXPECT_EQ(std::string(out), home / "pics/s.png");
}

TEST(Folders2, ProgramFolderIsTheRealExecutable) {
  char exe[WEXO_PATH_SIZE] = {};
  // readlink writes no terminator; the zeroed buffer and the byte held back supply it.
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  std::string folder(exe);
  folder.erase(folder.rfind('/') + 1);
  char out[WEXO_PATH_SIZE];
  ASSERT_EQ(wexo_prefix_with_program_path("data.pod", out), 0);
  EXPECT_EQ(std::string(out), folder + "data.pod");
  // A path set here takes over from the real executable's folder. The setting outlasts the call,
  // which is why the test ends by setting the real path again.
  wexo_set_argv0("/opt/game/bin/player");
  wexo_prefix_with_program_path("data.pod", out);
  EXPECT_STREQ(out, "/opt/game/bin/data.pod");
  wexo_set_argv0("player");
  wexo_prefix_with_program_path("data.pod", out);
  EXPECT_STREQ(out, "/data.pod");
  wexo_set_argv0(exe);
}

TEST(Listing, SuffixAndModeFilters) {
  TempDir dir;
  for (const char *f : {"a.vn", "b.VN", "c.txt", "vn"}) ASSERT_TRUE(test_util::write_file(dir / f, "x"));
  ASSERT_EQ(mkdir((dir / "sub.vn").c_str(), 0755), 0);
  auto list = [&](const char *pattern, int32_t mask) {
    // Folder entries arrive in no fixed order, so the names are compared as a set. A result of 0
    // means an entry was found; the search is closed even when the first call finds nothing.
    std::set<std::string> names;
    cfind s;
    for (int r = wexo_find_first(dir.path().c_str(), pattern, &s, mask); r == 0; r = wexo_find_next(&s))
      names.insert(s.name);
    wexo_find_close(&s);
    return names;
  };
  // The suffix match ignores case, so "b.VN" counts, but it needs the dot, so "vn" does not. The
  // folder "sub.vn" is kept out by the mask.
  EXPECT_EQ(list("*.vn", WEXO_FIND_FILES), (std::set<std::string>{"a.vn", "b.VN"}));
  EXPECT_EQ(list("*", WEXO_FIND_FILES), (std::set<std::string>{"a.vn", "b.VN", "c.txt", "vn"}));
  EXPECT_EQ(list("*.vn", WEXO_FIND_DIRECTORIES), (std::set<std::string>{"sub.vn"}));
  EXPECT_EQ(list("", WEXO_FIND_DIRECTORIES), (std::set<std::string>{".", "..", "sub.vn"}));
  cfind s;
  EXPECT_EQ(wexo_find_first((dir / "missing").c_str(), "*", &s, WEXO_FIND_FILES), 1);
  wexo_find_close(&s);
  EXPECT_TRUE(wexo_directory_exists(dir.path().c_str()));
  EXPECT_TRUE(wexo_directory_exists((dir / "sub.vn").c_str()));
  EXPECT_FALSE(wexo_directory_exists((dir / "a.vn").c_str()));
  EXPECT_TRUE(wexo_file_exists((dir / "a.vn").c_str()));
  EXPECT_FALSE(wexo_file_exists((dir / "nothing").c_str()));
}

TEST(Alphabet, SixBitRoundTrip) {
  // Getting all 64 values back also proves that no two share a character.
  for (int i = 0; i < 64; i++) EXPECT_EQ(wexo_ascii_to_int6(wexo_int6_to_ascii(i)), i);
  EXPECT_EQ(wexo_int6_to_ascii(1), 'A');
  EXPECT_EQ(wexo_int6_to_ascii(32), '_');
  EXPECT_EQ(wexo_int6_to_ascii(64), 0);
  // An unknown character reads as 0, the same as the valid character for 0, so callers cannot tell
  // them apart by the result.
  EXPECT_EQ(wexo_ascii_to_int6('!'), 0);
}

TEST(Dates, FieldsInRange) {
  cdatetime local, utc;
  wexo_get_datetime(&local, 1);
  wexo_get_datetime(&utc, 0);
  // Relies on the machine's clock being set to 2020 or later.
  EXPECT_GE(utc.year, 2020);
  EXPECT_TRUE(utc.month >= 1 && utc.month <= 12 && utc.day >= 1 && utc.day <= 31);
  EXPECT_TRUE(local.hour >= 0 && local.hour < 24 && local.minute >= 0 && local.minute < 60);
  int32_t y, m, d;
  int32_t packed = wexo_get_date(&y, &m, &d);
  // The date is packed as decimal digits: 7 March 2024 gives 20240000 + 300 + 7 = 20240307.
  EXPECT_EQ(packed, y * 10000 + m * 100 + d);
  char text[32];
  wexo_print_date(0, text);
  EXPECT_EQ(std::strlen(text), 19u);
}

}  // namespace
