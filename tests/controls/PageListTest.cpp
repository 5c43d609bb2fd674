// Stacked pages: activation and its veto, removal picking the next page, moving pages
// and the paint events.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include "controls/UnitWTPages.h"

namespace {

// Three pages on a shown list of 200 by 100. OnChange is set after the pages are added, so the
// counter holds only what a test itself causes. The vector keeps plain pointers that a test may
// delete directly.
class PageList : public ::testing::Test {
 protected:
  void SetUp() override {
    list.resize(200, 100);
    for (int i = 0; i < 3; ++i) pages.push_back(list.AddPage(QStringLiteral("p%1").arg(i)));
    list.OnChange = [this](QObject *) { ++changes; };
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  }
  TWTPageList list;
  std::vector<TWTCustomPage *> pages;
  int changes = 0;
};

TEST_F(PageList, OnlyTheActivePageIsVisible) {
  // Loaded() makes the first page active and fires the first change; the switch to page 2 below is
  // the second.
  list.Loaded();
  EXPECT_EQ(list.ActivePage(), pages[0]);
  list.SetActivePageIndex(2);
  EXPECT_EQ(list.ActivePage(), pages[2]);
  EXPECT_TRUE(pages[2]->isVisible());
  EXPECT_FALSE(pages[0]->isVisible());
  EXPECT_EQ(pages[2]->geometry(), list.rect());
  EXPECT_EQ(changes, 2);
  list.SetActivePage(pages[2]);
  EXPECT_EQ(changes, 2) << "activating the active page again fires nothing";
}

TEST_F(PageList, VetoedChangeLeavesEverythingAsItWas) {
  list.SetActivePage(pages[0]);
  // Only index 1 is refused, so the later switch to page 2 shows that a veto does not block the
  // list for good.
  list.OnChanging = [](QObject *, int index, bool &allow) { allow = index != 1; };
  list.SetActivePage(pages[1]);
  EXPECT_EQ(list.ActivePage(), pages[0]);
  EXPECT_TRUE(pages[0]->isVisible());
  EXPECT_FALSE(pages[1]->isVisible()) << "a refused page is not shown";
  list.SetActivePage(pages[2]);
  EXPECT_EQ(list.ActivePage(), pages[2]);
}

TEST_F(PageList, OutOfRangeIndices) {
  EXPECT_EQ(list.GetPage(-1), nullptr);
  EXPECT_EQ(list.GetPage(3), nullptr);
  list.SetActivePage(pages[1]);
  // With three pages the valid indices are 0 to 2. An index beyond them keeps the current page
  // rather than clearing it.
  list.SetActivePageIndex(7);
  EXPECT_EQ(list.ActivePage(), pages[1]);
  pages[0]->SetPageIndex(5);
  EXPECT_EQ(pages[0]->GetPageIndex(), 0) << "beyond the count the position stays";
  // Index 2 is the last valid position. Page 0 moves behind the other two, which each move up by
  // one.
  pages[0]->SetPageIndex(2);
  EXPECT_EQ(list.GetPage(2), pages[0]);
}

TEST_F(PageList, DestroyingTheActivePageActivatesTheNextOrTheFirst) {
  list.SetActivePage(pages[1]);
  // The list has to notice that a page is destroyed from outside. Deleting the middle page makes
  // its follower active. Deleting that one, now the last, wraps round to the first, and without
  // pages there is no active page left.
  delete pages[1];
  EXPECT_EQ(list.ActivePage(), pages[2]);
  EXPECT_EQ(list.GetPageCount(), 2);
  delete pages[2];
  EXPECT_EQ(list.ActivePage(), pages[0]) << "after the last comes the first";
  delete pages[0];
  EXPECT_EQ(list.ActivePage(), nullptr);
}

TEST_F(PageList, HideAndRestoreKeepThePlace) {
  list.SetActivePage(pages[1]);
  // The next page becomes active as with a deletion, but the hidden page stays alive in its own
  // list.
  list.HidePage(pages[1]);
  EXPECT_EQ(list.ActivePage(), pages[2]);
  EXPECT_EQ(list.GetPageCount(), 2);
  ASSERT_EQ(list.HiddenPages().size(), 1u);
  // The index -1 asks for the earlier place: the page returns to position 1, not to the end at 2.
  list.RestorePage(pages[1], -1);
  EXPECT_EQ(list.GetPage(1), pages[1]);
  EXPECT_TRUE(list.HiddenPages().empty());
}

TEST_F(PageList, BeforePaintCanSuppressTheDefaultDrawing) {
  TWTCustomPage *page = pages[0];
  list.SetActivePage(page);
  page->SetColor(clRed);
  int painted = 0, after = 0;
  // Clearing the flag skips OnPaint along with the default drawing, while OnAfterPaint still runs.
  page->OnBeforePaint = [](QObject *, QPainter &, const QRect &, bool &def) { def = false; };
  page->OnPaint = [&](QObject *, QPainter &, const QRect &) { ++painted; };
  page->OnAfterPaint = [&](QObject *, QPainter &, const QRect &) { ++after; };
  // grab() paints at once, so the counters can be read without waiting for a paint event.
  page->grab();
  EXPECT_EQ(painted, 0);
  EXPECT_EQ(after, 1);
  page->OnBeforePaint = nullptr;
  const QImage img = page->grab().toImage();
  EXPECT_EQ(painted, 1);
  EXPECT_EQ(img.pixelColor(5, 5), QColor(255, 0, 0));
}

}  // namespace
