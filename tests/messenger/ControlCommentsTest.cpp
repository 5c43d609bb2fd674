// The comments and the call-history synchronisation on a real history database in a
// temporary folder, against the test message server on loopback: local changes stored
// and sent as records, records from the user's other installations applied, records
// from anybody else and unreadable ones kept unapplied.
#include "messenger/UnitControlComments.h"
#include "messenger/UnitSyncCallHistory.h"
#include "messenger/UnitUnknownMsgStore.h"

#include "connection/UnitIdBaseClient.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOvantMsgStream.h"
#include "connection/UnitServerKeyPins.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"
#include "tests/messenger/HistoryDbFixture.h"
#include "tests/peers/PeerLogin.h"
#include "tests/peers/PeerMessages.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace {

using PeerUnits::Message;

constexpr std::int32_t kUser = 501;
constexpr std::int32_t kStranger = 7001;
const QByteArray kPassword = "secret";
// Base of the server dates. Each test adds its own small offsets, so a date found in the database
// tells which message it came from.
constexpr std::int32_t T = 1700001000;

QByteArray CommentText(std::int32_t elementId, const QString &text) {
  return BuildCommentRecord(TCommentRecord{elementId, 2, 0, 0, 0, WideToAnsi1251(text)});
}

QByteArray CallText(const QString &lines) { return BuildCallHistoryText(WideToAnsi1251(lines)); }

// Every message the client sent, as the peer read it; the peer's thread writes it.
struct SentLog {
  void Add(const PeerSentMessage &m) {
    std::lock_guard<std::mutex> lock(mutex);
    sent.push_back(m);
  }
  // Returns a copy made under the lock, so a test can walk through it while the peer's thread may
  // still be adding.
  std::vector<PeerSentMessage> Get() {
    std::lock_guard<std::mutex> lock(mutex);
    return sent;
  }
  std::mutex mutex;
  std::vector<PeerSentMessage> sent;
};

// Logs the user in, confirms his status, runs the rest, then serves until the client goes.
struct Server {
  // The script only captures this here and runs once a client connects. The user is added in the
  // body, after peer is built, so a client must not be started before the constructor has
  // returned.
  explicit Server(std::function<void(PeerSecureSession &)> afterStatus)
      : peer(login.Script([this, after = std::move(afterStatus)](PeerSecureSession &secure) {
          // The status message is the first thing a client sends after login. It is read here and
          // left out of the log, so the log holds just what the test's own script confirms.
          PeerSentMessage status;
          if (!ReadSentMessage(secure, status)) return;
          ConfirmSentMessage(secure, status, T, 0, 1, 100);
          after(secure);
          secure.Read(1, 5000);
        })) {
    login.AddUser(kUser, kPassword);
  }
  // Reads one sent message into the log and confirms it with the given id.
  bool Confirm(PeerSecureSession &s, std::int32_t date, std::int32_t serverId,
               std::int32_t number) {
    PeerSentMessage m;
    if (!ReadSentMessage(s, m)) return false;
    // Logged before it is confirmed: a test waits for the effect of the confirmation and then
    // reads the log, so the entry has to be there by that time.
    log.Add(m);
    ConfirmSentMessage(s, m, date, 0, serverId, number);
    return true;
  }
  // The script uses login and log, so both are declared before peer. Members are destroyed in
  // reverse order, which ends peer while the other two still exist.
  PeerLoginServer login;
  SentLog log;
  TestMessageServer peer;
};

// The user's history database, the comments and the call-history sync as the notepad
// and the phone wire them, and an online client signed in at the peer.
struct Installation {
  // Wires the parts together first and goes online last, then pumps events until the login is
  // through. A test therefore starts with a signed-in client, but nothing has been fetched yet:
  // that takes a call of comments.Fetch().
  explicit Installation(std::uint16_t port)
      : database(dir.filePath(QStringLiteral("history.mdb"))) {
    // The temporary folder starts out empty, so the tables the tests query come from this script.
    // It has to be named before Open.
    database.SetScriptResource(QStringLiteral("SQL_HISTORY"));
    EXPECT_TRUE(database.Open()) << database.LastError().toStdString();
    comments.SetCallHistory(&calls);
    comments.SetDatabase(&database);
    comments.SetClient(&online);
    // The pins go into the temporary folder too, so one test's server key is unknown to the next.
    online.KeyPins = std::make_shared<TServerKeyPins>(dir.filePath(QStringLiteral("pins.ini")));
    online.SetUser(kUser, QString::fromLatin1(kPassword));
    TIdBaseClient *server = online.AddClient();
    server->SetHost(QStringLiteral("127.0.0.1"));
    server->SetPort(port);
    server->SetProxy(TProxyInfo{});
    server->SetReadTimeout(3000);
    online.SetOnlineKey(QStringLiteral("OnLine"));
    EXPECT_TRUE(PumpUntil([this] { return online.IsOnline(); }));
  }
  // The fallback is -1, which no count(*) can return, so a query without a result is not mistaken
  // for a count of 0.
  int Count(const QString &sql, const TSqlParams &params = {}) {
    return database.SelectInteger(sql, -1, params);
  }
  int UnknownCount(std::int32_t type, std::int32_t sender) {
    return Count(QStringLiteral("SELECT count(*) FROM UNKNOWNMSGS WHERE UN_TYPE=? AND UN_SENDER=?"),
                 {type, sender});
  }

  // The order of these members matters on destruction, which runs from the bottom up: comments
  // goes first, while the database, the client and the call history it was given are alive, and
  // the folder is removed last, after the database object in it is gone.
  QTemporaryDir dir;
  TADOSimpleBridge database;
  TOnlineClient online;
  TSyncCallHistory calls;
  TControlComments comments;
};

TEST(ElementComments, LocalCommentIsSentConfirmedAndItsDeletionTravelsTheSameWay) {
  Server *server = nullptr;
  Server s([&](PeerSecureSession &secure) {
    // The script fixes the order of a fetch: comments first, then the call history, and only then
    // the changes that were waiting. Both requests start at 1, as this database has no earlier
    // download.
    if (!ServeFetch(secure, HistoryByTimeRequest(rtComments, 1), 29, {})) return;
    if (!ServeFetch(secure, HistoryByTimeRequest(rtCallHistory, 1), 29, {})) return;
    if (!server->Confirm(secure, T + 5, 3, 40)) return;
    // The emptied comment replaces the version the server holds, which goes.
    if (!server->Confirm(secure, T + 6, 3, 41)) return;
    ServeDeleteHistory(secure, {{3, 40}});
  });
  // Has to be set before the client exists, because the script goes through this pointer on the
  // peer's thread.
  server = &s;
  Installation here(s.peer.Port());

  // Saved while not in step: stored and waiting, sent after the fetch.
  EXPECT_TRUE(here.comments.SetComment(5, 2, QStringLiteral("Надёжный партнёр")));
  // The new text can be read at once, although the server has not seen it yet.
  EXPECT_EQ(GetElementComment(5, 2), QStringLiteral("Надёжный партнёр"));
  EXPECT_EQ(here.comments.Pending().size(), 1u);
  here.comments.Fetch();
  // CM_STATE becomes 0 when the server has confirmed the comment, so this waits for the whole way:
  // fetch, send and confirmation.
  ASSERT_TRUE(PumpUntil([&] {
    return here.Count(QStringLiteral("SELECT count(*) FROM COMMENTS WHERE CM_STATE=0")) == 1;
  })) << s.peer.Failures().toStdString();
  EXPECT_TRUE(here.comments.Pending().empty());
  // The row takes over the date and the ids of the confirmation, here T + 5 and 3/40. The ids are
  // needed later to delete this version on the server.
  EXPECT_EQ(here.Count(QStringLiteral("SELECT CM_DATE FROM COMMENTS WHERE CM_DELSERID=3 AND "
                                      "CM_DELNUMID=40")),
            T + 5);
  const std::vector<PeerSentMessage> first = s.log.Get();
  ASSERT_EQ(first.size(), 1u);
  // The record is addressed to the user himself, which is how his other installations come to
  // receive it.
  EXPECT_EQ(first[0].Recipient, kUser);
  EXPECT_EQ(first[0].TypeWord, rtComments);
  const std::optional<TCommentRecord> record = ReadCommentRecord(first[0].Text);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->ElementId, 5);
  EXPECT_EQ(record->CatalogId, 2);
  EXPECT_EQ(AnsiToWide1251(record->Text), QStringLiteral("Надёжный партнёр"));

  // The same text again changes nothing and sends nothing.
  here.comments.SetComment(5, 2, QStringLiteral("Надёжный партнёр"));
  EXPECT_TRUE(here.comments.Pending().empty());

  // Goes through the free function instead of the object and still ends in the same database and
  // send path.
  SetElementComment(5, 2, QString());
  ASSERT_TRUE(PumpUntil([&] {
    return here.Count(QStringLiteral("SELECT count(*) FROM COMMENTS WHERE CM_STATE=0 AND "
                                     "CM_DELNUMID=41 AND CM_CONTENT=''")) == 1;
  })) << s.peer.Failures().toStdString();
  // The group completes after its deletion, so the peer has served it by now.
  EXPECT_TRUE(s.peer.Failures().isEmpty()) << s.peer.Failures().toStdString();
  const std::vector<PeerSentMessage> both = s.log.Get();
  ASSERT_EQ(both.size(), 2u);
  // A deletion is an ordinary whole record with an empty text. The local row stays as well, with
  // empty content and the new number 41.
  ASSERT_TRUE(ReadCommentRecord(both[1].Text));
  EXPECT_TRUE(ReadCommentRecord(both[1].Text)->Text.isEmpty());
}

// Plays this order: "один" is sent, "два" is saved before the confirmation arrives, "один" is
// confirmed as 3/40, "два" is refused, and the next fetch sends "два" again as 3/42. The
// confirmation of the first text must not mark the second one as sent.
TEST(ElementComments, ChangeMadeWhileTheSendTravelsIsNotLostWhenItsOwnSendFails) {
  std::promise<void> changed;
  std::future<void> changedHere = changed.get_future();
  Server *server = nullptr;
  Server s([&](PeerSecureSession &secure) {
    if (!ServeFetch(secure, HistoryByTimeRequest(rtComments, 1), 29, {})) return;
    if (!ServeFetch(secure, HistoryByTimeRequest(rtCallHistory, 1), 29, {})) return;
    PeerSentMessage first, second;
    if (!ReadSentMessage(secure, first)) return;
    // Holds back the first confirmation until the test has stored the second text. The time limit
    // lets the script end if the test never gets that far.
    if (changedHere.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return;
    ConfirmSentMessage(secure, first, T + 5, 0, 3, 40);
    if (!ReadSentMessage(secure, second)) return;
    ConfirmSentMessage(secure, second, T + 6, 5, 0, 0);  // refused by the server
    // The next fetch finds the change still waiting and sends it, deleting the first.
    if (!ServeFetch(secure, HistoryByTimeRequest(rtComments, 1), 29, {})) return;
    if (!ServeFetch(secure, HistoryByTimeRequest(rtCallHistory, 1), 29, {})) return;
    if (!server->Confirm(secure, T + 7, 3, 42)) return;
    ServeDeleteHistory(secure, {{3, 40}});
  });
  server = &s;
  Installation here(s.peer.Port());
  here.comments.SetComment(5, 2, QStringLiteral("один"));
  here.comments.Fetch();
  // Waiting for this state matters: a change saved earlier would only replace the stored text, and
  // there would be no send under way to overtake.
  ASSERT_TRUE(PumpUntil([&] { return here.comments.State() == TControlComments::kInStep; }));
  here.comments.SetComment(5, 2, QStringLiteral("два"));
  changed.set_value();
  // Requested while the first send is still unconfirmed. The script reads this fetch only after
  // the refused second send, so the request has to come behind both.
  here.comments.Fetch();
  ASSERT_TRUE(PumpUntil([&] {
    return here.Count(QStringLiteral("SELECT count(*) FROM COMMENTS WHERE CM_STATE=0 AND "
                                     "CM_DELNUMID=42")) == 1;
  })) << s.peer.Failures().toStdString();
  EXPECT_EQ(GetElementComment(5, 2), QStringLiteral("два"));
  const std::vector<PeerSentMessage> sent = s.log.Get();
  // Just one entry, since the first two messages were read directly and not through Confirm, which
  // does the logging.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ReadCommentRecord(sent[0].Text)->Text, WideToAnsi1251(QStringLiteral("два")));
  EXPECT_TRUE(s.peer.Failures().isEmpty()) << s.peer.Failures().toStdString();
}

TEST(ElementComments, OwnRecordsAreAppliedOthersAndUnreadableAreKept) {
  QByteArray wrongKind = CommentText(9, QStringLiteral("x"));
  // Byte 3 holds the record's kind. Changing it leaves a record that is whole in every other
  // respect but is no comment.
  wrongKind[3] = char(bkDelete);
  // Only the first record may be applied. Numbers 11 and 12 come from other senders, 13 has the
  // wrong kind, 14 is cut to 32 bytes, which leaves 4 of its 8 letters, and 15 is older than the
  // local change.
  const std::vector<Message> records = {
      {2, 10, kUser, rtComments, T + 1, 0, CommentText(7, QStringLiteral("из другой установки"))},
      {2, 11, kStranger, rtComments, T + 2, 0, CommentText(8, QStringLiteral("чужой"))},
      {2, 12, kDemoUserId, rtComments, T + 3, 0, CommentText(8, QStringLiteral("демо"))},
      {2, 13, kUser, rtComments, T + 4, 0, wrongKind},
      {2, 14, kUser, rtComments, T + 5, 0, CommentText(6, QStringLiteral("обрезано")).left(32)},
      // The local change is later than this one and wins.
      {2, 15, kUser, rtComments, T - 100, 0, CommentText(4, QStringLiteral("старое"))},
  };
  Server *server = nullptr;
  Server s([&](PeerSecureSession &secure) {
    if (!ServeFetch(secure, HistoryByTimeRequest(rtComments, 1), 29, {PeerChunk{records}})) return;
    if (!ServeFetch(secure, HistoryByTimeRequest(rtCallHistory, 1), 29, {})) return;
    server->Confirm(secure, T + 7, 3, 50);
  });
  server = &s;
  Installation here(s.peer.Port());
  // Dated T - 50, between the server's version at T - 100 and the rest. The later date wins, so
  // record 15 must not overwrite this text.
  here.comments.SetComment(4, 2, QStringLiteral("моё новое"), T - 50);
  here.comments.Fetch();
  // Pending empties when the local change is confirmed. The script does that after serving both
  // fetches, so the downloaded records have been dealt with by then.
  ASSERT_TRUE(PumpUntil([&] { return here.comments.Pending().empty(); }))
      << s.peer.Failures().toStdString();
  EXPECT_EQ(here.comments.State(), TControlComments::kInStep);

  EXPECT_EQ(GetElementComment(7, 2), QStringLiteral("из другой установки"));
  EXPECT_EQ(here.Count(QStringLiteral("SELECT CM_DATE FROM COMMENTS WHERE CM_ELID=7 AND "
                                      "CM_STATE=0 AND CM_DELSERID=2 AND CM_DELNUMID=10")),
            T + 1);
  // Element 6 belongs to the cut record, 8 to the two foreign senders and 9 to the wrong kind.
  EXPECT_EQ(here.Count(QStringLiteral("SELECT count(*) FROM COMMENTS WHERE CM_ELID IN (6, 8, 9)")),
            0);
  EXPECT_EQ(GetElementComment(4, 2), QStringLiteral("моё новое"));
  // Number 50 comes from the confirmation of the local text; 15 here would mean that the older
  // record had been taken over.
  EXPECT_EQ(here.Count(QStringLiteral("SELECT CM_DELNUMID FROM COMMENTS WHERE CM_ELID=4")), 50);

  EXPECT_EQ(here.UnknownCount(rtComments, kStranger), 1);
  EXPECT_EQ(here.UnknownCount(rtComments, kDemoUserId), 1);
  // The kind found in the record is stored with the kept message, so it can be told later why it
  // was not applied as a comment.
  EXPECT_EQ(here.Count(QStringLiteral("SELECT UN_QTTYPE FROM UNKNOWNMSGS WHERE UN_NUM_ID=13")),
            int(bkDelete));
  EXPECT_EQ(here.Count(QStringLiteral("SELECT count(*) FROM UNKNOWNMSGS WHERE UN_NUM_ID=14")), 1);
  EXPECT_TRUE(s.peer.Failures().isEmpty()) << s.peer.Failures().toStdString();
}

TEST(ElementComments, RecordReaderRefusesWhatIsNotAWholeRecord) {
  const QByteArray good = CommentText(3, QStringLiteral("текст"));
  ASSERT_TRUE(ReadCommentRecord(good));
  EXPECT_EQ(ReadCommentRecord(good)->Text, WideToAnsi1251(QStringLiteral("текст")));
  QByteArray formatZero = good;
  // Format 0 is read like the format the builder writes; format 2 is refused below.
  formatZero[0] = 0;
  EXPECT_TRUE(ReadCommentRecord(formatZero));

  // Overwrites bytes in place and keeps the size, so each case built with it is wrong in a single
  // field.
  auto with = [&](int offset, QByteArray bytes) {
    QByteArray text = good;
    text.replace(offset, bytes.size(), bytes);
    return text;
  };
  // The text length stands in the four bytes from offset 24 and the text starts at 28. The last
  // two cases put -1 and 2147483647 there; adding 28 to the latter overflows 32 bits, so the
  // reader has to compare the length with the bytes left.
  const struct {
    const char *why;
    QByteArray text;
  } refused[] = {
      {"empty", QByteArray()},
      {"header only", good.left(4)},
      {"ids cut short", good.left(27)},
      {"text cut short", good.left(good.size() - 1)},
      {"format 2", with(0, QByteArray(1, 2))},
      {"kind 24", with(3, QByteArray(1, 24))},
      {"negative length", with(24, QByteArray("\xff\xff\xff\xff", 4))},
      {"huge length", with(24, QByteArray("\xff\xff\xff\x7f", 4))},
  };
  for (const auto &c : refused) EXPECT_FALSE(ReadCommentRecord(c.text)) << c.why;
}

TEST(ElementComments, SysDateIsInsertedThenUpdatedAndOnlyOwnOrServiceMayChangeData) {
  QTemporaryDir dir;
  TADOSimpleBridge db(dir.filePath(QStringLiteral("history.mdb")));
  db.SetScriptResource(QStringLiteral("SQL_HISTORY"));
  ASSERT_TRUE(db.Open());
  // No stored row and no database, as further down, both read as date 0.
  EXPECT_EQ(ReadSysDate(rtCallHistory, &db), 0);
  WriteSysDate(rtCallHistory, T, &db);
  WriteSysDate(rtCallHistory, T + 9, &db);
  EXPECT_EQ(ReadSysDate(rtCallHistory, &db), T + 9);
  // The second write has to update the first row: exactly one may remain for this type, with the
  // other two columns at these values.
  EXPECT_EQ(db.SelectInteger(QStringLiteral("SELECT count(*) FROM SYSTEMDB WHERE SYS_ID=? AND "
                                            "SYS_VALUE=0 AND SYS_Subject IS NULL"),
                             -1, {rtCallHistory}),
            1);
  EXPECT_EQ(ReadSysDate(rtCallHistory, nullptr), 0);

  // Besides the user himself, senders 101 and 0 may change his data. The demo user may not, even
  // when he is the one signed in, and neither may a negative id.
  EXPECT_TRUE(IsOwnDataSender(kUser, kUser));
  EXPECT_TRUE(IsOwnDataSender(101, kUser));
  EXPECT_TRUE(IsOwnDataSender(0, kUser));
  EXPECT_FALSE(IsOwnDataSender(kStranger, kUser));
  EXPECT_FALSE(IsOwnDataSender(kDemoUserId, kDemoUserId));
  EXPECT_FALSE(IsOwnDataSender(-5, kUser));
}

// Each call is dated T + id, so call 101 shows up in the sent text with T + 101. The short number
// is left empty, which is why local calls are listed without one.
void AddCall(TADOSimpleBridge &db, std::int32_t id, std::int32_t syncState,
             const QString &number = QStringLiteral("+74951234567")) {
  ASSERT_TRUE(db.Execute(QStringLiteral("INSERT INTO SIPCALLS VALUES (?, 7001, 2, 1, 0, ?, 65, "
                                        "'', ?, '', ?, 0)"),
                         QStringLiteral("AddCall"), {id, T + id, number, syncState}))
      << db.LastError().toStdString();
}

// Covers both directions in one session. The fetched lines add call 10, delete 30 and clear
// everything up to 2; the local rows 101 to 104 then leave as a single message once the delay has
// passed.
TEST(CallHistorySync, OtherInstallationsCallsApplyOnceAndLocalChangesGoAfterTheDelay) {
  const QString fromThere = QStringLiteral(
      "<add data=\"10:7002:2:0:1:1700000900:30:+74957654321#12\" />\r\n"
      "<add data=\"11:7002:2:x:1:1700000900:30:+7495\" />\r\n"
      "<del id=\"30\" />\r\n"
      "<clearall id=\"2\" />");
  QByteArray cutShort = CallText(fromThere);
  cutShort.chop(3);
  // The first message comes twice under the same id and must add its call once. The stranger's
  // line would clear every call here if it were applied. The last message lost 3 bytes, so it no
  // longer matches its stated length and is kept whole.
  const std::vector<Message> records = {
      {4, 1, kUser, rtCallHistory, T + 20, 0, CallText(fromThere)},
      {4, 1, kUser, rtCallHistory, T + 20, 0, CallText(fromThere)},
      {4, 2, kStranger, rtCallHistory, T + 21, 0, CallText(QStringLiteral("<clearall id=\"999\" />"))},
      {4, 3, kUser, rtCallHistory, T + 22, 0, cutShort},
  };
  Server *server = nullptr;
  Server s([&](PeerSecureSession &secure) {
    if (!ServeFetch(secure, HistoryByTimeRequest(rtComments, 1), 29, {})) return;
    if (!ServeFetch(secure, HistoryByTimeRequest(rtCallHistory, 1), 29, {PeerChunk{records}}))
      return;
    server->Confirm(secure, T + 40, 5, 60);
  });
  server = &s;
  Installation here(s.peer.Port());
  for (std::int32_t id : {1, 2, 30}) AddCall(here.database, id, kCallInStep);
  AddCall(here.database, 101, kCallAdded, QStringLiteral("+74951112233#7"));
  AddCall(here.database, 102, kCallDeleted);
  AddCall(here.database, 103, kCallCleared);
  AddCall(here.database, 104, kCallCleared);
  here.calls.Changed();
  QTimer *timer = here.calls.SendTimer();
  EXPECT_EQ(timer->interval(), TSyncCallHistory::kSendDelayMs);
  EXPECT_TRUE(timer->isActive());

  here.comments.Fetch();
  ASSERT_TRUE(PumpUntil([&] { return here.calls.State() == TSyncCallHistory::kInStep; }))
      << s.peer.Failures().toStdString();
  // Lists each call as its id and short number. For "+74957654321#12" the part after # is dropped
  // and the last seven digits remain, giving "10 7654321".
  auto ids = [&] {
    QStringList list;
    TBridgeSelect rows(here.database);
    for (rows.Open(QStringLiteral("SELECT SC_ID, SC_NUMBER7 FROM SIPCALLS ORDER BY SC_ID"));
         !rows.Eof(); rows.Next())
      list << rows.FieldAsString(0) + u' ' + rows.FieldAsString(1);
    return list.join(u',');
  };
  // Applied once; the unreadable add skipped, the rest of its message applied.
  EXPECT_EQ(ids(), QStringLiteral("10 7654321,101 ,102 ,103 ,104 "));
  EXPECT_EQ(here.UnknownCount(rtCallHistory, kStranger), 1);
  EXPECT_EQ(here.Count(QStringLiteral("SELECT count(*) FROM UNKNOWNMSGS WHERE UN_NUM_ID=3")), 1);
  // T + 22 is the date of the message that could not be read. It counts too, so that it is not
  // downloaded again and again.
  EXPECT_EQ(here.calls.LastDate(), std::uint32_t(T + 22));

  // Sent a while after the last change, not before: the fetch's change restarted it.
  EXPECT_TRUE(timer->isActive());
  EXPECT_GT(timer->remainingTime(), TSyncCallHistory::kSendDelayMs - 5000);
  EXPECT_TRUE(s.log.Get().empty());
  // Shortens the delay for the test; the send itself still goes through the timer.
  timer->setInterval(10);
  here.calls.Changed();
  ASSERT_TRUE(PumpUntil([&] { return ids() == QStringLiteral("10 7654321,101 "); }))
      << s.peer.Failures().toStdString();
  // Adds the two states so that one query shows both back at 0.
  EXPECT_EQ(here.Count(QStringLiteral("SELECT SC_SYNCSTATE + SC_SENDSTATE FROM SIPCALLS WHERE "
                                      "SC_ID=101")),
            0);
  // The own message's date is no download's start: only what was downloaded counts.
  EXPECT_EQ(here.calls.LastDate(), std::uint32_t(T + 22));
  EXPECT_EQ(ReadSysDate(rtCallHistory, &here.database), T + 22);
  const std::vector<PeerSentMessage> sent = s.log.Get();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Recipient, kUser);
  EXPECT_EQ(sent[0].TypeWord, rtCallHistory);
  const std::optional<QByteArray> lines = ReadCallHistoryText(sent[0].Text);
  ASSERT_TRUE(lines);
  // One clearall with the highest cleared id, 104, stands for 103 as well, since it covers all ids
  // up to its own.
  EXPECT_EQ(AnsiToWide1251(*lines),
            QStringLiteral("<add data=\"101:7001:2:1:0:%1:65:+74951112233#7\" />\r\n"
                           "<del id=\"102\" />\r\n<clearall id=\"104\" />")
                .arg(T + 101));
  EXPECT_TRUE(s.peer.Failures().isEmpty()) << s.peer.Failures().toStdString();
}

TEST(CallHistorySync, LineParserSkipsWhatItCannotRead) {
  // The first seven fields are split at the colons and whatever follows is the number, so "8:9"
  // keeps its colon. Lines with too few fields, an id that is no number or an unknown tag are
  // dropped without stopping the rest; a negative id is accepted.
  const std::vector<TCallHistoryLine> lines = ParseCallHistoryLines(QStringLiteral(
      "<add data=\"1:2:3:4:5:6:7:8:9\" />\r\n<add data=\"1:2:3\" />\r\n"
      "<del id=\"abc\" />\r\n<other id=\"1\" />\r\n<del id=\"-4\" />\r\ngarbage<"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Number, QStringLiteral("8:9"));
  EXPECT_EQ(lines[0].Duration, 7);
  EXPECT_EQ(lines[1].Kind, TCallHistoryLine::kDel);
  EXPECT_EQ(lines[1].Id, -4);
  // The two inputs differ only in the stated length, 5 against 4, with 4 bytes of text present.
  // The literal is split before "abcd" because those letters are hex digits and would be read as
  // part of the last escape.
  EXPECT_FALSE(ReadCallHistoryText(QByteArray("\x01\x01\x00\x7b\x05\x00\x00\x00" "abcd", 12)));
  EXPECT_TRUE(ReadCallHistoryText(QByteArray("\x01\x01\x00\x7b\x04\x00\x00\x00" "abcd", 12)));
}

}  // namespace
