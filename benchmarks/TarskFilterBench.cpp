// A request view of a busy grain board: 100,000 placed requests with authors of 700
// traders in 40 firms, 90 products with two properties, 80 regions and tags of 60 bases.
// Applying a combined filter set (the view's list copied and filtered, as a refresh does)
// should take under 20 ms; the search over every request, the costliest rule, is timed
// on its own and with the set.
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitElementList.h"
#include "terminal/TarskRequest.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitTarskFilters.h"
#include "terminal/UnitTerminalOptions.h"

namespace {

using UnitKeyValue::TKeyObj;
using UnitKeyValue::TKeyValue;

constexpr int kRows = 100000;
// A fixed clock: request dates count back from it and the age cut-off is taken from it, so the
// same rows pass on whatever day the bench runs.
constexpr std::int64_t kNow = 1800000000;

class BenchTerminal : public TBaseTerminal {
 public:
  BenchTerminal() { SetKindName(QStringLiteral("tarsk")); }
  // Board casts the terminal's new requests to TTarskRequest without a check, so this must go on
  // making that type.
  std::unique_ptr<TBaseRequest> CreateRequest() override {
    return std::make_unique<TTarskRequest>(this);
  }
};

struct Board {
  Board() {
    TBaseCatalog *firms = client.GetOrCreateCatalog(cidOrgs);
    for (int f = 0; f < 40; ++f)
      firms->AddElement(100 + f, QStringLiteral("ООО Агро %1").arg(f), 0, QString());
    // Trader u belongs to firm 100 + u % 40: 20041 has firm 101 as its parent. A request names
    // only its sender, so this link is what ties it to a firm.
    TBaseCatalog *users = client.GetOrCreateCatalog(cidUsers);
    for (int u = 0; u < 700; ++u)
      users->AddElement(20000 + u, QStringLiteral("Трейдер %1").arg(u), 0, QString())
          ->AddParent(firms->FindByID(100 + u % 40), true);
    TBaseCatalog *products = client.GetOrCreateCatalog(cidTarskProducts);
    for (int p = 0; p < 90; ++p)
      products->AddElement(4000 + p, QStringLiteral("Пшеница %1 класса").arg(p), 0, QString());
    TBaseCatalog *regions = client.GetOrCreateCatalog(cidRegions);
    for (int r = 0; r < 80; ++r)
      regions->AddElement(300 + r, QStringLiteral("Область %1").arg(r), 0, QString());
    TBaseCatalog *bases = client.GetOrCreateCatalog(cidTarskBasises);
    for (int b = 0; b < 60; ++b)
      bases->AddElement(b, QStringLiteral("Признак %1").arg(b), 0, QString());
    // The order counts: the rows and CombinedSet both take protein as Items(0) and class as
    // Items(1).
    keys.Add(std::make_unique<TKeyObj>(
        TKeyObj{QStringLiteral("protein"), UnitKeyValue::kKeyInterval, {}, QStringLiteral("Протеин")}));
    keys.Add(std::make_unique<TKeyObj>(
        TKeyObj{QStringLiteral("class"), UnitKeyValue::kKeyDropList, QStringLiteral("classes"),
                QStringLiteral("Класс")}));

    terminal.Options().SetDataFolder(dir.path());
    terminal.SetCatalogClient(&client);
    terminal.SetUser(20000);
    TRequestBatch batch;
    // Read after SetUser, so that the batch carries the generation in force for that user.
    batch.Generation = terminal.Generation();
    batch.InitialLoad = true;
    // Every field comes from i by remainders, so the board is the same each run. Row 61, for one,
    // has sender 20061, product 4061, region 361, protein 10.1 and class c1.
    for (int i = 0; i < kRows; ++i) {
      std::unique_ptr<TBaseRequest> request = terminal.NewUnownedRequest();
      auto &r = static_cast<TTarskRequest &>(*request);
      r.ServerId = 1 + i % 3;
      r.Number = 100000 + i;
      r.SenderId = 20000 + i % 700;
      r.Operation = std::uint8_t(i % 2);
      r.Tool = products->FindByID(4000 + i % 90);
      r.RegionElement = regions->FindByID(300 + i % 80);
      // Every third row has no origin, so the null case is on the board too.
      r.OriginElement = i % 3 ? regions->FindByID(300 + i % 7) : nullptr;
      r.SetTagsText(QStringLiteral("18:%1,18:%2").arg(i % 60).arg(i % 7));
      // Ages run in half-hour steps from 0 to 99.5 hours, so a cut-off of 48 hours splits the
      // board about in half.
      r.Date = std::int32_t(kNow - (i % 200) * 1800);
      r.Lifetime = 30 * 86400;
      r.Price = 9000 + i % 500;
      r.CurrencyPrice = 100 + i % 50;
      r.Comment = QStringLiteral("Самовывоз, элеватор %1").arg(i % 300);
      r.Values.Add(std::make_unique<TKeyValue>(keys.Items(0), 10.0 + (i % 60) / 10.0,
                                               QString::number(10.0 + (i % 60) / 10.0)));
      r.Values.Add(std::make_unique<TKeyValue>(keys.Items(1), QStringLiteral("c%1").arg(i % 5),
                                               QStringLiteral("Класс %1").arg(i % 5)));
      r.SetStatus(rsActive);
      batch.Items.push_back({std::move(request), 0, 0, 0});
    }
    terminal.TakeBatch(std::move(batch));
    all.reserve(kRows);
    // Plain pointers to requests handed over with the batch: they are good only while the terminal
    // keeps those requests.
    for (int i = 0; i < terminal.RequestCount(); ++i) all.push_back(terminal.GetRequest(i));
  }

  TElementList Elements(std::int32_t catalog, std::int32_t first, int count, int step = 1) {
    TElementList list;
    // The last id, first + (count - 1) * step, must still be in the catalog: 100, 13, 3 ends at
    // firm 136 of 100 to 139.
    for (int i = 0; i < count; ++i)
      list.Add(client.GetOrCreateCatalog(catalog)->FindByID(first + i * step));
    return list;
  }

  // Members are destroyed in reverse order: the terminal, whose rows point at keys and catalog
  // elements, goes before keys and client.
  QTemporaryDir dir;
  TBaseCatalogClient client;
  UnitKeyValue::TKeyList keys{true};
  BenchTerminal terminal;
  std::vector<TBaseRequest *> all;
};

Board &TheBoard() {
  // Static because QCoreApplication keeps references to argc and argv for its whole life. The
  // application is made before the board, so it also outlives it.
  static int argc = 1;
  static char name[] = "TarskFilterBench";
  static char *argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  static Board board;
  return board;
}

// Half the products, a third of the firms, the last two days, both areas' rouble limits,
// protein from 12 and two of five classes: about 1% of the board passes.
TTarskFilters CombinedSet(Board &board) {
  TTarskFilters filters;
  // Products 4000, 4002 and so on to 4088: the rows with an even i, as i % 90 keeps the parity of
  // i.
  filters.SetElements(kTarskTagProducts, board.Elements(cidTarskProducts, 4000, 45, 2));
  filters.SetElements(kTarskTagUsers, board.Elements(cidOrgs, 100, 13, 3));
  filters.SetElements(kTarskTagRegions, board.Elements(cidRegions, 300, 40));
  // Bases 0 to 29: a row's first tag, i % 60, is among them half the time, its second, i % 7, in
  // every row.
  filters.SetElements(kTarskTagBases, board.Elements(cidTarskBasises, 0, 30));
  filters.SetAgeCutOff(TarskAgeCutOff(48, kNow));
  filters.AddPriceLimit(kTarskAreaBuy, kTarskPriceRouble, 9100);
  filters.AddPriceLimit(kTarskAreaSale, kTarskPriceRouble, 9400);
  // Protein is 10.0 + (i % 60) / 10, so 12.0 is reached at i % 60 = 20 and two thirds of the rows
  // have at least that.
  filters.AddProperty({board.keys.Items(0), TTarskPropertyCondition::TKind::Interval, 12.0, {}, {}, {}});
  filters.AddProperty({board.keys.Items(1), TTarskPropertyCondition::TKind::DropList, {}, {}, {},
                       {QStringLiteral("c1"), QStringLiteral("c3")}});
  return filters;
}

void Run(benchmark::State &state, const TTarskFilters &filters) {
  Board &board = TheBoard();
  size_t passed = 0;
  for (auto _ : state) {
    // Apply shrinks the list it is given, so each iteration needs a fresh copy; without it the
    // second would filter only what the first had left.
    std::vector<TBaseRequest *> list = board.all;
    filters.Apply(list);
    passed = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["requests"] = double(board.all.size());
  state.counters["passed"] = double(passed);
}

void BM_CombinedSet(benchmark::State &state) {
  Run(state, CombinedSet(TheBoard()));
}

void BM_CombinedSetWithSearch(benchmark::State &state) {
  TTarskFilters filters = CombinedSet(TheBoard());
  // The comments have the word in lower case, so a match depends on ignoring case. Of the elevator
  // numbers 0 to 299, eleven begin with 29: 29 itself and 290 to 299.
  filters.SetSearch(QStringLiteral("ЭЛЕВАТОР 29"));
  Run(state, filters);
}

// The worst case of the search: every request read, none passing.
void BM_SearchEveryRequest(benchmark::State &state) {
  TTarskFilters filters;
  // No name or comment on the board holds this word, and with no other filter set nothing narrows
  // the list before the search.
  filters.SetSearch(QStringLiteral("рожь"));
  Run(state, filters);
}

BENCHMARK(BM_CombinedSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CombinedSetWithSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchEveryRequest)->Unit(benchmark::kMillisecond);

}  // namespace
