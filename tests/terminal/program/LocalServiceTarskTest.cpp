// Two traders' terminals against the local service program: each fills itself with the
// market board's requests, and what one posts and withdraws reaches the other.
#include "catalogs/UnitCatalogCurrencies.h"
#include "tests/terminal/TarskFixture.h"
#include "tests/tools/LocalServiceFixture.h"
#include "tools/localservice/LocalTarsk.h"

#include <QTemporaryDir>

namespace {

using namespace localservice_test;

constexpr int kWait = 30000;

// One trader's installation: the directory and online client of the program, and his
// terminal over them.
struct Trader {
  Trader(const Service &service, const QString &folder, std::int32_t id, const QString &password)
      : program(folder, service.Port(), id, password) {
    terminal.Options().SetDataFolder(folder);
    terminal.SetCatalogClient(&program.catalog);
    terminal.RealLoader = true;
    terminal.SetUser(id);
    EXPECT_TRUE(terminal.Bridge()->Open());
    terminal.SetClient(&program.online);
    terminal.StartLoader();
  }
  ~Trader() { terminal.SetClient(nullptr); }
  TBaseRequest *Find(std::int32_t sender, const QString &comment) {
    for (int i = 0; i < terminal.RequestCount(); ++i)
      if (terminal.GetRequest(i)->SenderId == sender && terminal.GetRequest(i)->Comment == comment)
        return terminal.GetRequest(i);
    return nullptr;
  }

  Program program;
  TarskTerminal terminal;
};

TEST(LocalServiceTarsk, TerminalsFillAndPassTheirRequestsOn) {
  QTemporaryDir dir;
  Service service(dir.filePath(QStringLiteral("service")));
  ASSERT_TRUE(service.Started()) << service.Process().readAllStandardOutput().toStdString();
  std::int32_t ivanovId = 0, petrovaId = 0;
  QString ivanovPassword, petrovaPassword;
  ASSERT_TRUE(SignIn(service, QStringLiteral("ivanov"), ivanovId, ivanovPassword));
  ASSERT_TRUE(SignIn(service, QStringLiteral("petrova"), petrovaId, petrovaPassword));
  Trader ivanov(service, dir.filePath(QStringLiteral("ivanov")), ivanovId, ivanovPassword);
  Trader petrova(service, dir.filePath(QStringLiteral("petrova")), petrovaId, petrovaPassword);
  for (Trader *t : {&ivanov, &petrova})
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return t->terminal.RequestCount() >= kTarskFixedRequests && t->terminal.IsSubscribed(); },
        kWait))
        << t->terminal.RequestCount();
  EXPECT_FALSE(petrova.terminal.BuyList().empty());
  EXPECT_FALSE(petrova.terminal.SaleList().empty());
  // The directory gives the dollar's rate that converts a price into the other currency.
  const auto usdRate = [&] {
    const auto *usd = dynamic_cast<const TCurrencyElement *>(
        petrova.program.catalog.FindElementByName(QStringLiteral("USD"), cidCurrency));
    return usd ? usd->Rate() : 0.0;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return usdRate() == 92.5; }, kWait)) << usdRate();

  // His own request: stored at his terminal as the send completes, pushed to hers.
  std::unique_ptr<TBaseRequest> own = ivanov.terminal.NewUnownedRequest();
  const QString comment = QStringLiteral("от Иванова");
  static_cast<TTarskRequest &>(*own).SetContent(FullContent(ivanovId, comment));
  own->Operation = opSale;
  own->Lifetime = 7 * kDay;
  TRequestJobs jobs = ivanov.terminal.BeginJobs(0, {});
  ASSERT_TRUE(ivanov.terminal.PostRequest(jobs, pkNew, nullptr, own.get()));
  ASSERT_TRUE(ivanov.terminal.QueueJobs(std::move(jobs)));
  TBaseRequest *atHis = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (atHis = ivanov.Find(ivanovId, comment)) != nullptr; }, kWait));
  TBaseRequest *atHers = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (atHers = petrova.Find(ivanovId, comment)) != nullptr; }, kWait));
  EXPECT_EQ(atHers->Number, atHis->Number);
  EXPECT_EQ(atHers->ServerId, atHis->ServerId);

  // His withdrawal takes it off her board too.
  ASSERT_TRUE(ivanov.terminal.DeleteRequests({atHis}, {}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return atHers->Status() == rsDeleted; }, kWait));
  EXPECT_TRUE(QTest::qWaitFor([&] { return atHis->Status() == rsDeleted; }, kWait));
}

}  // namespace
