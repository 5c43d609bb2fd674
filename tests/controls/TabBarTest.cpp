// The tab bar: closing through the close box, selection moving off hidden and disabled
// items, the modified mark, and the arrow buttons of an overfull bar.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "controls/UnitWTTabControl.h"

namespace {

// A bar with three closable tabs, the first of them selected. The tabs in items belong to the bar,
// so after a tab has been closed the tests turn to bar->GetItem() for what is left.
class TabBar : public ::testing::Test {
 protected:
  void SetUp() override {
    host.resize(400, 60);
    bar = new TWTTabBar(&host);
    bar->setGeometry(0, 0, 400, 23);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    for (int i = 0; i < 3; ++i) items.push_back(bar->AddTab(QStringLiteral("Стол %1").arg(i)));
  }
  // Computed from the current layout, so it has to be called again after tabs have moved.
  QPoint CloseCentre(TWTTabBarItem *item) {
    return TWTCustomTabBar::CloseRect(bar->ItemRect(item)).center();
  }
  QWidget host;
  TWTTabBar *bar = nullptr;
  std::vector<TWTTabBarItem *> items;
};

TEST_F(TabBar, FirstSelectableItemIsSelected) {
  EXPECT_EQ(bar->SelectedTab(), items[0]);
  EXPECT_TRUE(items[0]->Selected());
}

TEST_F(TabBar, ClosingTheSelectedTabThroughItsBox) {
  std::vector<QString> closed;
  // Fixes the order a handler can rely on: by the time it runs, the tab is hidden and the
  // selection has moved on, yet the item can still be read.
  bar->OnTabClosed = [&](QObject *, TWTTabBarItem *item) {
    closed.push_back(item->Caption());
    EXPECT_FALSE(item->Visible()) << "hidden before the event";
    EXPECT_EQ(bar->SelectedTab(), items[1]);
  };
  const QPoint c = CloseCentre(items[0]);
  QTest::mousePress(bar, Qt::LeftButton, {}, c);
  // The press just marks the tab; the closing waits for the release.
  EXPECT_EQ(bar->CloseDownTab(), items[0]);
  QTest::mouseRelease(bar, Qt::LeftButton, {}, c);
  EXPECT_EQ(closed, std::vector<QString>{"Стол 0"});
  EXPECT_EQ(bar->Count(), 2);
  // The former items[1] has moved up to index 0 and stays selected.
  EXPECT_EQ(bar->SelectedTab(), bar->GetItem(0));
}

TEST_F(TabBar, ReleaseOutsideTheBoxClosesNothing) {
  const QPoint c = CloseCentre(items[0]);
  QTest::mousePress(bar, Qt::LeftButton, {}, c);
  // 30 pixels to the right is outside the close box, so the release calls the closing off.
  QTest::mouseRelease(bar, Qt::LeftButton, {}, c + QPoint(30, 0));
  EXPECT_EQ(bar->Count(), 3);
}

TEST_F(TabBar, VetoAndSelectBeforeClose) {
  bar->OnTabClosing = [](QObject *, TWTTabBarItem *, bool &allow) { allow = false; };
  QTest::mouseClick(bar, Qt::LeftButton, {}, CloseCentre(items[0]));
  EXPECT_EQ(bar->Count(), 3);
  bar->OnTabClosing = nullptr;
  bar->SelectBeforeClose = true;
  // Tab 0 is selected here, so the first click on the box of tab 2 selects it and the second one
  // closes it.
  QTest::mouseClick(bar, Qt::LeftButton, {}, CloseCentre(items[2]));
  EXPECT_EQ(bar->Count(), 3) << "the first click only selects";
  EXPECT_EQ(bar->SelectedTab(), items[2]);
  QTest::mouseClick(bar, Qt::LeftButton, {}, CloseCentre(items[2]));
  EXPECT_EQ(bar->Count(), 2);
}

TEST_F(TabBar, WithoutAutoFreeOnlyTheEventFires) {
  // With this off the bar reports the closing and leaves the tab in place, visible; removing it is
  // up to the handler.
  bar->AutoFreeClosed = false;
  int closed = 0;
  bar->OnTabClosed = [&](QObject *, TWTTabBarItem *) { ++closed; };
  QTest::mouseClick(bar, Qt::LeftButton, {}, CloseCentre(items[0]));
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(bar->Count(), 3);
  EXPECT_TRUE(items[0]->Visible());
}

TEST_F(TabBar, DisablingTheSelectedItemMovesTheSelection) {
  bar->SetSelectedTab(items[1]);
  items[1]->SetEnabled(false);
  EXPECT_EQ(bar->SelectedTab(), items[2]);
  items[2]->SetVisible(false);
  // Tab 2 is hidden and tab 1 still disabled, so the search backwards passes over tab 1 and ends
  // at tab 0.
  EXPECT_EQ(bar->SelectedTab(), items[0]) << "the last: the nearest before it";
  bool allowed = true;
  bar->OnTabSelecting = [&](QObject *, TWTTabBarItem *, bool &allow) { allow = allowed; };
  allowed = false;
  // Enabled again, so that nothing but the veto can keep tab 1 from being selected.
  items[1]->SetEnabled(true);
  bar->SetSelectedTab(items[1]);
  EXPECT_EQ(bar->SelectedTab(), items[0]);
}

TEST_F(TabBar, ModifiedMarkDrawsTheCrossInItsColourWithAGap) {
  items[1]->SetModified(true);
  const QImage img = bar->grab().toImage();
  const QRect c = TWTCustomTabBar::CloseRect(bar->ItemRect(items[1]));
  const QColor red = ColorToQColor(bar->Colors().ModifiedCrossColor);
  // Offset (3, 3) in the close box lies on a stroke of the cross, offset (6, 5) in its middle,
  // where the modified mark leaves a gap.
  EXPECT_EQ(img.pixelColor(c.left() + 3, c.top() + 3), red);
  EXPECT_NE(img.pixelColor(c.left() + 6, c.top() + 5), red) << "gap in the middle";
  bool modifiedAsked = false;
  // The handler can supply the state: SetModified was never called on this tab, yet Modified()
  // answers true.
  items[2]->OnGetModified = [&](TWTTabBarItem *, bool &m) {
    modifiedAsked = true;
    m = true;
  };
  EXPECT_TRUE(items[2]->Modified());
  EXPECT_TRUE(modifiedAsked);
}

TEST_F(TabBar, OverfullBarGetsArrowsThatShiftByOneTab) {
  for (int i = 0; i < 12; ++i) bar->AddTab(QStringLiteral("Рабочий стол %1").arg(i));
  ASSERT_NE(bar->LeftArrow(), nullptr);
  // In a bar of 400 by 23 the left arrow is at x = 374, y = 9 and measures 12 by 12.
  EXPECT_EQ(bar->LeftArrow()->geometry(), QRect(400 - 26, 23 - 14, 12, 12));
  EXPECT_FALSE(bar->LeftArrow()->isEnabled());
  EXPECT_TRUE(bar->RightArrow()->isEnabled());
  // Tabs may run on beneath the arrows, but a position there must not hit one.
  EXPECT_EQ(bar->TabAtPos(bar->LeftArrow()->x() + 3, 15), nullptr);
  bar->RightArrow()->click();
  EXPECT_EQ(bar->FirstVisible(), 1);
  EXPECT_TRUE(bar->LeftArrow()->isEnabled());
  // The expected value works out to 0: the first shown tab starts at the left edge.
  EXPECT_EQ(bar->GetItem(1)->Left, bar->Margin() - bar->Margin()) << "first shown tab at 0";
  bar->LeftArrow()->click();
  EXPECT_EQ(bar->FirstVisible(), 0);
  // Selecting a far tab scrolls it into view.
  bar->SetSelectedTab(bar->GetItem(bar->Count() - 1));
  const QRect r = bar->ItemRect(bar->GetItem(bar->Count() - 1));
  EXPECT_LE(r.x() + r.width(), bar->TabsRight());
  while (bar->Count() > 3) bar->DeleteItem(bar->Count() - 1);
  // Three tabs fit again, so the arrows are removed and the bar scrolls back to its first tab.
  EXPECT_EQ(bar->LeftArrow(), nullptr);
  EXPECT_EQ(bar->FirstVisible(), 0);
}

}  // namespace
