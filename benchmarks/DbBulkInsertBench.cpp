// Bulk insert through one batch, as the catalog receiver writes a large update: rows of a
// catalog-like table with an index, every value bound.
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "core/base/UnitDbBridges.h"

namespace {

// Both benchmarks share one schema, one insert statement and one row formula, so their rates can
// be compared directly. Each iteration creates a new database file while the timer is paused, then
// times building the names, the inserts and the commit. The bridge's destruction and the raw
// connection's close also fall inside the timed part.
constexpr int kRows = 100000;

constexpr char kCreateTable[] =
    "CREATE TABLE ELEMENTS (EL_ID INTEGER NOT NULL, EL_CATID INTEGER NOT NULL, EL_NAME "
    "VARCHAR(255), EL_FLAGS INTEGER, EL_PRIORITY INTEGER, EL_PARENT INTEGER, EL_CONTENT BLOB, "
    "CONSTRAINT ELEMENTSKEYS PRIMARY KEY (EL_ID, EL_CATID))";
constexpr char kCreateIndex[] = "CREATE INDEX ELNAME ON ELEMENTS (EL_NAME)";
// Values are bound by position, so both loops must supply them in this column order.
constexpr char kInsert[] =
    "INSERT INTO ELEMENTS (EL_ID, EL_CATID, EL_NAME, EL_FLAGS, EL_PRIORITY, EL_PARENT, "
    "EL_CONTENT) VALUES (?, ?, ?, ?, ?, ?, ?)";

void BM_BulkInsertThroughBatch(benchmark::State &state) {
  QTemporaryDir dir;
  int round = 0;
  const QString name = QStringLiteral("Элемент каталога с названием средней длины %1");
  for (auto _ : state) {
    state.PauseTiming();
    // The rising number gives each iteration its own file; in a reused one CREATE TABLE would fail
    // because ELEMENTS already exists.
    TADOSimpleBridge bridge(dir.filePath(QStringLiteral("catalog%1.db").arg(round++)));
    if (!bridge.Open() || !bridge.Execute(QLatin1String(kCreateTable), QStringLiteral("create")) ||
        !bridge.Execute(QLatin1String(kCreateIndex), QStringLiteral("index"))) {
      state.SkipWithError(bridge.LastError().toStdString().c_str());
      return;
    }
    const QByteArray content(120, 'x');
    const QString insert = QLatin1String(kInsert);
    state.ResumeTiming();
    bridge.BeginBatch();
    for (int i = 0; i < kRows; ++i) {
      // EL_ID is the loop index, so the primary key never repeats within a file. Row 12345 gets
      // category 17, flags 1, priority 45 and parent 1234.
      bridge.ExecuteCount(insert, {i, i % 23, name.arg(i), i & 7, i % 100, i / 10, content});
    }
    if (!bridge.EndBatch()) state.SkipWithError("commit failed");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The same rows straight through SQLite's C API: the floor the bridge is measured against.
void BM_BulkInsertRawSqlite(benchmark::State &state) {
  QTemporaryDir dir;
  int round = 0;
  const QString name = QStringLiteral("Элемент каталога с названием средней длины %1");
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3 *db = nullptr;
    const QByteArray file = dir.filePath(QStringLiteral("raw%1.db").arg(round++)).toUtf8();
    sqlite3_open(file.constData(), &db);
    sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
    sqlite3_exec(db, kCreateIndex, nullptr, nullptr, nullptr);
    const QByteArray content(120, 'x');
    state.ResumeTiming();
    // Without an open transaction, SQLite would commit after every insert.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
    for (int i = 0; i < kRows; ++i) {
      const QByteArray text = name.arg(i).toUtf8();
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_int(insert, 2, i % 23);
      // SQLITE_TRANSIENT makes SQLite copy the bytes, since the binding outlives text, which is
      // destroyed at the end of each pass.
      sqlite3_bind_text(insert, 3, text.constData(), text.size(), SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 4, i & 7);
      sqlite3_bind_int(insert, 5, i % 100);
      sqlite3_bind_int(insert, 6, i / 10);
      sqlite3_bind_blob(insert, 7, content.constData(), content.size(), SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert failed");
      // A stepped statement must be reset before new values can be bound to it.
      sqlite3_reset(insert);
    }
    // sqlite3_close refuses to close a connection that still has an unfinalized statement.
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      state.SkipWithError("commit failed");
    }
    sqlite3_close(db);
  }
  // Counting rows rather than iterations makes the library report rows per second.
  state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

BENCHMARK(BM_BulkInsertThroughBatch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BulkInsertRawSqlite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
