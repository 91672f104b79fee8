// GUI dispatch, driven through the seam: an injected clock and pointer, so
// nothing sleeps and no window is needed.
#include <gtest/gtest.h>

#include <vector>

#include "bitmap_fixture.h"
#include "wexo.h"

namespace {

int32_t fake_now = 0;
int fake_x = 0, fake_y = 0, fake_b = 0;
struct message {
  int element, msg, x, y, buttons;
};
std::vector<message> seen;

int32_t clock_now() { return fake_now; }
void pointer(int *x, int *y, int *b) {
  *x = fake_x;
  *y = fake_y;
  *b = fake_b;
}
int record(guie *e, int x, int y, int b, int msg) {
  seen.push_back({int(e->data[0]), msg, x, y, b});
  return msg;
}

class Gui : public ::testing::Test {
 protected:
  void SetUp() override {
    wexo_state = wexo_state_record{};
    wexo_gui_init();
    target = wexo_create_bitmap(128, 128, 8);
    wexo_gui_set_seam(clock_now, pointer);
    fake_now = 1000;
    fake_x = fake_y = fake_b = 0;
    seen.clear();
  }
  void TearDown() override {
    wexo_gui_set_seam(nullptr, nullptr);
    wexo_gui_exit();
    wexo_destroy_bitmap(target);
    EXPECT_EQ(wexo_items_created, 0);
  }
  // An element tagged with id (data[0]) whose callback records its messages.
  int add(int id, int x, int y, int w, int h, int type = 0) {
    const int index = wexo_add_guie(target, x, y, w, h, type, record);
    if (index >= 0) wexo_get_gui_element(index)->data[0] = uint8_t(id);
    return index;
  }
  // The messages of one dispatch at time t with the pointer at (x, y).
  std::vector<int> dispatch(int32_t t, int x, int y, int b) {
    fake_now = t, fake_x = x, fake_y = y, fake_b = b;
    seen.clear();
    wexo_process_gui();
    std::vector<int> msgs;
    for (const message &m : seen) msgs.push_back(m.msg);
    return msgs;
  }
  cbitmap *target = nullptr;
};

TEST_F(Gui, ClicksDoubleAndTripleClicks) {
  add(1, 10, 10, 20, 20);
  const struct {
    int32_t t;
    int b;
    std::vector<int> msgs;
  } steps[] = {
      {1000, 0, {3, 1}},       {1100, 1, {4, 5}},         {1200, 0, {6, 12, 17}},    {1300, 0, {3}},
      {1400, 1, {4, 11, 5}},   {1500, 0, {6, 12, 15, 17}}, {1600, 1, {4, 18, 11, 5}},
  };
  for (const auto &s : steps) EXPECT_EQ(dispatch(s.t, 15, 15, s.b), s.msgs) << s.t;
}

TEST_F(Gui, DoubleClickNeedsToStayWithinTheRadius) {
  // On a 128-wide target r = 2: the second press counts only when the pointer
  // moved less than 2 pixels (d1 < 4).
  add(1, 0, 0, 100, 100);
  dispatch(1000, 50, 50, 1);
  dispatch(1050, 50, 50, 0);
  EXPECT_EQ(dispatch(1100, 52, 50, 1), (std::vector<int>{4, 5}));
  dispatch(1150, 52, 50, 0);
  EXPECT_EQ(dispatch(1200, 53, 51, 1), (std::vector<int>{4, 11, 5}));
}

TEST_F(Gui, HotElementAndElevation) {
  add(1, 0, 0, 50, 50);
  add(2, 20, 20, 50, 50);
  dispatch(1000, 30, 30, 0);
  ASSERT_FALSE(seen.empty());
  for (const message &m : seen) EXPECT_EQ(m.element, 2);
  EXPECT_EQ(wexo_gui_cursor_element(), 1);

  // Elevated, the earlier element keeps the hover against the later one.
  wexo_gui_elevate_element(wexo_get_gui_element(0));
  std::vector<message> got;
  dispatch(1100, 31, 30, 0);
  got = seen;
  EXPECT_EQ(got.size(), 3u);  // 3 and 1 for element 1, 2 for element 2
  EXPECT_EQ(wexo_gui_cursor_element(), 0);
  // Away from it, the elevation is gone.
  dispatch(1200, 60, 60, 0);
  EXPECT_FALSE(wexo_get_gui_element(0)->flags & WEXO_GUIE_ELEVATED);
}

TEST_F(Gui, ReleaseOutsideAndHeldEntry) {
  add(1, 10, 10, 20, 20);
  dispatch(1000, 15, 15, 0);
  dispatch(1100, 15, 15, 1);
  EXPECT_EQ(dispatch(1200, 45, 15, 1), (std::vector<int>{2, 5}));
  EXPECT_EQ(dispatch(1300, 45, 15, 0), (std::vector<int>{6}));
  // Entering with the button already down is no press.
  dispatch(2000, 45, 15, 1);
  EXPECT_EQ(dispatch(2100, 15, 15, 1), (std::vector<int>{1}));
}

TEST_F(Gui, ClearWithTheButtonHeld) {
  add(1, 10, 10, 20, 20);
  dispatch(1000, 15, 15, 1);
  wexo_gui_clear();
  EXPECT_EQ(wexo_gui_num_elements(), 0);
  add(1, 10, 10, 20, 20);
  EXPECT_EQ(dispatch(1100, 15, 15, 1), (std::vector<int>{1}));
  // The release is a drop (the button was held in the previous dispatch);
  // then a new press is seen.
  EXPECT_EQ(dispatch(1200, 15, 15, 0), (std::vector<int>{3, 17}));
  EXPECT_EQ(dispatch(2000, 15, 15, 1), (std::vector<int>{4, 5}));
}

TEST_F(Gui, QuickClickWheelAndDrop) {
  add(1, 10, 10, 20, 20);
  dispatch(1000, 15, 15, 0);
  // A press and release inside one pump leave only the clicked button.
  wexo_state.clicked_button = 1;
  wexo_state.click_time = 1090;
  EXPECT_EQ(dispatch(1100, 15, 15, 0), (std::vector<int>{3, 12}));
  EXPECT_EQ(seen[1].buttons, 1);
  EXPECT_EQ(wexo_state.clicked_button, 0);
  wexo_state.wheel_y = -3;
  dispatch(1200, 15, 15, 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].msg, WEXO_GUI_WHEEL);
  EXPECT_EQ(seen[1].y, -3);
  EXPECT_EQ(wexo_state.wheel_y, 0);
  // Buttons released over an element that was entered with them held: drop.
  dispatch(1300, 60, 60, 1);
  dispatch(1400, 15, 15, 1);
  EXPECT_EQ(dispatch(1500, 15, 15, 0), (std::vector<int>{3, 17}));
}

TEST_F(Gui, KeysFocusBroadcastsAndMessages) {
  add(1, 0, 0, 5, 5, WEXO_GUIE_TYPE_ALL_KEYS);
  add(2, 0, 0, 5, 5, WEXO_GUIE_TYPE_FOCUS_KEYS);
  add(3, 0, 0, 5, 5, WEXO_GUIE_TYPE_FOCUS_KEYS);
  wexo_gui_key_event(65);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].element, 1);
  EXPECT_EQ(seen[0].x, 65);
  seen.clear();
  wexo_gui_set_keyboard_focus(wexo_get_gui_element(2));
  EXPECT_EQ(wexo_gui_get_keyboard_focus(), wexo_get_gui_element(2));
  wexo_gui_key_event(66);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].element, 3);

  seen.clear();
  fake_x = 7;
  wexo_gui_broadcast(WEXO_GUI_DRAW, 0);
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].x, 7);
  seen.clear();
  wexo_gui_broadcast(WEXO_GUI_DRAW, WEXO_GUIE_TYPE_FOCUS_KEYS);
  EXPECT_EQ(seen.size(), 2u);

  EXPECT_EQ(wexo_gui_message(1, 42), 42);
  EXPECT_EQ(wexo_gui_message_ex(0, 43, 1, 2, 3), 43);
  EXPECT_EQ(seen.back().y, 2);
  for (int bad : {-1, 3, 1 << 30}) EXPECT_EQ(wexo_gui_message(bad, 42), 0) << bad;
  EXPECT_EQ(wexo_get_gui_element(-1), nullptr);
  EXPECT_EQ(wexo_get_gui_element(WEXO_GUI_CAPACITY), nullptr);
}

TEST_F(Gui, FullPodAndNoElements) {
  for (int i = 0; i < WEXO_GUI_CAPACITY; i++) ASSERT_EQ(add(0, 0, 0, 1, 1), i);
  EXPECT_EQ(wexo_add_guie(target, 0, 0, 1, 1, 0, record), -1);  // 0 would be a valid index
  wexo_delete_guie(5);
  EXPECT_EQ(add(0, 0, 0, 1, 1), 5);
  wexo_gui_clear();
  EXPECT_TRUE(dispatch(1000, 0, 0, 1).empty());
  EXPECT_EQ(wexo_gui_cursor_element(), -1);
}

// A callback that deletes elements (itself and others) while the dispatch
// walks them; the sanitizer build checks that nothing freed is touched.
int deleting(guie *e, int, int, int, int msg) {
  seen.push_back({int(e->data[0]), msg, 0, 0, 0});
  if (msg == WEXO_GUI_PRESS) {
    for (int i = 0; i < 4; i++) wexo_delete_guie(i);
    wexo_add_guie(nullptr, 0, 0, 100, 100, 0, deleting);
  }
  return 0;
}

TEST_F(Gui, CallbacksMayChangeTheElements) {
  for (int i = 0; i < 4; i++) wexo_add_guie(target, 0, 0, 100, 100, 0, deleting);
  dispatch(1000, 5, 5, 0);
  dispatch(1100, 5, 5, 1);
  dispatch(1200, 5, 5, 0);
  EXPECT_EQ(wexo_gui_num_elements(), 1);
}

}  // namespace
