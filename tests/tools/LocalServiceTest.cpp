// The local service program as the program meets it: started on a state folder, a
// client stack of the program signs in through its account server, fetches the demo
// directory into a catalog database, talks to the answering contact and to a user who
// is offline, and a second run carries on with what the first one stored.
#include "connection/UnitShortMsgFetchJobs.h"
#include "controls/UnitDESkin.h"
#include "tests/tools/LocalServiceFixture.h"

#include <QTemporaryDir>

namespace {

using namespace localservice_test;

class LocalService : public ::testing::Test {
 protected:
  QString State() const { return dir.filePath(QStringLiteral("state")); }
  QString ClientFolder(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
  QTemporaryDir dir;
};

TEST_F(LocalService, SignedInClientGetsTheDirectoryAndTheAnsweringContactReplies) {
  Service service(State());
  ASSERT_TRUE(service.Started()) << service.Process().readAllStandardOutput().toStdString();
  std::int32_t id = 0;
  QString password;
  ASSERT_TRUE(SignIn(service, QStringLiteral("ivanov"), id, password));
  EXPECT_EQ(id, 20001);
  std::int32_t wrongId = 0;
  QString wrong;
  EXPECT_FALSE(SignIn(service, QStringLiteral("nobody"), wrongId, wrong));

  Program program(ClientFolder("ivanov"), service.Port(), id, password);
  ASSERT_TRUE(QTest::qWaitFor([&] { return program.online.IsOnline(); }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return program.User(kEcho) != nullptr; }, 20000));
  EXPECT_EQ(program.User(20004)->Name(), QStringLiteral("Кузнецова Мария Андреевна"));
  EXPECT_NE(program.catalog.FindElement(1, cidOrgs), nullptr);
  EXPECT_NE(program.catalog.FindElement(11, cidSections), nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return program.catalog.Bridge().SelectInteger(
                   QStringLiteral("SELECT count(*) FROM ELEMENTS WHERE EL_CAT_ID=2"), 0) >= 12;
      },
      20000))
      << "the directory reaches the catalog database";
  // A person's information page is his card with his values in it, not the bare tags.
  TDESkin card(program.catalog.GetElementContent(program.User(20004)));
  const QString page = card.RenderHtml();
  EXPECT_TRUE(page.contains(QStringLiteral("Должность: Логист"))) << page.toStdString();
  EXPECT_TRUE(page.contains(QStringLiteral("Телефон: 8 3812 200004"))) << page.toStdString();
  EXPECT_FALSE(page.contains(QStringLiteral("<user_position>"))) << page.toStdString();

  const QByteArray text = WideToAnsi1251(QStringLiteral("Почём пшеница?"));
  ASSERT_TRUE(program.online.SendNemb(0, 0, kEcho, kChat, text, 0));
  EXPECT_TRUE(program.WaitPushed(kEcho, WideToAnsi1251(QStringLiteral("Получено: ")) + text));
}

TEST_F(LocalService, MessageToAnOfflineUserIsPushedWhenHeSignsInEvenAfterARestart) {
  const QByteArray text = WideToAnsi1251(QStringLiteral("Вагоны будут в четверг"));
  std::int32_t petrova = 0;
  QString petrovaPassword;
  {
    Service service(State());
    ASSERT_TRUE(service.Started());
    std::int32_t id = 0;
    QString password;
    ASSERT_TRUE(SignIn(service, QStringLiteral("ivanov"), id, password));
    ASSERT_TRUE(SignIn(service, QStringLiteral("petrova"), petrova, petrovaPassword));
    Program ivanov(ClientFolder("ivanov"), service.Port(), id, password);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ivanov.online.IsOnline(); }, 20000));
    bool confirmed = false;
    ASSERT_TRUE(ivanov.online.SendNemb(0, 0, petrova, kChat, text, 0,
                                       [&](TIdJob *job) { confirmed = !job->Failed(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmed; }, 20000));
  }
  // The service stopped with the message undelivered; the next run has it.
  Service again(State());
  ASSERT_TRUE(again.Started());
  std::int32_t id = 0;
  QString password;
  ASSERT_TRUE(SignIn(again, QStringLiteral("petrova"), id, password))
      << "the accounts file of the first run is kept";
  EXPECT_EQ(password, petrovaPassword);
  Program program(ClientFolder("petrova"), again.Port(), id, password);
  EXPECT_TRUE(program.WaitPushed(20001, text));
}

TEST_F(LocalService, StoredObjectOfAUserComesBackInTheNextRun) {
  const std::int32_t kObject = MakeMsgType(77, mbStoredObject);
  const QByteArray body = WideToAnsi1251(QStringLiteral("напоминание: звонок в 10:00"));
  std::int32_t id = 0;
  QString password;
  {
    Service service(State());
    ASSERT_TRUE(service.Started());
    ASSERT_TRUE(SignIn(service, QStringLiteral("sidorov"), id, password));
    Program program(ClientFolder("sidorov"), service.Port(), id, password);
    bool stored = false;
    ASSERT_TRUE(program.online.SendNemb(0, 0, id, kObject, body, 0,
                                        [&](TIdJob *job) { stored = !job->Failed(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored; }, 20000));
  }
  Service again(State());
  ASSERT_TRUE(again.Started());
  Program program(ClientFolder("sidorov"), again.Port(), id, password);
  QByteArray got;
  bool done = false;
  auto fetch = std::make_unique<TShortMsgJobRcvStoredObjOfflineEx>(
      [&](std::unique_ptr<TCustomShortMsgJob> &job) {
        auto *f = dynamic_cast<TStoredObjFetchJob *>(job.get());
        while (f && !f->ReadNext())
          if (f->CurrentHeader().Msg.TypeWord == kObject) got = f->CurrentText();
        done = true;
      });
  fetch->AddItem(kObject, id, 0);
  fetch->AddItem(kObject, 20001, 0);  // somebody else's: never handed out
  ASSERT_TRUE(program.online.AddJob(std::move(fetch)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
  EXPECT_EQ(got, body);
}

}  // namespace
