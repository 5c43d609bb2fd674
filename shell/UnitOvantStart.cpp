#include "shell/UnitOvantStart.h"

#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/base/UnitOvantSystem.h"
#include "core/widgets/UnitExDialogs.h"
#include "core/widgets/UnitScreenFit.h"
#include "shell/UnitOvantFormMessages.h"
#include "shell/UnitRunEnd.h"
#include "shell/UnitStopSignals.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <csignal>
#include <exception>

namespace {

void HandOverCommandLine(const TStartHandlers &handlers, const TStartOptions &options) {
  const THandOverResult sent = SendInstanceMessage(
      options.Address, MakeCommandLineRecord(GetCommandLineText()), options.HandOverTimeoutMs);
  // Not listening yet means the running instance is still starting: it has no address
  // to take the text, and the start ends without a word.
  if (sent.Outcome == hoNotListening) return;
  if (sent.Outcome == hoAnswered && sent.Result == UM_COMMANDLINE) return;
  handlers.ShowMessage(QString::fromUtf8(kInstanceNotAnswering));
}

const char *SignalName(int signal) {
  return signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "signal";
}

int RunFirstInstance(const TStartHandlers &handlers, const TStartOptions &options,
                     const TSingleInstanceLock &lock) {
  // The main form is never shown: closing the last visible window must not end the run.
  if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
    app->setQuitOnLastWindowClosed(false);
  }
  // The contact window docks at the screen's edge: what opens from it stays on screen.
  InstallScreenFit();
  TRunEnd end;
  TOvantFormMessages messages;
  messages.SetPendingCommandLine(GetCommandLineText());
  messages.OnTerminate = [&end] { end.Request(0); };
  TInstanceServer server([&messages](const TInstanceMessage &m) { return messages.Dispatch(m); });
  // Listening from the first moment: a close request (or a later start's command line)
  // that comes while the start-up still runs is taken as soon as the start-up lets the
  // events through, the boxes it asks its questions in included. An address that cannot
  // be opened leaves the run going, only unreachable.
  const bool listening = server.Listen(lock, options.Address);
  const QString listenError = listening ? QString() : server.ErrorText();
  const TStopSignals stopSignals([&messages](int signal) {
    WriteLog(QStringLiteral("Получен сигнал %1: программа закрывается")
                 .arg(QLatin1String(SignalName(signal))));
    TInstanceMessage close;
    close.Msg = UM_CLOSEREQUEST;
    messages.Dispatch(close);
  });
  std::unique_ptr<TMainFormHost> form;
  bool started = false;
  try {
    if (handlers.CreateMainForm) form = handlers.CreateMainForm(messages);
    started = form && form->EventListenerExists();
    if (started) {
      // Told only now: the log opens with the main form.
      if (!listening) {
        WriteLog(QStringLiteral("Не удалось открыть адрес программы \"%1\": %2")
                     .arg(options.Address.SocketPath(), listenError));
      }
      if (!end.Requested()) form->StartLogin();
    }
  } catch (const std::exception &error) {
    started = false;
    LogBoundaryFailure("RunOvantStart", &error, nullptr);
    handlers.ShowError(QString::fromUtf8(error.what()));
  }
  if (started) end.RunLoop(handlers.RunMessageLoop);
  // The handlers point into the form; nothing may reach them while it goes.
  messages = TOvantFormMessages();
  form.reset();
  // A start that could not make its main form has told the user why; asked to close, the
  // run ends as it was asked to.
  if (end.Requested()) return end.ExitCode();
  return started ? 0 : 1;
}

}  // namespace

int RunOvantStart(TStartHandlers handlers, TStartOptions options) {
  if (HasCommandLineSwitch(QStringLiteral("-SUPPORTMAIL"))) {
    // Beside a running instance as well: no lock, no address, no log.
    if (handlers.SendSupportMail) GuardBoundary("SendSupportMail", handlers.SendSupportMail);
    return 0;
  }
  if (!handlers.ShowError) handlers.ShowError = ShowStartErrorBox;
  if (!handlers.ShowMessage) handlers.ShowMessage = ShowStartMessageBox;
  if (!handlers.RunMessageLoop) handlers.RunMessageLoop = [] { QCoreApplication::exec(); };
  if (options.Address.Folder.isEmpty()) options.Address = DefaultInstanceAddress();

  // Taken atomically: of two simultaneous starts exactly one holds it. A lock that
  // cannot be taken for another reason tells nothing about another instance; running on
  // could put two instances on the same databases, so the start ends with the reason.
  const TSingleInstanceLock lock(options.Address);
  switch (lock.State()) {
    case TSingleInstanceLock::lsHeldElsewhere:
      HandOverCommandLine(handlers, options);
      break;
    case TSingleInstanceLock::lsTaken:
      return RunFirstInstance(handlers, options, lock);
    case TSingleInstanceLock::lsFailed:
      handlers.ShowError(QString::fromUtf8(kInstanceLockFailed) + lock.ErrorText());
      return 1;
  }
  return 0;
}

void ShowStartErrorBox(const QString &text) {
  const auto box = CreateExMessageDialog(nullptr, text, mtCustom, MsgButtons(mbOK));
  box->setWindowTitle(QString::fromUtf8(kStartErrorCaption));
  box->exec();
}

void ShowStartMessageBox(const QString &text) {
  ExMessageDlg(nullptr, text, mtCustom, MsgButtons(mbOK));
}
