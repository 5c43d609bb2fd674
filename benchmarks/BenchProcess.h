// Benches whose figure is a whole process (an open, a start-up): the process started
// with its output to a pipe or to nothing, its wall and CPU time, the moment it reported
// its line, and its peak memory.
#pragma once

#include <QByteArray>
#include <QList>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

extern char **environ;

namespace bench {

struct TRun {
  double Seconds = -1;      // from its start to its end; negative when it failed
  double CpuSeconds = -1;   // user and system time of the process
  double LineSeconds = -1;  // from its start to its first line on standard output
  double PeakKb = 0;        // its largest resident set
};

// awaitLine: the process's standard output to a pipe, read until its first line, and its
// errors to /dev/null; otherwise its standard output to /dev/null. env: its environment
// (null: this process's).
inline TRun RunProcess(const QByteArray &program, const QList<QByteArray> &args,
                       bool awaitLine = false, char *const *env = nullptr) {
  using Clock = std::chrono::steady_clock;
  std::vector<char *> argv{const_cast<char *>(program.constData())};
  for (const QByteArray &arg : args) argv.push_back(const_cast<char *>(arg.constData()));
  argv.push_back(nullptr);
  int out[2] = {-1, -1};
  if (awaitLine && ::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (awaitLine) {
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // A windowed program's platform notes (offscreen: "does not support raise()") would
    // bury the bench's own output.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(),
                                  env ? env : environ);
  posix_spawn_file_actions_destroy(&actions);
  TRun run;
  if (awaitLine) {
    ::close(out[1]);
    char c = 0;
    // Ends at the line, or at the end of its output when it ends without one.
    while (spawned == 0 && ::read(out[0], &c, 1) == 1) {
      if (c == '\n') {
        run.LineSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        break;
      }
    }
  }
  if (spawned != 0) {
    if (awaitLine) ::close(out[0]);
    return {};
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (awaitLine) ::close(out[0]);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  const auto cpu = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
  run.Seconds = seconds;
  run.CpuSeconds = cpu(usage.ru_utime) + cpu(usage.ru_stime);
  run.PeakKb = double(usage.ru_maxrss);
  return run;
}

// The bench and what it starts on the CPU it runs on: the children inherit it.
inline void PinToOneCpu() {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(sched_getcpu(), &set);
  sched_setaffinity(0, sizeof set, &set);
}

}  // namespace bench
