/*
 * Assembles a terminal's main window from its terminal object, commands, MDI area and bars, and
 * moves the whole to another user at sign-in. A hosted window borrows the registration, catalogues
 * and online client, while a stand-alone one makes and owns them. UserChanged saves the old
 * profile, closes the windows, opens the database, loads the new profile and brings windows back,
 * in that order. OnAppEvent takes in changes of rights, settings and forums. The destructor takes
 * everything apart by hand, because views depend on the terminal and the terminal on the clients.
 */
#include "terminal/widgets/UnitFormTerMain.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitBaseCatView.h"
#include "catalogs/UnitCaseTabs.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogForums.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitControlMenuLink.h"
#include "catalogs/UnitEditGroupElements.h"
#include "catalogs/UnitFrameCatalogTerminal.h"
#include "connection/UnitIdBaseClient.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitProxyInfo.h"
#include "connection/UnitRegContainer.h"
#include "connection/UnitServerKeyPins.h"
#include "controls/UnitResImages.h"
#include "core/SDK/IniFiles.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/UnitOvantHandler.h"
#include "core/UnitProgressReport.h"
#include "core/widgets/UnitExDialogs.h"
#include "core/widgets/UnitProgressDisplay.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitTerminalBridge.h"
#include "terminal/UnitTerminalKinds.h"
#include "terminal/UnitTerminalOptions.h"
#include "terminal/widgets/UnitFormChild.h"
#include "terminal/widgets/UnitFormRestoreTerminalWindows.h"
#include "terminal/widgets/UnitForumBar.h"
#include "terminal/widgets/UnitFrameViewRequests.h"
#include "terminal/widgets/UnitTerMainCommands.h"
#include "terminal/widgets/UnitTerminalBar.h"
#include "terminal/widgets/UnitTerminalCommands.h"
#include "terminal/widgets/UnitTerminalKindUi.h"
#include "terminal/widgets/UnitTerminalServices.h"
#include "terminal/widgets/UnitTerminalWindowsLink.h"
#include "terminal/widgets/UnitWindowBar.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <vector>

namespace {

// The banner asks for the sign-in when clicked.
class TRightsBanner : public QLabel {
 public:
  using QLabel::QLabel;
  // May stay unset; a click is then just the label's own.
  std::function<void()> OnClick;

 protected:
  void mousePressEvent(QMouseEvent *event) override {
    QLabel::mousePressEvent(event);
    if (OnClick) GuardBoundary("TFormTerMain.pRightsClick", OnClick, this);
  }
};

// Makes the terminal when the constructor was given no factory.
std::unique_ptr<TBaseTerminal> DefaultTerminal(const QString &kindName) {
  return CreateTerminalOfKind(kindName);
}

}  // namespace

TFormTerMain::TFormTerMain(const QString &kindName, TRegContainer &registration,
                           TBaseCatalogClient &catalogs, TOnlineClient &online,
                           TTerminalFactory factory)
    : QMainWindow(nullptr), hosted_(true), kindName_(kindName), factory_(std::move(factory)),
      online_(&online), catalogs_(&catalogs), registration_(&registration) {
  FormCreate();
}

TFormTerMain::TFormTerMain(TStandAloneSettings settings, TTerminalFactory factory)
    : QMainWindow(nullptr), hosted_(false), kindName_(QStringLiteral("unknown")),
      factory_(std::move(factory)), standAlone_(std::move(settings)) {
  ownOnline_ = std::make_unique<TOnlineClient>();
  ownCatalogs_ = std::make_unique<TBaseCatalogClient>();
  // The registration keeps this raw pointer in its look-up function, so the registration has to be
  // destroyed before the catalogues, as the destructor does.
  TBaseCatalogClient *catalogs = ownCatalogs_.get();
  ownRegistration_ = std::make_unique<TRegContainer>([catalogs](std::int32_t id) {
    // An id that is not found, or belongs to something other than a user, gives null.
    return dynamic_cast<TUserElement *>(catalogs->FindElement(id, cidUsers));
  });
  online_ = ownOnline_.get();
  catalogs_ = ownCatalogs_.get();
  registration_ = ownRegistration_.get();
  // Comes before FormCreate, which hands the online client to the terminal.
  SetupStandAloneClient();
  FormCreate();
  // Its own registration: every sign-in reaches the window.
  RegisterSignIn();
}

TFormTerMain::~TFormTerMain() {
  GuardBoundary("TFormTerMain.FormDestroy", [this] {
    // Taken out first, so that no sign-in reaches a window that is half taken apart.
    if (signInKey_ != 0 && registration_) registration_->RemoveChangeHandler(signInKey_);
    signInKey_ = 0;
    // OnAppEvent uses the terminal and the forum bar, so the object that calls it goes before
    // them.
    events_.reset();
    CloseRestoreDialog();
    // The new-request window and the request windows work on the terminal: they go
    // before it, not with the window's other children after it.
    delete requestEditor_.data();
    for (QMdiSubWindow *window : mdiArea_->subWindowList()) {
      // Closed before it is deleted, so that the child's close handling runs while the terminal
      // and the window bar still exist.
      window->close();
      delete window;
    }
    // A window closed by the user leaves the area's list at once but is freed only by the
    // event loop; it goes now, before the terminal its view is registered with.
    std::vector<QPointer<QMdiSubWindow>> closed;
    for (QMdiSubWindow *window : mdiArea_->findChildren<QMdiSubWindow *>())
      closed.emplace_back(window);
    // Deleting one window may take another of the list with it; the guarded pointer is then null
    // and the delete does nothing.
    for (const QPointer<QMdiSubWindow> &window : closed) delete window.data();
    // Has to happen while the window bar and the picker container exist, as the profile handlers
    // read both. An id of 0 means that no user was set and there is no profile to write.
    if (terminal_->UserId() != 0) terminal_->SaveProfile();
    // These handlers hold a pointer to this window and use members freed below, so they are
    // cleared before the terminal goes.
    terminal_->OnProfile = nullptr;
    terminal_->Options().OnTakeElements = nullptr;
    terminal_->OnOptionsLoaded = nullptr;
    terminal_->OnShowMessage = nullptr;
    terminal_->SetClient(nullptr);
    windowBar_.reset();
    forumBar_.reset();
    delete catalogSheet_.data();
    infoLinks_.reset();
    catalogLink_.reset();
    caseTabs_.reset();
    terminal_.reset();
    // The container is freed with the window's other children, later than the catalogues a
    // stand-alone window owns, so its pointer to them is cleared here.
    catViewContainer_->SetCatalogClient(nullptr);
    windowsLink_.reset();
    if (!hosted_) {
      // Ends the connection before the objects around it are freed. A hosted window leaves all
      // three to their owner.
      ownOnline_->Shutdown();
      ownRegistration_.reset();
      ownCatalogs_.reset();
      ownOnline_.reset();
    }
  }, this);
  // Stands outside the guarded block, so that an error during the teardown does not skip the
  // release.
  if (resourcesAcquired_) ReleaseResourceImages();
  ReleaseLog();
}

void TFormTerMain::SetupStandAloneClient() {
  AcquireLog();
  // An empty file name leaves the client's KeyPins as they are.
  if (!standAlone_.KeyPinsFile.isEmpty())
    ownOnline_->KeyPins = std::make_shared<TServerKeyPins>(standAlone_.KeyPinsFile);
  TIdBaseClient *server = ownOnline_->AddClient();
  server->SetHost(standAlone_.Host);
  server->SetPort(standAlone_.Port);
  server->SetProxy(TProxyInfo{});
}

// Both constructors end up here, and the order matters. The status bar comes before the terminal,
// which reports progress through it; the terminal comes before BuildWindow, whose commands and bar
// callbacks ask for its options; the info links and the forum bar need the commands and the panel
// that BuildWindow makes.
void TFormTerMain::FormCreate() {
  // A stand-alone window has taken the log in SetupStandAloneClient already. Each window acquires
  // it once, to match the single release in the destructor.
  if (hosted_) AcquireLog();
  AcquireResourceImages();
  resourcesAcquired_ = true;
  resize(909, 686);
  setMinimumSize(645, 490);

  statusBar_ = new TTerStatusBar(this);
  setStatusBar(statusBar_);

  terminal_ = factory_ ? factory_(kindName_) : DefaultTerminal(kindName_);
  // A kind name that the factory has set is kept.
  if (terminal_->KindName().isEmpty()) terminal_->SetKindName(kindName_);
  terminal_->SetCatalogClient(catalogs_);
  terminal_->SetProgressReport(statusBar_->Container()->GetReport(0));
  statusBar_->Container()->SelectReport(0);
  kindUi_ = TTerminalKindUi::CreateForKind(kindName_);
  kindUi_->PrepareTerminal(*terminal_);
  // The window's pickers share one container. Its favourite and recent elements are the
  // signed-in user's: given to it as the profile is read at every sign-in, and taken back
  // whenever the profile is written.
  catViewContainer_ = new TBaseCatContainer(this);
  catViewContainer_->SetCatalogClient(catalogs_);
  catViewContainer_->UseProgramImages();
  catViewContainer_->OnHelp = [this](QObject *sender) { ShowHelp(sender, nullptr); };
  terminal_->Options().OnTakeElements = [this](QString &ownElements, QString &hotElements) {
    catViewContainer_->GetFavoritesRefText(ownElements);
    catViewContainer_->GetRecentRefText(hotElements);
  };
  terminal_->OnProfile = [this](TBaseTerminal *, TIniFile &ini, bool loading) {
    if (loading) {
      const TTerminalOptions &options = terminal_->Options();
      catViewContainer_->SetFavoritesRefText(options.OwnElements);
      catViewContainer_->SetRecentRefText(options.HotElements);
    }
    LoadSaveWindowState(ini, loading);
  };
  terminal_->OnShowMessage = [this](const QString &text) {
    ShowMessageDialog(QStringLiteral("Внимание"), text);
  };
  terminal_->SetClient(online_);

  BuildWindow();
  setWindowTitle(terminal_->Options().Title);
  setObjectName(kindName_ + QStringLiteral("TerminalMainForm"));
  if (hosted_) {
    QIcon icon;
    LoadResIcon(icon, kindName_.toUpper() + QStringLiteral("TERMINAL"));
    if (!icon.isNull()) setWindowIcon(icon);
  }
  if (const QScreen *screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Centred on the primary screen but at least 10 from the left and the top. An area 1920 wide
    // starting at 0 gives (1920 - 909) / 2 = 505; one 900 wide gives -4, so 10 is used.
    move(std::max(10, area.x() + (area.width() - width()) / 2),
         std::max(10, area.y() + (area.height() - height()) / 2));
  }

  infoLinks_ = std::make_unique<TControlMenuLink>();
  infoLinks_->SetMenuItems({commands_->Item(QStringLiteral("miInfoLink")),
                            commands_->Item(QStringLiteral("pMainInfo"))});
  infoLinks_->SetTerminal(&CatalogLink());
  RebuildInfoLinks();

  forumBar_ = std::make_unique<TForumBar>(forumPanel_);
  forumBar_->SetImageIndex(GetResImageIndex(QStringLiteral("FORUM_IMAGES"), 0));
  const QString forums = QStringLiteral("%1-Форумы").arg(QStringLiteral("Ворсилон"));
  if (TForumSpeedButton *main = forumBar_->AddButton(forums, QString(), true, nullptr, 0))
    main->setToolTip(forums);
  AddForumButtons();
  RefreshForumBar();

  // The terminal's periodic clean-up of expired requests.
  auto *halfHour = new QTimer(this);
  halfHour->setObjectName(QStringLiteral("TimerHalfHour"));
  // 1800000 milliseconds are 30 minutes. The timer runs from the start, and until a user is set
  // its handler does nothing.
  halfHour->setInterval(1800000);
  connect(halfHour, &QTimer::timeout, this, [this] {
    GuardBoundary("TFormTerMain.TimerHalfHourTimer", [this] {
      if (terminal_->UserId() != 0) terminal_->CheckExpired();
    }, this);
  });
  halfHour->start();

  windowsLink_ = std::make_unique<TTerminalWindowsLink>(*this);
  // Both functions can be replaced or emptied from outside. UserChanged and OnAppEvent test them
  // before the call, and without RestoreWindows a sign-in opens a single window.
  RestoreWindows = [](TFormTerMain &window) { LoadTerminalWindows(window.WindowsHost()); };
  SaveWindows = [](TFormTerMain &window) { SaveTerminalWindows(window.WindowsHost()); };

  // Made after the bars and links, so that the first application event finds everything OnAppEvent
  // uses.
  events_ = std::make_unique<TOvantEvents>();
  events_->OnEvent = [this](QObject *sender, TMessage &message) { OnAppEvent(sender, message); };
  kindUi_->PrepareWindow(*this);
  OnInvalidateCommands();
}

void TFormTerMain::BuildWindow() {
  toolBar_ = addToolBar(QStringLiteral("ToolBar1"));
  toolBar_->setObjectName(QStringLiteral("ToolBar1"));
  toolBar_->setMovable(false);
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

  auto *central = new QWidget(this);
  auto *layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto *banner = new TRightsBanner(central);
  banner->setObjectName(QStringLiteral("pRights"));
  banner->setFixedHeight(25);
  banner->setCursor(Qt::PointingHandCursor);
  banner->setAlignment(Qt::AlignCenter);
  QFont bold = banner->font();
  bold.setBold(true);
  bold.setPixelSize(13);
  banner->setFont(bold);
  banner->setStyleSheet(QStringLiteral("color: #ff00ff;"));
  banner->hide();
  // Without a registered host a click does nothing.
  banner->OnClick = [] {
    if (TTerminalWindowHost *host = TerminalWindowHost.Get()) host->RunSignIn();
  };
  pRights_ = banner;
  layout->addWidget(pRights_);
  mdiArea_ = new QMdiArea(central);
  mdiArea_->setObjectName(QStringLiteral("MDIClient"));
  // The stretch of 1 gives the MDI area all the height that the banner and the bottom row leave
  // over.
  layout->addWidget(mdiArea_, 1);
  auto *bottom = new QWidget(central);
  bottom->setObjectName(QStringLiteral("PanelBarBottom"));
  auto *bottomLayout = new QHBoxLayout(bottom);
  bottomLayout->setContentsMargins(0, 0, 0, 0);
  panelBar_ = new QWidget(bottom);
  panelBar_->setObjectName(QStringLiteral("PanelBar"));
  panelBar_->setMinimumHeight(24);
  pnlTerminals_ = new QWidget(bottom);
  pnlTerminals_->setObjectName(QStringLiteral("pnlTerminals"));
  pnlTerminals_->setFixedWidth(187);
  pnlTerminals_->hide();
  bottomLayout->addWidget(panelBar_, 1);
  bottomLayout->addWidget(pnlTerminals_);
  layout->addWidget(bottom);
  setCentralWidget(central);

  // The commands ask the MDI area from the start; the window bar's items join the Window
  // menu the commands fill.
  commandHost_ = std::make_unique<TTerMainCommands>(*this);
  commands_ = std::make_unique<TTerminalCommands>(*commandHost_, this);
  commands_->FillToolBar(toolBar_);
  const std::pair<const char *, const char *> kHints[] = {
      {"tbNew", "Добавить заявку"},
      {"tbModify", "Изменить заявку"},
      {"tbDelete", "Удалить заявку"},
      {"tbBack", "Снять заявку"},
      {"sbViewArhib", "Архив заявок/Выставленные заявки"},
      {"sbCalc", "Калькулятор"},
      {"tbExCalc", "Облигационный калькулятор"},
  };
  for (const auto &[name, hint] : kHints) {
    // The action is used directly, so a name added to the table must be that of an existing
    // command.
    QAction *action = commands_->Item(QString::fromLatin1(name));
    const QString text = QString::fromUtf8(hint);
    action->setToolTip(text);
    // The text is copied into the handler, which outlives this loop.
    connect(action, &QAction::hovered, this, [this, text] { ShowStatusText(text); });
  }
  toolBar_->addSeparator();
  forumPanel_ = new QWidget(toolBar_);
  forumPanel_->setObjectName(QStringLiteral("ForumBarPanel"));
  toolBar_->addWidget(forumPanel_);
  commands_->FillMenuBar(menuBar());
  // Request windows add their items to this menu, so it has to be known before the first of them
  // opens.
  windowMenu_ = commands_->Menu(QStringLiteral("miWindow"));
  popupMenu_ = new QMenu(this);
  commands_->FillPopupMenu(popupMenu_);
  commandHost_->SetPopupMenu(popupMenu_);

  windowBar_ = std::make_unique<TWindowBar>(mdiArea_, pnlTerminals_, panelBar_);
  windowBar_->OnChange = [this](QObject *) { OnInvalidateCommands(); };
}

void TFormTerMain::RegisterSignIn() {
  // Keeps the window at one handler however often this is called.
  if (signInKey_ != 0) return;
  // The registration may call after the window has gone; the guarded pointer is null then and the
  // call returns.
  const QPointer<TFormTerMain> self(this);
  signInKey_ = registration_->AddChangeHandler(false, [self](TTrader *trader) {
    if (!self) return;
    GuardBoundary("TFormTerMain.UserChanged", [&] { self->UserChanged(trader); }, self.data());
  });
  // Called here rather than by the registration at once: a first sign-in that closes the
  // terminal must find the key of the handler it takes out.
  if (registration_->TraderSet() && !registration_->Notifying())
    GuardBoundary(
        "TFormTerMain.UserChanged", [this] { UserChanged(registration_->ActiveTrader()); }, this);
}

TTerminalWindowsHost &TFormTerMain::WindowsHost() {
  return *windowsLink_;
}

// Deleting the dialog runs neither button's action, so no answer is stored and no window opens.
void TFormTerMain::CloseRestoreDialog() {
  // A question left open about the previous user's windows is no longer the user's.
  for (auto *dialog :
       findChildren<TFormRestoreTerminalWindows *>(QString(), Qt::FindDirectChildrenOnly))
    delete dialog;
}

void TFormTerMain::UserChanged(TTrader *trader) {
  // CloseTerminal leaves the handler registered when it runs inside a notification, so a further
  // sign-in can still arrive before the window is freed.
  if (closed_) return;
  ShowStatusText(QString());
  // Passing true updates just the display. A restart of the subscription here would still be for
  // the previous user.
  UpdateRightsState(true);
  // A sign-out while the demo user is already in place changes nothing; going on would close and
  // reopen his windows for no gain.
  if (!trader && terminal_->UserId() == TBaseTerminal::kDemoUserId) return;

  // Read before SetUser changes the id; it decides further down whether the window is shown.
  const bool first = terminal_->UserId() == 0;
  // Saved before SetUser, while the terminal still belongs to the previous user. The demo user's
  // profile is not saved at this point.
  if (terminal_->UserId() != 0 && terminal_->UserId() != TBaseTerminal::kDemoUserId)
    terminal_->SaveProfile();
  CloseRestoreDialog();
  CloseAllChildren();
  // A hosted window leaves the borrowed client connected.
  if (!hosted_) ownOnline_->Disconnect();

  // The registration decides who the user is, not the argument; with no active trader it is the
  // demo user.
  const std::int32_t userId = registration_->ActiveTrader() ? registration_->GetUserId()
                                                            : TBaseTerminal::kDemoUserId;
  terminal_->SetUser(userId);
  // Everything below works on the opened database, so a failure ends this terminal here.
  if (!OpenDatabase()) {
    CloseTerminal();
    return;
  }
  // Runs before the loader starts and before a window opens, so that neither takes up requests
  // whose time has run out.
  const int marked =
      terminal_->Bridge()->MarkExpired(QDateTime::currentSecsSinceEpoch(), rsActive, rsDeleted);
  if (marked > 0)
    WriteLog(QStringLiteral("Автоматически пометили %1 заявок. Истекло время актуальности.").arg(marked));

  // The profile load reaches LoadSaveWindowState through OnProfile, and this flag tells it that a
  // sign-in is under way and the placement applies. It is cleared outside the guarded call, so a
  // failed load does not leave it set.
  settingsLoading_ = true;
  GuardBoundary("TFormTerMain.LoadProfile", [this] { terminal_->LoadProfile(false); }, this);
  settingsLoading_ = false;
  terminal_->StartLoader();

  if (!hosted_) {
    // The demo password stays in use when there is no trader, no PasswordOf function or an empty
    // answer from it.
    QString password = standAlone_.DemoPassword;
    if (trader && standAlone_.PasswordOf) {
      const QString own = standAlone_.PasswordOf(*trader);
      if (!own.isEmpty()) password = own;
    }
    ownOnline_->SetUser(userId, password);
    if (trader) ownOnline_->SetOnlineKey(QStringLiteral("OnLine"));
  }
  // By now the profile has set the placement, so the window appears in its final position. Later
  // sign-ins do not show a window that the user has hidden.
  if (first) show();
  GuardBoundary("TFormTerMain.RestoreWindows", [this, userId] {
    // The demo user's windows are not saved at close-all, so there is no set of his to bring back
    // and one window opens instead.
    if (userId == 0 || userId == TBaseTerminal::kDemoUserId || !RestoreWindows)
      OpenChildWindow(0);
    else
      RestoreWindows(*this);
  }, this);
}

bool TFormTerMain::OpenDatabase() {
  TTerminalBridge *bridge = terminal_->Bridge();
  // Without a bridge there is no database, and the false makes UserChanged close the terminal.
  if (!bridge) return false;
  // A registered host does the opening itself and its answer is final; the message below belongs
  // to the case without a host.
  if (TTerminalWindowHost *host = TerminalWindowHost.Get()) return host->OpenDatabase(*bridge);
  if (bridge->Open()) return true;
  const QString text = bridge->LastError() + QStringLiteral(".\r\nПриложение закрывается.");
  WriteLog(text);
  ShowMessageDialog(QStringLiteral("Внимание"), text);
  return false;
}

void TFormTerMain::CloseTerminal() {
  // The program goes on without this terminal; the launcher makes a new one next time.
  WriteLog(QStringLiteral("Терминал \"%1\" закрыт: база данных терминала недоступна").arg(kindName_));
  // Makes UserChanged return at once from now on.
  closed_ = true;
  // Inside the registration's call the handler that runs may not be freed under it: then
  // the window's destruction, which the event loop runs later, takes it out.
  if (signInKey_ != 0 && !registration_->Notifying()) {
    registration_->RemoveChangeHandler(signInKey_);
    signInKey_ = 0;
  }
  hide();
  // Told while the window still exists; the event loop frees it afterwards, since callers up the
  // stack may still be using it.
  if (OnTerminalClosed) OnTerminalClosed(this);
  deleteLater();
}

void TFormTerMain::ShowAndActivate() {
  if (isHidden()) show();
  // raise() and activateWindow() do not bring back a minimised window, so it is restored first.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

// Gives full rights where there is nothing to check against, that is without a registration or a
// name for the right. With no trader signed in the rights are limited. Otherwise the trader's
// value decides: 30 is full, 20 limited, and another value such as 10 blocked.
int TFormTerMain::GetRightsState() const {
  if (!registration_) return kRightsFull;
  const QString right = terminal_->Options().KindWord;
  if (right.isEmpty()) return kRightsFull;
  const TTrader *trader = registration_->ActiveTrader();
  if (!trader) return kRightsLimited;
  switch (TRight(trader->Rights).GetValue(right)) {
    case 30: return kRightsFull;
    case 20: return kRightsLimited;
    default: return kRightsBlocked;
  }
}

// Acts on a change against the state kept in rightsState_. If the state is the same, a call with
// onlyShow refreshes the forum bar and one without it does nothing. After a real change the banner
// and the commands follow, and without onlyShow the subscription is restarted too.
void TFormTerMain::UpdateRightsState(bool onlyShow) {
  const int state = GetRightsState();
  if (state == rightsState_) {
    if (onlyShow) RefreshForumBar();
    return;
  }
  rightsState_ = state;
  RefreshForumBar();
  pRights_->setText(state == kRightsLimited ? QStringLiteral("Пользователь ограничен в правах")
                                            : QStringLiteral("Пользователь заблокирован"));
  // Switched before the commands are updated, because they go by whether the banner shows. With
  // full rights the text set above stays hidden.
  pRights_->setVisible(state != kRightsFull);
  OnInvalidateCommands();
  if (onlyShow) return;
  GuardBoundary("TFormTerMain.RestartSubscription", [this] {
    // An offline client or a busy terminal is left alone; only an idle terminal that is online is
    // reset and started again.
    if (online_->IsOnline() && !terminal_->IsBusy()) {
      terminal_->Reset();
      terminal_->Start();
    }
  }, this);
}

void TFormTerMain::OnInvalidateCommands() {
  // The window bar reports while the window is still being built.
  if (!commands_) return;
  // The commands hold back posting, changing, prolonging and withdrawing while the rights
  // banner shows.
  commands_->InvalidateCommands();
  commands_->Item(QStringLiteral("tbExCalc"))
      ->setVisible(!terminal_->Options().CalculatorProgram.isEmpty());
}

void TFormTerMain::RebuildInfoLinks() {
  infoLinks_->Rebuild();
  QAction *item = commands_->Item(QStringLiteral("miInfoLink"));
  // A hidden item needs no picture.
  if (!item->isVisible()) return;
  QIcon icon;
  if (TResourceImages *images = GetResourceImages())
    images->GetIcon(icon, QStringLiteral("TERMINAL_INFO"), 1);
  item->setIcon(icon);
}

void TFormTerMain::ShowStatusText(const QString &text) {
  // Can be called before the terminal is made and after it is gone; the text is dropped when there
  // is no report to take it.
  if (TProgressReport *report = terminal_ ? terminal_->ProgressReport() : nullptr)
    report->SetCaption(text);
}

// Serves both directions, so the keys and defaults of the loading half must match those of the
// saving half.
void TFormTerMain::LoadSaveWindowState(TIniFile &ini, bool load) {
  const TTerminalOptions &options = terminal_->Options();
  const QString main = options.GetSectionPrefix() + QStringLiteral("MAIN");
  const QString form = options.GetSectionPrefix() + QStringLiteral("MAINFORM");
  TTerminalBar *terminalBar = windowBar_->TerminalBar();
  if (load) {
    // The placement is the user's at sign-in; the options dialog's rereads leave it.
    if (!settingsLoading_) return;
    windowBar_->SetShown(ini.ReadBool(main, QStringLiteral("ShowWndToolBar"), true));
    childMaximized_ = ini.ReadBool(main, QStringLiteral("ChildMaximized"), true);
    if (terminalBar) terminalBar->SetShowCaptions(ini.ReadBool(main, QStringLiteral("ShowTerCapt"), false));
    // Without a stored section the window keeps the place FormCreate gave it.
    if (!ini.SectionExists(form)) return;
    bool maximized = false;
    QRect normal;
    // The present placement stands in for each missing key: if only Left is stored, top, width and
    // height stay as they are.
    GetFormPlacement(this, maximized, normal);
    normal = QRect(ini.ReadInteger(form, QStringLiteral("Left"), normal.x()),
                   ini.ReadInteger(form, QStringLiteral("Top"), normal.y()),
                   ini.ReadInteger(form, QStringLiteral("Width"), normal.width()),
                   ini.ReadInteger(form, QStringLiteral("Height"), normal.height()));
    // The maximised state is left first, so that the rectangle becomes the normal placement to
    // which the window returns when it is maximised below and later restored.
    if (isMaximized()) showNormal();
    setGeometry(normal);
    if (ini.ReadBool(form, QStringLiteral("maximazed"), false))
      setWindowState(windowState() | Qt::WindowMaximized);
    return;
  }
  ini.WriteBool(main, QStringLiteral("ShowWndToolBar"), windowBar_->Shown());
  // Loading takes true when the key is missing, so true is stored by deleting the key and only
  // false is written. ShowTerCapt below works the other way round, its default being false.
  if (childMaximized_)
    ini.DeleteKey(main, QStringLiteral("ChildMaximized"));
  else
    ini.WriteBool(main, QStringLiteral("ChildMaximized"), false);
  if (terminalBar && terminalBar->ShowCaptions())
    ini.WriteBool(main, QStringLiteral("ShowTerCapt"), true);
  else
    ini.DeleteKey(main, QStringLiteral("ShowTerCapt"));
  bool maximized = false;
  QRect normal;
  GetFormPlacement(this, maximized, normal);
  // An empty rectangle is not written, so the placement stored earlier survives.
  if (!normal.isValid()) return;
  ini.WriteBool(form, QStringLiteral("maximazed"), maximized);
  ini.WriteInteger(form, QStringLiteral("Left"), normal.x());
  ini.WriteInteger(form, QStringLiteral("Top"), normal.y());
  ini.WriteInteger(form, QStringLiteral("Width"), normal.width());
  ini.WriteInteger(form, QStringLiteral("Height"), normal.height());
}

void TFormTerMain::OnAppEvent(QObject *, TMessage &message) {
  switch (message.Msg) {
    case evRightsChanged:
      // Passes false, unlike the sign-in, so that changed rights also restart the subscription.
      UpdateRightsState(false);
      break;
    case evQueryCloseAll:
      // Never vetoed: only the open windows are kept for the next start.
      // Only a real user's windows come back at a sign-in; the demo user's are not kept.
      if (SaveWindows && terminal_->UserId() != 0 &&
          terminal_->UserId() != TBaseTerminal::kDemoUserId)
        SaveWindows(*this);
      break;
    case evSettingsCatalogChanged:
      // Reacts only to the setting of this window's own kind: for a kind named "abc" the key is
      // "ABC_INFO_MENUITEMS".
      if (catalogs_ &&
          catalogs_->IsSettingChanged(kindName_.toUpper() + QStringLiteral("_INFO_MENUITEMS")))
        RebuildInfoLinks();
      break;
    case evElementStateChanged:
      // LParam is the forum's id and serves both as the button's key and as the catalogue id; a
      // forum without a button is passed over.
      if (message.WParam == cidForums && message.LParam > 0 && forumBar_) {
        if (TForumSpeedButton *button = forumBar_->FindByKey(int(message.LParam))) {
          const auto *forum = dynamic_cast<const TForumElement *>(
              catalogs_ ? catalogs_->FindElement(std::int32_t(message.LParam), cidForums) : nullptr);
          // A forum that the catalogue does not have counts as having nothing new, so its button
          // goes back to the plain picture.
          const bool fresh = forum && forum->NewCount() > 0;
          button->SetImageIndex(fresh ? GetResImageIndex(QStringLiteral("FORUM_IMG_EX"), 1)
                                      : GetResImageIndex(QStringLiteral("FORUM_IMAGES"), 0));
        }
      }
      break;
    case evOptionsApplied:
      // Options applied for a different product carry its id and do not concern this terminal, and
      // without a user there is no profile to read again.
      if (message.WParam == terminal_->ProductCatalogId && terminal_->UserId() != 0)
        terminal_->LoadProfile(true);
      break;
    default:
      break;
  }
}

// ActivationChange also comes when the window loses the activation, so the test of isActiveWindow
// picks out the return to it.
void TFormTerMain::changeEvent(QEvent *event) {
  QMainWindow::changeEvent(event);
  // Coming back to the window from the favourites editor keeps what was edited there.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    GuardBoundary("TFormTerMain.FormActivate", [] { SaveOpenFavoritesEditor(); }, this);
}

void TFormTerMain::closeEvent(QCloseEvent *event) {
  // The window lives as long as the program: a close, the program's close-all's too,
  // only hides it (the window is not freed on close).
  event->accept();
}
