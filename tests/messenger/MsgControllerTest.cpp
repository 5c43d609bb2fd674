// The message store on a real history database in a temporary folder, and the exchanges
// with the test message server on loopback: pushed and sent messages stored once, the
// download of missed messages and deletions, and the deletion report.
#include "messenger/UnitMsgController.h"

#include "connection/UnitIdBaseClient.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOnlineObjContainer.h"
#include "connection/UnitServerKeyPins.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/UnitCatalogShortMsgStore.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"
#include "tests/messenger/HistoryDbFixture.h"
#include "tests/peers/PeerLogin.h"
#include "tests/peers/PeerMessages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>

namespace {

using PeerUnits::Message;

constexpr std::int32_t kUser = 501;
const QByteArray kPassword = "secret";
// The base time in seconds. The tests place messages before, at and after one another by offsets
// from it, and several depend on two messages sharing one second.
constexpr std::int32_t T = 1700001000;

// Builds a chat message as the server holds it, its text in Windows-1251. For a message sent by
// the user himself, value names the other party: 7002 there becomes the row's user.
Message Chat(std::int32_t serverId, std::int32_t number, std::int32_t sender, std::int32_t date,
             const QString &text, std::int32_t value = 0) {
  return Message{serverId, number, sender, rtChatMessage, date, value, WideToAnsi1251(text)};
}

// Builds a deletion notice, a message whose text is the packed list of deleted keys. Whether it
// may be applied depends on its sender.
Message Notice(std::int32_t serverId, std::int32_t number, std::int32_t sender,
               const std::vector<TMsgKey> &keys) {
  return Message{serverId, number, sender, rtDeletedHistory, T + 20, 0, BuildDeletionNotice(keys)};
}

// A message server that logs the user in and confirms his status, then runs the rest.
struct MsgServer {
  // The client sends its status right after signing in. It has to be read and confirmed first, or
  // the test's own part would find it in place of the message it expects.
  explicit MsgServer(std::function<void(PeerSecureSession &)> afterStatus)
      : peer([this, after = std::move(afterStatus)](PeerSession &s) {
          std::unique_ptr<PeerSecureSession> secure = login.Login(s);
          if (!secure) return;
          PeerSentMessage status;
          if (!ReadSentMessage(*secure, status)) return;
          ConfirmSentMessage(*secure, status, T, 0, 1, 100);
          after(*secure);
          // Keeps the session open after the test's part, for five seconds at most, so that the
          // client can finish its work before the connection closes.
          secure->Read(1, 5000);  // until the client goes
        }) {
    login.AddUser(kUser, kPassword);
  }
  // Declared before the peer, whose thread uses it, so that it is destroyed only after that thread
  // has stopped.
  PeerLoginServer login;
  TestMessageServer peer;
};

// The user's history database, the stored objects and the controller, as the history
// window wires them; with a port, also an online client signed in there.
struct Store {
  explicit Store(std::uint16_t port = 0)
      : database(dir.filePath(QStringLiteral("history.mdb"))), controller(&online) {
    database.SetScriptResource(QStringLiteral("SQL_HISTORY"));
    EXPECT_TRUE(database.Open()) << database.LastError().toStdString();
    numbers.SetBridge(&database);
    controller.SetDatabase(&database);
    controller.SetObjContainer(&objects);
    events.OnEvent = [this](QObject *, TMessage &m) {
      // Both numbers of the event are kept: the messages added and the deletions applied, as in
      // {3, 1}.
      if (m.Msg == evMessagesChanged) changes.push_back({m.WParam, m.LParam});
    };
    // Without a port the store works on the database alone, and nothing can be sent or downloaded.
    if (port == 0) return;
    pins = std::make_shared<TServerKeyPins>(dir.filePath(QStringLiteral("ovant-center.ini")));
    online.KeyPins = pins;
    online.SetUser(kUser, QString::fromLatin1(kPassword));
    TIdBaseClient *server = online.AddClient();
    server->SetHost(QStringLiteral("127.0.0.1"));
    server->SetPort(port);
    server->SetProxy(TProxyInfo{});
    server->SetReadTimeout(3000);
    online.SetOnlineKey(QStringLiteral("OnLine"));
    // The constructor returns only when the client is online or the wait has failed, so tests can
    // send at once. It is an EXPECT because the ASSERT macros cannot be used in a constructor.
    EXPECT_TRUE(PumpUntil([this] { return online.IsOnline(); }));
  }

  // "server:number user direction content" per row, in the order stored.
  QString Rows() {
    // A deleted message has its content set to null. COALESCE shows that as the word NULL, which
    // tells it from an empty text. The directions seen in the tests are 1 read, 2 sent, 3 unread,
    // 6 deleted here and 7 deleted and reported.
    QStringList lines;
    TBridgeSelect rows(database);
    rows.Open(
        QStringLiteral("SELECT MSG_SER_ID, MSG_NUM_ID, USER_ID, MSG_DIRECTION, "
                       "COALESCE(MSG_CONTENT, 'NULL') FROM MSGS ORDER BY rowid"));
    for (; !rows.Eof(); rows.Next()) {
      lines << QStringLiteral("%1:%2 %3 %4 %5")
                   .arg(rows.FieldAsInteger(0))
                   .arg(rows.FieldAsInteger(1))
                   .arg(rows.FieldAsInteger(2))
                   .arg(rows.FieldAsInteger(3))
                   .arg(rows.FieldAsString(4));
    }
    return lines.join(u'\n');
  }
  // -1 means that there is no such row, so a missing message cannot be taken for one in some
  // state.
  int Direction(std::int32_t serverId, std::int32_t number) {
    return database.SelectInteger(
        QStringLiteral("SELECT MSG_DIRECTION FROM MSGS WHERE MSG_SER_ID=? AND MSG_NUM_ID=?"), -1,
        {serverId, number});
  }
  // The highest number of a deletion notice handled on that server, or -1 when none was recorded.
  int DeletionNumber(std::int32_t serverId) {
    return database.SelectInteger(
        QStringLiteral("SELECT IM_NUMID FROM INFOMSG WHERE IM_TYPE=? AND IM_SERID=?"), -1,
        {rtDeletedHistory, serverId});
  }

  // Members are destroyed from the last to the first: the controller goes before the client,
  // objects and database it points to, and the folder goes after the database file in it is
  // closed.
  QTemporaryDir dir;
  TADOSimpleBridge database;
  TMsgsIDStorage numbers;
  TOnlineObjContainer objects;
  TOnlineClient online;
  TMsgController controller;
  std::shared_ptr<TServerKeyPins> pins;
  TOvantEvents events;
  std::vector<std::pair<std::intptr_t, std::intptr_t>> changes;  // evMessagesChanged
};

TEST(MsgStore, PushedTwiceIsOneRowAndSentIsOutgoing) {
  const Message hello = Chat(1, 10, 7001, T, QStringLiteral("Почём пшеница?"));
  const Message fromService = Chat(1, 11, 101, T, QStringLiteral("служебное"));
  PeerSentMessage sent;
  MsgServer server([&](PeerSecureSession &s) {
    for (const Message &m : {hello, hello, fromService}) {
      PushMessage(s, m);
      // Every push has to be acknowledged, also the repeated one and the service's, which the
      // controller does not store. Otherwise the server would send them again.
      if (!ExpectAcknowledgement(s, m)) return;
    }
    if (!ReadSentMessage(s, sent)) return;
    ConfirmSentMessage(s, sent, T + 7, 0, 3, 77);
  });
  Store store(server.peer.Port());
  std::vector<bool> pushed;
  store.online.OnRcvNemb = [&](std::unique_ptr<TRNembJob> &job) {
    pushed.push_back(store.controller.StoreJobMessage(job.get(), false));
  };
  ASSERT_TRUE(PumpUntil([&] { return pushed.size() == 3; }))
      << server.peer.Failures().toStdString();
  // The repeated message has the key 1:10 that is already stored, and the last one is refused for
  // its sender, 101.
  EXPECT_EQ(pushed, (std::vector<bool>{true, false, false}));

  bool stored = false;
  ASSERT_TRUE(store.online.SendNemb(
      0, 0, 7001, rtChatMessage, WideToAnsi1251(QStringLiteral("По 12 500")), 0,
      [&](TIdJob *job) { stored = store.controller.StoreJobMessage(job, true); }));
  ASSERT_TRUE(PumpUntil([&] { return stored; })) << server.peer.Failures().toStdString();
  // Delivers events still waiting in the queue. Without this the check that no change was
  // announced could pass merely because the event had not arrived yet.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(store.Rows(), QStringLiteral("1:10 7001 3 Почём пшеница?\n3:77 7001 2 По 12 500"));
  EXPECT_TRUE(store.changes.empty()) << "evMessagesChanged is the download's alone";
  // Storing an unread message only starts the timer; the marks are published later.
  EXPECT_TRUE(store.controller.UnreadMarksTimer().isActive());
  // The free function asks the shared controller, and this store has its own, so the unread row is
  // not counted.
  EXPECT_EQ(CountUnreadMessages(7001), 0) << "no shared controller holds the database";
}

TEST(MsgStore, DownloadAddsMissedMessagesOnceAndAppliesOnlyOwnDeletions) {
  // Sent again by the server although it is stored already, and must not be added twice.
  const Message known = Chat(1, 10, 7001, T, QStringLiteral("уже есть"));
  // Another installation's message of the same second as the newest one stored here.
  const Message ownElsewhere = Chat(1, 11, kUser, T, QStringLiteral("ответ"), 7002);
  const Message unreadThere = Chat(2, 5, 7001, T + 5, QStringLiteral("новое"));
  const Message readThere = Chat(2, 6, 7004, T + 6, QStringLiteral("прочитано"));
  const Message ownNotice = Notice(5, 100, kUser, {{1, 10}});
  // Names two rows that exist or will exist by then, but comes from 7003 and not from the user.
  // Both rows have to survive it.
  const Message strangerNotice = Notice(5, 101, 7003, {{1, 11}, {2, 5}});
  MsgServer server([&](PeerSecureSession &s) {
    // The newest stored message is of second T, and the request starts at T itself. Starting a
    // second later would lose 1:11, which has the same date.
    if (!ServeFetch(
            s, HistoryByTimeRequest(rtChatMessage, T), 29,
            {PeerChunk{{known, ownElsewhere}, false}, PeerChunk{{unreadThere, readThere}, true}}))
      return;
    if (!ServeFetch(s, HistoryByTimeRequest(rtDeletedHistory, T), 29,
                    {PeerChunk{{ownNotice, strangerNotice}, false}}))
      return;
    // The second download: from the newest second, deletions by the numbers kept.
    if (!ServeFetch(s, HistoryByTimeRequest(rtChatMessage, T + 6), 29, {PeerChunk{{readThere}}}))
      return;
    // The highest notice seen on server 5 was 101, the stranger's. It counts as fetched although
    // it was not applied, or it would be downloaded every time.
    ServeFetch(s, HistoryByNumbersRequest(rtDeletedHistory, {{5, 101}}), 36, {});
  });
  Store store(server.peer.Port());
  // Stored before the download, this row sets the date from which the first request starts.
  ASSERT_TRUE(
      store.controller.InsertMessage(1, 10, QStringLiteral("уже есть"), kMsgIncomingRead, 7001, T));
  // The user's other installation has 7001's messages from T+3 on unread.
  TOnlineObjInfo *marks = store.controller.UnreadMarks();
  ASSERT_NE(marks, nullptr);
  // A message from 7001 is unread when its date is not before the mark: 2:5 of T + 5 lies after T
  // + 3 and is stored with direction 3. The empty mark of 7004 means nothing is unread, so 2:6 is
  // stored with direction 1.
  marks->Tags().AddTag(QStringLiteral("7001"), QString::number(T + 3), 0);
  marks->Tags().AddTag(QStringLiteral("7004"), QString(), 0);

  store.controller.DownloadHistory();
  ASSERT_TRUE(PumpUntil([&] { return store.changes.size() == 1; }))
      << server.peer.Failures().toStdString();
  // Three messages were added, 1:11, 2:5 and 2:6, and one deletion was applied, that of 1:10.
  EXPECT_EQ(store.changes[0], (std::pair<std::intptr_t, std::intptr_t>{3, 1}));
  // The deleted row stays without its text. Its direction is 7 and not 6, since the deletion came
  // from the server and need not be reported again.
  EXPECT_EQ(store.Rows(), QStringLiteral("1:10 7001 7 NULL\n"
                                         "1:11 7002 2 ответ\n"
                                         "2:5 7001 3 новое\n"
                                         "2:6 7004 1 прочитано"));
  // The stranger's notice is kept aside under its sender.
  EXPECT_EQ(store.database.SelectInteger(
                QStringLiteral("SELECT UN_SENDER FROM UNKNOWNMSGS WHERE UN_SER_ID=5 AND "
                               "UN_NUM_ID=101 AND UN_TYPE=? AND UN_QTTYPE=24"),
                0, {rtDeletedHistory}),
            7003);
  EXPECT_EQ(store.DeletionNumber(5), 101);

  store.controller.DownloadHistory();
  ASSERT_TRUE(PumpUntil([&] { return store.changes.size() == 2; }))
      << server.peer.Failures().toStdString();
  // The server gave 2:6 once more, but it was known, so the event reports no change. It is still
  // sent, which tells listeners that the download has ended.
  EXPECT_EQ(store.changes[1], (std::pair<std::intptr_t, std::intptr_t>{0, 0}));
  // Waits for the server's whole script, so that the check of its failures covers the last request
  // too.
  EXPECT_TRUE(server.peer.WaitFinished(10000)) << server.peer.Failures().toStdString();
  EXPECT_TRUE(server.peer.Failures().isEmpty()) << server.peer.Failures().toStdString();
}

TEST(MsgStore, DeletionReportReachesServerAndMarksOnlyWhatItNamed) {
  // Carries the notice from the server's thread to the test's thread.
  std::promise<PeerSentMessage> noticeSeen;
  MsgServer server([&](PeerSecureSession &s) {
    PeerSentMessage notice;
    if (!ReadSentMessage(s, notice)) return;
    noticeSeen.set_value(notice);
    ConfirmSentMessage(s, notice, T + 40, 0, 5, 200);
    // The deletion request follows the confirmed notice and names the same single key.
    ServeDeleteHistory(s, {{1, 10}});
  });
  Store store(server.peer.Port());
  // Three rows for three fates: 10 is reported, 11 is deleted while the report is on its way, and
  // 12 is never deleted.
  for (const std::int32_t number : {10, 11, 12})
    store.controller.InsertMessage(1, number, QStringLiteral("текст"), kMsgIncomingRead, 7001, T);
  // Another installation's notice was fetched up to number 150 on server 5.
  store.numbers.SaveLastId(5, 150, rtDeletedHistory);

  // A report sent here would reach the server first and be compared with the expected notice
  // below.
  store.controller.SendDeletionReport();  // nothing deleted: nothing sent
  ASSERT_TRUE(store.controller.MarkDeleted(1, 10));
  EXPECT_FALSE(store.controller.MarkDeleted(1, 10));
  store.controller.SendDeletionReport();
  // Deleted while the report is on its way: left for the next one.
  ASSERT_TRUE(store.controller.MarkDeleted(1, 11));

  // The row becomes 7 only after the server has answered, so this waits for the whole exchange.
  ASSERT_TRUE(PumpUntil([&] { return store.Direction(1, 10) == kMsgDeletedReported; }))
      << server.peer.Failures().toStdString();
  EXPECT_TRUE(server.peer.WaitFinished(10000)) << server.peer.Failures().toStdString();
  EXPECT_TRUE(server.peer.Failures().isEmpty()) << server.peer.Failures().toStdString();
  const PeerSentMessage notice = noticeSeen.get_future().get();
  EXPECT_EQ(notice.Recipient, kUser);
  EXPECT_EQ(notice.TypeWord, rtDeletedHistory);
  EXPECT_EQ(notice.Text, BuildDeletionNotice({{1, 10}}));
  // Marking every deleted row when the answer comes would turn 11 into reported, and the server
  // would never learn of it.
  EXPECT_EQ(store.Direction(1, 11), kMsgDeletedHere);
  EXPECT_EQ(store.Direction(1, 12), kMsgIncomingRead);
  EXPECT_EQ(store.DeletionNumber(5), 150) << "numbers below the own notice's stay to be fetched";
  EXPECT_FALSE(store.controller.DeletionTimer().isActive());
}

// A history view that shows every row, loading new ones through the controller's mark.
struct ListView : TMsgHistoryView {
  explicit ListView(TMsgController &c) : controller(c) {
    mark.Reset();
    for (const TMsgRow &row : controller.ReadNewRows(mark)) shown << row.Content;
  }
  bool IsActive() const override { return active; }
  void SetActive(bool on) override { active = on; }
  void ReloadAll() override {
    shown.clear();
    // With the mark reset, the next read starts from the first row again; the list is cleared
    // before that so that no row appears twice.
    mark.Reset();
    LoadNewRows();
  }
  void LoadNewRows() override {
    for (const TMsgRow &row : controller.ReadNewRows(mark)) shown << row.Content;
  }
  TMsgController &controller;
  TMsgRowsMark mark;
  QStringList shown;
  bool active = true;
};

TEST(MsgStore, MessageOfTheSameSecondAsTheLastShownReachesTheView) {
  Store store;
  store.controller.InsertMessage(1, 10, QStringLiteral("первое"), kMsgIncomingRead, 7001, T);
  ListView view(store.controller);
  store.controller.SetActiveView(&view);
  ASSERT_EQ(view.shown, QStringList{QStringLiteral("первое")});

  TRNembJob pushed;
  pushed.ServerId = 1;
  pushed.Number = 11;
  pushed.Peer = 7002;
  // The same second as the row already shown. A mark that held only the date would take this
  // message for an old one and skip it.
  pushed.Date = T;
  pushed.Text = WideToAnsi1251(QStringLiteral("второе"));
  ASSERT_TRUE(store.controller.StoreJobMessage(&pushed, true));
  // The view is told through the event loop, so the new row appears only after some events were
  // processed.
  EXPECT_TRUE(PumpUntil([&] { return view.shown.size() == 2; }));
  EXPECT_EQ(view.shown, (QStringList{QStringLiteral("первое"), QStringLiteral("второе")}));

  // Another database switches the view off.
  TADOSimpleBridge other(QString{});
  store.controller.SetDatabase(&other);
  // The rows shown belong to the old database and must not be continued with rows of another.
  EXPECT_FALSE(view.active);
  // The view is destroyed before the store, so the controller has to let go of it first.
  store.controller.SetActiveView(nullptr);
}

TEST(MsgStore, ReadStateUnreadMarksAndPurge) {
  Store store;
  TMsgController &c = store.controller;
  c.InsertMessage(1, 1, QStringLiteral("a"), kMsgIncomingUnread, 7001, T);
  c.InsertMessage(1, 2, QStringLiteral("b"), kMsgIncomingUnread, 7001, T + 1);
  c.InsertMessage(1, 3, QStringLiteral("c"), kMsgIncomingUnread, 7002, T + 2);
  TOnlineObjInfo *marks = c.UnreadMarks();
  // A leftover mark of a user without unread messages here; publishing has to remove it.
  marks->Tags().AddTag(QStringLiteral("7003"), QString::number(T), 0);
  c.PublishUnreadMarks();
  // The mark is the date of the oldest unread message: 7001 has them at T and T + 1, so it is T.
  EXPECT_EQ(marks->Tags().ReadString(QStringLiteral("7001")), QString::number(T));
  EXPECT_EQ(marks->Tags().ReadString(QStringLiteral("7002")), QString::number(T + 2));
  EXPECT_TRUE(marks->Tags().ReadString(QStringLiteral("7003")).isEmpty());

  // Changes the rows at once but only starts the timer for the marks. Publishing by hand then does
  // the timer's work and stops it.
  c.MarkUserRead(7001);
  EXPECT_TRUE(c.UnreadMarksTimer().isActive());
  c.PublishUnreadMarks();
  EXPECT_FALSE(c.UnreadMarksTimer().isActive());
  EXPECT_TRUE(marks->Tags().ReadString(QStringLiteral("7001")).isEmpty());
  EXPECT_EQ(store.Direction(1, 1), kMsgIncomingRead);

  // Reported deletions older than the newest date go; those of the newest date stay.
  c.MarkDeleted(1, 1);
  c.MarkDeleted(1, 3);
  // Stands in for the server's answer: turns "deleted here" into "deleted and reported", the only
  // state that the purge removes.
  store.database.Execute(QStringLiteral("UPDATE MSGS SET MSG_DIRECTION=7 WHERE MSG_DIRECTION=6"),
                         QString());
  c.PurgeDeleted();
  // The newest date is T + 2. 1:1 of T is purged, while 1:3 of T + 2 stays: the next download
  // starts at that second, and the row shows that the message is already known.
  EXPECT_EQ(store.Rows(), QStringLiteral("1:2 7001 1 b\n1:3 7002 7 NULL"));
  EXPECT_EQ(c.GetContent(1, 2), QStringLiteral("b"));
  EXPECT_EQ(c.GetContent(9, 9), QString());
  // A message from sender 200 is refused, as that of 101 is in the first test.
  EXPECT_FALSE(c.InsertMessage(1, 9, QStringLiteral("x"), kMsgIncomingRead, 200, T));
}

TEST(MsgStore, DraftsAndUnreadCountOnTheSharedController) {
  Store store;
  TMsgController *shared = AcquireMsgController();
  EXPECT_EQ(LoadDraft(7001), QString()) << "no database yet";
  shared->SetDatabase(&store.database);
  // The quotation marks check that the text comes back unchanged after passing through the
  // database.
  SaveDraft(7001, QStringLiteral("черновик \"с кавычками\""));
  SaveDraft(7002, QStringLiteral("другой"));
  EXPECT_EQ(LoadDraft(7001), QStringLiteral("черновик \"с кавычками\""));
  // A draft of white space alone counts as empty and removes the stored one, so one row, that of
  // 7002, is left in the table.
  SaveDraft(7001, QStringLiteral(" \t\r\n"));
  EXPECT_EQ(LoadDraft(7001), QString());
  EXPECT_EQ(LoadDraft(7002), QStringLiteral("другой"));
  EXPECT_EQ(store.database.SelectInteger(QStringLiteral("SELECT COUNT(*) FROM LOCMSG"), -1), 1);

  shared->InsertMessage(1, 1, QStringLiteral("a"), kMsgIncomingUnread, 7001, T);
  shared->InsertMessage(1, 2, QStringLiteral("b"), kMsgIncomingUnread, 7001, T);
  shared->InsertMessage(1, 3, QStringLiteral("c"), kMsgIncomingRead, 7001, T);
  // The read message is not counted: two of the three are unread.
  EXPECT_EQ(CountUnreadMessages(7001), 2);
  // Detached first, so that the shared controller does not keep pointing to this test's database.
  shared->SetDatabase(nullptr);
  ReleaseMsgController();
  EXPECT_EQ(GetMsgController(), nullptr);
}

TEST(MsgStore, DeletionNoticeReading) {
  std::vector<TMsgKey> keys;
  struct Case {
    QByteArray text;
    bool notice;
    std::vector<TMsgKey> keys;
  };
  QByteArray truncated = BuildDeletionNotice({{1, 2}, {3, 4}});
  // Cuts into the second key. Only whole keys are read, so {1, 2} is left.
  truncated.chop(3);
  QByteArray overstated = BuildDeletionNotice({{1, 2}});
  // Makes the notice announce far more keys than follow. The reader has to stop at the end of the
  // text and keep the one key that is there.
  overstated[4] = char(0xFF);
  overstated[7] = char(0x7F);
  QByteArray otherKind = BuildDeletionNotice({{1, 2}});
  // Changes the byte that tells a deletion notice from other texts, so the whole text is refused
  // although a key follows.
  otherKind[3] = char(23);
  const Case cases[] = {
      {BuildDeletionNotice({{1, 2}, {-3, 4}}), true, {{1, 2}, {-3, 4}}},
      {truncated, true, {{1, 2}}},
      {overstated, true, {{1, 2}}},
      {otherKind, false, {}},
      {QByteArray("\x01\x01", 2), false, {}},
  };
  // One vector serves all cases, so the reader has to empty it each time, also when it refuses the
  // text. Otherwise the last two cases would still hold {1, 2}.
  for (const Case &c : cases) {
    EXPECT_EQ(ReadDeletionNotice(c.text, keys), c.notice) << c.text.toHex().toStdString();
    EXPECT_EQ(keys, c.keys) << c.text.toHex().toStdString();
  }
}

}  // namespace
