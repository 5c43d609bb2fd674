/*
 * Drives the split button and the system button with synthetic mouse events and checks which part
 * is hit, when a click counts and when the menu opens. The split button's mouse tests share a
 * fixture that counts clicks and menu openings, so a test can show what happened and also that
 * nothing else did. Event positions are relative to the button, not to its host.
 */
#include <gtest/gtest.h>

#include <QMenu>

#include "controls/UnitGraphicControlManager.h"
#include "controls/UnitWTSplitButton.h"
#include "controls/UnitWTSystemButton.h"
#include "tests/controls/ControlsTestSupport.h"

namespace {

// The host owns the button as its Qt parent, so nothing deletes it here. Both callbacks capture
// this, so a fixture must stay where it was built.
struct SplitFixture {
  QWidget host;
  TWTSplitButton *button;
  QMenu menu;
  int clicks = 0, opened = 0;
  SplitFixture() {
    host.resize(200, 80);
    button = new TWTSplitButton(&host);
    button->setGeometry(10, 10, 100, 22);
    button->SetCaption(QStringLiteral("Цвет"));
    menu.addAction(QStringLiteral("Пункт"));
    button->SetDropDownMenu(&menu);
    button->OnClick = [this](QObject *) { ++clicks; };
    QObject::connect(&menu, &QMenu::aboutToShow, [this] { ++opened; });
    host.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
};

TEST(WTSplitButton, HitTestSplitsAtTheDropDownPart) {
  SplitFixture f;
  // The cases below rest on this width: in a button 100 wide the drop-down part starts at 100 - 13
  // = 87, x 86 belongs to neither part, and 0 to 85 is the main part.
  ASSERT_EQ(f.button->GetDropDownWidth(), 13);
  const struct {
    int x, y, part;
  } cases[] = {{0, 0, 1},  {85, 21, 1}, {86, 5, 0},  {87, 5, 2},
               {99, 0, 2}, {100, 5, 0}, {50, 22, 0}, {-1, 5, 0}};
  for (const auto &c : cases) EXPECT_EQ(f.button->HitTest(c.x, c.y), c.part) << c.x << "," << c.y;
  f.button->SetMainPartIsDropDown(true);
  EXPECT_EQ(f.button->HitTest(10, 5), 2);
  // The column at 86 stays dead even when the main part acts as drop-down.
  EXPECT_EQ(f.button->HitTest(86, 5), 0);
}

TEST(WTSplitButton, PressOnMainReleaseOnDropDownDoesNothing) {
  SplitFixture f;
  QTest::mousePress(f.button, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(f.button->PressedPart(), 1);
  // x 92 is past 87, so the release falls on the other part: neither action may run and the press
  // must be forgotten.
  QTest::mouseRelease(f.button, Qt::LeftButton, {}, QPoint(92, 10));
  EXPECT_EQ(f.clicks, 0);
  EXPECT_EQ(f.opened, 0);
  EXPECT_EQ(f.button->PressedPart(), 0);

  QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(f.clicks, 1);
}

TEST(WTSplitButton, DropDownPressDuringOpenMenuClosesItWithoutReopening) {
  SplitFixture f;
  // The handler is set first because the menu opens while the click below is still being handled.
  // The click sent from inside it must not open the menu again, so opened stays 1.
  testsupport::WhenMenuOpens([&](QMenu *open) {
    EXPECT_EQ(f.button->PressedPart(), 2);
    testsupport::SendClick(f.button, QPoint(92, 10));
    open->close();
  });
  QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(92, 10));
  EXPECT_EQ(f.opened, 1);
  EXPECT_EQ(f.clicks, 0);

  // A second round shows that the ignored click leaves nothing behind: the next one opens the
  // menu.
  testsupport::WhenMenuOpens([](QMenu *open) { open->close(); });
  QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(92, 10));
  EXPECT_EQ(f.opened, 2);
}

TEST(WTSplitButton, MainPartAsDropDownOpensTheMenuEverywhere) {
  SplitFixture f;
  f.button->SetMainPartIsDropDown(true);
  testsupport::WhenMenuOpens([](QMenu *open) { open->close(); });
  QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(f.opened, 1);
  EXPECT_EQ(f.clicks, 0);
}

TEST(WTSplitButton, ThemeChangeMeasuresTheDropDownAgain) {
  QWidget host;
  // A descendant whose content reports a wide drop-down part once asked again.
  struct Wide : TWTSplitButton {
    using TWTSplitButton::TWTSplitButton;
    int extra = 0;
    void CalcAutoSizeRect(QRect &r) override {
      TWTSplitButton::CalcAutoSizeRect(r);
      r.setWidth(r.width() + extra);
    }
  };
  auto *b = new Wide(&host);
  b->SetAutoWidth(true);
  const int before = b->width();
  b->extra = 9;
  GetGraphicControlManager()->ThemeChanged();
  EXPECT_EQ(b->width(), before + 9);
}

TEST(WTSystemButton, ClicksOnlyWhenReleasedOverIt) {
  QWidget host;
  host.resize(100, 60);
  auto *b = new TWTSystemButton(&host);
  b->move(10, 10);
  EXPECT_EQ(b->size(), QSize(18, 18));
  int clicks = 0;
  b->OnClick = [&](QObject *) { ++clicks; };
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(9, 9));
  EXPECT_EQ(clicks, 1);
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(9, 9));
  EXPECT_TRUE(b->Pressed());
  // The button is 18 wide, so x 30 is outside it: the release ends press and hover without a
  // click.
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(30, 9));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(b->Pressed());
  EXPECT_FALSE(b->Hot());
}

TEST(WTSystemButton, HotFromTheFirstMoveAndClearedOnLeave) {
  QWidget host;
  host.resize(100, 60);
  auto *b = new TWTSystemButton(&host);
  b->move(10, 10);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  QTest::mouseMove(b, QPoint(5, 5));
  EXPECT_TRUE(b->Hot());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(b, &leave);
  EXPECT_FALSE(b->Hot());
}

}  // namespace
