/*
 * Drives a push button with a drop-down menu through simulated mouse events on a window that is
 * really shown, and checks clicks, menu placement, automatic width and the closing of dialogs. A
 * menu opens during the simulated click, so the handler that inspects and closes it has to be set
 * with WhenMenuOpens before the click. It records what it sees in local variables, which the test
 * compares once the click has returned. Separator tidying and menu measuring are tested directly,
 * without a click.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QScreen>

#include "controls/UnitButtonMenus.h"
#include "controls/UnitExPopupMenu.h"
#include "controls/UnitImageList.h"
#include "controls/UnitSimpleRoutines.h"
#include "controls/UnitWTButtons.h"
#include "tests/controls/ControlsTestSupport.h"

namespace {

using testsupport::SendClick;
using testsupport::WhenMenuOpens;

// The host owns the button as its Qt parent, so the raw pointer is valid as long as the struct
// lives. The button sits low in the host, at y 150, which leaves room above it for menus that open
// upwards.
struct ShownButton {
  QWidget host;
  TWTButton *button;
  ShownButton() {
    host.setGeometry(100, 100, 300, 200);
    button = new TWTButton(&host);
    button->setText(QStringLiteral("Действия"));
    button->setGeometry(20, 150, 100, 24);
    host.show();
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
};

TEST(MenuSeparators, LeadingRepeatedAndTrailingSeparatorsVanish) {
  QMenu menu;
  QAction *s1 = menu.addSeparator();
  QAction *a = menu.addAction(QStringLiteral("A"));
  QAction *s2 = menu.addSeparator();
  QAction *s3 = menu.addSeparator();
  QAction *b = menu.addAction(QStringLiteral("B"));
  QAction *s4 = menu.addSeparator();
  TidyMenuSeparators(&menu);
  EXPECT_FALSE(s1->isVisible());
  EXPECT_TRUE(a->isVisible());
  EXPECT_TRUE(s2->isVisible());
  EXPECT_FALSE(s3->isVisible());
  EXPECT_TRUE(b->isVisible());
  EXPECT_FALSE(s4->isVisible());
  // A separator hidden before comes back once there is something on both sides.
  s3->setVisible(true);
  // Now the flags of the middle pair are swapped, yet tidying gives the same result as before: the
  // first of a run stays, whatever was visible earlier.
  s2->setVisible(false);
  TidyMenuSeparators(&menu);
  EXPECT_TRUE(s2->isVisible());
  EXPECT_FALSE(s3->isVisible());
}

TEST(WTButton, ClickWithoutMenuRunsOnClick) {
  ShownButton f;
  int clicks = 0;
  f.button->OnClick = [&](QObject *sender) {
    EXPECT_EQ(sender, f.button);
    ++clicks;
  };
  QTest::mouseClick(f.button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  // A double click arrives as press, release, double-click press, release: two clicks.
  QTest::mouseClick(f.button, Qt::LeftButton);
  QTest::mouseDClick(f.button, Qt::LeftButton);
  QTest::mouseRelease(f.button, Qt::LeftButton);
  // One click from before, one from mouseClick, and one from the double-click press with its
  // release: 1 + 1 + 1 = 3.
  EXPECT_EQ(clicks, 3);
}

// While its menu is down, a click on the button counts as a plain click and runs OnClick;
// otherwise a click opens the menu and OnClick stays silent.
TEST(WTButton, ClickDuringOpenMenuRunsPlainClickOnceThenMenuDropsAgain) {
  ShownButton f;
  QMenu menu;
  menu.addAction(QStringLiteral("Первый"));
  f.button->SetDropDownMenu(&menu);
  int clicks = 0, opened = 0;
  f.button->OnClick = [&](QObject *) { ++clicks; };
  QObject::connect(&menu, &QMenu::aboutToShow, [&] { ++opened; });

  WhenMenuOpens([&](QMenu *open) {
    EXPECT_TRUE(f.button->MenuDropped());
    // The press on the button reaches it while the menu is still up.
    SendClick(f.button, QPoint(5, 5));
    open->close();
  });
  QTest::mouseClick(f.button, Qt::LeftButton);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(f.button->MenuDropped());

  // The earlier plain click must leave no state behind: this click opens the menu a second time
  // and the click count stays at 1.
  WhenMenuOpens([](QMenu *open) { open->close(); });
  QTest::mouseClick(f.button, Qt::LeftButton);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(clicks, 1);
}

TEST(WTButton, MenuOpensUnderTheButtonAtItsAlignment) {
  ShownButton f;
  QMenu menu;
  menu.addAction(QStringLiteral("Пункт"));
  f.button->SetDropDownMenu(&menu);
  // The menu's left edge, its right edge or its middle stands at the button's.
  struct Case {
    int alignment;
    int x;
    int menuShare;  // of the menu's width, in halves, left of that point
  } cases[] = {{paLeft, 0, 0}, {paRight, 100, 2}, {paCenter, 50, 1}};
  for (const Case &c : cases) {
    // The alignment travels as a dynamic property on the menu, so a plain QMenu can carry it and
    // one menu serves all three cases.
    menu.setProperty("Alignment", c.alignment);
    QPoint at;
    int width = 0;
    WhenMenuOpens([&](QMenu *open) {
      at = open->pos();
      width = open->width();
      open->close();
    });
    QTest::mouseClick(f.button, Qt::LeftButton);
    // The menu's left edge is x less its share of the width: for paCenter and a width of 81 that
    // is 50 - 81 / 2 = 10 in integer arithmetic. The y of 24 is the button's height.
    EXPECT_EQ(at, f.button->mapToGlobal(QPoint(c.x - width * c.menuShare / 2, 24))) << c.alignment;
  }
}

TEST(WTButton, UpwardMenuOpensAboveWhenItFitsElseBelow) {
  ShownButton f;
  TExPopupMenu menu;
  for (int i = 0; i < 3; ++i) menu.addAction(QStringLiteral("Пункт %1").arg(i));
  f.button->SetDropDownMenu(&menu);
  f.button->SetDropDownUp(true);
  int height = 0;
  ASSERT_TRUE(MeasureDropDownMenu(&menu, height));

  QPoint at;
  auto openAndRecord = [&] {
    WhenMenuOpens([&](QMenu *open) {
      at = open->pos();
      open->close();
    });
    QTest::mouseClick(f.button, Qt::LeftButton);
  };
  openAndRecord();
  const QPoint under = f.button->mapToGlobal(QPoint(0, f.button->height()));
  // The menu's bottom edge meets the button's top. In the host's coordinates the button ends at
  // 150 + 24 = 174, so the menu starts at 174 - height - 24 = 150 - height.
  EXPECT_EQ(at, QPoint(under.x(), under.y() - height - f.button->height()));

  // Too close to the top of the screen: the menu stays below.
  f.host.move(100, 0);
  f.button->move(20, 2);
  // Lets the window system deliver the move before the position counts.
  QTest::qWait(20);
  openAndRecord();
  EXPECT_EQ(at, f.button->mapToGlobal(QPoint(0, f.button->height())));

  // A menu that is not owner-drawn cannot be measured and opens below.
  QMenu plain;
  plain.addAction(QStringLiteral("Пункт"));
  EXPECT_FALSE(MeasureDropDownMenu(&plain, height));
}

TEST(WTButton, AutoWidthIsKeptUntilFontCaptionOrDropMarkChange) {
  TWTButton button;
  button.setText(QStringLiteral("Сохранить"));
  TImageList images(16, 16);
  QImage glyph(16, 16, QImage::Format_ARGB32);
  glyph.fill(Qt::red);
  images.Add(glyph);
  const int textWidth = GetTextWidth(button.font(), button.text());
  EXPECT_EQ(button.GetAutoWidth(), textWidth + 16);

  // Glyph, margin, spacing and extra width count only once the cache is cleared.
  button.SetImages(&images);
  button.SetImageIndex(0);
  button.SetMargin(3);
  button.SetSpacing(5);
  button.SetExtraWidth(7);
  // The cached width still stands: none of the five setters above clears it, while SetShowDropMark
  // below does.
  EXPECT_EQ(button.GetAutoWidth(), textWidth + 16);
  button.SetShowDropMark(true);
  // The first 16 is the padding beside the text, as before. Then come twice the margin of 3, the
  // spacing of 5, 10 for the drop mark, the glyph's 16 and the extra 7.
  EXPECT_EQ(button.GetAutoWidth(), textWidth + 16 + 6 + 5 + 10 + 16 + 7);

  button.SetExtraWidth(0);
  // The new caption clears the cache, and with it the reset of the extra width takes effect: the 7
  // is gone from the sum.
  button.setText(QStringLiteral("OK"));
  EXPECT_EQ(button.GetAutoWidth(),
            GetTextWidth(button.font(), button.text()) + 16 + 6 + 5 + 10 + 16);
}

// The dialog is opened with show() and not exec(), so the test keeps control. The click must both
// hide the dialog and leave the button's value as its result.
TEST(WTButton, ModalResultEndsItsDialog) {
  QDialog dialog;
  auto *button = new TWTButton(&dialog);
  button->SetModalResult(6);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(dialog.result(), 6);
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
