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

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "benchmarks/FilledHistory.h"
#include "benchmarks/programs/HistoryNewestPage.h"
#include "core/SDK/UnitIniFile.h"
#include "core/base/UnitDbBridges.h"
#include "messenger/UnitMsgController.h"
#include "messenger/UnitUserHistoryDatabase.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// One filled history for the run, closed (its log folded into the file) before any open.
// OVANT_BENCH_HISTORY names a file to keep it in and to take it from on the next run
// (filling takes longer than the bench).
struct FilledHistory {
  FilledHistory()
      : file(qEnvironmentVariable("OVANT_BENCH_HISTORY",
                                  dir.filePath(QStringLiteral("history.mdb")))) {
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

struct TRun {
  double Seconds = -1;     // from its start to its end; negative when it failed
  double CpuSeconds = -1;  // user and system time of the process
};

TRun RunProcess(const QByteArray &program, const QList<QByteArray> &args) {
  std::vector<char *> argv{const_cast<char *>(program.constData())};
  for (const QByteArray &arg : args) argv.push_back(const_cast<char *>(arg.constData()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {};
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  const auto cpu = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
  return {seconds, cpu(usage.ru_utime) + cpu(usage.ru_stime)};
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void PinToOneCpu() {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(sched_getcpu(), &set);
  sched_setaffinity(0, sizeof set, &set);  // the children inherit it
}

void OpenAgainstAnchor(benchmark::State &state, bool whole) {
  FilledHistory &history = History();
  if (!history.ok) {
    state.SkipWithError("no history made");
    return;
  }
  PinToOneCpu();
  const QByteArray file = history.file.toLocal8Bit();
  QList<QByteArray> programArgs{file};
  if (whole) programArgs << "--whole";
  // Warm: the file in the cache, the programs' libraries loaded once.
  (void)RunProcess(OVANT_HISTORY_ANCHOR, {file});
  (void)RunProcess(OVANT_HISTORY_PROGRAM, programArgs);
  std::vector<double> anchorMs, programMs, anchorCpuMs, programCpuMs;
  for (auto _ : state) {
    const TRun anchor = RunProcess(OVANT_HISTORY_ANCHOR, {file});
    const TRun program = RunProcess(OVANT_HISTORY_PROGRAM, programArgs);
    if (anchor.Seconds < 0 || program.Seconds < 0) {
      state.SkipWithError("an open failed");
      return;
    }
    anchorMs.push_back(anchor.Seconds * 1e3);
    programMs.push_back(program.Seconds * 1e3);
    anchorCpuMs.push_back(anchor.CpuSeconds * 1e3);
    programCpuMs.push_back(program.CpuSeconds * 1e3);
    state.SetIterationTime(program.Seconds);
  }
  state.counters["anchor_median_ms"] = Median(anchorMs);
  state.counters["program_median_ms"] = Median(programMs);
  state.counters["ratio"] = Median(programMs) / std::max(Median(anchorMs), 1e-3);
  // The processes' own CPU time: what a loaded machine's waits do not blur.
  state.counters["cpu_ratio"] = Median(programCpuMs) / std::max(Median(anchorCpuMs), 1e-3);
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
  std::vector<double> anchorMs, programMs;
  for (auto _ : state) {
    auto start = Clock::now();
    int rows = PlainSqliteNewestPage(file.constData());
    anchorMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());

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
    programMs.push_back(ms);
    state.SetIterationTime(ms / 1e3);
    if (rows != 100) {
      state.SkipWithError("not two full pages");
      return;
    }
  }
  state.counters["anchor_median_ms"] = Median(anchorMs);
  state.counters["program_median_ms"] = Median(programMs);
  state.counters["ratio"] = Median(programMs) / std::max(Median(anchorMs), 1e-3);
}

void BM_HistoryOpenAfterCleanEnd(benchmark::State &state) {
  OpenAgainstAnchor(state, false);
}

void BM_HistoryOpenReadingTheFileWhole(benchmark::State &state) {
  OpenAgainstAnchor(state, true);
}

}  // namespace

BENCHMARK(BM_HistoryOpenInProcess)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryOpenAfterCleanEnd)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryOpenReadingTheFileWhole)
    ->Iterations(11)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
