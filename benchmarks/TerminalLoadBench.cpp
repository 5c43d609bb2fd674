// The market terminal at the size of a busy board: 100,000 stored requests. Loading them
// into the model at sign-in (the loader's read of every row into requests, and the GUI
// thread's taking of the batches into the lists) must cost at most twice a plain SQLite
// read of the same rows into the same values; the two run in turns, the ratio printed.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

#include "benchmarks/SideBySide.h"
#include "core/base/UnitDbBridges.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitTerminalBridge.h"
#include "terminal/UnitTerminalOptions.h"

namespace {

constexpr int kRows = 100000;
constexpr int kBatchRows = 1000;  // what the loader hands over at a time
constexpr std::int32_t kUser = 501;
constexpr std::int32_t kFirstDate = 1700000000;

// A request as the market's kind keeps it: every column, its content dropped once placed
// while active.
class FullRequest : public TBaseRequest {
 public:
  using TBaseRequest::TBaseRequest;

  void ReadRow(const TBridgeSelect &row) override {
    TBaseRequest::ReadRow(row);
    PriceOrigin = std::uint8_t(row.FieldAsInteger(rcAutoCalculate));
    RegionId = row.FieldAsInteger(rcRegion);
    CurrencyPrice = row.FieldAsFloat(rcPriceInValute);
    Content = row.FieldAsString(rcContent);
  }
  void GetInsertValues(TSqlParams &values) const override {
    TBaseRequest::GetInsertValues(values);
    values[rcAutoCalculate] = int(PriceOrigin);
    values[rcRegion] = RegionId;
    values[rcPriceInValute] = CurrencyPrice;
    values[rcContent] = Content;
  }
  void Place() override {
    if (Placed()) return;
    PlaceInLists();
    if (IsActive()) Content.clear();
  }

  std::uint8_t PriceOrigin = 5;
  std::int32_t RegionId = 0;
  double CurrencyPrice = 0;
  QString Content;
};

class BenchTerminal : public TBaseTerminal {
 public:
  BenchTerminal() { SetKindName(QStringLiteral("tarsk")); }
  std::unique_ptr<TBaseRequest> CreateRequest() override {
    return std::make_unique<FullRequest>(this);
  }
};

QString Content(int i) {
  return QStringLiteral(
             "<author>\r\n   <id>2:%1</id>\r\n   <name>Трейдер %1</name>\r\n</author>\r\n"
             "<tool>\r\n   <id>16:%2</id>\r\n   <name>Пшеница 3 класса</name>\r\n"
             "   <float caption=\"Протеин\" key=\"protein\">13,5</float>\r\n</tool>\r\n"
             "<body>\r\n   <theme exkey=\"%3\">%4</theme>\r\n   <costrur>%5</costrur>\r\n"
             "   <costusd caption=\"Цена в $\">%6</costusd>\r\n"
             "   <volume caption=\"Объем\">%7</volume>\r\n"
             "   <comment>Самовывоз, элеватор %8</comment>\r\n</body>\r\n")
      .arg(20000 + i % 700)
      .arg(4000 + i % 90)
      .arg(i % 2 ? QStringLiteral("sale") : QStringLiteral("buy"))
      .arg(i % 2 ? QStringLiteral("Продажа") : QStringLiteral("Покупка"))
      .arg(9000 + i % 500)
      .arg(100 + i % 50)
      .arg(500 + i % 1000)
      .arg(i % 300);
}

// One database of 100,000 requests for every benchmark of the run, and the terminal whose
// user folder holds it.
struct FilledBoard {
  FilledBoard() {
    terminal.Options().SetDataFolder(dir.path());
    terminal.SetUser(kUser);
    TTerminalBridge &bridge = *terminal.Bridge();
    if (!bridge.Open()) return;
    TBridgeBatch batch(bridge);
    FullRequest request(&terminal);
    for (int i = 0; i < kRows; ++i) {
      request.ServerId = 1 + i % 3;
      request.Number = 100000 + i;
      request.SenderId = 20000 + i % 700;
      request.Operation = std::uint8_t(i % 2);
      request.PriceOrigin = 4;
      request.ToolId = 4000 + i % 90;
      request.SetTagsText(QStringLiteral("18:%1,18:%2").arg(i % 60).arg(i % 7));
      request.Date = kFirstDate + i * 20;
      request.RegionId = 300 + i % 80;
      request.Lifetime = 7 * 86400;
      request.SetStatus(i % 5 == 0 ? rsDeleted : rsActive);
      request.Price = 9000 + i % 500;
      request.CurrencyPrice = 100 + i % 50;
      request.Volume = 500 + i % 1000;
      request.Comment = QStringLiteral("Самовывоз, элеватор %1").arg(i % 300);
      request.Note = i % 20 == 0 ? QStringLiteral("перезвонить") : QString();
      request.Content = Content(i);
      stored += bridge.StoreRequest(request) ? 1 : 0;
    }
  }
  // Both reads find every row in the database file itself, as after a restart.
  void Settle() {
    terminal.Bridge()->Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), QString());
  }
  QTemporaryDir dir;
  BenchTerminal terminal;
  int stored = 0;
};

FilledBoard &Board() {
  static int argc = 1;
  static char name[] = "TerminalLoadBench";
  static char *argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  static FilledBoard board;
  static const bool settled = (board.Settle(), true);
  static_cast<void>(settled);
  return board;
}

// The same rows, every column into the value the model keeps, straight from SQLite on a
// connection of one thread, as the bridges open theirs. False when rows are missing.
bool PlainSqliteRead(FilledBoard &board, sqlite3 *db) {
  auto text = [](sqlite3_stmt *s, int column) {
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, column)),
                             sqlite3_column_bytes(s, column));
  };
  sqlite3_stmt *s = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM REQUESTS", -1, &s, nullptr);
  int rows = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    for (int column : {0, 1, 2, 3, 4, 6, 8, 9, 10, 11})
      benchmark::DoNotOptimize(sqlite3_column_int(s, column));
    for (int column : {13, 14, 15}) benchmark::DoNotOptimize(sqlite3_column_double(s, column));
    for (int column : {7, 16, 17, 18}) benchmark::DoNotOptimize(text(s, column));
    ++rows;
  }
  sqlite3_finalize(s);
  return rows == board.stored;
}

// The loader's read (a bridge of its own on the file, a request per row, batches of 1000)
// and the GUI thread's taking of every batch into the model's lists. False when requests
// are missing.
bool LoadIntoModel(FilledBoard &board) {
  BenchTerminal &terminal = board.terminal;
  TTerminalBridge loaderBridge(terminal.Bridge()->FileName());
  // The window has opened and checked the file just before.
  loaderBridge.SetWholeFileCheck(false);
  if (!loaderBridge.Open()) return false;
  TRequestBatch batch;
  batch.Generation = terminal.Generation();
  batch.InitialLoad = true;
  loaderBridge.ReadRequests([&](const TBridgeSelect &row) {
    std::unique_ptr<TBaseRequest> request = terminal.NewUnownedRequest();
    request->ReadRow(row);
    batch.Items.push_back({std::move(request), 0, 0, 0});
    if (int(batch.Items.size()) == kBatchRows) {
      terminal.TakeBatch(std::exchange(batch, TRequestBatch{}));
      batch.Generation = terminal.Generation();
      batch.InitialLoad = true;
    }
    return true;
  });
  batch.EndsInitialLoad = true;
  terminal.TakeBatch(std::move(batch));
  return terminal.RequestCount() == board.stored;
}

// Both in turns. Between two loads the next sign-in of the same user starts from an
// empty model again, its database opened by the window before the loader runs.
void BM_LoadIntoModelAgainstPlainRead(benchmark::State &state) {
  FilledBoard &board = Board();
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(board.terminal.Bridge()->FileName().toUtf8().constData(), &db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    state.SkipWithError("not opened");
    return;
  }
  bench::TSideBySide figures{bench::TGoal::TimeAtMost, 2.0};
  for (auto _ : state) {
    bool complete = true;
    figures.AnchorMs.push_back(bench::TimeMs([&] { complete &= PlainSqliteRead(board, db); }));
    const double ms = bench::TimeMs([&] { complete &= LoadIntoModel(board); });
    figures.ProgramMs.push_back(ms);
    state.SetIterationTime(ms / 1e3);
    board.terminal.SetUser(kUser + 1);
    board.terminal.SetUser(kUser);
    if (!complete || !board.terminal.Bridge()->Open()) {
      state.SkipWithError("rows missing");
      break;
    }
  }
  sqlite3_close(db);
  figures.Report(state);
  state.counters["rows"] = board.stored;
}
BENCHMARK(BM_LoadIntoModelAgainstPlainRead)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
