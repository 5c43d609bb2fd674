// The market's feed at the size of a busy board: 100,000 request bodies of other traders
// arriving in one fetch. The loader parses each body and its content, writes the row and
// hands the requests to the GUI thread, which places them into the model's lists; that
// must run at no less than half the rate of a plain SQLite insert of the same rows. The
// two run in turns, the ratio printed.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "benchmarks/SideBySide.h"
#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogID.h"
#include "connection/UnitOvantMsgStream.h"
#include "connection/UnitShortMsgFetchJobs.h"
#include "core/base/UnitDbBridges.h"
#include "terminal/TarskRequest.h"
#include "terminal/UnitBaseThread.h"
#include "terminal/UnitTarskContent.h"
#include "terminal/UnitTerminalBridge.h"
#include "terminal/UnitTerminalOptions.h"
#include "tests/peers/MessageServerPeer.h"
#include "shell/UnitTerminalBoardXml.h"

namespace {

constexpr int kRows = 100000;
constexpr std::int32_t kUser = 501;
constexpr std::int32_t kBoard = 302;
constexpr std::int32_t kFirstDate = 1700000000;
constexpr int kTraders = 700;

class BenchTerminal : public TBaseTerminal {
 public:
  BenchTerminal() : readerUp_(BoardXml, reader_) {
    SetKindName(QStringLiteral("tarsk"));
    SetMessageType(kBoard);
    BuyBodyKind = 21;
    SaleBodyKind = 22;
    SubscriptionCode = 24;
    BodySubKind = 6;
    ProductCatalogId = cidTarskProducts;
  }
  std::unique_ptr<TBaseRequest> CreateRequest() override {
    return std::make_unique<TTarskRequest>(this);
  }

 protected:
  std::unique_ptr<TTerminalOptions> CreateOptions() override {
    return std::make_unique<TTarskTerminalOptions>(this);
  }

 private:
  TForumsBoardXmlReader reader_;
  TWayUpInstall<TBoardXmlReader> readerUp_;
};

TTarskContent Content(int i) {
  TTarskContent c;
  const int trader = 20000 + i % kTraders;
  c.AuthorRef = QStringLiteral("2:%1").arg(trader);
  c.AuthorName = QStringLiteral("Трейдер %1").arg(trader);
  c.OrgRef = QStringLiteral("1:%1").arg(300 + i % 90);
  c.OrgName = QStringLiteral("ООО \"Зерно %1\"").arg(i % 90);
  c.ToolRef = QStringLiteral("16:%1").arg(4000 + i % 90);
  c.ToolName = QStringLiteral("Пшеница 3 класса");
  c.Properties = {{QStringLiteral("float"), QStringLiteral("Протеин"), QStringLiteral("protein"),
                   {}, QStringLiteral("13,5")},
                  {QStringLiteral("option"), QStringLiteral("Класс"), QStringLiteral("class"),
                   QStringLiteral("c3"), QStringLiteral("3 класс")}};
  c.RegionRef = QStringLiteral("3:%1").arg(60 + i % 80);
  c.RegionName = QStringLiteral("Ростовская область");
  c.TagRefs = QStringLiteral("18:%1,18:%2").arg(i % 60).arg(i % 7);
  c.TagCaptions = QStringLiteral("Самовывоз, НДС");
  c.Side = std::uint8_t(i % 2);
  c.RoublePrice = QString::number(9000 + i % 500);
  c.CurrencyPrice = QString::number(100 + i % 50);
  c.Volume = QString::number(500 + i % 1000);
  c.Comment = QStringLiteral("Самовывоз, элеватор \"%1\" <быстро> & недорого").arg(i % 300);
  return c;
}

// The board's 100,000 messages as one fetch result, the directory they name, and the rows
// they make, read once.
struct Feed {
  Feed() {
    for (int i = 0; i < kTraders; ++i)
      client.GetOrCreateCatalog(cidUsers)->AddElement(20000 + i, QStringLiteral("Трейдер %1").arg(i), 0, {});
    for (int i = 0; i < 90; ++i)
      client.GetOrCreateCatalog(cidTarskProducts)->AddElement(4000 + i, QStringLiteral("Товар %1").arg(i), 0, {});
    for (int i = 0; i < 80; ++i)
      client.GetOrCreateCatalog(cidRegions)->AddElement(60 + i, QStringLiteral("Регион %1").arg(i), 0, {});
    terminal.Options().SetDataFolder(dir.path());
    terminal.SetCatalogClient(&client);
    for (int i = 0; i < kRows; ++i) {
      std::unique_ptr<TBaseRequest> request = terminal.NewUnownedRequest();
      auto &tarsk = static_cast<TTarskRequest &>(*request);
      tarsk.SetContent(Content(i));
      tarsk.Operation = std::uint8_t(i % 2);
      TOvantMsgStream body;
      tarsk.WriteBody(body, std::nullopt);
      const std::int32_t sender = 20000 + i % kTraders;
      PeerUnits::Message m{1 + i % 3, 100000 + i, sender, (kBoard << 8) | 8, kFirstDate + i * 20,
                           7 * 86400, body.GetDataString()};
      records += PeerUnits::Int32(std::int32_t(m.Text.size() + 24)) +
                 PeerUnits::MessageBody(m).left(24) + m.Text;
      // The anchor's values: the row the loader writes for it.
      tarsk.SenderId = sender;
      MsgRef ref;
      tarsk.ParseBody(body.GetDataString(), ref);
      tarsk.ServerId = m.ServerId;
      tarsk.Number = m.Number;
      tarsk.Date = m.Date;
      tarsk.Lifetime = m.Value;
      tarsk.SetStatus(rsActive);
      rows.emplace_back();
      tarsk.GetInsertValues(rows.back());
    }
  }
  QTemporaryDir dir;
  TBaseCatalogClient client;
  BenchTerminal terminal;
  QByteArray records;
  std::vector<TSqlParams> rows;
  int turn = 0;
};

Feed &TheFeed() {
  static int argc = 1;
  static char name[] = "TerminalFeedBench";
  static char *argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  static Feed feed;
  return feed;
}

// A new user's empty database and its loader, started and through its (empty) initial load.
bool FreshTerminal(Feed &feed) {
  BenchTerminal &terminal = feed.terminal;
  terminal.SetUser(kUser + ++feed.turn);
  QDir().mkpath(terminal.Options().GetUserFolder());
  if (!terminal.Bridge()->Open()) return false;
  terminal.StartLoader();
  while (!terminal.Loaded()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return true;
}

// The fetch handed to the loader, until the GUI thread has placed every request.
bool FeedIntoModel(Feed &feed) {
  BenchTerminal &terminal = feed.terminal;
  auto job = std::make_unique<TShortMsgJobNumb>(terminal.MessageTypeWord(), 0, QByteArray());
  job->Result = feed.records;
  // The GUI thread idles between the batches as the program's event loop does; the timer
  // only makes sure it looks again should the loader end.
  QTimer wake;
  wake.start(50);
  terminal.Loader()->AddJob(std::move(job));
  while (terminal.RequestCount() < kRows && terminal.Loader()->isRunning())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return terminal.RequestCount() == kRows && int(terminal.BuyList().size() +
                                                 terminal.SaleList().size()) == kRows;
}

// The same rows into a new file of the same table, plainly: one transaction, one prepared
// statement, every value bound.
bool PlainSqliteInsert(Feed &feed, const QString &file, const QString &schema) {
  sqlite3 *db = nullptr;
  if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) return false;
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  sqlite3_exec(db, schema.toUtf8().constData(), nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt *s = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO REQUESTS VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                     -1, &s, nullptr);
  int stored = 0;
  for (const TSqlParams &row : feed.rows) {
    for (int i = 0; i < row.size(); ++i) {
      const QVariant &v = row[i];
      if (v.typeId() == QMetaType::Double) {
        sqlite3_bind_double(s, i + 1, v.toDouble());
      } else if (v.typeId() == QMetaType::QString) {
        const QByteArray text = v.toString().toUtf8();
        sqlite3_bind_text(s, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_int64(s, i + 1, v.toLongLong());
      }
    }
    stored += sqlite3_step(s) == SQLITE_DONE ? 1 : 0;
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return stored == kRows;
}

void BM_FeedIntoModelAgainstPlainInsert(benchmark::State &state) {
  Feed &feed = TheFeed();
  if (!FreshTerminal(feed)) {
    state.SkipWithError("not opened");
    return;
  }
  QString schema;
  {
    TBridgeSelect tables(*feed.terminal.Bridge());
    tables.Open(QStringLiteral(
        "SELECT group_concat(sql, ';') FROM sqlite_master WHERE name='REQUESTS' OR tbl_name='REQUESTS'"));
    if (!tables.Eof()) schema = tables.FieldAsString(0);
  }
  bench::TSideBySide figures{bench::TGoal::TimeAtMost, 2.0};
  int anchorTurn = 0;
  for (auto _ : state) {
    bool complete = true;
    const QString file = feed.dir.filePath(QStringLiteral("plain%1.dat").arg(++anchorTurn));
    figures.AnchorMs.push_back(
        bench::TimeMs([&] { complete &= PlainSqliteInsert(feed, file, schema); }));
    const double ms = bench::TimeMs([&] { complete &= FeedIntoModel(feed); });
    figures.ProgramMs.push_back(ms);
    state.SetIterationTime(ms / 1e3);
    if (!complete || !FreshTerminal(feed)) {
      state.SkipWithError("rows missing");
      break;
    }
  }
  figures.Report(state);
  state.counters["rows"] = kRows;
  state.counters["program_rows_per_s"] = kRows / (bench::Median(figures.ProgramMs) / 1e3);
  state.counters["anchor_rows_per_s"] = kRows / (bench::Median(figures.AnchorMs) / 1e3);
}
BENCHMARK(BM_FeedIntoModelAgainstPlainInsert)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
