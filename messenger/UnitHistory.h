// TFormHistory: the one history window of the run, with its two pages (the messages and
// the forums), its tab placement and its settings. It owns the signed-in user's history
// database and opens it at every sign-in.
#pragma once

#include "core/UnitWayUp.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class QAction;
class QMenu;
class QTabBar;
class QTabWidget;
class TBaseElement;
class TTerStatusBar;
class UserHistoryDatabase;

class TBaseCatContainer;
class TContactList;
class TControlNotepad;
class TFrameViewMsg;
class TMsgController;
class TNoteHotMenus;

class TProgressReport;

// The forums page: the forum windows come above the messenger and fill it once the
// program installs them.
class TForumsPageLink {
 public:
  virtual ~TForumsPageLink() = default;
  // The forum (0: the current one, -1: with the subscription drop-down) and its notices
  // of one author (none: everyone's).
  virtual void ShowForums(std::int32_t forumId, TBaseElement *author) = 0;
  virtual void PageShown() = 0;
  virtual void WindowClosing() = 0;
};

class TFormHistory : public QWidget {
 public:
  // Page tab positions as stored in HistTabPosition.
  enum TTabPosition { tpTop = 0, tpBottom = 1, tpLeft = 2, tpRight = 3 };
  static constexpr int kMsgPage = 0;
  static constexpr int kNoticePage = 1;

  explicit TFormHistory(QWidget *parent = nullptr);
  ~TFormHistory() override;

  UserHistoryDatabase &Database() const { return *database_; }
  // The user's notes live as long as this window.
  TControlNotepad &Notepad() const { return *notepad_; }
  // Takes the contact window's list once: the user's database opens at each of its sign-ins
  // and this window's settings are read and written with the list's. The list must stay
  // until this window goes, or be detached with nullptr first.
  void AttachContactList(TContactList *list);
  // Called at every sign-in with the signed-in user's id.
  bool OpenUserDatabase(std::int32_t userId);
  void MigrateUserDatabase();

  void ShowWindow();
  void ShowMessagesPage(TBaseElement *element, bool withSearch, const QString &searchText);
  // The messages page's view, made on first need; none before.
  TFrameViewMsg *MessageView() const { return msgView_; }
  TFrameViewMsg *EnsureMessageView();
  // The recent and favourite elements of this window's pickers; kept in the settings.
  TBaseCatContainer *ElementContainer();
  void ShowForumsPage(std::int32_t forumId, TBaseElement *element);
  TWayUp<TForumsPageLink> ForumsPage{"TFormHistory.ForumsPage"};
  TProgressReport *ForumsStatus() const;

  void SaveSettings();
  void LoadSettings();
  void SetSortDescending(bool descending);
  bool SortDescending() const { return sortDescending_; }
  void SetShowEllipsis(bool show);
  bool ShowEllipsis() const { return showEllipsis_; }
  // Tabs at the left and right are drawn by the window itself, with upright captions.
  void SetTabPosition(int position);
  int GetTabPosition() const { return tabPosition_; }
  bool OwnerDrawTabs() const;

  QWidget *lToMargin = nullptr;
  QTabWidget *PageControl = nullptr;
  QWidget *tabMsg = nullptr;
  QWidget *tabNotice = nullptr;
  QMenu *PMenuTabs = nullptr;
  QAction *NtpTop = nullptr;
  QAction *NtpBottom = nullptr;
  QAction *NtpLeft = nullptr;
  QAction *NtpRight = nullptr;
  TTerStatusBar *StatusBar = nullptr;

 protected:
  void showEvent(QShowEvent *event) override;
  void changeEvent(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  class TPageTabBar;

  void PageControlChange();
  void PMenuTabsPopup();
  void OnTabsAlignClick(QAction *item);
  void LoadPageImages();

  std::unique_ptr<UserHistoryDatabase> database_;
  std::unique_ptr<TControlNotepad> notepad_;  // goes before the database it holds
  std::unique_ptr<TNoteHotMenus> noteMenus_;  // the notes in the hot bar's menus
  TPageTabBar *tabBar_ = nullptr;  // owned by PageControl
  int tabPosition_ = tpTop;
  bool sortDescending_ = false;
  bool showEllipsis_ = false;
  std::int64_t creationTime_ = 0;
  bool holdsImages_ = false;
  TMsgController *msgController_ = nullptr;
  TFrameViewMsg *msgView_ = nullptr;           // owned by tabMsg
  TBaseCatContainer *elementContainer_ = nullptr;  // owned as a Qt child
  TContactList *contactList_ = nullptr;  // not owned  // the shared store, held while this window lives
};
