// TFormContact, the program's visible window: the narrow contact list docked at the
// right screen edge with the own status on top, the contact tree, the hot-bar place and
// the menus "Меню" and "Открыть" from which the other windows open. It owns the contact
// list, the message manager and the history window of the signed-in user, keeps its
// placement and options in the user's settings and answers the contact window messages.
//
//   created hidden (first user change) --PrepareLogin--> signed in
//     --LoadWindowSettings--> shown or hidden by the settings --ShowContacts / SetShown-->
//     a user change keeps it; only the main form's end frees it
#pragma once

#include "messenger/UnitMessengerLinks.h"
#include "shell/UnitFormContactMessages.h"

#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QToolButton;
class TAddBtnController;
class TBaseCatContainer;
class TBaseCatalogClient;
class TCatalogViewer;
class TDirectoryContactsAdapter;
class TCatalogUsers;
class TContactList;
class TContactTreeView;
class TFindContacts;
class TFocusController;
class TFormContactHotBar;
class TFormHistory;
class TMousePosChecker;
class TMsgManager;
class TMsgManagerView;
class TOptionsWiring;
class TOnlineClient;
class TOnlineObjContainer;
class TOvantEvents;
class TTransparencyController;
struct TMessage;

// The window's default bounds in a work area: as wide as it is, 60 % of the area's
// height, at the right edge and centred vertically.
QRect ContactDefaultPlacement(const QRect &workArea, int width);

// Caption and colour (true: red) of the status button for the own presence index.
QString StatusButtonCaption(int index);
bool StatusButtonIsRed(int index);

class TFormContact : public QWidget, public TContactWindowLink {
 public:
  struct TServices {
    TOnlineClient *Client = nullptr;            // not owned
    TBaseCatalogClient *Catalogs = nullptr;     // not owned
    TCatalogUsers *Users = nullptr;             // not owned
    TOnlineObjContainer *OnlineObjs = nullptr;  // not owned
    TBaseCatContainer *CatContainer = nullptr;  // not owned
    // The main form's close-all; true when everything closed.
    std::function<bool(bool keepContactWindow)> CloseAll;
    // Ends the program once a close-all succeeded.
    std::function<void()> Terminate;
    // The sign-in, the change of user's login window.
    std::function<void()> RunSignIn;
    std::function<void()> ShowChangeUser;
  };
  explicit TFormContact(TServices services);
  ~TFormContact() override;

  TContactList &ContactList() const { return *contactList_; }
  TFormHistory &History() const { return *history_; }
  TMsgManager &MsgManager() const { return *msgManager_; }
  TContactTreeView *ContactsTree() const { return contactsTree_; }
  // The contact search panel, null until the first search.
  TFindContacts *ContactSearch() const { return contactSearch_; }
  TFormContactMessages &Messages() { return messages_; }
  // The directory's owner, made with the window and kept to the end.
  TCatalogViewer *CatalogViewer() const { return catalogViewer_.get(); }
  TDirectoryContactsAdapter &DirectoryContacts() const { return *directoryContacts_; }
  TFormContactHotBar &HotBar() const { return *hotBar_; }

  void PrepareLogin();
  void ShowContacts();
  bool IsShown() const;
  bool IsStayOnTop() const;
  void SetShown(bool show);
  QRect GetDefaultPlacement() const;
  // What a default window is wide in the desktop's font.
  int DefaultWidth() const;
  void ResetPlacement();
  void SaveWindowSettings();
  void LoadWindowSettings();
  void SetStayOnTop(bool value);
  void SetTransparent(bool value);
  void SetActiveOpacity(int percent);
  void SetInactiveOpacity(int percent);
  void SetMinimizeButton(bool value);
  bool MinimizeButton() const;
  void SetMenuByOneClick(bool value);
  bool MenuByOneClick() const { return menuByOneClick_; }
  void SetAllowUnreadNotices(bool value);
  // Whether any forum has new notices, from the forums' catalog; the tray follows.
  void RefreshForumNews();
  void SetAutoRestore(bool value);
  bool AutoRestore() const { return autoRestore_; }
  bool GetSoundOn() const;
  void SetSoundOn(bool on);
  void UpdateOwnStatus();
  void UpdateLinkLabel();
  int LinkLabelMode() const { return linkLabelMode_; }
  QString GetSettingUrl(const QString &setting, const QString &tag) const;
  QString GetWebProfileUrl() const;
  QString GetPortfolioUrl() const;
  static QString GetPlatformList();
  void ChangeUser();
  // The About box, and the support mail to the service's support address.
  void ShowAboutBox();
  // The same box with another product's site, title, picture and version line (a
  // terminal's); its links still lead to the program's options and support mail.
  void ShowAboutBox(const QString &site, const QString &product, const QString &picture,
                    const QString &versionFormat);
  void SendSupportReport();
  void AutoHide();

  // The menus before they open; fromButton: opened from the window's own button, else
  // from the tray icon or as a submenu.
  QMenu *PopupMenuMain() const { return popupMenuMain_; }
  QMenu *PopupMenuOpen() const { return popupMenuOpen_; }
  QMenu *PopupMenuStatus() const { return popupMenuStatus_; }
  QMenu *PopupMenuInfoUser() const { return popupMenuInfoUser_; }
  void PopupMenuMainPopup(bool fromButton);
  void PopupMenuOpenPopup(bool fromButton);
  void PopupMenuInfoUserPopup(bool ownUser);
  // Points the named actions at the contact (or the signed-in user) and binds their items.
  void BindInfoUserActions(bool ownUser);
  void OnMenuItemClick(QObject *sender);
  void ShowContactSearch();
  void OnChangeStatus(QObject *sender);
  // The menu item of that name in the window's menus and their copies; null if none.
  QAction *FindMenuItem(const QString &name) const;

  // TContactWindowLink
  void RefreshWindow() override;
  void UpdateMenus() override;
  void SaveSettings() override;
  const TSyncTags *InformWhenOnline() const override;

 protected:
  bool event(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void changeEvent(QEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void BuildWindow();
  void BuildMenus();
  QAction *AddItem(QMenu *menu, const char *name, const QString &caption);
  void CopyItems(QMenu *source, QMenu *target, const char *suffix);
  void PopupFromButton(QMenu *menu, QToolButton *button);
  void HandleEvent(TMessage &message);
  void DisplayChanged();
  void DeleteContact();
  void AddFocusedToContacts();
  void PanelStatMenuResize();

  TServices services_;
  TFormContactMessages messages_;
  int closingMenuCounter_ = 0;
  int linkLabelMode_ = 0;
  bool allowUnreadNotices_ = true;
  bool forumsHaveNews_ = false;
  bool autoRestore_ = false;
  bool menuByOneClick_ = false;
  bool menuFromButton_ = false;
  // Declared first, freed last: the list and the tree point into it.
  std::unique_ptr<TFormHistory> history_;
  std::unique_ptr<TContactList> contactList_;
  std::unique_ptr<TMsgManager> msgManager_;
  std::unique_ptr<TMsgManagerView> msgManagerView_;  // freed before the manager
  std::unique_ptr<TDirectoryContactsAdapter> directoryContacts_;
  std::unique_ptr<TCatalogViewer> catalogViewer_;  // freed before the adapter it uses
  std::unique_ptr<TFormContactHotBar> hotBar_;  // before the list it answers from goes
  // The options dialog's way up; the dialog closes with it, before the list goes.
  std::unique_ptr<TOptionsWiring> optionsWiring_;
  TContactTreeView *contactsTree_ = nullptr;  // child
  TFindContacts *contactSearch_ = nullptr;    // child
  QFrame *brdPanel1_ = nullptr;               // child
  QToolButton *spbStatus_ = nullptr;          // child
  QLabel *lUsName_ = nullptr;                 // child
  QLabel *linkLabel_ = nullptr;               // child
  QWidget *pHotBar_ = nullptr;                // child
  QWidget *panelMenu_ = nullptr;              // child
  QToolButton *bMenu_ = nullptr;              // child
  QToolButton *bOpenPhone_ = nullptr;         // child
  QToolButton *bOpen_ = nullptr;              // child
  QMenu *popupMenuMain_ = nullptr;            // child
  QMenu *popupMenuOpen_ = nullptr;            // child
  QMenu *popupMenuStatus_ = nullptr;          // child
  QMenu *popupMenuInfoUser_ = nullptr;        // child
  QMenu *mainOpenSubmenu_ = nullptr;          // child
  QMenu *mainStatusSubmenu_ = nullptr;        // child
  TMousePosChecker *edgeWatcher_ = nullptr;   // child, made on first use
  TFocusController *focusController_ = nullptr;              // child
  TTransparencyController *transparencyController_ = nullptr;  // child
  TAddBtnController *addBtnController_ = nullptr;            // child
  TOvantEvents *events_ = nullptr;                           // child
};
