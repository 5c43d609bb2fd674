/*
 * Lets several filters act as one behind a common switch. Changes in a member come up through its
 * OnChange into the group's ControlChanged, while clearing goes down from the group to the
 * members. The group is active only when its switch is on and at least one member is active.
 */
#include "catalogs/UnitGroupOfFilters.h"

#include "core/UnitErrorGuard.h"

#include <QStringList>
#include <QWidget>

TGroupOfFilters::TGroupOfFilters(const QString &filterName, QWidget *toolBar,
                                 QWidget *switchControl)
    : TBaseFilter(filterName), toolBar_(toolBar) {
  SetSwitchControl(switchControl, [this](QObject *sender) { SwitchClick(sender); });
}

TGroupOfFilters::~TGroupOfFilters() {
  // Detached first, so the switch cannot call into a group whose members are gone.
  SetSwitchControl(nullptr, nullptr);
  members_.clear();
}

void TGroupOfFilters::AddFilter(std::unique_ptr<TBaseFilter> member) {
  if (!member) return;
  member->OnChange = [this](QObject *sender) { ControlChanged(sender); };
  // The drag handlers are copied as they are now, so they must be set on the group before members
  // are added.
  member->OnDragDrop = OnDragDrop;
  member->OnDragOver = OnDragOver;
  members_.push_back(std::move(member));
}

bool TGroupOfFilters::AnyMemberActive() const {
  return std::any_of(members_.begin(), members_.end(), [](const auto &m) { return m->IsActive(); });
}

bool TGroupOfFilters::AnyMemberNeedsApply() const {
  return std::any_of(members_.begin(), members_.end(),
                     [](const auto &m) { return m->NeedsApply(); });
}

TBaseFilter *TGroupOfFilters::FindFilter(const QString &name) {
  if (name == FilterName()) return this;
  for (const auto &member : members_)
    if (member->FilterName() == name) return member.get();
  return nullptr;
}

void TGroupOfFilters::WriteStates(QStringList &lines) const {
  QString line;
  SaveState(line);
  lines << line;
  for (const auto &member : members_) {
    member->SaveState(line);
    lines << line;
  }
}

// Any sender other than the switch only brings the tool bar's visibility into line, without
// reporting a change.
void TGroupOfFilters::SwitchClick(QObject *sender) {
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  if (sender && sender == SwitchControl()) ControlChanged(sender);
  if (toolBar_) toolBar_->setVisible(IsSwitchedOn());
}

bool TGroupOfFilters::IsActive() const {
  return IsSwitchedOn() && AnyMemberActive();
}

// A pending change in a member counts even while the switch is off.
bool TGroupOfFilters::NeedsApply() const {
  return TBaseFilter::NeedsApply() || AnyMemberNeedsApply();
}

void TGroupOfFilters::Clear() {
  // One notification for the whole group, not one per member.
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  for (const auto &member : members_) member->Clear();
  SetSwitchedOn(false);
}
