/*
 * Answers the window messages that reach the running instance, and packs and unpacks the
 * command-line record they carry. Dispatch stores an incoming text before its handler runs,
 * because the handler takes no argument and has to read it back through PendingCommandLine.
 * Handlers run behind a guard, so one that raises still leaves the sender with an answer.
 */
#include "shell/UnitOvantFormMessages.h"

#include "core/UnitErrorGuard.h"
#include "shell/UnitCmdLineSwitches.h"

TInstanceMessage MakeCommandLineRecord(const QString &text) {
  TInstanceMessage record;
  record.Msg = WM_COPYDATA;
  record.WParam = UM_COMMANDLINE;
  record.Data = text.toUtf8();
  record.Data.append('\0');
  return record;
}

QString CommandLineRecordText(const QByteArray &data) {
  const qsizetype end = data.indexOf('\0');
  return QString::fromUtf8(end < 0 ? data : data.left(end));
}

bool GetEditNoteSwitch(const QString &commandLine, std::int32_t &noteId) {
  QString value;
  if (!GetCmdLineValue(commandLine, QStringLiteral("-EDITNOTE"), value)) return false;
  bool ok = false;
  const std::int32_t id = value.toInt(&ok);
  // A value of "42" gives 42, while "abc" or an empty value returns false and leaves noteId as the
  // caller had it.
  if (!ok) return false;
  noteId = id;
  return true;
}

std::int32_t TOvantFormMessages::Dispatch(const TInstanceMessage &message) {
  if (message.Msg == WM_COPYDATA) {
    if (message.WParam != UM_COMMANDLINE) return 0;
    pendingCommandLine_ = CommandLineRecordText(message.Data);
    // The text is taken whatever its processing does, so the sender hears 1139 either way.
    if (OnCommandLine) GuardBoundary("TOvantForm.UM_COMMANDLINE", OnCommandLine);
    return UM_COMMANDLINE;
  }
  if (message.Msg == UM_RUNSIGNIN) {
    if (OnRunSignIn) GuardBoundary("TOvantForm.UM_RUNSIGNIN", OnRunSignIn);
    return 0;
  }
  if (message.Msg == UM_CLOSEREQUEST) {
    // With nothing open there is nothing to refuse the close.
    const bool closed = !OnCloseRequest || GuardedValue("TOvantForm.UM_CLOSEREQUEST", false,
                                                        OnCloseRequest);
    // A handler that raised has yielded the fallback false, so it ends here too and OnTerminate is
    // not called.
    if (!closed) return kCloseRequestRefused;
    if (OnTerminate) GuardBoundary("TOvantForm.Terminate", OnTerminate);
    return kCloseRequestClosing;
  }
  return 0;
}
