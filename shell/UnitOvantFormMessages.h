// The running instance's window-message table: what a later start, an outside program or
// another window may ask of it, with the answer each gets. The actions themselves belong
// to the main form, which installs them as handlers; the table keeps the answers and the
// pending command line, so that both hold before the form exists.
#pragma once

#include "shell/UnitSingleInstance.h"

#include <QString>

#include <cstdint>
#include <functional>

inline constexpr std::int32_t UM_COMMANDLINE = 1139;
inline constexpr std::uint32_t UM_RUNSIGNIN = 1146;
inline constexpr std::uint32_t UM_CLOSEREQUEST = 1174;
// Answers to UM_CLOSEREQUEST.
inline constexpr std::int32_t kCloseRequestClosing = 10;
inline constexpr std::int32_t kCloseRequestRefused = 20;

// The hand-over record of a command line: WM_COPYDATA of kind UM_COMMANDLINE with the
// text and its terminating zero byte, in UTF-8 (the process code page here).
TInstanceMessage MakeCommandLineRecord(const QString &text);
// The text up to the first zero byte (all of it when the sender left the zero out).
QString CommandLineRecordText(const QByteArray &data);

// The note of "-EDITNOTE=<id>" in a command line: the text after the first "-EDITNOTE="
// up to the next blank, one level of double quotes removed; false when there is no such
// switch or its value is no integer.
bool GetEditNoteSwitch(const QString &commandLine, std::int32_t &noteId);

class TOvantFormMessages {
 public:
  // After the pending command line was replaced: the switch processing or the sign-in,
  // then the tray icon.
  std::function<void()> OnCommandLine;
  std::function<void()> OnRunSignIn;
  // The close-all; true when everything closed and the program may end.
  std::function<bool()> OnCloseRequest;
  // Tells the application to end once the answer is on its way.
  std::function<void()> OnTerminate;

  // The answer to the message; the handlers' failures are logged and change only what
  // the answer says where a failure means "not done" (a close that raised is refused).
  std::int32_t Dispatch(const TInstanceMessage &message);

  const QString &PendingCommandLine() const { return pendingCommandLine_; }
  void SetPendingCommandLine(const QString &text) { pendingCommandLine_ = text; }

 private:
  QString pendingCommandLine_;
};
