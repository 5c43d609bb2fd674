// A board fetched whole, as a first subscription gets it: 10,000 notices in one fetch
// answer, stored by the forum worker in one pass (each body read, its text brought to
// the stored form, every value bound, the highest numbers kept, one transaction), beside
// the same rows inserted straight through SQLite's C API in one transaction: the floor
// the worker is measured against. The goal is at least 0.7 of the plain rate.
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <vector>

#include "connection/UnitOvantMsgStream.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"
#include "forums/UnitForumRecords.h"
#include "forums/UnitForumThread.h"
#include "tests/peers/MessageServerPeer.h"

namespace {

constexpr int kNotices = 10000;
constexpr std::int32_t kForum = 1;
constexpr std::int32_t kOwnUser = 10000;
constexpr std::int32_t kFirstDate = 1700000000;
const std::int32_t kBoardWord = MakeMsgType(4101, mbBoard);

QCoreApplication &App() {
  static int argc = 1;
  static char name[] = "ForumStoreBench";
  static char *argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);  // the worker hands each pass back through it
  return app;
}

QString Subject(int i) { return QStringLiteral("Пшеница 3 класса, партия %1").arg(i); }
QString Body(int i) {
  return QStringLiteral(
             "[b]Продам пшеницу 3 класса[/b], %1 т.\r\nКлейковина 24%, влажность 13%.\r\n"
             "[list][*]склад: г. Омск[*]отгрузка: ж/д и авто[*]цена: 14 200 руб./т с НДС[/list]\r\n"
             "[url=https://sibzerno.example/lot/%1]Подробнее о партии[/url]")
      .arg(i);
}

// The fetch answer as the connection leaves it: the records one after another.
QByteArray FetchAnswer() {
  QByteArray answer;
  for (int i = 0; i < kNotices; ++i) {
    TNoticeBody notice;
    notice.Kind = i % 50 == 0 ? bkImportantNotice : bkNotice;
    notice.ForumId = kForum;
    notice.Subject = WideToAnsi1251(Subject(i));
    notice.Body = WideToAnsi1251(Body(i));
    const QByteArray body = PeerUnits::MessageBody(PeerUnits::Message{
        1, i + 1, 20001 + i % 11, kBoardWord, kFirstDate + i * 60, -1, BuildNoticeBody(notice)});
    AppendInt32(answer, std::int32_t(body.size()));
    answer += body;
  }
  return answer;
}

// A new history database, as the program makes it, in write-ahead mode.
bool NewHistory(const QString &file, benchmark::State &state) {
  TADOSimpleBridge db(file);
  db.SetScriptResource(QStringLiteral("SQL_HISTORY"));
  if (!db.Open() || !UseWriteAheadLog(db)) {
    state.SkipWithError(db.LastError().toStdString().c_str());
    return false;
  }
  return true;
}

void BM_ForumWorkerStoresAFetchedBoard(benchmark::State &state) {
  App();
  const QByteArray answer = FetchAnswer();
  QTemporaryDir dir;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString file = dir.filePath(QStringLiteral("worker%1.mdb").arg(round++));
    if (!NewHistory(file, state)) return;
    TForumThread worker(file, kOwnUser);
    int stored = -1;
    worker.OnPassDone = [&](const TForumPassResult &r) { stored = r.Stored; };
    worker.start();
    while (!worker.Opened()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    auto job = std::make_unique<TCustomShortMsgJob>(cmdGetInfoT, QByteArray());
    job->Result = answer;
    state.ResumeTiming();
    worker.AddJob(std::move(job));
    while (stored < 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    state.PauseTiming();
    if (stored != kNotices) state.SkipWithError("not every notice stored");
    worker.Stop();
    worker.wait();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kNotices);
}

constexpr char kInsert[] =
    "INSERT INTO FORUM_MESGLIST (MSG_SERID, MSG_NUMID, MSG_DATE_BEG, MSG_DATE_MOD, MSG_TTL, "
    "MSG_STATUS, MSG_PRIORITY, MSG_FLAG_NEW, SENDER_ID, PARENT_SERID, PARENT_NUMID, "
    "MSG_SEBJECT, MSG_CONTENT, FORUM_ID, ROOT_SERID, ROOT_NUMID, INCREMENT_ID) "
    "VALUES (?, ?, ?, ?, ?, 0, ?, 1, ?, 0, 0, ?, ?, ?, 0, 0, ?)";

// The same rows, their text ready, into the same table of the same kind of file.
void BM_PlainSqliteInsertOfTheSameRows(benchmark::State &state) {
  App();
  std::vector<QByteArray> subjects, bodies;
  for (int i = 0; i < kNotices; ++i) {
    subjects.push_back(Subject(i).toUtf8());
    bodies.push_back(Body(i).toUtf8());
  }
  QTemporaryDir dir;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString file = dir.filePath(QStringLiteral("plain%1.mdb").arg(round++));
    if (!NewHistory(file, state)) return;
    sqlite3 *db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    state.ResumeTiming();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
    for (int i = 0; i < kNotices; ++i) {
      sqlite3_bind_int(insert, 1, 1);
      sqlite3_bind_int(insert, 2, i + 1);
      sqlite3_bind_int(insert, 3, kFirstDate + i * 60);
      sqlite3_bind_int(insert, 4, kFirstDate + i * 60);
      sqlite3_bind_int(insert, 5, -1);
      sqlite3_bind_int(insert, 6, i % 50 == 0 ? 1 : 0);
      sqlite3_bind_int(insert, 7, 20001 + i % 11);
      sqlite3_bind_text(insert, 8, subjects[i].constData(), int(subjects[i].size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 9, bodies[i].constData(), int(bodies[i].size()), SQLITE_STATIC);
      sqlite3_bind_int(insert, 10, kForum);
      sqlite3_bind_int(insert, 11, i + 1);
      if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert failed");
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) state.SkipWithError("commit failed");
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kNotices);
}

}  // namespace

// Wall time: the worker's pass runs on a thread of its own.
BENCHMARK(BM_ForumWorkerStoresAFetchedBoard)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_PlainSqliteInsertOfTheSameRows)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
