// The forum controller on the client stack against the local service program: two
// installations of one trader, one after the other. What the first reads reaches the
// second through the service's read-mark records.
#include "catalogs/UnitCatalogForums.h"
#include "connection/UnitOnlineObjContainer.h"
#include "connection/UnitRegContainer.h"
#include "forums/UnitForumController.h"
#include "connection/UnitJobs.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/base/UnitStrUtils.h"
#include "forums/UnitBoardRows.h"
#include "forums/UnitForumReadingSynch.h"
#include "forums/UnitForumRecords.h"
#include "tests/tools/LocalServiceFixture.h"
#include "tools/localservice/LocalForums.h"

#include <QTemporaryDir>

namespace {

using namespace localservice_test;

// Milliseconds, as an upper limit: a wait ends as soon as its condition holds, so only a failing
// run spends all of it.
constexpr int kWait = 30000;
constexpr int kBoards = 3;  // of the service's directory
constexpr char kAll[] = "SELECT count(*) FROM FORUM_MESGLIST";
constexpr char kUnread[] = "SELECT count(*) FROM FORUM_MESGLIST WHERE MSG_FLAG_NEW=1";

// One installation: the directory with the boards, a history database of its own, the
// stored objects, the registration with the right the analytics board asks for.
struct Installation {
  // The controller gets everything here except the database, which Connect hands over once the
  // directory has come.
  Installation(const Service &service, const QString &folder, std::int32_t id, const QString &password)
      : program(folder, service.Port(), id, password), db(folder + QStringLiteral("/history.mdb")) {
    db.SetScriptResource(QStringLiteral("SQL_HISTORY"));
    EXPECT_TRUE(db.Open()) << db.LastError().toStdString();
    // The test keeps polling the tables while notices are being stored; with a write-ahead log its
    // reads do not block the writer.
    EXPECT_TRUE(UseWriteAheadLog(db));
    auto trader = std::make_unique<TTrader>(id, QByteArray(), QStringLiteral("ivanov"));
    trader->Rights = QString::fromLatin1(kAnalyticsRight);
    // The rights are in place before the controller is given the registration, so it does not
    // start with a trader who lacks the analytics right.
    registration.SetActiveTrader(std::move(trader));
    objects.SetBridge(&db);
    controller.SetClient(&program.online);
    controller.SetCatalogClient(&program.catalog);
    controller.SetOnlineObjects(&objects);
    controller.SetRegistration(&registration);
  }
  // Runs before any member is destroyed, so the controller lets go of the database and the objects
  // let go of the client while both still exist.
  ~Installation() {
    controller.SetDatabase(nullptr);
    objects.SetClient(nullptr);
  }
  // Online with the boards in the directory, then the database as the program gives it.
  bool Connect() {
    if (!QTest::qWaitFor([&] { return program.online.IsOnline(); }, kWait)) return false;
    if (!QTest::qWaitFor(
            [&] {
              // The catalog pointer may still be null at this point, which counts as not ready.
              // The count must equal kBoards, so a directory with another number of boards ends in
              // a timeout.
              const TBaseCatalog *boards = program.catalog.GetCatalog(cidForums);
              return boards && boards->Count() == kBoards;
            },
            kWait))
      return false;
    objects.SetClient(&program.online);
    controller.SetDatabase(&db);
    // Success means subscribed, not just online, so a caller may post right after Connect returns.
    return QTest::qWaitFor([&] { return controller.IsSubscribed(); }, kWait);
  }
  // The fallback of -1 is a value no count can have, so a query that gives nothing is not taken
  // for an empty table.
  int Count(const char *sql) { return db.SelectInteger(QString::fromLatin1(sql), -1); }
  bool InStep() { return controller.ReadMarks().State() == TRecordSync::kInStep; }

  // The order matters: members are destroyed from the last up, so the controller goes first, while
  // the client, database, objects and registration it was given are still there.
  Program program;
  TADOSimpleBridge db;
  TOnlineObjContainer objects;
  TRegContainer registration;
  TForumController controller;
};

TEST(LocalServiceForums, WhatOneInstallationReadsIsReadInTheNextOne) {
  QTemporaryDir dir;
  Service service(dir.filePath(QStringLiteral("service")));
  ASSERT_TRUE(service.Started()) << service.Process().readAllStandardOutput().toStdString();
  std::int32_t id = 0;
  QString password;
  ASSERT_TRUE(SignIn(service, QStringLiteral("ivanov"), id, password));
  // Kept outside the block because the second installation is compared with them after the first
  // is gone.
  int all = 0, unread = 0;
  {
    Installation first(service, dir.filePath(QStringLiteral("first")), id, password);
    ASSERT_TRUE(first.Connect());
    // Both conditions are needed: until the read marks are in step, the unread count could still
    // change under the figures taken below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.Count(kAll) >= 30 && first.InStep(); }, kWait));
    all = first.Count(kAll);
    unread = first.Count(kUnread);
    EXPECT_EQ(all - unread, 3) << "his own three are stored read";
    // The first board's first and third notices, posted by colleagues.
    for (const std::int32_t number : {1, 3}) ASSERT_TRUE(first.controller.ReadMarks().MarkRead(kBoardServerId, number));
    // Checked without a wait, so MarkRead must have changed the notices' rows by the time it
    // returns.
    EXPECT_EQ(first.Count(kUnread), unread - 2);
    // The marks wait in FORUM_READ_I until the service accepts them. Leaving the block earlier
    // could strand them in the first database, which the second installation never opens.
    first.controller.ReadMarks().SendNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.Count("SELECT count(*) FROM FORUM_READ_I") == 0; }, kWait))
        << "the service accepted the record";
  }
  // Its folder and history are new, so what it knows of the reading can only have come from the
  // service.
  Installation second(service, dir.filePath(QStringLiteral("second")), id, password);
  ASSERT_TRUE(second.Connect());
  // Notices and marks may arrive in either order, so both counts are awaited together. With 33
  // kept and 30 unread before the marking, this waits for 33 and 28.
  EXPECT_TRUE(QTest::qWaitFor([&] { return second.Count(kAll) == all && second.Count(kUnread) == unread - 2; }, kWait))
      << second.Count(kAll) << " kept, " << second.Count(kUnread) << " unread";
  // Equal totals could hide the wrong two being read, so these are named. The server id written
  // here has to agree with kBoardServerId above.
  EXPECT_EQ(second.Count("SELECT count(*) FROM FORUM_MESGLIST WHERE MSG_SERID=2 AND MSG_NUMID IN (1, 3) "
                         "AND MSG_FLAG_NEW=0"),
            2);
}

// What one trader posts to a board, changes, renews and takes off reaches the board of
// another trader who reads it.
TEST(LocalServiceForums, ANoticePostedChangedRenewedAndDeletedReachesAnotherTrader) {
  QTemporaryDir dir;
  Service service(dir.filePath(QStringLiteral("service")));
  ASSERT_TRUE(service.Started()) << service.Process().readAllStandardOutput().toStdString();
  std::int32_t ivanov = 0, petrova = 0;
  QString password, otherPassword;
  ASSERT_TRUE(SignIn(service, QStringLiteral("ivanov"), ivanov, password));
  ASSERT_TRUE(SignIn(service, QStringLiteral("petrova"), petrova, otherPassword));
  Installation writer(service, dir.filePath(QStringLiteral("writer")), ivanov, password);
  Installation reader(service, dir.filePath(QStringLiteral("reader")), petrova, otherPassword);
  ASSERT_TRUE(writer.Connect());
  ASSERT_TRUE(reader.Connect());
  // The service's first board, "Продажа зерна".
  TForumElement *board = writer.controller.FindForum(1);
  ASSERT_NE(board, nullptr);
  // True means only that the group was queued; arrival is for readerHas to check. A deletion
  // travels in the same group, behind the body that replaces the notice.
  const auto post = [&](const QByteArray &body, const QByteArray &deletion = {}) {
    std::unique_ptr<TGroupOfJobs> group = writer.controller.MakeSendGroup({});
    group->AddJob(writer.controller.MakeNoticeJob(*board, body, QStringLiteral("notice")));
    if (!deletion.isEmpty())
      group->AddJob(writer.controller.MakeNoticeJob(*board, deletion, QStringLiteral("delnotice")));
    return writer.controller.QueueSend(std::move(group));
  };
  // Binds the writer's id as the sole parameter, so a query has to use ?1 for it and carry other
  // values in its text.
  const auto readerHas = [&](const QString &sql, int expected) {
    return QTest::qWaitFor([&] { return reader.db.SelectInteger(sql, -1, {ivanov}) == expected; }, kWait);
  };
  TNoticeBody notice;
  notice.ForumId = board->ID();
  notice.Subject = WideToAnsi1251(QStringLiteral("Продам рожь"));
  notice.Body = WideToAnsi1251(QStringLiteral("[b]800 т[/b], Омск"));
  ASSERT_TRUE(post(BuildNoticeBody(notice)));
  ASSERT_TRUE(readerHas(QStringLiteral("SELECT count(*) FROM FORUM_MESGLIST WHERE FORUM_ID=1 AND SENDER_ID=?1 AND "
                                       "MSG_SEBJECT='Продам рожь' AND MSG_FLAG_NEW=1"),
                        1))
      << "the reader's board took the new notice";
  // A notice is named by server id and number together, and post returns neither. The query relies
  // on the writer having no other notice on this board.
  const std::int32_t first = reader.db.SelectInteger(
      QStringLiteral("SELECT MSG_NUMID FROM FORUM_MESGLIST WHERE FORUM_ID=1 AND SENDER_ID=?"), 0, {ivanov});
  const std::int32_t server = reader.db.SelectInteger(
      QStringLiteral("SELECT MSG_SERID FROM FORUM_MESGLIST WHERE FORUM_ID=1 AND SENDER_ID=?"), 0, {ivanov});

  // Changed: the new version replaces the old one, which is archived.
  notice.Body = WideToAnsi1251(QStringLiteral("[b]900 т[/b], Омск"));
  // Ref names the version being replaced, Root the notice that starts the thread; for a first
  // version they are the same notice.
  notice.Ref = {3, server, first};
  notice.RootServerId = server;
  notice.RootNumber = first;
  ASSERT_TRUE(post(BuildNoticeBody(notice), BuildNoticeDeletionBody(server, first)));
  ASSERT_TRUE(readerHas(QStringLiteral("SELECT count(*) FROM FORUM_MESGLIST WHERE FORUM_ID=1 AND SENDER_ID=?1 AND "
                                       "MSG_STATUS=2 AND MSG_CONTENT='[b]900 т[/b], Омск'"),
                        1));
  EXPECT_TRUE(readerHas(QStringLiteral("SELECT count(*) FROM FORUM_EDITEDMESG WHERE SENDER_ID=?1"), 1));

  // Renewed, then taken off: nothing of his stays live on the reader's board.
  ASSERT_TRUE(QTest::qWaitFor([&] { return writer.db.SelectInteger(
      QStringLiteral("SELECT count(*) FROM FORUM_MESGLIST WHERE FORUM_ID=1 AND MSG_STATUS=2 AND SENDER_ID=?"), 0, {ivanov}) == 1; }, kWait));
  // Read from the writer's own tables, since it is his controller that is asked to remove it.
  const std::int32_t edited = writer.db.SelectInteger(
      QStringLiteral("SELECT MSG_NUMID FROM FORUM_MESGLIST WHERE FORUM_ID=1 AND MSG_STATUS=2 AND SENDER_ID=?"), 0, {ivanov});
  TFVBRec row;
  row.ServerId = std::uint16_t(server);
  row.Number = edited;
  QString error;
  // With true the removal leaves a fresh copy under a new number; the call with false further down
  // leaves nothing live.
  ASSERT_TRUE(writer.controller.SendNoticeRemovals({row}, board, error, true)) << error.toStdString();
  // Without the number excluded, the version being renewed would satisfy this at once.
  ASSERT_TRUE(readerHas(QStringLiteral("SELECT count(*) FROM FORUM_MESGLIST WHERE FORUM_ID=1 AND SENDER_ID=?1 AND "
                                       "MSG_STATUS=2 AND MSG_NUMID<>") + QString::number(edited),
                        1))
      << "the renewed copy";
  const std::int32_t renewed = reader.db.SelectInteger(
      QStringLiteral("SELECT MSG_NUMID FROM FORUM_MESGLIST WHERE FORUM_ID=1 AND MSG_STATUS=2 AND SENDER_ID=?"), 0, {ivanov});
  row.Number = renewed;
  ASSERT_TRUE(writer.controller.SendNoticeRemovals({row}, board, error, false));
  // A deleted notice can keep its row under another status, so only live ones are counted. Zero
  // proves something because the renewed copy was seen here before.
  EXPECT_TRUE(readerHas(QStringLiteral("SELECT count(*) FROM FORUM_MESGLIST WHERE FORUM_ID=1 AND SENDER_ID=?1 AND MSG_STATUS=2"), 0));
}

}  // namespace
