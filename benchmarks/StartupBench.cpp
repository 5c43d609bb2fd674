// The start to the login form, offscreen, each start a whole process: the program's own
// start-up (its start sequence and main form, to the first show of the login form)
// against a bare Qt program showing one window. Both run pinned to one CPU, in turns, on
// warm files (the first start has made the program's data folder); the bench reports
// the medians of the time to the window and of the peak memory, and their ratios; and, for
// scale, the same against the bare program's window with a label and an editable list.
// Target: at most 1.5 x the bare program in both.
#include <benchmark/benchmark.h>

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

#include "benchmarks/BenchProcess.h"
#include "benchmarks/SideBySide.h"

namespace {

// A home of their own for both programs: nothing of this machine's user (settings, a
// running session's bus and secret store) changes what they do.
class TPrivateHome {
 public:
  TPrivateHome() {
    const QString home = dir_.path();
    for (const char *folder : {"/run", "/data", "/config", "/cache"}) QDir().mkpath(home + folder);
    QFile::setPermissions(home + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ExeOwner);
    for (char **variable = environ; *variable; ++variable) {
      const QByteArray entry(*variable);
      static const char *const kReplaced[] = {"HOME=", "XDG_", "DBUS_SESSION_BUS_ADDRESS=",
                                              "QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="};
      bool replaced = false;
      for (const char *prefix : kReplaced) replaced = replaced || entry.startsWith(prefix);
      if (!replaced) entries_ << entry;
    }
    const QByteArray h = QFile::encodeName(home);
    entries_ << "HOME=" + h << "XDG_RUNTIME_DIR=" + h + "/run" << "XDG_DATA_HOME=" + h + "/data"
             << "XDG_CONFIG_HOME=" + h + "/config" << "XDG_CACHE_HOME=" + h + "/cache"
             << "QT_QPA_PLATFORM=offscreen";
    for (QByteArray &entry : entries_) env_.push_back(entry.data());
    env_.push_back(nullptr);
    const QByteArray data = h + "/data/ovantcenter";
    QDir().mkpath(QFile::decodeName(data));
    programArgs_ << "-DBPATH=" + data << "-INIPATH=" + data + "/ovant-center.ini";
  }
  char *const *Environment() const { return env_.data(); }
  const QList<QByteArray> &ProgramArgs() const { return programArgs_; }

 private:
  QTemporaryDir dir_;
  QByteArrayList entries_;
  std::vector<char *> env_;
  QList<QByteArray> programArgs_;
};

// The program's start (or, with textWindow, the anchor's window with text in its place)
// against the anchor started with those arguments; the time's goal none (0) when the
// figure is for scale only.
void StartAgainstAnchor(benchmark::State &state, const QList<QByteArray> &anchorArgs,
                        double timeGoal, bool textWindow = false) {
  bench::PinToOneCpu();
  TPrivateHome home;
  const auto anchor = [&] {
    return bench::RunProcess(OVANT_START_ANCHOR, anchorArgs, true, home.Environment());
  };
  const auto program = [&] {
    if (textWindow)
      return bench::RunProcess(OVANT_START_ANCHOR, {"--text"}, true, home.Environment());
    return bench::RunProcess(OVANT_START_PROGRAM, home.ProgramArgs(), true, home.Environment());
  };
  // Warm: the libraries in the cache, the program's data folder made by a first start.
  for (int i = 0; i < 2; ++i) {
    if (anchor().LineSeconds < 0 || program().LineSeconds < 0) {
      state.SkipWithError("a start did not show its window");
      return;
    }
  }
  bench::TSideBySide time{bench::TGoal::TimeAtMost, timeGoal};
  bench::TSideBySide memory{bench::TGoal::TimeAtMost, 1.5};
  for (auto _ : state) {
    const bench::TRun a = anchor();
    const bench::TRun p = program();
    if (a.LineSeconds < 0 || p.LineSeconds < 0 || a.Seconds < 0 || p.Seconds < 0) {
      state.SkipWithError("a start did not show its window or did not end cleanly");
      return;
    }
    time.AnchorMs.push_back(a.LineSeconds * 1e3);
    time.ProgramMs.push_back(p.LineSeconds * 1e3);
    memory.AnchorMs.push_back(a.PeakKb / 1024);
    memory.ProgramMs.push_back(p.PeakKb / 1024);
    state.SetIterationTime(p.LineSeconds);
  }
  time.Report(state);
  state.counters["anchor_peak_mb"] = bench::Median(memory.AnchorMs);
  state.counters["program_peak_mb"] = bench::Median(memory.ProgramMs);
  state.counters["memory_ratio"] = memory.Ratio();
  state.counters["memory_met"] = memory.Met() ? 1 : 0;
}

void BM_StartToLoginFormAgainstBareWindow(benchmark::State &state) {
  StartAgainstAnchor(state, {}, 1.5);
}

// For scale: what showing any text costs a start, the font database's first load above
// all, which the bare window never pays.
void BM_StartToLoginFormAgainstWindowWithText(benchmark::State &state) {
  StartAgainstAnchor(state, {"--text"}, 0.0);
}

// For scale: the window with text against the bare one, in place of the program. Any start
// that shows a text pays this; it bounds from below what the first figure can reach.
void BM_WindowWithTextAgainstBareWindow(benchmark::State &state) {
  StartAgainstAnchor(state, {}, 0.0, true);
}

BENCHMARK(BM_StartToLoginFormAgainstBareWindow)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToLoginFormAgainstWindowWithText)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowWithTextAgainstBareWindow)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
