// TFormTerMain: the window of one market terminal: a top-level window with its own task
// bar entry whose MDI area holds the terminal's request windows. It owns the terminal
// model, signs it in at every user change, opens (and has repaired) the user's request
// database, shows the rights banner, keeps its placement in the terminal's profile and
// listens to the program's events. Hosted, it works on the program's online client,
// directory and registration; stand-alone, on its own.
//
// Life of the window:
//
//   made (hidden) --first sign-in--> shown --close button--> hidden --ShowAndActivate--> shown
//        \--database cannot be opened--> closed: the window goes, the program stays
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class TBaseCatContainer;
class TBaseCatalogClient;
class TBaseRequest;
class TBaseTerminal;
class TCaseTabs;
class TControlMenuLink;
class QTabWidget;
class TFrameCatalogTerminal;
class TForumBar;
class TFormChild;
class TFrameViewRequests;
class TIniFile;
class TOnlineClient;
class TOvantEvents;
class TRegContainer;
class TTerStatusBar;
class TTerMainCommands;
class TTerminalCommands;
class TTerminalKindUi;
class TTerminalWindowsHost;
class TTerminalWindowsLink;
class TTrader;
class TWindowBar;
struct TMessage;

// Rights states of the banner.
inline constexpr int kRightsFull = 0;
inline constexpr int kRightsLimited = 2;
inline constexpr int kRightsBlocked = 3;

class TFormTerMain : public QMainWindow {
 public:
  // The model of a kind; CreateTerminalOfKind unless a test gives its own.
  using TTerminalFactory = std::function<std::unique_ptr<TBaseTerminal>(const QString &kindName)>;

  // What the stand-alone window connects with.
  struct TStandAloneSettings {
    QString Host = QStringLiteral("127.0.0.1");
    std::uint16_t Port = 12800;
    // The value of the program's demo password setting; no password is built in here.
    QString DemoPassword;
    // The password a trader signs in with; the demo password where it gives none.
    std::function<QString(const TTrader &trader)> PasswordOf;
    // The server keys pinned on first use.
    QString KeyPinsFile;
  };

  // Hosted: the program's services, which outlive the window.
  TFormTerMain(const QString &kindName, TRegContainer &registration, TBaseCatalogClient &catalogs,
               TOnlineClient &online, TTerminalFactory factory = {});
  // Stand-alone: kind "unknown", with services of its own.
  explicit TFormTerMain(TStandAloneSettings settings, TTerminalFactory factory = {});
  ~TFormTerMain() override;

  bool Hosted() const { return hosted_; }
  const QString &KindName() const { return kindName_; }
  TBaseTerminal &Terminal() const { return *terminal_; }
  // False only while the window goes.
  bool HasTerminal() const { return terminal_ != nullptr; }
  TTerminalKindUi &KindUi() const { return *kindUi_; }
  TRegContainer &Registration() const { return *registration_; }
  TOnlineClient &Online() const { return *online_; }
  QMdiArea *MdiArea() const { return mdiArea_; }
  QMenu *WindowMenu() const { return windowMenu_; }
  TWindowBar *WindowBar() const { return windowBar_.get(); }
  TForumBar *ForumBar() const { return forumBar_.get(); }
  TTerStatusBar *StatusBar() const { return statusBar_; }
  QLabel *RightsBanner() const { return pRights_; }
  // The menus', the pop-up menu's and the tool bar's commands, and the window as they see it.
  TTerminalCommands &Commands() const { return *commands_; }
  TTerMainCommands &CommandHost() const { return *commandHost_; }
  QMenu *RequestPopupMenu() const { return popupMenu_; }
  // The information links of the pop-up menu's and the menu bar's "Информация" items,
  // from the settings catalog's item named after the kind.
  TControlMenuLink &InfoLinks() const { return *infoLinks_; }
  // The catalog pickers' container of this window: its favourites are the user's, read
  // from and kept in the terminal's profile.
  TBaseCatContainer *CatViewContainer() const { return catViewContainer_; }

  // The sign-in handler goes to the registration, called at once when somebody is signed
  // in already; the window takes it out when it goes.
  void RegisterSignIn();
  // The sign-in handler: another user's terminal in this window.
  void UserChanged(TTrader *trader);
  // Shown when hidden, restored when minimised, else brought to the front.
  void ShowAndActivate();
  // Called when a database could not be opened: the window closes and is freed, the rest
  // of the program goes on. Set by the launcher to forget the window.
  std::function<void(TFormTerMain *window)> OnTerminalClosed;
  // The saved windows of a signed-in user: by default the window set's file, restored as
  // the terminal's options say (at once, after the restore dialog, or the posted-requests
  // view instead). Unset: an own-requests window opens instead.
  std::function<void(TFormTerMain &window)> RestoreWindows;
  // Keeps the list of open windows for the next start; run when the program closes
  // everything. By default the window set's file; unset: nothing is kept.
  std::function<void(TFormTerMain &window)> SaveWindows;
  // The window as its saved window set sees it.
  TTerminalWindowsHost &WindowsHost();

  // --- rights
  int RightsState() const { return rightsState_; }
  int GetRightsState() const;
  void UpdateRightsState(bool onlyShow);
  // False while the banner shows: nothing may be posted, changed, prolonged or withdrawn.
  bool RequestCommandsAllowed() const { return rightsState_ == kRightsFull; }
  // Re-evaluates the request commands of the menus, the pop-up menu and the tool bar.
  void OnInvalidateCommands();

  // --- services to the commands and the views
  // Kind 0 own requests, 1 posted, 2 archive; size and position left out take the
  // defaults, and a window without a position opens maximised when it is the only one
  // and the user keeps them so. The view takes the state lines; a caption given stays the
  // window's while the view shows what it was given with.
  TFormChild *OpenChildWindow(std::uint8_t kind, const QString &caption = QString(),
                              std::optional<QSize> size = std::nullopt,
                              std::optional<QPoint> position = std::nullopt,
                              const QStringList &stateLines = {});
  // The request frame of the active request window; none when there is none.
  TFrameViewRequests *CurrentFrame() const;
  void CloseAllChildren();
  // The child tells the window it goes.
  void ChildClosing(TFormChild *child);
  int ChildCount() const;
  // The help page of the control and object, from the terminal's help file.
  void ShowHelp(QObject *control, QObject *object);
  // The external calculator of the options with the parameters; the kind's own when none,
  // opened on the request (the current one of the caller) or on nothing.
  void RunCalculator(const QString &parameters, TBaseRequest *request = nullptr);
  void ShowMessageDialog(const QString &caption, const QString &text);
  // The new-request window: mode 0 new, 1 a copy of the request, 2 its change. None when
  // the kind gives no new-request frame.
  QWidget *OpenRequestEditor(int mode, TBaseRequest *request);
  // The command to the contact window; failed answers are told in a dialog.
  void SendToContactWindow(std::uint32_t message, std::int32_t wParam, std::int32_t lParam);
  // The terminal's page in the directory window's page control; none takes it away.
  void AddCatalogTab(QTabWidget *pages);
  QWidget *CatalogSheet() const { return catalogSheet_; }
  // The terminal's catalog tabs, made from its kind's reference tabs on first use.
  TCaseTabs &CaseTabs();
  void AddForumButtons();
  void RefreshForumBar();
  void ShowStatusText(const QString &text);
  // The terminal's counts of active requests, today's and all, by sender, in the program's
  // comment window; nothing without the program around.
  void ShowStatistics();
  // The window's keys of the terminal's profile; read only while a sign-in loads it.
  void LoadSaveWindowState(TIniFile &ini, bool load);

  // A message dialog's modal answer; a test answers it without showing it.
  std::function<void(const QString &caption, const QString &text)> OnShowMessage;

 protected:
  void closeEvent(QCloseEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  // A window left mostly outside the area by the area's own placing comes inside.
  void KeepInsideArea(QMdiSubWindow &child) const;
  void FormCreate();
  void BuildWindow();
  bool OpenDatabase();
  void OnAppEvent(QObject *sender, TMessage &message);
  void CloseTerminal();
  void SetupStandAloneClient();
  // The window's commands and services for the frame's buttons, hints and changes.
  void ConnectFrame(TFrameViewRequests &frame);
  void CloseRestoreDialog();
  // What the directory page and the information links ask of the terminal; made on first
  // use.
  TFrameCatalogTerminal &CatalogLink();
  void RebuildInfoLinks();

  bool hosted_ = true;
  QString kindName_;
  TTerminalFactory factory_;
  TStandAloneSettings standAlone_;
  // Owned in the stand-alone mode only; the references point at them then.
  std::unique_ptr<TOnlineClient> ownOnline_;
  std::unique_ptr<TBaseCatalogClient> ownCatalogs_;
  std::unique_ptr<TRegContainer> ownRegistration_;
  TOnlineClient *online_ = nullptr;
  TBaseCatalogClient *catalogs_ = nullptr;
  TRegContainer *registration_ = nullptr;
  int signInKey_ = 0;

  std::unique_ptr<TBaseTerminal> terminal_;
  std::unique_ptr<TTerminalKindUi> kindUi_;
  std::unique_ptr<TWindowBar> windowBar_;
  std::unique_ptr<TForumBar> forumBar_;
  std::unique_ptr<TOvantEvents> events_;
  std::unique_ptr<TTerminalWindowsLink> windowsLink_;

  QMdiArea *mdiArea_ = nullptr;
  QMenu *windowMenu_ = nullptr;
  QToolBar *toolBar_ = nullptr;
  QLabel *pRights_ = nullptr;
  QWidget *panelBar_ = nullptr;
  QWidget *pnlTerminals_ = nullptr;
  QWidget *forumPanel_ = nullptr;
  TTerStatusBar *statusBar_ = nullptr;
  QMenu *popupMenu_ = nullptr;
  TBaseCatContainer *catViewContainer_ = nullptr;  // a child, unbound before the terminal goes
  // The commands go before the host they ask.
  std::unique_ptr<TTerMainCommands> commandHost_;
  std::unique_ptr<TTerminalCommands> commands_;

  std::unique_ptr<TCaseTabs> caseTabs_;
  std::unique_ptr<TFrameCatalogTerminal> catalogLink_;
  std::unique_ptr<TControlMenuLink> infoLinks_;
  QPointer<QWidget> catalogSheet_;  // owned by the directory window's page control
  QPointer<QWidget> requestEditor_;  // the latest new-request window
  int rightsState_ = kRightsFull;
  bool childMaximized_ = true;
  bool settingsLoading_ = false;
  bool closed_ = false;
  bool resourcesAcquired_ = false;
};
