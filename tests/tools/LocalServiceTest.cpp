// The local service program as the program meets it: started on a state folder, a
// client stack of the program signs in through its account server, fetches the demo
// directory into a catalog database, talks to the answering contact and to a user who
// is offline, has every request it can send answered on one session, and a second run
// carries on with what the first one stored.
#include "connection/UnitConnectionJobs.h"
#include "connection/UnitScrOnlineObjJobs.h"
#include "connection/UnitShortMsgFetchJobs.h"
#include "controls/UnitDESkin.h"
#include "tests/peers/MessageServerPeer.h"
#include "tests/tools/LocalServiceFixture.h"

#include <QDir>
#include <QTemporaryDir>

#include <map>

namespace {

using namespace localservice_test;

// GoogleTest builds a new fixture for each test, so no test sees another's folders. Service and
// Program objects are locals of the test body, which means the processes and databases are closed
// before the directory member is removed. Two services started on State() within one test share
// the stored state, and that is how a restart is played.
class LocalService : public ::testing::Test {
 protected:
  // Only a path. The service's address file goes beside it as "state.addr", not inside it.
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
  // SignIn returns before writing its outputs when the status is not OK, so wrongId stays 0 and
  // wrong stays null.
  EXPECT_FALSE(SignIn(service, QStringLiteral("nobody"), wrongId, wrong));

  Program program(ClientFolder("ivanov"), service.Port(), id, password);
  ASSERT_TRUE(QTest::qWaitFor([&] { return program.online.IsOnline(); }, 20000));
  // FindElement gives null until the element has arrived, so the lookup is polled. Being online
  // says nothing yet about the directory.
  ASSERT_TRUE(QTest::qWaitFor([&] { return program.User(kEcho) != nullptr; }, 20000));
  EXPECT_EQ(program.User(20004)->Name(), QStringLiteral("Кузнецова Мария Андреевна"));
  EXPECT_NE(program.catalog.FindElement(1, cidOrgs), nullptr);
  EXPECT_NE(program.catalog.FindElement(11, cidSections), nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // This asks the database through the bridge, while the checks above ask the catalog
        // client, so it gets a wait of its own.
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
  // A tag still in the page would mean the template was shown without the person's values put in.
  EXPECT_FALSE(page.contains(QStringLiteral("<user_position>"))) << page.toStdString();
  // An organisation has a card of its own too.
  QString orgPage;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // The card is rendered anew on every poll. The last page stays in orgPage, where the
        // failure text and the mailto check below read it.
        orgPage = TDESkin(program.catalog.GetElementContent(program.catalog.FindElement(2, cidOrgs))).RenderHtml();
        return orgPage.contains(QStringLiteral("Адрес: г. Омск, ул. Заводская, 3"));
      },
      20000))
      << orgPage.toStdString();
  EXPECT_TRUE(orgPage.contains(QStringLiteral("mailto:office@omsk-elevator.example"))) << orgPage.toStdString();

  const QByteArray text = WideToAnsi1251(QStringLiteral("Почём пшеница?"));
  ASSERT_TRUE(program.online.SendNemb(0, 0, kEcho, kChat, text, 0));
  // WaitPushed compares sender, type word and raw bytes, so the expected prefix must be in the
  // same 1251 encoding as the text sent. The wait succeeds only if the reply carries the original
  // text unchanged after the prefix.
  EXPECT_TRUE(program.WaitPushed(kEcho, WideToAnsi1251(QStringLiteral("Получено: ")) + text));
}

TEST_F(LocalService, MessageToAnOfflineUserIsPushedWhenHeSignsInEvenAfterARestart) {
  const QByteArray text = WideToAnsi1251(QStringLiteral("Вагоны будут в четверг"));
  std::int32_t petrova = 0;
  QString petrovaPassword;
  {
    // Locals are destroyed in reverse order at the end of this block: the client goes first, then
    // the service is stopped and waited for. That has to happen before the second service starts
    // on the same state folder.
    Service service(State());
    ASSERT_TRUE(service.Started());
    std::int32_t id = 0;
    QString password;
    ASSERT_TRUE(SignIn(service, QStringLiteral("ivanov"), id, password));
    // She signs in at the account server only. No Program is made for her, so she has no session
    // when the message is sent, and her password is kept to compare with the second run's.
    ASSERT_TRUE(SignIn(service, QStringLiteral("petrova"), petrova, petrovaPassword));
    Program ivanov(ClientFolder("ivanov"), service.Port(), id, password);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ivanov.online.IsOnline(); }, 20000));
    bool confirmed = false;
    ASSERT_TRUE(ivanov.online.SendNemb(0, 0, petrova, kChat, text, 0,
                                       [&](TIdJob *job) { confirmed = !job->Failed(); }));
    // The callback sets the flag only for a job that did not fail, so a refused message ends as a
    // timeout here. Leaving the block without this wait could stop the service before it had taken
    // the message.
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
  // No separate wait for the online state is needed, since WaitPushed polls for up to 20 seconds.
  // Sender 20001 is ivanov, who is not connected in this run.
  EXPECT_TRUE(program.WaitPushed(20001, text));
}

TEST_F(LocalService, StoredObjectOfAUserComesBackInTheNextRun) {
  const std::int32_t kObject = MakeMsgType(77, mbStoredObject);
  const QByteArray body = WideToAnsi1251(QStringLiteral("напоминание: звонок в 10:00"));
  // These outlive the first block because the second run is entered without asking the account
  // server again. The password from the first run must therefore still be accepted.
  std::int32_t id = 0;
  QString password;
  {
    Service service(State());
    ASSERT_TRUE(service.Started());
    ASSERT_TRUE(SignIn(service, QStringLiteral("sidorov"), id, password));
    Program program(ClientFolder("sidorov"), service.Port(), id, password);
    bool stored = false;
    // Addressed to the sender's own number, which is the owner the fetch below names.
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
        // ReadNext returns true once the records are used up, so the body runs for each record
        // read. A failed cast skips the loop altogether.
        while (f && !f->ReadNext())
          if (f->CurrentHeader().Msg.TypeWord == kObject) got = f->CurrentText();
        // Set even when nothing matched, so a missing object shows up as an empty got in the last
        // comparison and not as a timeout.
        done = true;
      });
  fetch->AddItem(kObject, id, 0);
  fetch->AddItem(kObject, 20001, 0);  // somebody else's: never handed out
  ASSERT_TRUE(program.online.AddJob(std::move(fetch)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
  EXPECT_EQ(got, body);
}

// Each request the client has, sent on one signed-in session: every one is answered as
// its job expects, a command the service does not know gets the protocol's refusal, and
// the session stays (the service saw a single sign-in).
TEST_F(LocalService, EveryRequestOfTheClientIsAnsweredOnTheSameSession) {
  Service service(State());
  ASSERT_TRUE(service.Started());
  std::int32_t id = 0;
  QString password;
  ASSERT_TRUE(SignIn(service, QStringLiteral("ivanov"), id, password));
  Program program(ClientFolder("ivanov"), service.Port(), id, password);
  ASSERT_TRUE(QTest::qWaitFor([&] { return program.online.IsOnline(); }, 20000));

  const std::int32_t directory = MakeMsgType(300, mbBoard);
  const QByteArray known = PeerUnits::Int32(1) + PeerUnits::Int32(1);
  // Takes the job over, replaces its command and hands it back. The history requests can thus use
  // the same two job classes as the directory requests.
  const auto withCommand = [](std::unique_ptr<TIdJob> job, std::uint8_t command) {
    job->Command = command;
    return job;
  };
  auto statuses = std::make_unique<TShortMsgJobRcvStoredObjOffline>();
  statuses->AddItem(1, 20004);  // online in the demo
  statuses->AddItem(1, 20006);  // offline
  statuses->AddItem(2, 20006);  // no public note
  auto objects = std::make_unique<TShortMsgJobRcvStoredObjOfflineEx>();
  objects->AddItem(MakeMsgType(77, mbStoredObject), id, 0);
  auto deletion = std::make_unique<TDelHistoryJob>();
  deletion->AddItem(1, 1);
  auto web = std::make_unique<TWebUrlJob>(
      ExpandLoginUrl(service.Value("account_url"), QStringLiteral("ivanov"), service.Password("ivanov"), false));
  // Owns the job until it is moved into the online client. What remains behind to label a failure.
  struct Request {
    const char *What;
    std::unique_ptr<TIdJob> Job;
  };
  std::vector<Request> requests;
  requests.push_back({"keep-alive", std::make_unique<TKeepConnectJob>()});
  requests.push_back({"chat", std::make_unique<TSNembJob>(0, 0, kEcho, kChat, QByteArray("ping"), 0)});
  // The order matters: the subscription is made before it is taken back.
  for (const std::uint8_t command : {cmdFetchPM, cmdSubscribePM, cmdUnSubscribePM})
    requests.push_back({"object request", std::make_unique<TSScrOnlineObj>(command, 0, 0, MakeMsgType(0, mbLiveMessage), id)});
  const QByteArray group = PeerUnits::Int32(mbStatus) + PeerUnits::Int32(20004);
  requests.push_back({"group request", std::make_unique<TSScrOnlineObjs>(cmdSubscribe3, group, std::int32_t(group.size()))});
  requests.push_back({"directory by time", std::make_unique<TShortMsgJobTime>(directory, 0)});
  requests.push_back({"directory by numbers", std::make_unique<TShortMsgJobNumb>(directory, std::int32_t(known.size()), known)});
  requests.push_back({"history by time", withCommand(std::make_unique<TShortMsgJobTime>(kChat, 0), cmdGetHistoryByTime)});
  requests.push_back({"history by numbers",
                      withCommand(std::make_unique<TShortMsgJobNumb>(kChat, std::int32_t(known.size()), known), cmdGetHistoryN)});
  requests.push_back({"history deletion", std::move(deletion)});
  requests.push_back({"status", std::move(statuses)});
  requests.push_back({"stored objects", std::move(objects)});
  requests.push_back({"web address", std::move(web)});

  for (Request &request : requests) {
    bool done = false;
    // Taken before the job is moved away. It serves only to set the handlers, ahead of AddJob.
    TIdJob *job = request.Job.get();
    QString failure;
    job->OnDone = [&](TIdJob *finished) {
      if (finished->Failed()) failure = finished->ErrorText();
      // The stored objects request passes this cast too, so the command picks out the status
      // request.
      if (auto *fetch = dynamic_cast<TStoredObjFetchJob *>(finished); fetch && fetch->Command == cmdGetPM) {
        std::map<std::int32_t, QByteArray> status;
        int notes = 0;
        while (!fetch->ReadNext()) {
          const RcvNembHeader &header = fetch->CurrentHeader().Msg;
          if (header.TypeWord == MakeMsgType(0, mbStatus)) status[header.Sender] = fetch->CurrentText();
          if (header.TypeWord == MakeMsgType(0, mbLiveMessage)) ++notes;
        }
        // The size is checked before the lookups because operator[] inserts a missing key. If only
        // 20004 had been answered, the size would be 1 here, yet status[20006] would then create
        // an empty value and pass.
        EXPECT_EQ(status.size(), 2u);
        EXPECT_EQ(status[20004], "OnLine");
        EXPECT_EQ(status[20006], "") << "an offline user's status is empty";
        EXPECT_EQ(notes, 0) << "nobody wrote a public note";
      }
      if (auto *url = dynamic_cast<TWebUrlJob *>(finished)) {
        EXPECT_TRUE(url->Result.contains("OK")) << url->Result.toStdString();
      }
      done = true;
    };
    if (auto *fetch = dynamic_cast<TCustomShortMsgJob *>(job)) fetch->OnDoneEx = {};
    ASSERT_TRUE(program.online.AddJob(std::move(request.Job))) << request.What;
    // Requests go one at a time: the next is added only after this one's handler has run, so a
    // failure belongs to the request named.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000)) << request.What;
    EXPECT_TRUE(failure.isEmpty()) << request.What << ": " << failure.toStdString();
  }

  // cmdGetMail: a command of the protocol that no client request uses.
  bool refused = false;
  auto unknown = std::make_unique<TCustomShortMsgJob>(cmdGetMail, PeerUnits::Int32(0));
  // The expectations run inside the handler and the flag is set whatever they find, so a wrong
  // refusal is reported as a mismatch and not as a timeout.
  unknown->OnDone = [&](TIdJob *finished) {
    EXPECT_EQ(finished->ErrorKind(), esServer);
    EXPECT_EQ(finished->ErrorCode(), 2);
    EXPECT_EQ(finished->ErrorText(), QStringLiteral("Неизвестная команда"));
    refused = true;
  };
  ASSERT_TRUE(program.online.AddJob(std::move(unknown)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return refused; }, 20000));

  const QByteArray text = WideToAnsi1251(QStringLiteral("Ещё здесь?"));
  // A full chat round trip after the refusal shows that the session still carries messages both
  // ways.
  ASSERT_TRUE(program.online.SendNemb(0, 0, kEcho, kChat, text, 0));
  EXPECT_TRUE(program.WaitPushed(kEcho, WideToAnsi1251(QStringLiteral("Получено: ")) + text));
  QFile log(State() + QStringLiteral("/localservice.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString seen = QString::fromUtf8(log.readAll());
  // A reconnect would add a second such line. The account server was asked twice, by SignIn and by
  // the web address request, and neither adds to this count.
  EXPECT_EQ(seen.count(QStringLiteral("вошёл %1").arg(id)), 1) << seen.toStdString();
  EXPECT_FALSE(seen.contains(QStringLiteral("сеанс %1:").arg(id))) << seen.toStdString();
}

// The program pins the message server's key per address: the next run of the service
// takes its last port again when that is free, another one when it is not.
TEST_F(LocalService, ANextRunKeepsTheMessagePortWhileItIsFree) {
  std::uint16_t first = 0;
  // Each call uses the same client folder, so the second meets the key pinned by the first. An
  // ASSERT in here leaves only the lambda, not the test, and the Program disconnects when the
  // lambda returns.
  const auto signInOnce = [&](const Service &service) {
    std::int32_t id = 0;
    QString password;
    ASSERT_TRUE(SignIn(service, QStringLiteral("ivanov"), id, password));
    Program program(ClientFolder("ivanov"), service.Port(), id, password);
    EXPECT_TRUE(QTest::qWaitFor([&] { return program.online.IsOnline(); }, 20000));
  };
  {
    // This service must be gone before the next one starts, or its port would still be taken.
    Service service(State());
    ASSERT_TRUE(service.Started());
    first = service.Port();
    signInOnce(service);
  }
  Service again(State());
  ASSERT_TRUE(again.Started());
  EXPECT_EQ(again.Port(), first);
  signInOnce(again);
  // Same address, same key: the program's settings pin the server once.
  const TIniFile pins(ClientFolder("ivanov") + QStringLiteral("/ovant-center.ini"));
  EXPECT_EQ(pins.ReadSection(QStringLiteral("ServerKeys")).size(), 1);
  // The same state copied while its port is taken: a port of the system's choosing.
  const QString copy = dir.filePath(QStringLiteral("copy"));
  ASSERT_TRUE(QDir().mkpath(copy));
  // Only files directly in the folder are copied. QFile::copy does not overwrite, which is no
  // obstacle in a folder just made.
  for (const QString &name : QDir(State()).entryList(QDir::Files))
    QFile::copy(State() + u'/' + name, copy + u'/' + name);
  // The service above is still alive and holds the first port until the test ends, so the port
  // remembered in the copied state cannot be had.
  Service beside(copy);
  ASSERT_TRUE(beside.Started());
  EXPECT_NE(beside.Port(), first);
  std::int32_t id = 0;
  QString password;
  // The password is read from the copy's own localservice.ini, so this also shows that the
  // accounts came along with the state.
  EXPECT_TRUE(SignIn(beside, QStringLiteral("ivanov"), id, password));
}

}  // namespace
