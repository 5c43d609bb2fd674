/*
 * Joins catalogue parts to the messenger's windows and stores by constructing four members, each
 * from the two ends it connects.
 */
#include "shell/UnitCatalogsWiring.h"

#include "catalogs/UnitEditGroupElements.h"
#include "connection/UnitNembCClient.h"
#include "messenger/UnitControlComments.h"
#include "messenger/UnitControlNotepad.h"
#include "messenger/UnitDirectoryContacts.h"
#include "messenger/UnitHistory.h"
#include "messenger/UnitUnknownMsgStore.h"
#include "messenger/UnitUserHistoryDatabase.h"
#include "shell/UnitFormContact.h"

// CatalogViewer() is dereferenced here, so the contact window must already have its viewer. The
// initialisers do all the work, and the body stays empty.
TCatalogsWiring::TCatalogsWiring(TFormContact &contactWindow, TOvantCatalogRcv &catalogReceiver)
    : favoritesEditor_(FavoritesEditorUp, FavoritesEditorWindow()),
      comments_(ElementCommentStoreUp,
                contactWindow.History().Notepad().Comments().ElementStore()),
      directoryContacts_(*contactWindow.CatalogViewer(), contactWindow.DirectoryContacts()),
      refusedMsgs_(catalogReceiver.RefusedMsgs(),
                   contactWindow.History().Database().UnknownMsgs()) {}
