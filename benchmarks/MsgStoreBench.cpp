// The message store at the size of a long-used installation: 1,000,000 rows in MSGS over
// 1,000 contacts. Reading the newest page of one conversation, and storing one pushed
// message, must stay quick at that size.
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

#include "benchmarks/FilledHistory.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"
#include "messenger/UnitMsgController.h"
#include "messenger/UnitUserHistoryDatabase.h"

namespace {

constexpr int kRows = kHistoryRows;
constexpr int kContacts = kHistoryContacts;
constexpr std::int32_t kFirstDate = kHistoryFirstDate;

// One filled database for every benchmark of the run.
struct FilledStore {
  FilledStore() : database(dir.filePath(QStringLiteral("history.mdb"))), controller(nullptr) {
    database.SetScriptResource(QStringLiteral("SQL_HISTORY"));
    if (!database.Open()) return;
    UserHistoryDatabase::UseWriteAheadLog(database);
    controller.SetDatabase(&database);
    FillHistory(controller, database);
  }
  QTemporaryDir dir;
  TADOSimpleBridge database;
  TMsgController controller;
};

FilledStore &Store() {
  static int argc = 1;
  static char name[] = "MsgStoreBench";
  static char *argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);  // the controller's timers need one
  static FilledStore store;
  return store;
}

void BM_NewestPageOfOneConversation(benchmark::State &state) {
  FilledStore &store = Store();
  const QString sql = QStringLiteral(
      "SELECT MSG_SER_ID, MSG_NUM_ID, USER_ID, MSG_DIRECTION, MSG_DATE, MSG_CONTENT FROM MSGS "
      "WHERE USER_ID=? AND MSG_DIRECTION<6 ORDER BY MSG_DATE DESC, MSG_NUM_ID DESC LIMIT 50");
  int contact = 0;
  for (auto _ : state) {
    TBridgeSelect page(store.database);
    page.Open(sql, {1000 + contact++ % kContacts});
    int rows = 0;
    for (; !page.Eof(); page.Next()) {
      benchmark::DoNotOptimize(page.FieldAsString(5));
      ++rows;
    }
    if (rows != 50) state.SkipWithError("not a full page");
  }
}
BENCHMARK(BM_NewestPageOfOneConversation)->Unit(benchmark::kMillisecond);

void BM_StorePushedMessage(benchmark::State &state) {
  FilledStore &store = Store();
  TRNembJob pushed;
  pushed.ServerId = 2;
  pushed.Peer = 1500;
  pushed.Text = WideToAnsi1251(QStringLiteral("Цена на сегодня, самовывоз из Омска"));
  static std::int32_t number = 0;  // the library runs this body several times
  for (auto _ : state) {
    pushed.Number = ++number;
    pushed.Date = kFirstDate + kRows * 30 + number;
    if (!store.controller.StoreJobMessage(&pushed, false)) state.SkipWithError("not stored");
  }
}
BENCHMARK(BM_StorePushedMessage)->Unit(benchmark::kMicrosecond);

}  // namespace
