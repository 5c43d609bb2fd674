/*
 * Builds and runs the correspondence window, which shows its conversations either as tabs of a
 * strip or as one tab object of its own. CurrentTab, FindTab and TabAt hide that difference, and
 * the header, status line, icon, send button and reminder controls are all refreshed from the tab
 * they return. TabChanged is where these are bound to another contact. Sending goes through jobs
 * queued at the manager, which also holds the remembered sizes, open tabs and typing target. A
 * window is registered with the manager at the end of building and unregistered once, on closing
 * or, failing that, on destruction.
 */
#include "messenger/UnitFormMsg.h"

#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitSearchStrPanel.h"
#include "connection/UnitJobs.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOnlineObjContainer.h"
#include "connection/UnitShortMsgJobs.h"
#include "controls/UnitBBCodeEx.h"
#include "controls/UnitBBCodeRender.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitFormAppearance.h"
#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "controls/UnitSimple.h"
#include "controls/UnitSmileButton.h"
#include "controls/UnitVirtualNodes.h"
#include "controls/UnitWTRichEdit.h"
#include "controls/UnitWTRichView.h"
#include "controls/UnitWTSpeedButton.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/base/UnitOvantSystem.h"
#include "core/widgets/UnitExActions.h"
#include "core/widgets/UnitHelpHandler.h"
#include "messenger/UnitContactList.h"
#include "messenger/UnitContactListService.h"
#include "messenger/UnitContactStatus.h"
#include "messenger/UnitContactsFilter.h"
#include "messenger/UnitFormTypeLiveMsg.h"
#include "messenger/UnitInformer.h"
#include "messenger/UnitMsgController.h"
#include "messenger/UnitMsgManager.h"
#include "messenger/UnitMsgManagerView.h"
#include "messenger/UnitRemindDropDown.h"
#include "messenger/UnitSMControl.h"
#include "messenger/UnitWTMsgTabs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QPixmap>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QToolButton *CaptionButton(QWidget *parent, const char *name, const QString &hint,
                           const char *strip, int frame) {
  auto *button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(hint);
  button->setAutoRaise(true);
  button->setFixedSize(27, 24);
  // Without the image list or the strip the button stays usable, with its hint but no icon.
  if (TImageList *images = GetResImageList()) {
    const int index = GetResImageIndex(QString::fromLatin1(strip), frame);
    if (index >= 0) button->setIcon(QIcon(QPixmap::fromImage(images->Image(index))));
  }
  return button;
}

// Picks the Russian plural ending from the last digits: 1 gives "вкладка", 2 to 4 "вкладки", the
// rest "вкладок". 11 to 19 keep the last form whatever their final digit: 21 gives "21 вкладка",
// but 12 and 112 give "вкладок".
QString TabCountText(int count) {
  const int lastTwo = count % 100;
  const int last = count % 10;
  QString ending = QStringLiteral("ок");
  if (lastTwo < 11 || lastTwo > 19) {
    if (last == 1) ending = QStringLiteral("ка");
    else if (last >= 2 && last <= 4) ending = QStringLiteral("ки");
  }
  return QStringLiteral(" (%1 вклад%2)").arg(count).arg(ending);
}

// The user's stored object of that kind; null while there is no dispatcher or no container.
TOnlineObjInfo *StoredObject(std::uint32_t kind) {
  TSMControl *dispatcher = GetSMControl();
  TOnlineObjContainer *container = dispatcher ? dispatcher->ObjContainer() : nullptr;
  return container ? container->GetObjInfo(OnlineObjId(kind)) : nullptr;
}

}  // namespace

// The order matters. BuildForm makes the stacks that the tabs put their controls in, the tabs come
// next, and BindComponents then makes the attention and reminder controls. A tab change during the
// restoring of tabs can come before those exist, so TabChanged tests for them, and the call at the
// end binds them to the current contact.
TFormMsg::TFormMsg(TMsgManager *manager, bool quietly, TBaseUser *contact, QWidget *parent)
    : QWidget(parent, Qt::Window), manager_(manager), quietly_(quietly) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("FormMsg"));
  setMinimumSize(450, 350);
  resize(manager_->WindowWidth(), manager_->WindowHeight());
  move(manager_->GetWindowLeft(), manager_->GetWindowTop());
  // A quiet window starts minimized and must not take the focus from what the user is doing.
  if (quietly_) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowState(Qt::WindowMinimized);
  }
  flashing_ = new TBlinkingController(this);
  BuildForm();
  // Tabs remembered when the last window closed are opened again, passing over ids for which the
  // list yields no entry. The list is emptied once used, and the requested contact is selected
  // last so that his tab ends up in front.
  if (TabMode()) {
    for (std::int32_t id : manager_->RememberedTabs())
      if (TBaseUser *entry = manager_->ContactList()->EnsureUser(id, false)) EnsureTab(entry);
    manager_->RememberedTabs().clear();
    SelectTab(EnsureTab(contact));
  } else {
    // A missing contact is drawn with status 0.
    const int image = GetResImageIndex(QStringLiteral("LINE_STATUSES"),
                                       contact ? contact->GetOnlineStatus() : 0);
    // Without a strip the window owns its one tab, built into the same two stacks that the strip
    // would use.
    ownTab_ = std::make_unique<TWTMsgTab>(nullptr, contact, image);
    ownTab_->BuildControls(historyStack_, inputStack_, this);
  }
  manager_->RegisterWindow(this);
  BindComponents();
  bSend_->setEnabled(false);
  TabChanged(false);
  SetHelpContext(this, RegisterHelpTopic(QStringLiteral("::/005_Text_mesage.htm")));
}

TFormMsg::~TFormMsg() {
  // closing_ set means closeEvent has already kept the drafts and unregistered the window; doing
  // it here again would repeat both.
  if (!closing_) {
    // A window freed without closing (the manager going) still keeps its drafts.
    for (int i = 0; i < TabCount(); ++i) TabAt(i)->BeforeRemove();
    manager_->UnregisterWindow(this);
  }
  if (filter_) filter_->Detach();
  // Frees the single tab while the child widgets it was built into still exist; the base class
  // destructor deletes those later.
  ownTab_.reset();
}

// Lays out one column (caption, tab strip if used, public note, history over input, buttons) with
// the recipients' panel to its right. The note and the panel start hidden. Much of what is
// connected here reads the current tab when it fires, so it needs no reconnecting when the tab
// changes.
void TFormMsg::BuildForm() {
  auto *outer = new QHBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  outer->setSpacing(0);
  auto *main = new QWidget(this);
  main->setObjectName(QStringLiteral("PForTab"));
  outer->addWidget(main, 1);
  auto *column = new QVBoxLayout(main);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);

  caption_ = new QWidget(main);
  caption_->setObjectName(QStringLiteral("BrdPanelTopCaption"));
  caption_->setFixedHeight(34);
  caption_->setAutoFillBackground(true);
  auto *captionRow = new QHBoxLayout(caption_);
  captionRow->setContentsMargins(4, 4, 4, 4);
  captionRow->setSpacing(4);
  imgStatus_ = new QLabel(caption_);
  imgStatus_->setObjectName(QStringLiteral("ImgStatus"));
  imgStatus_->setFixedSize(28, 24);
  nameLabel_ = new QLabel(caption_);
  nameLabel_->setObjectName(QStringLiteral("NamePanel"));
  QFont bold = nameLabel_->font();
  bold.setBold(true);
  nameLabel_->setFont(bold);
  bInfo_ = CaptionButton(caption_, "BInfo", QStringLiteral("Справочник сотрудников"),
                         "BTN_CATVIEW", 0);
  btnEmail_ = CaptionButton(caption_, "btnEmail", QStringLiteral("Послать E-mail"), "E_MAIL", 0);
  btnEmail_->hide();
  bOpenVoice_ = CaptionButton(caption_, "bOpenVoice", QStringLiteral("Позвонить"),
                              "VOIP_USER_STATUS", 2);
  bMulti_ = CaptionButton(caption_, "bMulti", QStringLiteral("Послать сообщение группе сотрудников"),
                          "BTN_GROUP_CHOOSE", 0);
  bShowTabs_ = CaptionButton(caption_, "bShowTabs", QStringLiteral("Использовать/запретить вкладки"),
                             "BTN_FORM_ACT", manager_->TabsMode() ? 1 : 2);
  bShowParams_ = CaptionButton(caption_, "bShowParams", QStringLiteral("Настройки"),
                               "BTN_SETTINGS", 0);
  captionRow->addWidget(imgStatus_);
  captionRow->addWidget(nameLabel_, 1);
  for (QToolButton *b : {bInfo_, btnEmail_, bOpenVoice_}) captionRow->addWidget(b);
  captionRow->addStretch();
  for (QToolButton *b : {bMulti_, bShowTabs_, bShowParams_}) captionRow->addWidget(b);
  column->addWidget(caption_);

  historyStack_ = new QStackedWidget(main);
  historyStack_->setObjectName(QStringLiteral("BrdPanelRELog"));
  inputStack_ = new QStackedWidget(main);
  inputStack_->setObjectName(QStringLiteral("InputStack"));
  // The strip is made here or not at all: tabs_ stays null in a window without tabs, and the
  // methods below tell the two kinds apart by it.
  if (manager_->TabsMode()) {
    tabs_ = new TWTMsgTabs(this, historyStack_, inputStack_, main);
    tabs_->setMinimumHeight(22);
    tabs_->OnTabChange = [this] { TabChanged(true); };
    tabs_->OnCloseTab = [this](QObject *, int index, bool &allow) {
      // The strip must not remove the tab by itself. CloseTab does it, since the tab has to be
      // prepared with BeforeRemove first and the last tab closes the whole window.
      allow = false;
      CloseTab(tabs_->MsgTab(index));
    };
    column->addWidget(tabs_);
  }

  pPars_ = new QWidget(main);
  pPars_->setObjectName(QStringLiteral("pPars"));
  pPars_->hide();
  auto *noteRow = new QVBoxLayout(pPars_);
  noteRow->setContentsMargins(0, 0, 0, 0);
  column->addWidget(pPars_);

  splitter_ = new QSplitter(Qt::Vertical, main);
  splitter_->setObjectName(QStringLiteral("msgSplitter"));
  splitter_->setHandleWidth(6);
  splitter_->setChildrenCollapsible(false);
  historyStack_->setMinimumHeight(40);
  splitter_->addWidget(historyStack_);
  auto *bottom = new QWidget(splitter_);
  bottom->setObjectName(QStringLiteral("BrdPBottom"));
  bottom->setMinimumHeight(65);
  auto *bottomColumn = new QVBoxLayout(bottom);
  bottomColumn->setContentsMargins(0, 0, 0, 0);
  bottomColumn->setSpacing(0);
  auto *tools = new QWidget(bottom);
  tools->setObjectName(QStringLiteral("BrdPanel2"));
  tools->setFixedHeight(29);
  auto *toolRow = new QHBoxLayout(tools);
  toolRow->setContentsMargins(2, 2, 2, 2);
  sbAttentionOn_ = new TWTSpeedButton(tools);
  sbAttentionOn_->setObjectName(QStringLiteral("sbAttentionOn"));
  sbAttentionOn_->SetCaption(QStringLiteral("Не забыть"));
  sbRemind_ = new TWTSpeedButton(tools);
  sbRemind_->setObjectName(QStringLiteral("sbRemind"));
  sbAddSmile_ = new TWTSpeedButton(tools);
  sbAddSmile_->setObjectName(QStringLiteral("SBtnAddSmile"));
  sbAddSmile_->setToolTip(QStringLiteral("Добавить смайл"));
  sbtnSearch_ = CaptionButton(tools, "sbtnSearch", QStringLiteral("Поиск в переписке"),
                              "BTN_SEARCH", 0);
  toolRow->addWidget(sbAttentionOn_);
  toolRow->addWidget(sbRemind_);
  toolRow->addWidget(sbAddSmile_);
  toolRow->addStretch();
  toolRow->addWidget(sbtnSearch_);
  bottomColumn->addWidget(tools);
  bottomColumn->addWidget(inputStack_, 1);
  splitter_->addWidget(bottom);
  // The input keeps its height when the window is resized; the history takes the rest.
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);
  bottom_ = bottom;
  // The history gets what the input and 100 more pixels leave, but at least 40. A height of 600
  // with an input of 120 gives 380; 350 with 250 would give 0 and so becomes 40.
  splitter_->setSizes({qMax(40, manager_->WindowHeight() - manager_->InputHeight() - 100),
                       manager_->InputHeight()});
  column->addWidget(splitter_, 1);

  auto *buttons = new QWidget(main);
  buttons->setObjectName(QStringLiteral("PanelBottom"));
  buttons->setFixedHeight(29);
  auto *buttonRow = new QHBoxLayout(buttons);
  buttonRow->setContentsMargins(0, 4, 0, 0);
  bHistory_ = new QPushButton(QStringLiteral("История"), buttons);
  bHistory_->setObjectName(QStringLiteral("BHistory"));
  bHistory_->setToolTip(QStringLiteral("История переписки"));
  bHistory_->setFixedWidth(83);
  statusLine_ = new QLabel(buttons);
  statusLine_->setObjectName(QStringLiteral("PanelBCenter"));
  statusLine_->setAlignment(Qt::AlignCenter);
  bSend_ = new QPushButton(QStringLiteral("Отправить"), buttons);
  bSend_->setObjectName(QStringLiteral("BSend"));
  bSend_->setFixedWidth(81);
  for (QPushButton *b : {bHistory_, bSend_}) {
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
  }
  buttonRow->addWidget(bHistory_);
  buttonRow->addWidget(statusLine_, 1);
  buttonRow->addWidget(bSend_);
  column->addWidget(buttons);

  pMultiBg_ = new QWidget(this);
  pMultiBg_->setObjectName(QStringLiteral("pMultiBg"));
  pMultiBg_->setFixedWidth(kMultiPanelWidth);
  auto *multiColumn = new QVBoxLayout(pMultiBg_);
  multiColumn->setContentsMargins(6, 0, 0, 0);
  vtMulti_ = new TExVSTree(pMultiBg_);
  vtMulti_->setObjectName(QStringLiteral("vtMulti"));
  multiColumn->addWidget(vtMulti_);
  pMultiBg_->hide();
  outer->addWidget(pMultiBg_);
  pMenuMulti_ = new QMenu(vtMulti_);
  pMenuMulti_->setObjectName(QStringLiteral("pMenuMulti"));
  QAction *all = pMenuMulti_->addAction(QStringLiteral("Выбрать всех"));
  all->setObjectName(QStringLiteral("miMultiSelUnselAll"));
  all->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
  QAction *group = pMenuMulti_->addAction(QStringLiteral("Выбрать всю группу"));
  group->setObjectName(QStringLiteral("miMultiSelUnselGroup"));
  group->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
  vtMulti_->addActions({all, group});
  // The shortcuts work only while the tree itself has the focus, so Ctrl+A in the message input
  // still selects its text.
  for (QAction *item : {all, group}) item->setShortcutContext(Qt::WidgetShortcut);
  vtMulti_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(vtMulti_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { pMenuMulti_->popup(vtMulti_->viewport()->mapToGlobal(at)); });
  connect(pMenuMulti_, &QMenu::aboutToShow, this, [this] { UpdateMultiMenu(); });
  connect(all, &QAction::triggered, this, [this] {
    // The item toggles: if every contact is ticked it unticks them all, otherwise it ticks them
    // all. filter_ is missing until the panel has first been shown.
    if (filter_) TickAll(nullptr, !AllTicked(nullptr));
  });
  connect(group, &QAction::triggered, this, [this] {
    if (TVirtualNode *node = MultiGroup(); node && filter_) TickAll(node, !AllTicked(node));
  });

  connect(bSend_, &QPushButton::clicked, this, [this] { GuardBoundary("TFormMsg.Send", [&] { Send(); }); });
  connect(bHistory_, &QPushButton::clicked, this, [this] {
    if (TUserElement *element = CurrentElement())
      ExecuteActionForElement(QString::fromLatin1(actViewHistoryFrom), element, 0, 0);
  });
  connect(bInfo_, &QToolButton::clicked, this, [this] {
    if (TUserElement *element = CurrentElement())
      ExecuteActionForElement(QString::fromLatin1(actRunInformationByElement), element, 0, 0);
  });
  connect(btnEmail_, &QToolButton::clicked, this, [this] { SendEmail(); });
  connect(bMulti_, &QToolButton::clicked, this, [this] { ShowMultiPanel(!multiShown_); });
  // The mode belongs to the manager, so the button asks it for the opposite of this window's mode
  // and changes nothing here.
  connect(bShowTabs_, &QToolButton::clicked, this,
          [this] { manager_->SetTabsMode(!TabMode()); });
  connect(sbtnSearch_, &QToolButton::clicked, this, [this] { OpenSearch(); });
  connect(bShowParams_, &QToolButton::clicked, this, [] {
    if (TOptionsDialog *options = OptionsDialogUp.Get()) options->ShowOptions(kMessagesOptionsPage);
  });
  // Without the settings dialog the button has nothing to open.
  bShowParams_->setEnabled(OptionsDialogUp.Get() != nullptr);
  auto *callMenu = new QMenu(bOpenVoice_);
  callMenu->setObjectName(QStringLiteral("pMenuCallTo"));
  bOpenVoice_->setMenu(callMenu);
  // A click opens the menu at once, and aboutToShow fills it anew each time, so it fits the
  // contact shown at that moment.
  bOpenVoice_->setPopupMode(QToolButton::InstantPopup);
  connect(callMenu, &QMenu::aboutToShow, this,
          [this] { GuardBoundary("TFormMsg.CallMenu", [&] { FillCallMenu(); }); });
  // Moving the splitter changes the input's height without resizing the window, so resizeEvent
  // would not report it to the manager.
  connect(splitter_, &QSplitter::splitterMoved, this, [this] { manager_->WindowResized(this); });
}

// Creates the controls behind the tool buttons. They have no contact yet: TabChanged gives them
// the stored object and the tag of the current tab's user. Their OnChange handlers write to the
// current element, so both must be rebound whenever the current tab changes.
void TFormMsg::BindComponents() {
  attention_ = new TAttentionOnCmp(this);
  attention_->SetButton(sbAttentionOn_);
  reminder_ = new TReminderCmp(this);
  reminder_->SetButton(sbRemind_);
  smileButton_ = new TSmileButton(this);
  smileButton_->SetButton(sbAddSmile_);
  if (!TabMode()) reminder_->SetIconChanger(std::make_unique<TFormIconChanger>(this));
  else reminder_->SetRegistered(true);
  attention_->OnChange = [this](QObject *) {
    // Level 1 alone counts as the mark on the element; other levels clear it. RefreshIcon follows
    // because, without tabs, the mark can decide which window icon is shown.
    if (TUserElement *element = CurrentElement()) element->SetAttention(attention_->MarkLevel() == 1);
    RefreshIcon();
  };
  reminder_->OnChange = [this](QObject *) {
    if (TUserElement *element = CurrentElement()) element->SetReminderTime(reminder_->Time());
    if (tabs_) tabs_->CheckAlarms();
  };
}

// While the window is not shown the panel's own height says nothing of what the user chose, so the
// height the manager remembers stands in.
int TFormMsg::InputPanelHeight() const {
  return bottom_->isVisible() ? bottom_->height() : manager_->InputHeight();
}

// Null when the strip has no current tab; callers test for it.
TWTMsgTab *TFormMsg::CurrentTab() const { return tabs_ ? tabs_->CurrentTab() : ownTab_.get(); }

TBaseUser *TFormMsg::CurrentContact() const {
  TWTMsgTab *tab = CurrentTab();
  return tab ? tab->Contact() : nullptr;
}

TUserElement *TFormMsg::CurrentElement() const {
  TWTMsgTab *tab = CurrentTab();
  return tab ? tab->Element() : nullptr;
}

TWTMsgTab *TFormMsg::FindTab(std::int32_t userId) const {
  if (tabs_) return tabs_->FindTab(userId);
  return ownTab_ && ownTab_->UserId() == userId ? ownTab_.get() : nullptr;
}

// With a strip, finds or makes the contact's tab. Without one nothing is made: the answer is the
// own tab if it belongs to this contact, otherwise null. A null contact is looked up as id 0.
TWTMsgTab *TFormMsg::EnsureTab(TBaseUser *contact) {
  if (tabs_) return tabs_->EnsureTab(contact);
  return FindTab(contact ? contact->ID() : 0);
}

int TFormMsg::TabCount() const { return tabs_ ? tabs_->GetTabCount() : (ownTab_ ? 1 : 0); }

TWTMsgTab *TFormMsg::TabAt(int index) const {
  // In a window without a strip only index 0 exists, which lets loops up to TabCount serve both
  // kinds.
  return tabs_ ? tabs_->MsgTab(index) : (index == 0 ? ownTab_.get() : nullptr);
}

void TFormMsg::SelectTab(TWTMsgTab *tab) {
  if (tabs_ && tab) tabs_->SetTabIndex(tab->GetIndex());
}

QWidget *TFormMsg::HistoryArea() const { return historyStack_; }

void TFormMsg::ShowError(const QString &text) {
  lastError_ = text;
  // The line breaks become spaces so that the message stays on one line of the log, while the user
  // sees it as written.
  WriteLog(QStringLiteral("FormMsg: ") + QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
  ShowWindowWarning(this, text);
}

// Shows or ends the waiting state. The inputs need a cursor of their own: afterwards they go back
// to the text beam, not to the default arrow that the strip and the button get.
void TFormMsg::SetSending(bool on) {
  sending_ = on;
  const QCursor cursor = on ? QCursor(Qt::WaitCursor) : QCursor();
  if (tabs_) tabs_->setCursor(cursor);
  bSend_->setCursor(cursor);
  for (int i = 0; i < TabCount(); ++i)
    if (TabAt(i)->Input()) TabAt(i)->Input()->viewport()->setCursor(on ? cursor : Qt::IBeamCursor);
}

// Checks the connection, the contact and the length, then queues the text for the tab's contact
// or, with the recipients' panel open, for everyone ticked there. True means only that the job was
// queued; its outcome comes later to the manager's SendDone. The input is not cleared here.
bool TFormMsg::Send() {
  TOnlineClient *client = manager_->ContactList() ? manager_->ContactList()->Client() : nullptr;
  if (!client || !client->IsOnline()) {
    ShowError(QStringLiteral("Ворсилон не в сети.\r\nДля выполнения операции войдите в сеть"));
    return false;
  }
  TWTMsgTab *tab = CurrentTab();
  if (!tab || !tab->Contact()) {
    ShowError(QStringLiteral("Внутренняя ошибка"));
    return false;
  }
  const QString text = tab->GetInputText();
  // A text of exactly kMaxMessageLength passes; one more character is refused. The length is
  // counted on the raw text, markup included.
  if (text.size() > kMaxMessageLength) {
    tab->Input()->setFocus();
    ShowError(QStringLiteral("Сообщение не может превышать %1 символов").arg(kMaxMessageLength));
    return false;
  }
  // Switched off before anything is queued, so that a second click cannot send the same text
  // twice.
  bSend_->setEnabled(false);
  bool queued = false;
  // Runs on each way out from here. Once queued, the button stays off and the wait cursor stays
  // on, as the answer is still to come. If nothing was queued, the waiting state ends and the
  // button is enabled again if there is text to send.
  TScopeExit restore([&] {
    if (queued) {
      tab->Input()->setFocus();
    } else {
      bSend_->setEnabled(!IsBBCodeTextEmpty(tab->GetInputText()));
      SetSending(false);
    }
  });
  TMsgManager *manager = manager_;
  // Captures the manager and not this window, which the user may close before the answer arrives.
  auto done = [manager](TIdJob *job) { manager->SendDone(job); };
  if (multiShown_ && filter_) {
    auto group = std::make_unique<TGroupOfJobs>(done);
    // One recipient's failure must not keep the message from the others. The jobs inside get no
    // callback of their own: the group reports once, carrying the id of the tab the text was
    // written in.
    group->StopAtFirstFailure = false;
    group->Tag = tab->UserId();
    // The recipients are the ticked contacts alone. The tab's own contact is ticked when the panel
    // opens, but gets nothing if the user has unticked him since.
    filter_->CollectChecked();
    for (TUserElement *element : filter_->Checked())
      group->AddJob(TMsgManager::MakeSendJob(element->ID(), text, {}));
    if (group->GetCount() == 0) {
      ShowError(QStringLiteral("Не указан получатель сообщения"));
      return false;
    }
    SetSending(true);
    std::unique_ptr<TIdJob> job = std::move(group);
    queued = manager_->QueueJob(job);
  } else {
    SetSending(true);
    std::unique_ptr<TIdJob> job = TMsgManager::MakeSendJob(tab->UserId(), text, done);
    queued = manager_->QueueJob(job);
  }
  return queued;
}

// Shows the window with or without taking the focus. Without it the current tab is kept, so that
// an incoming message does not switch the conversation under the user's hands, and a window
// already visible is left as it is.
void TFormMsg::BringUp(bool withoutFocus, std::int32_t userId) {
  if (tabs_ && tabs_->GetTabCount() > 1 && !withoutFocus) SelectTab(FindTab(userId));
  if (withoutFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (!isVisible()) {
      if (windowState() & Qt::WindowMinimized) showMinimized();
      else show();
    }
    return;
  }
  // An earlier quiet showing may have set this attribute, which would keep the window from being
  // activated now.
  setAttribute(Qt::WA_ShowWithoutActivating, false);
  if (manager_->RememberedMaximized()) showMaximized();
  else showNormal();
  raise();
  activateWindow();
}

void TFormMsg::RefreshTyping() {
  TBaseUser *contact = CurrentContact();
  const bool typing = contact && contact->IsTyping();
  // Refreshes only when the typing state has flipped. TabChanged resets typingShown_ so that the
  // comparison starts afresh for another contact.
  if (typing == typingShown_) return;
  typingShown_ = typing;
  RefreshStatusLine();
  if (manager_->LineStatusIcon()) RefreshIcon();
}

// One label serves two purposes, and the length goes first: from 1000 characters on it shows the
// count, even while the contact is typing. At 999 the typing notice or nothing is shown. The count
// is grey up to and including kMaxMessageLength and red beyond it, which is where Send refuses the
// text.
void TFormMsg::RefreshStatusLine() {
  TWTMsgTab *tab = CurrentTab();
  const int length = tab ? static_cast<int>(tab->GetInputText().size()) : 0;
  QPalette palette = statusLine_->palette();
  if (length >= 1000) {
    statusLine_->setText(QStringLiteral("%1 символов").arg(length));
    palette.setColor(QPalette::WindowText, length > kMaxMessageLength ? QColor(Qt::red)
                                                                       : palette.color(QPalette::Disabled, QPalette::WindowText));
  } else if (typingShown_ && tab && tab->Contact()) {
    statusLine_->setText(tab->Contact()->GetCaption() + QStringLiteral(" печатает сообщение..."));
    palette.setColor(QPalette::WindowText, Qt::black);
  } else {
    statusLine_->clear();
  }
  statusLine_->setPalette(palette);
}

// Refreshes everything that names or depicts the current contact: name, title, status picture,
// public note and icon. It does nothing without a contact; with one, the tab is there too, since
// the contact was read from it.
void TFormMsg::RefreshHeader() {
  TBaseUser *contact = CurrentContact();
  if (!contact) return;
  TWTMsgTab *tab = CurrentTab();
  const int status = contact->GetOnlineStatus();
  // Any status but 0 and 2 takes back the tab's offline notice mark.
  if (status != 0 && status != 2) tab->ClearOfflineNoticeMark();
  RefreshTyping();
  TUserElement *element = contact->Element();
  QString name = contact->GetCaption();
  // The caption already is the contact-list name; the directory's own name goes beside it.
  QString directoryName;
  if (element) element->GetDisplayName(true, directoryName);
  // A contact listed as "Boss" whose directory name is "Director" appears as "Boss (Director)". If
  // the list name is empty or equals the directory name, the caption stands alone, so nothing is
  // shown twice.
  if (element && !contact->Name().isEmpty() && contact->Name() != directoryName)
    name = contact->Name() + QStringLiteral(" (") + directoryName + u')';
  nameLabel_->setText(name);
  QString caption;
  // A window without tabs puts the contact and his status into the title. With tabs the title
  // counts them instead, such as "Ворсилон-Переписка (3 вкладки)".
  if (!TabMode()) caption = QStringLiteral("%1 (%2) - ").arg(contact->GetCaption(), StatusDisplayName(status));
  caption += QStringLiteral("Ворсилон-Переписка");
  if (TabMode()) caption += TabCountText(TabCount());
  setWindowTitle(caption);
  if (TImageList *images = GetResImageList()) {
    const int index = GetResImageIndex(QStringLiteral("LINE_STATUSES"), status);
    if (index >= 0) imgStatus_->setPixmap(QPixmap::fromImage(images->Image(index)));
  }
  if (element) {
    QString hint;
    element->GetHintText(hint);
    imgStatus_->setToolTip(hint);
  }
  RefreshPublicNote(element);
  RefreshIcon();
}

// Shows the contact's public note above the conversation unless it is empty or the user has
// already dismissed it. Dismissal is stored as the time of the note, under the contact's id.
void TFormMsg::RefreshPublicNote(TUserElement *element) {
  std::int64_t noteTime = element ? element->LiveMessageTime() : 0;
  QString text = element ? element->LiveMessage() : QString();
  if (TOnlineObjInfo *seen = StoredObject(okLiveMessageSeen); seen && element) {
    // A stored time of 500 hides the note of time 500, while one published at 501 is shown again.
    if (seen->Tags().ReadInt(QString::number(element->ID())) >= noteTime) text.clear();
  }
  if (text.isEmpty()) {
    pPars_->hide();
    // -1 stands for no note shown, so that the next one is drawn whatever its time.
    noteShownTime_ = -1;
    return;
  }
  if (noteShownTime_ == noteTime && pPars_->isVisible()) return;
  noteShownTime_ = noteTime;
  // The view is made at the first note and then reused. The filter sits on its viewport because
  // that is the widget receiving the mouse events in a scroll area.
  if (!noteView_) {
    noteView_ = new TWTRichViewAutoHeight(pPars_);
    noteView_->setObjectName(QStringLiteral("NoteView"));
    noteView_->setFrameShape(QFrame::NoFrame);
    noteView_->SetMaxLines(3);
    noteView_->viewport()->installEventFilter(this);
    noteView_->OnJump = [this](TWTRichView *, const QString &link) { FollowMessageLink(this, link); };
    pPars_->layout()->addWidget(noteView_);
  }
  noteView_->Clear();
  const QString when = FormatRelativeDateTime(QDateTime::fromSecsSinceEpoch(noteTime));
  AddBBCodeToRichView(noteView_->RVData(), when + u' ' + text, 0, 0, true, bboAll, true);
  pPars_->show();
  noteView_->UpdateHeight();
}

// Chooses the window icon by precedence: the pencil while an online contact types, then his
// presence in a window without tabs, then the general message icon. If the chosen picture is
// missing, the former icon stays.
void TFormMsg::RefreshIcon() {
  TBaseUser *contact = CurrentContact();
  TImageList *images = GetResImageList();
  if (!contact || !images) return;
  const TUserElement *element = contact->Element();
  int index = -1;
  if (contact->IsTyping() && contact->IsOnline()) {
    index = GetResImageIndex(QStringLiteral("PENCIL_INSTATUS"), 0);
  } else if (!TabMode() && (manager_->LineStatusIcon() || (element && element->Attention()))) {
    // A contact marked "not to forget" shows his presence even without the line-status icon.
    index = GetResImageIndex(QStringLiteral("LINE_STATUSES"), contact->GetOnlineStatus());
  } else {
    index = GetResIconIndex(QStringLiteral("MESSAGEICON"));
  }
  if (index >= 0) setWindowIcon(QIcon(QPixmap::fromImage(images->Image(index))));
}

// Binds the window to the tab that has become current: loads its history if that was not done yet,
// points the smile, attention and reminder controls at it and refreshes the rest. fromStrip tells
// a change reported by the strip from the constructor's own call, which must not mark anything
// read.
void TFormMsg::TabChanged(bool fromStrip) {
  TWTMsgTab *tab = CurrentTab();
  if (tab) {
    tab->LoadHistoryOnce();
    if (smileButton_) smileButton_->SetEdit(tab->Input());
    bSend_->setEnabled(!IsBBCodeTextEmpty(tab->GetInputText()));
    TUserElement *element = tab->Element();
    btnEmail_->setVisible(element && !element->Email().isEmpty());
    // The controls are missing while the constructor is still restoring tabs; its closing call
    // binds them.
    if (attention_ && reminder_) GuardBoundary("TFormMsg.BindComponents", [&] {
      // The marks and reminders of all contacts share one stored object each, with the user's id
      // in decimal as the tag. With a former tag left in place, a change would be saved for the
      // wrong contact.
      const QString tag = QString::number(tab->UserId());
      attention_->SetStoredObject(StoredObject(okUserAttention));
      attention_->SetTagName(tag);
      reminder_->SetStoredObject(StoredObject(okUserReminders));
      reminder_->SetTagName(tag);
    });
    // Messages count as read only if the user can see them, so a tab change in an inactive or
    // minimized window leaves them unread.
    if (fromStrip && isActiveWindow() && !isMinimized()) {
      WriteLog(QStringLiteral("stop blinking OnActiveElementChanged()"));
      MarkCurrentRead("tab");
    }
  }
  // The flag still describes the former tab. Cleared, it lets the status line drop the old notice,
  // and RefreshTyping, called by RefreshHeader, then finds a typing contact as a change and shows
  // him.
  typingShown_ = false;
  RefreshStatusLine();
  RefreshHeader();
}

// Treats the current conversation as seen: the tab loses its highlight, the store marks the user's
// messages read, a due reminder is cleared and both kinds of notices for him are removed. Callers
// make sure first that the window really is in view.
void TFormMsg::MarkCurrentRead(const char *) {
  TWTMsgTab *tab = CurrentTab();
  if (!tab || !tab->Contact()) return;
  GuardBoundary("TFormMsg.MarkRead", [&] {
    tab->SetFlags(tab->Flags() & ~kTabHighlighted);
    if (TMsgController *store = GetMsgController()) store->MarkUserRead(tab->UserId());
    // A due reminder the user now sees is done: cleared here and in the stored reminders,
    // so that the next alarm query raises it no more.
    if (TUserElement *element = tab->Element(); element && element->ReminderSet() &&
                                                element->ReminderTime() > 0 &&
                                                element->ReminderTime() <= TWTMsgTab::LocalNow()) {
      // With the clock at 1000, a reminder set for 900 is cleared and one for 1100 stays.
      // CheckAlarm comes last so that the tab sees the reminder already gone.
      if (reminder_) reminder_->Clear();
      element->SetReminderTime(0);
      tab->CheckAlarm();
    }
    RemoveInformer(tab->UserId(), ikContactReminder, 0);
    RemoveInformer(tab->UserId(), ikNewMessage, 0);
  });
}

void TFormMsg::Activated() {
  manager_->WindowActivated(this);
  // Activation alone does not prove that the user has looked: while the manager's quiet count is
  // above zero or the window is minimized, messages stay unread and the flashing goes on.
  if (manager_->QuietCount() > 0 || isMinimized()) return;
  WriteLog(QStringLiteral("stop blinking WMACTIVATE()"));
  MarkCurrentRead("activate");
  if (TWTMsgTab *tab = CurrentTab(); tab && tab->Input()) tab->Input()->setFocus();
  SetFlashing(false);
}

void TFormMsg::SetFlashing(bool on) {
  flashingOn_ = on;
  flashing_->SetBlinking(on);
}

bool TFormMsg::Flashing() const { return flashingOn_; }

// Follows the typing in the current tab; changes to the inputs of other tabs are ignored.
void TFormMsg::InputChanged(TWTMsgTab *tab) {
  if (!tab || tab != CurrentTab()) return;
  const QString text = tab->GetInputText();
  // Text makes this contact the typing target. An emptied input clears the target only if it still
  // is this contact, so that it does not end the typing notice for somebody else.
  if (!text.isEmpty()) manager_->SetTypingTarget(tab->UserId());
  else if (manager_->TypingTarget() == tab->UserId()) manager_->SetTypingTarget(0);
  RefreshStatusLine();
  bSend_->setEnabled(!IsBBCodeTextEmpty(text));
}

bool TFormMsg::InputKey(TWTMsgTab *tab, QKeyEvent *event) {
  if (!tab || !tab->Input()) return false;
  return manager_->HandleInputKey(tab->Input(), bSend_, enterTick_, event);
}

void TFormMsg::OpenSearch() {
  // Opens the search field at its button. The text is passed to the messages page with the contact
  // current at the time of the search, not at the opening of the field.
  TSearchStrPanel *panel = ShowSearchStrPanel(sbtnSearch_, {});
  if (!panel) return;
  panel->OnSearch = [this](QObject *sender) {
    auto *from = static_cast<TSearchStrPanel *>(sender);
    const QString text = from->Edit() ? from->Edit()->text() : QString();
    manager_->ShowMessagesPage(CurrentElement(), true, text);
  };
}

void TFormMsg::SendEmail() {
  TUserElement *element = CurrentElement();
  if (!element || element->Email().isEmpty()) {
    // The address may have been removed since the button was shown, so the button is corrected
    // here as well.
    btnEmail_->hide();
    return;
  }
  // The field may hold several addresses separated by commas; the first is used, without the
  // spaces around it.
  const QString address = element->Email().section(u',', 0, 0).trimmed();
  // The address is percent-encoded into the URL: it never becomes part of a command.
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(address);
  FollowMessageLink(this, url.toString(QUrl::FullyEncoded));
}

// Opens or closes the panel for choosing several recipients. The filter that fills the tree is
// made at the first opening and kept, and is attached to the list only while the panel is shown.
// Send takes multiShown_ as its sign to use the ticked contacts.
void TFormMsg::ShowMultiPanel(bool show) {
  if (show == multiShown_) return;
  if (show && !filter_) {
    filter_ = std::make_unique<TBaseContactsFilter>(manager_->ContactList(), vtMulti_);
  }
  multiShown_ = show;
  if (show) {
    filter_->Attach();
    // Comes after Attach, and starts each opening with the current contact alone ticked.
    if (TUserElement *element = CurrentElement()) filter_->SetChecked({element});
    pMultiBg_->show();
    // The window grows by the panel's width and shrinks by it again on closing, so the
    // conversation keeps its width. A maximized window cannot grow; there the panel takes its room
    // from the conversation.
    if (!isMaximized()) resize(width() + kMultiPanelWidth, height());
  } else {
    pMultiBg_->hide();
    if (!isMaximized()) resize(width() - kMultiPanelWidth, height());
    filter_->Detach();
  }
  if (TImageList *images = GetResImageList()) {
    const int index = GetResImageIndex(QStringLiteral("BTN_GROUP_CHOOSE"), show ? 1 : 0);
    if (index >= 0) bMulti_->setIcon(QIcon(QPixmap::fromImage(images->Image(index))));
  }
}

// Closes one tab, or the whole window if it is the last one, which is also the way for a window
// without tabs.
void TFormMsg::CloseTab(TWTMsgTab *tab) {
  if (!tab) return;
  if (TabCount() <= 1) {
    close();
    // Must follow close(): closeEvent has just remembered this tab, and a tab closed by the user
    // is not to come back with the next window. The form can still be used here, as Qt deletes a
    // window closed this way later, from the event loop.
    manager_->RememberedTabs().clear();
    return;
  }
  // The tab must be told before DeleteTab destroys it; this is where its draft is kept. The header
  // is then refreshed for the tab that took its place.
  tab->BeforeRemove();
  tabs_->DeleteTab(tab->GetIndex());
  RefreshHeader();
}

// The group that the menu's second item works on: the focused row itself if it has children,
// otherwise its parent. The tree's hidden root is no group, so a top-level row without children,
// an empty group among them, gives null.
TVirtualNode *TFormMsg::MultiGroup() const {
  TVirtualNode *node = vtMulti_->FocusedNode();
  if (!node) return nullptr;
  TVirtualNode *root = vtMulti_->GetFirst() ? vtMulti_->GetFirst()->Parent : nullptr;
  TVirtualNode *group = node->Children.empty() ? node->Parent : node;
  return group == root ? nullptr : group;
}

// Every contact row under the group (all rows without one) is ticked.
bool TFormMsg::AllTicked(TVirtualNode *group) const {
  if (!filter_) return false;
  bool any = false;
  for (TVirtualNode *node = vtMulti_->GetFirst(); node; node = vtMulti_->GetNext(node)) {
    // Rows with children are groups and carry no tick that counts here. With a group given, only
    // its direct children are looked at.
    if (!node->Children.empty() || (group && node->Parent != group)) continue;
    if (filter_->CheckState(node) != csCheckedNormal) return false;
    any = true;
  }
  // With no contact row at all the answer is false, so the menu offers to select rather than to
  // clear.
  return any;
}

// Sets the same rows that AllTicked examines, which makes the menu's toggle flip exactly what it
// tested. filter_ must exist; the callers check it.
void TFormMsg::TickAll(TVirtualNode *group, bool on) {
  for (TVirtualNode *node = vtMulti_->GetFirst(); node; node = vtMulti_->GetNext(node)) {
    if (!node->Children.empty() || (group && node->Parent != group)) continue;
    filter_->SetCheckState(node, on ? csCheckedNormal : csUncheckedNormal);
  }
}

void TFormMsg::UpdateMultiMenu() {
  const QList<QAction *> items = pMenuMulti_->actions();
  // The items are found by position, so the order in which BuildForm adds them must stay: all
  // first, then the group. Each text names what a click would do now.
  items.at(0)->setText(AllTicked(nullptr) ? QStringLiteral("Снять выбор со всех")
                                          : QStringLiteral("Выбрать всех"));
  TVirtualNode *group = MultiGroup();
  items.at(1)->setEnabled(group != nullptr);
  items.at(1)->setText(group && AllTicked(group) ? QStringLiteral("Снять выбор с группы")
                                                 : QStringLiteral("Выбрать всю группу"));
}

// Reads the reminder again from the stored object after a change made outside this window, then
// has the strip check its tabs' alarms.
void TFormMsg::RefreshReminder() {
  if (reminder_) reminder_->LoadFromObject();
  if (tabs_) tabs_->CheckAlarms();
}

// The mark is loaded before the icon is chosen, since the icon may depend on it.
void TFormMsg::RefreshAttention() {
  if (attention_) attention_->LoadMark();
  RefreshIcon();
}

// Dismisses the public note. Its time is stored as seen, so RefreshPublicNote keeps it hidden
// until a later one is published; hiding the panel here spares the wait for the next refresh.
void TFormMsg::NoteDoubleClicked() {
  TUserElement *element = CurrentElement();
  if (!element) return;
  pPars_->hide();
  noteShownTime_ = -1;
  if (TOnlineObjInfo *seen = StoredObject(okLiveMessageSeen))
    seen->Tags().WriteInt(QString::number(element->ID()),
                          static_cast<int>(element->LiveMessageTime()));
  // The user's own note is his to change.
  TContactList *list = manager_->ContactList();
  if (list && list->OwnEntry().ID() == element->ID() && list->Users())
    OpenPublicNoteEditor(list->Users()->Client(), false);
}

void TFormMsg::FillCallMenu() {
  QMenu *menu = bOpenVoice_->menu();
  // Clearing deletes the former item together with its connection, so one click never starts
  // several calls.
  menu->clear();
  QAction *call = menu->addAction(QStringLiteral("Позвонить"));
  call->setObjectName(QString::fromLatin1(actCallToElement));
  // Until a phone answers for the action, the item stays there but cannot be used.
  call->setEnabled(false);
  TUserElement *element = CurrentElement();
  TExActionList *list = ExActionList();
  TAction *action = list ? list->FindAction(QString::fromLatin1(actCallToElement)) : nullptr;
  // The element has to be the actions' target before UpdateAction, whose answer on visibility and
  // enabling is meant for that target. Any failure on the way leaves the plain disabled item.
  if (!element || !action || !SetActionTargetElement(element)) return;
  if (!list->UpdateAction(action) || !action->isVisible()) return;
  if (!action->text().isEmpty()) call->setText(action->text());
  call->setIcon(action->icon());
  call->setEnabled(action->isEnabled());
  connect(call, &QAction::triggered, this, [this] {
    if (TUserElement *current = CurrentElement())
      ExecuteActionForElement(QString::fromLatin1(actCallToElement), current, 0, 0);
  });
}

// Catches double clicks on the public note and consumes them, so the view does not act on them
// too. Other events go on as usual.
bool TFormMsg::eventFilter(QObject *watched, QEvent *event) {
  if (noteView_ && watched == noteView_->viewport() &&
      event->type() == QEvent::MouseButtonDblClick) {
    GuardBoundary("TFormMsg.NoteDoubleClick", [&] { NoteDoubleClicked(); });
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TFormMsg::changeEvent(QEvent *event) {
  // The base class goes first, so that the tests below see the window's new state.
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    GuardBoundary("TFormMsg.Activate", [&] { Activated(); });
  } else if (event->type() == QEvent::WindowStateChange) {
    manager_->WindowResized(this);
    // A window can become the active one while still minimized (then it shows nothing);
    // restored, it is seen as if it had been activated now.
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    if ((change->oldState() & Qt::WindowMinimized) && !isMinimized() && isActiveWindow())
      GuardBoundary("TFormMsg.Activate", [&] { Activated(); });
  }
}

void TFormMsg::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  manager_->WindowResized(this);
}

// Receives the keys that the focused child left unhandled. Escape closes the window, Ctrl+W the
// current tab, Alt with Left or Right moves between tabs. These count as handled even where they
// do nothing, such as Ctrl+W without a strip.
void TFormMsg::keyPressEvent(QKeyEvent *event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool alt = event->modifiers() & Qt::AltModifier;
  if (event->key() == Qt::Key_Escape) {
    close();
  } else if (ctrl && event->key() == Qt::Key_W) {
    if (tabs_) CloseTab(CurrentTab());
  } else if (alt && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
    if (tabs_ && tabs_->GetTabCount() > 1) {
      const int step = event->key() == Qt::Key_Left ? -1 : 1;
      // The count is added so that the sum cannot go negative, as % would keep the sign. With
      // three tabs, Left from 0 gives (0 - 1 + 3) % 3 = 2 and Right from 2 gives (2 + 1 + 3) % 3 =
      // 0.
      tabs_->SetTabIndex((tabs_->TabIndex() + step + tabs_->GetTabCount()) % tabs_->GetTabCount());
    }
  } else {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
}

void TFormMsg::closeEvent(QCloseEvent *event) {
  // A second close while the first is under way, or before the form is deleted, must not run the
  // steps below again.
  if (closing_) return;
  closing_ = true;
  GuardBoundary("TFormMsg.Close", [&] {
    // The open tabs are noted in strip order, while they still exist, for the next window to
    // restore. A window without tabs leaves the list as it was.
    if (tabs_) {
      std::vector<std::int32_t> &remembered = manager_->RememberedTabs();
      remembered.clear();
      for (int i = 0; i < TabCount(); ++i) remembered.push_back(TabAt(i)->UserId());
    }
    for (int i = 0; i < TabCount(); ++i) TabAt(i)->BeforeRemove();
    // From here on the manager no longer knows the window, although the object lives until Qt
    // deletes it. The typing target is dropped for the same reason: nobody is writing in this
    // window any more.
    manager_->UnregisterWindow(this);
    manager_->SetTypingTarget(0);
    if (filter_) filter_->Detach();
  });
  event->accept();
  hide();
}
