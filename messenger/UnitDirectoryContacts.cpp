/*
 * Answers the directory window's questions about people by looking them up in the contact list at
 * each call, so no copy here can grow stale. Additions take one of two ways: through the
 * ChooseGroup hook when it is set, else straight into the default group.
 */
#include "messenger/UnitDirectoryContacts.h"

#include "catalogs/UnitCatalogUsers.h"
#include "core/UnitErrorGuard.h"
#include "messenger/UnitContactStatus.h"

TDirectoryContactsAdapter::TDirectoryContactsAdapter(TBaseContactList &list) : list_(list) {
  list_.AttachFilter(this);
}

TDirectoryContactsAdapter::~TDirectoryContactsAdapter() { list_.DetachFilter(this); }

void TDirectoryContactsAdapter::Refresh() {
  if (OnChange) OnChange(this);
}

bool TDirectoryContactsAdapter::CanAddUser(const TUserElement *user) const {
  return user && list_.CanAddUser(user);
}

int TDirectoryContactsAdapter::ContactState(std::int32_t userId) const {
  const TBaseUser *entry = list_.FindUser(userId);
  // A user with no entry in the list is reported as state 2.
  return entry ? entry->GetContactState() : 2;
}

TDirectoryPresence TDirectoryContactsAdapter::KnownPresence(std::int32_t userId) const {
  TDirectoryPresence presence;
  const TBaseUser *entry = list_.FindUser(userId);
  if (const TUserElement *element = entry ? entry->Element() : nullptr) {
    presence.Status = element->Status();
    // Only the SIP and busy bits pass; the other contact flags are masked out. A user without an
    // entry or an element keeps the default presence.
    presence.Flags = element->ContactFlags() & (kContactFlagSipVoip | kContactFlagLineBusy);
  }
  return presence;
}

bool TDirectoryContactsAdapter::IsOwnUser(std::int32_t userId) const {
  // Without the test for 0, an own entry whose ID is still 0 would match a user id of 0.
  return userId != 0 && list_.OwnEntry().ID() == userId;
}

void TDirectoryContactsAdapter::AddUsersToContacts(const std::vector<TUserElement *> &users,
                                                   TBaseElement *group, QWidget *owner) {
  if (users.empty()) return;
  if (ChooseGroup) ChooseGroup(owner, users, group);
  else AddToDefaultGroup(users);
}

void TDirectoryContactsAdapter::AddToDefaultGroup(const std::vector<TUserElement *> &users) {
  TBaseGroup *group = list_.GetDefaultGroup();
  list_.BeginUpdate();
  // Closes the update however the loop is left, so BeginUpdate stays paired.
  TScopeExit end([this] { list_.EndUpdate(); });
  for (TUserElement *user : users) {
    if (!user || IsOwnUser(user->ID()) || !list_.CanAddUser(user)) continue;
    // A user the list already knows (outside the contacts, or in no group) has an entry:
    // it moves, so that he is never listed twice.
    if (TBaseUser *entry = list_.FindUser(user->ID())) entry->SetGroup(group);
    else list_.AddUser(user->ID(), QString(), group);
  }
}

QString TDirectoryContactsAdapter::StatusKey(int status) const {
  // Checked before the cast below, which would turn -1 into a huge index.
  if (status < 0 || status >= kStatusCount) return {};
  return QLatin1String(StatusKeys[std::size_t(status)]);
}

QString TDirectoryContactsAdapter::StatusName(int status) const {
  return StatusDisplayName(status);
}

int TDirectoryContactsAdapter::StatusIndexOf(const QString &text) const {
  // An answer without a status says nothing is known of the user.
  return text.isEmpty() ? 0 : FindStatusByKey(text);
}
