/*
 * Runs the helper program as a child process and turns its standard output into report lines that
 * tests can wait for. Settings go in through environment variables; each report is a word and a
 * hex text. Output is gathered only inside the waiting calls, so HasReport and ReportText see what
 * the last wait collected.
 */
#include "tests/shell/StartHelperProcess.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

#include <signal.h>

StartHelperProcess::StartHelperProcess(const QString &folder, const QStringList &args,
                                       const Options &options)
    : process_(std::make_unique<QProcess>()) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("OVANT_SHELL_DIR"), folder);
  env.insert(QStringLiteral("OVANT_SHELL_MODE"), options.Mode);
  env.insert(QStringLiteral("OVANT_SHELL_TIMEOUT"), QString::number(options.HandOverTimeoutMs));
  env.insert(QStringLiteral("OVANT_SHELL_VETO"), options.VetoClose ? "1" : "0");
  process_->setProcessEnvironment(env);
  // The helper's error output goes straight to the test's own, leaving standard output to the
  // reports.
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_->start(QStringLiteral(OVANT_SHELL_HELPER), args);
}

StartHelperProcess::~StartHelperProcess() {
  // A helper still running is killed, so none outlives its test.
  if (process_->state() != QProcess::NotRunning) {
    process_->kill();
    process_->waitForFinished(10000);
  }
}

void StartHelperProcess::Collect() {
  partial_ += process_->readAllStandardOutput();
  qsizetype end;
  // Only complete lines are taken; an unfinished one stays in partial_ until its rest arrives.
  while ((end = partial_.indexOf('\n')) >= 0) {
    lines_.append(partial_.left(end));
    partial_.remove(0, end + 1);
  }
}

bool StartHelperProcess::HasReport(const QByteArray &word) const {
  for (const QByteArray &line : lines_) {
    if (line.split(' ').value(0) == word) return true;
  }
  return false;
}

QString StartHelperProcess::ReportText(const QByteArray &word) const {
  for (const QByteArray &line : lines_) {
    const QList<QByteArray> parts = line.split(' ');
    if (parts.value(0) == word) return QString::fromUtf8(QByteArray::fromHex(parts.value(1)));
  }
  return QString();
}

bool StartHelperProcess::WaitForReport(const QByteArray &word, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  Collect();
  while (!HasReport(word)) {
    if (deadline.hasExpired() || process_->state() == QProcess::NotRunning) {
      // The last lines may arrive just before the end, so they are gathered once more.
      Collect();
      return HasReport(word);
    }
    // Waits at most 200 ms at a time, then checks the deadline and the process again.
    process_->waitForReadyRead(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 200)));
    Collect();
  }
  return true;
}

bool StartHelperProcess::WaitForEnd(int timeoutMs) {
  const bool ended =
      process_->state() == QProcess::NotRunning || process_->waitForFinished(timeoutMs);
  Collect();
  return ended && process_->exitStatus() == QProcess::NormalExit;
}

bool StartHelperProcess::Signal(int signal) const {
  const qint64 pid = process_->processId();
  // A process that is not running has id 0, and kill() with 0 would signal the test's own process
  // group.
  return pid > 0 && ::kill(static_cast<pid_t>(pid), signal) == 0;
}
