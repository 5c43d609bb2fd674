/*
 * Hooks the shared phone controller and its window host into a running contact window, and takes
 * them out again. Construction first acquires the controller and fills it with the directory,
 * contact list, client and settings, and only then installs the link, history, phone book and
 * window slots through which others reach it. Destruction clears what was lent to the controller,
 * after which the members go in reverse order, so the reference is given back last.
 */
#include "shell/UnitPhoneWiring.h"

#include "catalogs/UnitCatalogViewer.h"
#include "connection/UnitOnlineObjContainer.h"
#include "core/SDK/IniFiles.h"
#include "messenger/UnitContactListService.h"
#include "messenger/UnitControlComments.h"
#include "messenger/UnitControlNotepad.h"
#include "messenger/UnitHistory.h"
#include "messenger/UnitSMControl.h"
#include "messenger/UnitSyncCallHistory.h"
#include "phone/UnitPhoneWindowLink.h"
#include "phone/UnitSipPhoneCtrl.h"
#include "phone/widgets/UnitOvantSIPPhone.h"
#include "shell/UnitFormContact.h"

namespace {

// The registrar when the service's server list names none.
const QString kDefaultSipHost = QStringLiteral("sip.ovantcenter.local");

// Runs inside the initializer of phone_, the first member, so the controller is complete before
// link_ offers it to the dispatcher.
TSipPhoneCtrl *PreparedPhone(TFormContact &contactWindow, TBaseCatalogClient &catalogs, TOnlineClient *client,
                             const QString &programSettings) {
  TSipPhoneCtrl *phone = AcquireSipPhoneCtrl();
  phone->SetCatalogClient(&catalogs);
  phone->SetContactList(&contactWindow.ContactList());
  phone->SetOnlineClient(client);
  const TIniFile ini(programSettings);
  phone->DefaultRegistrar = ini.ReadString(QStringLiteral("Connecting"), QStringLiteral("sip_host"), kDefaultSipHost);
  phone->AddUsbHandset(ini);
  const TCatalogViewerServices &services = contactWindow.CatalogViewer()->Services();
  // Without OnlineObjs no favourites are set; the destructor's SetFavourites(nullptr) runs in
  // either case.
  if (services.OnlineObjs) phone->SetFavourites(services.OnlineObjs->GetObjInfo(OnlineObjId(okPhoneFavourites)));
  // The calls travel with the comments: the same user database, client and fetch.
  contactWindow.History().Notepad().Comments().SetCallHistory(GetSyncCallHistory());
  return phone;
}

}  // namespace

TPhoneWiring::TPhoneWiring(TFormContact &contactWindow, TBaseCatalogClient &catalogs, TOnlineClient *client,
                           const QString &programSettings)
    : phone_{PreparedPhone(contactWindow, catalogs, client, programSettings)},
      // The dispatcher switches the phone on once the session's web id arrives, off with
      // the connection, and reloads its options at each user change.
      link_(contactWindow.ContactList().Dispatcher().Phone, *phone_.phone),
      history_(contactWindow.History().Database().SoftPhone, *phone_.phone),
      phoneBook_(PhoneBookSoftPhoneUp, *phone_.phone),
      window_(std::make_unique<TPhoneWindowHost>(contactWindow.CatalogViewer()->Services().Container)),
      windowLink_(PhoneWindowUp, *window_) {}

TPhoneWiring::~TPhoneWiring() {
  // The controller is shared and may live on under another reference, so the pointers lent by
  // PreparedPhone are cleared here rather than left to the release.
  window_->ClosePhoneWindow();
  phone_.phone->SetFavourites(nullptr);
  phone_.phone->SetContactList(nullptr);
  phone_.phone->SetOnlineClient(nullptr);
  phone_.phone->SetCatalogClient(nullptr);
}

// Pairs with the AcquireSipPhoneCtrl of PreparedPhone.
TPhoneWiring::TReference::~TReference() { ReleaseSipPhoneCtrl(); }
