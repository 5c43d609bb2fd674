// The forum controller on the client stack against the local service program: two
// installations of one trader, one after the other. What the first reads reaches the
// second through the service's read-mark records.
#include "catalogs/UnitCatalogForums.h"
#include "connection/UnitOnlineObjContainer.h"
#include "connection/UnitRegContainer.h"
#include "forums/UnitForumController.h"
#include "forums/UnitForumReadingSynch.h"
#include "tests/tools/LocalServiceFixture.h"
#include "tools/localservice/LocalForums.h"

#include <QTemporaryDir>

namespace {

using namespace localservice_test;

constexpr int kWait = 30000;
constexpr int kBoards = 3;  // of the service's directory
constexpr char kAll[] = "SELECT count(*) FROM FORUM_MESGLIST";
constexpr char kUnread[] = "SELECT count(*) FROM FORUM_MESGLIST WHERE MSG_FLAG_NEW=1";

// One installation: the directory with the boards, a history database of its own, the
// stored objects, the registration with the right the analytics board asks for.
struct Installation {
  Installation(const Service &service, const QString &folder, std::int32_t id, const QString &password)
      : program(folder, service.Port(), id, password), db(folder + QStringLiteral("/history.mdb")) {
    db.SetScriptResource(QStringLiteral("SQL_HISTORY"));
    EXPECT_TRUE(db.Open()) << db.LastError().toStdString();
    EXPECT_TRUE(UseWriteAheadLog(db));
    auto trader = std::make_unique<TTrader>(id, QByteArray(), QStringLiteral("ivanov"));
    trader->Rights = QString::fromLatin1(kAnalyticsRight);
    registration.SetActiveTrader(std::move(trader));
    objects.SetBridge(&db);
    controller.SetClient(&program.online);
    controller.SetCatalogClient(&program.catalog);
    controller.SetOnlineObjects(&objects);
    controller.SetRegistration(&registration);
  }
  ~Installation() {
    controller.SetDatabase(nullptr);
    objects.SetClient(nullptr);
  }
  // Online with the boards in the directory, then the database as the program gives it.
  bool Connect() {
    if (!QTest::qWaitFor([&] { return program.online.IsOnline(); }, kWait)) return false;
    if (!QTest::qWaitFor(
            [&] {
              const TBaseCatalog *boards = program.catalog.GetCatalog(cidForums);
              return boards && boards->Count() == kBoards;
            },
            kWait))
      return false;
    objects.SetClient(&program.online);
    controller.SetDatabase(&db);
    return QTest::qWaitFor([&] { return controller.IsSubscribed(); }, kWait);
  }
  int Count(const char *sql) { return db.SelectInteger(QString::fromLatin1(sql), -1); }
  bool InStep() { return controller.ReadMarks().State() == TRecordSync::kInStep; }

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
  int all = 0, unread = 0;
  {
    Installation first(service, dir.filePath(QStringLiteral("first")), id, password);
    ASSERT_TRUE(first.Connect());
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.Count(kAll) >= 30 && first.InStep(); }, kWait));
    all = first.Count(kAll);
    unread = first.Count(kUnread);
    EXPECT_EQ(all - unread, 3) << "his own three are stored read";
    // The first board's first and third notices, posted by colleagues.
    for (const std::int32_t number : {1, 3}) ASSERT_TRUE(first.controller.ReadMarks().MarkRead(kBoardServerId, number));
    EXPECT_EQ(first.Count(kUnread), unread - 2);
    first.controller.ReadMarks().SendNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.Count("SELECT count(*) FROM FORUM_READ_I") == 0; }, kWait))
        << "the service accepted the record";
  }
  Installation second(service, dir.filePath(QStringLiteral("second")), id, password);
  ASSERT_TRUE(second.Connect());
  EXPECT_TRUE(QTest::qWaitFor([&] { return second.Count(kAll) == all && second.Count(kUnread) == unread - 2; }, kWait))
      << second.Count(kAll) << " kept, " << second.Count(kUnread) << " unread";
  EXPECT_EQ(second.Count("SELECT count(*) FROM FORUM_MESGLIST WHERE MSG_SERID=2 AND MSG_NUMID IN (1, 3) "
                         "AND MSG_FLAG_NEW=0"),
            2);
}

}  // namespace
