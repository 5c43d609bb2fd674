// TGroupOfFilters: a filter made of member filters on their own tool bar, which its
// switch shows and hides. The group owns its members; its state line holds only its own
// switch, the members write their own lines after it.
#pragma once

#include "catalogs/UnitBaseFilter.h"

#include <QPointer>

#include <QStringList>

class TGroupOfFilters : public TBaseFilter {
 public:
  // The switch is a speed button or a check box; not owned.
  TGroupOfFilters(const QString &filterName, QWidget *toolBar, QWidget *switchControl);
  ~TGroupOfFilters() override;

  QWidget *ToolBar() const { return toolBar_.data(); }
  void AddFilter(std::unique_ptr<TBaseFilter> member);
  int MemberCount() const { return int(members_.size()); }
  TBaseFilter *GetMember(int index) const { return members_.at(std::size_t(index)).get(); }
  bool AnyMemberActive() const;
  bool AnyMemberNeedsApply() const;
  TBaseFilter *FindFilter(const QString &name);
  void WriteStates(QStringList &lines) const;
  void SwitchClick(QObject *sender);

  bool IsActive() const override;
  bool NeedsApply() const override;
  void Clear() override;

 private:
  QPointer<QWidget> toolBar_;
  std::vector<std::unique_ptr<TBaseFilter>> members_;
};
