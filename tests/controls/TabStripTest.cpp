// The tab strip through a real widget: selection rules of adding and deleting, close
// buttons from two tabs on, one scrolling row and wrapped rows, the close zone, drag
// reordering and the keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QTest>

#include "controls/UnitWTSystemButton.h"
#include "controls/UnitWTTabs.h"

namespace {

class TabStrip : public ::testing::Test {
 protected:
  void SetUp() override {
    host.resize(400, 100);
    strip = new TWTCustomTabs(&host);
    strip->setGeometry(0, 0, 400, 22);
    strip->OnChange = [this](QObject *) { ++changes; };
    strip->OnTabsChanged = [this](QObject *) { ++tabsChanged; };
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  void Add(int n, const QString &prefix = "Вкладка") {
    for (int i = 0; i < n; ++i) strip->AddTab(QStringLiteral("%1 %2").arg(prefix).arg(i));
    strip->UpdateLayout();
  }
  QPoint Centre(int i) { return strip->TabClientRect(i).center(); }

  QWidget host;
  TWTCustomTabs *strip = nullptr;
  int changes = 0, tabsChanged = 0;
};

TEST_F(TabStrip, FirstTabSelectsItselfOutsideAnUpdateOnly) {
  strip->AddTab("a");
  EXPECT_EQ(strip->TabIndex(), 0);
  EXPECT_EQ(changes, 1);
  strip->DeleteTab(0);
  changes = tabsChanged = 0;
  strip->BeginUpdate();
  strip->AddTab("a");
  strip->AddTab("b");
  EXPECT_EQ(strip->TabIndex(), -1);
  EXPECT_EQ(tabsChanged, 0);
  strip->EndUpdate();
  EXPECT_EQ(strip->TabIndex(), 0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(tabsChanged, 1);
}

TEST_F(TabStrip, DeletingMovesTheSelectionByTheRules) {
  Add(4);
  strip->SetTabIndex(3);
  strip->DeleteTab(3);
  EXPECT_EQ(strip->TabIndex(), 2) << "the last selected: the previous one";
  strip->SetTabIndex(1);
  strip->DeleteTab(1);
  EXPECT_EQ(strip->GetTab(strip->TabIndex())->Caption(), "Вкладка 2") << "middle: the next one";
  changes = 0;
  strip->DeleteTab(0);
  EXPECT_EQ(strip->TabIndex(), 0);
  EXPECT_EQ(strip->GetTab(0)->Caption(), "Вкладка 2");
  EXPECT_EQ(changes, 0) << "a tab left of the selection keeps it without a change";
}

TEST_F(TabStrip, CloseButtonsOnlyFromTwoTabsOn) {
  strip->SetShowCloseButtons(true);
  Add(1);
  EXPECT_FALSE(strip->GetTab(0)->Parts & tpCloseButton);
  Add(1);
  EXPECT_TRUE(strip->GetTab(0)->Parts & tpCloseButton);
  EXPECT_TRUE(strip->GetTab(1)->Parts & tpCloseButton);
  strip->DeleteTab(1);
  strip->UpdateLayout();
  EXPECT_FALSE(strip->GetTab(0)->Parts & tpCloseButton);
}

TEST_F(TabStrip, MinimalWidthIsTheFirstWord) {
  strip->AddTab("Иван Петров");
  strip->AddTab("ОченьДлинноеИмяБезПробелов");
  strip->UpdateLayout();
  const QFontMetrics fm(QApplication::font());
  EXPECT_EQ(strip->GetTab(0)->MinTextWidth, fm.horizontalAdvance("Иван"));
  EXPECT_EQ(strip->GetTab(1)->MinTextWidth, 60);
}

TEST_F(TabStrip, OneRowScrollsTheSelectedTabIntoView) {
  Add(12);
  EXPECT_TRUE(strip->ScrollButtonsShown());
  EXPECT_FALSE(strip->LeftButton()->isEnabled());
  EXPECT_TRUE(strip->RightButton()->isEnabled());
  for (int i = 0; i < 12; ++i) EXPECT_EQ(strip->GetTab(i)->Row, 0);
  strip->SetTabIndex(11);
  strip->UpdateLayout();
  const QRect r = strip->TabRect(11);
  EXPECT_EQ(r.x() + r.width(), strip->ContentRect().width() - 1);
  EXPECT_TRUE(strip->LeftButton()->isEnabled());
  // A click on the arrows shifts by whole tabs.
  const int before = strip->ScrollPos();
  strip->ScrollClick(false);
  strip->UpdateLayout();
  EXPECT_LT(strip->ScrollPos(), before);
}

TEST_F(TabStrip, WrappedRowsPutTheSelectedRowAtTheBottom) {
  strip->SetMultiLine(true);
  Add(12);
  EXPECT_FALSE(strip->ScrollButtonsShown());
  EXPECT_GT(strip->RowCount(), 1);
  strip->SetTabIndex(0);
  strip->UpdateLayout();
  EXPECT_EQ(strip->GetTab(0)->Row, strip->RowCount() - 1);
  for (int i = 0; i < 12; ++i) {
    const QRect r = strip->TabRect(i);
    EXPECT_LE(r.x() + r.width(), strip->ContentRect().width());
  }
  QTRY_COMPARE(strip->height(), strip->RowCount() * strip->RowHeight());
}

TEST_F(TabStrip, JustifiedRowsFillTheWidth) {
  strip->SetMultiLine(true);
  strip->SetJustifyRows(true);
  Add(12);
  const int w = strip->ContentRect().width();
  for (int row = 0; row < strip->RowCount(); ++row) {
    int sum = 0, full = 0;
    for (int i = 0; i < 12; ++i)
      if (strip->GetTab(i)->Row == row) {
        sum += strip->GetTab(i)->Width;
        full += strip->GetTab(i)->FullWidth();
      }
    EXPECT_EQ(sum, std::min(w, full)) << "row " << row;
  }
}

TEST_F(TabStrip, LeftPressOnTheCloseZoneDeletesWithoutSelecting) {
  strip->SetShowCloseButtons(true);
  Add(3);
  const QRect r = strip->TabClientRect(1);
  int index;
  TWTTabHit part;
  const QPoint close(r.right() - 6, r.top() + 6);
  ASSERT_TRUE(strip->HitTest(close.x(), close.y(), index, part));
  ASSERT_EQ(part, thCloseButton);
  bool asked = false;
  strip->OnCloseTab = [&](QObject *, int i, bool &allow) {
    asked = true;
    allow = i == 1;
  };
  changes = 0;
  QTest::mousePress(strip, Qt::LeftButton, {}, close);
  QTest::mouseRelease(strip, Qt::LeftButton, {}, close);
  EXPECT_TRUE(asked);
  EXPECT_EQ(strip->GetTabCount(), 2);
  EXPECT_EQ(strip->TabIndex(), 0);
  EXPECT_EQ(changes, 0);
  // A right press on a close zone selects.
  strip->UpdateLayout();
  const QRect r1 = strip->TabClientRect(1);
  QTest::mousePress(strip, Qt::RightButton, {}, QPoint(r1.right() - 6, r1.top() + 6));
  EXPECT_EQ(strip->TabIndex(), 1);
}

TEST_F(TabStrip, DropIndexByEdgeZones) {
  Add(3);
  strip->SetTabIndex(0);
  strip->UpdateLayout();
  const QRect t1 = strip->TabClientRect(1);
  const int y = t1.center().y();
  EXPECT_FALSE(strip->CanDropAt(t1.left() + 2, y)) << "left zone of the right neighbour";
  EXPECT_EQ(strip->DropIndex(t1.center().x(), y, true), -1) << "the middle refuses";
  EXPECT_TRUE(strip->CanDropAt(t1.right() - 2, y));
  int from = -1, to = -1;
  strip->OnMoveTab = [&](QObject *, int f, int t, bool &) {
    from = f;
    to = t;
  };
  EXPECT_TRUE(strip->DropAt(t1.right() - 2, y));
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 1);
  EXPECT_EQ(strip->GetTab(1)->Caption(), "Вкладка 0");
  EXPECT_EQ(strip->TabIndex(), 1);
}

TEST_F(TabStrip, KeysSelectNeighboursAndEnds) {
  Add(4);
  strip->setFocus();
  QTest::keyClick(strip, Qt::Key_Right);
  EXPECT_EQ(strip->TabIndex(), 1);
  QTest::keyClick(strip, Qt::Key_End);
  EXPECT_EQ(strip->TabIndex(), 3);
  QTest::keyClick(strip, Qt::Key_Right);
  EXPECT_EQ(strip->TabIndex(), 3);
  QTest::keyClick(strip, Qt::Key_Home);
  QTest::keyClick(strip, Qt::Key_Left);
  EXPECT_EQ(strip->TabIndex(), 0);
}

TEST_F(TabStrip, DoubleClickClosesOnlyOnTheIcon) {
  Add(2);
  strip->CloseOnIconDblClick = true;
  QTest::mouseDClick(strip, Qt::LeftButton, {}, Centre(1));
  EXPECT_EQ(strip->GetTabCount(), 2) << "text never closes";
}

}  // namespace
