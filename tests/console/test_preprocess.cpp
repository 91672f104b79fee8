// The source preprocessor: exact rewrites of each rule (a table), the
// lines kept, the refusals instead of overruns, the line and token limits,
// and the incremental rescans checked against whole recomputations.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "vorn5_api_words.h"
#include "vorn5_preprocess.h"
#include "vorn5_tokenizer.h"

namespace {

constexpr size_t kRoom = 0x40000;

class Preprocess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    vorn5_add_all_api_words();
    init_keyword_hash_table(keyword_hash_start_index);
  }
  void SetUp() override { vorn5_prep_selfcheck = int(VORN5_PREP_LINE_SIZE); }
  void TearDown() override { vorn5_prep_selfcheck = 0; }

  // The rewrite of text; *status receives the result.
  static std::string run(const std::string &text, int *status = nullptr, size_t room = kRoom) {
    std::unique_ptr<char[]> out(new char[room == 0 ? 1 : room]);
    out[0] = 'x';
    int r = vorn5_preprocess(text.c_str(), out.get(), room);
    if (status != nullptr) *status = r;
    return room == 0 ? std::string() : std::string(out.get());
  }
};

size_t newlines(const std::string &s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

TEST_F(Preprocess, RewritesEachRuleExactly) {
  const struct {
    const char *in, *out;
  } cases[] = {
      // the checks
      {"a+=b\n", "a = a + (b ) \n"},
      {"?x\n", " print(x )\n"},
      {"a=\"!=\" b=c!=d\n", "a=\"!=\" b=c~=d \n"},
      {"+=b\n", "+=b \n"},  // no compound rewrite when the operator starts the line
      // compound assignments: targets with fields, indexes, calls and methods
      {"a.b[c]+=1\n", "a.b[c] = a.b[c] + (1  ) \n"},
      {"t[i].v*=2\n", "t[i].v = t[i].v * (2  ) \n"},
      {"f(x).y-=g(1,2)*3 z=1\n", "f(x).y = f(x).y - (g(1 ,2 )*3)   z=1  \n"},
      {"a:b.c+=1\n", "a:b.c = a:b.c + (1  ) \n"},
      {"::a:: b+=1\n", "::a:: b = b + (1  ) \n"},
      {"a[i]+=t[j] +1\n", "a[i] = a[i] + (t[j] +1  ) \n"},
      {"a \t +=1\n", "a = a + (1  ) \n"},
      {"a>>>=1\n", "a = a >>> (1  ) \n"},
      {"s..=\"x\"\n", "s = s .. (\"x\" ) \n"},
      // the right-hand side: operands, operators, groups and strings; it ends before what cannot continue it
      {"a+=1 b=2\n", "a = a + (1)   b=2  \n"},
      {"a+=1 b-=2\n", "a = a + (1)   b = b - (2  ) \n"},
      {"a += b .. \"s\" c()\n", "a = a + ( b .. \"s\")  c() \n"},
      {"v+=-1\n", "v = v + (-1  ) \n"},
      {"v+={1}\n", "v = v + ({1 } ) \n"},
      {"n+=#t\n", "n = n + (#t ) \n"},
      {"q+=not x or y\n", "q = q + (not x or y ) \n"},
      {"s ..= a .. b c = 1\n", "s = s .. ( a .. b)  c = 1  \n"},
      {"x+=1 --c\n", "x = x + (1   ) \n"},
      {"a+=(b\n", "a = a + ((b ) \n"},
      {"a+=)b\n", "a = a + () )b \n"},
      // several operators: one per pass, the first of the fixed order; none when it starts the line
      {"+=b c+=d\n", "+=b c+=d \n"},
      {"b[a+=1]+=1\n", "b[a = a + (1)  ] = b[a = a + (1)  ] + (1  ) \n"},
      {"a+=b+=c\n", "a = a + (b) = b) + (c ) \n"},
      {"a[b]=c+=1\n", "a[b]=c = c + (1  ) \n"},
      {"  +=1\n", " =  + (1  ) \n"},
      // "!=" outside strings only, one per pass
      {"x!=1 and y!=2\n", "x~=1  and y~=2  \n"},
      {"s=\"a+=b\"\n", "s=\"a+=b\" \n"},
      {"x=[[!=]] y=1!=2\n", "x=[[!=]] y=1 ~=2  \n"},
      // "?" prints to the end of the line
      {"x = 1 ?y\n", "x = 1  print(y )\n"},
      {"?\n", " print( )\n"},
      {"??x\n", " print( print(x )\n"},
      // one-line if and while, and the lines that keep their form
      {"if (a) b()\n", "if (a) then  b()   end \n"},
      {"if(x)y+=1\n", "if(x) then y = y + (1  )   end \n"},
      {"while (i<10) i+=1\n", "while (i<10 ) do  i = i + (1  )   end \n"},
      {"if (a) ?b\n", "if (a) then  print(b  ) end \n"},
      {"if (a) ?b else ?c\n", "if (a) then  print(b else print(c  ) end \n"},
      {"if (a) then b() end\n", "if (a) then b() end \n"},
      {"if (a) and (b)\nthen c() end\n", "if (a) and (b) \nthen c() end \n"},
      {"elseif(a) b()\n", "elseif(a) b() \n"},
      {"if (a) 1\n", "if (a) 1  \n"},
      {"while(x) do y() end\n", "while(x) do y() end \n"},
      {"gif (x) y\n", "gif (x) y \n"},
      {"if (x) and y\n", "if (x) and y \n"},
      // comments and long strings keep their lines
      {"a=1 --[[x\ny\nz]] b=2\nc=3\n", "a=1   b=2  \n\n\nc=3  \n"},
      {"a=1 // note\nb=2\n", "a=1   \nb=2  \n"},
      {"s=[[a\nb]] t=1\n", "s=[[a\nb]] t=1  \n"},
      {"#include x\n", "#include x \n"},
  };
  for (const auto &c : cases) {
    int status = -1;
    EXPECT_EQ(run(c.in, &status), c.out) << c.in;
    EXPECT_EQ(status, 0) << c.in;
  }
}

// a[b[...[z+=1]...+=1]+=1]+=1: the target of each level holds the levels
// inside it, so every level doubles the line.
std::string nested(int levels) {
  std::string s = "z+=1";
  for (int i = levels - 2; i >= 0; i--) s = std::string(1, char('a' + i)) + "[" + s + "]+=1";
  return s + "\n";
}

TEST_F(Preprocess, RefusesWhatOutgrowsItsBuffersInsteadOfCutting) {
  int status = -1;
  std::string ten = run(nested(10), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(newlines(ten), 1u);
  EXPECT_EQ(ten.find("+="), std::string::npos);
  EXPECT_EQ(run(nested(20), &status), "");  // the line passes its 0x20000 bytes
  EXPECT_EQ(status, 1);
  // The output's room: the zero byte must fit too.
  const std::string out = "a = a + (b ) \n";
  EXPECT_EQ(run("a+=b\n", &status, out.size() + 1), out);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(run("a+=b\n", &status, out.size()), "");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(run("a+=b\n", &status, 1), "");
  EXPECT_EQ(status, 1);
  run("a+=b\n", &status, 0);
  EXPECT_EQ(status, 1);
  // A line that is too long before any rewrite: one long string.
  EXPECT_TRUE(run("s=[[" + std::string(VORN5_PREP_LINE_SIZE, 'x') + "]]\n", &status).empty());
  EXPECT_EQ(status, 1);
  EXPECT_EQ(run("", &status), "");
  EXPECT_EQ(status, 0);
}

TEST_F(Preprocess, ProcessesAtMostTheLineLimit) {
  const std::string full(VORN5_PREP_MAX_LINES, '\n');
  std::string lines;  // each newline becomes a space, its newline kept
  for (int i = 0; i < VORN5_PREP_MAX_LINES; i++) lines += " \n";
  int status = -1;
  std::string out = run(full, &status);
  EXPECT_TRUE(out == lines) << out.size() << " characters";
  EXPECT_EQ(status, 0);
  out = run(full + " \t", &status);  // only blanks past the limit
  EXPECT_TRUE(out == lines) << out.size() << " characters";
  EXPECT_EQ(status, 0);
  out = run(full + "x", &status);  // code past the limit is refused, not dropped
  EXPECT_TRUE(out.empty()) << out.size() << " characters";
  EXPECT_EQ(status, 1);
}

// A run of more tokens than a line may gather is processed in pieces,
// each as its own line: a compound operator that starts a piece stays.
TEST_F(Preprocess, ProcessesLongLinesInPiecesOfTokens) {
  std::string many;
  for (int i = 0; i < VORN5_PREP_LINE_TOKENS + 100; i++) many += " a";
  int status = -1;
  std::string out = run(many + " b+=1\n", &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(out == many + " b = b + (1  ) \n") << out.substr(many.size());
  std::string split;
  for (int i = 0; i < VORN5_PREP_LINE_TOKENS - 1; i++) split += " a";
  out = run(split + " b+=1\n", &status);
  EXPECT_TRUE(out == split + " b+=1  \n") << out.substr(split.size());
}

TEST_F(Preprocess, GivesTheSameResultAfterAnotherText) {
  const char *text = "x.y -= -1 if (a) b+=1\n?-2 q=x!=y\n";
  const std::string alone = run(text);
  const int tokens = count_tokens(text);
  run("t = s.\n");  // ends its stream after a "."
  count_tokens("return");
  EXPECT_EQ(run(text), alone);
  EXPECT_EQ(count_tokens(text), tokens);
}

TEST_F(Preprocess, FindsUnmaskedPatternsOnly) {
  const char text[] = "a!=b!=c";
  const char none[7] = {0, 0, 0, 0, 0, 0, 0};
  const char first[7] = {0, 1, 1, 0, 0, 0, 0};
  const char half[7] = {0, 0, 0, 0, 0, 1, 0};
  EXPECT_EQ(pstrstr(text, "!=", none), text + 1);
  EXPECT_EQ(pstrstr(text, "!=", first), text + 4);
  EXPECT_EQ(pstrstr(text, "!=", half), text + 1);
  const char both[7] = {0, 0, 1, 0, 1, 0, 0};
  EXPECT_EQ(pstrstr(text, "!=", both), nullptr);
  EXPECT_EQ(pstrstr(text, "==", none), nullptr);
}

// Random lines of the shorthand, with every incremental rescan checked
// against a whole recomputation (the self-check aborts on a difference).
TEST_F(Preprocess, IncrementalRescansMatchWholeRecomputations) {
  static const char *const pieces[] = {
      "a", "b.c", "t[i]", "f(x)", "o:m()", "+=", "-=", "..=", "*=", "\\=", ">>>=", "^^=", "!=", "~=", "=",
      "1", "-1", "0x1f", "\"s\"", "'+='", "[[x]]", "[[", "]]", "(", ")", "[", "]", "{", "}", ",", "?",
      "if(", "if ", "while ", "then", "do", "and", " ", "  ", "\t", "--", "//", "\n", "#include ", "..",
      ".", ":", "::", "\"", "not", "end",
  };
  constexpr size_t n_pieces = sizeof pieces / sizeof pieces[0];
  std::mt19937 rng(2323);
  for (int round = 0; round < 3000; round++) {
    std::string s;
    size_t n = 1 + rng() % 60;
    for (size_t i = 0; i < n; i++) s += pieces[rng() % n_pieces];
    int status = -1;
    std::string out = run(s, &status);
    if (status == 0) {
      EXPECT_GE(newlines(out), newlines(s)) << s;
    }
  }
}

}  // namespace
