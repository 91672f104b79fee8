// The help texts: the table of blocks and names, the texts that are fixed,
// the 19-line limit, the topics that select several blocks, the glyph
// topic, the word under the code cursor, the pictures and the command
// summary. Printed through the in-process player with a cart running, so
// every line goes to the console screen and is recorded with its colour.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "running_cart.h"
#include "vorn5_code_tabs.h"
#include "vorn5_help.h"
#include "vorn5_machine.h"
#include "vorn5_prompt.h"
#include "wexo_bitmap.h"

namespace {

// One expected line as the harness records it: the colour and the text, without a line break.
struct fixed_line {
  int colour;
  const char *text;
};
struct fixed_topic {
  const char *topic;
  // The closing blank line that every topic prints is left out here, so the comparison expects one
  // line more than this list holds.
  std::vector<fixed_line> lines;
};

// The names of every block, in the order they are tested (a blank between
// names, one string per block).
const char *const kBlockNames[] = {
    "about vorn-5",
    "audio sfx",
    "input",
    "string strings",
    "#",
    "table tables",
    "lua",
    "function return",
    "while",
    "do",
    "end",
    "repeat until",
    "if then elseif else",
    "for in",
    "true false nil boolean",
    "type types",
    "local",
    "< > <= >= == ~= != and or not logic",
    "=",
    "data mem",
    "sfx",
    "music",
    "btn",
    "glyphs",
    "btnp",
    "help man topic topics",
    "math maths",
    "cos sin",
    "atan2",
    "sqrt",
    "rnd",
    "srand",
    "max min mid",
    "flr ceil",
    "sgn",
    "abs",
    "bnot ~",
    "band & &=",
    "bor | |=",
    "bxor ^^ ~=",
    "shl << <<=",
    "shr >> >>=",
    "lshr >>> >>>=",
    "rotl <<> <<>=",
    "rotr >>< >><=",
    "numbers",
    "hex hexadecimal",
    "binary",
    "bitfield bitfields",
    "+ += - -=",
    "* *= / /=",
    "\\ \\=",
    "% %=",
    "^ ^=",
    ".. ..=",
    "...",
    "select unpack pack",
    "system",
    "_init",
    "_draw",
    "_update _update60",
    "gfx",
    "flip",
    "camera",
    "clip",
    "cls",
    "color",
    "pal palette",
    "palt",
    "fillp",
    "line",
    "rect rectfill",
    "oval ovalfill",
    "circ circfill",
    "map",
    "mget mset",
    "fget fset",
    "tline",
    "spr",
    "sspr",
    "sget sset",
    "pget pset",
    "print ?",
    "printh",
    "cursor",
    "peek peek2 peek4 @ $",
    "poke poke2 poke4",
    "memset",
    "memcpy",
    "reload",
    "cstore",
    "scoresub",
    "cartdata",
    "dget dset",
    "sub",
    "chr",
    "ord",
    "split",
    "tostr",
    "tonum",
    "add",
    "del",
    "deli",
    "all",
    "foreach",
    "pairs",
    "run",
    "stop",
    "resume",
    "reset",
    "yield",
    "cocreate coresume",
    "costatus",
    "time t",
    "menuitem",
    "stat",
    "serial",
    "extcmd",
    "load",
    "save",
    "import",
    "export",
    "info",
    "folder",
    "shutdown",
    "ls dir",
    "reboot",
    "browse s",
    "login logout",
};

// The topics whose text is fixed: a name that selects only that block and
// the lines it prints.
const fixed_topic kFixedTopics[] = {
    {"audio",
     {{6, "\x80"" audio api functions"},
      {6, ""},
      {12, "music sfx"}}},
    {"input",
     {{6, "use the keyconfig command"},
      {6, "to set default button keys."},
      {6, ""},
      {6, "\x80"" input api functions"},
      {6, ""},
      {12, "btn btnp"}}},
    {"data",
     {{6, "\x80"" memory & data api functions"},
      {6, ""},
      {12, "peek poke memset memcpy"},
      {12, "reload cstore scoresub"},
      {12, "cartdata dget dset"},
      {6, ""},
      {6, "\x80"" strings"},
      {6, ""},
      {12, "sub chr ord split tostr tonum"},
      {6, ""},
      {6, "\x80"" tables"},
      {6, ""},
      {12, "add del deli all foreach pairs"}}},
    {"help",
     {{6, "\x80"" help command"},
      {6, ""},
      {6, "type help [topic] for help"},
      {6, ""},
      {6, "topics are shown in blue."},
      {6, ""},
      {6, "press ctrl-u in the code editor"},
      {6, "for help on whatever is under"},
      {6, "the cursor."},
      {6, ""},
      {6, "\x80"" main topics"},
      {6, ""},
      {12, "gfx data audio system math lua"}}},
    {"math",
     {{6, "\x80"" math functions and operators"},
      {6, ""},
      {12, "cos sin atan2 sqrt srand rnd"},
      {12, "max min mid flr ceil sgn abs"},
      {12, "bnot band bor bxor"},
      {12, "shl shr lshr rotl rotr"},
      {6, ""},
      {6, "\x80"" extra math topics"},
      {6, ""},
      {12, "numbers binary hex bitfields"}}},
    {"system",
     {{6, "\x80"" system api functions"},
      {6, ""},
      {12, "run stop reset yield time"},
      {12, "menuitem stat serial extcmd"},
      {12, "cocreate coresume costatus"},
      {6, ""},
      {6, "\x80"" system commands"},
      {6, ""},
      {12, "load save import export info"},
      {12, "resume folder shutdown reboot"},
      {12, "browse backup login logout"},
      {6, ""},
      {6, "\x80"" callbacks"},
      {6, ""},
      {12, "_init _draw _update _update60"},
      {6, ""},
      {6, "\x80"" input"},
      {6, ""},
      {12, "btn btnp"}}},
    {"gfx",
     {{6, "\x80"" gfx api functions"},
      {6, ""},
      {12, "camera clip cls color pal palt"},
      {12, "fillp flip line rect rectfill"},
      {12, "oval ovalfill circ circfill"},
      {12, "pget pset print printh cursor"},
      {12, "map mget mset fget fset tline"},
      {12, "spr sspr sget sset"}}},
    {"do",
     {{14, "\x80"" keyword: do"},
      {6, ""},
      {6, "denote the start of a block"},
      {6, "of code. used by while and"},
      {6, "for loops."},
      {6, ""}}},
    {"end",
     {{14, "\x80"" keyword: end"},
      {6, ""},
      {6, "denote the end of a block of"},
      {6, "code. used by while, if, for"},
      {6, "loops, and function definitions."},
      {6, ""}}},
    {"sqrt",
     {{14, "\x80"" sqrt(x)"},
      {6, ""},
      {6, "return the square root of x"}}},
    {"sgn",
     {{14, "\x80"" sgn(x)"},
      {6, ""},
      {6, "returns -1 when x < 0,"},
      {6, "and 1 otherwise"},
      {6, ""},
      {6, "note that sgn(0) is 1, not 0."}}},
    {"_init",
     {{6, "-------------------------------"},
      {14, "\x80"" _init()"},
      {6, ""},
      {6, "when _init is defined, it is"},
      {6, "called once before entering the"},
      {6, "main _update / _draw loop."}}},
    {"camera",
     {{14, "\x80"" camera(x, y)"},
      {6, ""},
      {6, "set a screen offset of -x, -y"},
      {6, "for all drawing operations."},
      {6, ""},
      {6, "camera() to reset"}}},
    {"clip",
     {{14, "\x80"" clip(x, y, w, h, [clip_old])"},
      {6, ""},
      {6, "sets the clipping rectangle in"},
      {6, "pixels. when clip_old is true,"},
      {6, "clip the new clipping rectangle"},
      {6, "by the existing one."}}},
    {"cls",
     {{14, "\x80"" cls([col])"},
      {6, ""},
      {6, "clear the screen and reset the"},
      {6, "clipping rectangle. col defaults"},
      {6, "to black."}}},
    {"oval",
     {{14, "\x80"" oval    (x0,y0,x1,y1,[col])"},
      {14, "   ovalfill(x0,y0,x1,y1,[col])"},
      {6, ""},
      {6, "draw an ellipsoid bounded by"},
      {6, "the given rectangle."}}},
    {"mget",
     {{14, "\x80"" mget(x,y)"},
      {14, "   mset(x,y,val)"},
      {6, ""},
      {6, "get or set the value of the map"},
      {6, "cel at x,y. when x,y is outside"},
      {6, "the map area, mget returns 0."}}},
    {"sget",
     {{14, "\x80"" sget(x,y)"},
      {14, "   sset(x,y,val)"},
      {6, ""},
      {6, "get or set the value of a pixel"},
      {6, "in the spritesheet at x, y"}}},
    {"pget",
     {{14, "\x80"" pget(x,y)"},
      {14, "   pset(x,y,val)"},
      {6, ""},
      {6, "get or set the value of a pixel"},
      {6, "on the screen at x, y"}}},
    {"yield",
     {{14, "\x80"" yield()"},
      {6, ""},
      {6, "exit a coroutine and then"},
      {6, "resume at that point when"},
      {6, "coresume() is called."},
      {6, ""},
      {6, "for an example, see:"},
      {12, "coresume"}}},
    {"costatus",
     {{14, "\x80"" costatus(c)"},
      {6, ""},
      {6, "returns the status of a"},
      {6, "coroutine c as a string:"},
      {6, ""},
      {6, "  running"},
      {6, "  suspended"},
      {6, "  dead"}}},
    {"time",
     {{14, "\x80"" time()"},
      {14, "   t()"},
      {6, ""},
      {6, "returns the number of seconds"},
      {6, "since the program started"},
      {6, "running, taken from the moment"},
      {6, "the current frame started."}}},
    {"info",
     {{14, "\x80"" > info"},
      {6, ""},
      {6, "get some information about the"},
      {6, "currently loaded cartridge:"},
      {6, ""},
      {6, " filename"},
      {6, " capacity stats"},
      {6, " unsaved changes"}}},
    {"ls",
     {{14, "\x80"" > ls [path]"},
      {6, ""},
      {6, "list all of the carts in"},
      {6, "the given path."},
      {6, ""},
      {6, "ls * to show hidden files"}}},
    {"reboot",
     {{14, "\x80"" > reboot"},
      {6, ""},
      {6, "prompt for any unsaved changes"},
      {6, "and then reboot vorn-5."},
      {6, ""},
      {6, "this is the recommended way to"},
      {6, "start a new empty project."}}},
    {"=",
     {{14, "\x80"" assignment: ="},
      {6, ""},
      {6, "give the variable on lhs"},
      {6, "the value of the rhs."},
      {6, ""},
      {7, "> x = 3+5"},
      {7, "> ?x"},
      {6, "8"}}},
    {"srand",
     {{14, "\x80"" srand(x)"},
      {6, ""},
      {6, "seed the rnd() number generator"},
      {6, "with x. the sequence of results"},
      {6, "from rnd() will be the same"},
      {6, "following a call to srand with"},
      {6, "the same seed."},
      {6, ""}}},
    {"shl",
     {{14, "\x80"" shl(x, n)"},
      {14, "   x << n"},
      {6, ""},
      {6, "shift left. move all of the"},
      {6, "bits in x left n places."},
      {6, ""},
      {7, "> ?tostr(0xff.0c << 8, 1)"},
      {6, "0xff0c.0000"}}},
    {"shr",
     {{14, "\x80"" shr(x, n)"},
      {14, "   x >> n"},
      {6, ""},
      {6, "arithmetic shift right. move all"},
      {6, "bits in x right n places. the"},
      {6, "left-most bit is 'sticky', so"},
      {6, "that negative values remain"},
      {6, "negative."},
      {6, ""},
      {7, "> ?tostr(0x80ca.fe >> 8, 1)"},
      {6, "0xff80.cafe"}}},
    {"rotl",
     {{14, "\x80"" rotl(x, n)"},
      {14, "   x <<> n"},
      {6, ""},
      {6, "rotate bits left n places."},
      {6, ""},
      {7, "> ?tostr(0xcafe.f00d <<> 4, 1)"},
      {6, "0xafef.00dc"}}},
    {"rotr",
     {{14, "\x80"" rotr(x, n)"},
      {14, "   x >>< n"},
      {6, ""},
      {6, "rotate bits right n places."},
      {6, ""},
      {7, "> ?tostr(0xcafe.f00d >>< 4, 1)"},
      {6, "0xdcaf.ef00"}}},
    {"rect",
     {{14, "\x80"" rect    (x0,y0,x1,y1,[col])"},
      {14, "   rectfill(x0,y0,x1,y1,[col])"},
      {6, ""},
      {6, "draw a rectangle or filled"},
      {6, "rectangle with points at"},
      {6, "opposite corners given by"},
      {6, "(x0,y0), (x1,y1)."}}},
    {"circ",
     {{14, "\x80"" circ    (x, y, r, [col])"},
      {14, "   circfill(x, y, r, [col])"},
      {6, ""},
      {6, "draw a circle at (x,y) with a"},
      {6, "radius of r. when a negative"},
      {6, "radius is given, nothing is"},
      {6, "drawn."}}},
    {"cstore",
     {{14, "\x80"" cstore(dest, src, len, [fn])"},
      {6, ""},
      {6, "similar to memcpy, but read"},
      {6, "from ram and write to cart rom"},
      {6, "at dest for len bytes."},
      {6, ""},
      {6, "cstore() stores everything in"},
      {6, "ram back to the cartridge."}}},
    {"chr",
     {{14, "\x80"" chr(val0, [val1, val2 ...])"},
      {6, ""},
      {6, "convert one or more character"},
      {6, "codes to a string."},
      {6, ""},
      {6, "-- @"},
      {7, "?chr(64) "},
      {6, ""},
      {6, "-- hello"},
      {7, "?chr(104,101,108,108,111)"}}},
    {"_draw",
     {{14, "\x80"" _draw()"},
      {6, ""},
      {6, "when _draw is defined in a"},
      {6, "program, it is called once"},
      {6, "per frame. this could be 15,"},
      {6, "30 or 60 times per second."},
      {6, "the contents of the video"},
      {6, "memory is displayed once _draw"},
      {6, "returns -- there is no need to"},
      {6, "explicitly call flip()."}}},
    {"shutdown",
     {{14, "\x80"" > shutdown"},
      {6, ""},
      {6, "prompt for any unsaved changes"},
      {6, "and then close vorn-5."},
      {6, ""},
      {6, "for fast shutdown, use keys:"},
      {6, ""},
      {6, " alt-f4 (windows)"},
      {6, " ctrl-q (linux / mac)"}}},
};

std::vector<std::string> split_names(const char *names) {
  std::vector<std::string> out;
  std::string cur;
  // The loop has no condition of its own, because it must still handle the terminator: that is
  // what adds the last name, which no blank follows.
  for (const char *p = names;; p++) {
    if (*p == ' ' || *p == '\0') {
      // Blanks in a row, or one at either end, add no empty name.
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
      if (*p == '\0') break;
    } else {
      cur += *p;
    }
  }
  return out;
}

class Help : public ::testing::Test {
 protected:
  // A cart file of its own for each test and process: the tests run side by
  // side.
  void SetUp() override {
    const std::string name = std::string("help_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             "_" + std::to_string(getpid()) + ".vn";
    // Both callbacks are empty, so the cart keeps running but prints nothing that could mix with
    // the help lines.
    start_cart(name.c_str(), "function _update() end function _draw() end");
  }
  void TearDown() override { harness_stop(); }

  // The lines one call prints.
  std::vector<harness_line> topic(const char *name) {
    // The harness keeps adding to this list, so it is emptied first and what remains is the output
    // of this one call. A null name passes through and asks for the word under the code cursor.
    harness.printed.clear();
    print_help_topic(name);
    return harness.printed;
  }
  // The lines of block i printed alone (its first name selects only it, or
  // the lines are cut from a longer print).
  static int block_index(const char *names) {
    // Compares the whole names string, not single names, so "sfx" finds the block of that name and
    // not "audio sfx". The result is -1 when no block matches, and must be checked before it is
    // used as an index where the block may be absent.
    for (int i = 0; i < vorn5_help_block_count; i++)
      if (std::strcmp(vorn5_help_blocks[i].names, names) == 0) return i;
    return -1;
  }
};

TEST_F(Help, TableHoldsEveryBlockAndNameInOrder) {
  const int n = int(sizeof kBlockNames / sizeof kBlockNames[0]);
  // The number is written out so that removing a block from both the table and this list at once
  // still fails. Adding a block means changing it, the list and the name count below.
  ASSERT_EQ(n, 129);
  ASSERT_EQ(vorn5_help_block_count, n);
  int names = 0;
  for (int i = 0; i < n; i++) {
    EXPECT_STREQ(vorn5_help_blocks[i].names, kBlockNames[i]) << "block " << i;
    // Names are counted for each block they stand in, so "sfx" and "~=", which belong to two
    // blocks each, count twice in the 215.
    names += int(split_names(kBlockNames[i]).size());
  }
  EXPECT_EQ(names, 215);
}

// Every name prints all its blocks and a blank line; no block is longer than
// 19 lines, no line wider than the screen's 32 columns.
TEST_F(Help, EveryNamePrintsBlocksOfAtMost19Lines) {
  for (int i = 0; i < vorn5_help_block_count; i++)
    EXPECT_LE(vorn5_help_block_lines(vorn5_help_blocks[i]), 19) << vorn5_help_blocks[i].names;
  for (const char *names : kBlockNames) {
    for (const std::string &name : split_names(names)) {
      // Starts at 1 for the single blank line that closes the print, however many blocks the name
      // selects. For "sfx" the sum is the audio block, the sfx block and that one line.
      int expected = 1;
      for (int i = 0; i < vorn5_help_block_count; i++)
        for (const std::string &other : split_names(vorn5_help_blocks[i].names))
          if (other == name) expected += vorn5_help_block_lines(vorn5_help_blocks[i]);
      const std::vector<harness_line> lines = topic(name.c_str());
      // Stops the test on a wrong count, since the first and last lines are read next and an empty
      // result has neither.
      ASSERT_EQ(int(lines.size()), expected) << name;
      // A name missing from the search would print the not found message instead of its block;
      // this gives a clearer failure than the text comparison would.
      EXPECT_NE(lines[0].text, "topic not found:") << name;
      EXPECT_EQ(lines.back().text, "") << name;
      for (const harness_line &l : lines) {
        // The limit is in screen columns, so the line is measured with visual_strlen and not by
        // its number of bytes.
        EXPECT_LE(visual_strlen(l.text.c_str()), 32) << name << ": " << l.text;
        // In the fixed texts 6 is plain text, 7 example code, 12 names of further topics and 14
        // headings. Colour 13 also marks the not found message, which the check of the first line
        // has already ruled out.
        EXPECT_TRUE(l.colour == 6 || l.colour == 7 || l.colour == 12 || l.colour == 13 || l.colour == 14)
            << name << ": " << l.text;
      }
    }
  }
}

TEST_F(Help, FixedTextsMatchLineForLine) {
  for (const fixed_topic &t : kFixedTopics) {
    const std::vector<harness_line> lines = topic(t.topic);
    // One more than the table for the closing blank line. It has to be a fatal check, because the
    // loop indexes both lists by the same number.
    ASSERT_EQ(lines.size(), t.lines.size() + 1) << t.topic;
    for (size_t i = 0; i < t.lines.size(); i++) {
      EXPECT_EQ(lines[i].text, t.lines[i].text) << t.topic << " line " << i;
      EXPECT_EQ(lines[i].colour, t.lines[i].colour) << t.topic << " line " << i;
    }
    EXPECT_EQ(lines.back().text, "");
  }
  // The example of a heading: glyph 128, then the call form, in colour 14.
  const std::vector<harness_line> sqrt_lines = topic("sqrt");
  ASSERT_GE(sqrt_lines.size(), 1u);
  EXPECT_EQ(sqrt_lines[0].text, "\x80 sqrt(x)");
  EXPECT_EQ(sqrt_lines[0].colour, 14);
}

TEST_F(Help, CommandSummaryMatchesLineForLine) {
  // The summary carries its own blank lines at the top and bottom, so they are listed here and the
  // sizes must match exactly, without the extra line that topics get.
  const std::vector<fixed_line> expected = {
      {6, ""},
      {12, "commands"},
      {6, ""},
      {6, "load <filename>  save <filename>"},
      {6, "run (or ctrl-r)  resume"},
      {6, "shutdown         reboot"},
      {6, "install_demos    ls"},
      {6, "cd <dirname>     mkdir <dirname>"},
      {6, "cd ..      to go up a directory"},
      {6, "keyconfig  to choose buttons"},
      {14, "browse     to explore cartridges"},
      {6, ""},
      {6, "help <topic>"},
      {12, "gfx data audio system math lua"},
      {6, ""},
      {6, "press esc to toggle editor view"},
      {6, "alt+enter to toggle fullscreen"},
      {6, "alt+f4 or ctrl-q to fastquit"},
      {6, ""},
  };
  // The summary does not go through topic(), so the recorded lines of earlier prints have to be
  // dropped here.
  harness.printed.clear();
  print_help_summary();
  // A fatal check, so that a short print ends the test before the loop reads past its last line.
  ASSERT_EQ(harness.printed.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(harness.printed[i].text, expected[i].text) << i;
    EXPECT_EQ(harness.printed[i].colour, expected[i].colour) << i;
  }
}

// Topics that select more than one block, the exact comparison of names, the
// glyph topic, and topics that match nothing.
TEST_F(Help, TopicsSelectTheirBlocksInOrder) {
  // The two blocks share the name "sfx": one is the list of audio functions, the other describes
  // the function itself.
  const int audio = block_index("audio sfx"), sfx = block_index("sfx");
  const int logic = block_index("< > <= >= == ~= != and or not logic"), bxor = block_index("bxor ^^ ~=");
  const int glyphs = block_index("glyphs");
  // block_index gives -1 for a changed names string, and the lambda below would then read in front
  // of the table.
  ASSERT_TRUE(audio >= 0 && sfx >= 0 && logic >= 0 && bxor >= 0 && glyphs >= 0);
  const auto lines_of = [&](int block) { return vorn5_help_block_lines(vorn5_help_blocks[block]); };

  std::vector<harness_line> l = topic("sfx");
  // Both blocks follow each other directly, with one blank line after the last and none between
  // them that the blocks do not hold themselves.
  ASSERT_EQ(int(l.size()), lines_of(audio) + lines_of(sfx) + 1);
  EXPECT_EQ(l[0].text, "\x80 audio api functions");
  // Line number lines_of(audio) is the first line of the second block. rfind with position 0 looks
  // for the text at the very start only, so a result of 0 means that the line begins with it.
  EXPECT_EQ(l[size_t(lines_of(audio))].text.rfind("\x80 sfx(", 0), 0u);
  EXPECT_EQ(l.back().text, "");

  // "~=" is both the unequal comparison and the assignment form of bxor, so it selects two blocks,
  // printed in the order of the table.
  l = topic("~=");
  ASSERT_EQ(int(l.size()), lines_of(logic) + lines_of(bxor) + 1);
  EXPECT_EQ(l[0].text.rfind("\x80 a == b", 0), 0u);
  EXPECT_EQ(l[size_t(lines_of(logic))].text, "\x80 bxor(x, y)");

  const std::vector<harness_line> by_name = topic("glyphs");
  // The 26 character codes from 0x80 to 0x99 all lead to the glyphs block, although its names
  // string holds none of them.
  for (int c = 0x80; c <= 0x99; c++) {
    const char glyph[2] = {char(c), '\0'};
    l = topic(glyph);
    // The output for the name "glyphs" is the reference, so the test does not depend on how long
    // that block is.
    ASSERT_EQ(l.size(), by_name.size()) << c;
    EXPECT_EQ(l[0].text, "\x80 glyphs") << c;
  }

  struct {
    const char *topic;
  } missing[] = {{"SFX"}, {"Sqrt"}, {""}, {" sfx"}, {"sfx "}, {"\x9a"}, {"\x8b\x8b"}, {"glyph"}};
  for (const auto &m : missing) {
    l = topic(m.topic);
    // A failed search prints the message and the topic, without the blank line that closes a
    // successful one.
    ASSERT_EQ(l.size(), 2u) << m.topic;
    EXPECT_EQ(l[0].text, "topic not found:");
    EXPECT_EQ(l[0].colour, 13);
    EXPECT_EQ(l[1].text, m.topic);
    EXPECT_EQ(l[1].colour, 6);
  }
  // A very long topic is printed back whole, wrapped on the screen.
  const std::string longer(2000, 'x');
  l = topic(longer.c_str());
  // Still two recorded lines: the harness keeps what was printed as one text, whatever number of
  // rows it takes on the screen.
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[1].text, longer);
}

// The word under the code cursor: the run of characters of the cursor
// character's class; each block starts on a cleared screen at (0, 0).
TEST_F(Help, WordUnderTheCursorSelectsTheTopic) {
  const char code[] = "x = sqrt(2)\n\n  sfx(3) a ~= b ceil";
  // The length leaves out the array's terminator, so the last valid cursor position is the end of
  // the visible text.
  vorn5_set_code_tab_text(pstate.current_tab_index, code, sizeof code - 1);
  ctext *tab = pstate.code_tabs[pstate.current_tab_index];
  ASSERT_NE(tab, nullptr);
  // Puts the cursor on the first place where the given text occurs. The text must be in the code,
  // since a null from strstr would give a meaningless offset.
  const auto at = [&](const char *where) { tab->cursor = int32_t(std::strstr(code, where) - code); };
  vorn5_draw_state &d = pstate.cart_state.draw_state;

  // The cursor stands on the second letter, so finding "sqrt" shows that the search also goes back
  // to the start of the word.
  at("qrt");
  std::vector<harness_line> l = topic(nullptr);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0].text, "\x80 sqrt(x)");
  // Three lines of text and the closing blank line make four rows of 6 pixels, so the cursor ends
  // at 24. A screen that was not cleared would leave it further down.
  EXPECT_EQ(d.cursor_y, 4 * 6);  // printed from the top of a cleared screen

  // The end of the text belongs to the word before it.
  tab->cursor = int32_t(sizeof code - 1);
  l = topic(nullptr);
  ASSERT_GE(l.size(), 1u);
  // The last word is "ceil", which shares its block with "flr", and the heading shows the first of
  // the two.
  EXPECT_EQ(l[0].text, "\x80 flr(x)");

  // Two blocks: only the last stays on the screen.
  at("sfx(3)");
  // Colour 8 over the whole screen makes the clearing visible: the corner pixel checked below can
  // be 0 only if the screen was wiped.
  wexo_rectfill(pstate.screen_bitmap, 0, 0, 127, 127, 8);
  l = topic(nullptr);
  const int sfx_lines = vorn5_help_block_lines(vorn5_help_blocks[block_index("sfx")]);
  // The recording still holds both blocks, although the first has gone from the screen.
  EXPECT_EQ(l[0].text, "\x80 audio api functions");
  // The rows of the audio block do not count, because the screen was cleared again before the sfx
  // block.
  EXPECT_EQ(d.cursor_y, (sfx_lines + 1) * 6);
  EXPECT_EQ(int(pstate.screen_bitmap->rows[127][127]), 0);

  // Operator characters form a class of their own, so a run of them is a topic just like a word.
  at("~=");
  l = topic(nullptr);
  ASSERT_GE(l.size(), 1u);
  EXPECT_EQ(l[0].text.rfind("\x80 a == b", 0), 0u);

  // A line break under the cursor, or an empty tab: a message, no print.
  at("\n\n");
  // Messages add up over the test, so the list is emptied before each case that expects exactly
  // one.
  harness.messages.clear();
  // The cursor on a line break does not fall back to the text in front of it, unlike the cursor at
  // the end of the tab.
  EXPECT_TRUE(topic(nullptr).empty());
  ASSERT_EQ(harness.messages.size(), 1u);
  EXPECT_EQ(harness.messages[0], "no help topic under cursor");
  vorn5_set_code_tab_text(pstate.current_tab_index, "", 0);
  harness.messages.clear();
  EXPECT_TRUE(topic(nullptr).empty());
  // With an empty tab there is no character to look at, and the result is the same single message.
  EXPECT_EQ(harness.messages.size(), 1u);

  // At most 255 characters of a long word.
  const std::string word(600, 'q');
  vorn5_set_code_tab_text(pstate.current_tab_index, word.c_str(), word.size());
  // The cursor stands in the middle with 300 characters on either side, so the word passes the
  // limit in both directions. The tab pointer from the start is still used here, so the test
  // relies on the new text going into the same object.
  tab->cursor = 300;
  l = topic(nullptr);
  ASSERT_EQ(l.size(), 2u);
  // The word from the editor is cut to 255 characters, whereas a topic passed by name is echoed
  // whole, as the test above shows with 2000. No block matches, so what is printed back reveals
  // the length that was used.
  EXPECT_EQ(l[1].text, std::string(255, 'q'));
}

// The pictures draw into the rows their blank lines made, and the fill
// pattern of the draw state is the cart's again afterwards.
TEST_F(Help, PicturesDrawAboveTheCursorAndKeepTheFillPattern) {
  vorn5_draw_state &d = pstate.cart_state.draw_state;
  const struct {
    const char *topic;
    // Given in pixels and a multiple of the 6 pixel text row: 12 is two blank lines of the block,
    // 42 is seven.
    int rows;     // picture rows above the closing blank line
    int colour;   // a colour the picture shows
  } pictures[] = {{"glyphs", 12, 9}, {"cos", 42, 5}, {"atan2", 42, 5}, {"pal", 30, 11}, {"fillp", 18, 12}};
  for (const auto &p : pictures) {
    // A value no picture is expected to leave behind, so finding it again shows that it was saved
    // and put back, not just reset to 0.
    d.fill_pattern = 0x1234;
    // A blank screen for each topic, so that a colour found below cannot come from the picture
    // before it.
    wexo_rectfill(pstate.screen_bitmap, 0, 0, 127, 127, 0);
    // Topics given by name print from wherever the cursor is. From the top, the longest block of
    // 19 lines and the closing blank line take 20 * 6 = 120 of the 128 rows, so nothing scrolls
    // and the rows can be worked out from the final cursor.
    d.cursor_y = 0;
    topic(p.topic);
    EXPECT_EQ(d.fill_pattern, 0x1234) << p.topic;
    const int bottom = d.cursor_y - 6;  // above the closing blank line
    int found = 0;
    // The picture takes the last rows of the block. If the cursor ended at 60, bottom would be 54
    // and a picture of 42 rows would cover rows 12 to 53.
    for (int y = bottom - p.rows; y < bottom; y++)
      for (int x = 0; x < 128; x++) found += int(pstate.screen_bitmap->rows[y][x]) == p.colour;
    // One pixel of the colour is enough: the test shows that the picture was drawn in its rows,
    // not that its shape is right.
    EXPECT_GT(found, 0) << p.topic;
  }
}

}  // namespace
