// One run of the start helper program in a test's instance folder, with its report lines.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class StartHelperProcess {
 public:
  struct Options {
    QString Mode{};
    int HandOverTimeoutMs = 5000;
    bool VetoClose = false;
  };
  StartHelperProcess(const QString &folder, const QStringList &args, const Options &options);
  StartHelperProcess(const QString &folder, const QStringList &args)
      : StartHelperProcess(folder, args, Options{}) {}
  ~StartHelperProcess();

  // Waits until the helper has reported the line (report word and hex text).
  bool WaitForReport(const QByteArray &word, int timeoutMs = 30000);
  bool WaitForEnd(int timeoutMs = 30000);
  bool HasReport(const QByteArray &word) const;
  // The text of the first report of that word; empty when there is none.
  QString ReportText(const QByteArray &word) const;
  int ExitCode() const { return process_->exitCode(); }
  bool Signal(int signal) const;

 private:
  void Collect();
  std::unique_ptr<QProcess> process_;
  QList<QByteArray> lines_;
  QByteArray partial_;
};
