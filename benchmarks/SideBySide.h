// A figure beside its anchor in the same run: the program's way of a task and plain code
// doing the same work on the same bytes, timed in turns (so that a busy moment of the
// machine falls on both alike), their medians and the ratio reported as counters.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// How the goal reads: a time at most `Goal` x the anchor's, or a speed at least `Goal` x
// the anchor's (the codecs).
enum class TGoal { TimeAtMost, SpeedAtLeast };

struct TSideBySide {
  // goal 0: a figure for scale, with no goal of its own.
  TSideBySide(TGoal kind, double goal) : Kind(kind), Goal(goal) {}

  TGoal Kind;
  double Goal;
  std::vector<double> AnchorMs, ProgramMs;  // one entry a turn, in ms or the caller's unit

  // Program time / anchor time for a time goal, anchor time / program time for a speed
  // goal: either way the figure the goal names.
  double Ratio() const {
    const double anchor = std::max(Median(AnchorMs), 1e-9);
    const double program = std::max(Median(ProgramMs), 1e-9);
    return Kind == TGoal::TimeAtMost ? program / anchor : anchor / program;
  }
  bool Met() const { return Kind == TGoal::TimeAtMost ? Ratio() <= Goal : Ratio() >= Goal; }

  // Counters and a label a reader of the console takes in at once.
  void Report(benchmark::State &state, const char *unit = "ms", double scale = 1.0) const {
    state.counters["anchor_" + std::string(unit)] = Median(AnchorMs) * scale;
    state.counters["program_" + std::string(unit)] = Median(ProgramMs) * scale;
    state.counters["ratio"] = Ratio();
    if (Goal <= 0) {
      state.SetLabel("x anchor " + std::to_string(Ratio()).substr(0, 5) + ", for scale");
      return;
    }
    state.counters["goal"] = Goal;
    state.counters["met"] = Met() ? 1 : 0;
    state.SetLabel(std::string(Kind == TGoal::TimeAtMost ? "time" : "speed") + " x anchor " +
                   std::to_string(Ratio()).substr(0, 5) +
                   (Kind == TGoal::TimeAtMost ? ", goal <= " : ", goal >= ") +
                   std::to_string(Goal).substr(0, 4) + (Met() ? ": met" : ": NOT met"));
  }
};

template <class Work>
double TimeMs(Work &&work, int repeat = 1) {
  const auto start = Clock::now();
  for (int i = 0; i < repeat; ++i) work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / repeat;
}

// Every iteration times `repeat` runs of the anchor, then as many of the program; the
// iteration's time is the program's (for UseManualTime).
template <class Anchor, class Program>
void RunSideBySide(benchmark::State &state, TSideBySide &figures, Anchor &&anchor,
                   Program &&program, int repeat = 1) {
  anchor();  // warm: caches, first allocations
  program();
  for (auto _ : state) {
    figures.AnchorMs.push_back(TimeMs(anchor, repeat));
    const double ms = TimeMs(program, repeat);
    figures.ProgramMs.push_back(ms);
    state.SetIterationTime(ms / 1e3);
  }
}

}  // namespace bench
