// The undo stack: the patch bytes, applying patches, and the two histories.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "wexo.h"

namespace {

cbuffer *stream(const std::string &bytes) {
  cbuffer *b = wexo_create_buffer(int32_t(bytes.size()));
  if (!bytes.empty()) cbuffer_add_data(b, bytes.data(), int32_t(bytes.size()));
  return b;
}

std::string bytes_of(const cbuffer *b) {
  return b ? std::string(reinterpret_cast<const char *>(b->data), size_t(b->length)) : std::string("<null>");
}

std::string hex(const std::string &s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string unhex(const std::string &h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) {
    if (h[i] == ' ') {
      i--;
      continue;
    }
    out += char(std::stoi(h.substr(i, 2), nullptr, 16));
  }
  return out;
}

std::string patch_of(const std::string &a, const std::string &b, int32_t tail) {
  cbuffer *sa = stream(a), *sb = stream(b);
  cbuffer *p = generate_patch(sa, sb, tail);
  std::string out = bytes_of(p);
  wexo_fclose(p);
  wexo_fclose(sa);
  wexo_fclose(sb);
  return out;
}

std::string apply_bytes(const std::string &patch, const std::string &a) {
  cbuffer *sp = stream(patch), *sa = stream(a);
  cbuffer *r = apply_patch(sp, sa);
  std::string out = bytes_of(r);
  wexo_fclose(r);
  wexo_fclose(sp);
  wexo_fclose(sa);
  return out;
}

// A = "hello world" and 24 zero bytes; B = "hello brave world" and 01..18.
std::string state_a() { return "hello world" + std::string(24, '\0'); }
std::string state_b() {
  std::string tail;
  for (int i = 1; i <= 24; i++) tail += char(i);
  return "hello brave world" + tail;
}

TEST(UndoPatch, BytesOfTheTwoTextStates) {
  const std::string ab = patch_of(state_a(), state_b(), 24);
  EXPECT_EQ(hex(ab), hex(unhex("11000000 06000000 06000000 1f 6272617665 0102030405060708090a0b0c0d0e0f10"
                               "1112131415161718 18000000")));
  EXPECT_EQ(ab.size(), 46u);
  const std::string ba = patch_of(state_b(), state_a(), 24);
  EXPECT_EQ(hex(ba), hex(unhex("0b000000 06000000 06000000") + std::string(24, '\0') + unhex("18000000")));
  EXPECT_EQ(ba.size(), 40u);
  EXPECT_EQ(apply_bytes(ab, state_a()), state_b());
  EXPECT_EQ(apply_bytes(ba, state_b()), state_a());

  // Ten bytes more at the end of the text: the mask covers only the new bytes.
  const std::string grown = "hello world0123456789" + std::string(24, '\0');
  const std::string g = patch_of(state_a(), grown, 24);
  EXPECT_EQ(g.size(), 52u);
  EXPECT_EQ(hex(g.substr(12, 2)), "ff03");
  EXPECT_EQ(g.substr(14, 10), "0123456789");
  EXPECT_EQ(apply_bytes(g, state_a()), grown);
}

// Pairs of states whose patches must turn one into the other exactly, both
// ways, whatever the tail: states shorter than the tail, empty states, equal
// states, changes at either end, shared prefix and suffix that overlap.
TEST(UndoPatch, AppliesExactlyBothWays) {
  struct {
    const char *what;
    std::string a, b;
    int32_t tail;
  } cases[] = {
      {"both shorter than the tail", "abc", "abd", 24},
      {"one shorter than the tail", "0123456789", std::string(40, 'x'), 24},
      {"empty and not", "", "some text", 0},
      {"equal", "same bytes", "same bytes", 4},
      {"first byte", "Xbcdefgh", "Ybcdefgh", 2},
      {"last body byte", "abcdefgX", "abcdefgY", 0},
      {"only the tail", "abcdefgh", "abcdWXYZ", 4},
      {"repeated bytes, grown", "aaaa", "aaaaaa", 0},
      {"repeated bytes, shrunk", "aaaaaaaaaa", "aaa", 0},
      {"inserted in the middle", "the quick fox", "the quick brown fox", 3},
      {"removed from the middle", "the quick brown fox", "the fox", 3},
      {"all different", "abcdefghij", "ABCDEFGHIJKLMNOP", 5},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(apply_bytes(patch_of(c.a, c.b, c.tail), c.a), c.b);
    EXPECT_EQ(apply_bytes(patch_of(c.b, c.a, c.tail), c.b), c.a);
  }
  // The suffix is counted to at most ceil(m / 2): here m = 3, so 2 of the 3
  // equal trailing bytes.
  const std::string p = patch_of("xyz", "Qxyz", 0);
  EXPECT_EQ(hex(p.substr(4, 8)), "0000000002000000");
}

TEST(UndoPatch, DamagedPatchesAreRefused) {
  const std::string a = state_a(), good = patch_of(a, state_b(), 24);
  std::string short_changed = good;
  short_changed.erase(14, 1);  // one changed byte missing
  std::string huge_tail = good;
  huge_tail.replace(huge_tail.size() - 4, 4, unhex("ffffff7f"));
  std::string big_prefix = good;
  big_prefix.replace(4, 4, unhex("40000000"));  // past a's body
  std::string big_suffix = good;
  big_suffix.replace(8, 4, unhex("12000000"));  // past the length
  std::string extra = good;
  extra.insert(19, "?");  // a byte no mask bit asks for
  const struct {
    const char *what;
    std::string patch, on;
  } cases[] = {
      {"empty", "", a},
      {"shorter than a patch head", good.substr(0, 15), a},
      {"a changed byte missing", short_changed, a},
      {"a tail longer than the patch", huge_tail, a},
      {"a prefix past the state's body", big_prefix, a},
      {"a suffix longer than the state", big_suffix, a},
      {"a byte too many", extra, a},
      {"a state shorter than the tail", good, "tiny"},
  };
  for (auto &c : cases) EXPECT_EQ(apply_bytes(c.patch, c.on), "<null>") << c.what;
}

// ------------------------------------------------------------------ the stack

struct stack_fixture {
  undo_stack *s;
  explicit stack_fixture(int32_t tail) : s(wexo_create_undo_stack()) { s->tail_size = tail; }
  ~stack_fixture() { wexo_destroy_undo_stack(s); }
  int push(const std::string &bytes, int32_t compare = 0) { return wexo_push_undo_state(stream(bytes), s, compare); }
  std::string undo() { return bytes_of(wexo_undo(s)); }
  std::string redo() { return bytes_of(wexo_redo(s)); }
  std::string current() const { return bytes_of(s->current); }
};

TEST(UndoStack, StepsBackAndForth) {
  const int before = wexo_items_created;
  {
    stack_fixture st(24);
    EXPECT_EQ(wexo_items_created, before + 1);
    EXPECT_EQ(st.undo(), "<null>") << "an empty history";
    EXPECT_EQ(st.push(state_a()), 0) << "the very first state adds no step";
    EXPECT_EQ(st.undo(), "<null>");
    EXPECT_EQ(st.current(), state_a()) << "a failed undo changes nothing";
    EXPECT_EQ(st.push(state_b()), 1);
    EXPECT_EQ(st.push(state_b()), 0) << "the same bytes again add no step";
    EXPECT_EQ(st.undo(), state_a()) << "the first state exactly, tail included";
    EXPECT_EQ(st.undo(), "<null>");
    EXPECT_EQ(st.current(), state_a());
    EXPECT_EQ(st.redo(), state_b());
    EXPECT_EQ(st.redo(), "<null>");
    EXPECT_EQ(st.undo(), state_a());
    EXPECT_EQ(st.push("hello there" + std::string(24, '\7')), 1);
    EXPECT_EQ(st.redo(), "<null>") << "a push after an undo drops the redo history";
    EXPECT_EQ(st.undo(), state_a());

    // The last patch is the one the last step used; peeking copies the top.
    EXPECT_EQ(bytes_of(st.s->last_patch), patch_of("hello there" + std::string(24, '\7'), state_a(), 24));
    cbuffer *peek = wexo_undo_peek_patch(st.s->redo);
    const int32_t redo_length = st.s->redo->length;
    EXPECT_EQ(bytes_of(peek), patch_of(state_a(), "hello there" + std::string(24, '\7'), 24));
    EXPECT_EQ(st.s->redo->length, redo_length);
    wexo_fclose(peek);
    EXPECT_EQ(wexo_undo_peek_patch(st.s->undo), nullptr);

    wexo_clear_undo_stack(st.s);
    EXPECT_EQ(st.undo(), "<null>");
    EXPECT_EQ(st.redo(), "<null>");
    EXPECT_EQ(st.push("after"), 0) << "after a clear the next push only sets the current state";
  }
  EXPECT_EQ(wexo_items_created, before);
  wexo_destroy_undo_stack(nullptr);
}

TEST(UndoStack, StatesShorterThanTheTail) {
  stack_fixture st(24);
  st.push("ab");
  EXPECT_EQ(st.push("abc"), 1);
  EXPECT_EQ(st.push(""), 1) << "an empty state after others is a state of its own";
  EXPECT_EQ(st.push("xyz"), 1);
  EXPECT_EQ(st.push(std::string(30, 'L')), 1);
  for (const char *want : {"xyz", "", "abc", "ab"}) EXPECT_EQ(st.undo(), want);
  EXPECT_EQ(st.undo(), "<null>");
  for (const std::string &want : {std::string("abc"), std::string(), std::string("xyz"), std::string(30, 'L')})
    EXPECT_EQ(st.redo(), want);
}

TEST(UndoStack, CompareLength) {
  const std::string base = "text\0" + std::string("123456"), moved = "text\0" + std::string("123999");
  struct {
    int32_t compare;
    std::string next;
    int step;
  } cases[] = {
      {5, moved, 0},           // the text and its zero byte are the same: a repeat
      {6, moved, 0},           // the sixth byte too
      {9, moved, 1},           // the ninth differs
      {-3, moved, 0},          // all but the last 3 bytes
      {-2, moved, 1},          // all but the last 2: byte 8 differs
      {0, moved, 1},           // every byte
      {100, moved, 1},         // more than the state: every byte
      {5, base + "x", 1},      // another length is never a repeat
  };
  for (auto &c : cases) {
    stack_fixture st(6);
    st.push(base);
    EXPECT_EQ(st.push(c.next, c.compare), c.step) << "compare " << c.compare;
    EXPECT_EQ(st.current(), c.step ? c.next : base) << "a repeat keeps the current state";
  }
}

// A long history of random edits of a state with a tail: every undo gives
// the state before, every redo the one after.
TEST(UndoStack, LongHistoryRoundTrips) {
  uint32_t seed = 7;
  auto rnd = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  stack_fixture st(24);
  std::vector<std::string> states{std::string(300, '.') + std::string(24, 'T')};
  st.push(states[0]);
  for (int i = 0; i < 200; i++) {
    std::string next = states.back();
    const size_t body = next.size() - 24;
    switch (rnd(4)) {
      case 0: next.insert(rnd(uint32_t(body) + 1), std::string(rnd(20) + 1, char('a' + rnd(26)))); break;
      case 1:
        if (body > 10) next.erase(rnd(uint32_t(body) - 5), rnd(5) + 1);
        break;
      case 2: next[rnd(uint32_t(body))] = char(rnd(256)); break;
      default: next[body + rnd(24)] = char(rnd(256)); break;
    }
    if (st.push(next) == 1) states.push_back(next);
  }
  ASSERT_GT(states.size(), 150u);
  for (size_t i = states.size() - 1; i > 0; i--) ASSERT_EQ(st.undo(), states[i - 1]) << "undo to " << i - 1;
  EXPECT_EQ(st.undo(), "<null>");
  for (size_t i = 1; i < states.size(); i++) ASSERT_EQ(st.redo(), states[i]) << "redo to " << i;
  EXPECT_EQ(st.redo(), "<null>");
}

}  // namespace
