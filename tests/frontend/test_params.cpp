// The exporter's argument parser: names, switches, valued letters and their
// texts, the separators, the limits and the refusal of a bad option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn5_params.h"
#include "vorn5_report.h"

namespace {

std::vector<std::string> printed;
void watch(const char *text, int) { printed.push_back(text); }

class Params : public testing::Test {
 protected:
  void SetUp() override {
    printed.clear();
    vorn5_print_watch = watch;
  }
  void TearDown() override { vorn5_print_watch = nullptr; }
};

TEST_F(Params, NamesSwitchesAndValuedLetters) {
  vorn5_param_list *p = extract_parameters("-f game, -p 4 -e hello -x");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, &param_list0);
  EXPECT_EQ(p->count, 1);
  EXPECT_STREQ(p->names[0], "game");
  EXPECT_EQ(p->letter['f'], 1);
  EXPECT_EQ(p->letter['p'], 4);
  EXPECT_STREQ(p->p_text, "4");
  EXPECT_EQ(p->letter['e'], 0);
  EXPECT_STREQ(p->e_text, "hello");
  EXPECT_EQ(p->letter['x'], -1);  // pending at the end
  EXPECT_EQ(p->letter['i'], -1);
  EXPECT_TRUE(printed.empty());
}

TEST_F(Params, ValuesAndSeparators) {
  struct row {
    const char *text;
    char letter;
    int value;
    int names;
  };
  const row rows[] = {
      {"a,,b   c", 'i', -1, 3},       // runs of separators count as one
      {"-i 12x a", 'i', 12, 1},      // digits then other text
      {"-i x9 a", 'i', 0, 1},        // no number: 0
      {"-i -3 a", 'i', -3, 1},       // a pending letter takes a piece beginning with '-'
      {"-s99 4 a", 's', 4, 1},       // the rest of an option piece is ignored
      {"-c 99999999999 a", 'c', 2147483647, 1},
      {"-j -l -t -w a", 'w', 1, 1},
      {"", 'i', -1, 0},
      {" , ", 'i', -1, 0},
  };
  for (const row &r : rows) {
    vorn5_param_list *p = extract_parameters(r.text);
    ASSERT_NE(p, nullptr) << r.text;
    EXPECT_EQ(p->letter[uint8_t(r.letter)], r.value) << r.text;
    EXPECT_EQ(p->count, r.names) << r.text;
  }
}

TEST_F(Params, BadOptionIsRefused) {
  for (const char *text : {"-3", "game -X 1", "a - b", "-"}) {
    printed.clear();
    EXPECT_EQ(extract_parameters(text), nullptr) << text;
    ASSERT_EQ(printed.size(), 1u) << text;
    EXPECT_EQ(printed[0], "bad argument");
  }
}

TEST_F(Params, LimitsOfNamesAndTexts) {
  std::string words;
  for (int i = 0; i < 33; i++) words += "w" + std::to_string(i) + " ";
  vorn5_param_list *p = extract_parameters(words.c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->count, 31);
  EXPECT_STREQ(p->names[30], "w30");
  EXPECT_STREQ(p->names[31], "");

  const std::string long_name(2000, 'n'), long_text(300, 't');
  p = extract_parameters((long_name + " -e " + long_text + " -p " + long_text).c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p->names[0]), long_name.substr(0, 1023));
  EXPECT_EQ(std::string(p->e_text), long_text.substr(0, 127));
  EXPECT_EQ(std::string(p->p_text), long_text.substr(0, 127));

  // A new parse starts from a clean record.
  p = extract_parameters("x");
  EXPECT_EQ(p->count, 1);
  EXPECT_STREQ(p->e_text, "");
  EXPECT_EQ(p->letter['e'], -1);
}

}  // namespace
