// TOneElementFilter: one chosen directory element (a sender, a product), picked in an
// element edit that the owner lends it, with an on/off check box. Picking an element
// switches the filter on, the "all" command or an emptied pick switches it off.
#pragma once

#include "catalogs/UnitBaseFilter.h"

#include <QPointer>

class QCheckBox;
class TBaseElement;
class TCatEdit;
class TCommandElement;
class TElementList;

class TOneElementFilter : public TBaseFilter {
 public:
  using TFilterElementListEvent = std::function<void(QObject *sender, TElementList &list)>;

  explicit TOneElementFilter(const QString &filterName);
  ~TOneElementFilter() override;

  TBaseElement *Element() const { return element_; }
  void SetElement(TBaseElement *element);
  TCatEdit *CatEdit() const { return picker_.data(); }
  void SetCatEdit(TCatEdit *picker);
  QCheckBox *CheckBox() const { return checkBox_.data(); }
  void SetCheckBox(QCheckBox *checkBox);
  void SetOnFilterElementList(TFilterElementListEvent handler);

  void EditSelected(TBaseElement *element);
  void EditSelectedCommand(TCommandElement *command);

  bool IsActive() const override;
  void LoadStateValue(const QString &key, const QString &value) override;
  void SaveState(QString &text) const override;

 private:
  void DetachPicker();
  void WireListFilter();

  TBaseElement *element_ = nullptr;  // owned by its catalog
  QPointer<QCheckBox> checkBox_;
  QPointer<TCatEdit> picker_;
  bool settingElement_ = false;  // the filter itself moves the picker's selection
  TFilterElementListEvent onFilterElementList_;
};
