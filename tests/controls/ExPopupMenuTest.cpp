/*
 * Checks the sizes an owner-drawn popup menu gives its items and the pixels it paints for them.
 * Sizes are read from MeasureItem and, after adjustSize, from the menu's own layout. For the
 * painting, DrawOne renders a single item into an image without opening the menu, and At reads
 * single pixels from it. The expected colours are TColor values with red in the low byte, so
 * system colours go through ColorToRGB first.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "controls/UnitDrawText.h"
#include "controls/UnitExPopupMenu.h"
#include "controls/UnitImageList.h"
#include "tests/controls/ControlsTestSupport.h"

namespace {

// The image starts out magenta, a colour no check expects, so a spot the menu fails to paint makes
// its check fail. The default height of 26 is that of an ordinary item; separators need 3.
QImage DrawOne(TExPopupMenu &menu, QAction *item, bool selected, QSize size = QSize(200, 26)) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::magenta);
  QPainter p(&image);
  menu.DrawItem(p, item, QRect(QPoint(0, 0), size), selected);
  return image;
}

using testsupport::At;

}  // namespace

TEST(ExPopupMenu, MeasuresItemsAndSeparators) {
  TExPopupMenu menu;
  EXPECT_TRUE(menu.OwnerDraw());
  // Switching owner drawing off has no effect: the property still reads true.
  menu.SetOwnerDraw(false);
  EXPECT_TRUE(menu.OwnerDraw());
  QAction *open = menu.addAction("Открыть");
  QAction *separator = menu.addSeparator();
  QAction *longer = menu.addAction("Удалить контакт");
  longer->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  menu.adjustSize();

  auto width = [&](const QString &text) {
    QRect r(0, 0, 0, 0);
    MeasureTextW(menu.ItemFont(), text, r, DT_CALCRECT | DT_SINGLELINE);
    return r.width();
  };
  // The shortcut counts in its native spelling, the form in which the test measures it. The 25 is
  // the width of the bar at the left, which the separator test finds in columns 0 to 24.
  const int longerWidth = width("Удалить контакт") +
                          width(longer->shortcut().toString(QKeySequence::NativeText)) + 25 + 40;
  EXPECT_EQ(menu.MeasureItem(longer), QSize(longerWidth, 26));
  EXPECT_EQ(menu.MeasureItem(separator).height(), 3);
  EXPECT_EQ(menu.actionGeometry(open).height(), 26);
  EXPECT_EQ(menu.actionGeometry(separator).height(), 3);
  // The column is as wide as the widest item.
  EXPECT_EQ(menu.actionGeometry(open).width(), longerWidth);
  EXPECT_EQ(menu.actionGeometry(longer).width(), longerWidth);

  menu.SetMenuItemHeight(30);
  // actionGeometry reports the last layout, so the new height is read after another adjustSize.
  menu.adjustSize();
  EXPECT_EQ(menu.actionGeometry(open).height(), 30);
}

TEST(ExPopupMenu, SeparatorShowsBarAndLine) {
  TExPopupMenu menu;
  QAction *separator = menu.addSeparator();
  // In a row 200 wide the line starts at 25 + 4 = 29 and ends at 197, the last column before 200 -
  // 2. The checks at 28 and 198 pin down both ends.
  const QImage image = DrawOne(menu, separator, false, QSize(200, 3));
  EXPECT_EQ(At(image, 0, 0), ColorToRGB(clBtnFace));
  EXPECT_EQ(At(image, 24, 2), ColorToRGB(clBtnFace));
  EXPECT_EQ(At(image, 25, 0), 0xFFFFFFu);
  EXPECT_EQ(At(image, 29, 1), 0x808080u);   // from bar + 4
  EXPECT_EQ(At(image, 197, 1), 0x808080u);  // to right - 2
  EXPECT_EQ(At(image, 198, 1), 0xFFFFFFu);
  EXPECT_EQ(At(image, 28, 1), 0xFFFFFFu);
}

TEST(ExPopupMenu, SelectionOnlyForEnabledItems) {
  TExPopupMenu menu;
  QAction *item = menu.addAction("Пункт");
  QImage selected = DrawOne(menu, item, true);
  EXPECT_EQ(At(selected, 0, 0), ColorToRGB(clHighlight));  // the frame
  EXPECT_EQ(At(selected, 5, 5), 0xD2BDB6u);
  item->setEnabled(false);
  const QImage disabled = DrawOne(menu, item, true);
  EXPECT_EQ(At(disabled, 5, 5), ColorToRGB(clBtnFace));
  EXPECT_EQ(At(disabled, 100, 2), 0xFFFFFFu);
  // Comparing whole images shows that selection changes no pixel of a disabled item, beyond the
  // two points tested above.
  EXPECT_EQ(disabled, DrawOne(menu, item, false));
}

TEST(ExPopupMenu, CheckedItemTickOrFramedImage) {
  TImageList images(16, 16);
  // An image of 32 by 16 is cut into two pictures of 16 by 16.
  QImage strip(32, 16, QImage::Format_RGB32);
  strip.fill(Qt::blue);
  images.AddMasked(strip, clFuchsia);
  TExPopupMenu menu;
  menu.SetImages(&images);
  auto *item = new TExMenuItem("Отметка", &menu);
  menu.addAction(item);
  item->setCheckable(true);
  item->setChecked(true);

  const QImage tick = DrawOne(menu, item, false);
  const int x = 4;
  // The tick is three pixels thick, so each of its points is tested on three rows. With x = 4 it
  // runs from (6, 9) down to (8, 11) and up through (11, 8); its end at (12, 7) stays unpainted.
  for (int y : {9, 10, 11}) {
    EXPECT_EQ(At(tick, x + 2, y), clBlack);
    EXPECT_EQ(At(tick, x + 4, y + 2), clBlack);
    EXPECT_EQ(At(tick, x + 7, y - 1), clBlack);
  }
  EXPECT_EQ(At(tick, x + 8, 7), ColorToRGB(clBtnFace));  // the last point is not drawn

  item->SetImageIndex(0);
  const QImage framed = DrawOne(menu, item, false);
  // The frame takes columns 2 to 20 and rows 1 to 19, leaving a margin around the picture at (4,
  // 3). Row 20 is already plain bar again.
  EXPECT_EQ(At(framed, x - 2, 1), clBlack);
  EXPECT_EQ(At(framed, x + 16, 19), clBlack);
  EXPECT_EQ(At(framed, x - 1, 2), 0xD2BDB6u);
  EXPECT_EQ(At(framed, x + 5, 8), clBlue);  // the image over it at (X, top + 3)
  EXPECT_EQ(At(framed, x + 5, 19 + 1), ColorToRGB(clBtnFace));
}

TEST(ExPopupMenu, OverlayOnlyOverAnImage) {
  TImageList images(16, 16);
  QImage strip(32, 16, QImage::Format_ARGB32);
  strip.fill(Qt::transparent);
  // Each temporary painter ends with its statement, which matters because an image can have just
  // one active painter at a time. Picture 1 is red in its lower right quarter and transparent
  // elsewhere, so the picture beneath can show through.
  QPainter(&strip).fillRect(QRect(0, 0, 16, 16), Qt::blue);
  QPainter(&strip).fillRect(QRect(16 + 8, 8, 8, 8), Qt::red);
  images.Add(strip);
  TExPopupMenu menu;
  menu.SetImages(&images);
  auto *item = new TExMenuItem("Статус", &menu);
  menu.addAction(item);
  int asked = 0;
  menu.OnGetImgIndOwer = [&](QAction *sender, int &index) {
    ++asked;
    EXPECT_EQ(sender, item);
    index = 1;
  };
  // The item has no image index yet, so nothing is painted even though the handler offers picture
  // 1.
  EXPECT_EQ(At(DrawOne(menu, item, false), 4 + 12, 3 + 12), ColorToRGB(clBtnFace));
  item->SetImageIndex(0);
  const QImage image = DrawOne(menu, item, false);
  // Both pictures start at (4, 3). Their point (12, 12) lies in the red quarter, while (2, 2)
  // shows the blue one below.
  EXPECT_EQ(At(image, 4 + 12, 3 + 12), clRed);
  EXPECT_EQ(At(image, 4 + 2, 3 + 2), clBlue);
  EXPECT_GE(asked, 1);
}
