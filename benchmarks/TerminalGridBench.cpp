// A request window over a busy board: 100,000 requests in the grids of a posted-requests
// window, shown and painted. Timed: 1,000 new requests arriving from the feed (the rows
// merged into the sorted grids), a full refresh of the window after they came, and a
// re-sort of a grid by a text column and by a number column. The goal is under 50 ms each.
#include <QApplication>
#include <QDateTime>
#include <QTreeView>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogUsers.h"
#include "core/base/UnitOvantSystem.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitBaseRequest.h"
#include "terminal/UnitTerminalOptions.h"
#include "terminal/widgets/UnitBuySaleView.h"
#include "terminal/widgets/UnitFrameViewRequests.h"
#include "terminal/widgets/UnitRequestRows.h"
#include "terminal/widgets/UnitViewArea.h"

namespace {

constexpr int kRequests = 100000;
constexpr int kArrivals = 1000;
constexpr std::int32_t kStart = 1700000000;
constexpr int kTraders = 700;
constexpr int kColumns = 17;
constexpr int kDateColumn = 3;
constexpr int kAuthorColumn = 6;
constexpr int kPriceColumn = 9;

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "grid-bench";
  static char *argv[] = {name, nullptr};
  if (!QApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never freed: Qt's own statics are gone by the time a static application would be.
    new QApplication(argc, argv);
  }
}

// The market's grid shape: 17 columns, the date and time columns of the Tarsk kind, the
// author's name and numbers as the text and number columns.
class GridBenchTerminal : public TBaseTerminal {
 public:
  GridBenchTerminal() {
    SetKindName(QStringLiteral("tarsk"));
    SetDateColumn(kDateColumn);
    SetTimeColumn(2);
    for (int i = 0; i < kColumns; ++i)
      columns_.push_back({QStringLiteral("Колонка %1").arg(i), QString(), 70, i == kPriceColumn});
  }
  void RegisterView(TTerminalView *view) override {
    TBaseTerminal::RegisterView(view);
    view->SetupColumns(columns_, DateColumn(), false);
  }
  QString GetCellText(const TBaseRequest *request, int column) const override {
    switch (column) {
      case 0:
        return request->GetNumberText();
      case 2:
        return UtcSecondsToLocalDateTime(std::uint32_t(request->Date)).toString("hh:mm");
      case kDateColumn:
        return UtcSecondsToLocalDateTime(std::uint32_t(request->Date)).toString("dd.MM");
      case kAuthorColumn:
        return request->Author ? request->Author->GetCaption() : QString();
      case kPriceColumn:
        return QString::number(request->Price, 'f', 2);
      case 16:
        return request->Comment;
      default:
        return {};
    }
  }
  int CompareRequests(int column, const TBaseRequest *a, const TBaseRequest *b) const override {
    if (column == kPriceColumn) return a->Price < b->Price ? -1 : (a->Price > b->Price ? 1 : 0);
    return TBaseTerminal::CompareRequests(column, a, b);
  }
  bool ComparesByText(int column) const override { return column == TextColumn; }

  int TextColumn = -1;  // as the market's kind says of its text columns

 private:
  std::vector<TRequestColumnDef> columns_;
};

struct Board {
  Board() {
    EnsureApplication();
    auto *users = dynamic_cast<TCatalogUsers *>(client.GetOrCreateCatalog(cidUsers));
    for (int i = 1; i <= kTraders; ++i)
      users->AddElement(1000 + i, QStringLiteral("Трейдер %1").arg((i * 7919) % kTraders), 0, {});
    terminal.SetCatalogClient(&client);
    terminal.SetUser(501);
    terminal.SetClock([] { return std::int64_t(kStart); });
    Arrive(kRequests);
    window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    frame = new TFrameViewRequests(terminal, kViewKindPosted, window.get());
    layout->addWidget(frame);
    window->resize(1200, 800);
    window->show();
    QApplication::processEvents();
  }
  void Arrive(int count) {
    TRequestBatch batch;
    batch.Generation = terminal.Generation();
    for (int i = 0; i < count; ++i, ++next) {
      std::unique_ptr<TBaseRequest> request = terminal.NewUnownedRequest();
      request->ServerId = 1;
      request->Number = next;
      request->SenderId = 1001 + next % kTraders;
      request->Author = terminal.FindUser(request->SenderId);
      request->Operation = next % 2 ? opSale : opBuy;
      request->Date = kStart - 2 * kRequests + next;
      request->Lifetime = 7 * 86400;
      request->Price = double((next * 7919) % 20000);
      request->Comment = QStringLiteral("Пшеница 3 класса, самовывоз %1").arg(next);
      request->SetStatus(rsActive);
      batch.Items.push_back({std::move(request), 0, 0, 0});
    }
    terminal.TakeBatch(std::move(batch));
  }
  void Paint() {
    window->repaint();
    QApplication::processEvents();
  }

  TBaseCatalogClient client;
  GridBenchTerminal terminal;
  std::unique_ptr<QWidget> window;
  TFrameViewRequests *frame = nullptr;
  std::int32_t next = 1;
};

Board &TheBoard() {
  static Board *board = new Board;  // left to the end of the process, as the application
  return *board;
}

void BM_ThousandArriveOverHundredThousand(benchmark::State &state) {
  Board &board = TheBoard();
  for (auto _ : state) {
    board.Arrive(kArrivals);
    board.Paint();
  }
  state.counters["rows"] = double(board.frame->View().BuyArea().Rows().rowCount() +
                                  board.frame->View().SaleArea().Rows().rowCount());
}
BENCHMARK(BM_ThousandArriveOverHundredThousand)->Iterations(9)->Unit(benchmark::kMillisecond);

void BM_RefreshAfterArrivals(benchmark::State &state) {
  Board &board = TheBoard();
  for (auto _ : state) {
    state.PauseTiming();
    board.Arrive(kArrivals);
    state.ResumeTiming();
    board.frame->View().Refresh();
    board.Paint();
  }
}
BENCHMARK(BM_RefreshAfterArrivals)->Iterations(9)->Unit(benchmark::kMillisecond);

void Resort(benchmark::State &state, int column) {
  Board &board = TheBoard();
  TViewArea &buy = board.frame->View().BuyArea();
  bool descending = false;
  for (auto _ : state) {
    state.PauseTiming();
    buy.SortBy(kDateColumn, false);
    state.ResumeTiming();
    buy.SortBy(column, descending);
    board.Paint();
    descending = !descending;
  }
  state.counters["rows"] = double(buy.Rows().rowCount());
}

// The grid checks the texts' order against the terminal's comparison.
void BM_ResortByAuthor(benchmark::State &state) {
  TheBoard().terminal.TextColumn = -1;
  Resort(state, kAuthorColumn);
}
BENCHMARK(BM_ResortByAuthor)->Iterations(9)->Unit(benchmark::kMillisecond);

// The kind says which columns it compares by their texts, as the market's kind can.
void BM_ResortByAuthorDeclared(benchmark::State &state) {
  TheBoard().terminal.TextColumn = kAuthorColumn;
  Resort(state, kAuthorColumn);
  TheBoard().terminal.TextColumn = -1;
}
BENCHMARK(BM_ResortByAuthorDeclared)->Iterations(9)->Unit(benchmark::kMillisecond);

void BM_ResortByPrice(benchmark::State &state) {
  Resort(state, kPriceColumn);
}
BENCHMARK(BM_ResortByPrice)->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace
