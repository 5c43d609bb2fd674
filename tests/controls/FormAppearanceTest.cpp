// The extra caption button's states, the opacity rules and the flashing, as tables and
// over a fake window system.
#include <gtest/gtest.h>

#include <QTest>

#include "tests/controls/FakeWindowSystem.h"
#include "controls/UnitFormAppearance.h"

namespace {

// Press(true) sets Pressed and Hot on top of Active. Moving off and releasing outside brings the
// bits back to Active alone and reports no click. A click needs a press and a release that are
// both inside, and the release uses up the press, so a second Release(true) returns false.
TEST(AddBtnState, PressMoveOffAndReleaseOutsideDoesNotClick) {
  TAddBtnState s;
  s.Show();
  EXPECT_EQ(s.Bits(), TAddBtnState::Active);
  s.Press(true);
  EXPECT_EQ(s.Bits(), TAddBtnState::Pressed | TAddBtnState::Hot | TAddBtnState::Active);
  s.MouseMove(false);
  EXPECT_FALSE(s.Release(false));
  EXPECT_EQ(s.Bits(), TAddBtnState::Active);
  s.Press(true);
  EXPECT_TRUE(s.Release(true));
  EXPECT_FALSE(s.Release(true)) << "once";
}

// Without Show() no call may set a bit. This keeps a later Show() from starting with a leftover
// pressed or active state.
TEST(AddBtnState, HiddenButtonIgnoresEverything) {
  TAddBtnState s;
  s.Press(true);
  s.MouseMove(true);
  s.Activate(true);
  EXPECT_FALSE(s.Release(true));
  EXPECT_EQ(s.Bits(), 0u);
}

TEST(AddBtnController, ClickPostsTheHideMessageOnce) {
  struct Form : QWidget {
    int hides = 0;
    bool event(QEvent *e) override {
      if (e->type() == kHideContactsEvent) ++hides;
      return QWidget::event(e);
    }
  } form;
  form.resize(240, 300);
  TAddBtnController c;
  c.SetForm(&form);
  c.SetButtonVisible(true);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QWidget *b = c.Button();
  ASSERT_TRUE(b->isVisible());
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  // The hide message is posted to the form, so the event queue has to run before the count can be
  // checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(form.hides, 1);
  c.SetButtonVisible(false);
  EXPECT_FALSE(b->isVisible());
}

struct OpacityCase {
  bool deactivating, active, mouseOver;
  int expected;
};

class Opacity : public ::testing::TestWithParam<OpacityCase> {};

TEST_P(Opacity, Choice) {
  const OpacityCase c = GetParam();
  EXPECT_EQ(ChooseOpacity(c.deactivating, c.active, c.mouseOver, 100, 60), c.expected);
}

// Both percentages are fixed at 100 for active and 60 for inactive. The mouse over the form gives
// 100 in each case that has it, even while deactivating. Deactivating outweighs active: {true,
// true, false} gives 60 although the active flag is still set.
INSTANTIATE_TEST_SUITE_P(Table, Opacity,
                         ::testing::Values(OpacityCase{false, true, false, 100},
                                           OpacityCase{false, false, false, 60},
                                           OpacityCase{false, false, true, 100},
                                           OpacityCase{true, true, false, 60},
                                           OpacityCase{true, false, true, 100}));

TEST(Opacity, AlphaOfWholePercentages) {
  // The alpha is 255 * percent / 100 rounded down: 60 gives exactly 153, while 50 gives 127.5 and
  // so 127.
  EXPECT_EQ(OpacityAlpha(100), 255);
  EXPECT_EQ(OpacityAlpha(60), 153);
  EXPECT_EQ(OpacityAlpha(50), 127);
  EXPECT_EQ(OpacityAlpha(0), 0);
}

TEST(TransparencyController, InactiveFormIsTranslucentUntilSwitchedOff) {
  TFakeWindowSystem ws;
  QWidget form;
  ws.handles[&form] = 5;
  ws.Add(5, QRect(0, 0, 100, 100), true);
  ws.Add(6, QRect(50, 0, 100, 100));  // covers the form's right half
  ws.cursor = QPoint(500, 500);
  TTransparencyController t(&form, ws);
  t.SetInactiveOpacity(60);
  t.SetEnabled(true);
  EXPECT_TRUE(t.AlphaBlend());
  EXPECT_EQ(t.AlphaBlendValue(), 153);
  ws.cursor = QPoint(20, 20);  // over the uncovered part
  // The point (20, 20) lies only in the form, so the mouse counts as over it and the value rises
  // to 255 although the form is inactive.
  t.Apply(false);
  EXPECT_EQ(t.AlphaBlendValue(), 255);
  ws.cursor = QPoint(70, 20);  // over the covering window
  // Window 6 starts at x 50, so (70, 20) is inside both rectangles. Being inside the form's bounds
  // is not enough: the covering window takes the mouse and the value drops to 153. Tick() picks up
  // the cursor's move without a change of activation.
  t.Tick();
  EXPECT_EQ(t.AlphaBlendValue(), 153);
  // The cursor is still over the covering window, so only the activation can account for 255 here.
  ws.active = 5;
  t.Apply(false);
  EXPECT_EQ(t.AlphaBlendValue(), 255);
  // Switching off must also reset the widget's own opacity, or the form would keep the last
  // blended value.
  t.SetEnabled(false);
  EXPECT_FALSE(t.AlphaBlend());
  EXPECT_DOUBLE_EQ(form.windowOpacity(), 1.0);
}

TEST(BlinkingController, FlashesOnceAndHandsTheForegroundToTheDesktop) {
  TFakeWindowSystem ws;
  ws.desktop = 77;
  QWidget form;
  ws.handles[&form] = 5;
  ws.Add(5, QRect(0, 0, 100, 100), true);
  ws.foreground = ws.active = 5;
  TBlinkingController b(&form, ws);
  b.SetBlinking(true);
  EXPECT_EQ(ws.foreground, 77u);
  EXPECT_TRUE(ws.windows[5].Flashing);
  // A repeated request while already blinking must not flash again, so the log still holds a
  // single entry.
  b.SetBlinking(true);
  EXPECT_EQ(std::count(ws.log.begin(), ws.log.end(), "flash"), 1);
  b.SetBlinking(false);
  EXPECT_EQ(ws.log.back(), "noflash");
  EXPECT_FALSE(ws.windows[5].Flashing);
}

}  // namespace
