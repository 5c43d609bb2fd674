/*
 * Builds the contact-list window and owns what works behind it: the contact list, the history
 * window, the message manager, the directory viewer and the hot bar, released by the destructor in
 * a fixed order. Program events reach HandleEvent, which informs the contact list first and then
 * redraws the status row from it. Menu commands are chosen by object name in OnMenuItemClick and
 * OnChangeStatus, also for the copies made for the submenus, so the names set in BuildMenus and
 * those compared there must agree. LoadWindowSettings applies the saved switches and also decides
 * whether the window is shown.
 */
#include "shell/UnitFormContact.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogForums.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitCatalogSettings.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitCatalogViewer.h"
#include "catalogs/UnitTagText.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOnlineObjContainer.h"
#include "controls/UnitAdditionalFormComponents.h"
#include "controls/UnitFontScale.h"
#include "controls/UnitFormAppearance.h"
#include "controls/UnitImageList.h"
#include "controls/UnitPosControls.h"
#include "controls/UnitResImages.h"
#include "controls/UnitShellLinks.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/UnitOvantHandler.h"
#include "core/UnitServiceLinks.h"
#include "core/base/UnitOvantSystem.h"
#include "core/widgets/UnitExActions.h"
#include "core/widgets/UnitExDialogs.h"
#include "core/widgets/UnitHelpHandler.h"
#include "core/widgets/UnitScreenFit.h"
#include "messenger/UnitAutoAway.h"
#include "messenger/UnitContactListService.h"
#include "messenger/UnitContactStatus.h"
#include "messenger/UnitContactTreeView.h"
#include "messenger/UnitControlNotepad.h"
#include "messenger/UnitDirectoryContacts.h"
#include "messenger/UnitGetFolderName.h"
#include "messenger/UnitHistory.h"
#include "messenger/UnitHotBar.h"
#include "messenger/UnitInformer.h"
#include "messenger/UnitMsgManager.h"
#include "messenger/UnitMsgManagerView.h"
#include "messenger/UnitSMControl.h"
#include "messenger/UnitSetFolderStyle.h"
#include "messenger/UnitUserHistoryDatabase.h"
#include "phone/widgets/UnitCatChoosePhone.h"
#include "shell/UnitFormAbout.h"
#include "shell/UnitFormContactHotBar.h"
#include "shell/UnitLogForm.h"
#include "shell/UnitOvantParams.h"
#include "shell/UnitSettingsApply.h"
#include "shell/UnitSettingsKeys.h"
#include "shell/UnitSupportMail.h"
#include "shell/UnitTerminalWiring.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

namespace {

constexpr char kTitle[] = "Ворсилон";
// Works out to 8707. The tags of this online object hold one flag for each user, with the user's
// ID as the key. OnMenuItemClick writes them and InformWhenOnline reads them, so both have to use
// the same number.
constexpr std::uint32_t kInformWhenOnlineObject = (34u << 8) | 3u;
// The width goes through ScaledPixels before use; the height below is used as it stands.
constexpr int kMinWidth = 153;
constexpr int kMinHeight = 200;
// The window keys whose change the options dialog makes take effect at once.
const char *const kWindowKeys[] = {"ContactFormOnTop",        "ChContactFormTransparent",
                                   "speActiveFormTransparency", "speNonActiveFormTransparency",
                                   "ContactMinimizeBtn",      "ChMenuByOneClick",
                                   "chAllowUnreadNotices",    "chAutoRestoreCntForm"};
const char *const kTerminalItems[] = {"miTerBill",   "miTerRepo",  "miTerBond",  "miTerRealty",
                                      "miTerTarsk",  "miTerStock", "miTerDebt",  "miTerBoard"};

// The item's picture from the shared registry: the frame of that strip, or the icon of
// that name for a frame below 0.
void SetItemPicture(QAction *item, const char *name, int frame) {
  // Without the registry, or with an index below 0, the item keeps its text and simply gets no
  // picture.
  TImageList *images = GetResImageList();
  const QString key = QString::fromLatin1(name);
  const int index = frame < 0 ? GetResIconIndex(key) : GetResImageIndex(key, frame);
  if (item && images && index >= 0) item->setIcon(QIcon(QPixmap::fromImage(images->Image(index))));
}

// The context menu's items bound to named actions, in the order they stand.
const std::pair<const char *, const char *> kInfoUserActionItems[] = {
    {"miMyLiveMessage", actSetLiveMessageElement},
    {"NSendMsg", actSendMessage},
    {"NViewHisMes", actViewHistoryFrom},
    {"NShowInfo", actRunInformationByElement},
    {"NCallToUser", actCallToElement},
    {"NSendEmail", actSendEmail},
    {"NCopyEmail", actCopyEmail},
    {"NCancelUserRename", actCancelUserRename},
};

}  // namespace

// Docks the window at the right edge, centred vertically, at 60 percent of the height. A work area
// of 1920 by 1040 at the origin and a width of 176 give height 624, left 1744 and top 208. The
// left edge is counted from the area's own left, so a screen that does not start at 0 works too.
QRect ContactDefaultPlacement(const QRect &workArea, int width) {
  const int height = workArea.height() * 60 / 100;
  const int left = workArea.left() + workArea.width() - width;
  const int top = workArea.top() + (workArea.height() - height) / 2;
  return QRect(left, top, width, height);
}

// Status 2 and every number without a case of its own read as offline. StatusButtonIsRed draws the
// same line: 1, 3, 4 and 5 are black, everything else is red. A status added here needs a change
// there as well.
QString StatusButtonCaption(int index) {
  switch (index) {
    case 1: return QStringLiteral("В Сети");
    case 3: return QStringLiteral("Отошел");
    case 4: return QStringLiteral("Отошел надолго");
    case 5: return QStringLiteral("Не беспокоить");
    default: return QStringLiteral("Не в Сети");
  }
}

bool StatusButtonIsRed(int index) {
  return index == 0 || index == 2 || index < 0 || index > 5;
}

TFormContact::TFormContact(TServices services)
    : QWidget(nullptr, Qt::Tool), services_(std::move(services)),
      history_(std::make_unique<TFormHistory>()) {
  setObjectName(QStringLiteral("FormContact"));
  setWindowTitle(QStringLiteral("%1 Контакты").arg(QString::fromUtf8(kTitle)));
  // Docked at the screen's edge the window is rarely the active one: the hot bar's and
  // the menus' hints show all the same.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  QFont arial(QStringLiteral("Arial"));
  arial.setPointSize(8);
  setFont(arial);
  setMinimumSize(ScaledPixels(kMinWidth, this), kMinHeight);

  // The list has to exist before BuildWindow, because the tree is constructed on it, and
  // BuildMenus has to follow the window, because it attaches menus to the status button, the tree
  // and the name label.
  contactList_ = std::make_unique<TContactList>(nullptr, nullptr, services_.Client, services_.Users);
  // Both flags are read when the list asks, so a setter that changes one of them only has to call
  // UpdateTrayStatus afterwards.
  contactList_->ForumNoticeShown = [this] { return allowUnreadNotices_ && forumsHaveNews_; };
  BuildWindow();
  BuildMenus();

  THistoryDbReceivers &receivers = history_->Database().Receivers();
  receivers.CatalogClient = services_.Catalogs;
  receivers.OnlineObjs = services_.OnlineObjs;
  history_->AttachContactList(contactList_.get());
  msgManager_ = std::make_unique<TMsgManager>(contactList_.get());
  msgManagerView_ = std::make_unique<TMsgManagerView>(*msgManager_);
  // The history window outlives the manager: the destructor resets the manager before it resets
  // history_.
  msgManager_->SetHistoryWindow(history_.get());
  directoryContacts_ = std::make_unique<TDirectoryContactsAdapter>(*contactList_);
  TCatalogViewerServices directory;
  directory.Catalogs = services_.Catalogs;
  directory.Container = services_.CatContainer;
  directory.Client = services_.Client;
  directory.OnlineObjs = services_.OnlineObjs;
  directory.MainForm = this;
  catalogViewer_ = std::make_unique<TCatalogViewer>(directory);
  directoryContacts_->ChooseGroup = [this](QWidget *owner, std::vector<TUserElement *> users,
                                           TBaseElement *organisation) {
    TFormGetFolder::ShowForUsers(owner, contactList_.get(), organisation, users);
  };
  hotBar_ = std::make_unique<TFormContactHotBar>(*this, pHotBar_);
  hotBar_->SetOnNewContact([this] { catalogViewer_->ShowElement(0); });
  contactsTree_->OnHotBarButtonActive = [](int button, bool active) {
    SetHotButtonActive(static_cast<std::uint8_t>(button), active);
  };

  events_ = new TOvantEvents(this);
  events_->OnEvent = [this](QObject *, TMessage &message) { HandleEvent(message); };

  focusController_ = new TFocusController(this);
  focusController_->SetForm(this);
  addBtnController_ = new TAddBtnController(this);
  addBtnController_->SetForm(this);
  transparencyController_ = new TTransparencyController(this);
  // The window holds the help system for its lifetime: its "?" and F1 open its topic.
  AcquireHelpSystem();
  SetHelpContext(this, RegisterHelpTopic(QStringLiteral("::/004_Contact_list.htm")));

  messages_.OnShowContacts = [this] { ShowContacts(); };
  messages_.OnHideContacts = [this] { SetShown(false); };
  messages_.OnOpenForum = [this](std::int32_t forumId) { history_->ShowForumsPage(forumId, nullptr); };
  messages_.OnShowNotepad = [] { ShowNotepad(); };
  messages_.OnRunSignIn = services_.RunSignIn;
  messages_.PlatformList = [] { return GetPlatformList(); };
  messages_.OnShowEventLog = [] { ShowEventLog(); };
  messages_.OnShowAbout = [this] { ShowAboutBox(); };
  messages_.OnSendSupportMail = [this] { SendSupportReport(); };
  messages_.OnShowOptions = [](int page, std::int32_t subpage) { ShowSettings(page, subpage); };
  optionsWiring_ = std::make_unique<TOptionsWiring>();

  // These are plain pointers to objects this window owns or was given. The destructor sets them
  // back to null, otherwise the settings code would reach into freed objects.
  TSettingsTargets &targets = SettingsTargets();
  targets.ContactList = contactList_.get();
  targets.ContactView = contactsTree_;
  targets.History = history_.get();
  targets.MsgManager = msgManager_.get();
  targets.Users = services_.Users;
  // One effect serves all the keys: a change to any of them re-reads the whole set of window
  // settings. The lambdas hold this, so the destructor replaces them with empty ones.
  for (const char *key : kWindowKeys) {
    SetSettingsEffect(kOptionsSection, QString::fromLatin1(key),
                      [this](const TSettingsKey &, const QString &) { LoadWindowSettings(); });
  }

  if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::screenRemoved, this, [this] { DisplayChanged(); });
    connect(app, &QGuiApplication::primaryScreenChanged, this, [this] { DisplayChanged(); });
  }
  // Wide enough for a usual full name in the desktop's font, as 176 pixels were for the
  // design font.
  resize(DefaultWidth(), ScaledPixels(368, this));
  // GetDefaultPlacement keeps the current width() but computes its own height, so the resize above
  // must come first. Its 368 pixels of height give way here to 60 percent of the work area.
  setGeometry(GetDefaultPlacement());
  UpdateOwnStatus();
}

// The order is what matters here. First the hooks that could call back into the window are cut,
// then the shared pointers and the tray menus are withdrawn, and only then do the objects go,
// users before what they use.
TFormContact::~TFormContact() {
  optionsWiring_.reset();
  ReleaseHelpSystem();
  events_->OnEvent = {};
  contactsTree_->OnHotBarButtonActive = {};
  hotBar_.reset();
  for (const char *key : kWindowKeys) SetSettingsEffect(kOptionsSection, QString::fromLatin1(key), {});
  TSettingsTargets &targets = SettingsTargets();
  // Cleared only while the targets still name this window's list, so that a registration made
  // since by another window survives.
  if (targets.ContactList == contactList_.get()) {
    targets.ContactList = nullptr;
    targets.ContactView = nullptr;
    targets.History = nullptr;
    targets.MsgManager = nullptr;
    targets.Users = nullptr;
  }
  if (GetInformers()) {
    // Both menus are children of this window and die with it; the tray must let go of them first.
    SetTrayPopupMenu(nullptr);
    SetTrayDropDownMenu(nullptr);
  }
  // The view was built on a reference to the manager and therefore goes before it.
  msgManagerView_.reset();
  msgManager_.reset();
  history_->AttachContactList(nullptr);
  contactList_->SetView(nullptr);
  // The tree is a child widget, so Qt would delete it only in the QWidget destructor, after
  // contactList_ is gone. It was built on that list, so it is deleted by hand while the list still
  // exists.
  delete contactsTree_;
  contactsTree_ = nullptr;
  // The adapter follows the list until it goes; the directory uses the adapter.
  catalogViewer_.reset();
  directoryContacts_.reset();
  contactList_.reset();
  history_.reset();
}

// ---------------------------------------------------------------------------------------
// Building

void TFormContact::BuildWindow() {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  brdPanel1_ = new QFrame(this);
  brdPanel1_->setObjectName(QStringLiteral("BrdPanel1"));
  brdPanel1_->setFrameShape(QFrame::Box);
  // The frame colour 7552000 is 0x733C00 in BGR: RGB(0, 60, 115).
  brdPanel1_->setStyleSheet(QStringLiteral("#BrdPanel1 { border: 1px solid rgb(0, 60, 115); }"));
  auto *inner = new QVBoxLayout(brdPanel1_);
  inner->setContentsMargins(1, 1, 1, 1);
  inner->setSpacing(0);

  auto *gpTop = new QWidget(brdPanel1_);
  gpTop->setObjectName(QStringLiteral("gpTop"));
  gpTop->setFixedHeight(25);
  auto *top = new QHBoxLayout(gpTop);
  top->setContentsMargins(2, 0, 2, 0);
  spbStatus_ = new QToolButton(gpTop);
  spbStatus_->setObjectName(QStringLiteral("spbStatus"));
  spbStatus_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // A split button: its arrow has a part of its own beside the text, and the main part
  // drops the menu too.
  spbStatus_->setPopupMode(QToolButton::MenuButtonPopup);
  connect(spbStatus_, &QToolButton::clicked, spbStatus_, &QToolButton::showMenu);
  spbStatus_->setToolTip(QStringLiteral("Изменение статуса в сети %1").arg(QString::fromUtf8(kTitle)).trimmed());
  lUsName_ = new QLabel(QStringLiteral("Демо режим"), gpTop);
  lUsName_->setObjectName(QStringLiteral("lUsName"));
  lUsName_->setContextMenuPolicy(Qt::CustomContextMenu);
  top->addWidget(spbStatus_);
  top->addWidget(lUsName_, 1);
  inner->addWidget(gpTop);

  // Needs contactList_ to be set already. The list is then told of its view, and the destructor
  // undoes that link before it deletes the tree.
  contactsTree_ = new TContactTreeView(contactList_.get(), brdPanel1_);
  contactsTree_->setObjectName(QStringLiteral("ContactsTree"));
  contactsTree_->setContextMenuPolicy(Qt::CustomContextMenu);
  contactList_->SetView(contactsTree_);
  inner->addWidget(contactsTree_, 1);
  // Enter or a double click on a user: his chat window.
  connect(contactsTree_, &QAbstractItemView::activated, this, [this] {
    GuardBoundary("TFormContact.ContactsTreeActivated", [&] {
      // A group or an empty selection fails the cast and opens nothing. msgManager_ is still null
      // while this connection is made; it is set later in the constructor, before any click can
      // arrive.
      if (auto *user = dynamic_cast<TBaseUser *>(contactsTree_->GetFocusedItem())) msgManager_->OpenMsgWindow(user->ID(), false);
    }, this);
  });

  pHotBar_ = new QWidget(brdPanel1_);
  pHotBar_->setObjectName(QStringLiteral("pHotBar"));
  pHotBar_->setFixedHeight(23);
  inner->addWidget(pHotBar_);

  auto *panel1 = new QWidget(this);
  panel1->setObjectName(QStringLiteral("Panel1"));
  auto *panel1Layout = new QVBoxLayout(panel1);
  panel1Layout->setContentsMargins(0, 0, 0, 0);
  panel1Layout->setSpacing(0);
  // Adding the frame to this layout also moves it from the window to panel1 as its parent.
  panel1Layout->addWidget(brdPanel1_, 1);
  linkLabel_ = new QLabel(panel1);
  linkLabel_->setObjectName(QStringLiteral("LinkLabel"));
  linkLabel_->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
  linkLabel_->setCursor(Qt::PointingHandCursor);
  linkLabel_->hide();
  panel1Layout->addWidget(linkLabel_);
  outer->addWidget(panel1, 1);

  panelMenu_ = new QWidget(this);
  panelMenu_->setObjectName(QStringLiteral("PanelMenu"));
  // These buttons get no layout: PanelStatMenuResize sets their places and widths each time the
  // window changes size.
  const auto button = [this](const char *name, const QString &caption, bool bold) {
    auto *b = new QToolButton(panelMenu_);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setFixedHeight(25);
    if (bold) {
      QFont f = b->font();
      f.setBold(true);
      b->setFont(f);
    }
    return b;
  };
  bMenu_ = button("BMenu", QStringLiteral("Меню"), true);
  bOpenPhone_ = button("bOpenPhone", QString(), false);
  bOpenPhone_->setToolTip(QStringLiteral("Открыть телефон"));
  if (TImageList *images = GetResImageList())
    bOpenPhone_->setIcon(QIcon(QPixmap::fromImage(images->Image(GetResImageIndex(QStringLiteral("BTN_SIPPHONE"), 0)))));
  connect(bOpenPhone_, &QToolButton::clicked, this, [this] {
    GuardBoundary("TFormContact.bOpenPhoneClick", [] {
      DetectActionTarget();
      ExecuteNamedAction(QString::fromLatin1(actShowSIPPhone));
    }, this);
  });
  bOpen_ = button("BOpen", QStringLiteral("Открыть"), true);
  panelMenu_->setFixedHeight(1 + 25 + 1);
  outer->addWidget(panelMenu_);
}

// The object name is the command: OnMenuItemClick compares it, so renaming an item here without
// changing the comparison there leaves a menu line that does nothing. The guard keeps an error in
// one command from leaving the signal handler.
QAction *TFormContact::AddItem(QMenu *menu, const char *name, const QString &caption) {
  QAction *action = menu->addAction(caption);
  action->setObjectName(QString::fromLatin1(name));
  connect(action, &QAction::triggered, this, [this, action] {
    GuardBoundary("TFormContact.OnMenuItemClick", [&] { OnMenuItemClick(action); }, this);
  });
  return action;
}

// Creates every menu once; what changes later is set in the handlers that run just before a menu
// opens. Items whose state depends on the moment, such as the terminal request lists or the web
// profile, therefore only need to exist here.
void TFormContact::BuildMenus() {
  popupMenuStatus_ = new QMenu(this);
  popupMenuStatus_->setObjectName(QStringLiteral("PopupMenuStatus"));
  const std::pair<const char *, const char *> statuses[] = {{"NGoOnline", "В Сети"},
                                                            {"NGoOffline", "Не в сети"},
                                                            {"NGoAway", "Отошел"},
                                                            {"NGoNotA", "Отошел надолго"},
                                                            {"NGoDnd", "Не беспокоить"}};
  // The status items bypass AddItem because they have their own handler. OnChangeStatus looks for
  // "Online", "Away", "Dnd" and "NotA" in the names; NGoOffline contains none of them and so falls
  // to its last branch.
  for (const auto &[name, caption] : statuses) {
    QAction *item = popupMenuStatus_->addAction(QString::fromUtf8(caption));
    item->setObjectName(QString::fromLatin1(name));
    connect(item, &QAction::triggered, this, [this, item] {
      GuardBoundary("TFormContact.OnChangeStatus", [&] { OnChangeStatus(item); }, this);
    });
  }
  popupMenuStatus_->addSeparator();
  QAction *liveMsg = popupMenuStatus_->addAction(QStringLiteral("Живое сообщение"));
  liveMsg->setObjectName(QStringLiteral("miMyLiveMsgSt"));
  liveMsg->setVisible(false);
  spbStatus_->setMenu(popupMenuStatus_);

  popupMenuOpen_ = new QMenu(this);
  popupMenuOpen_->setObjectName(QStringLiteral("PopupMenuOpen"));
  // Of the terminal items only the grain market's is offered; the others wait hidden.
  for (const char *name : kTerminalItems) AddItem(popupMenuOpen_, name, QString::fromLatin1(name))->setVisible(false);
  if (QAction *tarsk = popupMenuOpen_->findChild<QAction *>(QStringLiteral("miTerTarsk"))) {
    tarsk->setText(QString::fromUtf8(kTarskTerminalTitle));
    QIcon icon;
    LoadResIcon(icon, QStringLiteral("TARSKTERMINAL"));
    tarsk->setIcon(icon);
    tarsk->setVisible(true);
  }
  AddItem(popupMenuOpen_, "miBillsCalc", QStringLiteral("Вексельный калькулятор"))->setVisible(false);
  AddItem(popupMenuOpen_, "miBondCalc", QStringLiteral("Облигационный калькулятор"))->setVisible(false);
  AddItem(popupMenuOpen_, "MIContacts", QStringLiteral("Контакты"));
  AddItem(popupMenuOpen_, "NOpenMsgs", QStringLiteral("Сообщения"));
  AddItem(popupMenuOpen_, "MIOpenBoard", QStringLiteral("Форумы"));
  for (const char *hidden : {"NOpenTasks", "miOpenMyPublicFolder", "miOpenMySectionPublicFolder",
                             "miOpenAllPublicFolder", "miOpenZirurAdiziz", "miOpenTamrokUrl"})
    AddItem(popupMenuOpen_, hidden, QString::fromLatin1(hidden))->setVisible(false);
  AddItem(popupMenuOpen_, "miShowSipPhone", QStringLiteral("SipPhone"));
  AddItem(popupMenuOpen_, "NOpenCat", QStringLiteral("Справочник"));
  AddItem(popupMenuOpen_, "miMyNotepad", QStringLiteral("Мои заметки"));
  AddItem(popupMenuOpen_, "NOpenWeb", QStringLiteral("Мой Вэб"));
  AddItem(popupMenuOpen_, "miOpenOwnReqActTer", QStringLiteral("Мои заявки"))->setVisible(false);
  AddItem(popupMenuOpen_, "miOpenPostedReqActTer", QStringLiteral("Поданные заявки"))->setVisible(false);
  AddItem(popupMenuOpen_, "miOpenDelReqActTer", QStringLiteral("Снятые заявки"))->setVisible(false);
  // Runs at every opening, before the menu is drawn. menuFromButton_ is read at that moment and
  // tells an opening by the window's button from one by the tray.
  connect(popupMenuOpen_, &QMenu::aboutToShow, this, [this] {
    GuardBoundary("TFormContact.PopupMenuOpenPopup", [&] { PopupMenuOpenPopup(menuFromButton_); }, this);
  });

  popupMenuMain_ = new QMenu(this);
  popupMenuMain_->setObjectName(QStringLiteral("PopupMenuMain"));
  AddItem(popupMenuMain_, "MIContacts2", QStringLiteral("Контакты"));
  AddItem(popupMenuMain_, "MINewContact", QStringLiteral("Новый Контакт"));
  AddItem(popupMenuMain_, "MISearchContacts", QStringLiteral("Поиск контактов"));
  AddItem(popupMenuMain_, "MIRegistration", QStringLiteral("Личный портфель"));
  AddItem(popupMenuMain_, "NChUsr", QStringLiteral("Сменить пользователя"))->setVisible(false);
  AddItem(popupMenuMain_, "MiChangeUser", QStringLiteral("Сменить пользователя"));
  // Left empty here, like the status submenu below: PopupMenuMainPopup fills both with fresh
  // copies of the window's own menus each time the main menu opens.
  mainOpenSubmenu_ = new QMenu(QStringLiteral("Открыть"), popupMenuMain_);
  mainOpenSubmenu_->menuAction()->setObjectName(QStringLiteral("MIMainOpen"));
  popupMenuMain_->addMenu(mainOpenSubmenu_);
  AddItem(popupMenuMain_, "MIParams", QStringLiteral("Настройки"));
  popupMenuMain_->addSeparator()->setObjectName(QStringLiteral("MSStatus"));
  mainStatusSubmenu_ = new QMenu(QStringLiteral("Статус в Сети"), popupMenuMain_);
  mainStatusSubmenu_->menuAction()->setObjectName(QStringLiteral("MIStatus"));
  popupMenuMain_->addMenu(mainStatusSubmenu_);
  AddItem(popupMenuMain_, "MIImageLists", QStringLiteral("Все ImageList'ы"))->setVisible(false);
  popupMenuMain_->addSeparator()->setObjectName(QStringLiteral("MSHelp"));
  AddItem(popupMenuMain_, "MIHelp", QStringLiteral("Справка"));
  AddItem(popupMenuMain_, "MIAbout", QStringLiteral("О программе"));
  popupMenuMain_->addSeparator()->setObjectName(QStringLiteral("MSExit"));
  AddItem(popupMenuMain_, "MIExit", QStringLiteral("Выход"));
  connect(popupMenuMain_, &QMenu::aboutToShow, this, [this] {
    GuardBoundary("TFormContact.PopupMenuMainPopup", [&] { PopupMenuMainPopup(menuFromButton_); }, this);
  });

  popupMenuInfoUser_ = new QMenu(this);
  popupMenuInfoUser_->setObjectName(QStringLiteral("PopupMenuInfoUser"));
  // The contact's commands take caption, state and command from their named actions.
  for (const auto &[name, action] : kInfoUserActionItems)
    popupMenuInfoUser_->addAction(QString())->setObjectName(QString::fromLatin1(name));
  popupMenuInfoUser_->addSeparator()->setObjectName(QStringLiteral("NContact_"));
  AddItem(popupMenuInfoUser_, "NAddContact", QStringLiteral("Добавить в Контакты"));
  AddItem(popupMenuInfoUser_, "miInformWhenGoOnline", QStringLiteral("Извещать о выходе в сеть"))
      ->setCheckable(true);
  AddItem(popupMenuInfoUser_, "NSendFile", QStringLiteral("Отправить файл"))->setVisible(false);
  AddItem(popupMenuInfoUser_, "NNewContact", QStringLiteral("Новый контакт"));
  AddItem(popupMenuInfoUser_, "NNewGroup", QStringLiteral("Новая группа"));
  QAction *rename = AddItem(popupMenuInfoUser_, "NRenameContact", QStringLiteral("Переименовать"));
  rename->setShortcut(Qt::Key_F2);
  QAction *remove = AddItem(popupMenuInfoUser_, "NDelContact", QStringLiteral("Удалить из контактов"));
  remove->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
  AddItem(popupMenuInfoUser_, "NShowGroups", QStringLiteral("Показывать группы"))->setCheckable(true);
  AddItem(popupMenuInfoUser_, "NHideOffline", QStringLiteral("Скрывать Оффлайн контакты"))->setCheckable(true);
  AddItem(popupMenuInfoUser_, "miSetFolderStyle", QStringLiteral("Настроить стиль..."));
  // Serves both places that open the menu: the tree passes false and works on the focused contact,
  // the name label passes true and works on the user himself.
  const auto contextMenu = [this](QWidget *source, bool ownUser) {
    connect(static_cast<QWidget *>(source), &QWidget::customContextMenuRequested, this,
            [this, source, ownUser](const QPoint &pos) {
              // The items have to be settled before popup, so that the menu is measured and placed
              // with the lines it will really show.
              GuardBoundary("TFormContact.PopupMenuInfoUserPopup", [&] { PopupMenuInfoUserPopup(ownUser); }, this);
              popupMenuInfoUser_->popup(source->mapToGlobal(pos));
            });
  };
  contextMenu(contactsTree_, false);
  contextMenu(lUsName_, true);

  // The frame numbers agree with the status codes of OnChangeStatus: 1 online, 3 away, 4 away for
  // long, 5 do not disturb, with 2 for offline.
  const std::pair<const char *, int> statusFrames[] = {
      {"NGoOnline", 1}, {"NGoOffline", 2}, {"NGoAway", 3}, {"NGoNotA", 4}, {"NGoDnd", 5}};
  for (const auto &[name, frame] : statusFrames)
    SetItemPicture(FindMenuItem(QString::fromLatin1(name)), "LINE_STATUSES", frame);
  // A frame of -1 asks SetItemPicture for a single icon of that name instead of a strip. This part
  // has to stay after all the menus are created, because FindMenuItem walks through all six of
  // them, the two submenus included.
  const std::tuple<const char *, const char *, int> pictures[] = {
      {"MINewContact", "BTN_NEWCONTACT", 0},
      {"MISearchContacts", "BTN_SEARCH", 0},
      {"MIRegistration", "REG_ACT", 0},
      {"MiChangeUser", "REG_ACT", 1},
      {"MIParams", "BTN_SETTINGS", 0},
      {"MIHelp", "BTN_HELP", 0},
      {"NOpenCat", "BTN_CATVIEW", 0},
      {"miMyNotepad", "ZZZ_NOTE_C0", -1},
      {"NOpenMsgs", "BTN_ACT_SEND_VIEW_MSG", 1},
      {"NAddContact", "BTN_NEWCONTACT", 0},
      {"NDelContact", "BTN_DELETE", 0}};
  for (const auto &[item, name, frame] : pictures)
    SetItemPicture(FindMenuItem(QString::fromLatin1(item)), name, frame);

  connect(bMenu_, &QToolButton::clicked, this, [this] { PopupFromButton(popupMenuMain_, bMenu_); });
  connect(bOpen_, &QToolButton::clicked, this, [this] { PopupFromButton(popupMenuOpen_, bOpen_); });
}

void TFormContact::PopupFromButton(QMenu *menu, QToolButton *button) {
  // Set before popup, because aboutToShow fires inside that call and its handler picks the
  // button's or the tray's set of items by this flag. The hide connection below is made for one
  // use, otherwise every opening would add another.
  menuFromButton_ = true;
  // The choice is taken before the menu hides; the flag is back for the tray afterwards.
  connect(menu, &QMenu::aboutToHide, this, [this] {
    QTimer::singleShot(0, this, [this] { menuFromButton_ = false; });
  }, Qt::SingleShotConnection);
  // The menus open upwards from the buttons at the window's bottom.
  // Its items are settled only once it shows, so its height is known only then.
  const QPoint top = button->mapToGlobal(QPoint(0, 0));
  menu->popup(QPoint(top.x(), top.y() - menu->sizeHint().height()));
  menu->move(top.x(), top.y() - menu->height());
  // The window docks at the screen's right edge: the menu stays on the screen.
  KeepOnScreen(menu);
}

// ---------------------------------------------------------------------------------------
// Showing and placing

void TFormContact::ShowContacts() {
  if (isVisible()) {
    raise();
    activateWindow();
    contactsTree_->setFocus();
  } else {
    // A hidden window is shown first and the waiting events are processed, so that it really
    // stands on the screen before it is raised and measured. Other handlers can run inside that
    // call.
    show();
    QCoreApplication::processEvents();
    raise();
    activateWindow();
  }
  int left = x(), top = y(), w = width(), h = height();
  bool moved = false;
  FitBoundsToScreen(left, top, w, h, moved);
  // Moved only when the fit reports a change, so a window that already lies on a screen keeps its
  // exact place and size.
  if (moved) setGeometry(left, top, w, h);
}

bool TFormContact::IsShown() const {
  return isVisible();
}

bool TFormContact::IsStayOnTop() const {
  return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void TFormContact::SetShown(bool show) {
  // Being shown is not enough to stop here: without the stay-on-top flag the window may lie behind
  // others, and a request to show it then still goes on to raise it.
  if (show == IsShown() && IsStayOnTop()) return;
  if (show) {
    ShowContacts();
  } else {
    // A close from code is not spontaneous, so closeEvent accepts it and the window is only
    // hidden; it does not end the program.
    close();
  }
}

int TFormContact::DefaultWidth() const {
  // The tree's indentation, a contact's picture and a usual full name, beside the frame
  // and the scroll bar.
  const int frame = 2 * (contactsTree_->frameWidth() + 2);
  // Adds up one row of the tree. With an indentation of 20, a name of 140, a scroll bar of 17 and
  // a frame width of 1 (so frame is 6) the sum is 20 + 16 + 6 + 140 + 17 + 6 = 205, which wins
  // over 176; a smaller font would fall back to the scaled 176.
  const int name = contactsTree_->indentation() + 16 + 6 + TypicalNameWidth(contactsTree_->font()) +
                   contactsTree_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + frame;
  return std::max(ScaledPixels(176, this), name);
}

QRect TFormContact::GetDefaultPlacement() const {
  QRect workArea;
  GetActiveFormWorkArea(workArea);
  // With no active form (the first show at start) the window would land outside every
  // screen: the primary screen holds it then.
  if (workArea.isEmpty() && QGuiApplication::primaryScreen())
    workArea = QGuiApplication::primaryScreen()->availableGeometry();
  return ContactDefaultPlacement(workArea, width());
}

void TFormContact::ResetPlacement() {
  setGeometry(GetDefaultPlacement());
}

void TFormContact::DisplayChanged() {
  // The desktop's work area is the union of the screens' available areas.
  const QPoint centre = geometry().center();
  for (const QScreen *screen : QGuiApplication::screens())
    if (screen->availableGeometry().contains(centre)) return;
  ResetPlacement();
}

// Records the visibility at the moment of the call, and LoadWindowSettings shows or hides the
// window by it. A save made after the window was hidden for shutdown would therefore keep it
// hidden next time.
void TFormContact::SaveWindowSettings() {
  TIniFileHolder ini;
  ini->StoreObjectSettings(this, objectName());
  ini->SetBool(QStringLiteral("ContactFormVisibility"), IsShown());
  ini->SetBool(QStringLiteral("ContactTransparent"), transparencyController_->Enabled());
}

// Reached through UpdateMenus and through the effects of kWindowKeys, so it must bear being run
// again: most setters return early when nothing changes. Stay-on-top is applied before SetShown,
// which reads that flag and would otherwise decide by the old one.
void TFormContact::LoadWindowSettings() {
  TIniFileHolder ini;
  ini->ReStoreObjectSettings(this, objectName());
  SetStayOnTop(ini->GetBool(QStringLiteral("ContactFormOnTop"), true));
  SetTransparent(ini->GetBool(QStringLiteral("ChContactFormTransparent"), false));
  SetActiveOpacity(ini->GetInteger(QStringLiteral("speActiveFormTransparency"), 80));
  SetInactiveOpacity(ini->GetInteger(QStringLiteral("speNonActiveFormTransparency"), 20));
  const bool dontShow = ini->GetBool(QStringLiteral("ChDontShowFormAtStart"), false);
  const bool visible = ini->GetBool(QStringLiteral("ContactFormVisibility"), true);
  SetMinimizeButton(ini->GetBool(QStringLiteral("ContactMinimizeBtn"), false));
  if (services_.Users) {
    // An empty or unknown saved name falls back to kDefaultDisplayNameIndex, which is passed along
    // for that purpose.
    services_.Users->SetNameMode(DisplayNameIndex(ini->GetString(kKeyContactUserName, QString()),
                                                  kDefaultDisplayNameIndex));
  }
  SetMenuByOneClick(ini->GetBool(QStringLiteral("ChMenuByOneClick"), false));
  SetAllowUnreadNotices(ini->GetBool(QStringLiteral("chAllowUnreadNotices"), true));
  SetAutoRestore(ini->GetBool(QStringLiteral("chAutoRestoreCntForm"), false));
  // The window appears only when it was last visible and showing at start is not switched off; any
  // other combination closes it. Since this runs on every reload, a reload can also hide an open
  // window.
  SetShown(!dontShow && visible);
  // The hot bar is there only while a user is signed in.
  pHotBar_->setVisible(services_.Users && services_.Users->GetCurrentUser());
}

void TFormContact::SetStayOnTop(bool value) {
  // The current value is read from the window flags themselves, so there is no copy that could
  // drift. Returning early also spares an open window the hiding and showing again that a flag
  // change costs.
  if (value == IsStayOnTop()) return;
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, value);
  // Changing the flags takes the window down; it comes back where it was.
  if (shown) show();
}

void TFormContact::SetTransparent(bool value) {
  transparencyController_->SetEnabled(value);
}

void TFormContact::SetActiveOpacity(int percent) {
  transparencyController_->SetActiveOpacity(percent);
}

void TFormContact::SetInactiveOpacity(int percent) {
  transparencyController_->SetInactiveOpacity(percent);
}

void TFormContact::SetMinimizeButton(bool value) {
  addBtnController_->SetButtonVisible(value);
}

bool TFormContact::MinimizeButton() const {
  return addBtnController_->ButtonVisible();
}

void TFormContact::SetMenuByOneClick(bool value) {
  if (value == menuByOneClick_) return;
  menuByOneClick_ = value;
  // With one-click menus the tray gets the Open menu to drop down; null takes it away again.
  SetTrayDropDownMenu(value ? popupMenuOpen_ : nullptr);
}

void TFormContact::SetAllowUnreadNotices(bool value) {
  if (value == allowUnreadNotices_) return;
  allowUnreadNotices_ = value;
  // Without news the notice is off under either value of the switch, so the tray needs no update
  // then.
  if (forumsHaveNews_) contactList_->UpdateTrayStatus();
}

// Looks through the forums until one has new messages. Without the catalog, or with nothing new in
// it, the answer is false and an earlier notice goes out.
void TFormContact::RefreshForumNews() {
  bool news = false;
  if (TBaseCatalog *forums =
          services_.Catalogs ? services_.Catalogs->GetCatalog(cidForums) : nullptr) {
    for (int i = 0; i < forums->Count() && !news; ++i) {
      const auto *forum = dynamic_cast<const TForumElement *>(forums->GetItem(i));
      news = forum && forum->NewCount() > 0;
    }
  }
  // Many element changes leave the answer as it was; the tray is touched only when it turns, and
  // only while notices are allowed.
  if (news == forumsHaveNews_) return;
  forumsHaveNews_ = news;
  if (allowUnreadNotices_) contactList_->UpdateTrayStatus();
}

void TFormContact::SetAutoRestore(bool value) {
  if (value == autoRestore_) return;
  autoRestore_ = value;
  // The watcher is made at the first real change of the switch and afterwards only turned on and
  // off. Until then the pointer is null, which showEvent checks for.
  if (!edgeWatcher_) {
    edgeWatcher_ = new TMousePosChecker(this);
    edgeWatcher_->SetForm(this);
    edgeWatcher_->OnHideRequest = [this](TWindowHandle) { AutoHide(); };
    edgeWatcher_->OnRestoreFocus = [this](TWindowHandle) { focusController_->RestoreFocus(); };
  }
  edgeWatcher_->SetEnabled(value);
}

// Either way the window ends up hidden. hide() does not pass through closeEvent at all, while
// close() does and is accepted there because it comes from code.
void TFormContact::AutoHide() {
  if (MinimizeButton()) {
    hide();
  } else {
    close();
  }
}

// Two flags stand for one switch: the sound counts as on only when both are set. SetSoundOn writes
// them together, in the settings and in the list.
bool TFormContact::GetSoundOn() const {
  return contactList_->HasFlag(clSoundOnRcvMsg) && contactList_->HasFlag(clSoundOnRcvMsgVoice);
}

void TFormContact::SetSoundOn(bool on) {
  {
    TIniFileHolder ini;
    ini->SetBool(QStringLiteral("PlaySoundOnRcvMsg"), on);
    ini->SetBool(QStringLiteral("PlaySoundOnRcvMsgVoice"), on);
  }
  contactList_->SetFlag(clSoundOnRcvMsg, on);
  contactList_->SetFlag(clSoundOnRcvMsgVoice, on);
  // The button shows the muted state, hence the negation: it is active while the sound is off.
  SetHotButtonActive(5, !on);
  // An open options dialog shows the switch without counting it as its own change.
  SetSoundOptions(on);
}

// ---------------------------------------------------------------------------------------
// Status and links

void TFormContact::UpdateOwnStatus() {
  const int index = contactList_->OwnStatus();
  spbStatus_->setText(StatusButtonCaption(index));
  QPalette palette = spbStatus_->palette();
  palette.setColor(QPalette::ButtonText, StatusButtonIsRed(index) ? Qt::red : Qt::black);
  spbStatus_->setPalette(palette);
  TUserElement *own = services_.Users ? services_.Users->GetCurrentUser() : nullptr;
  if (own) {
    lUsName_->setText(own->GetCaption());
    QString hint;
    own->GetHintText(hint);
    lUsName_->setToolTip(hint);
  } else {
    lUsName_->setText(QStringLiteral("Демо режим"));
    lUsName_->setToolTip(StatusDisplayName(index));
  }
}

void TFormContact::UpdateLinkLabel() {
  // Without the user catalog the mode is 0 as well, and the sign-in link stays hidden.
  linkLabelMode_ = services_.Users && services_.Users->IsDemoMode() ? 1 : 0;
  if (linkLabelMode_ == 1) {
    linkLabel_->setText(QStringLiteral("Вход в Ворсилон"));
    linkLabel_->setToolTip(QStringLiteral("Авторизация пользователя в Ворсилон"));
    linkLabel_->show();
  } else {
    linkLabel_->hide();
  }
}

// Takes an address from a tag of a setting and fills in its placeholders: "page?u=__ID__" for user
// 42 becomes "page?u=42". The session goes in last, through FillSessionId. The result is empty
// without the catalogs, without the tag or after a failure, and the callers take empty to mean
// that there is nothing to open.
QString TFormContact::GetSettingUrl(const QString &setting, const QString &tag) const {
  return GuardedValue("TFormContact.GetSettingUrl", QString(), [&] {
    if (!services_.Catalogs) return QString();
    QString url = GetTagValue(tag, services_.Catalogs->GetSettingText(setting));
    if (url.isEmpty()) return url;
    const std::int32_t id = services_.Users ? services_.Users->GetCurrentUserID() : 0;
    const std::int32_t webId = services_.Client ? services_.Client->WebID() : 0;
    url.replace(QStringLiteral("__ID__"), QString::number(id));
    url.replace(QStringLiteral("__PLATFORMS__"), GetProductKindList());
    return FillSessionId(url, std::uint32_t(webId), InfoLinkHosts());
  });
}

QString TFormContact::GetWebProfileUrl() const {
  return GetSettingUrl(QStringLiteral("WEB_PROFILE"), QStringLiteral("url"));
}

QString TFormContact::GetPortfolioUrl() const {
  QString url = GetSettingUrl(QStringLiteral("REALTY_URLS"), QStringLiteral("user_info"));
  // The second tag is tried only when the first gives nothing. __ELEMENT_ID__ is unknown to
  // GetSettingUrl and is filled in here with the current user's own ID; an empty address passes
  // through unchanged.
  if (url.isEmpty()) url = GetSettingUrl(QStringLiteral("REALTY_URLS"), QStringLiteral("ziruradiziz"));
  const std::int32_t id = services_.Users ? services_.Users->GetCurrentUserID() : 0;
  url.replace(QStringLiteral("__ELEMENT_ID__"), QString::number(id));
  return url;
}

QString TFormContact::GetPlatformList() {
  return QStringLiteral("tarsk");
}

// ---------------------------------------------------------------------------------------
// Menus

void TFormContact::CopyItems(QMenu *source, QMenu *target, const char *suffix) {
  // Clearing deletes the copies made at the last opening, so no pointer to a copied item may be
  // kept from one opening to the next.
  target->clear();
  // The tail makes the names of each opening new: with the counter at 7, NOpenCat from the tray
  // menu is copied as "NOpenCatTray_7".
  const QString tail = QString::fromLatin1(suffix) + QLatin1Char('_') + QString::number(closingMenuCounter_);
  for (QAction *item : source->actions()) {
    if (item->isSeparator()) {
      target->addSeparator()->setVisible(item->isVisible());
      continue;
    }
    QAction *copy = target->addAction(item->icon(), item->text());
    // Because of the tail a command that can be chosen from a copy must be matched with contains.
    // Compared with ==, it would work in the window's own menu and do nothing in the submenu.
    copy->setObjectName(item->objectName() + tail);
    copy->setCheckable(item->isCheckable());
    copy->setChecked(item->isChecked());
    copy->setVisible(item->isVisible());
    copy->setEnabled(item->isEnabled());
    copy->setData(item->data());
    // The forums' list is the forums' own to fill, in the copy too.
    if (item->objectName().contains(QLatin1String("OpenBoard")))
      BindMenuItemAction(QString::fromLatin1(actFillMenuForums), copy);
    // The copy's click reaches the source's command, which matches names by substring.
    connect(copy, &QAction::triggered, this, [this, source, copy] {
      if (source == popupMenuStatus_) {
        GuardBoundary("TFormContact.OnChangeStatus", [&] { OnChangeStatus(copy); }, this);
      } else {
        GuardBoundary("TFormContact.OnMenuItemClick", [&] { OnMenuItemClick(copy); }, this);
      }
    });
  }
}

// Prepares the main menu in one of two forms. From the tray it offers Contacts and the status
// submenu; from the button, where the window is already in view with its status row, it offers the
// contact search instead.
void TFormContact::PopupMenuMainPopup(bool fromButton) {
  ++closingMenuCounter_;
  // Has to come before the copying below, since the copies take over the visibility and texts set
  // here. It raises the counter a second time, so each opening of the main menu moves it on by
  // two.
  PopupMenuOpenPopup(fromButton);
  FindMenuItem(QStringLiteral("MIContacts2"))->setVisible(!fromButton);
  FindMenuItem(QStringLiteral("MISearchContacts"))->setVisible(fromButton);
  FindMenuItem(QStringLiteral("MIRegistration"))->setText(QStringLiteral("Личный портфель"));
  // The portfolio is a page of the service: without its address there is nothing to open.
  FindMenuItem(QStringLiteral("MIRegistration"))->setEnabled(!GetPortfolioUrl().isEmpty());
  FindMenuItem(QStringLiteral("NChUsr"))->setVisible(false);
  FindMenuItem(QStringLiteral("MIStatus"))->setVisible(!fromButton);
  FindMenuItem(QStringLiteral("MSStatus"))->setVisible(!fromButton);
  // The help pages are optional.
  const bool help = HelpSystem() && HelpSystem()->HelpFileExists();
  FindMenuItem(QStringLiteral("MIHelp"))->setVisible(help);
  FindMenuItem(QStringLiteral("MSHelp"))->setVisible(help);
  const char *suffix = fromButton ? "Main" : "Tray";
  const auto copy = [&](QMenu *source, QMenu *target, const char *where) {
    // Enabled again before every attempt, because a failed copy disables the submenu; this way one
    // failure does not outlast the next opening.
    target->menuAction()->setEnabled(true);
    if (!GuardBoundary(where, [&] { CopyItems(source, target, suffix); }, this))
      target->menuAction()->setEnabled(false);
  };
  // The status submenu is hidden when the menu comes from the button, so it is filled only for the
  // tray.
  if (!fromButton) copy(popupMenuStatus_, mainStatusSubmenu_, "PopupMenuMain/MIStatus ");
  copy(popupMenuOpen_, mainOpenSubmenu_, "PopupMenuMain/MIMainOpen ");
}

void TFormContact::PopupMenuOpenPopup(bool fromButton) {
  ++closingMenuCounter_;
  // Contacts is pointless when the menu was opened from the contact window itself. The lookups
  // here are used without a null check, so each of these names has to exist in BuildMenus.
  FindMenuItem(QStringLiteral("MIContacts"))->setVisible(!fromButton);
  // The terminal's request lists come with the terminal windows.
  for (const char *name : {"miOpenOwnReqActTer", "miOpenPostedReqActTer", "miOpenDelReqActTer"})
    FindMenuItem(QString::fromLatin1(name))->setVisible(false);
  FindMenuItem(QStringLiteral("NOpenWeb"))->setVisible(!GetWebProfileUrl().isEmpty());
  BindMenuItemAction(QString::fromLatin1(actFillMenuForums), FindMenuItem(QStringLiteral("MIOpenBoard")));
  BindMenuItemAction(QString::fromLatin1(actShowSIPPhone), FindMenuItem(QStringLiteral("miShowSipPhone")));
}

// Fits the shared context menu to what was clicked. For the user's own label there is no focused
// contact, so user and group are both null, and adding, informing, renaming, deleting and styling
// all disappear.
void TFormContact::PopupMenuInfoUserPopup(bool ownUser) {
  BindInfoUserActions(ownUser);
  TBaseContact *focused = ownUser ? nullptr : contactsTree_->GetFocusedItem();
  auto *user = dynamic_cast<TBaseUser *>(focused);
  auto *group = dynamic_cast<TBaseGroup *>(focused);
  const bool outsideGroup = group && group->ID() == kOutsideGroupID;
  // A user who stands in the outside group has not been taken into the contacts yet, which is why
  // adding is offered for him, and for that whole group at once. Members are compared by pointer,
  // as the same object that the tree returned.
  const bool userOutside = user && contactList_->OutsideGroup() &&
                           [&] {
                             for (TBaseUser *member : contactList_->OutsideGroup()->Members())
                               if (member == user) return true;
                             return false;
                           }();
  FindMenuItem(QStringLiteral("NAddContact"))->setVisible(userOutside || outsideGroup);
  QAction *inform = FindMenuItem(QStringLiteral("miInformWhenGoOnline"));
  inform->setVisible(user != nullptr);
  if (user) {
    const TSyncTags *tags = InformWhenOnline();
    // Missing tags count as not set. If reading them fails, the item is hidden rather than shown
    // with a tick that may be wrong.
    const bool ok = GuardBoundary("TFormContact.miInformWhenGoOnline", [&] {
      inform->setChecked(tags && tags->ReadBool(QString::number(user->ID())));
    });
    if (!ok) inform->setVisible(false);
  }
  FindMenuItem(QStringLiteral("NSendFile"))->setVisible(false);
  FindMenuItem(QStringLiteral("NNewGroup"))->setVisible(contactList_->ShowGroups);
  // A user can be renamed and deleted, an ordinary group too; the outside group can only be
  // deleted. With nothing focused both lines are hidden.
  FindMenuItem(QStringLiteral("NRenameContact"))->setVisible(user || (group && !outsideGroup));
  FindMenuItem(QStringLiteral("NDelContact"))->setVisible(user || group);
  FindMenuItem(QStringLiteral("NShowGroups"))->setChecked(contactList_->ShowGroups);
  FindMenuItem(QStringLiteral("NHideOffline"))->setChecked(contactList_->HideOffline);
  FindMenuItem(QStringLiteral("miSetFolderStyle"))->setVisible(group != nullptr);
}

// Sets the target first and binds the items afterwards, since they take their caption and state
// from the named actions, which work on that target. The reverse order would show the state of the
// contact chosen before.
void TFormContact::BindInfoUserActions(bool ownUser) {
  TExActionList *actions = ExActionList();
  if (ownUser) {
    SetActionTargetElement(services_.Users ? services_.Users->GetCurrentUser() : nullptr);
  } else if (actions) {
    // Asked of the tree itself: the menu may be asked for while the focus is elsewhere.
    std::unique_ptr<TDragBaseObj> target;
    // The tree offers every user of a focused group; the commands are for one user.
    const bool user = dynamic_cast<TBaseUser *>(contactsTree_->GetFocusedItem()) != nullptr;
    const bool found = user && actions->Detectors().DetectTarget(actions, contactsTree_, target) &&
                       target->Count() > 0;
    // The first object found becomes the main one, which the test for the separator at the end
    // reads.
    if (found) target->SetMainObject(target->GetObject(0));
    // Passing null when nothing was found is deliberate: it drops the previous target, so the
    // commands cannot act on the contact of an earlier menu.
    actions->SetTarget(found ? std::move(target) : nullptr);
  }
  for (const auto &[name, action] : kInfoUserActionItems) {
    QAction *item = FindMenuItem(QString::fromLatin1(name));
    // The call item is filled with the contact's numbers rather than run as one command.
    if (action == actCallToElement)
      UpdateMenuItemAction(QString::fromLatin1(action), item);
    else
      BindMenuItemAction(QString::fromLatin1(action), item);
  }
  const TDragBaseObj *target = GetActionTarget();
  const auto *user = target ? dynamic_cast<TUserElement *>(target->MainObject()) : nullptr;
  // The separator divides the user commands from the list commands, so it goes when the target is
  // no user.
  FindMenuItem(QStringLiteral("NContact_"))->setVisible(user != nullptr);
}

// Matches the whole name and looks only at the direct items of each menu. The copies in the
// submenus carry a tail in their names, so a plain name finds the original. An unknown name gives
// null.
QAction *TFormContact::FindMenuItem(const QString &name) const {
  for (const QMenu *menu : {popupMenuMain_, popupMenuOpen_, popupMenuStatus_, popupMenuInfoUser_,
                            mainOpenSubmenu_, mainStatusSubmenu_}) {
    for (QAction *action : menu->actions())
      if (action->objectName() == name) return action;
  }
  return nullptr;
}

// Looks for a part of the name, so that copies work too: "NGoAwayTray_7" sets status 3. The search
// is case-sensitive, and "Offline" does not contain "Online", so that item reaches the last branch
// and goes offline.
void TFormContact::OnChangeStatus(QObject *sender) {
  if (!contactList_) return;
  const QString name = sender->objectName();
  if (name.contains(QLatin1String("Online"))) {
    contactList_->ChangeStatus(1);
  } else if (name.contains(QLatin1String("Away"))) {
    contactList_->ChangeStatus(3);
  } else if (name.contains(QLatin1String("Dnd"))) {
    contactList_->ChangeStatus(5);
  } else if (name.contains(QLatin1String("NotA"))) {
    contactList_->ChangeStatus(4);
  } else {
    contactList_->GoOffline();
  }
}

// The search panel stands between the status row and the list, made at the first search;
// it finds among the list's own users and focuses the one picked.
void TFormContact::ShowContactSearch() {
  if (!contactSearch_) {
    contactSearch_ = new TFindContacts(brdPanel1_);
    contactSearch_->setStyleSheet(QStringLiteral("#FindContacts { border-bottom: 1px solid grey; }"));
    contactSearch_->OnGetContacts = [this](TElementList &list) { contactsTree_->GetUserElements(list); };
    contactSearch_->OnFound = [this](TBaseElement *element) { contactsTree_->SelectUser(element); };
    // Index 1 is the place right after the status row, which BuildWindow adds to this layout
    // first; the tree moves down to index 2.
    static_cast<QVBoxLayout *>(brdPanel1_->layout())->insertWidget(1, contactSearch_);
  }
  contactSearch_->ShowSearch();
}

// Whole-name comparisons serve the items that are never copied, and contains serves those of the
// Open menu, whose copies have longer names. "MIContacts" also covers MIContacts2 of the main
// menu, and "NewContact" covers both the main and the context menu's item. A new branch with
// contains must not match a name meant for a later one.
void TFormContact::OnMenuItemClick(QObject *sender) {
  const QString name = sender->objectName();
  WriteLog(QStringLiteral("OnMenuItemClick ") + name);
  if (name == QLatin1String("MIAbout")) {
    ShowAboutBox();
  } else if (name == QLatin1String("MISearchContacts")) {
    ShowContactSearch();
  } else if (name == QLatin1String("MIExit")) {
    // The program ends only if closing everything succeeded: CloseAll returning false leaves it
    // running.
    if (services_.CloseAll && services_.CloseAll(false) && services_.Terminate) services_.Terminate();
  } else if (sender == linkLabel_) {
    if (linkLabelMode_ == 1 && services_.RunSignIn) services_.RunSignIn();
  } else if (name == QLatin1String("miInformWhenGoOnline")) {
    auto *user = dynamic_cast<TBaseUser *>(contactsTree_->GetFocusedItem());
    TOnlineObjInfo *info = services_.OnlineObjs ? services_.OnlineObjs->GetObjInfo(kInformWhenOnlineObject) : nullptr;
    if (user && info) {
      const QString key = QString::number(user->ID());
      // Turns the stored flag over without looking at the item's own tick, which
      // PopupMenuInfoUserPopup sets again from the same flag at the next opening.
      info->Tags().WriteBool(key, !info->Tags().ReadBool(key));
    }
  } else if (name == QLatin1String("MIParams")) {
    ShowSettings(kOptionsPageContacts);
  } else if (name == QLatin1String("MiChangeUser")) {
    ChangeUser();
  } else if (name == QLatin1String("MIRegistration")) {
    const QString url = GetPortfolioUrl();
    if (url.isEmpty()) {
      // The menu disables this item when the address is empty; the check stays because the address
      // is built anew at the click.
      WriteLog(QStringLiteral("Не удалось найти ссылку user_info"));
    } else {
      ShellOpenLink(url);
    }
  } else if (name.contains(QLatin1String("miTerTarsk"))) {
    OpenTerminal(QString::fromLatin1(kTarskKindName));
  } else if (name.contains(QLatin1String("MIContacts"))) {
    ShowContacts();
  } else if (name.contains(QLatin1String("NewContact"))) {
    // New contacts are found in the directory.
    catalogViewer_->ShowElement(0);
  } else if (name.contains(QLatin1String("NOpenCat"))) {
    if (catalogViewer_) catalogViewer_->ShowDirectory();
  } else if (name.contains(QLatin1String("OpenMsgs"))) {
    msgManager_->ShowMessagesPage(nullptr, false, QString());
  } else if (name.contains(QLatin1String("MyNotepad"))) {
    ShowNotepad();
  } else if (name.contains(QLatin1String("NOpenWeb"))) {
    const QString url = GetWebProfileUrl();
    if (!url.isEmpty()) ShellOpenLink(url);
  } else if (name == QLatin1String("NAddContact")) {
    AddFocusedToContacts();
  } else if (name == QLatin1String("NShowGroups")) {
    // The tree stores the flag itself, and does nothing when it is already set.
    contactsTree_->SetShowGroups(!contactList_->ShowGroups);
  } else if (name == QLatin1String("NHideOffline")) {
    contactsTree_->SetHideOffline(!contactList_->HideOffline);
  } else if (name == QLatin1String("miSetFolderStyle")) {
    TFormSetStyleForGroup::ShowGroupStyle(dynamic_cast<TBaseGroup *>(contactsTree_->GetFocusedItem()),
                                          contactList_.get(), this);
  } else if (name == QLatin1String("NNewGroup")) {
    contactsTree_->NewGroup();
  } else if (name == QLatin1String("NRenameContact")) {
    const QModelIndex current = contactsTree_->currentIndex();
    if (current.isValid()) contactsTree_->edit(current);
  } else if (name == QLatin1String("NDelContact")) {
    DeleteContact();
  } else if (name == QLatin1String("MIHelp")) {
    ShowHelpFor(this);
  }
}

void TFormContact::AddFocusedToContacts() {
  TBaseContact *focused = contactsTree_->GetFocusedItem();
  std::vector<TBaseUser *> users;
  if (auto *user = dynamic_cast<TBaseUser *>(focused)) {
    users.push_back(user);
  } else if (auto *group = dynamic_cast<TBaseGroup *>(focused); group && group->ID() == kOutsideGroupID) {
    // Assigned as a copy, so the choice keeps its users even if they leave the outside group
    // meanwhile. Any other group leaves the vector empty, and no dialog opens.
    users = group->Members();
  }
  if (!users.empty()) TFormGetFolder::ShowForUsers(this, contactList_.get(), nullptr, users);
}

// Asks before deleting. The question about a single user can be switched off by a setting, the one
// about a group cannot, and its wording tells an empty group from one with users in it.
void TFormContact::DeleteContact() {
  TBaseContact *focused = contactsTree_->GetFocusedItem();
  if (auto *user = dynamic_cast<TBaseUser *>(focused)) {
    if (ReadIniBool(QStringLiteral("ChShowWarningDelContact"), true) &&
        QMessageBox::question(this, windowTitle(), QStringLiteral("Удалить пользователя из Контактов?")) !=
            QMessageBox::Yes)
      return;
    contactList_->RemoveUser(user->ID());
  } else if (auto *group = dynamic_cast<TBaseGroup *>(focused)) {
    const QString question = group->Members().empty()
                                 ? QStringLiteral("Удалить группу из Контактов?")
                                 : QStringLiteral("Удалить группу пользователей из Контактов?");
    if (QMessageBox::question(this, windowTitle(), question) != QMessageBox::Yes) return;
    contactList_->DeleteGroup(group);
  }
}

void TFormContact::ShowAboutBox() {
  ShowAboutBox(GetProductSiteUrl(QString()), QStringLiteral("Ворсилон"), QStringLiteral("JPG_LOGO"),
               QString::fromUtf8(kTarskTerminalTitle) + QStringLiteral("  (%s)"));
}

void TFormContact::ShowAboutBox(const QString &site, const QString &product, const QString &picture,
                                const QString &versionFormat) {
  TFormAbout *about = ShowAbout();
  // Both callbacks are assigned anew at every call, before BringUp, so the links already work when
  // the box appears, also when it was open before.
  about->OnShowUpdates = [this] {
    TInstanceMessage options;
    options.Msg = UM_SHOWOPTIONS;
    options.WParam = kOptionsPageUpdates;
    messages_.Dispatch(options);
  };
  about->OnSendReport = [this] { SendSupportReport(); };
  about->Setup(site, product, picture, versionFormat);
  about->BringUp();
}

void TFormContact::SendSupportReport() {
  // Without the catalogs the service address stays empty, and SupportAddress has only the settings
  // file's name to go by.
  const QString service = services_.Catalogs ? services_.Catalogs->GetSettingTag(
                                                   QString::fromLatin1(kSettingOvantServers),
                                                   QString::fromLatin1(kSupportEmailTag))
                                             : QString();
  RestartForSupportMail(SupportAddress(service, GetIniFileName()));
}

void TFormContact::ChangeUser() {
  // The open windows close once another user has signed in, not before: a cancelled
  // change leaves them as they were.
  if (services_.ShowChangeUser) services_.ShowChangeUser();
}

// ---------------------------------------------------------------------------------------
// Sign-in and events

void TFormContact::PrepareLogin() {
  // Frame 2 is the picture of the offline item, shown until a status arrives. The main menu goes
  // to the tray here and is taken back in the destructor; opened from there, it finds
  // menuFromButton_ false and takes its tray form.
  SetTrayStatusImage(GetResImageIndex(QStringLiteral("LINE_STATUSES"), 2));
  SetTrayPopupMenu(popupMenuMain_);
  UpdateLinkLabel();
  UpdateOwnStatus();
}

void TFormContact::RefreshWindow() {
  UpdateLinkLabel();
  UpdateOwnStatus();
}

void TFormContact::UpdateMenus() {
  // Does more than its name says: all the window settings are read again, so the window may also
  // change its flags or its visibility here.
  LoadWindowSettings();
}

void TFormContact::SaveSettings() {
  SaveWindowSettings();
}

// The pointer leads into the info object of the online container and is not the caller's to free.
// It is null without a container or when the object is not there.
const TSyncTags *TFormContact::InformWhenOnline() const {
  TOnlineObjInfo *info = services_.OnlineObjs ? services_.OnlineObjs->GetObjInfo(kInformWhenOnlineObject) : nullptr;
  return info ? &info->Tags() : nullptr;
}

// In the branches that touch the connection or the status the contact list is told first and
// UpdateOwnStatus comes last, because it draws what the list then reports. Events without a case
// are left alone.
void TFormContact::HandleEvent(TMessage &message) {
  switch (message.Msg) {
    case evUserChanging:
      // The forum news belonged to the user who is leaving, so it is forgotten before the next
      // one's catalogs report theirs.
      forumsHaveNews_ = false;
      contactList_->SaveSettings();
      break;
    case evCatalogElementsChanged:
      // New users are taken into the list before the tree is repainted, so the repaint already
      // shows them.
      if (message.WParam == cidUsers) contactList_->TakeArrivedUsers();
      contactsTree_->viewport()->update();
      UpdateOwnStatus();
      break;
    case evElementStateChanged:
    case evOwnStatusChanged:
      // Two events share this branch, so each step checks for its own: a changed forum recounts
      // the news, and only a change of the own status goes to the list.
      if (message.Msg == evElementStateChanged && message.WParam == cidForums) RefreshForumNews();
      if (message.Msg == evOwnStatusChanged) contactList_->OnOwnStatusChanged();
      UpdateOwnStatus();
      break;
    case evWentOnline:
      WriteLog(QStringLiteral("В сети: %1").arg(StatusDisplayName(contactList_->OwnStatus())));
      contactList_->OnWentOnline();
      UpdateOwnStatus();
      break;
    case evWentOffline:
      contactList_->OnWentOffline();
      UpdateOwnStatus();
      break;
    case evConnectionLost:
    case evGoOnlineFailed:
      // Guarded on its own, so that a failure of the tray does not keep the list from learning
      // that the connection is lost.
      GuardBoundary("TFormContact.ConnectionLost", [] { SetTrayAnimate(false); });
      contactList_->OnConnectionLost();
      UpdateOwnStatus();
      break;
    case evOnlineObjsFetched:
      // Only a fetch with WParam 0 opens the attention items, and only while the setting allows
      // it, which it does by default. The event is posted, not handled on the spot.
      if (message.WParam == 0 && ReadIniBool(QStringLiteral("RunAllAttOnAtStart"), true))
        PostAppEvent(evOpenAttentionItems, 1, 0);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------
// Window events

bool TFormContact::event(QEvent *e) {
  if (e->type() == kHideContactsEvent) {
    // Turned into the same message that other requests to hide use; Dispatch leads it to
    // OnHideContacts and so to SetShown(false).
    TInstanceMessage hide;
    hide.Msg = UM_HIDECONTACTS;
    messages_.Dispatch(hide);
    return true;
  }
  return QWidget::event(e);
}

void TFormContact::closeEvent(QCloseEvent *e) {
  // The caption's close button with the extra minimise button ends the program; any
  // other close, and every close while a close-all runs, only hides the window.
  if (e->spontaneous() && MinimizeButton() && services_.CloseAll) {
    // The close is refused for now, because CloseAll may still be turned down and the window then
    // has to stay. The zero timer lets this handler return before everything is closed; the timer
    // is tied to this window and does not fire once it is gone.
    e->ignore();
    QTimer::singleShot(0, this, [this] {
      if (services_.CloseAll(false) && services_.Terminate) services_.Terminate();
    });
    return;
  }
  e->accept();
}

void TFormContact::changeEvent(QEvent *e) {
  // Every activation puts the keyboard into the tree, so the arrow keys and Enter work at once.
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && contactsTree_->isEnabled())
    contactsTree_->setFocus();
  QWidget::changeEvent(e);
}

void TFormContact::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  // While the edge watcher brings the window out, it must not take the activation from the window
  // the user is working in. Any other showing activates it.
  const bool revealing = edgeWatcher_ && edgeWatcher_->Enabled() &&
                         (edgeWatcher_->State() == TMousePosChecker::psShowPending || edgeWatcher_->State() >= 4);
  if (!revealing) activateWindow();
}

void TFormContact::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  PanelStatMenuResize();
}

// Divides the bar by hand. With 176 pixels and a phone button 25 high, phone is 31 and menu is
// (176 - 2 - 31) / 2 = 71; the phone button starts at 72 and Open at 104 with 72 pixels. Open
// takes what is left, so the pixel lost in rounding goes to it and no gap remains at the right.
void TFormContact::PanelStatMenuResize() {
  const int b = 1;
  const int panel = panelMenu_->width();
  int left = 0;
  // isVisibleTo asks whether the button would show with the window, so the sizes also come out
  // right while the window itself is still hidden.
  if (bOpenPhone_->isVisibleTo(this)) {
    const int phone = bOpenPhone_->height() + 6;
    const int menu = (panel - 2 * b - phone) / 2;
    bMenu_->setGeometry(0, b + 1, menu, 25);
    bOpenPhone_->setGeometry(menu + b, b + 1, phone, 25);
    left = menu + b + phone + b;
  } else {
    // Without the phone button only one gap is needed: 176 pixels give 87 for the menu button, and
    // Open starts at 88 with 88 pixels.
    const int menu = (panel - b) / 2;
    bMenu_->setGeometry(0, b + 1, menu, 25);
    left = menu + b;
  }
  bOpen_->setGeometry(left, b + 1, panel - left, 25);
}
