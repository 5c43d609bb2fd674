// TCatalogViewer: the one owner of the directory window ("Справочник"). It creates the
// window on demand and forgets it when it closes, remembers its splitters, answers the
// named actions through which every window opens the directory or edits a phone
// contact, follows the application events the directory cares about ("about:" and
// "?clipbrdcopy:" links among them) and keeps the personal phone book in step with its
// server-stored object. Created by the contact window, it lives to the end of the run.
//
//   no window --EnsureForm--> window shown / hidden --closed by the user--> no window
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/UnitWayUp.h"

class QTabWidget;
class QWidget;
class TAction;
class TBaseCatContainer;
class TBaseCatalogClient;
class TBaseElement;
class TCaseTabs;
class TDirectoryContacts;
class TDragBaseObj;
class TExActionList;
class TFormCatalogue;
class TOnlineClient;
class TOnlineObjContainer;
class TOnlineObjInfo;
class TOvantEvents;
class TPhoneBookSync;
struct TMessage;

struct TCatalogViewerServices {
  TBaseCatalogClient *Catalogs = nullptr;     // the main form's client; not owned
  TBaseCatContainer *Container = nullptr;     // the main form's catalog container; not owned
  TOnlineClient *Client = nullptr;            // the main online client; not owned
  TOnlineObjContainer *OnlineObjs = nullptr;  // the stored objects; not owned
  QWidget *MainForm = nullptr;                // owner of dialogs; not owned
};

class TCatalogViewer : public QObject {
 public:
  // A terminal's page: called with the window's page control, and with none when the
  // window goes.
  using TPageCallback = std::function<void(void *data, QTabWidget *pages)>;
  struct TNotifyEventObj {
    TCaseTabs *CaseTabs = nullptr;
    TPageCallback Callback;
    void *Data = nullptr;
  };

  explicit TCatalogViewer(TCatalogViewerServices services, QObject *owner = nullptr);
  ~TCatalogViewer() override;

  const TCatalogViewerServices &Services() const { return services_; }
  // The messenger's side, for this installation's contact list.
  TWayUp<TDirectoryContacts> Contacts{"TCatalogViewer.Contacts"};
  // What the directory offers follows the contact list.
  void ContactsChanged();
  TFormCatalogue *Form() const;
  TPhoneBookSync *PhoneBook() const { return phoneBook_.get(); }

  TFormCatalogue *EnsureForm();
  void ShowDirectory();
  void ShowElement(std::int32_t userID);
  void RegisterPageHandler(TCaseTabs *caseTabs, bool callNow, TPageCallback callback, void *data);
  void NotifyPageHandlers();
  void TabsSelectElement(TCaseTabs *caseTabs, TBaseElement *element, bool &handled, bool activate);
  void SyncPhoneBook();

  // None for catalogs of the main page.
  bool FindPageForCatalog(std::int32_t catalogID, TCaseTabs *&caseTabs) const;
  bool ShowElementsInPages(TDragBaseObj *target, bool checkFirst, bool execute);
  void ActionHandler(TAction *action, bool &handled, bool execute, TDragBaseObj *target);
  void OnAppEvent(TMessage &message);

  // Splitter positions the next window starts with.
  int LeftPanelWidth = 0;  // 0: the window's own
  int CommentHeight = 90;
  int PhoneBookHeight = 100;

  // The window's close: its layout is kept and the window forgotten.
  void FormClosed(TFormCatalogue *form);

 private:
  int GetPageIndex(TCaseTabs *caseTabs) const;
  void ShowCatalogPage(std::int32_t catalogID);
  void LinkClicked(TMessage &message);

  TCatalogViewerServices services_;
  QPointer<TFormCatalogue> form_;
  TOvantEvents *listener_ = nullptr;  // child
  TExActionList *actions_ = nullptr;  // shared, released at the end
  TOnlineObjInfo *phoneBookObject_ = nullptr;  // the container's
  std::unique_ptr<TPhoneBookSync> phoneBook_;
  std::vector<std::unique_ptr<TNotifyEventObj>> pageHandlers_;
};

// Installs the messenger's side into the viewer for its own lifetime, the viewer
// following its changes meanwhile. Both outlive it.
class TDirectoryContactsInstall {
 public:
  TDirectoryContactsInstall(TCatalogViewer &viewer, TDirectoryContacts &contacts);
  ~TDirectoryContactsInstall();
  TDirectoryContactsInstall(const TDirectoryContactsInstall &) = delete;
  TDirectoryContactsInstall &operator=(const TDirectoryContactsInstall &) = delete;

 private:
  TWayUpInstall<TDirectoryContacts> installed_;
  TDirectoryContacts &contacts_;
};

// The process-wide viewer; none before the contact window made it and after it went.
TCatalogViewer *CatalogViewer();

// Frame 9 of "CATALOG_MAIN" marked with frame 1 of "MARK_UNDER"; -1 without images.
int GetEditContactImageIndex();
