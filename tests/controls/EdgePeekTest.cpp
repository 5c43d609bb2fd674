// The edge peek, the focus return and the window functions over a fake window system:
// tables of pointer positions and form states with what each tick does.
#include <gtest/gtest.h>

#include "tests/controls/FakeWindowSystem.h"
#include "controls/UnitAdditionalFormComponents.h"

namespace {

// Handles are plain nonzero keys. 0 stands for no window, which is what CoveringWindow() is
// compared with once the form has gone back.
constexpr TWindowHandle kForm = 1, kOther = 2, kThird = 3;

struct EdgeCase {
  const char *name;
  QRect form;
  QPoint cursor;
  QRect strip;
  QPoint show;
};

class EdgeStrips : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeStrips, StripAndShowPosition) {
  const EdgeCase c = GetParam();
  // The last two arguments are the strip's thickness of 1 and the width at which the form is
  // shown. For "right", the form starts at 900 and runs past the work area's 1000, so it is shown
  // at 1000 - 200 = 800 and the strip is the column 999. For "centre goes right", the gaps on both
  // sides are 400 (400 - 0 and 1000 - 600), and the tie goes to the right edge.
  const TEdgeStrip s = CalcEdgeStrip(QRect(0, 0, 1000, 700), c.form, 1, c.form.width());
  EXPECT_EQ(s.Strip, c.strip) << c.name;
  EXPECT_EQ(s.ShowPosition, c.show) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EdgeStrips,
    ::testing::Values(
        EdgeCase{"left", QRect(-150, 100, 200, 300), {}, QRect(0, 100, 1, 300), QPoint(0, 100)},
        EdgeCase{"right", QRect(900, 50, 200, 400), {}, QRect(999, 50, 1, 400), QPoint(800, 50)},
        EdgeCase{"centre goes right",
                 QRect(400, 0, 200, 100),
                 {},
                 QRect(999, 0, 1, 100),
                 QPoint(800, 0)}));

class EdgePeek : public ::testing::Test {
 protected:
  // Leaves the form hidden with its rectangle from -180 to 20, so 20 of its columns lie inside the
  // work area. Add puts each new window on top, so kOther has to be raised again to lie above the
  // form.
  void SetUp() override {
    ws.Add(kOther, QRect(0, 0, 600, 700), false, "Редактор");
    TFakeWindow &f = ws.Add(kForm, QRect(-180, 100, 200, 300), true, "Контакты");
    f.Visible = false;
    ws.ToTop(kOther);
    ws.foreground = ws.active = kOther;
    checker.SetForm(kForm);
  }
  TFakeWindowSystem ws;
  TMousePosChecker checker{nullptr, ws};
};

TEST_F(EdgePeek, HiddenFormShowsAtTheEdgeAndGoesBack) {
  // The column 0 is the one-pixel strip, and 200 lies within the form's height of 100 to 400.
  ws.cursor = QPoint(0, 200);
  checker.Tick();
  EXPECT_EQ(checker.State(), TMousePosChecker::psShown);
  EXPECT_TRUE(ws.windows[kForm].Visible);
  EXPECT_EQ(ws.windows[kForm].Rect.topLeft(), QPoint(0, 100));
  EXPECT_EQ(ws.foreground, kOther) << "the foreground stays where it was";
  EXPECT_EQ(checker.RestoreAction(), TMousePosChecker::raHide);

  // The form now covers columns 0 to 199, so 300 is off it and the peek ends. Going back undoes
  // both the show and the move, hence the checks on visibility and on the old position.
  ws.cursor = QPoint(300, 200);
  checker.Tick();  // check and restore in the same tick
  EXPECT_FALSE(ws.windows[kForm].Visible);
  EXPECT_EQ(ws.windows[kForm].Rect.topLeft(), QPoint(-180, 100));
  EXPECT_EQ(checker.State(), TMousePosChecker::psIdle);
}

struct NoShowCase {
  const char *name;
  QPoint cursor;
  bool button;
};

// Combines the fixture with gtest's parameter interface, so SetUp runs anew for every row and no
// row sees the state another one left.
class EdgePeekNoShow : public EdgePeek, public ::testing::WithParamInterface<NoShowCase> {};

TEST_P(EdgePeekNoShow, NothingHappens) {
  const NoShowCase c = GetParam();
  ws.cursor = c.cursor;
  ws.buttonDown = c.button;
  checker.Tick();
  EXPECT_EQ(checker.State(), TMousePosChecker::psIdle) << c.name;
  EXPECT_FALSE(ws.windows[kForm].Visible) << c.name;
}

// Each row departs in one respect from the position (0, 200) without a button, at which the form
// does show: x = 5 misses the one-pixel strip, y = 50 is above the form's top of 100, and 999 is
// the edge on the far side.
INSTANTIATE_TEST_SUITE_P(Table, EdgePeekNoShow,
                         ::testing::Values(NoShowCase{"button held", QPoint(0, 200), true},
                                           NoShowCase{"not at an edge", QPoint(5, 200), false},
                                           NoShowCase{"above the form", QPoint(0, 50), false},
                                           NoShowCase{"other edge", QPoint(999, 200), false}));

TEST_F(EdgePeek, ActivatedFormStaysWhenThePointerLeaves) {
  ws.cursor = QPoint(0, 200);
  checker.Tick();
  // The fake sends no notifications, so the test reports the activation itself and also sets
  // ws.active by hand. From psActive on, leaving the form no longer ends the peek. Two ticks are
  // run so that a restore one tick late would show up too.
  checker.FormActivated(true);
  EXPECT_EQ(checker.State(), TMousePosChecker::psActive);
  ws.active = kForm;
  ws.cursor = QPoint(300, 200);
  checker.Tick();
  checker.Tick();
  EXPECT_TRUE(ws.windows[kForm].Visible);
  EXPECT_EQ(ws.windows[kForm].Rect.topLeft(), QPoint(0, 100));
  checker.FormActivated(false);
  EXPECT_EQ(checker.State(), TMousePosChecker::psIdle);
}

// The form is visible here but lies under kOther, whose rectangle spans columns 0 to 599. The tick
// therefore only has to raise it and to remember which window it was behind. Going back puts it
// right after that window in the order and clears the remembered handle.
TEST_F(EdgePeek, CoveredFormComesUpAndGoesBackBehindTheCoveringWindow) {
  ws.windows[kForm].Visible = true;
  ws.windows[kForm].Rect = QRect(0, 100, 200, 300);
  ws.cursor = QPoint(0, 200);
  checker.Tick();
  EXPECT_EQ(checker.CoveringWindow(), kOther);
  EXPECT_EQ(checker.RestoreAction(), TMousePosChecker::raSendBack);
  EXPECT_EQ(ws.order.front(), kForm);
  ws.cursor = QPoint(500, 200);
  checker.Tick();
  EXPECT_EQ(ws.order, (std::vector<TWindowHandle>{kOther, kForm}));
  EXPECT_EQ(checker.CoveringWindow(), 0u);
}

TEST_F(EdgePeek, MinimisedFormIsRestoredAndMinimisedAgain) {
  ws.windows[kForm].Visible = true;
  ws.windows[kForm].Minimized = true;
  // The rectangle from SetUp still decides the strip while the form is minimised: 150 lies between
  // 100 and 400.
  ws.cursor = QPoint(0, 150);
  checker.Tick();
  EXPECT_FALSE(ws.windows[kForm].Minimized);
  EXPECT_EQ(checker.RestoreAction(), TMousePosChecker::raMinimize);
  ws.cursor = QPoint(400, 150);
  checker.Tick();
  EXPECT_TRUE(ws.windows[kForm].Minimized);
}

TEST_F(EdgePeek, ShowRequestReplacesTheBuiltInShow) {
  std::vector<TWindowHandle> asked;
  // With a handler set, the tick passes on the form's handle and leaves the window hidden; showing
  // it is up to the handler.
  checker.OnShowRequest = [&](TWindowHandle f) { asked.push_back(f); };
  ws.cursor = QPoint(0, 200);
  checker.Tick();
  EXPECT_EQ(asked, std::vector<TWindowHandle>{kForm});
  EXPECT_FALSE(ws.windows[kForm].Visible);
}

TEST(WindowFunctions, RaiseKeepsATopmostWindowTopmost) {
  TFakeWindowSystem ws;
  ws.Add(kForm, QRect(0, 0, 10, 10)).TopMost = true;
  ws.Add(kOther, QRect(0, 0, 10, 10));
  // In the fake, the one call that brings a window to the front is SetTopMost(true). An ordinary
  // window such as kOther must therefore be topmost for a moment and then lose the flag again,
  // while kForm has to keep it.
  RaiseWindow(ws, kForm, false, -1, -1);
  EXPECT_TRUE(ws.windows[kForm].TopMost);
  EXPECT_EQ(ws.order.front(), kForm);
  RaiseWindow(ws, kOther, false, 5, 6);
  EXPECT_FALSE(ws.windows[kOther].TopMost);
  EXPECT_EQ(ws.order.front(), kOther);
  EXPECT_EQ(ws.windows[kOther].Rect.topLeft(), QPoint(5, 6));
}

TEST(WindowFunctions, NextWindowOfAnotherProgramSkipsOwnDisabledHiddenAndUntitled) {
  TFakeWindowSystem ws;
  // Each Add goes on top, so from the front the order is kForm, 14, 13, 12, 11, 10. The search
  // below the form passes an own, a hidden, a disabled and an untitled window before it reaches
  // 10.
  ws.Add(10, QRect(), false, "Найдено");
  ws.Add(11, QRect(), false, "");
  ws.Add(12, QRect(), false, "Выключено").Enabled = false;
  ws.Add(13, QRect(), false, "Скрыто").Visible = false;
  ws.Add(14, QRect(), true, "Своё");
  ws.Add(kForm, QRect(), true, "Форма");
  QString title;
  EXPECT_EQ(FindNextWindowOfOtherThread(ws, kForm, title), 10u);
  EXPECT_EQ(title, "Найдено");
  // The title still holds the text of the earlier hit, so the check below proves that a failed
  // search clears it.
  EXPECT_EQ(FindNextWindowOfOtherThread(ws, 999, title), 0u) << "a window never met";
  EXPECT_TRUE(title.isEmpty());
}

TEST(FocusController, ReturnsTheForegroundOrHandsItToTheDesktop) {
  TFakeWindowSystem ws;
  ws.desktop = 50;
  ws.Add(kOther, QRect(), false, "Почта");
  ws.Add(kForm, QRect(), true, "Сообщение");
  TFocusController focus(nullptr, ws);
  focus.SetForm(kForm);
  focus.FormActivated(kOther);
  focus.RestoreFocus();
  EXPECT_EQ(ws.active, kOther);

  ws.windows[kOther].Visible = false;
  // The desktop handle 50 is not among the fake's windows, so SetForeground changes foreground and
  // leaves active alone. That is why foreground is checked here and active elsewhere.
  focus.RestoreFocus();
  EXPECT_EQ(ws.foreground, 50u) << "a hidden remembered window: the desktop";

  ws.windows[kOther].Visible = true;
  focus.FormActivated(0);
  ws.Add(kThird, QRect(), false, "Браузер");
  // Add has just put kThird above the form. Raising the form gives the order kForm, kThird,
  // kOther, so kThird is the nearest candidate below it although kOther is visible again.
  ws.ToTop(kForm);
  focus.RestoreFocus();
  EXPECT_EQ(ws.active, kThird) << "nothing remembered: the next window of another program";
}

}  // namespace
