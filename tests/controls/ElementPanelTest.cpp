// The element panel: the width it reports, the arrow and its menu, and a single click
// that waits for a possible double click.
#include <gtest/gtest.h>

#include <QTest>

#include <QMenu>
#include <QTimer>

#include "controls/UnitElementPanel.h"
#include "controls/UnitExPopupMenu.h"

namespace {

// Counts the popup menus that open while it lives, closing each at once.
struct MenuCounter {
  QTimer poll;
  int opened = 0;
  MenuCounter() {
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [this] {
      if (auto *m = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
        ++opened;
        m->close();
      }
    });
    poll.start();
  }
};

class ElementPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    host.resize(400, 100);
    panel = new TImageBrdPanel(&host);
    panel->setGeometry(10, 10, 200, 20);
    panel->SetCaption("Иванов Иван");
    menu.addAction("Написать");
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  // Clicks at a point; counts the menu if it opens (and closes it).
  int ClickCountingMenus(QPoint at) {
    MenuCounter menus;
    QTest::mouseClick(panel, Qt::LeftButton, {}, at);
    QTest::qWait(30);
    return menus.opened;
  }
  QWidget host;
  TImageBrdPanel *panel = nullptr;
  TExPopupMenu menu;
};

TEST_F(ElementPanel, NaturalWidthGrowsByTheArrowAndEmptyCaptionHasNoMargins) {
  const int plain = panel->GetNaturalWidth();
  panel->SetDropDownMenu(&menu);
  EXPECT_EQ(panel->GetNaturalWidth(), plain + 13);
  panel->SetCaption("");
  EXPECT_EQ(panel->GetNaturalWidth(), 2 + 13) << "two frame sides and the arrow";
}

TEST_F(ElementPanel, WithoutAMenuNoArrowAndClicksOpenNothing) {
  EXPECT_FALSE(panel->ArrowState() & TImageBrdPanel::asHasArrow);
  EXPECT_EQ(ClickCountingMenus(QPoint(195, 10)), 0);
}

TEST_F(ElementPanel, ClickOnTheTextOpensTheMenuAndClearsThePress) {
  panel->SetDropDownMenu(&menu);
  EXPECT_EQ(ClickCountingMenus(QPoint(20, 10)), 1);
  EXPECT_FALSE(panel->ArrowState() & (TImageBrdPanel::asPressed | TImageBrdPanel::asDropped));
}

TEST_F(ElementPanel, ReleaseOutsideTheArrowAfterPressingItOpensNothing) {
  panel->SetDropDownMenu(&menu);
  const QPoint arrow = panel->ArrowRect().center();
  QTest::mousePress(panel, Qt::LeftButton, {}, arrow);
  EXPECT_TRUE(panel->ArrowState() & TImageBrdPanel::asPressed);
  MenuCounter menus;
  // Released beyond the panel: no click, and the highlight goes.
  QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(20, 40));
  QTest::qWait(30);
  EXPECT_EQ(menus.opened, 0);
  EXPECT_FALSE(panel->ArrowState() & (TImageBrdPanel::asPressed | TImageBrdPanel::asHot));
}

TEST_F(ElementPanel, WithADoubleClickHandlerTheMenuWaitsAndADoubleClickOpensNothing) {
  panel->SetDropDownMenu(&menu);
  int doubles = 0;
  panel->OnDblClick = [&](QObject *) { ++doubles; };
  MenuCounter menus;
  QTest::mouseDClick(panel, Qt::LeftButton, {}, QPoint(20, 10));
  QTest::qWait(QApplication::doubleClickInterval() + 100);
  EXPECT_EQ(doubles, 1);
  EXPECT_EQ(menus.opened, 0);
}

}  // namespace
