/*
 * Keeps two prices, a rate and a volume in step: when exactly two of the three boxes are checked,
 * the remaining field is computed from the other two. Typed text goes through FieldChanged into
 * the shared price fields, then to the totals, and on to TryCalculate if the field's box is
 * checked; a click on a box, or entering a field whose box is clear, gets there through
 * BoxClicked. Text changes are ignored until SetDefaultRate or SetCalcState sets attached_, so one
 * of them has to run after construction.
 */
#include "terminal/widgets/UnitFrameTarskCalc.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include "controls/UnitFlatStyle.h"
#include "core/widgets/UnitExDialogs.h"
#include "terminal/UnitPriceText.h"
#include "terminal/UnitTarskMath.h"
#include "terminal/widgets/UnitPriceEdit.h"

namespace {

// The field tags name the field in the message of a number that does not convert.
constexpr int kTagRouble = 0;
// The tags are also indexes into kNames in CheckInput, so both must keep the same order: 1 picks "
// курса валюты".
constexpr int kTagRate = 1;
constexpr int kTagCurrency = 2;

// Crossing lines between the four boxes show which two make the third.
class TCalcPanel : public QWidget {
 public:
  using QWidget::QWidget;
  // Set by the frame once the boxes exist; until all three are known nothing is drawn.
  QWidget *First = nullptr;
  QWidget *Second = nullptr;
  QWidget *Third = nullptr;

 protected:
  void paintEvent(QPaintEvent *) override {
    if (!First || !Second || !Third) return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
    const QPoint from = First->geometry().bottomRight();
    // Half a text line below the top of the third box lies about at the height of its title. With
    // from (120,60) and to (150,70) the cross runs (120,60)-(150,70) and (120,70)-(150,60).
    const QPoint to(Second->geometry().left(), Third->geometry().top() + fontMetrics().height() / 2);
    p.drawLine(from, to);
    p.drawLine(QPoint(from.x(), to.y()), QPoint(to.x(), from.y()));
  }
};

// Hands the new box and field back through the reference parameters, which the constructor binds
// to the frame's members; the group owns both widgets.
QGroupBox *PriceGroup(QWidget *parent, QCheckBox *&box, TFSEdit *&edit, const QString &caption,
                      int tag) {
  auto *group = new QGroupBox(parent);
  auto *layout = new QVBoxLayout(group);
  box = new QCheckBox(caption, group);
  edit = new TFSEdit(group);
  edit->setProperty("fieldTag", tag);
  InstallPriceKeyFilter(edit);
  layout->addWidget(box);
  layout->addWidget(edit);
  return group;
}

}  // namespace

TFrameTarskCalc::TFrameTarskCalc(QWidget *owner) : QWidget(owner) {
  resize(266, 182);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *panel = new TCalcPanel(this);
  MainPanel = panel;
  outer->addWidget(panel);
  auto *grid = new QGridLayout(panel);
  grid->setContentsMargins(5, 5, 5, 5);
  QGroupBox *g1 = PriceGroup(panel, PriceRubleBox, ePriceRuble,
                             QStringLiteral("Цена (в рублях)"), kTagRouble);
  QGroupBox *g2 = PriceGroup(panel, ValuteBox, eValuteValue, QStringLiteral("Курс валюты"),
                             kTagRate);
  QGroupBox *g3 = PriceGroup(panel, PriceValuteBox, ePriceValute,
                             QStringLiteral("Цена (в валюте)"), kTagCurrency);
  auto *g4 = new QGroupBox(QStringLiteral("Объем (т)"), panel);
  auto *g4layout = new QVBoxLayout(g4);
  eVolume = new TFSEdit(g4);
  eVolume->setText(QStringLiteral("1"));
  g4layout->addWidget(eVolume);
  grid->addWidget(g1, 0, 0);
  grid->addWidget(g2, 0, 2);
  grid->addWidget(g3, 1, 0);
  grid->addWidget(g4, 1, 2);
  grid->setColumnMinimumWidth(1, 16);
  panel->First = g1;
  panel->Second = g2;
  panel->Third = g3;
  auto *totals = new QGridLayout;
  totals->addWidget(new QLabel(QStringLiteral("Общая стоимость в рублях:"), panel), 0, 0);
  lblPriceRuble = new QLabel(ZeroPriceText(), panel);
  lblPriceRuble->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  totals->addWidget(lblPriceRuble, 0, 1);
  auto *lblValute = new QLabel(QStringLiteral("в валюте:"), panel);
  lblValute->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  totals->addWidget(lblValute, 1, 0);
  lblPriceValute = new QLabel(ZeroPriceText(), panel);
  lblPriceValute->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  totals->addWidget(lblPriceValute, 1, 1);
  grid->addLayout(totals, 2, 0, 1, 3);
  // The rate starts as one given input, so checking either price is enough to make the pair
  // TryCalculate needs.
  ValuteBox->setChecked(true);
  prices_.Rouble = ePriceRuble;
  prices_.Rate = eValuteValue;
  prices_.Currency = ePriceValute;
  prices_.Volume = eVolume;

  // The clicked signal comes from the user and not from setChecked, so boxes set in code do not
  // arrive here; eventFilter therefore calls BoxClicked itself.
  for (QCheckBox *box : {PriceRubleBox, ValuteBox, PriceValuteBox})
    connect(box, &QCheckBox::clicked, this, [this, box] { BoxClicked(box); });
  for (TFSEdit *edit : {ePriceRuble, eValuteValue, ePriceValute, eVolume})
    connect(edit, &QLineEdit::textChanged, this, [this, edit] {
      if (attached_) FieldChanged(edit);
    });
  // The volume field is left out: it has no box and is not an input of the derivation.
  for (TFSEdit *edit : {ePriceRuble, eValuteValue, ePriceValute}) edit->installEventFilter(this);
}

// Gives null for the volume field and for an unknown object, so callers have to test the result.
QCheckBox *TFrameTarskCalc::BoxOf(const QObject *edit) const {
  return edit == ePriceRuble    ? PriceRubleBox
         : edit == ePriceValute ? PriceValuteBox
         : edit == eValuteValue ? ValuteBox
                                : nullptr;
}

bool TFrameTarskCalc::eventFilter(QObject *watched, QEvent *event) {
  // Entering a field makes it one of the inputs, as a click on its box would.
  if (event->type() == QEvent::FocusIn) {
    QCheckBox *box = BoxOf(watched);
    if (box && !box->isChecked()) {
      box->setChecked(true);
      BoxClicked(box);
    }
  }
  // The event is only observed, and the field still gets its focus in the normal way.
  return QWidget::eventFilter(watched, event);
}

int TFrameTarskCalc::PreferredHeight() const {
  return style()->pixelMetric(QStyle::PM_TitleBarHeight) + MainPanel->sizeHint().height() + 5;
}

void TFrameTarskCalc::SetDefaultRate(double rate) {
  // Must precede the setText below, or the change of the rate field would be dropped by the
  // textChanged handler.
  attached_ = true;
  lblPriceRuble->setText(ZeroPriceText());
  lblPriceValute->setText(ZeroPriceText());
  // The full rate is kept in RateValue while the field shows the rounded one.
  prices_.RateValue = rate;
  eValuteValue->setText(FormatPrice(RoundPrice(rate)));
}

// Modes 0 to 2 check two boxes and so leave one value to derive: 0 the rate, 1 the currency price,
// 2 the rouble price. Modes 3 to 5 check one box, and any other number clears all three.
void TFrameTarskCalc::SetBoxes(int mode) {
  struct Row {
    bool rouble, currency, rate;
  };
  static constexpr Row kRows[] = {{true, true, false},  {true, false, true},
                                  {false, true, true},  {true, false, false},
                                  {false, true, false}, {false, false, true}};
  const Row row = mode >= 0 && mode < 6 ? kRows[mode] : Row{false, false, false};
  boxGuard_ = true;
  PriceRubleBox->setChecked(row.rouble);
  PriceValuteBox->setChecked(row.currency);
  ValuteBox->setChecked(row.rate);
  boxGuard_ = false;
}

// Example: "9000;100;5;1" fills both prices and the volume, and mode 1 checks the rouble price and
// the rate, so the currency price is derived anew. Missing parts count as empty text, and a price
// that does not parse is stored as 0.
void TFrameTarskCalc::SetCalcState(const QString &text) {
  attached_ = false;
  if (text.isEmpty()) {
    attached_ = true;
    return;
  }
  const QStringList parts = text.split(u';');
  auto part = [&parts](int i) { return i < parts.size() ? parts.at(i) : QString(); };
  double value = 0;
  prices_.RoublePrice = ParsePriceText(part(0), value) ? value : 0;
  value = 0;
  prices_.CurrencyPrice = ParsePriceText(part(1), value) ? value : 0;
  // The state text comes in the desktop's number form; the fields show the dialogs' one.
  auto shown = [](const QString &text) {
    double number = 0;
    return !text.trimmed().isEmpty() && ParsePriceText(text, number) ? FormatPrice(number) : text;
  };
  ePriceRuble->setText(shown(part(0)));
  ePriceValute->setText(shown(part(1)));
  eVolume->setText(shown(part(2)));
  bool ok = false;
  // 6 lies outside the table in SetBoxes and clears the boxes; it stands in when the fourth part
  // is missing or is not a number.
  const int mode = parts.size() > 3 ? part(3).trimmed().toInt(&ok) : 6;
  SetBoxes(ok || parts.size() <= 3 ? mode : 6);
  attached_ = true;
  // The texts were set with the handling off, so the changes are replayed by hand now that fields
  // and boxes all have their values.
  FieldChanged(ePriceRuble);
  FieldChanged(ePriceValute);
  FieldChanged(eValuteValue);
  // Covers the case where TakeChange reported no change and FieldChanged returned before
  // calculating.
  TryCalculate();
}

// Keeps the three boxes from being checked together. With the rate and the rouble price checked, a
// click on the currency price clears the rouble price; checking the rate while both prices are
// checked clears the rouble price as well. With the rate clear both prices may stay, and the rate
// is derived.
void TFrameTarskCalc::BoxClicked(QCheckBox *box) {
  if (boxGuard_) return;
  boxGuard_ = true;
  if (box == ValuteBox) {
    if (ValuteBox->isChecked() && PriceRubleBox->isChecked() && PriceValuteBox->isChecked())
      PriceRubleBox->setChecked(false);
  } else if (ValuteBox->isChecked() && box->isChecked()) {
    (box == PriceRubleBox ? PriceValuteBox : PriceRubleBox)->setChecked(false);
  }
  boxGuard_ = false;
  TryCalculate();
}

void TFrameTarskCalc::FieldChanged(TFSEdit *edit) {
  bool totals = false;
  if (!prices_.TakeChange(edit, totals)) return;
  if (totals) UpdateTotals();
  // A field whose box is clear is the derived one; calculating from it would send the result round
  // in a circle.
  const QCheckBox *box = BoxOf(edit);
  if (box && box->isChecked()) TryCalculate();
}

void TFrameTarskCalc::UpdateTotals() {
  prices_.ShowTotals(lblPriceRuble, lblPriceValute);
}

// An empty input counts as zero and is filled in. That setText passes through FieldChanged and may
// run TryCalculate in a nested call, which then finds the field already filled.
bool TFrameTarskCalc::CheckInput(TFSEdit *edit) {
  if (edit->text().trimmed().isEmpty()) edit->setText(ZeroPriceText());
  if (IsNonNegativeNumber(edit->text())) return true;
  static const char *const kNames[] = {" цены в рублях", " курса валюты", " цены в валюте"};
  // A field without a tag would read as 0 and be named as the rouble price, so only the three
  // tagged fields may be passed in.
  const int tag = edit->property("fieldTag").toInt();
  ExMessageDlg(this,
               QStringLiteral("Значение") + QString::fromUtf8(kNames[tag]) +
                   QStringLiteral(" введено неверно!"),
               mtWarning, MsgButtons(mbOK));
  return false;
}

// With fewer than two boxes checked nothing is computed and the fields stay as they are.
void TFrameTarskCalc::TryCalculate() {
  const bool rouble = PriceRubleBox->isChecked();
  const bool currency = PriceValuteBox->isChecked();
  const bool rate = ValuteBox->isChecked();
  if (int(rouble) + int(currency) + int(rate) != 2) return;
  TFSEdit *first = rouble ? ePriceRuble : ePriceValute;
  // The pairs come out as rouble and rate, currency and rate, or rouble and currency; the test for
  // exactly two boxes above keeps first and second from being the same field.
  TFSEdit *second = rate ? eValuteValue : ePriceValute;
  if (!CheckInput(first) || !CheckInput(second)) return;
  const int mode = !rate ? cpRate : rouble ? cpCurrencyFromRouble : cpRoubleFromCurrency;
  // The computed field's own change handling updates the totals; its box is clear, so
  // it calculates nothing further.
  prices_.Derive(mode);
}
