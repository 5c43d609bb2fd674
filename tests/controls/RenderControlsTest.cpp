// Renders every control in its main states into PNG files under the build folder, one
// file per control named after its class, and checks the pixels the controls fix.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "controls/UnitExPopupMenu.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitImageList.h"
#include "controls/UnitImageListBox.h"
#include "controls/UnitMemoKillFocus.h"
#include "controls/UnitResImages.h"
#include "controls/UnitSimple.h"
#include "controls/UnitSimpleRoutines.h"

namespace {

// States side by side, each with its label row.
class Sheet {
 public:
  void Add(const QString &label, const QImage &state) { states_.push_back({label, state}); }
  QImage Save(const QString &className) const {
    int width = 8, height = 0;
    for (const auto &s : states_) {
      width += s.image.width() + 8;
      height = qMax(height, s.image.height());
    }
    QImage sheet(width, height + 28, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    int x = 8;
    for (const auto &s : states_) {
      p.setPen(Qt::black);
      p.drawText(QRect(x, 2, s.image.width(), 18), Qt::AlignLeft | Qt::AlignVCenter, s.label);
      p.drawImage(x, 22, s.image);
      x += s.image.width() + 8;
    }
    p.end();
    QDir().mkpath(OVANT_TEST_OUTPUT_DIR);
    EXPECT_TRUE(sheet.save(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/") + className + ".png"));
    return sheet;
  }

 private:
  struct State {
    QString label;
    QImage image;
  };
  std::vector<State> states_;
};

QImage Grab(QWidget &w) {
  return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}
TColor At(const QImage &image, int x, int y) {
  return QColorToColor(image.pixelColor(x, y));
}

}  // namespace

TEST(RenderControls, TFSPanel) {
  Sheet sheet;
  TFSPanel panel;
  panel.SetColor(clBtnFace);
  const QImage plain = Grab(panel);
  EXPECT_EQ(At(plain, 0, 0), kFlatFrameColor);
  EXPECT_EQ(At(plain, 184, 40), kFlatFrameColor);
  sheet.Add("empty", plain);
  panel.SetCaption("Заголовок панели");
  sheet.Add("caption", Grab(panel));
  panel.SetColorByIndex(0, clWhite);
  panel.SetColorByIndex(1, 0x99A8AC);
  sheet.Add("raised", Grab(panel));
  panel.setEnabled(false);
  sheet.Add("disabled", Grab(panel));
  sheet.Save("TFSPanel");
}

TEST(RenderControls, TFSEdit) {
  Sheet sheet;
  QWidget form;
  TFSEdit edit(&form);
  edit.resize(160, 22);
  edit.SetEmptyCaption("Введите название");
  QImage prompt = Grab(edit);
  EXPECT_EQ(At(prompt, 0, 0), kFlatFrameColor);
  EXPECT_EQ(At(prompt, 80, 21), kFlatFrameColor);
  sheet.Add("prompt", prompt);
  edit.setText("1500");
  edit.SetSuffixText("тонн");
  sheet.Add("suffix", Grab(edit));
  edit.SetErrorBorder(kFrameError);
  const QImage error = Grab(edit);
  EXPECT_EQ(At(error, 0, 0), 0x0000FFu);
  sheet.Add("error", error);
  edit.SetErrorBorder(kFrameCustom);
  edit.SetFrameColor(0x00A000);
  sheet.Add("custom", Grab(edit));
  edit.SetErrorBorder(kFrameNormal);
  edit.setEnabled(false);
  sheet.Add("disabled", Grab(edit));
  sheet.Save("TFSEdit");
}

TEST(RenderControls, TFSAltComboBox) {
  Sheet sheet;
  TFSAltComboBox box;
  box.addItems({"Пшеница", "Ячмень"});
  box.resize(140, 22);
  const QImage normal = Grab(box);
  EXPECT_EQ(At(normal, 70, 0), kFlatFrameColor);
  sheet.Add("normal", normal);
  box.SetErrorBorder(kFrameError);
  sheet.Add("error", Grab(box));
  sheet.Save("TFSAltComboBox");
}

TEST(RenderControls, TExPopupMenu) {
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
  for (QAction *a : menu.actions()) height += menu.actionGeometry(a).height();
  image = QImage(menu.actionGeometry(open).width(), height, QImage::Format_RGB32);
  QPainter p(&image);
  int y = 0;
  for (QAction *a : menu.actions()) {
    const QRect r(0, y, image.width(), menu.actionGeometry(a).height());
    menu.DrawItem(p, a, r, a == status);
    y += r.height();
  }
  p.end();
  EXPECT_EQ(At(image, 1, 26 + 5), 0xD2BDB6u);                  // the selected item
  EXPECT_EQ(At(image, 3, 26 * 2 + 1), ColorToRGB(clBtnFace));  // the separator's bar
  sheet.Add("items", image);
  sheet.Save("TExPopupMenu");
}

TEST(RenderControls, TExVSTree) {
  TResourceImages registry;
  Sheet sheet;
  TExVSTree tree;
  tree.resize(260, 120);
  tree.AddColumn("Организация", 150);
  tree.AddColumn("Город", 100);
  tree.SetEmptyText("Нет ни одной организации");
  tree.EmptyTextColor = clGrayText;
  sheet.Add("empty", Grab(tree));
  const QString names[][2] = {{"Агроснаб", "Омск"}, {"Зерно Сибири", "Тара"}, {"Омега", "Курган"}};
  tree.OnGetText = [&](TExVSTree *, PVirtualNode node, int column, TVSTTextType, QString &text) {
    text = names[node->Index()][qMax(column, 0)];
  };
  tree.SetImages(registry.ImageList());
  const int first = registry.GetImageIndex("LINE_STATUSES", 0);
  tree.OnGetImageIndex = [&](TExVSTree *, PVirtualNode node, int column, int &index) {
    if (column == 0) index = first + node->Index();
  };
  for (int i = 0; i < 3; ++i) tree.AddChild(nullptr);
  tree.SetFocusedNode(tree.GetNext(tree.GetFirst()));
  sheet.Add("rows", Grab(tree));
  sheet.Save("TExVSTree");
}

TEST(RenderControls, TImageListBox) {
  TResourceImages registry;
  Sheet sheet;
  QWidget form;
  TImageListBox box(&form);
  box.resize(180, 100);
  box.SetImageList(registry.ImageList());
  int images[] = {registry.GetImageIndex("PHONE_TUBES", 0),
                  registry.GetImageIndex("PHONE_TUBES", 3), -1,
                  registry.GetImageIndex("PHONE_TUBES", 5)};
  for (int &i : images) box.AddItem("Телефон", &i);
  box.OnGetImageIndex = [](TImageListBox *, void *o, int &index) {
    index = *static_cast<int *>(o);
  };
  box.SetStripedRows(true);
  box.setCurrentRow(1);
  const QImage image = Grab(box);
  const QPoint origin = box.viewport()->mapTo(&box, QPoint(0, 0));
  const QRect r0 = box.visualItemRect(box.item(0)).translated(origin);
  EXPECT_EQ(At(image, r0.right() - 2, r0.top()), 0xEAEAEAu);
  sheet.Add("striped", image);
  sheet.Save("TImageListBox");
}

TEST(RenderControls, TMemoKillFocus) {
  Sheet sheet;
  TMemoKillFocus memo;
  memo.resize(160, 60);
  memo.setPlainText("Заметка\nв две строки");
  sheet.Add("text", Grab(memo));
  sheet.Save("TMemoKillFocus");
}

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
    registry.GetImageIndex(name, 0);
  }
  QString key;
  registry.CombineStrip("MARK_UNDER", 4, "LINE_STATUSES", key);
  TImageList *list = registry.ImageList();
  QImage image(list->Count() * 18, 18, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  for (int i = 0; i < list->Count(); ++i) list->Draw(p, i * 18 + 1, 1, i);
  p.end();
  Sheet sheet;
  sheet.Add("shared list", image);
  sheet.Save("TResourceImages");
}
