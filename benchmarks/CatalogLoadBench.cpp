// Loading a directory of 100,000 elements with 200,000 links from the store into the
// model, beside reading the same rows with sqlite3 alone; and one batch of 10,000
// changes parsed, merged, written and applied.
// Target: the load within 1.5 x the plain read.
#include "benchmarks/SideBySide.h"
#include "catalogs/UnitCatalogClient.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

// The three counts add up to the 100,000 elements of the bench. The identifiers in each catalog
// run from 1 to its count without gaps, and the link formulas, the change message and the final
// count check all rely on that.
constexpr int kRegions = 10000;
constexpr int kOrgs = 30000;
constexpr int kUsers = 60000;

// QString::arg replaces every copy of the lowest marker at once, so two calls fill four places:
// for i = 5 both %1 become 5 and both %2 become 1000005.
QString Content(int i) {
  return QStringLiteral(
             "<fio>Сотрудник номер %1</fio><email>u%1@example.org</email>"
             "<cellular>8 913 %2</cellular><user_phone>%2</user_phone>")
      .arg(i)
      .arg(1000000 + i);
}

// One store for the whole program, built once through the bridge.
class TBenchStore {
 public:
  // All rows go in as one batch. The client is local to the constructor, so it has ended before a
  // bench opens the finished file.
  TBenchStore() {
    TBaseCatalogClient client;
    client.SetDataFolder(dir_.path());
    client.Bridge().Open();
    TADOSimpleBridge &b = client.Bridge();
    b.BeginBatch();
    const QString element = QStringLiteral(
        "INSERT INTO ELEMENTS (EL_CAT_ID, EL_ID, EL_NAME, EL_DATE, EL_CONTENT, EL_STATE) VALUES "
        "(?, ?, ?, 1000, ?, 0)");
    const QString link = QStringLiteral(
        "INSERT INTO LINKS (LINK_CAT_ID_1, LINK_EL_ID_1, LINK_CAT_ID_2, LINK_EL_ID_2, LINK_TAG) "
        "VALUES (?, ?, ?, ?, ?)");
    // The phone rows the store derives from these contents: two for each person and firm.
    const QString phone = QStringLiteral(
        "INSERT INTO PHONES (PH_IID, PH_ELID, PH_CATID, PH_TYPE, PH_DELST, PH_NUMB, PH_NUMB7) "
        "VALUES (?, ?, ?, ?, 0, ?, ?)");
    // The number must stay the one Content() writes for the same i. For i = 5 the rows hold
    // 89131000005 and 1000005, both with 1000005 in PH_NUMB7; the first value, 0 or 1, tells the
    // two rows apart.
    auto phones = [&](int cat, int i) {
      const QString number = QString::number(1000000 + i);
      b.ExecuteCount(phone, {0, i, cat, 3, QStringLiteral("8913") + number, number});
      b.ExecuteCount(phone, {1, i, cat, 4, number, number});
    };
    for (int cat : {1, 2, 3})
      b.ExecuteCount(QStringLiteral("INSERT INTO CATALOGS (CAT_ID, CAT_NAME) VALUES (?, ?)"),
                     {cat, QString::number(cat)});
    for (int i = 1; i <= kRegions; ++i) {
      b.ExecuteCount(element, {3, i, QStringLiteral("Регион %1").arg(i), QString()});
      // The first 100 regions get no parent and the rest hang under them: region 250 goes under
      // 250 % 100 + 1 = 51. No region can become its own ancestor.
      if (i > 100) b.ExecuteCount(link, {3, i % 100 + 1, 3, i, 1});
    }
    for (int i = 1; i <= kOrgs; ++i) {
      b.ExecuteCount(element, {1, i, QStringLiteral("Организация %1").arg(i), Content(i)});
      phones(1, i);
      b.ExecuteCount(link, {3, i % kRegions + 1, 1, i, 1});
      // The second region never equals the first, which would repeat a pair: that needs 6i + 1 to
      // divide by 10,000, and it is odd. Firm 5 gets regions 6 and 37.
      b.ExecuteCount(link, {3, (i * 7 + 1) % kRegions + 1, 1, i, 0});
    }
    for (int i = 1; i <= kUsers; ++i) {
      b.ExecuteCount(element, {2, i, QStringLiteral("Пользователь %1").arg(i), Content(i)});
      phones(2, i);
      b.ExecuteCount(link, {1, i % kOrgs + 1, 2, i, 1});
      b.ExecuteCount(link, {3, i % kRegions + 1, 2, i, 0});
      // The limit brings the links to 200,000: 9,900 between regions, 60,000 for firms, 120,000
      // from the two lines above and 10,100 here.
      if (i <= 10100) b.ExecuteCount(link, {1, (i * 13 + 1) % kOrgs + 1, 2, i, 0});
    }
    b.EndBatch();
  }
  QString Folder() const { return dir_.path(); }
  QString File() const { return dir_.filePath(QStringLiteral("OvantCatalog.mdb")); }

 private:
  QTemporaryDir dir_;
};

// Built at the first call, whichever bench makes it, and kept until the program exits, when its
// temporary directory goes too.
TBenchStore &Store() {
  static TBenchStore store;
  return store;
}

std::unique_ptr<TBaseCatalogClient> OpenClient(const QString &folder) {
  auto client = std::make_unique<TBaseCatalogClient>();
  client->SetDataFolder(folder);
  client->Bridge().Open();
  return client;
}

// The same rows and columns as the load, read with sqlite3 and nothing else: each text
// made the QString that the model keeps.
std::int64_t PlainRead(const QByteArray &file) {
  sqlite3 *db = nullptr;
  sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  std::int64_t sum = 0;
  // Both queries return five columns, so one loop reads either. Their catalog lists match the
  // arguments of LoadCatalogs() in the benches; change them together or the two sides read
  // different rows.
  for (const char *sql :
       {"SELECT EL_CAT_ID, EL_ID, EL_NAME, EL_CONTENT, EL_STATE FROM ELEMENTS WHERE EL_CAT_ID "
        "IN (1, 2, 3) ORDER BY EL_CAT_ID, EL_ID",
        "SELECT LINK_CAT_ID_1, LINK_EL_ID_1, LINK_CAT_ID_2, LINK_EL_ID_2, LINK_TAG FROM LINKS "
        "WHERE LINK_CAT_ID_1 IN (1, 3) AND LINK_CAT_ID_2 IN (1, 2, 3)"}) {
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int c = 0; c < 5; ++c) {
        if (sqlite3_column_type(statement, c) == SQLITE_TEXT) {
          const QString text = QString::fromUtf8(
              reinterpret_cast<const char *>(sqlite3_column_text(statement, c)),
              sqlite3_column_bytes(statement, c));
          sum += text.size();
        } else {
          // A NULL lands here as well, and sqlite3 returns it as 0.
          sum += sqlite3_column_int(statement, c);
        }
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return sum;
}

// The program's load (the store opened as after a clean end, the file read whole later
// in the background; every element and link into the model) beside the plain read.
void BM_LoadCatalogsAgainstPlainRead(benchmark::State &state) {
  // Asking for the folder here builds the store before any measurement starts.
  const QString folder = Store().Folder();
  const QByteArray file = QFile::encodeName(Store().File());
  std::unique_ptr<TBaseCatalogClient> client;
  std::int64_t sum = 0;
  double openMs = 0;  // of the load's time, the store's open
  // The client is declared outside the lambda so that the model outlives the timed call and can be
  // counted and destroyed off the clock.
  const auto load = [&] {
    openMs += bench::TimeMs([&] {
      client = std::make_unique<TBaseCatalogClient>();
      client->SetDataFolder(folder);
      client->Bridge().SetWholeFileCheck(false);
      client->Bridge().Open();
    });
    client->LoadCatalogs({1, 3}, {1, 2, 3}, {1, 2, 3});
  };
  bench::TSideBySide figures{bench::TGoal::TimeAtMost, 1.5};
  for (auto _ : state) {
    figures.AnchorMs.push_back(bench::TimeMs([&] { sum += PlainRead(file); }));
    const double ms = bench::TimeMs(load);
    figures.ProgramMs.push_back(ms);
    state.SetIterationTime(ms / 1e3);
    // A load that lost users would look fast, so it stops the bench instead of giving a figure.
    if (client->GetCatalog(cidUsers)->Count() != kUsers) {
      state.SkipWithError("elements missing");
      return;
    }
    client.reset();  // a model's end is not the load's
  }
  benchmark::DoNotOptimize(sum);
  figures.Report(state);
  state.counters["open_ms"] = openMs / double(state.iterations());
  state.counters["elements"] = kRegions + kOrgs + kUsers;
}

QByteArray ChangeMessage() {
  // A record is the operation, the table, the body's length in two bytes, low byte first, and the
  // body, which therefore must stay under 65,536 bytes.
  auto put = [](QByteArray &text, std::uint8_t op, std::uint8_t table, const QByteArray &body) {
    text += char(op);
    text += char(table);
    text += char(body.size() & 0xFF);
    text += char(body.size() >> 8);
    text += body;
  };
  // Low byte first: 60001 (0xEA61) becomes 61 EA 00 00. The unsigned cast keeps the sign out of
  // the shift.
  auto i32 = [](std::int32_t v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char((std::uint32_t(v) >> (8 * i)) & 0xFF);
    return b;
  };
  // Both lengths come before both texts and count 1251 bytes, one per character.
  auto texts = [&](const QString &name, const QString &content) {
    const QByteArray n = WideToAnsi1251(name), c = WideToAnsi1251(content);
    return i32(std::int32_t(n.size())) + i32(std::int32_t(c.size())) + n + c;
  };
  QByteArray text("HDR!");
  // The identifiers run 1, 16, 31 up to 59,986, so each update hits a different existing user.
  for (int i = 0; i < 4000; ++i)  // updates spread over the users
    put(text, 2, 2,
        i32(i * 15 + 1) + i32(2) + texts(QStringLiteral("Изменён %1").arg(i), Content(i)));
  for (int i = 0; i < 3000; ++i)  // new people
    put(text, 1, 2,
        i32(kUsers + 1 + i) + i32(2) + texts(QStringLiteral("Новый %1").arg(i), Content(i)));
  // Only the first 2,000 of the 3,000 new people get a place, in firms 1 to 2,000.
  for (int i = 0; i < 2000; ++i)  // their places
    put(text, 1, 3, i32(i + 1) + i32(1) + i32(kUsers + 1 + i) + i32(2) + i32(1));
  // Users 60,000 down to 59,001 go. Of these, 66 were also updated above (59,011 to 59,986), so
  // the merge meets both kinds of change for one element.
  for (int i = 0; i < 1000; ++i)  // deletions
    put(text, 3, 2, i32(kUsers - i) + i32(2));
  return text;
}

// Each iteration works on its own copy of the file, since the batch writes to it; the shared store
// stays as built for the next iteration and the other bench.
void BM_ApplyTenThousandChanges(benchmark::State &state) {
  const QByteArray message = ChangeMessage();
  double parseMs = 0, writeMs = 0, applyMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir copy;
    QFile::copy(Store().File(), copy.filePath(QStringLiteral("OvantCatalog.mdb")));
    auto client = OpenClient(copy.path());
    client->LoadCatalogs({1, 3}, {1, 2, 3}, {1, 2, 3});
    state.ResumeTiming();

    QElapsedTimer phase;
    phase.start();
    client->ParseChangeMessage(1, 1, message.size(), message, 1001, 2000);
    client->MergeRecords();
    // restart() returns the elapsed whole milliseconds and starts the next phase, so no time falls
    // between phases.
    parseMs += phase.restart();
    int written = 0;
    QStringList errors;
    client->WriteMergedRecords(written, errors);
    writeMs += phase.restart();
    client->BeginUpdateAll();
    client->ApplyChanges(client->ApplyList());
    client->EndUpdateAll();
    // Comes last because ApplyList() is still read by the step above.
    client->ClearRecords();
    applyMs += phase.elapsed();
    benchmark::DoNotOptimize(written);

    state.PauseTiming();
    client.reset();
    state.ResumeTiming();
  }
  // Where the time goes, per batch.
  const double n = double(state.iterations());
  state.counters["parse_merge_ms"] = parseMs / n;
  state.counters["write_ms"] = writeMs / n;
  state.counters["apply_ms"] = applyMs / n;
}

}  // namespace

// Manual time is needed because an iteration also runs the plain read; only the load's own time is
// handed to the library.
BENCHMARK(BM_LoadCatalogsAgainstPlainRead)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyTenThousandChanges)->Unit(benchmark::kMillisecond)->Iterations(3);
