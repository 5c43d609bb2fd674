// What the program installs into the ways up of the catalogs once the contact window of
// the run exists: the favourites editor, the user's comments on elements (kept with his
// history), the contact list the directory offers to add to, and the table that keeps
// the catalog messages refused. The soft-phone's side of the phone book is not part of
// the program yet.
#pragma once

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatalogReceiver.h"
#include "catalogs/UnitCatalogViewer.h"
#include "catalogs/UnitPhoneBookLinks.h"

class TFormContact;

class TCatalogsWiring {
 public:
  // Both outlive the wiring.
  TCatalogsWiring(TFormContact &contactWindow, TOvantCatalogRcv &catalogReceiver);
  TCatalogsWiring(const TCatalogsWiring &) = delete;
  TCatalogsWiring &operator=(const TCatalogsWiring &) = delete;

 private:
  TWayUpInstall<TFavoritesEditor> favoritesEditor_;
  TWayUpInstall<TElementCommentStore> comments_;
  TDirectoryContactsInstall directoryContacts_;
  TWayUpInstall<TRefusedCatalogMsgSink> refusedMsgs_;
};
