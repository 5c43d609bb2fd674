/*
 * Filters typing in price fields and keeps rouble, currency and rate values in step with their
 * texts. An edit goes through TakeChange, which marks the field and stores what the user typed;
 * Derive then computes one value from the others, and ShowTotals multiplies the stored prices by
 * the volume. The stored numbers keep full precision while the fields show rounded text, so
 * calculations don't build on rounding.
 */
#include "terminal/widgets/UnitPriceEdit.h"

#include <QKeyEvent>
#include <QLabel>
#include <QObject>

#include "controls/UnitFlatStyle.h"
#include "terminal/UnitPriceText.h"
#include "terminal/UnitTarskMath.h"

namespace {

class TPriceKeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto *key = static_cast<QKeyEvent *>(event);
    auto *edit = qobject_cast<TFSEdit *>(watched);
    // Shortcuts (copy, paste, cut) and keys without a character go on as they are.
    if (!edit || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
    const QString text = key->text();
    // Backspace, Enter and similar keys give no printable character and must reach the edit.
    if (text.size() != 1 || !text.at(0).isPrint()) return false;
    const QChar c = text.at(0);
    // isDigit also accepts digits of other scripts, hence the ASCII bound.
    if (c.isDigit() && c.unicode() < 128) return false;
    if (c == u'.' || c == u',') {
      QString kept = edit->text();
      // The insert replaces the selection, so a separator inside it doesn't count: with ".5"
      // selected in "12.5", a typed comma is accepted after "12".
      if (edit->hasSelectedText()) kept.remove(edit->selectionStart(), edit->selectedText().size());
      if (!kept.contains(u'.') && !kept.contains(u',')) edit->insert(QString(kPriceSeparator));
    }
    return true;
  }
};

// What the price math takes of a field: its kept value, or 0 while the field says nothing.
double InputOf(const TFSEdit *edit, double kept) {
  return edit->text().trimmed().isEmpty() || !IsNonNegativeNumber(edit->text()) ? 0.0 : kept;
}

}  // namespace

void InstallPriceKeyFilter(TFSEdit *edit) {
  // The edit is the filter's parent and deletes it.
  edit->installEventFilter(new TPriceKeyFilter(edit));
}

bool MarkPriceField(TFSEdit *edit) {
  const bool valid = IsNonNegativeNumber(edit->text());
  edit->SetErrorBorder(valid ? kFrameNormal : kFrameError);
  return valid;
}

bool TPriceFields::TakeChange(TFSEdit *edit, bool &totals) {
  totals = false;
  if (!MarkPriceField(edit)) return false;
  double value = 0;
  // setText clears the modified flag, which is how Derive's own writes are told from typing.
  ParsePriceText(edit->text(), value);
  // A text the dialog wrote itself is a rounded one: the kept value stays whole.
  if (edit->isModified()) {
    if (edit == Rouble) RoublePrice = value;
    if (edit == Currency) CurrencyPrice = value;
    if (edit == Rate) RateValue = value;
  }
  totals = edit == Rouble || edit == Currency || (edit == Volume && edit->isModified());
  return true;
}

bool TPriceFields::Derive(int conversion) {
  double r = InputOf(Rouble, RoublePrice);
  double c = InputOf(Currency, CurrencyPrice);
  double x = InputOf(Rate, RateValue);
  // The conversion works on local copies, so a failure leaves values and texts untouched.
  if (!ConvertPrice(conversion, r, c, x)) return false;
  if (conversion == cpRate) {
    RateValue = x;
    Rate->setText(FormatPrice(RoundPrice(x)));
  } else if (conversion == cpCurrencyFromRouble) {
    CurrencyPrice = c;
    Currency->setText(FormatPrice(RoundPrice(c)));
  } else {
    RoublePrice = r;
    Rouble->setText(FormatPrice(RoundPrice(r)));
  }
  return true;
}

void TPriceFields::ShowTotals(QLabel *roubleTotal, QLabel *currencyTotal,
                              const std::function<QString(QLabel *, double)> &fit) const {
  double volume = 0;
  const bool volumeSet =
      ParsePriceText(Volume->text(), volume) && !Volume->text().trimmed().isEmpty();
  const struct {
    const TFSEdit *edit;
    double price;
    QLabel *label;
  } totals[] = {{Rouble, RoublePrice, roubleTotal}, {Currency, CurrencyPrice, currencyTotal}};
  for (const auto &t : totals) {
    // An invalid price, or a filled one without a usable volume, leaves its label's previous text.
    // Price 2.5 with volume 4 shows 10.
    if (!IsNonNegativeNumber(t.edit->text())) continue;
    if (t.edit->text().trimmed().isEmpty()) {
      t.label->setText(ZeroPriceText());
    } else if (volumeSet) {
      const double total = RoundPrice(t.price * volume);
      t.label->setText(fit ? fit(t.label, total) : FormatPrice(total));
    }
  }
}
