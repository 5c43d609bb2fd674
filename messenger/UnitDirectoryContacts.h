// TDirectoryContacts over the contact list: what the directory window asks of the
// messenger (who may be added, who is listed, the presence the list knows) and the
// addition of users. The group choice is a hook the program wires to its dialog;
// without one the users go to the list's default group. It follows the list's changes for
// as long as it lives, and passes them on as OnChange; the list must outlive it.
#pragma once

#include "catalogs/UnitCatalogViewerLinks.h"
#include "messenger/UnitContactList.h"

#include <functional>

class TDirectoryContactsAdapter : public TDirectoryContacts, private TContactsFilterLink {
 public:
  using TChooseGroup =
      std::function<void(QWidget *owner, std::vector<TUserElement *> users, TBaseElement *group)>;

  explicit TDirectoryContactsAdapter(TBaseContactList &list);
  ~TDirectoryContactsAdapter() override;
  TDirectoryContactsAdapter(const TDirectoryContactsAdapter &) = delete;
  TDirectoryContactsAdapter &operator=(const TDirectoryContactsAdapter &) = delete;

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
  void Refresh() override;
  // The list tells of its clearing (at signing out) while its entries are still there:
  // the directory would only be set from what is about to go.
  void ListCleared() override {}

  TBaseContactList &list_;
};
