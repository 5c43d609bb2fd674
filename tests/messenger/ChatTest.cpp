// The chat: the send-key and placement decisions, the conversation tab's history loads,
// and the whole road of a message against the test message server on loopback, with the
// user's real history database: opened from the contact tree, typed, sent with the send
// key, stored once, pushed back, kept as a draft and refused while offline.
#include "controls/UnitSmileButton.h"
#include "controls/UnitWTSpeedButton.h"
#include "messenger/UnitFormMsg.h"
#include "messenger/UnitMsgManager.h"
#include "messenger/UnitMsgManagerView.h"
#include "messenger/UnitWTMsgTabs.h"

#include "catalogs/UnitCatalogClient.h"
#include "core/UnitElementCatalogID.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitElementDrag.h"
#include "connection/UnitIdBaseClient.h"
#include "connection/UnitOnlineObjContainer.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitRegContainer.h"
#include "connection/UnitServerKeyPins.h"
#include "connection/UnitShortMsgJobs.h"
#include "controls/UnitWTRichEdit.h"
#include "controls/UnitWTRichView.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/UnitOvantHandler.h"
#include "messenger/UnitAutoAway.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"
#include "core/widgets/UnitExActions.h"
#include "messenger/UnitContactListService.h"
#include "messenger/UnitContactTreeView.h"
#include "messenger/UnitContactsFilter.h"
#include "messenger/UnitFormTypeLiveMsg.h"
#include "messenger/UnitInformer.h"
#include "messenger/UnitMsgController.h"
#include "messenger/UnitRemindDropDown.h"
#include "messenger/UnitSMControl.h"
#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "core/UnitCatalogShortMsgStore.h"
#include "tests/messenger/HistoryDbFixture.h"
#include "tests/messenger/MessagePeer.h"

#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTest>

#include <algorithm>

#include <ctime>
#include <mutex>
#include <optional>
#include <utility>

namespace {

using PeerUnits::Message;

// Several tests spell 7001 and 7002 out inside SQL conditions, tag names, link texts and menu item
// names, so a change to kPeer or kOther has to be carried into those strings as well.
constexpr std::int32_t kOwn = 45001;
constexpr std::int32_t kPeer = 7001;
constexpr std::int32_t kOther = 7002;
const QByteArray kPassword = "secret";
// Seconds since the epoch. Pushed messages are dated by small offsets from it, so their order
// against stored rows does not depend on when the test runs.
constexpr std::int32_t kServerDate = 1700005000;

// Types text the way the keyboard does, Cyrillic included.
void TypeText(QWidget *widget, const QString &text) {
  // One click goes out per QChar, with the character as the event's text and no usable key code,
  // so the widget can take nothing but the text.
  for (const QChar c : text)
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

TEST(ChatSendKeys, EachSendKeySendsOnlyOnItsOwnKeys) {
  const QString enter = QString::fromUtf8(kSendKeyEnter);
  const QString ctrl = QString::fromUtf8(kSendKeyCtrlEnter);
  struct Case {
    QString sendKey;
    bool shift, control;
    TInputKeyAction expected;
  };
  const Case cases[] = {
      {enter, false, false, TInputKeyAction::Send},
      {enter, false, true, TInputKeyAction::NotTaken},  // Ctrl+Enter types a line break
      {enter, true, false, TInputKeyAction::NotTaken},
      {ctrl, false, true, TInputKeyAction::Send},
      {ctrl, false, false, TInputKeyAction::NotTaken},
      {ctrl, true, true, TInputKeyAction::NotTaken},
  };
  for (const Case &c : cases) {
    // The tick starts at zero for each case, so no case can be taken for the second Enter of an
    // earlier one.
    std::int64_t tick = 0;
    // The last two arguments are the current time and the double click time in milliseconds; the
    // tick goes in by reference and carries state between calls.
    EXPECT_EQ(DecideInputKey(c.sendKey, Qt::Key_Return, c.shift, c.control, tick, 1000, 500),
              c.expected)
        << c.sendKey.toStdString() << " shift " << c.shift << " ctrl " << c.control;
  }
}

// The calls share one tick, so their order matters: a call is judged by what the one before it
// left there, or by the value the test puts in between.
TEST(ChatSendKeys, DoubleEnterSendsOnTheSecondEnterWithinTheDoubleClickTime) {
  const QString twice = QString::fromUtf8(kSendKeyDoubleEnter);
  std::int64_t tick = 0;
  EXPECT_EQ(DecideInputKey(twice, Qt::Key_Return, false, false, tick, 1000, 500),
            TInputKeyAction::NotTaken);
  EXPECT_EQ(tick, 1000);
  // 1400 - 1000 = 400 ms, within the 500 allowed. The first Enter was left to the input, which
  // types a line break for it, hence a result different from plain Send.
  EXPECT_EQ(DecideInputKey(twice, Qt::Key_Return, false, false, tick, 1400, 500),
            TInputKeyAction::SendAfterBreak);
  // Too late: the second Enter is a new first one.
  tick = 1000;
  // 1600 - 1000 = 600 ms, more than the 500 allowed.
  EXPECT_EQ(DecideInputKey(twice, Qt::Key_Return, false, false, tick, 1600, 500),
            TInputKeyAction::NotTaken);
  // The late Enter leaves its own time behind, so the next one is measured from 1600 and not from
  // 1000.
  EXPECT_EQ(tick, 1600);
  // Shift+Enter always types a line break and forgets the tick; other keys forget it too.
  EXPECT_EQ(DecideInputKey(twice, Qt::Key_Return, true, false, tick, 1700, 500),
            TInputKeyAction::NotTaken);
  EXPECT_EQ(tick, 0);
  // The Shift+Enter above has just cleared the tick. Without setting it again, the zero expected
  // after the A key would hold even if that key cleared nothing.
  tick = 1000;
  EXPECT_EQ(DecideInputKey(twice, Qt::Key_A, false, false, tick, 1100, 500),
            TInputKeyAction::NotTaken);
  EXPECT_EQ(tick, 0);
}

TEST(ChatPlacement, NewWindowCascadesFromTheLastOneOrStartsAtTenTen) {
  const QRect area(0, 0, 1000, 700);
  // The step is 12 right and 22 down: (100, 100) gives (112, 122). The window then ends at 647 by
  // 522, inside the 1000 by 700 area.
  EXPECT_EQ(NewWindowPosition(QRect(100, 100, 535, 400), area, 0, 0, true, 535, 400),
            QPoint(112, 122));
  // 600 + 12 + 535 = 1147 exceeds the width of 1000, so the cascade starts over.
  EXPECT_EQ(NewWindowPosition(QRect(600, 100, 535, 400), area, 0, 0, true, 535, 400),
            QPoint(10, 10))
      << "past the right edge";
  // 400 + 22 + 400 = 822 exceeds the height of 700. One edge crossed is enough to send both
  // coordinates back to 10.
  EXPECT_EQ(NewWindowPosition(QRect(100, 400, 535, 400), area, 0, 0, true, 535, 400),
            QPoint(10, 10))
      << "past the bottom edge";
  // With no window to cascade from, the passed 30, 40 is used as it is.
  EXPECT_EQ(NewWindowPosition({}, area, 30, 40, false, 500, 300), QPoint(30, 40));
  // Zero for both coordinates counts as no position, and the window is centred: (1000 - 500) / 2 =
  // 250 and (700 - 300) / 2 = 200.
  EXPECT_EQ(NewWindowPosition({}, area, 0, 0, false, 500, 300), QPoint(250, 200));
}

// A message server that confirms sends and pushes what the test hands it.
class ChatPeer {
 public:
  // The handler captures this and uses the mutex and both lists. They are declared ahead of peer_,
  // so they exist before the peer can make its first call.
  ChatPeer() : peer_(kOwn, kPassword, [this](PeerSecureSession &s, const PeerClientUnit &u) {
                 Answer(s, u);
               }) {}
  std::uint16_t Port() const { return peer_.Port(); }
  QString Failures() const { return peer_.Failures(); }
  void Push(const Message &m) { peer_.Push(m); }
  // Returns a copy taken under the lock, because the peer's thread may append while the test walks
  // the result. Two calls can give different vectors, so iterators from one must not be compared
  // with those of another.
  std::vector<PeerClientUnit> Sends() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sends_;
  }
  // Every unit the client sent, in order.
  std::vector<PeerClientUnit> Units() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return units_;
  }
  // Chat messages only: typing notices and stored objects go out on their own timers.
  std::size_t ChatSends() const {
    // Counts in place under the lock. The type word is compared whole, so a unit with another type
    // or other flags in that word is left out.
    std::lock_guard<std::mutex> lock(mutex_);
    return std::size_t(std::count_if(sends_.begin(), sends_.end(), [](const PeerClientUnit &u) {
      return u.Sent.TypeWord == MakeMsgType(0, mbRecord);
    }));
  }

 private:
  // Runs for the units the client sends. A unit is noted in units_ before it is answered, so a
  // test that sees an effect of the answer finds the unit there already.
  void Answer(PeerSecureSession &s, const PeerClientUnit &u) {
    {
      // The inner block releases the mutex before the answer goes out. The same mutex is locked
      // again below and is not recursive, so holding it across would deadlock on a send.
      std::lock_guard<std::mutex> lock(mutex_);
      units_.push_back(u);
    }
    AnswerPlainUnit(s, u, kServerDate, number_);
    // A send joins sends_ after AnswerPlainUnit has run, so the client can react to the answer a
    // moment before Sends() shows the unit. Tests wait for the two separately.
    if (u.Command == cmdSNemb) {
      std::lock_guard<std::mutex> lock(mutex_);
      // The size is tested first, so a short unit is not read past its end.
      sends_.push_back(u);
    } else if (u.Command == cmdSubscribe3 && u.Words.size() > 2 && u.Words[2] == mbStatus) {
      PushMessage(s, Message{0, 0, 0, MakeMsgType(0, mbStatus), kServerDate, 0, QByteArray()});
    }
  }

  mutable std::mutex mutex_;  // guards sends_ and units_
  std::vector<PeerClientUnit> sends_;
  std::vector<PeerClientUnit> units_;
  std::int32_t number_ = 100;  // peer thread only
  MessagePeer peer_;           // last: its thread stops first
};

// SetUp prepares what needs no connection: catalogs, database, log and informers. The contact list
// and the manager stay null until the test calls Create or SignInOnline, so that call comes before
// anything that uses them. TearDown takes the parts down in dependency order instead of leaving it
// to the members' destructors.
class Chat : public UserFolderTest {
 protected:
  void SetUp() override {
    UserFolderTest::SetUp();
    catalogs = std::make_unique<TBaseCatalogClient>();
    users = dynamic_cast<TCatalogUsers *>(catalogs->GetOrCreateCatalog(cidUsers));
    ASSERT_NE(users, nullptr);
    // Store, AddUser and OpenMsgWindow below work with these three people. The name goes in twice,
    // as the element's name and inside the lastname tag of its data.
    const std::pair<std::int32_t, const char *> people[] = {
        {kOwn, "Я"}, {kPeer, "Петров"}, {kOther, "Сидоров"}};
    for (const auto &[id, name] : people)
      users->AddElement(id, QString::fromUtf8(name), 0,
                        QStringLiteral("<lastname>%1</lastname>").arg(QString::fromUtf8(name)));
    catalogs->SetCurrentUserID(kOwn);
    // Opened once per test in the test's own folder, so rows stored by one test are not there for
    // the next.
    database = std::make_unique<TADOSimpleBridge>(HistoryFile());
    database->SetScriptResource(QStringLiteral("SQL_HISTORY"));
    ASSERT_TRUE(database->Open()) << database->LastError().toStdString();
    AcquireLog()->Open(dir.filePath(QStringLiteral("test.log")), -1, QString());
    AcquireInformers();
    // The contact window's part: the list follows the connection.
    events.OnEvent = [this](QObject *, TMessage &m) {
      // The event handler is set before Create makes the list and outlives its reset in TearDown,
      // so events can come while there is none.
      if (!list) return;
      if (m.Msg == evWentOnline) list->OnWentOnline();
      else if (m.Msg == evWentOffline) list->OnWentOffline();
      else if (m.Msg == evOwnStatusChanged) list->OnOwnStatusChanged();
    };
  }

  // Users go before what they use: the manager holds the list, the list holds the online client,
  // and the client talks to the peer. Resetting the peer last of these keeps the server end up
  // while the client's connections are closed.
  void TearDown() override {
    DropManager();
    // Set just when the test called LinkStoredObjects. The container is unlinked from the
    // dispatcher and parted from its client before it is freed. Tests with a container of their
    // own unlink it themselves.
    if (objects) {
      list->Dispatcher().SetObjContainer(nullptr);
      objects->SetClient(nullptr);
      objects.reset();
    }
    // The controller holds a plain pointer to the database, so it is cleared while the database
    // still exists. It may be null when the test never called Create.
    if (TMsgController *store = GetMsgController()) store->SetDatabase(nullptr);
    list.reset();
    if (online) {
      online->ClearClientList();
      ReleaseOnlineClient();
    }
    peer.reset();
    ReleaseInformers();
    ReleaseLog();
    UserFolderTest::TearDown();
  }

  // With withPeer false the online client gets no server, so the program stays offline while list,
  // manager and history work as usual. With true, one server entry points to a ChatPeer on
  // loopback.
  void Create(bool withPeer) {
    online = AcquireOnlineClient();
    if (withPeer) {
      peer = std::make_unique<ChatPeer>();
      // The server key pins live in the test's folder, so they neither depend on nor change those
      // of the machine's user.
      pins = std::make_shared<TServerKeyPins>(dir.filePath(QStringLiteral("ovant-center.ini")));
      online->KeyPins = pins;
      online->SetUser(kOwn, QString::fromLatin1(kPassword));
      TIdBaseClient *server = online->AddClient();
      server->SetHost(QStringLiteral("127.0.0.1"));
      // The peer has to exist before this line, because its port is known only from the running
      // object.
      server->SetPort(peer->Port());
      server->SetProxy(TProxyInfo{});
      server->SetReadTimeout(3000);
    }
    // An earlier manager refers to the list replaced on the next line, so it has to go first.
    DropManager();
    list = std::make_unique<TContactList>(nullptr, nullptr, online, users);
    // Store and the windows' history go through this controller, so it gets the database before a
    // row is stored or a window opened.
    GetMsgController()->SetDatabase(database.get());
    manager = std::make_unique<TMsgManager>(list.get());
    // Enters the manager in the dispatcher's slot for as long as managerUp holds a value. It needs
    // both the list and the manager, which is why it is an optional filled here.
    managerUp.emplace(list->Dispatcher().MsgManager, *manager);
    managerView = std::make_unique<TMsgManagerView>(*manager);
    // A fixed work area keeps window placement independent of the screen the test runs on.
    manager->WorkArea = [] { return QRect(0, 0, 1280, 1024); };
    // The lambda reads the member at the time of the call, so a test switches the active window by
    // assigning active, without focus from the window system.
    manager->ActiveWindow = [this] { return active; };
  }

  // The manager goes with its chat windows' side and out of the dispatcher.
  void DropManager() {
    // The reverse of the order in Create: the view refers to the manager, and the dispatcher's
    // slot is freed before the manager it points to. Repeated calls do nothing, so a test may call
    // this ahead of TearDown.
    managerView.reset();
    managerUp.reset();
    manager.reset();
  }

  // The user's stored objects on his database, linked as the program's start-up links
  // them; unlinked at the end.
  TOnlineObjContainer &LinkStoredObjects() {
    // Needs Create first, since it reaches into the list's dispatcher. The bridge is set before
    // the links, so the container has its database when the first of them asks. It gets no online
    // client here; a test that wants fetches sets one.
    objects = std::make_unique<TOnlineObjContainer>();
    objects->SetBridge(database.get());
    list->Dispatcher().SetObjContainer(objects.get());
    GetMsgController()->SetObjContainer(objects.get());
    return *objects;
  }

  // The ASSERT returns from this helper and not from the calling test. On a timeout the peer's
  // failures and the log are printed with it.
  void SignInOnline() {
    Create(true);
    list->SignIn();
    ASSERT_TRUE(PumpUntil([this] { return list->Dispatcher().AfterLoginSent(); }))
        << peer->Failures().toStdString() << Log().toStdString();
  }

  // Reads the file anew at each call, so the text is as current as what has been written to disk;
  // a file that cannot be opened gives an empty string.
  QString Log() {
    QFile file(dir.filePath(QStringLiteral("test.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  // The condition is pasted into the statement unescaped, so it has to be valid SQL. A count
  // cannot be negative, so the -1 given as fallback cannot pass for a real result.
  int Rows(const QString &where) {
    return database->SelectInteger(QStringLiteral("SELECT count(*) FROM MSGS WHERE ") + where, -1);
  }

  // Rows go in under server id 1, while pushed messages carry 3, so the two stay distinct even
  // where their numbers overlap. No window is told from here: an open tab needs LoadNewRows to
  // show the row.
  void Store(std::int32_t number, std::int32_t user, int direction, std::int32_t date,
             const QString &text) {
    ASSERT_TRUE(GetMsgController()->InsertMessage(1, number, text, direction, user, date));
  }

  std::unique_ptr<TBaseCatalogClient> catalogs;
  TCatalogUsers *users = nullptr;
  std::unique_ptr<TADOSimpleBridge> database;
  std::unique_ptr<ChatPeer> peer;
  std::shared_ptr<TServerKeyPins> pins;
  // A plain pointer to the shared client: taken with AcquireOnlineClient in Create and given back
  // with ReleaseOnlineClient in TearDown.
  TOnlineClient *online = nullptr;
  std::unique_ptr<TContactList> list;
  std::unique_ptr<TMsgManager> manager;
  std::optional<TWayUpInstall<TMsgManagerLink>> managerUp;
  std::unique_ptr<TMsgManagerView> managerView;  // the chat windows' side, as the program has
  std::unique_ptr<TOnlineObjContainer> objects;
  // What the manager takes for the active window; null means the user is looking elsewhere, so
  // arriving messages stay unread.
  QWidget *active = nullptr;
  TOvantEvents events;
  // Named actions pick the contact by his catalog, as the program's start-up lets them.
  TWayUpInstall<TElementCatalogIds> catalogIds{ElementCatalogIdsUp, CatalogElementIds()};
};

TEST_F(Chat, MessageTravelsFromTheContactTreeToThePeerAndBack) {
  SignInOnline();
  list->AddUser(kPeer, QString(), list->GetDefaultGroup());
  TContactTreeView tree(list.get());
  tree.show();
  tree.SelectUser(users->GetUser(kPeer));
  tree.setFocus();
  // The route of a menu command: a detector turns the tree's selection into a target, the action
  // list takes ownership of it, and the named action then runs on that target.
  std::unique_ptr<TDragBaseObj> target;
  ASSERT_TRUE(ExActionList()->Detectors().DetectTarget(&tree, &tree, target));
  ExActionList()->SetTarget(std::move(target));
  ASSERT_TRUE(ExActionList()->ExecuteOnTarget(QString::fromLatin1(actSendMessage)));
  TFormMsg *window = manager->FindWindow(kPeer);
  ASSERT_NE(window, nullptr);
  // From here the manager takes the chat for the window the user is looking at.
  active = window;
  TWTMsgTab *tab = window->CurrentTab();
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->UserId(), kPeer);
  EXPECT_FALSE(window->SendButton()->isEnabled()) << "nothing typed yet";

  const QString text = QStringLiteral("Почём пшеница? [b]срочно[/b]");
  TypeText(tab->Input(), text);
  EXPECT_TRUE(window->SendButton()->isEnabled());
  EXPECT_EQ(manager->TypingTarget(), kPeer);
  // The test sets no send key, so this also shows that Ctrl+Enter is the one in force by default.
  QTest::keyClick(tab->Input(), Qt::Key_Return, Qt::ControlModifier);

  // The peer also gets typing notices as sends, so the loop looks for a record to the contact and
  // does not settle for the first entry.
  ASSERT_TRUE(PumpUntil([&] {
    for (const PeerClientUnit &u : peer->Sends())
      if (u.Sent.Recipient == kPeer && u.Sent.TypeWord == MakeMsgType(0, mbRecord)) return true;
    return false;
  })) << peer->Failures().toStdString();
  for (const PeerClientUnit &u : peer->Sends()) {
    if (u.Sent.TypeWord != MakeMsgType(0, mbRecord)) continue;
    // The text travels in code page 1251 with its formatting tags untouched; they are turned into
    // formatting when the view shows it.
    EXPECT_EQ(u.Sent.Text, WideToAnsi1251(text));
  }
  // The input is emptied after the send has been answered, which takes further turns of the event
  // loop, hence a wait of its own.
  ASSERT_TRUE(PumpUntil([&] { return tab->GetInputText().isEmpty(); }));
  EXPECT_EQ(Rows(QStringLiteral("USER_ID=7001 AND MSG_DIRECTION=2")), 1);
  EXPECT_TRUE(tab->View()->toPlainText().contains(QStringLiteral("Почём пшеница? срочно")))
      << tab->View()->toPlainText().toStdString();
  EXPECT_TRUE(LoadDraft(kPeer).isEmpty());
  EXPECT_EQ(manager->TypingTarget(), 0) << "the sent message ends the typing";

  // The contact answers twice with the same message: stored once, shown once, unread
  // while the user looks elsewhere.
  active = nullptr;
  const Message reply{3, 70, kPeer, MakeMsgType(0, mbRecord), kServerDate + 5, 0,
                      WideToAnsi1251(QStringLiteral("По 14 тысяч"))};
  // The same server id and number, 3 and 70, both times, which is what marks the second push as a
  // repeat.
  peer->Push(reply);
  peer->Push(reply);
  ASSERT_TRUE(PumpUntil([&] {
    return tab->View()->toPlainText().contains(QStringLiteral("По 14 тысяч"));
  }));
  // The condition never holds, so the event loop runs for the full 300 ms and a wrongly accepted
  // second copy has time to appear.
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(Rows(QStringLiteral("USER_ID=7001 AND MSG_DIRECTION=3")), 1);
  EXPECT_EQ(tab->View()->toPlainText().count(QStringLiteral("По 14 тысяч")), 1);
  EXPECT_TRUE(tab->Flags() & kTabHighlighted);

  // A message from someone without a window is a tray notice (the window opens quietly
  // only when the setting asks).
  manager->EnsureNewMsgFormExsist = false;
  peer->Push(Message{3, 71, kOther, MakeMsgType(0, mbRecord), kServerDate + 6, 0, "hello"});
  ASSERT_TRUE(PumpUntil([&] {
    for (int i = 0; i < GetInformers()->Count(); ++i)
      if (GetInformers()->Item(i).ElementId == kOther) return true;
    return false;
  }));
  EXPECT_EQ(manager->FindWindow(kOther), nullptr);

  // A text beyond the limit is refused and stays in the input.
  tab->SetInputText(QString(kMaxMessageLength + 1, u'x'));
  // The earlier message is already counted, so the refusal is checked as no change from this
  // value.
  const auto sendsBefore = peer->ChatSends();
  // Called directly and not through a key, so the refusal is proved in Send itself: 4001
  // characters against the limit of 4000.
  EXPECT_FALSE(window->Send());
  EXPECT_EQ(window->LastError(), QStringLiteral("Сообщение не может превышать 4000 символов"));
  EXPECT_EQ(tab->GetInputText().size(), kMaxMessageLength + 1);
  EXPECT_TRUE(window->StatusLine()->text().startsWith(QStringLiteral("4001")));
  EXPECT_EQ(window->StatusLine()->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_EQ(peer->ChatSends(), sendsBefore);
  EXPECT_TRUE(peer->Failures().isEmpty()) << peer->Failures().toStdString();
}

// Two ways a typed text could get lost, a failed send and a closed window, followed by a third, an
// opening text that would replace it.
TEST_F(Chat, DraftSurvivesClosingAndOfflineSendQueuesNothing) {
  Create(false);
  TFormMsg *window = manager->OpenMsgWindow(kPeer, false);
  ASSERT_NE(window, nullptr);
  TWTMsgTab *tab = window->CurrentTab();
  TypeText(tab->Input(), QStringLiteral("черновик"));
  // Without a server the send is refused before anything is queued or stored as sent, and the
  // window is left ready for another try.
  QTest::keyClick(tab->Input(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(window->LastError(),
            QStringLiteral("Ворсилон не в сети.\r\nДля выполнения операции войдите в сеть"));
  EXPECT_EQ(tab->GetInputText(), QStringLiteral("черновик")) << "the input stays as it was";
  EXPECT_TRUE(window->SendButton()->isEnabled());
  // Had the sending state been left on, the user could not try again once online.
  EXPECT_FALSE(window->Sending());

  window->close();
  // A closed window leaves the manager in a later turn of the event loop. After this wait the old
  // pointer must not be used; the next window is fetched anew.
  ASSERT_TRUE(PumpUntil([&] { return manager->WindowCount() == 0; }));
  EXPECT_EQ(LoadDraft(kPeer), QStringLiteral("черновик"));
  TFormMsg *again = manager->OpenMsgWindow(kPeer, false);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->CurrentTab()->GetInputText(), QStringLiteral("черновик"));

  // Opening with a text over a typed one asks first.
  int asked = 0;
  // The comma expression counts the question and then answers false, meaning the typed text is
  // kept.
  manager->ConfirmReplace = [&](QWidget *, const QString &) { return ++asked, false; };
  manager->OpenMsgWindow(kPeer, false, QStringLiteral("по заявке"));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(again->CurrentTab()->GetInputText(), QStringLiteral("черновик"));
}

TEST_F(Chat, HistoryShowsTheLastHundredWithALinkToTheWholeConversation) {
  Create(false);
  // The semicolon ends the number, so a search for "m1;" cannot hit "m10;" or "m101;". With 101
  // rows, exactly one lies beyond the hundred shown.
  for (int i = 1; i <= 101; ++i) Store(i, kPeer, 1, 1600000000 + i, QStringLiteral("m%1;").arg(i));
  for (int i = 1; i <= 100; ++i) Store(500 + i, kOther, 1, 1600000000 + i, QStringLiteral("n%1;").arg(i));
  // The newest row of the conversation. If it took one of the hundred places, m2 would drop out:
  // the 99 rows m3 to m101 plus this one make a hundred.
  Store(900, kPeer, kMsgDeletedHere, 1600000500, QStringLiteral("удалено"));
  TFormMsg *window = manager->OpenMsgWindow(kPeer, false);
  const QString many = window->CurrentTab()->View()->toPlainText();
  EXPECT_TRUE(many.contains(QStringLiteral("Нажмите здесь, чтобы посмотреть всю историю")));
  EXPECT_FALSE(many.contains(QStringLiteral("m1;")));
  EXPECT_TRUE(many.contains(QStringLiteral("m2;")) && many.contains(QStringLiteral("m101;")));
  EXPECT_FALSE(many.contains(QStringLiteral("удалено")));
  TFormMsg *other = manager->OpenMsgWindow(kOther, false);
  ASSERT_EQ(other, window) << "tab mode: one window";
  const QString hundred = window->FindTab(kOther)->View()->toPlainText();
  // Exactly a hundred rows fit, so there is nothing further to link to; 101 is the first count
  // that brings the link.
  EXPECT_FALSE(hundred.contains(QStringLiteral("Нажмите здесь")));
  EXPECT_TRUE(hundred.contains(QStringLiteral("n1;")));

  // The link loads the whole conversation.
  manager->OpenMsgWindow(kPeer, false);
  // The link names the contact and no window, so the test makes this one active before sending the
  // event.
  active = window;
  QString link = QStringLiteral("?showhstrfrom=7001");
  SendAppEvent(evLinkClicked, 0, 0, TEventData::Of(std::as_const(link)));
  EXPECT_TRUE(window->CurrentTab()->View()->toPlainText().contains(QStringLiteral("m1;")));
}

TEST_F(Chat, UnreadOnlyStyleStaysEmptyUntilAMessageArrives) {
  Create(false);
  // Set before the window opens, because the history is loaded on opening.
  manager->HistoryViewStyle = 2;
  Store(1, kPeer, 1, 1600000001, QStringLiteral("старое"));
  TFormMsg *window = manager->OpenMsgWindow(kPeer, false);
  TWTMsgTab *tab = window->CurrentTab();
  EXPECT_TRUE(tab->View()->toPlainText().trimmed().isEmpty());
  Store(2, kPeer, kMsgIncomingUnread, 1600000002, QStringLiteral("новое"));
  // Called twice on purpose: the second call finds no row newer than those shown and must not add
  // the same one again.
  tab->LoadNewRows();
  tab->LoadNewRows();
  EXPECT_EQ(tab->View()->toPlainText().count(QStringLiteral("новое")), 1);
  EXPECT_FALSE(tab->View()->toPlainText().contains(QStringLiteral("старое")));
}

TEST_F(Chat, WindowRendersWithFixtureMessages) {
  Create(false);
  list->AddUser(kPeer, QString(), list->GetDefaultGroup());
  // Dates are taken back from the present. 90000 seconds is 25 hours, so the first message falls
  // on an earlier day than the last one whatever the time of the run.
  const std::int32_t now = std::int32_t(QDateTime::currentSecsSinceEpoch());
  Store(1, kPeer, 1, now - 90000, QStringLiteral("Добрый день! Есть [b]ячмень[/b] 3 класса?"));
  Store(2, kPeer, 2, now - 600, QStringLiteral("Есть, 200 т. Цены: [url=https://example.org/price]прайс[/url] :)"));
  Store(3, kPeer, 3, now - 60, QStringLiteral("Беру. Пишите на mail@example.org"));
  TFormMsg *window = manager->OpenMsgWindow(kPeer, false);
  window->resize(657, 414);
  window->CurrentTab()->SetInputText(QStringLiteral("Договорились, жду счёт."));
  // Lets pending layout and paint events run, so the picture shows the resized window with its
  // text.
  QApplication::processEvents();
  const QImage shot = window->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  // QImage::save creates no folders, so the path has to exist before the picture is written.
  QDir().mkpath(QStringLiteral(OVANT_TEST_OUTPUT_DIR));
  EXPECT_TRUE(shot.save(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/FormMsg.png")));
  EXPECT_TRUE(window->CurrentTab()->View()->toPlainText().contains(QStringLiteral("прайс")));
}

// The action list's answer for a named action on one element.
struct ActionState {
  bool visible;
  QString caption;
};
// Sets the target, then lets the action work out its visibility and caption for it. The target
// stays set afterwards, and the ExecuteOnTarget calls below rely on that. An unknown name gives an
// invisible state whose caption tells it apart from a hidden action.
ActionState UpdateFor(const char *name, TBaseElement *element) {
  SetActionTargetElement(element);
  TAction *action = ExActionList()->FindAction(QString::fromLatin1(name));
  if (!action) return {false, QStringLiteral("<no action>")};
  action->Update();
  return {action->isVisible(), action->text()};
}

TFormTypeLiveMsg *OpenNoteEditor() {
  // Hidden forms are passed over, because a closed editor may still be among the application's top
  // level widgets.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *form = dynamic_cast<TFormTypeLiveMsg *>(w); form && !form->isHidden()) return form;
  return nullptr;
}

TEST_F(Chat, NoteAndRenameActionsApplyToTheirElementsAndAct) {
  Create(false);
  list->SignIn();
  // The two contacts are renamed in different places: this one in the contact list, the next one
  // on his own element. The rename action has to find and clear either.
  list->AddUser(kPeer, QStringLiteral("Петя"), list->GetDefaultGroup());
  users->GetUser(kOther)->SetContactName(QStringLiteral("Сидор"));
  struct Case {
    const char *action;
    std::int32_t element;
    bool visible;
    QString caption;
  };
  const Case cases[] = {
      {actSetLiveMessage, kPeer, true, QStringLiteral("Публичная заметка")},
      {actSetLiveMessageElement, kOwn, true, QStringLiteral("Моя публичная заметка")},
      {actSetLiveMessageElement, kPeer, false, QStringLiteral("Моя публичная заметка")},
      {actCancelUserRename, kPeer, true, QStringLiteral("Переименовать в \"Петров\"")},
      {actCancelUserRename, kOther, true, QStringLiteral("Переименовать в \"Сидоров\"")},
      {actCancelUserRename, kOwn, false, QString()},
  };
  for (const Case &c : cases) {
    const ActionState state = UpdateFor(c.action, users->GetUser(c.element));
    EXPECT_EQ(state.visible, c.visible) << c.action << " on " << c.element;
    // A hidden action's caption is not compared, so the table leaves it empty for such a case or
    // fills in a text that goes unused.
    if (c.visible) {
      EXPECT_EQ(state.caption, c.caption) << c.action << " on " << c.element;
    }
  }

  // A listed contact loses the list's own name, one outside the list its element's.
  // As a menu does: the action is updated for its target, then run.
  UpdateFor(actCancelUserRename, users->GetUser(kPeer));
  ASSERT_TRUE(ExActionList()->ExecuteOnTarget(QString::fromLatin1(actCancelUserRename)));
  EXPECT_TRUE(list->FindUser(kPeer)->Name().isEmpty());
  UpdateFor(actCancelUserRename, users->GetUser(kOther));
  ASSERT_TRUE(ExActionList()->ExecuteOnTarget(QString::fromLatin1(actCancelUserRename)));
  EXPECT_TRUE(users->GetUser(kOther)->ContactName().isEmpty());
  // With the own name gone there is nothing left to cancel, so the action hides itself.
  EXPECT_FALSE(UpdateFor(actCancelUserRename, users->GetUser(kOther)).visible);

  UpdateFor(actSetLiveMessageElement, users->GetUser(kOwn));
  ASSERT_TRUE(ExActionList()->ExecuteOnTarget(QString::fromLatin1(actSetLiveMessageElement)));
  TFormTypeLiveMsg *editor = OpenNoteEditor();
  ASSERT_NE(editor, nullptr) << "the public-note editor opens";
  editor->close();
}

TEST_F(Chat, StoredRemindersAndMarksReachTheContactsAndTheirWindows) {
  Create(false);
  list->SignIn();
  // A local container that hides the fixture's member of the same name. TearDown does not know it,
  // so the test unlinks it itself at the end.
  TOnlineObjContainer objects;
  objects.SetBridge(database.get());
  list->Dispatcher().SetObjContainer(&objects);
  TOnlineObjInfo *reminders = objects.GetObjInfo(OnlineObjId(okUserReminders));
  TOnlineObjInfo *marks = objects.GetObjInfo(OnlineObjId(okUserAttention));
  ASSERT_TRUE(reminders && marks);
  static constexpr std::int64_t now = 1'800'000'000;
  // LocalNow is static and shared by the whole program. The scope guard below puts the real clock
  // back even when an ASSERT leaves the test early.
  TWTMsgTab::LocalNow = [] { return now; };
  TScopeExit clock([] { TWTMsgTab::LocalNow = [] { return std::int64_t(std::time(nullptr)); }; });

  // Reminders: one due, one later; the due one opens its chat quietly with an alarm.
  reminders->BeginUpdate();
  // Within this object the tag named by the contact's id holds the due time in seconds, and "xmsg"
  // plus the id holds the text. Both are written in one update, so the time is not acted on before
  // its text is there.
  reminders->Tags().WriteInt(QString::number(kPeer), int(now - 5));
  reminders->Tags().WriteString(QStringLiteral("xmsg7001"), QStringLiteral("позвонить"));
  reminders->Tags().WriteInt(QString::number(kOther), int(now + 600));
  reminders->EndUpdate();
  EXPECT_EQ(users->GetUser(kPeer)->ReminderTime(), now - 5);
  EXPECT_EQ(users->GetUser(kOther)->ReminderTime(), now + 600);
  // The query does two things: it raises what is due, here the reminder from five seconds ago, and
  // returns the time of the next one still ahead, now + 600.
  EXPECT_EQ(SendAppEvent(evQueryNextAlarm, std::intptr_t(now), 0), std::intptr_t(now + 600));
  TFormMsg *window = manager->FindWindow(kPeer);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->FindTab(kPeer)->Flags() & kTabAlarm);
  bool noticed = false;
  for (int i = 0; i < GetInformers()->Count(); ++i) {
    const auto &item = GetInformers()->Item(i);
    noticed = noticed || (item.ElementId == kPeer && item.Kind == ikContactReminder);
  }
  EXPECT_TRUE(noticed);
  EXPECT_EQ(manager->FindWindow(kOther), nullptr) << "not due yet";

  // Attention marks: the level, the contacts opened on request and the hot menu.
  window->close();
  ASSERT_TRUE(PumpUntil([&] { return manager->WindowCount() == 0; }));
  // Closing the window leaves its tabs remembered. Without the clear, the next window could bring
  // the first contact back and the check that he has none would fail.
  manager->RememberedTabs().clear();
  // The number before the semicolon is the mark's level, which the level query below returns; the
  // text follows it.
  marks->Tags().WriteString(QString::number(kOther), QStringLiteral("1;цена"));
  EXPECT_TRUE(users->GetUser(kOther)->Attention());
  EXPECT_FALSE(users->GetUser(kPeer)->Attention());
  EXPECT_EQ(SendAppEvent(evQueryAttentionLevel, 0, 0), 1);
  SendAppEvent(evOpenAttentionItems, 0, 0);
  ASSERT_NE(manager->FindWindow(kOther), nullptr);
  EXPECT_EQ(manager->FindWindow(kPeer), nullptr);
  manager->FindWindow(kOther)->close();
  ASSERT_TRUE(PumpUntil([&] { return manager->WindowCount() == 0; }));
  manager->RememberedTabs().clear();

  QMenu hot;
  EXPECT_EQ(SendAppEvent(evFillHotMenu, 1, 0, TEventData::Of(hot)), 1);
  // The item is found by its object name, which ends in the contact's id, and its caption is then
  // checked against the element's.
  QAction *item = hot.findChild<QAction *>(QStringLiteral("miOpenNemb_7002"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), users->GetUser(kOther)->GetCaption());
  EXPECT_TRUE(hot.actions().last()->isSeparator());
  item->trigger();
  EXPECT_NE(manager->FindWindow(kOther), nullptr);
  // The container dies with this test's scope, ahead of TearDown, so the dispatcher lets go of it
  // and the windows are closed while it still exists.
  list->Dispatcher().SetObjContainer(nullptr);
  DropManager();
}

TEST_F(Chat, DroppedElementReferencesBecomeLinksAtTheDropPoint) {
  Create(false);
  TFormMsg *window = manager->OpenMsgWindow(kPeer, false);
  TWTMsgTab *tab = window->CurrentTab();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  // Sends the enter and drop events straight to the viewport, without the window system. The
  // result tells only whether the enter event was accepted, which decides if a drag is welcome.
  auto drop = [&](const QByteArray &refs) {
    QMimeData data;
    data.setData(QString::fromLatin1(kElementRefsMimeType), refs);
    // The centre of the text cursor's rectangle, so the drop lands where the cursor stands. The
    // window has to be exposed by then, or the layout behind the rectangle may not be final.
    const QPointF at = tab->Input()->cursorRect(tab->Input()->textCursor()).center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tab->Input()->viewport(), &enter);
    QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tab->Input()->viewport(), &event);
    return enter.isAccepted();
  };
  EXPECT_TRUE(drop("2:7002"));
  EXPECT_EQ(tab->GetInputText(), QStringLiteral("[url=about:7002] Сидоров[/url]"));
  // Moves the drop point behind the first link. The next drop then has text before it, which is
  // why the expected result starts the new links with a space.
  tab->Input()->moveCursor(QTextCursor::End);
  // References are written as catalog, colon, element and separated by commas; each becomes a link
  // of its own, joined by a comma and a space.
  EXPECT_TRUE(drop("2:7001,2:7002"));
  EXPECT_EQ(tab->GetInputText(),
            QStringLiteral("[url=about:7002] Сидоров[/url] [url=about:7001] Петров[/url], "
                           "[url=about:7002] Сидоров[/url]"));
  tab->Input()->undo();
  EXPECT_EQ(tab->GetInputText(), QStringLiteral("[url=about:7002] Сидоров[/url]"))
      << "one undo takes the whole drop back";
  EXPECT_FALSE(drop("9:1")) << "nothing of a catalog the chat does not link";
}

TEST_F(Chat, LongMessageIsLaidOutInSlicesWithoutBlockingTheWindow) {
  Create(false);
  TFormMsg *window = manager->OpenMsgWindow(kPeer, false);
  TWTMsgTab *tab = window->CurrentTab();
  QString text;
  for (int i = 0; text.size() < 400'000; ++i)
    text += QStringLiteral("строка %1 [b]пшеница[/b] 3 класс [url=https://grain.example]цена[/url]\r\n").arg(i);
  // Each line holds one line feed and one "пшеница", so this number later serves as the expected
  // count of that word.
  const int lines = int(text.count(u'\n'));
  // The tab cuts its text by the same function and limit, so this is the number of turns to
  // expect.
  const qsizetype slices = SplitMessageSlices(text, kMessageSliceChars).size();
  // With very few slices the checks on turns below would prove little.
  ASSERT_GT(slices, 4);
  // A zero timer ticks once every event-loop turn and notes how far the view grew since
  // the last tick. The window is not blocked when the loop turns between the slices and
  // no turn lays out more than one slice; counting turns keeps the check free of the
  // machine's speed.
  const QTextDocument *document = tab->View()->document();
  int shownBefore = 0, turnsThatGrew = 0, largestGrowth = 0;
  QTimer ticker;
  ticker.setInterval(0);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const int shown = document->characterCount();
    // A turn in which nothing was added is not counted, so idle turns do not help the test pass.
    if (shown == shownBefore) return;
    ++turnsThatGrew;
    largestGrowth = std::max(largestGrowth, shown - shownBefore);
    shownBefore = shown;
  });
  tab->AddMessage(kMsgIncomingRead, text, 1700000000);
  tab->AddMessage(kMsgIncomingRead, QStringLiteral("после длинного"), 1700000001);
  EXPECT_TRUE(tab->Appending()) << "the rest comes in later turns";
  // Taken before the ticker starts, so the first slice is in the baseline and not in the growth.
  shownBefore = document->characterCount();  // the first slice went in at once
  ticker.start();
  // The two minutes are only an upper bound for slow machines; the wait ends as soon as the tab
  // has finished.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->Appending(); }, 120000));
  QCoreApplication::processEvents();  // the tick after the last slice
  // The short message may share the last slice's turn; the slices never share one.
  EXPECT_GE(turnsThatGrew, slices - 1);
  // A slice runs on to the next line end, so it can pass the limit by part of a line, and the
  // short message may join the last one. The 100 extra characters leave room for both.
  EXPECT_LE(largestGrowth, kMessageSliceChars + 100) << "characters laid out in one turn";
  const QString shown = tab->View()->toPlainText();
  EXPECT_EQ(shown.count(QStringLiteral("пшеница")), lines);
  // The space after the number keeps "строка 5" from matching "строка 50".
  const qsizetype last = shown.indexOf(QStringLiteral("строка %1 ").arg(lines - 1));
  EXPECT_GT(last, shown.indexOf(QStringLiteral("строка %1 ").arg(lines / 2)));
  EXPECT_GT(shown.indexOf(QStringLiteral("после длинного")), last) << "order kept";
}

TEST_F(Chat, MultiRecipientMenuTextsFollowTheTicks) {
  Create(false);
  list->SignIn();
  list->AddUser(kPeer, QString(), list->GetDefaultGroup());
  list->AddUser(kOther, QString(), list->GetDefaultGroup());
  TFormMsg *window = manager->OpenMsgWindow(kPeer, false);
  window->ShowMultiPanel(true);
  QMenu *menu = window->MultiMenu();
  QAction *all = menu->findChild<QAction *>(QStringLiteral("miMultiSelUnselAll"));
  ASSERT_NE(all, nullptr);
  // The menu works out its texts when it is about to show. The test emits the signal by hand and
  // so needs no open menu.
  emit menu->aboutToShow();
  EXPECT_EQ(all->text(), QStringLiteral("Выбрать всех")) << "only the contact is ticked";
  all->trigger();
  emit menu->aboutToShow();
  EXPECT_EQ(all->text(), QStringLiteral("Снять выбор со всех"));
  // Checked() returns the result of the last collection, so the ticks have to be collected before
  // it is read.
  window->ContactsFilter()->CollectChecked();
  EXPECT_EQ(window->ContactsFilter()->Checked().size(), 2u);
  // The same action now works the other way: with everyone ticked it clears the ticks.
  all->trigger();
  window->ContactsFilter()->CollectChecked();
  EXPECT_TRUE(window->ContactsFilter()->Checked().empty());
}

TEST(ChatSlices, LongTextIsCutOnlyAtLineEndsOutsideTags) {
  // The limit is a minimum for the cut: "aaaa" is already over 3 characters, so the text is cut at
  // the next line end. The line break itself, one character or two, belongs to neither slice.
  EXPECT_EQ(SplitMessageSlices(QStringLiteral("aaaa\r\nbbbb\ncc"), 3),
            (QStringList{QStringLiteral("aaaa"), QStringLiteral("bbbb"), QStringLiteral("cc")}));
  // The first line end lies inside the bold tag. Cutting there would leave a tag open in one slice
  // and closed in the next, so the cut waits for the line end after the closing tag.
  EXPECT_EQ(SplitMessageSlices(QStringLiteral("[b]aaaa\nbb[/b]\ncc"), 3),
            (QStringList{QStringLiteral("[b]aaaa\nbb[/b]"), QStringLiteral("cc")}));
  EXPECT_EQ(SplitMessageSlices(QStringLiteral("[1] aaaa\ncc"), 3),
            (QStringList{QStringLiteral("[1] aaaa"), QStringLiteral("cc")}))
      << "brackets that are no tag";
  // Five characters stay under the limit of 10, so the text remains whole and keeps its line
  // break.
  EXPECT_EQ(SplitMessageSlices(QStringLiteral("ab\ncd"), 10), QStringList{QStringLiteral("ab\ncd")});
}

// With no settings dialog in the program the gear button would do nothing: it is disabled.
TEST_F(Chat, WithoutASettingsDialogTheSettingsButtonIsDisabled) {
  Create(false);
  list->SignIn();
  TFormMsg *window = manager->OpenMsgWindow(kPeer, false);
  EXPECT_FALSE(window->SettingsButton()->isEnabled());
}

TEST_F(Chat, WindowButtonsCallSettingsAndTheNoteDoubleClick) {
  Create(false);
  list->SignIn();
  struct Options : TOptionsDialog {
    void ShowOptions(int p) override { page = p; }
    int page = 0;
  } options;
  // Installed before the window opens and taken out again when the test ends, so a test that
  // expects no dialog is not affected by this one.
  const TWayUpInstall<TOptionsDialog> optionsUp(OptionsDialogUp, options);
  int &page = options.page;
  TFormMsg *window = manager->OpenMsgWindow(kPeer, false);
  ASSERT_TRUE(window->SettingsButton()->isEnabled());
  window->SettingsButton()->click();
  EXPECT_EQ(page, 4);

  // Without a phone the call item is there but cannot be used; with one it calls.
  QMenu *calls = window->VoiceButton()->menu();
  ASSERT_NE(calls, nullptr);
  // The menu is filled when it is about to show, so the signal has to come before its items are
  // counted. It is sent again further down, once the call action has a handler.
  emit calls->aboutToShow();
  ASSERT_EQ(calls->actions().size(), 1);
  EXPECT_FALSE(calls->actions().first()->isEnabled());
  std::int32_t called = 0;
  int owner = 0;
  ExActionList()->EnsureAction(QString::fromLatin1(actCallToElement), false);
  // The address of owner serves just as a key for removing the detector later; its value is not
  // used.
  ExActionList()->Detectors().Add(
      &owner, {},
      [&](TAction *action, QObject *, bool &handled, bool execute, TDragBaseObj *target) {
        // The detector is asked about other actions too. It returns with handled untouched for
        // those, which leaves them to the other detectors.
        if (action->objectName() != QLatin1String(actCallToElement)) return;
        handled = true;
        action->setEnabled(true);
        action->setVisible(true);
        // The same function serves updates and runs. Only a run carries execute as true, so
        // showing the menu does not place a call.
        if (execute && target && target->MainObject()) called = target->MainObject()->ID();
      });
  emit calls->aboutToShow();
  ASSERT_EQ(calls->actions().size(), 1);
  EXPECT_TRUE(calls->actions().first()->isEnabled());
  calls->actions().first()->trigger();
  EXPECT_EQ(called, kPeer);
  // The lambda holds references to this test's locals, so it has to be removed before they go out
  // of scope.
  ExActionList()->Detectors().RemoveOwner(&owner);

  // A note hidden by a double click stays hidden until the contact writes a newer one.
  TOnlineObjContainer objects;
  objects.SetBridge(database.get());
  list->Dispatcher().SetObjContainer(&objects);
  // The dategmt value is the note's date, by which a hidden note is told from a newer one.
  ASSERT_TRUE(users->GetUser(kPeer)->SetLiveMessage(
      QStringLiteral("<dategmt>1700000100</dategmt><livemsg>Продаю ячмень</livemsg>")));
  window->show();
  window->RefreshHeader();
  ASSERT_TRUE(window->NotePanel()->isVisible());
  // The event goes to the viewport, since that is the child of a scroll area which receives the
  // mouse.
  QTest::mouseDClick(window->NoteView()->viewport(), Qt::LeftButton);
  EXPECT_FALSE(window->NotePanel()->isVisible());
  // A refresh with the same note must not bring it back, which shows that the hiding is remembered
  // and is more than the panel's current state.
  window->RefreshHeader();
  EXPECT_FALSE(window->NotePanel()->isVisible());
  ASSERT_TRUE(users->GetUser(kPeer)->SetLiveMessage(
      QStringLiteral("<dategmt>1700000200</dategmt><livemsg>Продаю пшеницу</livemsg>")));
  window->RefreshHeader();
  EXPECT_TRUE(window->NotePanel()->isVisible());
  list->Dispatcher().SetObjContainer(nullptr);
  DropManager();
}

// The result points into the informers' own list, so it is to be used before that list changes.
// Null means there is no such notice.
const TOneInformer *FindInformer(std::int32_t id, std::uint8_t kind) {
  for (int i = 0; i < GetInformers()->Count(); ++i) {
    const TOneInformer &item = GetInformers()->Item(i);
    if (item.ElementId == id && item.Kind == kind) return &item;
  }
  return nullptr;
}

const TOneInformer *NewestInformer() {
  const int count = GetInformers()->Count();
  // The list grows at its end, so the last item is the newest; an empty list gives null.
  return count > 0 ? &GetInformers()->Item(count - 1) : nullptr;
}

// A chat message pushed from the sender, as the online client hands it on.
std::unique_ptr<TRNembJob> PushedChat(std::int32_t number, std::int32_t sender, std::int32_t date,
                                      const QString &text) {
  // Builds the job by hand, so a test can pass a pushed message to the dispatcher with no server
  // running. The text is encoded in 1251, as on the wire.
  auto job = std::make_unique<TRNembJob>();
  job->ServerId = 3;
  job->Number = number;
  job->Peer = sender;
  job->TypeWord = MakeMsgType(0, mbRecord);
  job->Date = date;
  job->Text = WideToAnsi1251(text);
  return job;
}

// A double click on the tray icon hands the newest notice to the windows: a message
// notice and a contact's due reminder both open the chat with that contact.
TEST_F(Chat, TrayNoticeDoubleClickOpensTheChatWithItsContact) {
  Create(false);
  for (const auto &[id, kind] :
       {std::pair{kPeer, ikNewMessage}, std::pair{kOther, ikContactReminder}}) {
    SCOPED_TRACE(int(kind));
    ASSERT_TRUE(AddInformer(id, kind, 0));
    // OpenNewest takes the last notice. Each round removes its own by opening the chat, so the
    // second round does not meet the first one's.
    EXPECT_EQ(GetInformers()->OpenNewest(), 1) << "a window took the notice";
    TFormMsg *window = manager->FindWindow(id);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->CurrentTab()->UserId(), id);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(FindInformer(id, kind), nullptr);
  }
}

// A global, because the clock function captures nothing. The test moves it on and takes its start
// time from it, so a repeated run in one process continues from the later time.
std::int64_t gReminderClock = 1'800'000'000;

TReminderCmp *ReminderOf(const QWidget *window) {
  // Looks at the window's direct children only; a reminder nested deeper would give null.
  for (QObject *child : window->children())
    if (auto *reminder = dynamic_cast<TReminderCmp *>(child)) return reminder;
  return nullptr;
}

// A reminder set in the chat falls due with a tray notice that reads as it was typed; once
// the user has seen it in the chat it is done, here and in the stored reminders, and the
// next alarm query raises it no more.
TEST_F(Chat, DueReminderSeenInItsChatIsDoneAndRaisedNoMore) {
  Create(false);
  list->SignIn();
  TOnlineObjContainer &objects = LinkStoredObjects();
  TWTMsgTab::LocalNow = [] { return gReminderClock; };
  TScopeExit restore([] { TWTMsgTab::LocalNow = [] { return std::int64_t(std::time(nullptr)); }; });
  const std::int64_t now = gReminderClock;
  // The ampersand and the angle brackets would be altered if the text were treated as a menu
  // caption or as markup on its way to storage and back into the notice.
  const QString text = QStringLiteral("позвонить & купить <овёс>");
  TFormMsg *window = manager->OpenMsgWindow(kPeer, false);
  ASSERT_NE(ReminderOf(window), nullptr);
  ReminderOf(window)->SetReminder(text, now + 60);
  EXPECT_EQ(users->GetUser(kPeer)->ReminderTime(), now + 60);
  window->close();
  ASSERT_TRUE(PumpUntil([&] { return manager->WindowCount() == 0; }));
  manager->RememberedTabs().clear();

  // The reminder was set for now + 60, so at now + 120 it has been due for a minute.
  gReminderClock = now + 120;
  SendAppEvent(evQueryNextAlarm, std::intptr_t(gReminderClock), 0);
  // Fetched again: the earlier window was closed, and this one was opened by the alarm query.
  window = manager->FindWindow(kPeer);
  ASSERT_NE(window, nullptr) << "the chat opens quietly";
  const TOneInformer *notice = FindInformer(kPeer, ikContactReminder);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(GetInformerText(*notice), text);
  EXPECT_TRUE(window->FindTab(kPeer)->Flags() & kTabAlarm);

  // He brings the chat up and looks at it.
  manager->OpenMsgWindow(kPeer, false);
  // Being done depends on the chat becoming active, which the window system reports in a later
  // turn, hence the wait. The message tells which of the two did not happen.
  ASSERT_TRUE(PumpUntil([&] { return !users->GetUser(kPeer)->ReminderSet(); }))
      << "active " << window->isActiveWindow();
  EXPECT_TRUE(objects.GetObjInfo(OnlineObjId(okUserReminders))->Tags().ReadString(QStringLiteral("7001")).isEmpty());
  EXPECT_FALSE(window->FindTab(kPeer)->Flags() & kTabAlarm);
  EXPECT_EQ(FindInformer(kPeer, ikContactReminder), nullptr);
  // Asked one second later, so the query is a new one; the reminder's time has passed, and only
  // its removal keeps it from being raised again.
  SendAppEvent(evQueryNextAlarm, std::intptr_t(gReminderClock + 1), 0);
  EXPECT_EQ(FindInformer(kPeer, ikContactReminder), nullptr) << "not raised again";
}

// Going online asks for the unread marks in the first fetch of the stored objects, ahead
// of the history download that judges the downloaded messages by them.
TEST_F(Chat, UnreadMarksAreFetchedAheadOfTheHistoryDownload) {
  Create(true);
  TMsgsIDStorage numbers;
  numbers.SetBridge(database.get());
  // The client is set before the sign-in, so the container can take part in the first exchange
  // after it.
  LinkStoredObjects().SetClient(online);
  SendAppEvent(evUserDatabaseOpened, kOwn, 0);  // as at every sign-in
  list->SignIn();
  const auto isHistory = [](const PeerClientUnit &u) { return u.Command == cmdGetHistoryByTime; };
  ASSERT_TRUE(PumpUntil([&] {
    // One copy serves both ends of the search, since begin and end from two calls would belong to
    // different vectors.
    const std::vector<PeerClientUnit> units = peer->Units();
    return list->Dispatcher().AfterLoginSent() && std::any_of(units.begin(), units.end(), isHistory);
  })) << peer->Failures().toStdString();
  const std::vector<PeerClientUnit> units = peer->Units();
  const auto history = std::find_if(units.begin(), units.end(), isHistory);
  // The object ids start at the third word of the request. The size is tested first, so the search
  // does not begin past the end of a short one.
  const auto marks = std::find_if(units.begin(), units.end(), [](const PeerClientUnit &u) {
    return u.Command == cmdGetPM4 && u.Words.size() > 2 &&
           std::find(u.Words.begin() + 2, u.Words.end(), std::int32_t(OnlineObjId(okUnreadMarks))) !=
               u.Words.end();
  });
  ASSERT_NE(marks, units.end()) << "the unread marks are asked for";
  // Both iterators come from the same snapshot, so their distances from its start give the order
  // of sending.
  EXPECT_LT(marks - units.begin(), history - units.begin());
}

// A message pushed from one contact leaves his notice the newest, whoever else has unread
// messages: the tray names the one who just wrote.
TEST_F(Chat, PushedMessageLeavesItsSendersNoticeTheNewest) {
  Create(true);
  // By date the other contact's row is the newer one, ten seconds against twenty before the push,
  // so the order of the stored rows alone would not make this contact's notice the last. Both are
  // stored before the sign-in that finds them.
  Store(1, kPeer, kMsgIncomingUnread, kServerDate - 20, QStringLiteral("раньше"));
  Store(2, kOther, kMsgIncomingUnread, kServerDate - 10, QStringLiteral("тоже"));
  list->SignIn();
  ASSERT_TRUE(PumpUntil([this] { return list->Dispatcher().AfterLoginSent(); }))
      << peer->Failures().toStdString();
  peer->Push(Message{3, 80, kPeer, MakeMsgType(0, mbRecord), kServerDate, 0, "ещё вопрос"});
  ASSERT_TRUE(PumpUntil([&] { return Rows(QStringLiteral("MSG_SER_ID=3 AND MSG_NUM_ID=80")) == 1; }))
      << peer->Failures().toStdString();
  // Delivers what is already queued without waiting for anything new, so a later notice for the
  // other contact would be in the list by now.
  QCoreApplication::sendPostedEvents();  // whatever storing it posted has been heard
  const TOneInformer *newest = NewestInformer();
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ(newest->ElementId, kPeer);
  EXPECT_NE(FindInformer(kOther, ikNewMessage), nullptr) << "his notice stays";
}

// An open chat shows every pushed message of its contact once, also one dated before the
// newest message it shows (it spent a while on the way).
TEST_F(Chat, PushedMessageReachesTheOpenChatWhateverItsDate) {
  Create(false);
  list->SignIn();
  Store(1, kPeer, kMsgIncomingRead, kServerDate, QStringLiteral("последнее"));
  TFormMsg *window = manager->OpenMsgWindow(kPeer, false);
  TWTMsgTab *tab = window->CurrentTab();
  struct Case {
    std::int32_t number, date;
    QString text;
  };
  // One message dated 300 seconds before the newest shown, one in the very same second, and the
  // first one again with the same number. A view that asked only for later dates would lose the
  // first two.
  const Case cases[] = {{2, kServerDate - 300, QStringLiteral("задержалось в пути")},
                        {3, kServerDate, QStringLiteral("в ту же секунду")},
                        {2, kServerDate - 300, QStringLiteral("задержалось в пути")}};
  for (const Case &c : cases) {
    std::unique_ptr<TRNembJob> job = PushedChat(c.number, kPeer, c.date, c.text);
    list->Dispatcher().Dispatch(job);
  }
  // The messages have already been shown on dispatch; one more load has to find nothing to add.
  tab->LoadNewRows();
  const QString shown = tab->View()->toPlainText();
  EXPECT_EQ(shown.count(QStringLiteral("задержалось в пути")), 1) << shown.toStdString();
  EXPECT_EQ(shown.count(QStringLiteral("в ту же секунду")), 1) << shown.toStdString();
  EXPECT_GT(shown.indexOf(QStringLiteral("задержалось")), shown.indexOf(QStringLiteral("последнее")))
      << "appended, as it came";
}

// The hourly tick reloads an open history only when it carries the day change; a whole
// history the user opened stays whole until then.
TEST_F(Chat, OnlyTheDayChangeReloadsAWholeHistoryTheUserOpened) {
  Create(false);
  // One row more than the hundred a window loads by itself, so "m1;" in the view tells the whole
  // history from the short one.
  for (int i = 1; i <= 101; ++i) Store(i, kPeer, 1, 1600000000 + i, QStringLiteral("m%1;").arg(i));
  TFormMsg *window = manager->OpenMsgWindow(kPeer, false);
  active = window;
  QString link = QStringLiteral("?showhstrfrom=7001");
  SendAppEvent(evLinkClicked, 0, 0, TEventData::Of(std::as_const(link)));
  ASSERT_TRUE(window->CurrentTab()->View()->toPlainText().contains(QStringLiteral("m1;")));
  // The last argument says whether the day has changed: zero leaves the view alone, and the one
  // passed further down makes it reload.
  SendAppEvent(evHourTick, 15, 0);
  EXPECT_TRUE(window->CurrentTab()->View()->toPlainText().contains(QStringLiteral("m1;")));
  SendAppEvent(evHourTick, 6, 1);
  const QString reloaded = window->CurrentTab()->View()->toPlainText();
  EXPECT_FALSE(reloaded.contains(QStringLiteral("m1;")));
  EXPECT_TRUE(reloaded.contains(QStringLiteral("m101;")));
}

// QImage's comparison also looks at the pixel format, so both sides are brought to the same one
// and the pixels alone decide.
QImage Argb(const QImage &image) { return image.convertToFormat(QImage::Format_ARGB32); }

QImage WindowIconImage(const QWidget *window) {
  const QIcon icon = window->windowIcon();
  const QList<QSize> sizes = icon.availableSizes();
  // Takes a size the icon really has, so no scaling changes the pixels. An icon without sizes
  // gives a null image, which differs from both pictures the test compares it with.
  return sizes.isEmpty() ? QImage() : Argb(icon.pixmap(sizes.first()).toImage());
}

// The window's header: a renamed contact by the list's name and, beside it, the
// directory's; without tabs the icon shows the presence of a contact marked "not to
// forget" and the chat picture otherwise, as it always does with tabs.
TEST_F(Chat, HeaderNamesARenamedContactTwiceAndTheIconFollowsTheMark) {
  Create(false);
  list->SignIn();
  TOnlineObjContainer &objects = LinkStoredObjects();
  list->AddUser(kPeer, QStringLiteral("Вася"), list->GetDefaultGroup());
  manager->SetTabsMode(false);
  TFormMsg *window = manager->OpenMsgWindow(kPeer, false);
  EXPECT_EQ(window->NameLabel()->text(), QStringLiteral("Вася (Петров)"));
  EXPECT_EQ(manager->OpenMsgWindow(kOther, false)->NameLabel()->text(), QStringLiteral("Сидоров"));

  const QImage chat = Argb(GetResImageList()->Image(GetResIconIndex(QStringLiteral("MESSAGEICON"))));
  const QImage presence = Argb(GetResImageList()->Image(
      GetResImageIndex(QStringLiteral("LINE_STATUSES"), users->GetUser(kPeer)->Status())));
  // If the two pictures were alike, the icon checks below would hold whatever the window showed.
  ASSERT_NE(chat, presence);
  EXPECT_EQ(WindowIconImage(window), chat);
  objects.GetObjInfo(OnlineObjId(okUserAttention))->Tags().WriteString(QStringLiteral("7001"), QStringLiteral("1;цена"));
  ASSERT_TRUE(users->GetUser(kPeer)->Attention());
  EXPECT_EQ(WindowIconImage(window), presence);
  manager->SetTabsMode(true);
  // The window is looked up again after the switch and not taken from the old pointer, since
  // changing the mode can rearrange the windows.
  EXPECT_EQ(WindowIconImage(manager->FindWindow(kPeer)), chat);
}

// The input's height as the user left it in the last window opens the next one and goes
// into the settings.
// The smiley button drops its picker down and the chosen smiley goes into the input of
// the conversation on show, whichever tab that is.
TEST_F(Chat, SmileyButtonPutsTheChosenSmileyIntoTheCurrentInput) {
  Create(false);
  TFormMsg *window = manager->OpenMsgWindow(kPeer, false);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  TSmileButton *picker = window->SmileButton();
  ASSERT_NE(picker, nullptr);
  ASSERT_EQ(picker->Button(), window->findChild<TWTSpeedButton *>(QStringLiteral("SBtnAddSmile")));
  EXPECT_GE(picker->Button()->ImageIndex(), 0);
  // The second conversation becomes a tab of the same window, and the picker has to turn to that
  // tab's input.
  ASSERT_EQ(manager->OpenMsgWindow(kOther, false), window);
  ASSERT_EQ(picker->Edit(), window->CurrentTab()->Input());

  QTest::mouseClick(picker->Button(), Qt::LeftButton);
  // The panel opens in a later turn of the event loop, and its contents can be reached only once
  // it is there.
  ASSERT_TRUE(QTest::qWaitFor([&] { return picker->DropDownForm() != nullptr; }, 5000));
  auto *panel = dynamic_cast<TSmilePanel *>(picker->Content());
  ASSERT_NE(panel, nullptr);
  const auto smileys = panel->MainPart()->findChildren<TWTSpeedButton *>();
  ASSERT_FALSE(smileys.isEmpty());
  // Clicks a point near the button's corner, without depending on the smiley's size.
  QTest::mouseClick(smileys.front(), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(QTest::qWaitFor([&] { return picker->DropDownForm() == nullptr; }, 5000));
  EXPECT_FALSE(window->CurrentTab()->GetInputText().isEmpty());
  EXPECT_TRUE(window->FindTab(kPeer)->GetInputText().isEmpty());
}

TEST_F(Chat, InputHeightTheUserLeftIsKeptForTheNextWindowAndInTheSettings) {
  Create(false);
  TFormMsg *window = manager->OpenMsgWindow(kPeer, false);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  auto *splitter = window->findChild<QSplitter *>(QStringLiteral("msgSplitter"));
  ASSERT_NE(splitter, nullptr);
  // The sizes given to a splitter are spread over its height without the handle. Making them add
  // up to exactly that keeps the 200 from being rescaled.
  const int space = splitter->height() - splitter->handleWidth();
  // Leaves more than 60 pixels for the view above the input, so its minimum height is less likely
  // to push the handle back.
  ASSERT_GT(space, 260);
  splitter->setSizes({space - 200, 200});
  ASSERT_EQ(window->InputPanelHeight(), 200);
  window->close();
  ASSERT_TRUE(PumpUntil([&] { return manager->WindowCount() == 0; }));
  // Called after the window is gone, so the height has to come from the manager, which took it
  // over when the window closed.
  manager->SaveSettings();
  {
    // The block gives the settings file back before the next window opens.
    TIniFileHolder ini;
    EXPECT_EQ(ini->GetInteger(QStringLiteral("FormMsgHeightSplit"), 0, QStringLiteral("Options")), 200);
  }
  TFormMsg *next = manager->OpenMsgWindow(kOther, false);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(next));
  // A different contact's window gets the same height, so it belongs to the windows in general and
  // not to one conversation.
  EXPECT_EQ(next->InputPanelHeight(), 200);
}

}  // namespace
