// TComboFilter: a choice among fixed entries (a period, a kind) on a drop-down box with
// an on/off check box, both made by the filter on its owner's tool bar.
#pragma once

#include "catalogs/UnitBaseFilter.h"

#include <QPointer>

class TDropDownBox;
class TWTCheckBox;

class TComboFilter : public TBaseFilter {
 public:
  TComboFilter(const QString &filterName, QWidget *toolBar);
  ~TComboFilter() override;

  TDropDownBox *Box() const { return box_.data(); }
  TWTCheckBox *CheckBox() const { return checkBox_.data(); }
  void BoxChanged();

  bool IsActive() const override;
  void LoadStateValue(const QString &key, const QString &value) override;
  void SaveState(QString &text) const override;
  void GetDescription(QString &text) const override;

 private:
  QPointer<TDropDownBox> box_;
  QPointer<TWTCheckBox> checkBox_;
};
