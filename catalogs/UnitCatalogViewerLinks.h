// What the directory needs of the messenger: the contact list (who may be added, who is
// already in one of the user's own groups, the presence it knows), the names of the
// presence statuses and the group choice through which users are added. The program
// installs the messenger's side into the directory viewer once the contact window has
// made both (TDirectoryContactsInstall).
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QWidget;
class TBaseElement;
class TUserElement;

struct TDirectoryPresence {
  int Status = 0;           // the messenger's status index; 1 is online
  std::uint8_t Flags = 0;   // kContactFlagSipVoip, kContactFlagLineBusy
};

class TDirectoryContacts {
 public:
  virtual ~TDirectoryContacts() = default;
  virtual bool CanAddUser(const TUserElement *user) const = 0;
  // 0 in one of the user's own groups, 1 in the outside group, 2 not listed.
  virtual int ContactState(std::int32_t userId) const = 0;
  virtual TDirectoryPresence KnownPresence(std::int32_t userId) const = 0;
  virtual bool IsOwnUser(std::int32_t userId) const = 0;
  // Opens the group choice for the users; group: the directory group they came from,
  // or none.
  virtual void AddUsersToContacts(const std::vector<TUserElement *> &users, TBaseElement *group,
                                  QWidget *owner) = 0;
  // The status table: its wire key, the name people read, and the index of a status text
  // (the first key that begins it; an empty text is status 0, "nothing known").
  virtual QString StatusKey(int status) const = 0;
  virtual QString StatusName(int status) const = 0;
  virtual int StatusIndexOf(const QString &text) const = 0;

  // Called once the contact list holds a change (a user added, moved or removed), so that
  // what the directory offers follows the list. Set while it is installed in a viewer.
  std::function<void(TDirectoryContacts *sender)> OnChange;
};
