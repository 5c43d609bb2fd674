/*
 * Lets the user pick a colour from a split button: a click on its main part reports the current
 * colour again, a click on its arrow drops a palette. ButtonClick decides which, DropDown builds
 * the panel and hands it to ShowDropDownForm, and a click on a palette button ends in SelectEntry,
 * which updates the colour if one was picked, calls the handler and closes the form. The mode sets
 * the colours offered, the row length and where the colour bar lies on the button.
 */
#include "controls/UnitChooseColor.h"

#include <QColorDialog>
#include <QPaintEvent>
#include <QPainter>

#include "controls/UnitBaseFormDropDown.h"
#include "core/SDK/UnitIniFile.h"
#include "controls/UnitWTSpeedButton.h"
#include "controls/UnitWTSplitButton.h"

namespace {

// PaletteEntry takes an entry by its position, so the numbers must stay in step with the places;
// entries 0 and 1 are commands, not colours. The low byte is red: 0x0000FF is the red entry and
// 0xFF0000 the blue one. A longer table also needs the 41 in PaletteEntry and PaletteIndices
// raised.
const TPaletteEntry kPalette[] = {
    {0, clNone, "Нет"},
    {1, clNone, "Другой..."},
    {2, 0x000000, "Черный"},
    {3, 0x003399, "Коричневый"},
    {4, 0x003333, "Оливковый"},
    {5, 0x003300, "Темно-коричневый"},
    {6, 0x663300, "Темно-сизый"},
    {7, 0x800000, "Темно-синий"},
    {8, 0x993333, "Индиго"},
    {9, 0x333333, "Серый 80%"},
    {10, 0x000080, "Темно-красный"},
    {11, 0x0066FF, "Оранжевый"},
    {12, 0x008080, "Коричнево-зеленый"},
    {13, 0x008000, "Зеленый"},
    {14, 0x808000, "Сине-зеленый"},
    {15, 0xFF0000, "Синий"},
    {16, 0x996666, "Сизый"},
    {17, 0x808080, "Серый 50%"},
    {18, 0x0000FF, "Красный"},
    {19, 0x0099FF, "Светло-оранжевый"},
    {20, 0x00CC99, "Травяной"},
    {21, 0x669933, "Изумрудный"},
    {22, 0xCCCC33, "Темно-бирюзовый"},
    {23, 0xFF6633, "Темно-голубой"},
    {24, 0x800080, "Фиолетовый"},
    {25, 0x999999, "Серый 40%"},
    {26, 0xFF00FF, "Лиловый"},
    {27, 0x00CCFF, "Золотистый"},
    {28, 0x00FFFF, "Желтый"},
    {29, 0x00FF00, "Ярко-зеленый"},
    {30, 0xFFFF00, "Бирюзовый"},
    {31, 0xFFCC00, "Голубой"},
    {32, 0x663399, "Вишневый"},
    {33, 0xC0C0C0, "Серый 25%"},
    {34, 0xCC99FF, "Розовый"},
    {35, 0x99CCFF, "Светло-коричневый"},
    {36, 0x99FFFF, "Светло-желтый"},
    {37, 0xCCFFCC, "Бледно-зеленый"},
    {38, 0xFFFFCC, "Светло-бирюзовый"},
    {39, 0xFFCC99, "Бледно-голубой"},
    {40, 0xFF99CC, "Сиреневый"},
    {41, 0xFFFFFF, "Белый"},
};

const char *const kSettingsSection = "ChooseColor";
const char *const kCustomColorsKey = "CustomColors";

// A palette square: the flat button with the entry's swatch (or the default entry's
// caption) drawn over its face.
class TPaletteButton : public TWTSpeedButton {
 public:
  TPaletteButton(int Index, const TChooseColor &Chooser, QWidget *Parent)
      : TWTSpeedButton(Parent), index_(Index), chooser_(Chooser) {}

 protected:
  void paintEvent(QPaintEvent *Event) override {
    TWTSpeedButton::paintEvent(Event);
    if (index_ == 1) return;
    QPainter p(this);
    if (index_ == 0) {
      p.setPen(Qt::black);
      p.drawText(rect(), Qt::AlignCenter,
                 chooser_.Mode() == 0 ? QStringLiteral("Авто") : QStringLiteral("Нет"));
      return;
    }
    const TColor c = PaletteEntry(index_).Color;
    const QRect sq((width() - 13) / 2, (height() - 13) / 2, 13, 13);
    p.setPen(ColorToQColor(0x99A8AB));
    p.setBrush(ColorToQColor(c));
    p.drawRect(sq.adjusted(0, 0, -1, -1));
    // On a 21-pixel button the swatch covers pixels 4 to 16, and this ring, from 3 to 17, lies
    // just outside it.
    if (c == chooser_.Color()) {
      p.setPen(ColorToQColor(clWindow));
      p.setBrush(Qt::NoBrush);
      p.drawRect(sq.adjusted(-1, -1, 0, 0));
    }
  }

 private:
  int index_;
  const TChooseColor &chooser_;
};

// The colour bar over the button's face; it lets the mouse through to the button.
class TColorBar : public QWidget {
 public:
  TColorBar(TChooseColor &Chooser, QWidget *Button) : QWidget(Button), chooser_(Chooser) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    Button->installEventFilter(this);
    setGeometry(Button->rect());
  }

 protected:
  bool eventFilter(QObject *, QEvent *Event) override {
    if (Event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    if (Event->type() == QEvent::Paint) update();
    return false;
  }
  void paintEvent(QPaintEvent *) override {
    const QRect r = chooser_.ColorBarRect();
    if (r.isEmpty()) return;
    QPainter p(this);
    p.fillRect(r, ColorToQColor(chooser_.Color()));
  }

 private:
  TChooseColor &chooser_;
};

bool DefaultColorDialog(TColor &Color) {
  const bool withSettings = !SettingsFilePath().isEmpty();
  if (withSettings) {
    TIniFileHolder ini;
    const QStringList saved = ini->ReadString(kSettingsSection, kCustomColorsKey, QString())
                                  .split(';', Qt::SkipEmptyParts);
    for (int i = 0; i < saved.size() && i < QColorDialog::customCount(); ++i)
      QColorDialog::setCustomColor(i, QColor(saved[i]));
  }
  QColorDialog dialog(Color == clNone ? QColor(Qt::black) : ColorToQColor(Color));
  dialog.setWindowTitle(QStringLiteral("Цвет"));
  // Cancelling leaves both Color and the saved custom colours as they were.
  if (dialog.exec() != QDialog::Accepted) return false;
  Color = QColorToColor(dialog.selectedColor());
  if (withSettings) {
    QStringList custom;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
      custom << QColorDialog::customColor(i).name();
    // A second holder: the first went out of scope before the dialog ran, so it is not kept while
    // the user chooses.
    TIniFileHolder ini;
    ini->WriteString(kSettingsSection, kCustomColorsKey, custom.join(';'));
  }
  return true;
}

}  // namespace

const TPaletteEntry &PaletteEntry(int Index) {
  return kPalette[std::clamp(Index, 0, 41)];
}

std::vector<int> PaletteIndices(int Mode) {
  // Fifteen entries make three rows of five in BuildPalette; the full forty make five rows of
  // eight in mode 0.
  if (Mode == 1) return {2, 7, 10, 12, 13, 14, 15, 17, 18, 24, 26, 28, 29, 30, 33};
  std::vector<int> all;
  for (int i = 2; i <= 41; ++i) all.push_back(i);
  return all;
}

TChooseColor::TChooseColor(QObject *Owner) : QObject(Owner), ExecColorDialog(DefaultColorDialog) {}

TChooseColor::~TChooseColor() {
  SetButton(nullptr);
  // The palette buttons hold a reference to this object, so the form goes now and not through a
  // later deleteLater.
  delete form_.data();
}

TWTSplitButton *TChooseColor::Button() const {
  return button_;
}
TFormDropDown *TChooseColor::DropDownForm() const {
  return form_;
}
TDropPanel *TChooseColor::Palette() const {
  return palette_;
}

void TChooseColor::SetButton(TWTSplitButton *Value) {
  if (button_ == Value) return;
  if (button_) {
    button_->OnClick = nullptr;
    delete bar_.data();
  }
  button_ = Value;
  if (!Value) return;
  Value->OnClick = [this](QObject *) { ButtonClick(); };
  bar_ = new TColorBar(*this, Value);
  bar_->show();
}

void TChooseColor::SetColor(TColor Value) {
  if (color_ == Value) return;
  color_ = Value;
  if (UpdateButton && button_) {
    button_->update();
    if (bar_) bar_->update();
  }
}

QRect TChooseColor::ColorBarRect() const {
  if (!UpdateButton || color_ == clNone || !button_) return {};
  QRect r(0, 0, button_->width() - button_->GetDropDownWidth(), button_->height());
  r.adjust(6, 4, -6, -4);
  // For a button 40 x 22 with an arrow part 12 wide, r becomes x 6, y 4, 16 x 14, and bottom is
  // 18: mode 0 fills rows 16 to 18, another mode rows 4 to 6. A button too narrow for the margins
  // gives an empty rectangle, and the bar paints nothing.
  const int bottom = r.y() + r.height();  // exclusive
  if (mode_ == 0) return QRect(r.x(), bottom - 2, r.width(), 3);
  return QRect(r.x(), r.y(), r.width(), 3);
}

void TChooseColor::ButtonClick() {
  if (!button_) return;
  if (button_->PressedPart() != 2) {
    // A press here while the palette is open has marked the button as closing; unless the mark is
    // cleared, the next click on the arrow would be refused.
    CanOpenDropDown(nullptr);
    if (OnSelectColor) OnSelectColor(this);
    return;
  }
  DropDown();
}

void TChooseColor::DropDown() {
  if (!button_ || !CanOpenDropDown(button_)) return;
  auto *panel = new TDropPanel;
  palette_ = panel;
  BuildPalette(panel);
  // This owner is no TBaseDropDownCnt, so no CloseUp follows: the choice is reported by
  // SelectEntry.
  form_ = ShowDropDownForm(this, button_, panel, nullptr, 1);
}

void TChooseColor::BuildPalette(TDropPanel *Panel) {
  const int perRow = mode_ == 0 ? 8 : 5;
  auto make = [&](int index, int x, int y) {
    auto *b = new TPaletteButton(index, *this, Panel);
    b->setGeometry(x, y, 21, 21);
    b->SetFlat(true);
    b->SetAllowAllUp(true);
    b->SetGroupIndex(8);
    b->setToolTip(QString::fromUtf8(PaletteEntry(index).Hint));
    b->setProperty("Tag", index);
    b->OnClick = [this, index](QObject *) { SelectEntry(index); };
    return b;
  };
  TPaletteButton *first = make(0, 2, 2);
  const std::vector<int> colours = PaletteIndices(mode_);
  int maxLeft = 2, y = 23;
  for (size_t i = 0; i < colours.size(); ++i) {
    const int col = static_cast<int>(i) % perRow;
    if (i > 0 && col == 0) y += 21;
    const int x = 2 + col * 21;
    maxLeft = std::max(maxLeft, x);
    TPaletteButton *b = make(colours[i], x, y);
    if (ShowDown && PaletteEntry(colours[i]).Color == DownColor) b->SetDown(true);
  }
  y += 21;
  TPaletteButton *dialog = make(1, 2, y);
  dialog->SetCaption(QStringLiteral("Другой..."));
  // Widths follow the longest row: in mode 0 the last column starts at 2 + 7 * 21 = 149, so the
  // panel is 172 wide and the two wide buttons 168, which leaves 2 pixels on either side.
  const int w = maxLeft + 23;
  Panel->resize(w, y + 23);
  first->resize(w - 4, 21);
  dialog->resize(w - 4, 21);
}

void TChooseColor::SelectEntry(int Index) {
  // A QPointer, since a handler or the dialog's event loop may destroy the form before the last
  // line.
  const QPointer<TFormDropDown> form = form_;
  if (Index == 0) {
    if (OnSelectDefault) OnSelectDefault(this);
  } else if (Index == 1) {
    if (form) {
      // Must come before the dialog: opening it deactivates the form, which would otherwise close
      // with mrNone.
      form->KeepOpen();
      form->hide();
    }
    // A copy, so a cancelled dialog leaves color_ alone; an empty ExecColorDialog counts as
    // cancelled.
    TColor c = color_;
    const bool ok = ExecColorDialog && ExecColorDialog(c);
    if (ok) {
      SetColor(c);
      if (OnSelectColor) OnSelectColor(this);
    }
  } else {
    SetColor(PaletteEntry(Index).Color);
    if (OnSelectColor) OnSelectColor(this);
  }
  if (form) form->CloseWithResult(mrOk);
}
