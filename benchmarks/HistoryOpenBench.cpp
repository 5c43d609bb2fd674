// The open of a long-used history (FilledHistory.h), each open a
// whole process: the program's way (the sign-in's open, migration and the newest page of
// one conversation) against its anchor, plain SQLite opening the same file and reading the
// same page. Both run pinned to one CPU, alternating, on a warm file; the bench reports
// their medians and the ratio, for the open after a clean end (the file read whole later,
// in the background) and for the open that reads it whole at once.
// Target: the open after a clean end within 1.5 x its anchor.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "benchmarks/BenchProcess.h"
#include "benchmarks/FilledHistory.h"
#include "benchmarks/SideBySide.h"
#include "benchmarks/programs/HistoryNewestPage.h"
#include "core/SDK/UnitIniFile.h"
#include "core/base/UnitDbBridges.h"
#include "messenger/UnitMsgController.h"
#include "messenger/UnitUserHistoryDatabase.h"

namespace {

using bench::Clock;
using bench::RunProcess;
using bench::TRun;

// One filled history for the run, closed (its log folded into the file) before any open.
// OVANT_BENCH_HISTORY names a file to keep it in and to take it from on the next run
// (filling takes longer than the bench). The sign-in's open finds a user's history by its
// name in the settings' folder, so the file must be called "history.mdb" there.
struct FilledHistory {
  FilledHistory()
      : file(qEnvironmentVariable("OVANT_BENCH_HISTORY",
                                  dir.filePath(QStringLiteral("history.mdb")))) {
    if (QFileInfo(file).fileName() != QLatin1String("history.mdb")) {
      std::fprintf(stderr, "OVANT_BENCH_HISTORY must name a file called history.mdb\n");
      return;
    }
    if (QFileInfo::exists(file)) {
      ok = true;
      return;
    }
    TADOSimpleBridge database(file);
    database.SetScriptResource(QStringLiteral("SQL_HISTORY"));
    if (!database.Open()) return;
    UserHistoryDatabase::UseWriteAheadLog(database);
    UserHistoryDatabase::MigrateUserDatabase(database);
    TMsgController controller(nullptr);
    controller.SetDatabase(&database);
    FillHistory(controller, database);
    controller.SetDatabase(nullptr);
    ok = true;
  }
  QTemporaryDir dir;
  QString file;
  bool ok = false;
};

FilledHistory &History() {
  static int argc = 1;
  static char name[] = "HistoryOpenBench";
  static char *argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  static FilledHistory history;
  return history;
}

// The history's file, pinned and warm (the file in the cache, the programs' libraries
// loaded once); empty, with the bench skipped, when no history was made.
QByteArray WarmHistoryFile(benchmark::State &state, const QList<QByteArray> &programArgs = {}) {
  FilledHistory &history = History();
  if (!history.ok) {
    state.SkipWithError("no history made");
    return {};
  }
  bench::PinToOneCpu();
  const QByteArray file = history.file.toLocal8Bit();
  (void)RunProcess(OVANT_HISTORY_ANCHOR, {file});
  (void)RunProcess(OVANT_HISTORY_PROGRAM, QList<QByteArray>{file} + programArgs);
  return file;
}

void OpenAgainstAnchor(benchmark::State &state, bool whole) {
  QList<QByteArray> programArgs;
  if (whole) programArgs << "--whole";
  const QByteArray file = WarmHistoryFile(state, programArgs);
  if (file.isEmpty()) return;
  programArgs.prepend(file);
  bench::TSideBySide figures{bench::TGoal::TimeAtMost, whole ? 0.0 : 1.5};
  bench::TSideBySide cpu{bench::TGoal::TimeAtMost, 0.0};
  for (auto _ : state) {
    const TRun anchor = RunProcess(OVANT_HISTORY_ANCHOR, {file});
    const TRun program = RunProcess(OVANT_HISTORY_PROGRAM, programArgs);
    if (anchor.Seconds < 0 || program.Seconds < 0) {
      state.SkipWithError("an open failed");
      return;
    }
    figures.AnchorMs.push_back(anchor.Seconds * 1e3);
    figures.ProgramMs.push_back(program.Seconds * 1e3);
    cpu.AnchorMs.push_back(anchor.CpuSeconds * 1e3);
    cpu.ProgramMs.push_back(program.CpuSeconds * 1e3);
    state.SetIterationTime(program.Seconds);
  }
  figures.Report(state);
  // The processes' own CPU time: what a loaded machine's waits do not blur.
  state.counters["cpu_ratio"] = cpu.Ratio();
}

// The same two opens inside this process, without the start of a process: the store's
// own part of the cost.
void BM_HistoryOpenInProcess(benchmark::State &state) {
  FilledHistory &history = History();
  if (!history.ok) {
    state.SkipWithError("no history made");
    return;
  }
  SetSettingsFilePath(QFileInfo(history.file).absolutePath() + QStringLiteral("/profile.ini"));
  const QByteArray file = history.file.toLocal8Bit();
  bench::TSideBySide figures{bench::TGoal::TimeAtMost, 0.0};
  for (auto _ : state) {
    auto start = Clock::now();
    int rows = PlainSqliteNewestPage(file.constData());
    figures.AnchorMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());

    start = Clock::now();
    {
      UserHistoryDatabase store;
      store.OnTerminate = nullptr;
      store.SetOpenDatabaseChecked([](TADOSimpleBridge &bridge, const QString &) {
        bridge.SetWholeFileCheck(false);
        return bridge.Open();
      });
      store.OpenUserDatabase(45001);
      TBridgeSelect newest(store.Bridge());
      newest.Open(QString::fromLatin1(kNewestPageSql), {kNewestPageContact});
      for (; !newest.Eof(); newest.Next()) ++rows;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    figures.ProgramMs.push_back(ms);
    state.SetIterationTime(ms / 1e3);
    if (rows != 100) {
      state.SkipWithError("not two full pages");
      return;
    }
  }
  figures.Report(state);
}

// For scale: what each process costs before its work ("--floor": the anchor with SQLite
// loaded, the program with Qt Core loaded and its application object made), beside the two
// opens. bound: the ratio the program would have if its open and page cost exactly what
// plain SQLite's do, i.e. (program floor + anchor - anchor floor) / anchor; a goal below it
// is out of reach of any program that loads Qt Core and makes an application object.
void BM_HistoryOpenProcessFloors(benchmark::State &state) {
  const QByteArray file = WarmHistoryFile(state);
  if (file.isEmpty()) return;
  const QByteArray floor = "--floor";
  std::vector<double> anchorFloor, programFloor, anchor, program;
  for (auto _ : state) {
    const TRun runs[] = {
        RunProcess(OVANT_HISTORY_ANCHOR, {floor}), RunProcess(OVANT_HISTORY_PROGRAM, {floor}),
        RunProcess(OVANT_HISTORY_ANCHOR, {file}), RunProcess(OVANT_HISTORY_PROGRAM, {file})};
    for (const TRun &run : runs) {
      if (run.Seconds < 0) {
        state.SkipWithError("a process failed");
        return;
      }
    }
    anchorFloor.push_back(runs[0].Seconds * 1e3);
    programFloor.push_back(runs[1].Seconds * 1e3);
    anchor.push_back(runs[2].Seconds * 1e3);
    program.push_back(runs[3].Seconds * 1e3);
    state.SetIterationTime(runs[1].Seconds);
  }
  using bench::Median;
  const double anchorMs = Median(anchor);
  state.counters["anchor_floor_ms"] = Median(anchorFloor);
  state.counters["program_floor_ms"] = Median(programFloor);
  state.counters["anchor_ms"] = anchorMs;
  state.counters["program_ms"] = Median(program);
  state.counters["ratio"] = Median(program) / anchorMs;
  state.counters["bound"] = (Median(programFloor) + anchorMs - Median(anchorFloor)) / anchorMs;
  state.SetLabel("for scale");
}

void BM_HistoryOpenAfterCleanEnd(benchmark::State &state) {
  OpenAgainstAnchor(state, false);
}

void BM_HistoryOpenReadingTheFileWhole(benchmark::State &state) {
  OpenAgainstAnchor(state, true);
}

}  // namespace

BENCHMARK(BM_HistoryOpenInProcess)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryOpenProcessFloors)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryOpenAfterCleanEnd)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryOpenReadingTheFileWhole)
    ->Iterations(11)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
