// A market terminal of the Tarsk kind's shape over a real request database in a temporary
// data folder, with a users catalog of its own (two colleagues of one firm, a stranger, two
// users without a firm), a recording view, and the run of the event loop the tests wait in.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitIdBaseClient.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOvantMsgStream.h"
#include "connection/UnitProxyInfo.h"
#include "connection/UnitServerKeyPins.h"
#include "connection/UnitProgressThread.h"
#include "core/base/UnitStrUtils.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitTerminalBridge.h"
#include "terminal/UnitTerminalOptions.h"
#include "terminal/UnitTerminalView.h"
#include "tests/core/TestEnv.h"

inline bool PumpUntil(const std::function<bool()> &done, int timeoutMs = 15000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < timeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// Signs the user's online client in at the loopback peer on the port; whether it went online.
inline bool SignInAt(TOnlineClient &online, const QTemporaryDir &dir, std::uint16_t port,
                     std::int32_t user, const QByteArray &password) {
  online.KeyPins = std::make_shared<TServerKeyPins>(dir.filePath(QStringLiteral("pins.ini")));
  online.SetUser(user, QString::fromLatin1(password));
  TIdBaseClient *server = online.AddClient();
  server->SetHost(QStringLiteral("127.0.0.1"));
  server->SetPort(port);
  server->SetProxy(TProxyInfo{});
  server->SetReadTimeout(3000);
  online.SetOnlineKey(QStringLiteral("OnLine"));
  return PumpUntil([&online] { return online.IsOnline(); });
}

inline constexpr std::int32_t kUser = 501;       // the signed-in user, of firm 7
inline constexpr std::int32_t kColleague = 502;  // of firm 7 too
inline constexpr std::int32_t kStranger = 503;   // of firm 8
inline constexpr std::int32_t kLoneA = 504;      // of no firm
inline constexpr std::int32_t kLoneB = 505;      // of no firm
inline constexpr std::int32_t kBoard = 302;
inline constexpr std::int32_t kDay = 86400;
inline constexpr std::int32_t kStart = 1700000000;

// A request that writes a request body as the market's requests do: header {2, 1, sub-kind,
// side}, int32 0, the comment as the length-prefixed content, and the reference.
class TestRequest : public TBaseRequest {
 public:
  using TBaseRequest::TBaseRequest;

  bool IsStale() const override { return Stale; }
  bool Stale = false;

  bool WriteBody(TOvantMsgStream &stream, const std::optional<MsgRef> &reference) const override {
    if (Status() != rsSaved && Status() != rsSending && Status() != rsSendFailed)
      return TBaseRequest::WriteBody(stream, reference);
    stream.WriteHeader(2, 1, Owner()->BodySubKind,
                       Operation == opBuy ? Owner()->BuyBodyKind : Owner()->SaleBodyKind);
    stream.WriteInt(0);
    stream.WriteString(WideToAnsi1251(Comment));
    if (reference && reference->ServerId != 0 && reference->Number != 0)
      WriteMsgRef(stream, reference);
    return true;
  }
};

// A loader that is never started: it keeps what the terminal hands it.
class IdleLoader : public TProgressThread {
 public:
  using TProgressThread::TProgressThread;

 protected:
  void Execute() override {}
};

class TestTerminal : public TBaseTerminal {
 public:
  TestTerminal() {
    SetKindName(QStringLiteral("tarsk"));
    InitKind();
  }
  void InitKind() override {
    SetMessageType(kBoard);
    BuyBodyKind = 21;
    SaleBodyKind = 22;
    SubscriptionCode = 24;
    SpareKind = 25;
    BodySubKind = 6;
    ProductCatalogId = 16;
    SetDateColumn(3);
    SetTimeColumn(2);
  }
  std::unique_ptr<TBaseRequest> CreateRequest() override {
    return std::make_unique<TestRequest>(this);
  }
  bool WithLoader = false;  // from the next SetUser

 protected:
  std::unique_ptr<TProgressThread> CreateLoader() override {
    return WithLoader ? std::make_unique<IdleLoader>(CatalogClient(), nullptr) : nullptr;
  }
  std::unique_ptr<TTerminalOptions> CreateOptions() override {
    return std::make_unique<TTarskTerminalOptions>(this);
  }
};

// Records what the terminal told it.
class RecordingView : public TTerminalView {
 public:
  std::uint8_t ViewKind() const override { return 0; }
  void SetSaleAreaOnTop(bool on) override { saleOnTop.push_back(on); }
  void Refresh() override { ++refreshes; }
  void RepaintRequests() override { ++repaints; }
  void RequestRemoved(TBaseRequest *request) override { removed.push_back(request); }
  void RequestChanged(TBaseRequest *request) override { changed.push_back(request); }
  void RequestsChanged(const std::vector<TBaseRequest *> &requests) override {
    batches.push_back(requests);
  }
  void ScrollToNewest() override { ++scrolls; }

  std::vector<bool> saleOnTop;
  int refreshes = 0, repaints = 0, scrolls = 0;
  std::vector<TBaseRequest *> removed, changed;
  std::vector<std::vector<TBaseRequest *>> batches;
};

// The directory the terminal resolves people in: firms 7 and 8 and five users.
struct TestDirectory {
  TestDirectory() {
    users = dynamic_cast<TCatalogUsers *>(client.GetOrCreateCatalog(cidUsers));
    TBaseCatalog *firms = client.GetOrCreateCatalog(cidOrgs);
    TBaseElement *firm7 = firms->AddElement(7, QStringLiteral("ООО Зерно"), 0, QString());
    TBaseElement *firm8 = firms->AddElement(8, QStringLiteral("АО Элеватор"), 0, QString());
    Add(kUser, QStringLiteral("Иванов"), firm7);
    Add(kColleague, QStringLiteral("Петров"), firm7);
    Add(kStranger, QStringLiteral("Сидоров"), firm8);
    Add(kLoneA, QStringLiteral("Одиноков"), nullptr);
    Add(kLoneB, QStringLiteral("Отдельнов"), nullptr);
  }
  TUserElement *User(std::int32_t id) const {
    return dynamic_cast<TUserElement *>(users->FindByID(id));
  }
  void Add(std::int32_t id, const QString &name, TBaseElement *firm) {
    TBaseElement *user = users->AddElement(id, name, 0, QString());
    if (firm) user->AddParent(firm, true);
  }

  TBaseCatalogClient client;
  TCatalogUsers *users = nullptr;
};

// The terminal of user 501 on a new database in its own data folder, its clock at
// kStart, a view registered.
class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    terminal.Options().SetDataFolder(dir.path());
    terminal.SetCatalogClient(&directory.client);
    terminal.SetClock([this] { return now; });
    terminal.RegisterView(&view);
    SignIn(kUser);
  }
  void TearDown() override { terminal.UnregisterView(&view); }

  void SignIn(std::int32_t user) {
    terminal.SetUser(user);
    ASSERT_TRUE(terminal.Bridge()->Open()) << terminal.Bridge()->LastError().toStdString();
  }

  // A stored request, taken into the model as the loader hands it over.
  TBaseRequest *Stored(std::int32_t number, std::int32_t sender, std::int32_t status,
                       std::uint8_t operation = opBuy, std::int32_t date = kStart,
                       std::int32_t lifetime = 7 * kDay) {
    std::unique_ptr<TBaseRequest> request = terminal.NewUnownedRequest();
    request->ServerId = 1;
    request->Number = number;
    request->SenderId = sender;
    request->Author = directory.User(sender);
    request->Operation = operation;
    request->Date = date;
    request->Lifetime = lifetime;
    request->Comment = QStringLiteral("Пшеница %1").arg(number);
    request->SetStatus(status);
    EXPECT_TRUE(terminal.Bridge()->StoreRequest(*request));
    TRequestBatch batch;
    batch.Generation = terminal.Generation();
    batch.Items.push_back({std::move(request), 0, 0, 0});
    terminal.TakeBatch(std::move(batch));
    view.batches.clear();
    return terminal.FindRequest(1, number);
  }
  int StoredStatus(std::int32_t number) {
    return terminal.Bridge()->SelectInteger(
        QStringLiteral("SELECT RQ_STATUS FROM REQUESTS WHERE RQ_SERID=1 AND RQ_NUMID=?"), -1,
        {number});
  }

  QTemporaryDir dir;
  TestDirectory directory;
  TestTerminal terminal;
  RecordingView view;
  std::int64_t now = kStart;
};
