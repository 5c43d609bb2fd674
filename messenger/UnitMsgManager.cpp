/*
 * Keeps the open chat windows, queues outgoing messages and takes in their results, shows incoming
 * ones, and answers application events for reminders, marks and links. Every path to a chat runs
 * through OpenMsgWindow, which finds or creates the window for a contact; the windows then
 * register themselves in two lists, one by opening order and one by activation. Finished jobs come
 * back through SendDone, which stores a message first and then lets the tabs read it from the
 * store. The counter quiet_ is shared state: while it is above zero, windows open without
 * switching the tab in front. Events and shared actions are hooked up in the constructor and
 * unhooked in the destructor.
 */
#include "messenger/UnitMsgManager.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitElementDrag.h"
#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitJobs.h"
#include "connection/UnitOnlineObjContainer.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitShortMsgJobs.h"
#include "controls/UnitBBCodeEx.h"
#include "controls/UnitImageList.h"
#include "controls/UnitOvantManager.h"
#include "controls/UnitResImages.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitOvantSystem.h"
#include "core/base/UnitStrUtils.h"
#include "core/widgets/UnitExActions.h"
#include "core/widgets/UnitShellAPI.h"
#include "messenger/UnitContactListService.h"
#include "messenger/UnitFormTypeLiveMsg.h"
#include "messenger/UnitFormMsg.h"
#include "messenger/UnitHistory.h"
#include "messenger/UnitInformer.h"
#include "messenger/UnitMsgController.h"
#include "messenger/UnitSMControl.h"
#include "messenger/UnitWTMsgTabs.h"
#include "controls/UnitWTRichEdit.h"
#include "controls/UnitWTRichView.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <utility>

namespace {

// Set by the constructor and cleared by the destructor, so code that can outlive the manager, such
// as the drop filter below, has to test GetMsgManager() for null.
TMsgManager *gManager = nullptr;

QString Quoted(const QString &text) { return u'"' + text + u'"'; }

// Breaks the text at blanks so that no line runs much past width characters.
QString WrapText(const QString &text, int width) {
  // Splitting with SkipEmptyParts also folds runs of blanks into one, so the result is not the
  // input with only line breaks added.
  QString result;
  int lineLength = 0;
  for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
    // The 1 stands for the joining blank. With width 6, "aa bbb c" gives "aa bbb" and then "c": 2
    // + 1 + 3 is 6 and still fits, 6 + 1 + 1 is 8 and does not. A word longer than width stays
    // whole, because an empty line takes whatever comes.
    if (lineLength > 0 && lineLength + 1 + word.size() > width) {
      result += u'\n';
      lineLength = 0;
    } else if (lineLength > 0) {
      result += u' ';
      ++lineLength;
    }
    result += word;
    lineLength += int(word.size());
  }
  return result;
}

// Gives null as soon as one link is absent: the control, its container or the object itself.
// Callers have to test the result before use.
TOnlineObjInfo *StoredObject(std::uint32_t kind) {
  TSMControl *dispatcher = GetSMControl();
  TOnlineObjContainer *container = dispatcher ? dispatcher->ObjContainer() : nullptr;
  return container ? container->GetObjInfo(OnlineObjId(kind)) : nullptr;
}

// Counts from the first call, so a single value means nothing by itself; only the difference
// between two results can be used.
std::int64_t NowMs() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed() + 1;  // never 0: 0 means no tick
}

}  // namespace

// Decides without touching a widget or a clock, so the caller passes in the time. The tick is both
// input and output: it holds the moment of a first Enter that may become a double one, and 0 when
// none is pending.
TInputKeyAction DecideInputKey(const QString &sendKey, int key, bool shift, bool ctrl,
                               std::int64_t &tick, std::int64_t nowMs, int doubleClickMs) {
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  // Another key in between breaks the pair, so Enter, a letter and Enter again give two line
  // breaks and send nothing, however fast they are typed.
  if (!enter) {
    tick = 0;
    return TInputKeyAction::NotTaken;
  }
  // With a modifier held the key is left to the edit, which gives the user a way to type a line
  // break in this mode.
  if (sendKey == QLatin1String(kSendKeyEnter))
    return shift || ctrl ? TInputKeyAction::NotTaken : TInputKeyAction::Send;
  if (sendKey == QString::fromUtf8(kSendKeyDoubleEnter)) {
    if (shift || ctrl) {
      tick = 0;
      return TInputKeyAction::NotTaken;
    }
    // With an interval of 500 and a first Enter at 1000, a second one at 1400 is 400 later and
    // sends. One at 1600 is 600 later, so it counts as a new first Enter and the tick becomes
    // 1600.
    if (tick == 0 || nowMs - tick > doubleClickMs) {
      tick = nowMs;  // this Enter types its line break
      return TInputKeyAction::NotTaken;
    }
    // The tick is left standing. HandleInputKey clears it once sending goes ahead, so while
    // sending is disabled a further Enter is still measured against the same first one.
    return TInputKeyAction::SendAfterBreak;
  }
  // "Ctrl+Enter", and any unknown setting.
  return ctrl && !shift ? TInputKeyAction::Send : TInputKeyAction::NotTaken;
}

// The reference is the frame of the window to cascade from, and an empty one means there is none.
// The stored coordinates count only then, and only while no window is open.
QPoint NewWindowPosition(const QRect &reference, const QRect &workArea, int storedLeft,
                         int storedTop, bool windowsOpen, int width, int height) {
  // For a work area of 1920 by 1040 at the origin, a reference at (100, 100) sized 600 by 400 ends
  // at 699 and 499, so the new window goes to (112, 122). If the reference reaches past the right
  // or bottom edge, the cascade starts over at (10, 10).
  if (!reference.isEmpty()) {
    if (reference.right() > workArea.right()) return {10, 10};
    if (reference.bottom() <= workArea.bottom()) return reference.topLeft() + QPoint(12, 22);
    return {10, 10};
  }
  // A stored 0 stands for "nothing stored" and leads to centring. The + 1 makes up for
  // QRect::right() being left + width - 1: with an area 1920 wide at 0 and a window of 535, left
  // is (0 + 1919 + 1 - 535) / 2 = 692.
  const int left = storedLeft != 0 && !windowsOpen
                       ? storedLeft
                       : (workArea.left() + workArea.right() + 1 - width) / 2;
  const int top = storedTop != 0 && !windowsOpen
                      ? storedTop
                      : (workArea.top() + workArea.bottom() + 1 - height) / 2;
  return {left, top};
}

TMsgManager *GetMsgManager() { return gManager; }

// The order of the calls is mirrored in the destructor: what is acquired or registered here is
// released there, with the log taken first and given back last.
TMsgManager::TMsgManager(TContactList *list, QObject *owner)
    : QObject(owner), list_(list), events_(new TOvantEventsEx(this)) {
  gManager = this;
  AcquireLog();
  RegisterRichControl(nullptr);
  registeredRichControl_ = true;
  // Single shot, because SetTypingTarget restarts it on every call with a contact. When it does
  // run out, the call with 0 ends the typing notice.
  typingTimer_.setSingleShot(true);
  typingTimer_.setInterval(kTypingTimeoutMs);
  connect(&typingTimer_, &QTimer::timeout, this, [this] { SetTypingTarget(0); });
  // The handler keeps a plain this, which is why the destructor empties OnEvent before anything
  // else.
  events_->OnEvent = [this](QObject *, TMessage &m) {
    GuardBoundary("TMsgManager.Event", [&] { HandleEvent(m); });
  };
  RegisterActions();
  // Only the acquiring matters, so the pointer is dropped; later code asks GetMsgController() each
  // time and tests it for null. The matching release is in the destructor.
  if (TMsgController *store = AcquireMsgController()) static_cast<void>(store);
  TakeStoredObjects();
}

// Called at construction and again on evUserDatabaseOpened, since the objects are loaded anew
// then. Without a container or object it does nothing.
void TMsgManager::TakeStoredObjects() {
  // The unread marks come in the fetch that goes out first when going online: the history
  // download that starts right after it judges downloaded messages by them.
  if (TOnlineObjInfo *marks = StoredObject(okUnreadMarks)) marks->HighPriority = true;
}

TMsgManager::~TMsgManager() {
  // Unhooked first, so that an event raised while the windows go down cannot reach HandleEvent and
  // walk windows that are half destroyed.
  events_->OnEvent = {};
  // Windows that are still open close with the manager; their drafts are saved first.
  const std::vector<TFormMsg *> open = windows_;
  // Walks a copy, because UnregisterWindow erases from windows_ and would invalidate the iterators
  // of a loop over the list itself.
  for (TFormMsg *window : open) delete window;
  if (actions_) {
    // The detector callbacks hold a plain this and are registered under it as owner, so they have
    // to be removed before the manager is gone. This comes before the release, while the list can
    // still be used.
    actions_->Detectors().RemoveOwner(this);
    ReleaseExActionList(this);
  }
  ReleaseMsgController();
  if (registeredRichControl_) UnregisterRichControl(nullptr);
  ReleaseLog();
  // The comparison leaves the pointer alone if another manager has meanwhile put itself there.
  if (gManager == this) gManager = nullptr;
}

// ---- settings ----------------------------------------------------------------------------

void TMsgManager::LoadSettings() {
  TIniFileHolder ini;
  const QString section = QStringLiteral("Options");
  useTabs_ = ini->GetBool(QStringLiteral("msgtabs"), true, section);
  // Negative positions are raised to 0, and NewWindowPosition reads 0 as "not stored", so such a
  // window comes up centred on that axis.
  left_ = std::max(0, ini->GetInteger(QStringLiteral("FormMsgLeft"), 0, section));
  top_ = std::max(0, ini->GetInteger(QStringLiteral("FormMsgTop"), 0, section));
  width_ = ini->GetInteger(QStringLiteral("FormMsgWidth"), 535, section);
  height_ = ini->GetInteger(QStringLiteral("FormMsgHeight"), 400, section);
  inputHeight_ = ini->GetInteger(QStringLiteral("FormMsgHeightSplit"), 150, section);
  // In state_ 2 means maximized and 0 normal. A minimized window has no value of its own here, see
  // UnregisterWindow and WindowResized.
  state_ = ini->GetBool(QStringLiteral("FormMsgMaximized"), false, section) ? 2 : 0;
  // With a desktop 1920 wide and a window 535 wide, a stored left of 1700 puts the centre at 1700
  // + 267 = 1967, past 1920. Then left_ becomes 0, which means centred rather than flush with the
  // edge.
  const QRect desktop = DesktopArea();
  // A stored window whose centre lies beyond the desktop comes back on it.
  if (desktop.width() < left_ + width_ / 2) left_ = 0;
  if (desktop.height() < top_ + height_ / 2) top_ = 0;
  // This and the other setters called here also bring open windows or the shared text styles up to
  // date, so the values go through them rather than straight into the fields.
  SetLineStatusIcon(ini->GetBool(QStringLiteral("ChMsgFormAsLineStatus"), false, section));
  SetTabKeysInInput(ini->GetBool(QStringLiteral("ChTabInMemoMsg"), false, section));
  HistoryViewStyle = ini->GetInteger(QStringLiteral("msgformHistoryViewCountStyle"), 0, section);
  SendKey = ini->GetString(QStringLiteral("ChMessageHotkey"), QString::fromUtf8(kSendKeyCtrlEnter),
                           section);
  SetBoldHeaders(ini->GetBool(QStringLiteral("chBoldMsgHeader"), true, section));
  HeaderOnOwnLine = ini->GetBool(QStringLiteral("chOtherLineMsgHeader"), false, section);
}

// Writes the window geometry and the tab mode; the other options that LoadSettings reads are not
// written here. Position and sizes are those UnregisterWindow took from the last window to go, or
// the loaded ones if none has gone yet.
void TMsgManager::SaveSettings() {
  TIniFileHolder ini;
  const QString section = QStringLiteral("Options");
  ini->SetBool(QStringLiteral("FormMsgMaximized"), state_ == 2, section);
  ini->SetInteger(QStringLiteral("FormMsgLeft"), left_, section);
  ini->SetInteger(QStringLiteral("FormMsgTop"), top_, section);
  ini->SetInteger(QStringLiteral("FormMsgWidth"), width_, section);
  ini->SetInteger(QStringLiteral("FormMsgHeight"), height_, section);
  ini->SetInteger(QStringLiteral("FormMsgHeightSplit"), inputHeight_, section);
  ini->SetBool(QStringLiteral("msgtabs"), useTabs_, section);
}

// The sense is reversed for Qt: when Tab is to be typed into the input, tabChangesFocus has to be
// off. Open inputs are changed at once, and the field keeps the choice.
void TMsgManager::SetTabKeysInInput(bool on) {
  tabKeys_ = on;
  for (TFormMsg *window : windows_)
    for (int i = 0; i < window->TabCount(); ++i)
      if (QTextEdit *input = window->TabAt(i)->Input()) input->setTabChangesFocus(!on);
}

void TMsgManager::SetLineStatusIcon(bool on) {
  lineStatusIcon_ = on;
  for (TFormMsg *window : windows_) window->RefreshHeader();
}

void TMsgManager::SetBoldHeaders(bool on) {
  if (TOvantManager *rich = GetOvantManager()) rich->SetColoredStylesBold(on);
}

// Switches the mode by closing all windows and opening the same contacts again, since a window
// laid out for one mode is not converted in place. A call with the current mode does nothing.
void TMsgManager::SetTabsMode(bool on) {
  if (on == useTabs_) return;
  // Keeps the reopened chats from fighting over the front tab. The scope guard lowers the counter
  // on every way out, exceptions included.
  ++quiet_;
  TScopeExit lower([this] { --quiet_; });
  // Collected back to front and replayed in reverse, which restores the original order: a window
  // with 3 and 5 and another with 7 give 7, 5, 3 here and open as 3, 5, 7. A contact shown twice
  // is kept once.
  std::vector<std::int32_t> ids;
  for (auto w = windows_.rbegin(); w != windows_.rend(); ++w)
    for (int i = (*w)->TabCount() - 1; i >= 0; --i) {
      const std::int32_t id = (*w)->TabAt(i)->UserId();
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
  // The windows are closed from a copy of the list and while the old mode still holds. useTabs_
  // changes only afterwards, because OpenMsgWindow reads it to choose between a tab and a new
  // window.
  const std::vector<TFormMsg *> open = windows_;
  for (TFormMsg *window : open) window->close();
  useTabs_ = on;
  rememberedTabs_.clear();
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) OpenMsgWindow(*id, false);
}

// ---- windows -----------------------------------------------------------------------------

QRect TMsgManager::DesktopArea() const {
  // The callback, when set, takes precedence over the real screen. Without either, a fixed 1024 by
  // 768 area keeps the position arithmetic meaningful.
  if (WorkArea) return WorkArea();
  QScreen *screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Both lists hold the same plain pointers, so each window registered here has to go through
// UnregisterWindow before it is destroyed. A new window counts as the most recently active one.
void TMsgManager::RegisterWindow(TFormMsg *window) {
  windows_.push_back(window);
  activation_.push_back(window);
}

// The window must still be whole when this is called, as its geometry is read after it has left
// the lists.
void TMsgManager::UnregisterWindow(TFormMsg *window) {
  std::erase(windows_, window);
  std::erase(activation_, window);
  // Only the last window leaves its geometry behind. With others still open, new windows cascade
  // from those and need no stored place.
  if (!windows_.empty()) return;
  const bool minimized = window->isMinimized();
  // A minimized window does not tell whether it was maximized before, so the state noted earlier
  // by WindowResized stands.
  if (!minimized) state_ = window->isMaximized() ? 2 : 0;
  // For a maximized window normalGeometry is the size it would return to, so the full-screen size
  // does not end up stored as the normal one.
  const QRect normal = window->normalGeometry().isValid() ? window->normalGeometry()
                                                          : window->geometry();
  left_ = normal.left();
  top_ = normal.top();
  // The side panel's width is taken off, or each session that ended with the panel open would make
  // the next window wider.
  width_ = normal.width() - (window->MultiPanelShown() ? kMultiPanelWidth : 0);
  height_ = normal.height();
  inputHeight_ = window->InputPanelHeight();
}

// Moves the window to the back of the list. NewPosition searches from the back, so the latest
// active window is found first.
void TMsgManager::WindowActivated(TFormMsg *window) {
  std::erase(activation_, window);
  activation_.push_back(window);
}

// Minimizing leaves state_ as it was, so a window maximized before being minimized is still
// remembered as maximized.
void TMsgManager::WindowResized(TFormMsg *window) {
  if (window->isMaximized()) state_ = 2;
  else if (!window->isMinimized()) state_ = 0;
}

// Cascades from the most recently active window that is not minimized. If all are minimized the
// reference stays empty and the position is centred, because windowsOpen rules out the stored one.
QPoint TMsgManager::NewPosition() const {
  QRect reference;
  for (auto w = activation_.rbegin(); w != activation_.rend(); ++w)
    if (!(*w)->isMinimized()) {
      reference = (*w)->frameGeometry();
      break;
    }
  return NewWindowPosition(reference, DesktopArea(), left_, top_, !windows_.empty(), width_,
                           height_);
}

// Works out the full position and returns one half of it. GetWindowTop repeats the calculation, so
// no window should register, activate or move between the two calls, or the halves may come from
// different references.
int TMsgManager::GetWindowLeft() const { return NewPosition().x(); }

int TMsgManager::GetWindowTop() const { return NewPosition().y(); }

// The checked at() throws std::out_of_range for a bad index; a negative one turns into a huge
// size_t and is caught in the same way.
TFormMsg *TMsgManager::GetWindow(int index) const {
  return windows_.at(static_cast<std::size_t>(index));
}

TFormMsg *TMsgManager::FindWindow(std::int32_t userId) const {
  for (TFormMsg *window : windows_)
    if (window->FindTab(userId)) return window;
  return nullptr;
}

// Compares the active widget with the chat windows themselves, so a dialog in front of a chat
// gives null.
TFormMsg *TMsgManager::ActiveMsgWindow() const {
  QWidget *active = ActiveWindow ? ActiveWindow() : QApplication::activeWindow();
  for (TFormMsg *window : windows_)
    if (window == active) return window;
  return nullptr;
}

// Finds or creates the chat of a contact and returns its window, or null without a list, for an id
// of 0 or less, or when no contact entry can be had. Two things make an opening silent: the
// quietly argument, for one call, and quiet_, for everything inside a wider operation.
TFormMsg *TMsgManager::OpenMsgWindow(std::int32_t userId, bool quietly, const QString &text) {
  if (!list_ || userId <= 0) return nullptr;
  if (quietly) ++quiet_;
  // The guard is set up before the early return below and captures quietly by value, so the
  // counter goes down exactly when this call raised it.
  TScopeExit lower([this, quietly] {
    if (quietly) --quiet_;
  });
  TFormMsg *window = FindWindow(userId);
  TBaseUser *contact = list_->EnsureUser(userId, false);
  if (!contact) return nullptr;
  if (!window) {
    // In tab mode a new contact joins the first window. A window is created only when none is open
    // or tabs are off.
    if (useTabs_ && !windows_.empty()) {
      window = windows_.front();
      TWTMsgTab *tab = window->EnsureTab(contact);
      if (!quietly && quiet_ == 0) window->SelectTab(tab);
      window->RefreshHeader();
    } else {
      window = new TFormMsg(this, quietly, contact);
    }
    // Presence is asked for only when the chat was not open before and the contact's status is 0;
    // bringing up an existing chat sends no request.
    if (contact->GetOnlineStatus() == 0) list_->Dispatcher().RequestPresence();
  }
  if (!quietly) window->BringUp(quiet_ > 0, userId);
  else window->BringUp(true, userId);
  TWTMsgTab *tab = window->FindTab(userId);
  if (!text.isEmpty() && tab) {
    // An empty input takes the text without a question. Otherwise ConfirmReplace decides, and if
    // no such callback is set the typed text is replaced outright.
    const bool empty = IsBBCodeTextEmpty(tab->GetInputText());
    if (empty || !ConfirmReplace ||
        ConfirmReplace(window, WrapText(QStringLiteral("В окне сообщения уже есть набранный текст. "
                                                       "Заменить его?"),
                                        40)))
      tab->SetInputText(text);
  }
  // Applies to silent openings, where the user may not notice the chat by itself. Without unread
  // messages the tab is left unmarked.
  if ((quietly || quiet_ > 0) && tab && CountUnreadMessages(userId) > 0) {
    tab->SetFlags(tab->Flags() | kTabHighlighted);
    // Skips the flashing only when this window is active with another tab in front, as the user
    // then has the highlighted tab before them. ShowIncoming follows the same rule.
    if (!window->isActiveWindow() || !window->CurrentTab() || window->CurrentTab() == tab)
      window->SetFlashing(true);
  }
  return window;
}

// True only if the contact's tab is the one in front of the active, not minimized window.
// NextAlarm uses it to leave out a notice for a chat the user is already looking at.
bool TMsgManager::IsChatActive(std::int32_t userId) const {
  TFormMsg *window = ActiveMsgWindow();
  return window && !window->isMinimized() && window->CurrentTab() &&
         window->CurrentTab()->UserId() == userId;
}

// ---- messages ----------------------------------------------------------------------------

std::unique_ptr<TSNembJob> TMsgManager::MakeSendJob(std::int32_t recipient, const QString &text,
                                                    std::function<void(TIdJob *)> onDone) {
  // The text is converted with WideToAnsi1251, the counterpart of the AnsiToWide1251 that
  // ShowIncoming applies to received text. The recipient passed here is what SendDone later reads
  // back from Peer.
  auto job = std::make_unique<TSNembJob>(0, 0, recipient, MakeMsgType(0, mbRecord),
                                         WideToAnsi1251(text), 0, std::move(onDone));
  job->Description = QStringLiteral("out msg");
  return job;
}

// Takes the pointer by reference so that without a client the job stays with the caller. Once
// AddJob has been reached, the caller must no longer count on having it.
bool TMsgManager::QueueJob(std::unique_ptr<TIdJob> &job) {
  TOnlineClient *client = list_ ? list_->Client() : nullptr;
  if (!client || !job) return false;
  return client->AddJob(std::move(job));
}

// Takes the result of a single message or of a group sent to several recipients. Both branches
// store what went out and set contactId and error; the common end then updates the window the
// message was written in.
void TMsgManager::SendDone(TIdJob *job) {
  TMsgController *store = GetMsgController();
  QString error;
  std::int32_t contactId = 0;
  // Stores one sent message and shows it in the recipient's window and, for a group, also in the
  // window it was sent from. If storing fails nothing is shown, because the tabs read their rows
  // from the store.
  auto append = [&](TIdJob *sent, TFormMsg *also) {
    if (!store || !store->StoreJobMessage(sent, false)) return;
    const std::int32_t recipient = static_cast<TOnlineJob *>(sent)->Peer;
    // The recipient of a group message need not be the contact whose chat it was written in, so
    // the two windows can differ. When they are the same, the second entry becomes null and the
    // rows are loaded once.
    TFormMsg *own = FindWindow(recipient);
    // The stored row is what the tab shows: a row that comes twice shows once.
    for (TFormMsg *window : {own, also == own ? nullptr : also}) {
      if (!window) continue;
      if (TWTMsgTab *tab = window->FindTab(recipient)) {
        tab->LoadNewRows();
        tab->ShowOfflineNotice();
      }
    }
  };
  if (auto *group = dynamic_cast<TGroupOfJobs *>(job)) {
    // Tag carries the contact whose chat the group was sent from; the recipients are in the Peer
    // of the single jobs.
    contactId = group->Tag;
    TFormMsg *window = FindWindow(contactId);
    bool failed = false;
    // One failed child marks the whole group as failed, which keeps the panel, the draft and the
    // typed text for another try.
    for (int i = 0; i < group->GetCount(); ++i) failed = failed || group->GetJob(i)->Failed();
    if (failed) error = QStringLiteral("Некоторые сообщения отправить не удалось");
    else if (typingTarget_ == contactId) typingTarget_ = 0;
    for (int i = 0; i < group->GetCount(); ++i) {
      TIdJob *child = group->GetJob(i);
      // Children that did go out are stored even when others failed. The cast also skips jobs in
      // the group that are not messages, which append relies on for its static_cast.
      if (!child->Failed() && dynamic_cast<TSNembJob *>(child)) append(child, window);
    }
    if (!failed) {
      if (window) window->ShowMultiPanel(false);
      SaveDraft(contactId, QString());
    }
  } else {
    auto *sent = dynamic_cast<TSNembJob *>(job);
    if (!sent) return;
    contactId = sent->Peer;
    if (sent->Failed()) {
      // The general description serves as a fallback; a text that the job itself carries takes its
      // place.
      error = TSMControl::DescribeJobError(QString(), sent);
      error = QStringLiteral("Не удалось отправить сообщение. Ошибка ") +
              Quoted(sent->ErrorText().isEmpty() ? error : sent->ErrorText());
    } else {
      if (typingTarget_ == contactId) typingTarget_ = 0;  // no notice: the message ends it
      append(sent, nullptr);
      SaveDraft(contactId, QString());
    }
  }
  // The chat may have been closed while the job was out. The message has been stored by then, and
  // only the display is left out.
  TFormMsg *window = FindWindow(contactId);
  if (!window) return;
  // Ends the sending state on success and failure alike. The input is cleared only on success, so
  // after an error the text is still there to send again, and the button follows whether there is
  // any.
  window->SetSending(false);
  TWTMsgTab *tab = window->FindTab(contactId);
  if (!error.isEmpty()) {
    window->ShowError(error);
    window->SendButton()->setEnabled(tab && !IsBBCodeTextEmpty(tab->GetInputText()));
  } else if (tab) {
    tab->SetInputText(QString());
  }
}

// Puts a received message into the open chat or, if the option is set, opens one for it. A failed
// job leaves no trace here.
void TMsgManager::ShowIncoming(TRNembJob &job, bool read) {
  if (job.Failed()) return;
  // The notice is raised for an unread message whether or not a window is open for its sender.
  if (!read) AddInformer(job.Peer, ikNewMessage, 0);
  if (TFormMsg *window = FindWindow(job.Peer)) {
    TWTMsgTab *tab = window->FindTab(job.Peer);
    // The message as it was stored, whatever its date: one dated before the newest shown
    // would never come with the new rows.
    if (tab)
      tab->AddStoredRow(TMsgRow{job.ServerId, job.Number, job.Peer,
                                read ? kMsgIncomingRead : kMsgIncomingUnread, job.Date,
                                AnsiToWide1251(job.Text)});
    // A message already read gets its row but neither highlighting nor flashing.
    if (read) return;
    if (tab) tab->SetFlags(tab->Flags() | kTabHighlighted);
    const bool otherInFront = window->isActiveWindow() && window->CurrentTab() != tab;
    if (!otherInFront) window->SetFlashing(true);
    return;
  }
  // Opened silently, so the new chat does not switch the user away from the tab in front.
  if (EnsureNewMsgFormExsist) OpenMsgWindow(job.Peer, true);
}

// Rebuilds the notices from the stored unread rows instead of from single events. DISTINCT gives
// one notice per sender, however many messages wait; without an open database nothing happens.
void TMsgManager::ReraiseUnreadNotices() {
  TMsgController *store = GetMsgController();
  TADOSimpleBridge *db = store ? store->Database() : nullptr;
  if (!TADOSimpleBridge::IsOpen(db)) return;
  GuardBoundary("TMsgManager.ReraiseUnreadNotices", [&] {
    TBridgeSelect rows(*db);
    for (rows.Open(QStringLiteral("SELECT DISTINCT USER_ID FROM MSGS WHERE MSG_DIRECTION=?"),
                   {kMsgIncomingUnread});
         !rows.Eof(); rows.Next())
      AddInformer(rows.FieldAsInteger(0), ikNewMessage, 0);
  });
}

// Moves the typing notice from one contact to another, with 0 for none. Repeated calls for the
// same contact send nothing more and only push the timeout back: while the user types to 5 there
// is one start notice, and the stop follows kTypingTimeoutMs after the last call.
void TMsgManager::SetTypingTarget(std::int32_t userId) {
  typingTimer_.stop();
  if (userId != typingTarget_) {
    TOnlineClient *client = list_ ? list_->Client() : nullptr;
    const bool online = client && client->IsOnline();
    // The old contact is told of the stop before the target changes, and the new one of the start
    // after it. Offline the target still changes, but without notices.
    if (online && typingTarget_ > 0) list_->Dispatcher().SendTyping(typingTarget_, false);
    typingTarget_ = userId;
    if (online && typingTarget_ > 0) list_->Dispatcher().SendTyping(typingTarget_, true);
  }
  if (typingTarget_ > 0) typingTimer_.start();
}

// Adapts a button to the general version below. A null button counts as disabled, so the lambda
// that clicks it is never reached with null.
bool TMsgManager::HandleInputKey(QTextEdit *edit, QAbstractButton *sendControl,
                                 std::int64_t &tick, QKeyEvent *key) {
  return HandleInputKey(
      edit, [sendControl] { return sendControl && sendControl->isEnabled(); },
      [sendControl] { sendControl->click(); }, tick, key);
}

// Returns true when the key has been used up and must not go on to the edit. False lets the edit
// type it, as with the first Enter of a double one.
bool TMsgManager::HandleInputKey(QTextEdit *edit, const std::function<bool()> &sendEnabled,
                                 const std::function<void()> &send, std::int64_t &tick,
                                 QKeyEvent *key) {
  const bool shift = key->modifiers() & Qt::ShiftModifier;
  const bool ctrl = key->modifiers() & Qt::ControlModifier;
  const int doubleClick = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  const TInputKeyAction action =
      DecideInputKey(SendKey, key->key(), shift, ctrl, tick, NowMs(), doubleClick);
  if (action == TInputKeyAction::NotTaken) return false;
  // The key is swallowed even though nothing is sent, so a press meant to send does not turn into
  // a line break. The beep tells the user why nothing happened.
  if (!sendEnabled()) {
    QApplication::beep();
    return true;
  }
  tick = 0;
  if (action == TInputKeyAction::SendAfterBreak && edit) {
    // The first Enter typed a line break just before the caret.
    QTextCursor cursor = edit->textCursor();
    // Checks that a break really stands there, as the caret may have been moved between the two
    // presses; another character is left alone. The removal comes before send(), so the text is
    // picked up without the extra line.
    if (cursor.position() > 0 && edit->document()->characterAt(cursor.position() - 1) ==
                                     QChar::ParagraphSeparator) {
      cursor.deletePreviousChar();
      edit->setTextCursor(cursor);
    }
  }
  send();
  return true;
}

void TMsgManager::SetHistoryWindow(TFormHistory *history) { history_ = history; }

// Does nothing until SetHistoryWindow has supplied a history window.
void TMsgManager::ShowMessagesPage(TBaseElement *element, bool withSearch,
                                   const QString &searchText) {
  if (history_)
    static_cast<TFormHistory *>(history_.data())->ShowMessagesPage(element, withSearch, searchText);
}

// ---- actions -----------------------------------------------------------------------------

void TMsgManager::RegisterActions() {
  // Without an action list the manager runs on with no actions, and the destructor repeats the
  // same test.
  actions_ = AcquireExActionList(this);
  if (!actions_) return;
  for (const char *name : {actSendMessage, actSendEmail, actCopyEmail, actSendMessageDefText,
                           actViewHistoryFrom, actSetLiveMessage, actSetLiveMessageElement,
                           actCancelUserRename})
    actions_->EnsureAction(QString::fromLatin1(name), false);
  // Two callbacks work as a pair: the first finds what an action would apply to, the second
  // describes or runs the action for that target. Registering them under this lets the destructor
  // remove both at once.
  actions_->Detectors().Add(
      this,
      [this](QObject *, QWidget *control, bool &found, std::unique_ptr<TDragBaseObj> &target) {
        DetectTarget(control, found, target);
      },
      [this](TAction *action, QObject *, bool &handled, bool execute, TDragBaseObj *target) {
        CheckAction(action, handled, execute, target);
      });
}

// Fills in the target from the chat window that holds the control or, with no control, from the
// active one. If there is no such window or it has no element, found and target stay as they came.
void TMsgManager::DetectTarget(QWidget *control, bool &found,
                               std::unique_ptr<TDragBaseObj> &target) {
  TFormMsg *window = nullptr;
  if (!control) {
    window = ActiveMsgWindow();
  } else {
    for (TFormMsg *w : windows_)
      if (w == control->window()) window = w;
  }
  if (!window || !window->CurrentElement()) return;
  // A target already supplied is reused and only gets its main object and text replaced.
  if (!target) target = std::make_unique<TDragBaseObj>(window);
  target->SetMainObject(window->CurrentElement());
  // The selected text of the conversation travels with the target; actSendMessageDefText uses it
  // as the text of a new message.
  if (TWTMsgTab *tab = window->CurrentTab(); tab && tab->View())
    target->Text = tab->View()->SelectedText();
  found = true;
}

// Serves two passes. Without execute it sets caption, shortcut, visibility and enabled state; with
// execute it runs the action, and several branches then rely on the enabled state left by the
// first pass. Names it does not know leave handled untouched.
void TMsgManager::CheckAction(TAction *action, bool &handled, bool execute, TDragBaseObj *target) {
  const QString name = action->objectName();
  const std::int32_t own = list_ ? list_->OwnEntry().ID() : 0;
  // Prefers the main object and falls back on a user found elsewhere in the target. A deleted user
  // counts as none.
  auto userOf = [&]() -> TUserElement * {
    if (!target) return nullptr;
    auto *user = dynamic_cast<TUserElement *>(target->MainObject());
    if (!user) user = dynamic_cast<TUserElement *>(target->FindByCatalog(cidUsers));
    return user && !user->IsDeleted() ? user : nullptr;
  };
  // An empty caption hides the action even where it applies, so no blank menu entry can appear.
  auto show = [&](bool applies, const QString &caption) {
    action->setText(caption);
    action->setVisible(applies && !caption.isEmpty());
  };
  if (name == QLatin1String(actSendMessage) || name == QLatin1String(actSendMessageDefText)) {
    handled = true;
    TUserElement *user = userOf();
    TFormMsg *active = ActiveMsgWindow();
    const bool defText = name == QLatin1String(actSendMessageDefText);
    // Sending is not offered for the contact whose chat is already in front. Reading target->Text
    // needs no test of its own, because userOf returns a user only if there is a target.
    const bool applies = user && !(active && active->CurrentElement() == user) &&
                         (!defText || !target->Text.isEmpty());
    if (execute) {
      if (applies && action->isEnabled())
        OpenMsgWindow(user->ID(), false, defText ? target->Text : QString());
      return;
    }
    QString caption;
    if (defText) caption = QStringLiteral("Послать сообщение по заявке");
    else if (user && user->ID() == own) caption = QStringLiteral("Послать себе сообщение ");
    else if (user) caption = QStringLiteral("Послать сообщение ") + Quoted(user->GetCaption());
    action->setShortcut(QKeySequence(defText ? QStringLiteral("Ctrl+F4") : QStringLiteral("F4")));
    // Passing a selection on to oneself stays visible but disabled; the plain message to oneself
    // is allowed.
    action->setEnabled(!(defText && user && user->ID() == own));
    show(applies, caption);
  } else if (name == QLatin1String(actViewHistoryFrom)) {
    handled = true;
    TBaseElement *element = target ? target->MainObject() : nullptr;
    // History exists for elements of catalog 1 and for users; with another main object a user is
    // looked for in the rest of the target.
    if (!element || (element->GetCatalogID() != 1 && element->GetCatalogID() != cidUsers))
      element = target ? target->FindByCatalog(cidUsers) : nullptr;
    if (element && element->IsDeleted()) {
      auto *user = dynamic_cast<TUserElement *>(element);
      // For a deleted user the history of the organization is offered instead. Other deleted
      // elements leave null, which hides the action.
      element = user ? user->GetOrganization() : nullptr;
    }
    if (execute) {
      if (element) ShowMessagesPage(element, target && target->Kind == 1, QString());
      return;
    }
    action->setShortcut(QKeySequence(QStringLiteral("Shift+F4")));
    show(element != nullptr, element && element->ID() == own
                                 ? QStringLiteral("История переписки")
                                 : element ? QStringLiteral("История переписки c ") +
                                                 Quoted(element->GetCaption())
                                           : QString());
  } else if (name == QLatin1String(actSendEmail) || name == QLatin1String(actCopyEmail)) {
    handled = true;
    auto *user = target ? dynamic_cast<TUserElement *>(target->MainObject()) : nullptr;
    const bool applies = user && !user->IsDeleted();
    // The field may list several addresses separated by commas. The first one is used for sending
    // and copying, while the caption shows the field in full.
    const QString address = applies ? user->Email().section(u',', 0, 0).trimmed() : QString();
    if (execute) {
      if (address.isEmpty()) return;
      if (name == QLatin1String(actCopyEmail)) {
        QApplication::clipboard()->setText(address);
      } else {
        // Built as a QUrl and written fully encoded, so characters that a URL cannot hold are
        // escaped instead of breaking the link.
        QUrl url;
        url.setScheme(QStringLiteral("mailto"));
        url.setPath(address);
        OpenContentLink(nullptr, url.toString(QUrl::FullyEncoded));
      }
      return;
    }
    action->setEnabled(!address.isEmpty());
    const QString base = name == QLatin1String(actSendEmail) ? QStringLiteral("Послать E-mail")
                                                             : QStringLiteral("Копировать E-mail");
    show(applies, address.isEmpty() ? base : base + QStringLiteral(" <") + user->Email() + u'>');
  } else if (name == QLatin1String(actSetLiveMessage) ||
             name == QLatin1String(actSetLiveMessageElement)) {
    handled = true;
    const bool element = name == QLatin1String(actSetLiveMessageElement);
    auto *user = target ? dynamic_cast<TUserElement *>(target->MainObject()) : nullptr;
    // The general action applies everywhere, the element one only on the user's own entry. The
    // test for 0 keeps an unknown own id from matching an element whose id is 0.
    const bool applies = !element || (user && own != 0 && user->ID() == own);
    TCatalogUsers *users = list_ ? list_->Users() : nullptr;
    if (execute) {
      if (applies && action->isEnabled() && users) OpenPublicNoteEditor(users->Client(), false);
      return;
    }
    action->setEnabled(true);
    show(applies, element ? QStringLiteral("Моя публичная заметка")
                          : QStringLiteral("Публичная заметка"));
  } else if (name == QLatin1String(actCancelUserRename)) {
    handled = true;
    auto *user = target ? dynamic_cast<TUserElement *>(target->MainObject()) : nullptr;
    TBaseUser *entry = user && list_ ? list_->FindUser(user->ID()) : nullptr;
    // A custom name can sit in two places: in the contact list entry, where a contact state of 0
    // counts as listed, or in the directory element. Execution clears the one that applies, the
    // list entry first.
    const bool listed = entry && entry->GetContactState() == 0;
    const bool applies =
        user && (!user->ContactName().isEmpty() || (listed && !entry->Name().isEmpty()));
    if (execute) {
      if (!applies || !action->isEnabled()) return;
      if (listed) entry->SetName(QString());
      else user->SetContactName(QString());
      return;
    }
    QString directoryName;
    // The caption shows the name that will be left after the rename is undone, so the user sees
    // the outcome beforehand.
    if (user) user->GetDisplayName(true, directoryName);
    action->setEnabled(true);
    show(applies, applies ? QStringLiteral("Переименовать в ") + Quoted(directoryName) : QString());
  }
}

// ---- events ------------------------------------------------------------------------------

void TMsgManager::HandleEvent(TMessage &m) {
  switch (m.Msg) {
    case evMessagesChanged:
      if (m.WParam <= 0) break;
      for (TFormMsg *window : windows_)
        for (int i = 0; i < window->TabCount(); ++i) window->TabAt(i)->LoadNewRows();
      // Comes after the tabs have taken in the new rows and covers senders without an open chat as
      // well.
      ReraiseUnreadNotices();
      break;
    case evUserDatabaseOpened:
      // The user's stored objects are (re)loaded from this database right after.
      TakeStoredObjects();
      break;
    case evElementStateChanged:
      if (m.WParam != cidUsers) break;
      for (TFormMsg *window : windows_) {
        for (int i = 0; i < window->TabCount(); ++i) window->TabAt(i)->RefreshIcon();
        window->RefreshHeader();
      }
      break;
    case evLinkClicked:
      // A result other than 0 means the click has already been dealt with elsewhere. LinkClicked
      // sets 1 in its turn when it recognizes the link.
      if (m.Result == 0) LinkClicked(m);
      break;
    case evInformerClicked: {
      // WParam is the notice's kind; the notice itself comes as the event's object.
      const auto *informer = m.Data.As<const TOneInformer>();
      if (informer && (m.WParam == ikNewMessage || m.WParam == ikContactReminder)) {
        OpenMsgWindow(informer->ElementId, false);
        m.Result = 1;
      }
      break;
    }
    case evOnlineObjLoaded:
    case evOnlineObjChanged:
    case evOnlineObjUnchanged:
      OnlineObjEvent(m);
      break;
    case evQueryNextAlarm:
      m.Result = NextAlarm(m.WParam, m.Result);
      break;
    case evQueryAttentionLevel:
      // Only the mark "not to forget" (1) is kept for a contact.
      ForEachUser([&](TUserElement *user) {
        // Lowers the shared answer towards 1, with 0 meaning no level yet: 0 and 3 both become 1,
        // while 1 stays.
        if (user->Attention() && (m.Result == 0 || m.Result > 1)) m.Result = 1;
      });
      break;
    case evOpenAttentionItems: {
      ++quiet_;
      TScopeExit lower([this] { --quiet_; });
      // The ids are gathered first and the windows opened afterwards, so opening a chat cannot
      // disturb the walk over the users.
      std::vector<std::int32_t> ids;
      ForEachUser([&](TUserElement *user) {
        if (user->Attention()) ids.push_back(user->ID());
      });
      for (std::int32_t id : ids) OpenMsgWindow(id, false);
      break;
    }
    case evHourTick:
      // Only the tick that carries the day change: the history view's start follows the
      // day, and any other reload would cut back a whole history the user opened.
      if (m.LParam == 0) break;
      for (TFormMsg *window : windows_)
        for (int i = 0; i < window->TabCount(); ++i)
          if (TWTMsgTab *tab = window->TabAt(i); tab->Loaded()) tab->LoadHistory(true);
      break;
    default:
      break;
  }
}

void TMsgManager::LinkClicked(TMessage &m) {
  const auto *link = m.Data.As<const QString>();
  if (!link) return;
  const qsizetype at = link->indexOf(QLatin1String(kShowHistoryLink));
  if (at < 0) return;
  // What follows the link's prefix is read up to the first ampersand, so "42&more" gives 42. Text
  // that is not a number gives 0.
  const QString rest = link->mid(at + qsizetype(qstrlen(kShowHistoryLink)));
  const std::int32_t id = rest.section(u'&', 0, 0).toInt();
  m.Result = 1;
  TFormMsg *active = ActiveMsgWindow();
  // If this chat is in front, its whole history is loaded in place; otherwise the history window
  // opens on the contact.
  if (active && active->CurrentTab() && active->CurrentTab()->UserId() == id) {
    TWTMsgTab *tab = active->CurrentTab();
    QScrollBar *bar = tab->View()->verticalScrollBar();
    // Measured from the bottom, because older messages come in above and leave that distance
    // unchanged. At value 300 of 800 it is 500; if the maximum grows to 2000, the bar goes to
    // 1500.
    const int before = bar->maximum() - bar->value();
    tab->LoadHistory(false);
    // The view stays at the message that was in sight.
    bar->setValue(bar->maximum() - before);
    return;
  }
  TCatalogUsers *users = list_ ? list_->Users() : nullptr;
  ShowMessagesPage(users ? users->GetUser(id) : nullptr, false, QString());
}

// Calls f for each user of the catalog and passes over items of other types. The walk goes by
// index, so f must not add or remove users.
template <class F>
void TMsgManager::ForEachUser(F &&f) const {
  TCatalogUsers *users = list_ ? list_->Users() : nullptr;
  if (!users) return;
  for (int i = 0; i < users->Count(); ++i)
    if (auto *user = dynamic_cast<TUserElement *>(users->GetItem(i))) f(user);
}

void TMsgManager::OnlineObjEvent(TMessage &m) {
  // The kind sits above the low eight bits, so 0x0503 stands for kind 5. The cast to unsigned
  // before the shift makes zeros come in from the left.
  const std::uint32_t kind = static_cast<std::uint32_t>(m.WParam) >> 8;
  auto *object = m.Data.As<TOnlineObjInfo>();
  if (kind == okUserReminders) {
    if (m.Msg != evOnlineObjUnchanged && object) {
      object->BeginUpdate();
      TScopeExit end([object] { object->EndUpdate(); });
      const std::int64_t now = TWTMsgTab::LocalNow();
      ForEachUser([&](TUserElement *user) {
        const std::int64_t time = object->Tags().ReadInt(QString::number(user->ID()));
        const std::int64_t before = user->ReminderSet() ? user->ReminderTime() : 0;
        user->SetReminderTime(time);
        // A reminder moved or cleared elsewhere is no longer due here.
        if (time != before && (time == 0 || time > now))
          RemoveInformer(user->ID(), ikContactReminder, 0);
      });
    }
    // Reached even for evOnlineObjUnchanged, when no times were read. The guard wraps each window
    // separately rather than the loop as a whole.
    for (TFormMsg *window : windows_) GuardBoundary("TMsgManager.RefreshReminder", [&] {
      window->RefreshReminder();
    });
    events_->StartClockTimer(1);
  } else if (kind == okUserAttention && m.Msg != evOnlineObjUnchanged && object) {
    // A mark set in one of our windows reads back the same value: reading is harmless.
    TCatalogUsers *users = list_ ? list_->Users() : nullptr;
    // Brackets the changes to all users. The scope guard makes sure that every begin gets its end,
    // also when a read throws.
    if (users) users->BeginPresenceUpdate();
    TScopeExit end([users] {
      if (users) users->EndPresenceUpdate();
    });
    ForEachUser([&](TUserElement *user) {
      // Only the first field before a semicolon counts: "1;text" sets the mark, while an empty
      // value or another number clears it.
      const QString value = object->Tags().ReadString(QString::number(user->ID()));
      user->SetAttention(value.section(u';', 0, 0).toInt() == 1);
    });
    for (TFormMsg *window : windows_) GuardBoundary("TMsgManager.RefreshAttention", [&] {
      window->RefreshAttention();
    });
  } else if (kind == okLiveMessageSeen && m.Msg != evOnlineObjUnchanged) {
    for (TFormMsg *window : windows_) GuardBoundary("TMsgManager.RefreshHeader", [&] {
      window->RefreshHeader();
    });
  }
}

// Takes the earliest alarm found so far and returns an earlier one if a contact has it, acting on
// reminders already due along the way. Without the stored object or the user catalog the answer
// passes through unchanged.
std::intptr_t TMsgManager::NextAlarm(std::intptr_t now, std::intptr_t answer) {
  TOnlineObjInfo *reminders = StoredObject(okUserReminders);
  TCatalogUsers *users = list_ ? list_->Users() : nullptr;
  if (!reminders || !users) return answer;
  // While the fetch of the object is out, what it holds may be old: ask again soon.
  if (list_->OwnEntry().ID() <= 0 || reminders->Requested()) return now + 10;
  std::vector<std::int32_t> due;
  ForEachUser([&](TUserElement *user) {
    if (!user->ReminderSet() || user->ReminderTime() <= 0) return;
    // An answer not later than now counts as none. With now at 1000, an answer of 0 and reminders
    // at 1300 and 1200, it becomes 1300 and then 1200; one at 900 goes to the due list instead.
    if (user->ReminderTime() > now) {
      if (answer <= now || user->ReminderTime() < answer) answer = std::intptr_t(user->ReminderTime());
    } else {
      due.push_back(user->ID());
    }
  });
  // Opened only after the walk over the users has ended, and silently, as several may come due at
  // once.
  for (std::int32_t id : due) {
    TFormMsg *window = OpenMsgWindow(id, true);
    if (!IsChatActive(id))
      AddInformer(id, ikContactReminder, 0,
                  reminders->Tags().ReadText(QStringLiteral("xmsg") + QString::number(id)));
    // The tab is marked even when the chat is in front and got no notice, and CheckAlarms below
    // runs once all the flags are set.
    if (TWTMsgTab *tab = window ? window->FindTab(id) : nullptr)
      tab->SetFlags(tab->Flags() | kTabAlarm);
  }
  for (TFormMsg *window : windows_)
    if (window->Tabs()) window->Tabs()->CheckAlarms();
  return answer;
}

// The pointers are borrowed from the user catalog, so they should be used at once and not kept.
std::vector<TUserElement *> TMsgManager::AttentionContacts() const {
  std::vector<TUserElement *> marked;
  ForEachUser([&](TUserElement *user) {
    if (user->Attention()) marked.push_back(user);
  });
  return marked;
}

// ---- drops onto an input -----------------------------------------------------------------

QString TMsgManager::DroppedText(const QMimeData *data, QObject *source) {
  // A selection in the edit being dragged from goes first and is taken as plain text. Qt marks
  // line breaks in selectedText() with a paragraph separator, which has to become a newline here.
  if (auto *edit = qobject_cast<QTextEdit *>(source); edit && edit->textCursor().hasSelection())
    return edit->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
  TCatalogUsers *users = list_ ? list_->Users() : nullptr;
  TBaseCatalogClient *client = users ? users->Client() : nullptr;
  const std::unique_ptr<TDragBaseObj> object =
      data ? DragObjectOf(data, source, actions_, client) : nullptr;
  if (!object) return {};
  // Strings that the drag object brings along win over its elements, so the two are never mixed.
  if (!object->Strings.isEmpty()) return object->Strings.join(QStringLiteral(", "));
  QStringList links;
  for (int i = 0; i < object->Count(); ++i) {
    TBaseElement *element = object->GetObject(i);
    if (!element) continue;
    const std::int32_t catalog = element->GetCatalogID();
    // User 42 becomes a link to about:42 with first and last name as its text. Both names go into
    // one arg() call, so a percent marker inside a name is not replaced in turn.
    if (auto *user = dynamic_cast<TUserElement *>(element)) {
      links << QStringLiteral("[url=about:%1]%2 %3[/url]")
                   .arg(user->ID())
                   .arg(user->FirstName(), user->LastName());
    } else if (catalog == 1 || catalog == 3 || catalog == 10) {
      links << QStringLiteral("[url=about:%1]%2[/url]")
                   .arg(GetCellName(catalog, element->ID()), element->GetCaption());
    }
  }
  return links.join(QStringLiteral(", "));
}

namespace {

// Sits in front of the edit's own drop handling and steps in only for what the manager can turn
// into text. Returning false lets the edit treat the event as usual.
class TElementDropFilter : public QObject {
 public:
  explicit TElementDropFilter(QTextEdit *edit)
      : QObject(edit), edit_(edit), viewport_(edit->viewport()) {
    // The filter goes on the viewport, because in a scroll area the drag and drop events arrive
    // there.
    edit->viewport()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // Compared with the viewport kept, not asked of the edit: the viewport still has events
    // while the edit is being destroyed.
    if (watched != viewport_) return false;
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // Valid for both cases, since QDragEnterEvent derives from QDragMoveEvent.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (!TakesDrop(drag)) return false;
        drag->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        TMsgManager *manager = GetMsgManager();
        // A drop that began in the same edit is left to Qt, which moves the text within the edit.
        // Otherwise the action is accepted only after the text has been inserted.
        if (!manager || drop->source() == edit_ ||
            !manager->InputDragDrop(edit_, drop->mimeData(), drop->source(),
                                    drop->position().toPoint()))
          return false;
        drop->acceptProposedAction();
        return true;
      }
      default:
        return false;
    }
  }

 private:
  bool TakesDrop(QDropEvent *event) const {
    TMsgManager *manager = GetMsgManager();
    return manager && event->source() != edit_ &&
           manager->InputDragOver(event->mimeData(), event->source());
  }

  QTextEdit *edit_;            // the parent
  const QObject *viewport_;  // the edit's; compared only, never used
};

}  // namespace

// The filter becomes a child of the edit and goes with it, so nobody has to delete it. A null edit
// is ignored.
void WatchElementDrops(QTextEdit *edit) {
  if (edit) new TElementDropFilter(edit);
}

// Builds the same text that the drop would insert, so a drag is accepted exactly when there is
// something to insert. It runs on every move and must stay free of side effects.
bool TMsgManager::InputDragOver(const QMimeData *data, QObject *source) {
  return !DroppedText(data, source).isEmpty();
}

bool TMsgManager::InputDragDrop(QTextEdit *edit, const QMimeData *data, QObject *source,
                                const QPoint &at) {
  if (!edit) return false;
  QString text = DroppedText(data, source);
  if (text.isEmpty()) return false;
  // The point is in viewport coordinates, which cursorForPosition expects; the filter passes on
  // the event's position unchanged.
  QTextCursor cursor = edit->cursorForPosition(at);
  // A blank separates the drop from what stands before it; at the very start of the document there
  // is nothing to separate.
  if (cursor.position() > 0) text.prepend(u' ');
  // One edit block: a single undo takes the whole drop back.
  cursor.beginEditBlock();
  cursor.insertText(text);
  cursor.endEditBlock();
  // insertText left this cursor behind the new text, so setting it puts the caret there and typing
  // can go on.
  edit->setTextCursor(cursor);
  return true;
}
