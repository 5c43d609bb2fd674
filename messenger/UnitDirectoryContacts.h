// TDirectoryContacts over the contact list: what the directory window asks of the
// messenger (who may be added, who is listed, the presence the list knows) and the
// addition of users. The group choice is a hook the program wires to its dialog;
// without one the users go to the list's default group.
#pragma once

#include "catalogs/UnitCatalogViewerLinks.h"

#include <functional>

class TBaseContactList;

class TDirectoryContactsAdapter : public TDirectoryContacts {
 public:
  using TChooseGroup =
      std::function<void(QWidget *owner, std::vector<TUserElement *> users, TBaseElement *group)>;

  explicit TDirectoryContactsAdapter(TBaseContactList &list) : list_(list) {}

  bool CanAddUser(const TUserElement *user) const override;
  int ContactState(std::int32_t userId) const override;
  TDirectoryPresence KnownPresence(std::int32_t userId) const override;
  bool IsOwnUser(std::int32_t userId) const override;
  void AddUsersToContacts(const std::vector<TUserElement *> &users, TBaseElement *group,
                          QWidget *owner) override;
  QString StatusKey(int status) const override;
  QString StatusName(int status) const override;
  int StatusIndexOf(const QString &text) const override;

  // Adds the users to the list's default group.
  void AddToDefaultGroup(const std::vector<TUserElement *> &users);

  TChooseGroup ChooseGroup;

 private:
  TBaseContactList &list_;
};
