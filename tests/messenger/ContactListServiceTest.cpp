// The contact list service and its dispatcher signed in against the test message server
// on loopback, with a real history database and settings in a temporary user folder:
// pushed chat messages, presence, the own status and auto-away, the upload of the list,
// and what is refused for its sender.
#include "messenger/UnitContactListService.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitClientContainer.h"
#include "connection/UnitIdBaseClient.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitRegContainer.h"
#include "connection/UnitServerKeyPins.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/UnitLog.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"
#include "messenger/UnitAutoAway.h"
#include "messenger/UnitGetFolderName.h"
#include "messenger/UnitHistory.h"
#include "messenger/UnitUserHistoryDatabase.h"
#include "messenger/UnitMessengerLinks.h"
#include "messenger/UnitMsgController.h"
#include "messenger/UnitSMControl.h"
#include "tests/messenger/HistoryDbFixture.h"
#include "tests/messenger/MessagePeer.h"
#include "tests/peers/PeerLogin.h"
#include "tests/peers/PeerMessages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace {

using PeerUnits::Int32;
using PeerUnits::Message;

// WriteFile spells this number out as the name of the user's folder, so the two must change
// together.
constexpr std::int32_t kOwn = 45001;
const QByteArray kPassword = "secret";
// The peer stamps its answers and pushes with this date, and the upload test expects the list to
// take it over as both DATE and RCV.
constexpr std::int32_t kServerDate = 1700005000;

// One entry of a status group: the user id, the text's length in bytes, then the text. For 7001
// and "OnLine" that is 7001, 6 and the six letters, so entries can be joined without a separator.
QByteArray GroupRecord(std::int32_t id, const QByteArray &text) {
  return Int32(id) + Int32(static_cast<std::int32_t>(text.size())) + text;
}

// A message server that answers whatever the client sends as the service would and
// pushes what the test hands it.
class ServicePeer {
 public:
  // The callback captures this and may run on the peer's thread, so the members it uses must exist
  // before peer_ is constructed. The declaration order below sees to that.
  ServicePeer()
      : peer_(kOwn, kPassword,
              [this](PeerSecureSession &s, const PeerClientUnit &u) { Serve(s, u); }) {}

  std::uint16_t Port() const { return peer_.Port(); }
  QString Failures() const { return peer_.Failures(); }
  int SessionCount() const { return peer_.SessionCount(); }
  void Push(const Message &m) { peer_.Push(m); }
  // Returns a copy made under the lock, so a test can walk through it while the peer's thread goes
  // on recording.
  std::vector<PeerClientUnit> Units() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return units_;
  }
  // The records of the contact-list fetch's reply.
  void SetContactListReply(std::vector<Message> records) {
    std::lock_guard<std::mutex> lock(mutex_);
    listReply_ = std::move(records);
  }
  // Runs on the peer's thread after each unit was answered; may only call Push. Without
  // it, a status request is answered by an empty status group.
  std::function<void(const PeerClientUnit &)> OnUnit;

 private:
  // A unit is recorded after its answer was sent, so a test may see the client's reaction before
  // the unit shows up in Units(); waiting with WaitUnit covers this. The lock is released before
  // OnUnit runs, so the hook does not hold up readers.
  void Serve(PeerSecureSession &s, const PeerClientUnit &unit) {
    Answer(s, unit);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      units_.push_back(unit);
    }
    // Words[2] holds the subscribed message type and the ids follow it, hence the size check
    // before it is read.
    if (OnUnit) {
      OnUnit(unit);
    } else if (unit.Command == cmdSubscribe3 && unit.Words.size() > 2 &&
               unit.Words[2] == mbStatus) {
      // Nobody the client asked about is online.
      PushMessage(s, Message{0, 0, 0, MakeMsgType(0, mbStatus), kServerDate, 0, QByteArray()});
    }
  }

  void Answer(PeerSecureSession &s, const PeerClientUnit &u) {
    if (u.Command == cmdGetPM4) {
      std::vector<Message> records;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied out so that the lock is not held during the exchange with the client, which may
        // block.
        records = listReply_;
      }
      if (!records.empty()) {
        // A chunk with records is confirmed by the client before the closing Ok goes out. With no
        // records the closing Ok is the whole reply, which also serves the tests that set none.
        s.Send(PeerUnits::FetchChunk(cmdGetPM4, records));
        s.Expect(PeerUnits::Ok());
      }
      s.Send(PeerUnits::Ok());
      return;
    }
    AnswerPlainUnit(s, u, kServerDate, number_);
  }

  mutable std::mutex mutex_;  // guards units_ and listReply_
  std::vector<PeerClientUnit> units_;
  std::vector<Message> listReply_;
  std::int32_t number_ = 100;  // peer thread only
  MessagePeer peer_;           // last: its thread stops before the rest goes
};

// Records what the dispatcher asks of the message manager. With active left false no chat counts
// as open, so an incoming message is expected to be shown as unread.
struct FakeManager : TMsgManagerLink {
  bool IsChatActive(std::int32_t) const override { return active; }
  void ShowIncoming(TRNembJob &job, bool read) override { shown.push_back({job.Peer, read}); }
  void ReraiseUnreadNotices() override { ++reraised; }
  void SetEnsureNewMsgForm(bool on) override { ensureWindow = on; }
  bool active = false;
  std::vector<std::pair<std::int32_t, bool>> shown;
  int reraised = 0;
  bool ensureWindow = false;
};

// Reads the idle time through a reference to the fixture's idleMs, so a test changes it by
// assigning to that field. It reports that the desktop lock cannot be tested, which leaves idle
// time as the input.
struct FakeIdle : TIdleSource {
  explicit FakeIdle(std::int64_t &idle) : idleMs(idle) {}
  bool CanMeasureIdle() const override { return true; }
  std::int64_t IdleTime() override { return idleMs; }
  bool CanTestLock() const override { return false; }
  bool DesktopLocked() override { return false; }
  std::int64_t &idleMs;
};

// Keeps the state it is told but does not tick by itself. A test calls OnTimer() where a real
// timer would fire, so no real time has to pass.
struct FakeTimer : TPollTimer {
  void Start(int ms) override {
    active = true;
    interval = ms;
  }
  void Stop() override { active = false; }
  bool Active() const override { return active; }
  int Interval() const override { return interval; }
  bool active = false;
  int interval = 0;
};

class ContactService : public UserFolderTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, because the history file and the log below are placed in the
    // folder it prepares.
    UserFolderTest::SetUp();
    catalogs = std::make_unique<TBaseCatalogClient>();
    users = dynamic_cast<TCatalogUsers *>(catalogs->GetOrCreateCatalog(cidUsers));
    ASSERT_NE(users, nullptr);
    // 7005 is left out on purpose: one test needs a listed user whom the catalog does not know
    // yet.
    const std::pair<std::int32_t, const char *> people[] = {
        {kOwn, "Я"}, {7001, "Петров"}, {7002, "Сидоров"}, {7003, "Коваленко"}, {101, "Система"}};
    for (const auto &[id, name] : people)
      users->AddElement(id, QString::fromUtf8(name), 0,
                        QStringLiteral("<lastname>%1</lastname>").arg(QString::fromUtf8(name)));
    catalogs->SetCurrentUserID(kOwn);
    database = std::make_unique<TADOSimpleBridge>(HistoryFile());
    // The script resource has to be named before Open().
    database->SetScriptResource(QStringLiteral("SQL_HISTORY"));
    ASSERT_TRUE(database->Open()) << database->LastError().toStdString();
    // The log goes to a file because some tests have no other sign that a message was handled, and
    // wait for its line through Log().
    AcquireLog()->Open(dir.filePath(QStringLiteral("test.log")), -1, QString());
    // Events may arrive before Create() has made the list or after it was released, so OnEvent
    // checks the pointer before forwarding.
    events.OnEvent = [this](QObject *, TMessage &m) { OnEvent(m); };
  }

  // Taken down from the users to the used: the store lets go of the database, the fake manager
  // leaves the dispatcher, the list goes, then the client it worked on, and then the peer. The log
  // stays until those are gone, and the base fixture comes last.
  void TearDown() override {
    if (TMsgController *store = GetMsgController()) store->SetDatabase(nullptr);
    managerUp.reset();
    list.reset();
    // Set by Create() alone, so a test that failed before it has no client to release.
    if (online) {
      online->ClearClientList();
      ReleaseOnlineClient();
    }
    peer.reset();
    ReleaseLog();
    UserFolderTest::TearDown();
  }

  // Stands in for the receiver of the program's events: passes connection and status changes on to
  // the list, as the list does not get them directly here, and counts or keeps the rest for the
  // tests.
  void OnEvent(TMessage &m) {
    switch (m.Msg) {
      case evWentOnline:
        if (list) list->OnWentOnline();
        break;
      case evWentOffline:
        wentOffline.push_back({m.WParam, m.LParam});
        if (list) list->OnWentOffline();
        break;
      case evOwnStatusChanged:
        if (list) list->OnOwnStatusChanged();
        break;
      case evMessagesChanged:
        ++messagesChanged;
        break;
      case evElementStateChanged:
        // For the users catalog LParam is the id of the changed user, or 0 for a batch of changes.
        if (m.WParam == cidUsers) presenceEvents.push_back(m.LParam);
        break;
      case evRightsChanged:
        ++rightsChanged;
        break;
      default:
        break;
    }
  }

  // Call it before SignIn() to have the list start from the file. QFile creates no folders, so the
  // user's folder must already exist. A failed assertion leaves this helper but not the calling
  // test.
  void WriteFile(const QString &name, const QByteArray &bytes) {
    QFile file(dir.filePath(QStringLiteral("45001/") + name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // The service on the shared online client, pointed at the peer when there is one.
  void Create() {
    online = AcquireOnlineClient();
    // A test that needs no server resets peer first. The client then gets no server to connect to,
    // and records are handed straight to the dispatcher.
    if (peer) {
      pins = std::make_shared<TServerKeyPins>(dir.filePath(QStringLiteral("ovant-center.ini")));
      online->KeyPins = pins;
      online->SetUser(kOwn, QString::fromLatin1(kPassword));
      TIdBaseClient *server = online->AddClient();
      server->SetHost(QStringLiteral("127.0.0.1"));
      server->SetPort(peer->Port());
      server->SetProxy(TProxyInfo{});
      server->SetReadTimeout(3000);
    }
    auto timer = std::make_unique<FakeTimer>();
    // The raw pointer is taken before the timer is moved into the auto-away controller, and is
    // good as long as the list lives.
    pollTimer = timer.get();
    // The installed fake is bound to the dispatcher of the old list, so it has to be removed
    // before that list is replaced.
    managerUp.reset();
    list = std::make_unique<TContactList>(
        nullptr, nullptr, online, users,
        std::make_unique<TControlAutoAway>(std::make_unique<FakeIdle>(idleMs), std::move(timer)));
    GetMsgController()->SetDatabase(database.get());
    managerUp.emplace(list->Dispatcher().MsgManager, manager);
    list->Dispatcher().PlaySound = [this](const QString &file) { sounds << file; };
  }

  // Signed in and online, with the presence exchange and the after-login requests done.
  void SignInOnline() {
    // The profile files and the peer's OnUnit hook must be in place before this call, since the
    // list is fetched and presence is asked for on the way.
    Create();
    list->SignIn();
    ASSERT_TRUE(PumpUntil([this] { return list->Dispatcher().AfterLoginSent(); }))
        << peer->Failures().toStdString();
  }

  // Counts over all units recorded since the start, not just new ones. To wait for a repeat, pass
  // the total: 2 for the second "OnLine" when the sign-in sent the first.
  bool WaitUnit(const std::function<bool(const PeerClientUnit &)> &match, int count = 1) {
    return PumpUntil([&] {
      int n = 0;
      for (const PeerClientUnit &u : peer->Units()) n += match(u) ? 1 : 0;
      return n >= count;
    });
  }

  // The own status travels as a message from the user to himself, with the status key as its text.
  static bool IsStatus(const PeerClientUnit &u, const char *key) {
    return u.Command == cmdSNemb && u.Sent.Recipient == kOwn &&
           u.Sent.TypeWord == MakeMsgType(0, mbStatus) && u.Sent.Text == key;
  }

  // Reads the file anew on each call, as PumpUntil conditions need. A log that cannot be opened
  // gives an empty string, so the wait simply goes on.
  QString Log() {
    QFile file(dir.filePath(QStringLiteral("test.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  // The condition is pasted into the SQL as it stands. The fallback of -1 cannot be mistaken for a
  // real count, so a failed query does not look like an empty table.
  int Rows(const char *where = "1=1") {
    return database->SelectInteger(
        QStringLiteral("SELECT count(*) FROM MSGS WHERE ") + QLatin1String(where), -1);
  }

  std::unique_ptr<TBaseCatalogClient> catalogs;
  TCatalogUsers *users = nullptr;
  std::unique_ptr<TADOSimpleBridge> database;
  // Each test starts with a running peer, because Create() needs its port.
  std::unique_ptr<ServicePeer> peer = std::make_unique<ServicePeer>();
  std::shared_ptr<TServerKeyPins> pins;
  // Not owned: acquired in Create() and given back with ReleaseOnlineClient() in TearDown.
  TOnlineClient *online = nullptr;
  std::unique_ptr<TContactList> list;
  FakeManager manager;
  // Optional because the installation can exist only while there is a dispatcher to install into.
  std::optional<TWayUpInstall<TMsgManagerLink>> managerUp;
  std::int64_t idleMs = 0;
  FakeTimer *pollTimer = nullptr;  // owned by the auto-away controller
  QStringList sounds;
  TOvantEvents events;
  std::vector<std::pair<std::intptr_t, std::intptr_t>> wentOffline;
  std::vector<std::intptr_t> presenceEvents;  // LParam of each users-catalog change
  int messagesChanged = 0;
  int rightsChanged = 0;
};

TEST_F(ContactService, PushedChatIsAcknowledgedStoredOnceAndItsSenderListedOutside) {
  SignInOnline();
  // The leading 3 and 70 identify the message and come back in the acknowledgement and in the
  // MSG_SER_ID and MSG_NUM_ID columns; 7003 is the sender.
  const Message chat{3, 70, 7003, MakeMsgType(0, mbRecord), kServerDate, 0,
                     WideToAnsi1251(QStringLiteral("Почём ячмень?"))};
  const int changesBefore = messagesChanged;
  peer->Push(chat);
  peer->Push(chat);
  const auto isAck = [&](const PeerClientUnit &u) {
    return u.Command == cmdCNemb && u.Words == std::vector<std::int32_t>{3, 70, chat.TypeWord, 0,
                                                                          3, 70};
  };
  // Both copies have to be acknowledged, the repeated one too, although it is not stored again.
  ASSERT_TRUE(WaitUnit(isAck, 2)) << peer->Failures().toStdString();
  // Waiting for this line makes sure the second copy has been dealt with. Counting rows earlier
  // could find one row merely because the repeat was still on its way.
  ASSERT_TRUE(PumpUntil([&] { return Log().contains(QStringLiteral("Ignore impmsg")); }));

  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(Rows("MSG_SER_ID=3 AND MSG_NUM_ID=70 AND USER_ID=7003 AND MSG_DIRECTION=3"), 1);
  // The fake manager reports no active chat, so the stored message stays unread.
  EXPECT_EQ(CountUnreadMessages(7003), 1);
  EXPECT_EQ(messagesChanged - changesBefore, 0) << "only a download tells of new rows";
  TBaseUser *sender = list->FindUser(7003);
  ASSERT_NE(sender, nullptr);
  EXPECT_EQ(sender->GetContactState(), 1) << "in \"Вне Контактов\"";
  EXPECT_EQ(sounds, QStringList{list->IncomingSoundFile()}) << "the second copy plays nothing";
  EXPECT_EQ(manager.shown, (std::vector<std::pair<std::int32_t, bool>>{{7003, false}}));

  // A chat message sent without a completion of its own is the message manager's to
  // store; the default completion only notes it.
  ASSERT_TRUE(online->SendNemb(0, 0, 7003, MakeMsgType(0, mbRecord), QByteArray("ok"), 0));
  ASSERT_TRUE(PumpUntil([&] { return Log().contains(QStringLiteral("IGNORE OnNembSent type=4")); }));
  EXPECT_EQ(Rows(), 1);
  EXPECT_TRUE(peer->Failures().isEmpty()) << peer->Failures().toStdString();
}

TEST_F(ContactService, PresenceComesInBatchesAndAnUnreportedUserGoesOffline) {
  WriteFile(QStringLiteral("profile.dat"),
            WideToAnsi1251(QStringLiteral("DATE=100;RCV=100;VER=2;\r\n[ID=1;]Вне Контактов\r\n"
                                          "[ID=2;]Сотрудники\r\n7001=\r\n7002=\r\n")));
  // The server's copy has not changed since RCV.
  peer->SetContactListReply(
      {Message{0, 0, kOwn, 6147, 100, kStoredObjectNotChanged, QByteArray()}});
  // Of the three users asked about, the group names 7001 and 101 and leaves out 7002, who must
  // then become offline. A message to 101 is answered with a talk record carrying 777, which the
  // client has to take as its web id.
  peer->OnUnit = [this](const PeerClientUnit &u) {
    if (u.Command == cmdSubscribe3 && u.Words.size() > 2 && u.Words[2] == mbStatus) {
      peer->Push(Message{0, 0, 0, MakeMsgType(0, mbStatus), kServerDate, 0,
                         GroupRecord(7001, "OnLine") + GroupRecord(101, "OnLine")});
    }
    if (u.Command == cmdSNemb && u.Sent.Recipient == 101) {
      peer->Push(Message{0, 0, 101, MakeMsgType(0, mbTalk), kServerDate, 0,
                         QByteArray("\x01\x01\x00\x38", 4) + Int32(777)});
    }
  };
  SignInOnline();

  std::vector<std::vector<std::int32_t>> asked;
  // Drops the two leading words and keeps the message type and the ids. Both subscriptions name
  // 7001 and 7002 from the profile plus 101; 7003 is in the catalog but not on the list, so he is
  // not asked about.
  for (const PeerClientUnit &u : peer->Units())
    if (u.Command == cmdSubscribe3) asked.push_back({u.Words.begin() + 2, u.Words.end()});
  EXPECT_EQ(asked, (std::vector<std::vector<std::int32_t>>{{mbLiveMessage, 7001, 7002, 101},
                                                           {mbStatus, 7001, 7002, 101}}));
  EXPECT_EQ(users->GetUser(7001)->Status(), usOnline);
  EXPECT_EQ(users->GetUser(7002)->Status(), usOffline) << "asked about and not reported";
  EXPECT_EQ(users->GetUser(7003)->Status(), usUnknown) << "never asked about";
  EXPECT_EQ(list->FindUser(7001)->GetOnlineStatus(), usOnline);
  EXPECT_EQ(list->FindUser(7002)->GetOnlineStatus(), usOffline);
  // The whole group is announced by one event with id 0, so no event may carry the id of a user
  // from that group.
  EXPECT_NE(std::find(presenceEvents.begin(), presenceEvents.end(), 0), presenceEvents.end());
  for (const std::int32_t id : {7001, 7002, 101})
    EXPECT_EQ(std::count(presenceEvents.begin(), presenceEvents.end(), id), 0)
        << id << " changed in the group's one batch";
  EXPECT_EQ(list->DATE(), 100u) << "nothing to upload for an unchanged copy";

  // Once per connection: the rights subscription and the talk id.
  EXPECT_TRUE(WaitUnit([](const PeerClientUnit &u) {
    return u.Command == cmdSubscribePM && u.Words == std::vector<std::int32_t>{0, 0, 261, kOwn};
  }));
  ASSERT_TRUE(PumpUntil([&] { return online->WebID() == 777; }));

  // A single user's status is its own notice.
  presenceEvents.clear();
  // Here the sender field names the user and the text is the bare key. A group has 0 as the sender
  // and carries the ids inside its text.
  peer->Push(Message{0, 0, 7001, MakeMsgType(0, mbStatus), kServerDate, 0, QByteArray("DND")});
  ASSERT_TRUE(PumpUntil([&] { return users->GetUser(7001)->Status() == usDoNotDisturb; }));
  EXPECT_EQ(presenceEvents, std::vector<std::intptr_t>{7001});
  EXPECT_TRUE(peer->Failures().isEmpty()) << peer->Failures().toStdString();
}

// A listed colleague the directory did not know at the sign-in (a first run fetches the
// list before the directory): the presence the server gave then had no element to show on,
// so it is asked for again once the directory brings him.
TEST_F(ContactService, AListedUserTheDirectoryBringsLaterIsAskedForHisPresence) {
  WriteFile(QStringLiteral("profile.dat"),
            WideToAnsi1251(QStringLiteral("DATE=100;RCV=100;VER=2;\r\n[ID=1;]Вне Контактов\r\n"
                                          "[ID=2;]Сотрудники\r\n7001=\r\n7005=\r\n")));
  peer->SetContactListReply(
      {Message{0, 0, kOwn, 6147, 100, kStoredObjectNotChanged, QByteArray()}});
  // Answers with just those of the two users who were asked about, ids starting at word 3. The
  // second request, for 7005 alone, therefore gets a group of one.
  peer->OnUnit = [this](const PeerClientUnit &u) {
    if (u.Command != cmdSubscribe3 || u.Words.size() < 3 || u.Words[2] != mbStatus) return;
    QByteArray group;
    for (std::size_t i = 3; i < u.Words.size(); ++i)
      if (u.Words[i] == 7001 || u.Words[i] == 7005) group += GroupRecord(u.Words[i], "OnLine");
    peer->Push(Message{0, 0, 0, MakeMsgType(0, mbStatus), kServerDate, 0, group});
  };
  SignInOnline();
  EXPECT_EQ(users->GetUser(7001)->Status(), usOnline);
  // Makes sure that the first presence answer for 7005 really found no element to land on.
  ASSERT_EQ(users->FindByID(7005), nullptr);

  users->AddElement(7005, QStringLiteral("Морозова"), 0,
                    QStringLiteral("<lastname>Морозова</lastname>"));
  list->TakeArrivedUsers();
  // The exact word list matters: 7005 is asked about alone, and 7001, whose presence is known, is
  // not asked about again.
  EXPECT_TRUE(WaitUnit([](const PeerClientUnit &u) {
    return u.Command == cmdSubscribe3 && u.Words == std::vector<std::int32_t>{0, 0, mbStatus, 7005};
  }));
  ASSERT_TRUE(PumpUntil([&] { return users->GetUser(7005)->Status() == usOnline; }));
  EXPECT_EQ(list->FindUser(7005)->GetOnlineStatus(), usOnline);
  // Nothing new from the directory: nobody is asked about again.
  const std::size_t units = peer->Units().size();
  list->TakeArrivedUsers();
  QTest::qWait(0);
  EXPECT_EQ(peer->Units().size(), units);
}

TEST_F(ContactService, OwnStatusKeyFollowsTheChosenStatusAndAutoAway) {
  SignInOnline();
  EXPECT_TRUE(WaitUnit([](const PeerClientUnit &u) { return IsStatus(u, "OnLine"); }));
  EXPECT_EQ(list->OwnStatus(), usOnline);
  ASSERT_TRUE(list->Dispatcher().AutoAway().Active());

  // Eight minutes, 480000 ms. It has to lie beyond the auto-away limit in force without a
  // profile.ini.
  idleMs = 8 * 60000;
  pollTimer->OnTimer();
  EXPECT_TRUE(WaitUnit([](const PeerClientUnit &u) { return IsStatus(u, "AWAY"); }))
      << peer->Failures().toStdString();
  // The catalog's own-user element follows the sent key with a delay, so it is waited for before
  // the list's status is read.
  ASSERT_TRUE(PumpUntil([&] { return users->GetUser(kOwn)->Status() == usAway; }));
  EXPECT_EQ(list->OwnStatus(), usAway);
  EXPECT_EQ(list->ExpectedStatus(), usOnline) << "auto-away is not the user's choice";

  idleMs = 0;
  pollTimer->OnTimer();
  // The sign-in already sent "OnLine" once, so two in total prove that the return from idle sent
  // it again.
  EXPECT_TRUE(WaitUnit([](const PeerClientUnit &u) { return IsStatus(u, "OnLine"); }, 2));

  list->ChangeStatus(usDoNotDisturb);
  EXPECT_TRUE(WaitUnit([](const PeerClientUnit &u) { return IsStatus(u, "DND"); }));
  // A status chosen by hand other than online switches auto-away off, which spares it from being
  // overwritten.
  ASSERT_TRUE(PumpUntil([&] { return !list->Dispatcher().AutoAway().Active(); }));
  EXPECT_EQ(list->OwnStatus(), usDoNotDisturb);
  // Idle again while "Не беспокоить": nothing changes.
  idleMs = 8 * 60000;
  // The tick is forced although auto-away is inactive, to show that even a late tick leaves the
  // chosen key alone.
  pollTimer->OnTimer();
  EXPECT_EQ(online->WantedKey(), QStringLiteral("DND"));
  EXPECT_TRUE(peer->Failures().isEmpty()) << peer->Failures().toStdString();
}

TEST_F(ContactService, SignInWithOnlineAtStartOffStaysOffline) {
  // ExpectedStatus 3 is usAway. It must survive a start that stays offline, and not be replaced by
  // an offline status.
  WriteFile(QStringLiteral("profile.ini"), "[Options]\r\nOnlineAtStart=0\r\nExpectedStatus=3\r\n");
  Create();
  list->SignIn();
  ASSERT_TRUE(PumpUntil([&] { return !wentOffline.empty(); }));
  EXPECT_EQ(wentOffline.front(), (std::pair<std::intptr_t, std::intptr_t>{kOwn, 1}));
  EXPECT_EQ(list->ExpectedStatus(), usAway);
  EXPECT_FALSE(list->HasFlag(clGoOnlineAtStart));
  EXPECT_TRUE(list->Loaded());
  // Staying offline does not skip the rest of the sign-in: the unread notices are raised once and
  // the message window is ensured.
  EXPECT_EQ(manager.reraised, 1);
  EXPECT_TRUE(manager.ensureWindow);
  EXPECT_EQ(online->State(), 0);
  EXPECT_EQ(online->RunningAttempts(), 0);
  // Seen from the server's side, no session was opened, which the client's own state could not
  // prove alone.
  EXPECT_EQ(peer->SessionCount(), 0);

  // The settings go back to the file and the list is signed out.
  list->SaveSettings();
  EXPECT_FALSE(list->Loaded());
  TIniFileHolder ini;
  // The fallbacks, -1 here and true below, differ from the expected values, so a key missing from
  // the file fails the check.
  EXPECT_EQ(ini->GetInteger(QStringLiteral("ExpectedStatus"), -1), usAway);
  EXPECT_FALSE(ini->GetBool(QStringLiteral("OnlineAtStart"), true));
}

// The history window attached to the list opens the user's own file at each sign-in and
// hands it to the message store.
TEST_F(ContactService, SignInOpensTheUsersHistoryDatabaseThroughTheHistoryWindow) {
  WriteFile(QStringLiteral("profile.ini"), "[Options]\r\nOnlineAtStart=0\r\n");
  Create();
  TFormHistory history;
  // Attached before the sign-in, because that is when the window opens the user's file.
  history.AttachContactList(list.get());
  list->SignIn();
  TADOSimpleBridge &bridge = history.Database().Bridge();
  EXPECT_TRUE(TADOSimpleBridge::IsOpen(&bridge));
  EXPECT_EQ(QFileInfo(bridge.FileName()).canonicalFilePath(),
            QFileInfo(HistoryFile()).canonicalFilePath());
  // Create() had given the store the fixture's database, so finding the window's bridge here shows
  // that the sign-in replaced it.
  EXPECT_EQ(GetMsgController()->Database(), &bridge);
}

TEST_F(ContactService, ListChangeUploadsTheServerCopyAndTakesTheServersDate) {
  SignInOnline();
  TBaseUser *added = list->AddUser(7003, QString(), list->GetDefaultGroup());
  ASSERT_NE(added, nullptr);
  // Taken right after the change, and compared byte for byte with what the peer received.
  const QByteArray copy = list->GetText(true);
  EXPECT_TRUE(WaitUnit([&](const PeerClientUnit &u) {
    return u.Command == cmdSNemb && u.Sent.Recipient == kOwn && u.Sent.TypeWord == 6147 &&
           u.Sent.Option == 1 && u.Sent.Text == copy;
  })) << peer->Failures().toStdString();
  // The date comes back with the server's answer to the upload, so it has to be waited for; the
  // upload arriving at the peer is not enough.
  ASSERT_TRUE(PumpUntil([&] { return list->RCV() == std::uint32_t(kServerDate); }));
  EXPECT_EQ(list->DATE(), std::uint32_t(kServerDate));
  // The new user's presence is asked for.
  EXPECT_TRUE(WaitUnit([](const PeerClientUnit &u) {
    return u.Command == cmdSubscribe3 && u.Words == std::vector<std::int32_t>{0, 0, mbStatus, 7003};
  }));
  EXPECT_TRUE(peer->Failures().isEmpty()) << peer->Failures().toStdString();
}

TEST_F(ContactService, TwoContactsMovedToANewGroupThroughTheDialogChangeTheListAndItsServerCopy) {
  SignInOnline();
  list->EnsureUser(7001, true);
  list->EnsureUser(7002, true);
  // Both users start outside the contacts, so the move into the new group is a real change.
  ASSERT_EQ(list->FindUser(7001)->GetContactState(), 1);
  TFormGetFolder *form = TFormGetFolder::ShowForUsers(
      nullptr, list.get(), nullptr, std::vector<TBaseUser *>{list->FindUser(7001), list->FindUser(7002)});
  ASSERT_NE(form, nullptr);
  form->RbNew()->setChecked(true);
  form->EFolder()->setText(QStringLiteral("Элеватор"));
  QTest::mouseClick(form->BOk(), Qt::LeftButton);
  TBaseGroup *group = list->FindGroupByName(QStringLiteral("Элеватор"));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(list->FindUser(7001)->Group(), group);
  EXPECT_EQ(list->FindUser(7002)->Group(), group);
  // One change of the list: its copy with the new group goes to the server.
  const QByteArray copy = list->GetText(true);
  // Guards the wait below: without the new group's name the copy could match an upload made before
  // the move.
  EXPECT_TRUE(copy.contains(WideToAnsi1251(QStringLiteral("Элеватор"))));
  EXPECT_TRUE(WaitUnit([&](const PeerClientUnit &u) {
    return u.Command == cmdSNemb && u.Sent.Recipient == kOwn && u.Sent.TypeWord == 6147 && u.Sent.Text == copy;
  })) << peer->Failures().toStdString();
  // And the file says the same.
  TBaseContactList reread(users);
  reread.SetFileName(list->FileName());
  ASSERT_TRUE(reread.LoadFromFile());
  ASSERT_NE(reread.FindGroupByName(QStringLiteral("Элеватор")), nullptr);
  EXPECT_EQ(reread.FindUser(7002)->Group()->Name(), QStringLiteral("Элеватор"));
}

// Records that change the user's own data, pushed by the signed-in user, the service or
// a stranger; what is refused is kept in the unknown-messages table. The service pushes
// rights with the user's own id as the sender.
TEST_F(ContactService, RightsFromTheServiceOrTheUserAndListCopiesOnlyFromTheUser) {
  // With no peer the client has nowhere to connect, and the records go to Dispatch() directly, so
  // each case is finished when the call returns.
  peer.reset();
  WriteFile(QStringLiteral("profile.ini"), "[Options]\r\nOnlineAtStart=0\r\n");
  Create();
  list->SignIn();
  TRegContainer registration;
  registration.SetActiveTrader(std::make_unique<TTrader>(kOwn, QByteArray(), QStringLiteral("me")));
  // Starts without the trade right, so the first two refused cases have something to show.
  registration.ActiveTrader()->Rights = QStringLiteral("view");
  list->Dispatcher().SetRegContainer(&registration);
  const QByteArray copy =
      WideToAnsi1251(QStringLiteral("DATE=200;VER=2;\r\n[ID=1;]Вне Контактов\r\n"
                                    "[ID=2;]Сотрудники\r\n7002=Сидоров с элеватора\r\n"));

  struct Case {
    std::int32_t sender;
    std::int32_t typeWord;
    QByteArray text;
    bool applied;
    bool trade;  // the right held afterwards
  };
  // The rows run in order on shared state. The third grants trade, the fourth takes it away again
  // with a plain "view", the fifth is refused and leaves it absent, and the sixth restores it.
  // Moving a row changes what the later ones must expect.
  const Case cases[] = {
      {7001, 261, "trade[20]view", false, false}, {kDemoUserId, 261, "trade[20]view", false, false},
      {kOwn, 261, "trade[20]view", true, true},   {0, 261, "view", true, false},
      {7001, 261, "trade[20]view", false, false}, {0, 261, "trade[20]view", true, true},
      {7001, 6147, copy, false, false},           {kOwn, 6147, copy, true, false},
  };
  std::int32_t number = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.sender << " type " << c.typeWord);
    const int refusedBefore =
        database->SelectInteger(QStringLiteral("SELECT count(*) FROM UNKNOWNMSGS"), -1);
    auto job = std::make_unique<TRNembJob>();
    job->ServerId = 9;
    // Each job gets a number of its own, so none can pass for a repeat of an earlier one.
    job->Number = number++;
    job->Peer = c.sender;
    job->TypeWord = c.typeWord;
    job->Date = 300;
    job->Text = c.text;
    const int rightsBefore = rightsChanged;
    list->Dispatcher().Dispatch(job);
    const int refused =
        database->SelectInteger(QStringLiteral("SELECT count(*) FROM UNKNOWNMSGS"), -1);
    // Compared with the count before this case, so a refusal must add exactly one row and an
    // accepted record none.
    EXPECT_EQ(refused - refusedBefore, c.applied ? 0 : 1);
    if (c.typeWord == 261) {
      EXPECT_EQ(registration.HasRight(QStringLiteral("trade")), c.trade);
      EXPECT_EQ(rightsChanged - rightsBefore, c.applied ? 1 : 0);
    } else {
      TBaseUser *entry = list->FindUser(7002);
      // State 0 means a place among the contacts, which 7002 can get here only from the copy. The
      // stranger's identical copy comes first and must leave him out.
      EXPECT_EQ(entry != nullptr && entry->GetContactState() == 0, c.applied);
    }
  }
  TIniFileHolder ini;
  // The rights last accepted are kept in the user's settings; the refused ones leave no trace
  // there.
  EXPECT_EQ(ini->GetString(QStringLiteral("rightstr"), QString()), QStringLiteral("trade[20]view"));
  // A right is matched by its whole name: "tra" is the beginning of "trade" and still does not
  // count.
  EXPECT_FALSE(registration.HasRight(QStringLiteral("tra")));
}

// A group that ends in a record cut short keeps what came before it.
TEST_F(ContactService, StatusGroupCutShortKeepsTheWholeRecords) {
  peer.reset();
  WriteFile(QStringLiteral("profile.ini"), "[Options]\r\nOnlineAtStart=0\r\n");
  Create();
  list->SignIn();
  QByteArray group = GroupRecord(7001, "AWAY") + GroupRecord(7002, "OnLine");
  // The second record still announces six bytes but now holds "OnLi", so reading it by its length
  // would run past the end.
  group.chop(2);
  auto job = std::make_unique<TRNembJob>();
  job->TypeWord = MakeMsgType(0, mbStatus);
  job->Text = group;
  list->Dispatcher().Dispatch(job);
  EXPECT_EQ(users->GetUser(7001)->Status(), usAway);
  // The cut record is dropped whole: 7002 stays unknown and is not guessed to be online from the
  // letters that did arrive.
  EXPECT_EQ(users->GetUser(7002)->Status(), usUnknown);
}

}  // namespace
