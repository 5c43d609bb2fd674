// The tab strip through a real widget: selection rules of adding and deleting, close
// buttons from two tabs on, one scrolling row and wrapped rows, the close zone, drag
// reordering and the keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QFontMetrics>
#include <QMimeData>
#include <QTest>

#include "controls/UnitWTSystemButton.h"
#include "controls/UnitWTTabs.h"

namespace {

// A 400 pixel wide strip with counters for selection changes and for changes to the set of tabs.
// Building tabs counts too, so tests set the counters to zero just before the step they measure.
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
  // Numbering starts at 0 in each call, so calling Add(1) twice gives two tabs with the same
  // caption. The final UpdateLayout matters because the tests read rectangles, rows and parts
  // right afterwards.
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
  // Inside the update nothing is selected or reported. EndUpdate then selects the first tab and
  // sends one event of each kind, although two tabs were added.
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
  // Tabs 0, 1 and 2 are left and 1 is deleted; index 1 now holds "Вкладка 2", so the selection
  // keeps its index and gets another tab.
  EXPECT_EQ(strip->GetTab(strip->TabIndex())->Caption(), "Вкладка 2") << "middle: the next one";
  changes = 0;
  strip->DeleteTab(0);
  EXPECT_EQ(strip->TabIndex(), 0);
  EXPECT_EQ(strip->GetTab(0)->Caption(), "Вкладка 2");
  // The selected index falls from 1 to 0, but the tab behind it is the same, so OnChange stays
  // silent.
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
  // Whether a tab carries a close button is read after the layout has been brought up to date; Add
  // does this by itself, DeleteTab is followed by it here.
  strip->UpdateLayout();
  EXPECT_FALSE(strip->GetTab(0)->Parts & tpCloseButton);
}

TEST_F(TabStrip, MinimalWidthIsTheFirstWord) {
  strip->AddTab("Иван Петров");
  strip->AddTab("ОченьДлинноеИмяБезПробелов");
  strip->UpdateLayout();
  const QFontMetrics fm(QApplication::font());
  EXPECT_EQ(strip->GetTab(0)->MinTextWidth, fm.horizontalAdvance("Иван"));
  // A caption without a space has no shorter first word to fall back on, so its minimum is 60
  // pixels.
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
  // The last tab ends one pixel before the right edge of the content.
  EXPECT_EQ(r.x() + r.width(), strip->ContentRect().width() - 1);
  EXPECT_TRUE(strip->LeftButton()->isEnabled());
  // A click on the arrows shifts by whole tabs.
  const int before = strip->ScrollPos();
  // False scrolls to the left, so the scroll position has to become smaller.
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
  // Rows are numbered from the top, so RowCount() - 1 is the bottom one.
  EXPECT_EQ(strip->GetTab(0)->Row, strip->RowCount() - 1);
  for (int i = 0; i < 12; ++i) {
    const QRect r = strip->TabRect(i);
    EXPECT_LE(r.x() + r.width(), strip->ContentRect().width());
  }
  // The strip may adapt its height after control returns to the event loop, so this comparison is
  // retried for a while.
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
    // A row fills the width unless its tabs reach their full widths first. In a width of 400, full
    // widths adding up to 450 give 400, while 300 stays 300.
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
  // Makes sure that the point 6 pixels in from the upper right corner really hits the close zone
  // before the clicks rely on it.
  ASSERT_TRUE(strip->HitTest(close.x(), close.y(), index, part));
  ASSERT_EQ(part, thCloseButton);
  bool asked = false;
  strip->OnCloseTab = [&](QObject *, int i, bool &allow) {
    asked = true;
    // Allows the closing of tab 1 alone, so a wrong index would leave three tabs.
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
  // Dropping tab 0 in front of tab 1 would put it back where it is, so the drop is refused.
  EXPECT_FALSE(strip->CanDropAt(t1.left() + 2, y)) << "left zone of the right neighbour";
  EXPECT_EQ(strip->DropIndex(t1.center().x(), y, true), -1) << "the middle refuses";
  EXPECT_TRUE(strip->CanDropAt(t1.right() - 2, y));
  int from = -1, to = -1;
  // The handler leaves its last argument alone, and the move goes ahead. The target is the index
  // after the move: tab 0 dropped behind tab 1 reports 0 and 1.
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

// Moves to the left for both edge zones of the target. With tab 3 selected, the left zone of tab 1
// and the right zone of tab 0 mean the same gap and both give 0312. The right zone of tab 2 is the
// place tab 3 already has, so that drop is refused.
TEST_F(TabStrip, TabDraggedToTheLeftLandsBeforeOrAfterTheTabItIsDroppedOn) {
  struct Case {
    int selected, onto;
    bool rightZone;
    const char *order;  // the tabs' numbers after the drop
    int index;          // where the selection is then
  } const cases[] = {
      {3, 1, false, "0312", 1}, {3, 0, true, "0312", 1},  {3, 0, false, "3012", 0},
      {3, 2, false, "0132", 2}, {3, 2, true, "0123", 3},  {2, 0, false, "2013", 0},
      {1, 0, true, "0123", 1},  {1, 0, false, "1023", 0},
  };
  auto order = [this] {
    QString numbers;
    // Takes the last character of the caption, which identifies a tab as long as the numbers have
    // one digit.
    for (int i = 0; i < strip->GetTabCount(); ++i) numbers += strip->GetTab(i)->Caption().back();
    return numbers.toStdString();
  };
  for (const Case &c : cases) {
    while (strip->GetTabCount() > 0) strip->DeleteTab(0);
    Add(4);
    strip->SetTabIndex(c.selected);
    strip->UpdateLayout();
    const QRect onto = strip->TabClientRect(c.onto);
    const int x = c.rightZone ? onto.right() - 2 : onto.left() + 2;
    // A drop counts as a move when the selected tab ends at another index; otherwise both
    // CanDropAt and DropAt must answer false.
    const bool moves = c.index != c.selected;
    EXPECT_EQ(strip->CanDropAt(x, onto.center().y()), moves) << c.order;
    EXPECT_EQ(strip->DropAt(x, onto.center().y()), moves) << c.order;
    EXPECT_EQ(order(), c.order);
    EXPECT_EQ(strip->TabIndex(), c.index) << c.order;
  }
}

TEST_F(TabStrip, MouseDragOfATabToTheLeftDropsItThere) {
  Add(4);
  strip->UpdateLayout();
  // The press selects tab 3 and arms the drag; moving on starts it.
  const QPoint from = Centre(3);
  QTest::mousePress(strip, Qt::LeftButton, {}, from);
  // A move event names no button of its own; the left button is passed as held down, which makes
  // it a drag. The 20 pixels go beyond the usual distance at which one starts.
  QMouseEvent move(QEvent::MouseMove, QPointF(from - QPoint(20, 0)),
                   strip->mapToGlobal(QPointF(from - QPoint(20, 0))), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(strip, &move);
  // The offscreen platform ends a drag at once; the drag object, not yet deleted while
  // no events run, carries the data a real drag would bring back.
  const QDrag *drag = strip->findChild<QDrag *>();
  ASSERT_NE(drag, nullptr);
  ASSERT_NE(drag->mimeData(), nullptr);
  strip->UpdateLayout();
  const QRect onto = strip->TabClientRect(1);
  const QPoint at(onto.left() + 2, onto.center().y());
  // Enter, move and drop are sent in the order a real drag has, with the same data, and the strip
  // has to accept each of them.
  QDragEnterEvent enter(at, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(strip, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDragMoveEvent over(at, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(strip, &over);
  EXPECT_TRUE(over.isAccepted());
  QDropEvent drop(QPointF(at), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(strip, &drop);
  EXPECT_TRUE(drop.isAccepted());
  // Dropped on the left zone of tab 1, tab 3 lands in front of it: 0, 3, 1, 2.
  EXPECT_EQ(strip->GetTab(1)->Caption(), "Вкладка 3");
  EXPECT_EQ(strip->GetTab(2)->Caption(), "Вкладка 1");
  EXPECT_EQ(strip->TabIndex(), 1);
}

TEST_F(TabStrip, TabDraggedToTheLeftInAScrolledRowLandsWhereDropped) {
  Add(12);
  strip->SetTabIndex(11);
  strip->UpdateLayout();
  ASSERT_GT(strip->ScrollPos(), 0);
  // Starts beside the selected last tab and walks left while the next tab is fully visible, so the
  // target depends on the font width and not on a fixed index.
  int onto = 10;
  while (onto > 0 && strip->IsTabFullyVisible(onto - 1)) --onto;  // the leftmost one shown
  const QRect r = strip->TabClientRect(onto);
  ASSERT_TRUE(strip->DropAt(r.left() + 2, r.center().y()));
  EXPECT_EQ(strip->GetTab(onto)->Caption(), "Вкладка 11");
  // Captions and indexes agreed before the drop, so the tab dropped on is recognised by its old
  // index, now one place further right.
  EXPECT_EQ(strip->GetTab(onto + 1)->Caption(), QStringLiteral("Вкладка %1").arg(onto));
  EXPECT_EQ(strip->TabIndex(), onto);
}

TEST_F(TabStrip, TabDraggedToTheLeftAcrossWrappedRowsLandsWhereDropped) {
  strip->SetMultiLine(true);
  Add(12);
  strip->SetTabIndex(11);
  strip->UpdateLayout();
  ASSERT_GT(strip->RowCount(), 1);
  // Makes sure the wrap put the first and the last tab into different rows, so that the drop
  // crosses from one row to another.
  ASSERT_NE(strip->GetTab(0)->Row, strip->GetTab(11)->Row);
  const QRect r = strip->TabClientRect(1);
  // The index has to follow the order of the tabs, not the order of the rows on screen, where the
  // selected row is at the bottom.
  ASSERT_TRUE(strip->DropAt(r.left() + 2, r.center().y()));
  EXPECT_EQ(strip->GetTab(1)->Caption(), "Вкладка 11");
  EXPECT_EQ(strip->GetTab(2)->Caption(), "Вкладка 1");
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
  // Right on the last tab and Left on the first change nothing: the selection does not wrap
  // around.
  EXPECT_EQ(strip->TabIndex(), 3);
  QTest::keyClick(strip, Qt::Key_Home);
  QTest::keyClick(strip, Qt::Key_Left);
  EXPECT_EQ(strip->TabIndex(), 0);
}

TEST_F(TabStrip, DoubleClickClosesOnlyOnTheIcon) {
  Add(2);
  strip->CloseOnIconDblClick = true;
  // The centre of the tab falls on its text, so even with CloseOnIconDblClick set both tabs
  // remain.
  QTest::mouseDClick(strip, Qt::LeftButton, {}, Centre(1));
  EXPECT_EQ(strip->GetTabCount(), 2) << "text never closes";
}

}  // namespace
