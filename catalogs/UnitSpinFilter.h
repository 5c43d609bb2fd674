// TSpinFilter: a numeric bound (a price, a volume) on a spin edit with an on/off check
// box, made by the filter on its owner's tool bar. Editing the number switches the
// filter off until the user switches it on again (the box or Enter).
#pragma once

#include "catalogs/UnitBaseFilter.h"

#include <QPointer>

class QLabel;
class TFSSpinEdit;
class TWTCheckBox;

class TSpinFilter : public TBaseFilter {
 public:
  TSpinFilter(const QString &filterName, const QString &hint, QWidget *toolBar);
  ~TSpinFilter() override;

  TFSSpinEdit *Edit() const { return edit_.data(); }
  TWTCheckBox *CheckBox() const { return checkBox_.data(); }
  double GetValue() const;
  void SetValue(double value);

  bool IsActive() const override;
  void DoChange() override;
  void LoadStateValue(const QString &key, const QString &value) override;
  void SaveState(QString &text) const override;
  void GetDescription(QString &text) const override;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QPointer<QLabel> spacer_;
  QPointer<TFSSpinEdit> edit_;
  QPointer<TWTCheckBox> checkBox_;
};
