/*
 * Checks a toolbar button and, beside it in a layout, a split button: group handling, automatic
 * width, choice and position of the glyph, theme state and the drop-down menu. Solid-colour
 * pictures make rendering testable, because finding a colour in a shot tells which picture was
 * drawn and where. Buttons that share a parent and a group index act on each other, so each test
 * builds its own parent. Tests with real mouse clicks show the window first and wait until it is
 * exposed.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QImage>
#include <QMenu>

#include "controls/UnitImageList.h"
#include "controls/UnitThemeServices.h"
#include "controls/UnitWTSpeedButton.h"
#include "controls/UnitWTSplitButton.h"
#include "tests/controls/ControlsTestSupport.h"

namespace {

// One 16 x 16 image list whose pictures are solid colours, so a render shows which
// picture was drawn where.
struct SolidImages {
  TImageList list{16, 16};
  // Pictures are added in the order of the colours, so a colour's position in the list is its
  // image index.
  explicit SolidImages(std::initializer_list<QRgb> colours) {
    for (QRgb c : colours) {
      QImage img(16, 16, QImage::Format_ARGB32);
      img.fill(c);
      list.Add(img);
    }
  }
};

using testsupport::FindColour;
using testsupport::Shot;

TEST(WTSpeedButton, UniqueGroupIndexSkipsTheSiblingsIndices) {
  QWidget parent;
  auto *a = new TWTSpeedButton(&parent);
  auto *b = new TWTSpeedButton(&parent);
  auto *c = new TWTSpeedButton(&parent);
  a->SetGroupIndex(1);
  b->SetGroupIndex(2);
  // The search starts at the given index and goes up past those in use: 0 is taken, 1 and 2 belong
  // to the siblings, so 3 is left.
  c->SetUniqueGroupIndex(0);
  EXPECT_EQ(c->GroupIndex(), 3);

  QWidget alone;
  auto *d = new TWTSpeedButton(&alone);
  d->SetUniqueGroupIndex(0);
  EXPECT_EQ(d->GroupIndex(), 1);
  // Index 0 counts as used although no button holds it here, since it means no group. That is why
  // the lone button above got 1.
  EXPECT_TRUE(TWTSpeedButton::IsGroupIndexUsed(0, &alone));

  TWTSpeedButton orphan;  // no parent: nothing changes
  orphan.SetUniqueGroupIndex(5);
  EXPECT_EQ(orphan.GroupIndex(), 0);
}

TEST(WTSpeedButton, AutoWidthFollowsTheContent) {
  QWidget parent;
  SolidImages images{qRgb(255, 0, 0)};
  auto *b = new TWTSpeedButton(&parent);
  b->SetFlat(true);
  b->SetImages(&images.list);
  b->SetImageIndex(0);
  b->SetAutoWidth(true);
  EXPECT_EQ(b->width(), 22);  // 0 + 1 + 16 + 4 + 1
  b->SetShowDropArrow(true);
  // The arrow adds 13: 22 + 13 = 35.
  EXPECT_EQ(b->width(), 35);
  b->SetAdjustAddSpace(5);
  EXPECT_EQ(b->width(), 40);
  b->SetShowCaption(false);
  b->SetCaption(QStringLiteral("Найти"));  // hidden caption: width unchanged
  EXPECT_EQ(b->width(), 40);
  b->SetShowCaption(true);
  QRect text;
  QSize size;
  // The caption's width depends on the installed font, so it is measured at run time and not
  // written as a number.
  GetTextExtent(b->Caption(), b->font(), text, size);
  // Caption + 1, glyph 16, spacing on both sides + 2, arrow 13, extra 5, + 1.
  EXPECT_EQ(b->width(), size.width() + 1 + 16 + 10 + 13 + 5 + 1);
}

// A raised button's caption stands whole inside its frame, two pixels on each side, with
// the pixel the caption's layout keeps beside its text.
TEST(WTSpeedButton, AutoWidthOfARaisedButtonHoldsItsWholeCaption) {
  QWidget parent;
  auto *b = new TWTSpeedButton(&parent);
  b->SetCaption(QStringLiteral("Открыть"));
  QFont bold = b->font();
  // Bold text is wider than the default, so a width worked out from another font would be too
  // small here.
  bold.setBold(true);
  b->setFont(bold);
  b->SetAutoWidth(true);
  ASSERT_FALSE(b->Flat());
  EXPECT_GE(b->width() - 4, QFontMetrics(b->font()).horizontalAdvance(b->Caption()) + 1);
}

// A header row of auto-width buttons before a stretch, as toolbars lay them out: each
// keeps the width its caption needs instead of being squeezed to nothing.
TEST(WTSpeedButton, AutoWidthButtonsKeepTheirWidthInALayout) {
  QWidget row;
  auto *layout = new QHBoxLayout(&row);
  auto *speed = new TWTSpeedButton(&row);
  speed->SetCaption(QStringLiteral("Поиск"));
  speed->SetAutoWidth(true);
  auto *split = new TWTSplitButton(&row);
  split->SetCaption(QStringLiteral("Создать"));
  split->SetAutoWidth(true);
  layout->addWidget(split);
  layout->addWidget(speed);
  // The stretch takes the spare width of the 400 pixel row, so the buttons are not widened to fill
  // it and their widths can be compared exactly.
  layout->addStretch(1);
  row.resize(400, 30);
  row.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
  EXPECT_EQ(speed->width(), TWTSpeedButton::GetButtonAutoWidth(speed));
  EXPECT_EQ(split->width(), split->GetAutoWidth());
  // The speed button starts at or after the split button's right edge, so the two do not overlap.
  EXPECT_GT(speed->x(), split->x() + split->width() - 1);
  // A longer caption widens it in place.
  const int before = speed->width();
  speed->SetCaption(QStringLiteral("Поиск по заметкам"));
  // The layout follows the new caption through posted events, so the test runs the event loop
  // until the width grows, for 5 seconds at most.
  ASSERT_TRUE(QTest::qWaitFor([&] { return speed->width() > before; }, 5000));
  EXPECT_EQ(speed->width(), TWTSpeedButton::GetButtonAutoWidth(speed));
}

TEST(WTSpeedButton, GlyphChoiceByState) {
  const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255),
             yellow = qRgb(255, 255, 0);
  // Indices 0 to 3 are the normal, down, disabled and overlay picture, so each colour found stands
  // for one role.
  SolidImages images{red, green, blue, yellow};
  QWidget parent;
  auto *b = new TWTSpeedButton(&parent);
  b->setGeometry(0, 0, 30, 26);
  b->SetImages(&images.list);
  b->SetDownImageIndex(1);
  b->SetDisabledImageIndex(2);
  b->SetOverlayImageIndex(3);
  // No glyph at all without ImageIndex, whatever the other indices say.
  EXPECT_EQ(FindColour(Shot(*b), green), QPoint(-1, -1));
  EXPECT_EQ(FindColour(Shot(*b), yellow), QPoint(-1, -1));

  b->SetImageIndex(0);
  // The overlay is switched off so that yellow cannot cover the pictures looked for next.
  b->SetOverlayImageIndex(-1);
  EXPECT_NE(FindColour(Shot(*b), red), QPoint(-1, -1));
  b->setEnabled(false);
  EXPECT_NE(FindColour(Shot(*b), blue), QPoint(-1, -1)) << "disabled picture drawn in colour";
  b->SetDisabledImageIndex(-1);
  // Without a disabled picture the normal one is drawn in grey, so pure red no longer occurs.
  EXPECT_EQ(FindColour(Shot(*b), red), QPoint(-1, -1)) << "the normal picture is greyed";
  b->setEnabled(true);
  b->SetGroupIndex(1);
  b->SetDown(true);
  EXPECT_NE(FindColour(Shot(*b), green), QPoint(-1, -1));
}

TEST(WTSpeedButton, PressedContentMovesRightAndDownClassicRightOnlyThemed) {
  const QRgb red = qRgb(255, 0, 0);
  SolidImages images{red};
  QWidget parent;
  auto *b = new TWTSpeedButton(&parent);
  b->setGeometry(0, 0, 30, 26);
  b->SetImages(&images.list);
  b->SetImageIndex(0);
  b->SetGroupIndex(1);
  // Lets the only button of its group come up again in SetDown(false) below.
  b->SetAllowAllUp(true);
  const QPoint up = FindColour(Shot(*b), red);
  b->SetDown(true);
  // The first red pixel marks the picture's top left corner, so the difference between the two
  // shots is the shift of the content.
  EXPECT_EQ(FindColour(Shot(*b), red), up + QPoint(1, 1));

  // The switch is shared by the whole program and is turned off by hand at the end. Nothing in
  // between may leave the test early, as an ASSERT would, or later tests would run with themes on.
  ThemeServices().SetThemesEnabled(true);
  b->SetDown(false);
  // Measured again, because the resting position may differ between the classic and the themed
  // look.
  const QPoint themedUp = FindColour(Shot(*b), red);
  b->SetDown(true);
  EXPECT_EQ(FindColour(Shot(*b), red), themedUp + QPoint(1, 0));
  ThemeServices().SetThemesEnabled(false);
}

// The states build on each other: down gives checked, the mouse inside adds hot, and disabled
// overrides both.
TEST(WTSpeedButton, ThemeStateTable) {
  QWidget parent;
  auto *b = new TWTSpeedButton(&parent);
  // A non-flat button always shows at least the hot frame.
  EXPECT_EQ(b->ThemeState(), TS_HOT);
  b->SetGroupIndex(1);
  b->SetDown(true);
  EXPECT_EQ(b->ThemeState(), TS_CHECKED);
  testsupport::SendEnter(b);
  EXPECT_EQ(b->ThemeState(), TS_HOTCHECKED);
  b->SetFlat(true);
  EXPECT_EQ(b->ThemeState(), TS_HOTCHECKED);  // the mouse is in the control
  b->setEnabled(false);
  EXPECT_EQ(b->ThemeState(), TS_DISABLED);
}

TEST(WTSpeedButton, GroupOfButtonsKeepsOneDown) {
  QWidget parent;
  parent.resize(100, 30);
  auto *a = new TWTSpeedButton(&parent);
  auto *b = new TWTSpeedButton(&parent);
  a->setGeometry(0, 0, 30, 25);
  b->setGeometry(40, 0, 30, 25);
  // The shared index 4 under one parent makes the two a group, in which pressing one releases the
  // other.
  a->SetGroupIndex(4);
  b->SetGroupIndex(4);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  QTest::mouseClick(a, Qt::LeftButton);
  EXPECT_TRUE(a->Down());
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  QTest::mouseClick(b, Qt::LeftButton);  // the group may not be all up
  EXPECT_TRUE(b->Down());
}

// The first click opens the menu and does not run OnClick. The second, sent while the menu is up,
// runs it once and opens no further menu.
TEST(WTSpeedButton, ClickWhileMenuShowingRunsThePlainClick) {
  QWidget parent;
  parent.resize(100, 60);
  auto *b = new TWTSpeedButton(&parent);
  b->setGeometry(10, 10, 40, 22);
  QMenu menu;
  menu.addAction(QStringLiteral("Пункт"));
  b->SetDropDownMenu(&menu);
  int clicks = 0, opened = 0;
  b->OnClick = [&](QObject *) { ++clicks; };
  QObject::connect(&menu, &QMenu::aboutToShow, [&] { ++opened; });
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

  testsupport::WhenMenuOpens([&](QMenu *open) {
    // The menu carries the button that opened it in this property, so a handler can tell where it
    // was called from when several buttons share a menu.
    EXPECT_EQ(open->property("PopupComponent").value<QObject *>(), b);
    testsupport::SendClick(b, QPoint(5, 5));
    open->close();
  });
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(clicks, 1);
  // The flag must be cleared once the menu has closed, or the next click would be taken for a
  // plain one.
  EXPECT_FALSE(b->MenuShowing());
}

}  // namespace
