// The local service program as the program meets it: started on a state folder, a
// client stack of the program signs in through its account server, fetches the demo
// directory into a catalog database, talks to the answering contact and to a user who
// is offline, and a second run carries on with what the first one stored.
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogReceiver.h"
#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitIdBaseClient.h"
#include "connection/UnitLogin.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitServerKeyPins.h"
#include "connection/UnitShortMsgFetchJobs.h"
#include "connection/UnitShortMsgJobs.h"
#include "connection/UnitWinHTTP.h"
#include "core/SDK/IniFiles.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitOvantSystem.h"
#include "core/base/UnitStrUtils.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr std::int32_t kEcho = 20100;
const std::int32_t kChat = MakeMsgType(0, mbRecord);

// The service program on a state folder, stopped at the end.
class Service {
 public:
  explicit Service(const QString &folder) : folder_(folder) {
    const QString addresses = folder + QStringLiteral(".addr");
    QFile::remove(addresses);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(OVANT_LOCALSERVICE),
                   {QStringLiteral("--data"), folder, QStringLiteral("--address-file"), addresses});
    started_ = QTest::qWaitFor([&] { return QFile::exists(addresses); }, 30000);
    QFile file(addresses);
    if (!started_ || !file.open(QIODevice::ReadOnly)) return;
    for (const QByteArray &line : file.readAll().split('\n')) {
      const qsizetype eq = line.indexOf('=');
      if (eq > 0) values_[QString::fromUtf8(line.left(eq))] = QString::fromUtf8(line.mid(eq + 1));
    }
  }
  ~Service() {
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill();
    process_.waitForFinished(5000);
  }
  bool Started() const { return started_ && Port() > 0; }
  std::uint16_t Port() const { return static_cast<std::uint16_t>(Value("port").toUInt()); }
  QString Value(const char *key) const { return values_.value(QString::fromLatin1(key)); }
  QString Password(const QString &login) const {
    return TIniFile(folder_ + QStringLiteral("/localservice.ini"))
        .ReadString(QStringLiteral("Account_") + login, QStringLiteral("Password"), QString());
  }
  int ExitCode() const { return process_.exitCode(); }
  QProcess &Process() { return process_; }

 private:
  QString folder_;
  QProcess process_;
  bool started_ = false;
  QMap<QString, QString> values_;
};

// What the main form wires for one signed-in user: the catalog client with its database,
// the online client and the receiver on both; pushed messages are collected.
struct Program {
  Program(const QString &folder, std::uint16_t port, std::int32_t user, const QString &password)
      : pins(std::make_shared<TServerKeyPins>(folder + QStringLiteral("/ovant-center.ini"))) {
    SetUsersCatalog(catalog.GetOrCreateCatalog(cidUsers));
    catalog.SetDataFolder(folder);
    EXPECT_TRUE(catalog.Bridge().Open());
    receiver.SetCatalogClient(&catalog);
    receiver.ActivateGroup(0);
    receiver.SetClient(&online);
    receiver.SetRegistered(true);
    online.KeyPins = pins;
    online.OnRcvNemb = [this](std::unique_ptr<TRNembJob> &job) {
      std::lock_guard<std::mutex> lock(mutex);
      pushed.push_back({job->Peer, job->TypeWord, job->Text});
    };
    online.SetUser(user, password);
    TIdBaseClient *server = online.AddClient();
    server->SetHost(QStringLiteral("127.0.0.1"));
    server->SetPort(port);
    server->SetProxy(TProxyInfo{});
    server->SetReadTimeout(3000);
    online.Intervals.StartSubscribersMs = 50;
    online.SetOnlineKey(QStringLiteral("OnLine"));
  }
  ~Program() { online.SetOnlineKey(QString()); }

  struct Pushed {
    std::int32_t Sender, TypeWord;
    QByteArray Text;
  };
  bool WaitPushed(std::int32_t sender, const QByteArray &text) {
    return QTest::qWaitFor(
        [&] {
          std::lock_guard<std::mutex> lock(mutex);
          for (const Pushed &p : pushed)
            if (p.Sender == sender && p.TypeWord == kChat && p.Text == text) return true;
          return false;
        },
        20000);
  }
  const TBaseElement *User(std::int32_t id) { return catalog.FindElement(id, cidUsers); }

  std::shared_ptr<TServerKeyPins> pins;
  TBaseCatalogClient catalog;
  TOnlineClient online;
  TOvantCatalogRcv receiver;
  std::mutex mutex;  // pushed comes from the hand-back thread
  std::vector<Pushed> pushed;
};

// The sign-in through the account server: its answer names the user and the scrambled
// message-server password, which this machine's code unscrambles.
bool SignIn(const Service &service, const QString &login, std::int32_t &id, QString &password) {
  TWinHTTP http;
  QString answer;
  if (!http.GetToString(ExpandLoginUrl(service.Value("account_url"), login,
                                       service.Password(login), false),
                        answer))
    return false;
  const TLoginAnswer parsed = ParseLoginAnswer(answer);
  if (parsed.Status != QStringLiteral("OK")) return false;
  QByteArray plain = XorWithMachineCode(QByteArray(), parsed.ServerPassword);
  while (plain.endsWith('\0')) plain.chop(1);
  id = parsed.UserId;
  password = AnsiToWide1251(plain);
  return true;
}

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
