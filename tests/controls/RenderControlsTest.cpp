// Renders every control in its main states into PNG files under the build folder, one
// file per control named after its class, and checks the pixels the controls fix.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QStyleHints>
#include <QTextBlock>
#include <QWidget>

#include "controls/UnitExPopupMenu.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitImageList.h"
#include "controls/UnitImageListBox.h"
#include "controls/UnitMemoKillFocus.h"
#include "controls/UnitResImages.h"
#include "controls/UnitSimple.h"
#include "controls/UnitSimpleRoutines.h"
#include "tests/controls/ControlsTestSupport.h"

namespace {

using testsupport::At;
using testsupport::CountPixels;
using testsupport::IsDark;
using testsupport::Sheet;
using testsupport::Shot;
using testsupport::ShowsImageAt;

}  // namespace

// The panel keeps its default size, and the frame check at (184, 40) depends on it, so a changed
// default needs new coordinates here.
TEST(RenderControls, TFSPanel) {
  Sheet sheet;
  TFSPanel panel;
  panel.SetColor(clBtnFace);
  const QImage plain = Shot(panel);
  EXPECT_EQ(At(plain, 0, 0), kFlatFrameColor);
  EXPECT_EQ(At(plain, 184, 40), kFlatFrameColor);
  sheet.Add("empty", plain);
  panel.SetCaption("Заголовок панели");
  sheet.Add("caption", Shot(panel));
  // The settings add up from picture to picture: the raised panel still carries the caption, and
  // the disabled one keeps both indexed colours, so reordering these steps changes what the saved
  // pictures show.
  panel.SetColorByIndex(0, clWhite);
  panel.SetColorByIndex(1, 0x99A8AC);
  sheet.Add("raised", Shot(panel));
  panel.setEnabled(false);
  sheet.Add("disabled", Shot(panel));
  sheet.Save("TFSPanel");
}

// Walks one edit through its frame modes. Only the prompt and error pictures are checked by pixel;
// the suffix, custom and disabled ones are just saved to be looked at.
TEST(RenderControls, TFSEdit) {
  Sheet sheet;
  QWidget form;
  TFSEdit edit(&form);
  edit.resize(160, 22);
  edit.SetEmptyCaption("Введите название");
  // Taken while the edit still holds no text. At 160 by 22, the point (80, 21) is the middle of
  // the bottom row, so the corner and the lower edge are both covered.
  QImage prompt = Shot(edit);
  EXPECT_EQ(At(prompt, 0, 0), kFlatFrameColor);
  EXPECT_EQ(At(prompt, 80, 21), kFlatFrameColor);
  sheet.Add("prompt", prompt);
  edit.setText("1500");
  edit.SetSuffixText("тонн");
  sheet.Add("suffix", Shot(edit));
  edit.SetErrorBorder(kFrameError);
  // The corner checked here had the flat frame colour in the prompt picture, so the error colour
  // has to replace the normal frame, not lie inside it.
  const QImage error = Shot(edit);
  EXPECT_EQ(At(error, 0, 0), 0x0000FFu);
  sheet.Add("error", error);
  edit.SetErrorBorder(kFrameCustom);
  edit.SetFrameColor(0x00A000);
  sheet.Add("custom", Shot(edit));
  // Back to the normal frame first, or the disabled picture would be asked for with the custom
  // mode still set.
  edit.SetErrorBorder(kFrameNormal);
  edit.setEnabled(false);
  sheet.Add("disabled", Shot(edit));
  sheet.Save("TFSEdit");
}

TEST(RenderControls, TFSAltComboBox) {
  Sheet sheet;
  TFSAltComboBox box;
  box.addItems({"Пшеница", "Ячмень"});
  box.resize(140, 22);
  const QImage normal = Shot(box);
  EXPECT_EQ(At(normal, 70, 0), kFlatFrameColor);
  sheet.Add("normal", normal);
  box.SetErrorBorder(kFrameError);
  sheet.Add("error", Shot(box));
  sheet.Save("TFSAltComboBox");
}

// Paints the menu without popping it up: the item rectangles are stacked by hand in one image and
// DrawItem is called for each, which lets the test choose the selected item itself.
TEST(RenderControls, TExPopupMenu) {
  // Declared before the menu so that it is destroyed after it; the menu is given a pointer to this
  // registry's list.
  TResourceImages registry;
  Sheet sheet;
  TExPopupMenu menu;
  menu.SetImages(registry.ImageList());
  auto *open = new TExMenuItem("&Открыть", &menu);
  open->SetImageIndex(registry.GetImageIndex("BTN_SEARCH", 0));
  open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  auto *status = new TExMenuItem("Статус", &menu);
  status->SetImageIndex(registry.GetImageIndex("LINE_STATUSES", 0));
  status->SetOverlayImageIndex(registry.GetImageIndex("MARK_UNDER", 4));
  auto *checked = new TExMenuItem("Отмечено", &menu);
  checked->setCheckable(true);
  checked->setChecked(true);
  auto *disabled = new TExMenuItem("Недоступно", &menu);
  disabled->setEnabled(false);
  menu.addAction(open);
  menu.addAction(status);
  menu.addSeparator();
  menu.addAction(checked);
  menu.addAction(disabled);
  menu.setDefaultAction(open);
  menu.adjustSize();
  QImage image(menu.sizeHint().width(), 0, QImage::Format_RGB32);
  int height = 0;
  // Sums the height of each action, the separator included, so the image ends exactly where the
  // last item does.
  for (QAction *a : menu.actions()) height += menu.actionGeometry(a).height();
  // A new QImage has undefined content, so DrawItem has to cover its whole rectangle; pixels it
  // left out would be arbitrary in the saved picture.
  image = QImage(menu.actionGeometry(open).width(), height, QImage::Format_RGB32);
  QPainter p(&image);
  int y = 0;
  for (QAction *a : menu.actions()) {
    const QRect r(0, y, image.width(), menu.actionGeometry(a).height());
    // The last argument marks the item as selected, here only the one with the overlay picture.
    menu.DrawItem(p, a, r, a == status);
    y += r.height();
  }
  p.end();
  // These rows assume that the first two items are 26 pixels high each: the second starts at y 26
  // and is probed at 31, the separator starts at 52 and is probed at 53. A new item height moves
  // both.
  EXPECT_EQ(At(image, 1, 26 + 5), 0xD2BDB6u);                  // the selected item
  EXPECT_EQ(At(image, 3, 26 * 2 + 1), ColorToRGB(clBtnFace));  // the separator's bar
  sheet.Add("items", image);
  sheet.Save("TExPopupMenu");
}

// Checks the tree in two stages, first without nodes and then with three rows whose texts and
// pictures come from the callbacks. Positions are taken from the tree's own layout, so the checks
// follow a change of row height.
TEST(RenderControls, TExVSTree) {
  TResourceImages registry;
  Sheet sheet;
  TExVSTree tree;
  tree.resize(260, 120);
  tree.AddColumn("Организация", 150);
  tree.AddColumn("Город", 100);
  tree.SetEmptyText("Нет ни одной организации");
  tree.EmptyTextColor = clGrayText;
  const QImage empty = Shot(tree);
  const QRect client = tree.viewport()->geometry();  // laid out by the first picture
  const QRgb base = tree.palette().color(QPalette::Base).rgb();
  sheet.Add("empty", empty);
  // The empty text stands in the middle of the client area and nowhere else.
  const QRect middle(client.left(), client.center().y() - 12, client.width(), 24);
  const auto notBase = [base](QColor c) { return c.rgb() != base; };
  EXPECT_GT(CountPixels(empty, middle, notBase), 0);
  // The middle band lies within the client area, so equal counts mean that no pixel outside the
  // band differs from the background.
  EXPECT_EQ(CountPixels(empty, client, notBase), CountPixels(empty, middle, notBase));

  const QString names[][2] = {{"Агроснаб", "Омск"}, {"Зерно Сибири", "Тара"}, {"Омега", "Курган"}};
  tree.OnGetText = [&](TExVSTree *, PVirtualNode node, int column, TVSTTextType, QString &text) {
    // A column below zero is read as the first one, which keeps the array index valid.
    text = names[node->Index()][qMax(column, 0)];
  };
  tree.SetImages(registry.ImageList());
  const int first = registry.GetImageIndex("LINE_STATUSES", 0);
  tree.OnGetImageIndex = [&](TExVSTree *, PVirtualNode node, int column, int &index) {
    // Other columns leave the index as it was passed in. The frames of a strip are consecutive in
    // the list, so row 2 gets first + 2.
    if (column == 0) index = first + node->Index();
  };
  // The count must not exceed the rows of names, because the text callback indexes that array by
  // node without a check.
  for (int i = 0; i < 3; ++i) tree.AddChild(nullptr);
  // Focuses the second node; the checks below rely on this being row 1.
  tree.SetFocusedNode(tree.GetNext(tree.GetFirst()));
  const QImage rows = Shot(tree);
  sheet.Add("rows", rows);
  sheet.Save("TExVSTree");

  // The palette holds separate highlight colours for active and inactive windows, so the expected
  // one depends on the window's state.
  const QColor highlight = tree.palette().color(
      tree.isActiveWindow() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
  int row = 0;
  for (PVirtualNode node = tree.GetFirst(); node; node = tree.GetNext(node), ++row) {
    const QModelIndex index = tree.Nodes()->IndexOf(node);
    // visualRect answers in viewport coordinates, while the picture covers the whole widget, so
    // the rectangles are shifted by the viewport's corner.
    const QRect name = tree.visualRect(index).translated(client.topLeft());
    const QRect city = tree.visualRect(index.siblingAtColumn(1)).translated(client.topLeft());
    // Only the focused row is filled with the selection colour, past its texts as well.
    const QRgb fill = row == 1 ? highlight.rgb() : base;
    EXPECT_EQ(rows.pixel(city.right() - 2, city.center().y()), fill) << row;
    EXPECT_EQ(rows.pixel(name.right() - 2, name.top()), fill) << row;
    // Each row's own picture at the left of its name (the focused one in the selected
    // look), its text right of the picture.
    const QImage picture = QIcon(QPixmap::fromImage(registry.ImageList()->Image(first + row)))
                               .pixmap(16, row == 1 ? QIcon::Selected : QIcon::Normal)
                               .toImage();
    const QPoint at = testsupport::FindImage(rows, picture, name);
    // Stops the test here, because the text area below is computed from the found position.
    ASSERT_NE(at, QPoint(-1, -1)) << "no picture in row " << row;
    EXPECT_LT(at.x() - name.left(), 8) << row;
    // Runs from the picture's right edge to just before the cell's last column. With a 16 pixel
    // picture at x 4 in a cell spanning 0 to 149, it starts at 20 and is 129 wide, so it covers 20
    // to 148.
    const QRect text(at.x() + picture.width(), name.top(), name.right() - at.x() - 16,
                     name.height());
    // Text on the selection colour is light, on the plain background dark, so what counts as ink
    // depends on the row.
    const auto ink = [&](QColor c) { return row == 1 ? c.lightness() > 200 : IsDark(c); };
    EXPECT_GT(CountPixels(rows, text, ink), 10) << "the name of row " << row;
    EXPECT_GT(CountPixels(rows, city, ink), 10) << "the city of row " << row;
  }
}

TEST(RenderControls, TImageListBox) {
  TResourceImages registry;
  Sheet sheet;
  QWidget form;
  TImageListBox box(&form);
  box.resize(180, 100);
  box.SetImageList(registry.ImageList());
  // The image numbers are handed to the box as item data; the -1 gives one row without a picture.
  int images[] = {registry.GetImageIndex("PHONE_TUBES", 0),
                  registry.GetImageIndex("PHONE_TUBES", 3), -1,
                  registry.GetImageIndex("PHONE_TUBES", 5)};
  // The loop variable must be a reference: the address stored with the item then points into the
  // array, not at a variable that ends with each pass.
  for (int &i : images) box.AddItem("Телефон", &i);
  box.OnGetImageIndex = [](TImageListBox *, void *o, int &index) {
    index = *static_cast<int *>(o);
  };
  box.SetStripedRows(true);
  box.setCurrentRow(1);
  const QImage image = Shot(box);
  const QPoint origin = box.viewport()->mapTo(&box, QPoint(0, 0));
  const QRect r0 = box.visualItemRect(box.item(0)).translated(origin);
  // Row 0 is not the current row, so its stripe colour is not hidden by the selection. The point
  // near the right edge keeps clear of the picture and text.
  EXPECT_EQ(At(image, r0.right() - 2, r0.top()), 0xEAEAEAu);
  sheet.Add("striped", image);
  sheet.Save("TImageListBox");
}

TEST(RenderControls, TMemoKillFocus) {
  // A steady caret, so the focused picture does not depend on the blink phase.
  QStyleHints *hints = QGuiApplication::styleHints();
  const int flashTime = hints->cursorFlashTime();
  hints->setCursorFlashTime(0);
  // The flash time belongs to the whole application, and a failed ASSERT returns early, so a guard
  // puts it back on every way out.
  const auto restore = qScopeGuard([&] { hints->setCursorFlashTime(flashTime); });
  Sheet sheet;
  QWidget form;
  form.resize(200, 100);
  auto *memo = new TMemoKillFocus(&form);
  memo->setGeometry(20, 20, 160, 60);
  memo->setPlainText("Заметка\nв две строки");
  memo->moveCursor(QTextCursor::End);
  // Gives the focus somewhere else to go, so that the memo can be pictured without it.
  auto *other = new QWidget(&form);
  other->setFocusPolicy(Qt::StrongFocus);
  other->setGeometry(0, 0, 10, 10);
  form.show();
  form.activateWindow();
  // A widget only gets the keyboard focus while its window is active, so both focus changes below
  // need this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  other->setFocus();
  const QImage unfocused = Shot(*memo);
  memo->setFocus();
  ASSERT_TRUE(testsupport::WaitFor([&] { return memo->hasFocus(); }));
  const QImage focused = Shot(*memo);
  sheet.Add("text", unfocused);
  sheet.Add("focused", focused);
  sheet.Save("TMemoKillFocus");

  // Both lines are written, each in its own line box.
  const QPoint offset = memo->viewport()->mapTo(memo, QPoint(0, 0));
  const QTextBlock firstLine = memo->document()->firstBlock();
  for (const QTextBlock &block : {firstLine, firstLine.next()}) {
    const QRect line = memo->cursorRect(QTextCursor(block)).translated(offset);
    // Only the top and height come from the cursor rectangle; the box spans the full viewport
    // width to take in the whole line.
    const QRect box(offset.x(), line.top(), memo->viewport()->width(), line.height());
    EXPECT_GT(CountPixels(unfocused, box, IsDark), 10) << block.text().toStdString();
  }
  // The frame is drawn around the text area, off the text's background.
  const QColor base = memo->palette().color(QPalette::Base);
  EXPECT_NE(unfocused.pixelColor(0, memo->height() / 2), base);
  EXPECT_NE(unfocused.pixelColor(memo->width() / 2, 0), base);
  // Just inside the lower left corner of the text area, taking the lower margin to equal the upper
  // one: with a height of 60 and an offset of 1 it probes y 57.
  EXPECT_EQ(unfocused.pixelColor(offset.x() + 1, memo->height() - offset.y() - 2), base);
  // The caret, past the end of the second line, only shows while the memo has the focus.
  const QRect caret = memo->cursorRect().adjusted(-1, 0, 1, 0).translated(offset);
  EXPECT_EQ(CountPixels(unfocused, caret, IsDark), 0);
  // Allows two rows of the caret's height to lack a dark pixel, so its exact ends do not matter.
  EXPECT_GE(CountPixels(focused, caret, IsDark), caret.height() - 2);
}

// Draws two bands of 20 rows, the upper with direction 0 (top to bottom), the lower with direction
// 1 (left to right). The first and last row or column must have the exact end colours, not a step
// next to them.
TEST(RenderControls, DrawGradient) {
  Sheet sheet;
  QImage image(120, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  DrawGradientRect(p, QRect(0, 0, 120, 20), 0xF4E7D9, 0x8396A0, 0);
  DrawGradientRect(p, QRect(0, 20, 120, 20), clWhite, BlendColors(clBtnFace, clBlack, 30), 1);
  p.end();
  EXPECT_EQ(At(image, 60, 0), 0xF4E7D9u);
  EXPECT_EQ(At(image, 60, 19), kFlatFrameColor);
  EXPECT_EQ(At(image, 0, 30), clWhite);
  EXPECT_EQ(At(image, 119, 30), BlendColors(clBtnFace, clBlack, 30));
  sheet.Add("vertical, horizontal", image);
  sheet.Save("DrawGradient");
}

TEST(RenderControls, TResourceImages) {
  TResourceImages registry;
  for (const char *name : {"LINE_STATUSES", "BTN_ARROWS", "CATALOG_MAIN", "BTN_EXPAND_COLLAPS"}) {
    // Asking for one frame loads the whole strip into the shared list, so frame 0 is enough.
    registry.GetImageIndex(name, 0);
  }
  QString key;
  registry.CombineStrip("MARK_UNDER", 4, "LINE_STATUSES", key);
  TImageList *list = registry.ImageList();
  // A 16 pixel picture with one pixel of paper on each side; picture 3, for example, is drawn at x
  // 3 * 18 + 1 = 55.
  constexpr int kCell = 18;
  QImage image(list->Count() * kCell, kCell, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  for (int i = 0; i < list->Count(); ++i) list->Draw(p, i * kCell + 1, 1, i);
  p.end();
  Sheet sheet;
  sheet.Add("shared list", image);
  sheet.Save("TResourceImages");

  // The first picture of the list is the transparent blank; every other one stands in its
  // cell with its opaque pixels as loaded and the paper showing through the rest.
  const QRgb white = QColor(Qt::white).rgb();
  const auto paper = [white](QColor c) { return c.rgb() == white; };
  EXPECT_EQ(CountPixels(image, QRect(0, 0, kCell, kCell), paper), kCell * kCell);
  // Without this, a list that loaded little or nothing would let the loop below pass with hardly a
  // check.
  ASSERT_GT(list->Count(), 20);
  for (int i = 1; i < list->Count(); ++i) {
    EXPECT_TRUE(ShowsImageAt(image, list->Image(i), QPoint(i * kCell + 1, 1), white)) << i;
  }
}
