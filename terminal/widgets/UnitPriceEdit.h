// The price fields of the terminal's dialogs (the new request and the calculator): the key
// filter of the price, rate and volume fields (digits, backspace and one decimal
// separator, whichever of '.' and ',' was typed), the red frame of a field whose text is
// no number of 0 or more, and the prices the user gave, kept unrounded while the fields
// show them rounded, with the totals and the price derived from the other two.
#pragma once

#include <QString>

#include <functional>

class QLabel;
class TFSEdit;

void InstallPriceKeyFilter(TFSEdit *edit);
// Marks or clears the field's error frame; whether its number is valid.
bool MarkPriceField(TFSEdit *edit);

// The rouble price, the rate, the currency price and the volume of one dialog, and the
// values the user gave. The fields belong to the dialog.
struct TPriceFields {
  TFSEdit *Rouble = nullptr;
  TFSEdit *Rate = nullptr;
  TFSEdit *Currency = nullptr;
  TFSEdit *Volume = nullptr;
  double RoublePrice = 0;
  double CurrencyPrice = 0;
  double RateValue = 0;

  // A change of the field's text. False when it is no number (the field is marked). A
  // user's change of a price or of the rate keeps its number (0 when empty); totals tells
  // whether the totals follow (a price changed, or the user changed the volume).
  bool TakeChange(TFSEdit *edit, bool &totals);
  // Derives one of the three (cpRate, cpCurrencyFromRouble, cpRoubleFromCurrency of the
  // price math) from the kept other two, each 0 while its field is empty or no number;
  // the result is kept whole and shown rounded. False when the math gives nothing.
  bool Derive(int conversion);
  // The totals of both prices for the volume: "0,00" for an empty price; unchanged while
  // a price or the volume is no number or the volume is empty. Fit makes the text of a
  // total for its label (the plain number unless given).
  void ShowTotals(QLabel *roubleTotal, QLabel *currencyTotal,
                  const std::function<QString(QLabel *label, double total)> &fit = {}) const;
};
