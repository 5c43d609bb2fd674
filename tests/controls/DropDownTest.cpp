/*
 * Checks where a drop-down is placed and how it lives from opening to deletion. Placement is
 * tested as plain arithmetic on rectangles. The rest uses a small component that supplies the
 * content and records each close result, plus a host window with an anchor button. A test opens
 * the drop-down by a click, closes it in one particular way, compares the recorded results and
 * then waits until the form is gone. That wait matters before opening again, because a closed form
 * is deleted later, from the event loop.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScreen>

#include "controls/UnitBaseFormDropDown.h"
#include "controls/UnitHooks.h"
#include "controls/UnitWTButtons.h"
#include "controls/UnitWTSpeedButton.h"
#include "tests/controls/ControlsTestSupport.h"

namespace {

using testsupport::WaitFor;

// Alignment 0 lines up the right edges: 100 + 40 - 120 = 20. Alignment 2 centres with division
// towards zero: 100 + (41 - 100) / 2 = 100 - 29 = 71. Without room below, the form goes above the
// anchor: 700 - 20 - 150 = 530. The right monitor edge wins over the left one, so a form 1200 wide
// starts at 1000 - 1200 = -200.
TEST(DropDownPlacement, PositionTable) {
  const QRect monitor(0, 0, 1000, 800);
  const struct {
    const char *name;
    QPoint anchorBottomLeft;
    QSize anchor;
    int width, height, alignment;
    QPoint expected;
  } cases[] = {
      {"below, left edges", {100, 300}, {40, 20}, 120, 90, 1, {100, 300}},
      {"right edges", {100, 300}, {40, 20}, 120, 90, 0, {20, 300}},
      {"centred, truncated", {100, 300}, {41, 20}, 100, 90, 2, {71, 300}},
      {"unknown alignment", {100, 300}, {40, 20}, 120, 90, 7, {100, 300}},
      {"no room below: above the anchor", {300, 700}, {40, 20}, 120, 150, 1, {300, 530}},
      {"pushed right to the monitor edge", {0, 300}, {30, 20}, 100, 90, 0, {0, 300}},
      {"pulled back from the right edge", {950, 300}, {30, 20}, 100, 90, 1, {900, 300}},
      {"wider than the monitor: flush right", {10, 300}, {30, 20}, 1200, 90, 1, {-200, 300}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(
        CalcDropDownPos(c.anchorBottomLeft, c.anchor, c.width, c.height, c.alignment, monitor),
        c.expected)
        << c.name;
}

// Without an anchor the alignment has no effect.
TEST(DropDownPlacement, WithoutAnchorCentresOnTheDesktop) {
  QWidget w;
  PlaceDropDown(&w, nullptr, 200, 100, 1);
  const QSize desktop = QGuiApplication::primaryScreen()->virtualSize();
  EXPECT_EQ(w.geometry(),
            QRect((desktop.width() - 200) / 2, (desktop.height() - 100) / 2, 200, 100));
}

TEST(DropDownPlacement, FitClientToChildrenTakesVisibleChildren) {
  QWidget panel;
  auto *a = new QWidget(&panel);
  a->setGeometry(5, 5, 50, 20);
  auto *b = new QWidget(&panel);
  b->setGeometry(10, 40, 30, 30);
  auto *hidden = new QWidget(&panel);
  hidden->setGeometry(0, 0, 300, 300);
  hidden->hide();
  // The panel has not been shown, so isVisible() is false for a and b as well; what counts is that
  // only the third child was hidden explicitly. The size reaches to the farthest right and bottom
  // edges, 5 + 50 = 55 and 40 + 30 = 70, without a margin.
  FitClientToChildren(&panel);
  EXPECT_EQ(panel.size(), QSize(55, 70));
}

// A drop-down component whose content is a panel with an edit and an OK button.
class TestDropDown : public TBaseDropDownCnt {
 public:
  using TBaseDropDownCnt::TBaseDropDownCnt;
  // Keeps the results in order, so the tests see how often the drop-down closed as well as with
  // what.
  std::vector<int> closeUps;
  int inits = 0;
  TWTButton *ok = nullptr;

  // Builds a new panel without a parent, for the caller to take over. The button ok belongs to
  // that panel and may be used only while the panel exists.
  QWidget *GetDropDownControl() override {
    auto *panel = new TDropPanel;
    panel->resize(160, 70);
    auto *edit = new QLineEdit(panel);
    edit->setGeometry(5, 5, 150, 22);
    ok = new TWTButton(panel);
    ok->setGeometry(5, 35, 70, 24);
    ok->SetModalResult(mrOk);
    ok->OnClick = [this](QObject *) { CloseParentForm(ok, 0); };
    return panel;
  }
  void InitDropDown(QObject *) override { ++inits; }
  void CloseUp(int result) override { closeUps.push_back(result); }
};

// The host is declared before the component, so the component is destroyed first, while its button
// still exists.
struct DropDownFixture {
  QWidget host;
  TWTSpeedButton *button;
  TestDropDown dropDown;
  DropDownFixture() {
    host.setGeometry(100, 100, 300, 200);
    button = new TWTSpeedButton(&host);
    button->setGeometry(20, 20, 60, 22);
    button->SetCaption(QStringLiteral("Ещё"));
    // A group index together with AllowAllUp lets this single button stay down while the drop-down
    // is open and come up again afterwards.
    button->SetUniqueGroupIndex(1);
    button->SetAllowAllUp(true);
    dropDown.SetButton(button);
    button->OnClick = [this](QObject *s) { dropDown.DropDown(s); };
    host.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  bool Open() { return testsupport::OpenDropDown(host, button, dropDown); }
  bool Gone() { return testsupport::DropDownGone(dropDown); }
};

TEST(DropDownForm, OpensUnderItsAnchorAndPressesIt) {
  DropDownFixture f;
  ASSERT_TRUE(f.Open());
  TFormDropDown *form = f.dropDown.DropDownForm();
  // The button is 22 pixels high, so its local point (0, 22) is the first one below it.
  EXPECT_EQ(form->geometry().topLeft(), f.button->mapToGlobal(QPoint(0, 22)));
  EXPECT_EQ(form->size(), QSize(160, 70));
  EXPECT_EQ(form->Anchor(), f.button);
  EXPECT_TRUE(f.button->Down());
  EXPECT_EQ(f.dropDown.inits, 1);
}

TEST(DropDownForm, AnchorFormSeesNoDeactivationWhileItsDropDownIsActive) {
  DropDownFixture f;
  QObject watcher;
  int deactivations = 0;
  THookHandler count{&deactivations,
                     [&](THookComponent &hook, QObject *, int index, THookMessage &m) {
                       if (m.Event->type() == QEvent::WindowDeactivate) ++deactivations;
                       // Passes the message on; without this call the handlers behind this one
                       // would not see it.
                       hook.CallNext(index, m);
                     }};
  AddWindowProcHook(&watcher, &f.host, count);
  ASSERT_TRUE(f.Open());
  // The activation has moved to the drop-down by now, yet no deactivation reached the hook.
  EXPECT_EQ(deactivations, 0);
  f.dropDown.DropDownForm()->CloseWithResult(mrNone);
  ASSERT_TRUE(f.Gone());
  // Without the drop-down the form's deactivation goes through again.
  f.host.activateWindow();
  // The host has to be active first, otherwise showing the other window would not deactivate it
  // and nothing would be counted.
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &f.host; }));
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &other; }));
  EXPECT_EQ(deactivations, 1);
  // The handler refers to locals that are destroyed before the fixture, so it must be off the host
  // before the host goes.
  RemoveWindowProcHook(&watcher, nullptr);
}

TEST(DropDownForm, EscapeClosesWithCancelAndReleasesTheAnchor) {
  DropDownFixture f;
  ASSERT_TRUE(f.Open());
  // The key goes to the focused widget as it would for a user, and to the form itself if nothing
  // has the focus.
  QTest::keyClick(
      QApplication::focusWidget() ? QApplication::focusWidget() : f.dropDown.DropDownForm(),
      Qt::Key_Escape);
  EXPECT_EQ(f.dropDown.closeUps, std::vector<int>{mrCancel});
  ASSERT_TRUE(f.Gone());
  EXPECT_FALSE(f.button->Down());
}

TEST(DropDownForm, LosingActivationClosesWithNoResultUnlessKeptOpen) {
  DropDownFixture f;
  QWidget other;
  other.setGeometry(500, 400, 100, 100);
  ASSERT_TRUE(f.Open());
  f.dropDown.DropDownForm()->KeepOpen();
  other.show();
  other.activateWindow();
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &other; }));
  EXPECT_TRUE(f.dropDown.DropDownForm()->isVisible());
  EXPECT_TRUE(f.dropDown.closeUps.empty());
  f.dropDown.DropDownForm()->CloseWithResult(mrNone);
  ASSERT_TRUE(f.Gone());

  // KeepOpen was set on the previous form only; the new one closes on losing activation again.
  ASSERT_TRUE(f.Open());
  other.activateWindow();
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &other; }));
  // The first mrNone comes from the explicit close above, the second from the lost activation.
  EXPECT_EQ(f.dropDown.closeUps, (std::vector<int>{mrNone, mrNone}));
  ASSERT_TRUE(f.Gone());
  EXPECT_FALSE(f.button->Down());
}

TEST(DropDownForm, PressOnTheAnchorClosesItAndTheNextClickOpensAgain) {
  DropDownFixture f;
  ASSERT_TRUE(f.Open());
  // The press closes the form, and the rest of the same click must not open it again.
  QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(f.dropDown.closeUps, std::vector<int>{mrCancel});
  ASSERT_TRUE(f.Gone());
  EXPECT_FALSE(f.button->Down());
  // Once the form is gone no anchor is remembered as closing, so the next click counts as a fresh
  // one and opens the drop-down.
  EXPECT_EQ(LastClosingAnchor(), nullptr);

  ASSERT_TRUE(f.Open());
  EXPECT_TRUE(f.button->Down());
}

TEST(DropDownForm, ContentButtonClosesWithItsOwnModalResult) {
  DropDownFixture f;
  ASSERT_TRUE(f.Open());
  QTest::mouseClick(f.dropDown.ok, Qt::LeftButton);
  // The result is the button's own mrOk, not the 0 passed to CloseParentForm.
  EXPECT_EQ(f.dropDown.closeUps, std::vector<int>{mrOk});
  ASSERT_TRUE(f.Gone());
}

TEST(DropDownForm, ClosesOnceAndReportsTheFirstResult) {
  DropDownFixture f;
  ASSERT_TRUE(f.Open());
  TFormDropDown *form = f.dropDown.DropDownForm();
  form->CloseWithResult(mrNone);
  // The form still exists after the first close, so a second call can reach it; it neither changes
  // the result nor reports again.
  form->CloseWithResult(mrCancel);
  EXPECT_EQ(form->ModalResult(), mrNone);
  EXPECT_EQ(f.dropDown.closeUps, std::vector<int>{mrNone});
  ASSERT_TRUE(f.Gone());
}

TEST(DropDownForm, DestroyedAnchorIsForgotten) {
  DropDownFixture f;
  ASSERT_TRUE(f.Open());
  TFormDropDown *form = f.dropDown.DropDownForm();
  // Deletes the button while the form is open. The form has to drop its pointer, because closing
  // it later would otherwise reach for a destroyed anchor.
  delete f.button;
  EXPECT_EQ(form->Anchor(), nullptr);
  form->CloseWithResult(mrCancel);
  ASSERT_TRUE(f.Gone());
}

}  // namespace
