// The console tokenizer: token codes and ends, the negative-number and
// field-name rules, comments and long brackets, ident's cut, the keyword
// table and its hash, the API-word list and the token counter.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "vorn5_api_words.h"
#include "vorn5_tokenizer.h"

namespace {

struct scanned {
  int32_t code;
  std::string text;  // the token's text, leading whitespace included
};

// Every token of a text up to the end-of-text token (left out).
std::vector<scanned> scan_all(const char *text) {
  std::vector<scanned> out;
  const char *prev = text;
  for (const char *p = get_first_token(text); p != nullptr; prev = p, p = get_next_token(p)) {
    if (get_token() == VTOK_END_OF_TEXT) break;
    out.push_back({get_token(), std::string(prev, p)});
  }
  return out;
}

class Tokenizer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    vorn5_add_all_api_words();
    init_keyword_hash_table(keyword_hash_start_index);
  }
};

TEST_F(Tokenizer, CountsTokensAsTheLimitDoes) {
  const struct {
    const char *text;
    int count;
  } cases[] = {
      {"a = -1", 3},          // the sign joins the number after "="
      {"a = b - 1", 5},       // a binary minus is its own token
      {"f(a, b)", 4},         // "," and ")" are free
      {"local x", 1},         // `local` is free
      {"::lbl::", 1},         // "::" is free
      {"return -1", 2},       // a sign after `return` joins the number
      {"x.end", 2},           // `end` after "." is a field name and counts
      {"end", 0},             // `end` alone is free
      {"--[[ [[ ]] ]] x", 1},  // the comment ends at the second "]]"
      {"t = {1, 2}; t[1] = t[2]:m()", 14},
      {"x = 1 -- comment\n// another\ny = 2", 6},
      {"#include foo.lua\nx = 1", 3},
      {"a = (-1)", 4},
      {"a = 1 -1", 5},  // after a number a "-" is an operator
      {"if x then return ~1 end", 5},  // `end` is free
      {"", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(count_tokens(c.text), c.count) << c.text;
}

TEST_F(Tokenizer, GivesEachTokenItsCodeAndText) {
  const struct {
    const char *text;
    size_t index;  // which token
    int32_t code;
    const char *token;  // its text, leading whitespace included
  } cases[] = {
      {" >>>= ", 0, VTOK_COMPOUND, " >>>="},
      {">>> ", 0, VTOK_LSHR, ">>>"},
      {"x.end", 2, VTOK_NAME, "end"},
      {"x:end", 2, VTOK_NAME, "end"},
      {"spr", 0, VTOK_API_WORD, "spr"},
      {"a:spr", 2, VTOK_NAME, "spr"},
      {"pairs", 0, VTOK_API_WORD, "pairs"},
      {"nil", 0, VTOK_CONSTANT, "nil"},
      {"elseif", 0, VTOK_ELSEIF, "elseif"},
      {"goto", 0, VTOK_GOTO, "goto"},
      {"ends", 0, VTOK_NAME, "ends"},
      {"\x80\x1e_x9", 0, VTOK_NAME, "\x80\x1e_x9"},
      {"a\n b", 1, VTOK_NEWLINE, "\n"},
      {"a \t\r\x08\n", 1, VTOK_NEWLINE, " \t\r\x08\n"},
      {"0x1f.8 y", 0, VTOK_NUMBER, "0x1f.8"},
      {"0b101.1z", 0, VTOK_NUMBER, "0b101.1"},
      {"0b102", 0, VTOK_NUMBER, "0b10"},
      {"1..2", 0, VTOK_NUMBER, "1..2"},
      {"1e5", 1, VTOK_NAME, "e5"},
      {".5", 0, VTOK_NUMBER, ".5"},
      {"x=-.5", 2, VTOK_NUMBER, "-.5"},
      {"(~3", 1, VTOK_NUMBER, "~3"},
      {"x-1", 1, '-', "-"},
      {"x - -1", 2, VTOK_NUMBER, " -1"},
      {"a\n-1", 2, '-', "-"},  // the newline keeps the previous token: a name
      {"'a\\'b' c", 0, VTOK_STRING, "'a\\'b'"},
      {"\"a\\\nb\"", 0, VTOK_STRING, "\"a\\\nb\""},  // a backslash takes the newline along
      {"\"open\nx", 0, VTOK_STRING, "\"open"},       // an unclosed string ends before the newline
      {"\"open\\", 0, VTOK_STRING, "\"open\\"},      // ... or before the end
      {"[[a [[b]] c]]d", 0, VTOK_STRING, "[[a [[b]] c]]"},
      {"[[never closed\n", 0, VTOK_STRING, "[[never closed\n"},
      {"--[[a\nb]]c", 0, VTOK_COMMENT, "--[[a\nb]]"},
      {"--[[unclosed\nc", 0, VTOK_COMMENT, "--[[unclosed"},
      {"--x\ny", 1, VTOK_NEWLINE, "\n"},
      {"a//b\nc", 1, VTOK_COMMENT, "//b"},
      {"#include x.lua\ny", 0, VTOK_INCLUDE, "#include x.lua"},
      {"  #include x", 0, VTOK_INCLUDE, "  #include x"},
      {"#includex", 0, '#', "#"},
      {"...", 0, VTOK_DOTS, "..."},
      {"..", 0, VTOK_CONCAT, ".."},
      {"..=", 0, VTOK_COMPOUND, "..="},
      {"::", 0, VTOK_DBCOLON, "::"},
      {"!=", 0, VTOK_NE, "!="},
      {"~=", 0, VTOK_NE, "~="},
      {"<=", 0, VTOK_LE, "<="},
      {">=", 0, VTOK_GE, ">="},
      {"==", 0, VTOK_EQ, "=="},
      {"<<", 0, VTOK_SHL, "<<"},
      {">>", 0, VTOK_SHR, ">>"},
      {"<<>", 0, VTOK_ROTL, "<<>"},
      {">><", 0, VTOK_ROTR, ">><"},
      {"^^", 0, VTOK_XOR, "^^"},
      {"^^=", 0, VTOK_COMPOUND, "^^="},
      {"<<>=", 0, VTOK_COMPOUND, "<<>="},
      {">><=", 0, VTOK_COMPOUND, ">><="},
      {"<<=", 0, VTOK_COMPOUND, "<<="},
      {">>=", 0, VTOK_COMPOUND, ">>="},
      {"\\=", 0, VTOK_COMPOUND, "\\="},
      {"%=", 0, VTOK_COMPOUND, "%="},
      {"?", 0, '?', "?"},
      {"@", 0, '@', "@"},
      {"\x01", 0, 1, "\x01"},
  };
  for (const auto &c : cases) {
    std::vector<scanned> t = scan_all(c.text);
    ASSERT_LT(c.index, t.size()) << c.text;
    EXPECT_EQ(t[c.index].code, c.code) << c.text;
    EXPECT_EQ(t[c.index].text, c.token) << c.text;
  }
}

// Every call advances, no token reaches past the zero byte, and the token
// texts put together give back the text.
TEST_F(Tokenizer, EveryCallAdvancesAndTheTokensCoverTheText) {
  std::mt19937 rng(23);
  const char alphabet[] = "ab1.-~=[]\"'\\\n #?+<>^:(){}x\x80\x1e/";
  for (int round = 0; round < 2000; round++) {
    std::string s;
    size_t n = rng() % 80;
    for (size_t i = 0; i < n; i++) s += alphabet[rng() % (sizeof alphabet - 1)];
    const char *text = s.c_str();
    std::string joined;
    const char *prev = text;
    size_t calls = 0;
    for (const char *p = get_first_token(text);; prev = p, p = get_next_token(p)) {
      ASSERT_LE(p, text + s.size());
      joined.append(prev, p);
      if (get_token() == VTOK_END_OF_TEXT) {
        EXPECT_EQ(p, text + s.size());
        break;
      }
      ASSERT_GT(p, prev) << s;
      ASSERT_LE(++calls, s.size()) << s;
    }
    EXPECT_EQ(joined, s);
  }
}

// Long comments and long strings end where a plain search for their "]]"
// says, also when the tokenizer answers from what it learned of earlier
// failed searches (texts full of "--[[" without "]]").
TEST_F(Tokenizer, LongBracketsEndWhereTheirSearchSays) {
  std::mt19937 rng(2525);
  const char *const pieces[] = {"--[[", "[[", "]]", "[", "]", "\n", "x", " ", "--", "[[[", "]]]"};
  for (int round = 0; round < 3000; round++) {
    std::string s;
    const size_t n = 1 + rng() % 120;
    for (size_t i = 0; i < n; i++) s += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    const char *text = s.c_str();
    const char *prev = text;
    for (const char *p = get_first_token(text); get_token() != VTOK_END_OF_TEXT; prev = p, p = get_next_token(p)) {
      const char *start = prev;
      while (*start == ' ') start++;
      const bool comment = get_token() == VTOK_COMMENT && std::strncmp(start, "--[[", 4) == 0;
      const bool string = get_token() == VTOK_STRING && std::strncmp(start, "[[", 2) == 0;
      if (!comment && !string) continue;
      const char *closed = find_multiline_end(start + (comment ? 4 : 2));
      const char *want = closed ? closed : comment ? std::strchr(start, '\n') : text + s.size();
      if (want == nullptr) want = text + s.size();
      ASSERT_EQ(p - text, want - text) << s;
      EXPECT_EQ(token_read_to_end(), comment && closed == nullptr ? 1 : 0) << s;
    }
  }
}

TEST_F(Tokenizer, CutsLongTokensInIdentOnly) {
  for (char c : {'n', '1', '"'}) {
    std::string s(70000, c == '"' ? 'q' : c);
    if (c == '"') s[0] = s[s.size() - 1] = '"';
    s += " x";
    const char *end = get_first_token(s.c_str());
    EXPECT_EQ(end, s.c_str() + 70000);
    EXPECT_EQ(get_token(), c == 'n' ? VTOK_NAME : c == '1' ? VTOK_NUMBER : VTOK_STRING);
    EXPECT_EQ(std::strlen(get_token_ident()), size_t(VORN5_IDENT_SIZE - 1));
    EXPECT_EQ(std::memcmp(get_token_ident(), s.c_str(), VORN5_IDENT_SIZE - 1), 0);
  }
}

TEST_F(Tokenizer, FindsTheEndOfNestedLongBrackets) {
  const struct {
    const char *after_open;  // the text after a "[["
    long end;                // the offset of the end, -1 none
  } cases[] = {
      {"a]]b", 3},
      {" [[ ]] ]] x", 9},
      {"[[[ ]]]]", 8},
      {"]", -1},
      {"[[ ]]", -1},
      {"", -1},
  };
  for (const auto &c : cases) {
    const char *e = find_multiline_end(c.after_open);
    EXPECT_EQ(e ? e - c.after_open : -1, c.end) << c.after_open;
  }
}

TEST_F(Tokenizer, KeywordTableHoldsEveryNameInItsOwnSlot) {
  std::set<int> slots;
  int filled = 0;
  for (const keyword_hash_slot &s : keyword_hash_table) {
    if (s.name[0] == '\0') continue;
    filled++;
    slots.insert(keyword_hash(s.name, keyword_hash_start_index));
  }
  EXPECT_EQ(filled, 138);  // 27 keywords and fixed API words, 111 API words
  EXPECT_EQ(slots.size(), 138u);
  EXPECT_STREQ(keyword_hash_table[7490].name, "end");
  EXPECT_EQ(keyword_hash_table[7490].code, VTOK_END);
  EXPECT_STREQ(keyword_hash_table[3806].name, "function");
  EXPECT_EQ(keyword_hash_table[3806].code, VTOK_FUNCTION);
  for (const char *w : vorn5_api_words) {
    const keyword_hash_slot &s = keyword_hash_table[keyword_hash(w, keyword_hash_start_index)];
    EXPECT_STREQ(s.name, w);
    EXPECT_EQ(s.code, VTOK_API_WORD) << w;
  }
}

TEST_F(Tokenizer, ApiWordListHoldsTheRegistrationOrder) {
  EXPECT_EQ(api_function_names, VORN5_API_WORD_COUNT);
  EXPECT_STREQ(api_function_name[0], "deli");
  EXPECT_STREQ(api_function_name[9], "ls");
  EXPECT_STREQ(api_function_name[110], "select");
  std::set<std::string> distinct(vorn5_api_words, vorn5_api_words + VORN5_API_WORD_COUNT);
  EXPECT_EQ(distinct.size(), size_t(VORN5_API_WORD_COUNT));
}

// The table is built once from the words added by then; a word of 16
// characters is not taken in and scans as a name.
TEST_F(Tokenizer, TakesApiWordsOfFifteenCharactersAtMost) {
  vorn5_add_all_api_words();
  add_api_function_name("sixteen_letters_");
  add_api_function_name("fifteen_letters");
  init_keyword_hash_table(keyword_hash_start_index);
  get_first_token("sixteen_letters_");
  EXPECT_EQ(get_token(), VTOK_NAME);
  get_first_token("fifteen_letters");
  EXPECT_EQ(get_token(), VTOK_API_WORD);
  add_api_function_name("later");  // after the table was built: no effect
  get_first_token("later");
  EXPECT_EQ(get_token(), VTOK_NAME);
  vorn5_add_all_api_words();
  init_keyword_hash_table(keyword_hash_start_index);
  get_first_token("fifteen_letters");
  EXPECT_EQ(get_token(), VTOK_NAME);
}

TEST_F(Tokenizer, ApiWordListKeepsItsBounds) {
  init_api_function_names();
  std::string long_name(100, 'w');
  for (int i = 0; i < 300; i++) add_api_function_name(long_name.c_str());
  add_api_function_name(nullptr);
  EXPECT_EQ(api_function_names, VORN5_API_NAMES_MAX);
  EXPECT_EQ(std::strlen(api_function_name[0]), size_t(VORN5_API_NAME_SIZE - 1));
  vorn5_add_all_api_words();
}

// A clash in the fixed name set is a failure, not a clean exit.
TEST_F(Tokenizer, KeywordCollisionExitsWithFailure) {
  ASSERT_EQ(keyword_hash("ba", keyword_hash_start_index), keyword_hash("shl", keyword_hash_start_index));
  EXPECT_EXIT(add_to_keyword_hash_table("ba", VTOK_API_WORD), ::testing::ExitedWithCode(1), "");
}

TEST_F(Tokenizer, ClassifiesFreeTokensAndColours) {
  const int32_t free_codes[] = {VTOK_END_OF_TEXT, VTOK_NEWLINE, VTOK_COMMENT, VTOK_END, VTOK_LOCAL,
                                VTOK_INCLUDE, VTOK_DBCOLON, ')', ',', '.', ':', ';', ']', '}'};
  for (int32_t code : free_codes) EXPECT_TRUE(is_free_token(code)) << code;
  const int32_t counted_codes[] = {VTOK_NAME,    VTOK_NUMBER,   VTOK_STRING, VTOK_FUNCTION, VTOK_API_WORD,
                                   VTOK_COMPOUND, '(', '[', '{', '+', '?'};
  for (int32_t code : counted_codes) EXPECT_FALSE(is_free_token(code)) << code;
  const struct {
    const char *text;
    int colour;
  } colours[] = {
      {"#include x", 9}, {"spr", 11}, {"'s'", 12}, {"-- c", 13}, {"while", 14}, {"break", 14},
      {"or", 14},        {"12", 12},  {"true", 12}, {"name", 6}, {"\n", 6},     {"+", 7},
      {"<<", 7},         {"(", 7},
  };
  for (const auto &c : colours) {
    get_first_token(c.text);
    EXPECT_EQ(get_token_color(), c.colour) << c.text;
  }
}

TEST_F(Tokenizer, ResetsItsStateForEachText) {
  const char *text = "-1 x.end spr";
  int alone = count_tokens(text);
  count_tokens("a = b.");  // leaves "." as the last token
  EXPECT_EQ(count_tokens(text), alone);
  std::vector<scanned> first = scan_all(text);
  scan_all("return");
  std::vector<scanned> again = scan_all(text);
  ASSERT_EQ(first.size(), again.size());
  for (size_t i = 0; i < first.size(); i++) EXPECT_EQ(first[i].code, again[i].code);
  EXPECT_EQ(first[0].code, '-');  // no sign joins a number at the start of a text
  EXPECT_EQ(get_first_token(nullptr), nullptr);
}

TEST_F(Tokenizer, ClassifiesCharacters) {
  for (int c = 0; c < 256; c++) {
    bool start = c == 0x1e || c == 0x1f || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || c >= 0x80;
    EXPECT_EQ(is_identifier_char(c), start ? 1 : 0) << c;
    EXPECT_EQ(is_alphanum(c), start || (c >= '0' && c <= '9') ? 1 : 0) << c;
  }
  EXPECT_EQ(is_identifier_char(256), 0);
  EXPECT_EQ(is_alphanum(-1), 0);
}

}  // namespace
