// TBaseContactsFilter, the recipients' check tree of the message window: mirrors the
// groups and members of the contact list as tri-state check rows, keeps what was ticked
// across rebuilds and reports the ticked users. It owns one TFilterContact per row; the
// tree and the list are not its own.
#pragma once

#include "controls/UnitVirtualNodes.h"
#include "messenger/UnitContactList.h"

#include <QMetaObject>

#include <cstdint>
#include <memory>
#include <vector>

class TExVSTree;
class TUserElement;

// The tree's check states.
inline constexpr std::uint8_t csUncheckedNormal = 0;
inline constexpr std::uint8_t csCheckedNormal = 2;
inline constexpr std::uint8_t csMixedNormal = 4;

struct TFilterContact {
  TBaseContact *Contact = nullptr;  // a TBaseGroup or TBaseUser, not owned
  PVirtualNode Node = nullptr;
  std::uint8_t CheckState = csUncheckedNormal;
};

class TBaseContactsFilter : public TContactsFilterLink {
 public:
  // Neither is owned; both must outlive the filter or the filter be detached first.
  TBaseContactsFilter(TBaseContactList *list, TExVSTree *tree);
  ~TBaseContactsFilter() override;
  TBaseContactsFilter(const TBaseContactsFilter &) = delete;
  TBaseContactsFilter &operator=(const TBaseContactsFilter &) = delete;

  void Attach();
  void Detach();
  void Rebuild();
  // Keeps the elements of the ticked user rows in Checked().
  void CollectChecked();
  const std::vector<TUserElement *> &Checked() const { return checked_; }
  // The ticks become these users alone, and the rows are built again.
  void SetChecked(std::vector<TUserElement *> users);

  // A click on a row's text (not its box), and a double click on a row.
  void ToggleNode(PVirtualNode node);
  void ToggleMembers(PVirtualNode node);
  void SetCheckState(PVirtualNode node, std::uint8_t state);
  std::uint8_t CheckState(PVirtualNode node) const;

  // TContactsFilterLink
  void Refresh() override { Rebuild(); }
  void ListCleared() override;

 private:
  TFilterContact *ItemOf(PVirtualNode node) const;
  void UpdateGroupState(PVirtualNode group);
  void Empty();

  TBaseContactList *list_;  // not owned
  TExVSTree *tree_;         // not owned
  std::vector<TUserElement *> checked_;  // not owned
  std::vector<std::unique_ptr<TFilterContact>> items_;  // one per row
  std::vector<QMetaObject::Connection> connections_;
  bool attached_ = false;
};
