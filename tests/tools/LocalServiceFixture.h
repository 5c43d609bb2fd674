// The local service program and the pieces of the program's client stack its tests
// drive: the service on a state folder, a sign-in through its account server, and the
// services the main form wires for one signed-in user.
#pragma once

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogReceiver.h"
#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitIdBaseClient.h"
#include "connection/widgets/UnitLogin.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitServerKeyPins.h"
#include "connection/UnitShortMsgJobs.h"
#include "connection/UnitWinHTTP.h"
#include "core/SDK/IniFiles.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitOvantSystem.h"
#include "core/base/UnitStrUtils.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace localservice_test {

inline constexpr std::int32_t kEcho = 20100;
inline const std::int32_t kChat = MakeMsgType(0, mbRecord);

// The service program on a state folder, stopped at the end.
class Service {
 public:
  // More of the service's options may follow its state folder.
  explicit Service(const QString &folder, const QStringList &options = {}) : folder_(folder) {
    const QString addresses = folder + QStringLiteral(".addr");
    QFile::remove(addresses);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(OVANT_LOCALSERVICE),
                   QStringList{QStringLiteral("--data"), folder, QStringLiteral("--address-file"), addresses} + options);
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

// The account server's answer to a login with the password the service made for it.
inline TLoginAnswer AskAccountServer(const Service &service, const QString &login) {
  TWinHTTP http;
  QString answer;
  if (!http.GetToString(ExpandLoginUrl(service.Value("account_url"), login,
                                       service.Password(login), false),
                        answer))
    return {};
  return ParseLoginAnswer(answer);
}

// The sign-in through the account server: its answer names the user and the scrambled
// message-server password, which this machine's code unscrambles.
inline bool SignIn(const Service &service, const QString &login, std::int32_t &id, QString &password) {
  const TLoginAnswer parsed = AskAccountServer(service, login);
  if (parsed.Status != QStringLiteral("OK")) return false;
  QByteArray plain = XorWithMachineCode(QByteArray(), parsed.ServerPassword);
  while (plain.endsWith('\0')) plain.chop(1);
  id = parsed.UserId;
  password = AnsiToWide1251(plain);
  return true;
}

}  // namespace localservice_test
