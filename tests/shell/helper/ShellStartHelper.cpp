// A program that runs the real start sequence with handlers that report on standard
// output instead of showing anything, so that tests can start it twice and watch the
// two processes meet. Texts are written as hexadecimal UTF-8, to be compared exactly.
//
// Environment: OVANT_SHELL_DIR the instance folder; OVANT_SHELL_MODE "first" (default),
// "slow" (the main form waits for the file "go" in the folder before it finishes),
// "hang" (after publishing, the GUI thread blocks until "go" appears);
// OVANT_SHELL_TIMEOUT the hand-over time-out in ms; OVANT_SHELL_VETO=1 refuses closing.
#include "shell/UnitOvantFormMessages.h"
#include "shell/UnitOvantStart.h"

#include <QApplication>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

void Report(const char *what, const QString &text = QString()) {
  std::printf("%s %s\n", what, text.toUtf8().toHex().constData());
  std::fflush(stdout);
}

QString Setting(const char *name) {
  return qEnvironmentVariable(name);
}

void WaitForGo() {
  const QString go = Setting("OVANT_SHELL_DIR") + QStringLiteral("/go");
  while (!QFileInfo::exists(go)) QThread::msleep(20);
}

class THelperForm : public TMainFormHost {
 public:
  explicit THelperForm(TOvantFormMessages &messages) {
    Report("CREATING");
    if (Setting("OVANT_SHELL_MODE") == QLatin1String("slow")) WaitForGo();
    messages.OnCommandLine = [&messages] { Report("COMMANDLINE", messages.PendingCommandLine()); };
    messages.OnRunSignIn = [] { Report("RUNSIGNIN"); };
    messages.OnCloseRequest = [] { return Setting("OVANT_SHELL_VETO") != QLatin1String("1"); };
  }
  bool EventListenerExists() const override { return true; }
  void StartLogin() override {
    Report("LOGIN");
    if (Setting("OVANT_SHELL_MODE") == QLatin1String("hang")) WaitForGo();
  }
};

}  // namespace

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  // A helper the test forgot must not outlive it for long.
  QTimer::singleShot(60000, &app, &QCoreApplication::quit);
  TStartHandlers handlers;
  handlers.SendSupportMail = [] { Report("SUPPORTMAIL"); };
  handlers.CreateMainForm = [](TOvantFormMessages &messages) {
    Report("FIRST");
    return std::make_unique<THelperForm>(messages);
  };
  handlers.ShowError = [](const QString &text) { Report("ERROR", text); };
  handlers.ShowMessage = [](const QString &text) { Report("MESSAGE", text); };
  TStartOptions options;
  options.Address = {Setting("OVANT_SHELL_DIR"), QStringLiteral("instance")};
  bool ok = false;
  const int timeout = Setting("OVANT_SHELL_TIMEOUT").toInt(&ok);
  if (ok) options.HandOverTimeoutMs = timeout;
  const int code = RunOvantStart(std::move(handlers), options);
  Report("END");
  return code;
}
