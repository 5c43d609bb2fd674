// Bulk insert through one batch, as the catalog receiver writes a large update: rows of a
// catalog-like table with an index, every value bound.
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "core/base/UnitDbBridges.h"

namespace {

constexpr int kRows = 100000;

void BM_BulkInsertThroughBatch(benchmark::State &state) {
  QTemporaryDir dir;
  int round = 0;
  const QString name = QStringLiteral("Элемент каталога с названием средней длины %1");
  for (auto _ : state) {
    state.PauseTiming();
    TADOSimpleBridge bridge(dir.filePath(QStringLiteral("catalog%1.db").arg(round++)));
    if (!bridge.Open() ||
        !bridge.Execute(
            QStringLiteral("CREATE TABLE ELEMENTS (EL_ID INTEGER NOT NULL, EL_CATID INTEGER NOT "
                           "NULL, EL_NAME VARCHAR(255), EL_FLAGS INTEGER, EL_PRIORITY INTEGER, "
                           "EL_PARENT INTEGER, EL_CONTENT BLOB, CONSTRAINT ELEMENTSKEYS "
                           "PRIMARY KEY (EL_ID, EL_CATID))"),
            QStringLiteral("create")) ||
        !bridge.Execute(QStringLiteral("CREATE INDEX ELNAME ON ELEMENTS (EL_NAME)"),
                        QStringLiteral("index"))) {
      state.SkipWithError(bridge.LastError().toStdString().c_str());
      return;
    }
    const QByteArray content(120, 'x');
    state.ResumeTiming();
    bridge.BeginBatch();
    for (int i = 0; i < kRows; ++i) {
      bridge.ExecuteCount(
          QStringLiteral("INSERT INTO ELEMENTS (EL_ID, EL_CATID, EL_NAME, EL_FLAGS, EL_PRIORITY, "
                         "EL_PARENT, EL_CONTENT) VALUES (?, ?, ?, ?, ?, ?, ?)"),
          {i, i % 23, name.arg(i), i & 7, i % 100, i / 10, content});
    }
    if (!bridge.EndBatch()) state.SkipWithError("commit failed");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

BENCHMARK(BM_BulkInsertThroughBatch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
