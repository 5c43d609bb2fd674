// What the program installs for the soft-phone once the contact window of the run exists:
// the shared phone controller, switched on and off by the messenger's dispatcher, given
// the user's history database and told of the phone book's changes, on the program's
// directory, contact list and online client; and the host of its window, which keeps
// the favourites in the user's stored object.
#pragma once

#include <QString>

#include <memory>

#include "core/UnitWayUp.h"

class TBaseCatalogClient;
class TFormContact;
class TOnlineClient;
class TPhoneBookSoftPhone;
class TPhoneLink;
class TPhoneWindowHost;
class TPhoneWindowLink;
class THistoryDbUser;
class TSipPhoneCtrl;

class TPhoneWiring {
 public:
  // All outlive the wiring; programSettings is the program-wide settings file.
  TPhoneWiring(TFormContact &contactWindow, TBaseCatalogClient &catalogs, TOnlineClient *client,
               const QString &programSettings);
  ~TPhoneWiring();
  TPhoneWiring(const TPhoneWiring &) = delete;
  TPhoneWiring &operator=(const TPhoneWiring &) = delete;

  TSipPhoneCtrl &Phone() const { return *phone_.phone; }
  TPhoneWindowHost &WindowHost() const { return *window_; }

 private:
  // One reference of the shared instance, given back after the slots below are emptied.
  struct TReference {
    TSipPhoneCtrl *phone;
    ~TReference();
  };
  TReference phone_;
  TWayUpInstall<TPhoneLink> link_;
  TWayUpInstall<THistoryDbUser> history_;
  TWayUpInstall<TPhoneBookSoftPhone> phoneBook_;
  std::unique_ptr<TPhoneWindowHost> window_;
  TWayUpInstall<TPhoneWindowLink> windowLink_;
};
