// Built under ThreadSanitizer with the log and the log window compiled in: writers on
// several threads and the window reading on the GUI thread at the same time, burst after
// burst. Every line arrives in its writer's order, and a burst written while the window
// is busy costs one notice. Exit code 0 when all held; the sanitizer ends it otherwise.
#include "core/UnitLog.h"
#include "shell/UnitLogForm.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kWriters = 4;
constexpr int kBursts = 20;
constexpr int kLinesPerBurst = 10;

QString Line(int writer, int burst, int line) {
  return QStringLiteral("W%1 B%2 L%3").arg(writer).arg(burst, 2, 10, QChar(u'0')).arg(line, 2, 10, QChar(u'0'));
}

bool WaitFor(const std::function<bool()> &condition) {
  const QDeadlineTimer deadline(60000);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

int Fail(const char *what) {
  std::fprintf(stderr, "LogViewerRace: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  TLogObject *log = AcquireLog();
  if (!log->Open(dir.path() + QStringLiteral("/Ovant-Center.log"), -1, QStringLiteral("'-'")))
    return Fail("the log did not open");
  ShowEventLog();
  TLogMemo *memo = GetLogForm()->Memo();
  if (!WaitFor([&] { return memo->Notifications() >= 1; })) return Fail("the first read did not come");
  for (int burst = 0; burst < kBursts; ++burst) {
    // The window keeps reading while the writers write.
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
      writers.emplace_back([w, burst] {
        for (int i = 0; i < kLinesPerBurst; ++i) WriteLog(Line(w, burst, i));
      });
    if (!WaitFor([&] { return memo->toPlainText().contains(Line(kWriters - 1, burst, kLinesPerBurst - 1)); }))
      return Fail("a burst did not arrive");
    for (std::thread &t : writers) t.join();
    if (!WaitFor([&] {
          for (int w = 0; w < kWriters; ++w)
            if (!memo->toPlainText().contains(Line(w, burst, kLinesPerBurst - 1))) return false;
          return true;
        }))
      return Fail("a writer's last line did not arrive");
    // Each writer's lines in its order.
    const QString text = memo->toPlainText();
    for (int w = 0; w < kWriters; ++w) {
      qsizetype at = -1;
      for (int i = 0; i < kLinesPerBurst; ++i) {
        const qsizetype next = text.indexOf(Line(w, burst, i));
        if (next <= at) return Fail("a writer's lines came out of order");
        at = next;
      }
    }
  }
  // A burst written while the window's thread is busy: one notice for all of it.
  const int before = memo->Notifications();
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([w] {
      for (int i = 0; i < kLinesPerBurst; ++i) WriteLog(Line(w, 99, i));
    });
  for (std::thread &t : writers) t.join();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  if (memo->Notifications() != before + 1) return Fail("a busy burst cost more than one notice");
  delete GetLogForm();
  ReleaseLog();
  return 0;
}
