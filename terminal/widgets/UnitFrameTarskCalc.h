// TFrameTarskCalc: the terminal's small price calculator. Of the rouble price, the
// currency price and the exchange rate the user checks two, and the frame derives the
// third; with a volume it shows both totals. The terminal kind keeps one in its host
// window and loads it with the values of the request the user opened it from.
#pragma once

#include <QWidget>

#include <cstdint>

#include "terminal/widgets/UnitPriceEdit.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class TFSEdit;

class TFrameTarskCalc : public QWidget {

 public:
  explicit TFrameTarskCalc(QWidget *owner = nullptr);

  // Attaches the change handling and shows the rate; called once after creation.
  void SetDefaultRate(double rate);
  // "rouble;currency;volume;mode"; an empty text only attaches the change handling.
  void SetCalcState(const QString &text);
  // The host's height: the panel and a caption bar.
  int PreferredHeight() const;

  TFSEdit *ePriceRuble = nullptr;
  TFSEdit *eValuteValue = nullptr;
  TFSEdit *ePriceValute = nullptr;
  TFSEdit *eVolume = nullptr;
  QCheckBox *PriceRubleBox = nullptr;
  QCheckBox *ValuteBox = nullptr;
  QCheckBox *PriceValuteBox = nullptr;
  QLabel *lblPriceRuble = nullptr;
  QLabel *lblPriceValute = nullptr;
  QWidget *MainPanel = nullptr;

  // The prices the user gave, unrounded.
  const TPriceFields &Prices() const { return prices_; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QCheckBox *BoxOf(const QObject *edit) const;
  // The boxes of a mode of the state text.
  void SetBoxes(int mode);
  void BoxClicked(QCheckBox *box);
  void FieldChanged(TFSEdit *edit);
  void UpdateTotals();
  // Checks the inputs of the mode; false (and the user told) when one is no number.
  bool CheckInput(TFSEdit *edit);
  void TryCalculate();

  TPriceFields prices_;
  bool attached_ = false;
  bool boxGuard_ = false;  // set while the frame changes a box itself
};
