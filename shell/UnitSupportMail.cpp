/*
 * Mails the program's log to technical support through xdg-email, from a separate process of the
 * same program. RestartForSupportMail starts that process with the support switch, the address and
 * the folders to use; there SendSupportMail recognises the switch, settles the address and the log
 * path, and has SendMailWithProgram run the mail program and wait for it. If that fails, the user
 * is offered the folder that holds the log. IsPlainEmailAddress checks the address on both sides
 * of the restart.
 */
#include "shell/UnitSupportMail.h"

#include "core/SDK/IniFiles.h"
#include "core/UnitLog.h"
#include "core/base/UnitOvantSystem.h"
#include "core/widgets/UnitExDialogs.h"
#include "core/widgets/UnitShellAPI.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QWidget>

namespace {

// Five minutes; the wait blocks the calling thread.
constexpr int kMailProgramWaitMs = 300000;

// Empty until SetSupportMailStarter fills it; while it is empty, RestartForSupportMail uses
// QProcess::startDetached.
TProcessStarter &Starter() {
  static TProcessStarter starter;
  return starter;
}

// Null when the switch is absent. One pair of quotes is removed at most, and a lone quote
// character stays as it is, because both ends must be present.
QString SwitchValue(const QStringList &arguments, const char *name) {
  QString value;
  if (!GetCommandLineSwitchValue(arguments, QString::fromLatin1(name), value)) return QString();
  // A value written in quotes on a command line arrives with them.
  if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) value = value.mid(1, value.size() - 2);
  return value;
}

QString MailProgramError(int exitCode) {
  switch (exitCode) {
    case 1: return QStringLiteral("почтовая программа не приняла сообщение");
    case 2: return QStringLiteral("Attachment not found");
    case 3: return QStringLiteral("почтовая программа не найдена");
    case 4: return QStringLiteral("почтовая программа не открылась");
    case 5: return QStringLiteral("Access denied");
    default: return QStringLiteral("почтовая программа завершилась с кодом %1").arg(exitCode);
  }
}

}  // namespace

bool IsPlainEmailAddress(const QString &address) {
  static const QRegularExpression pattern(QStringLiteral(
      "^[A-Za-z0-9_%+][A-Za-z0-9._%+-]{0,63}@[A-Za-z0-9](?:[A-Za-z0-9-]{0,62}[A-Za-z0-9])?"
      "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,62}[A-Za-z0-9])?)+$"));
  return address.size() <= 254 && pattern.match(address).hasMatch();
}

// An absent, blank or malformed setting gives the built-in address.
QString DefaultSupportAddress(const QString &iniFileName) {
  const QString value = TIniFile(iniFileName)
                            .ReadString(QString::fromLatin1(kSupportEmailSection),
                                        QString::fromLatin1(kSupportEmailKey),
                                        QString::fromLatin1(kSupportEmailDefault))
                            .trimmed();
  return IsPlainEmailAddress(value) ? value : QString::fromLatin1(kSupportEmailDefault);
}

// A blank service address falls back silently, while a malformed one is logged first. Both end in
// the configured address, never in an empty one.
QString SupportAddress(const QString &serviceAddress, const QString &iniFileName) {
  const QString address = serviceAddress.trimmed();
  if (address.isEmpty()) return DefaultSupportAddress(iniFileName);
  if (IsPlainEmailAddress(address)) return address;
  WriteLog(QStringLiteral("Адрес технической поддержки от сервера отклонён: \"%1\"").arg(address));
  return DefaultSupportAddress(iniFileName);
}

// Blocks until the mail program ends. Every false return sets the error text, which the caller
// shows to the user.
bool SendMailWithProgram(const QString &recipientName, const QString &address, const QString &subject,
                         QString &error, const QString &attachment, const QString &note) {
  if (!IsPlainEmailAddress(address)) {
    error = QStringLiteral("Unknown recipient");
    return false;
  }
  // The arguments go as a list with no shell between, so spaces or quotes in the subject or the
  // path need no escaping. The note loses its carriage returns and keeps its line feeds.
  QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"), subject,
                        QStringLiteral("--body"), QString(note).remove(u'\r')};
  if (!attachment.isEmpty()) arguments << QStringLiteral("--attach") << attachment;
  // The name goes with the address only where the mail program reads it as one.
  Q_UNUSED(recipientName);
  arguments << address;
  QProcess mail;
  mail.setProgram(QStringLiteral("xdg-email"));
  mail.setArguments(arguments);
  mail.setProcessChannelMode(QProcess::ForwardedChannels);
  mail.start();
  if (!mail.waitForStarted(30000)) {
    error = QStringLiteral("почтовая программа (xdg-email) не найдена");
    return false;
  }
  // Returning after a time-out destroys the QProcess, which kills the program if it still runs.
  if (!mail.waitForFinished(kMailProgramWaitMs)) {
    error = QStringLiteral("почтовая программа не ответила");
    return false;
  }
  // The exit code means something only after a normal exit, so a crash is ruled out first.
  if (mail.exitStatus() != QProcess::NormalExit) {
    error = QStringLiteral("почтовая программа завершилась аварийно");
    return false;
  }
  if (mail.exitCode() != 0) {
    error = MailProgramError(mail.exitCode());
    return false;
  }
  return true;
}

QString ResolveLogPath(const QString &path) {
  // A log reached through a link is attached under its real name.
  const QString real = QFileInfo(path).canonicalFilePath();
  // canonicalFilePath is empty for a file that does not exist; the given path is then kept, so
  // later messages and steps still have one to work with.
  return real.isEmpty() ? path : real;
}

// True means that the switch was present and the request was dealt with, even if no mail went out;
// false means only that this start is not a support mail run.
bool SendSupportMail(const QStringList &arguments, const QString &iniFileName, const QString &dataFolder,
                     const TSupportMailUi &ui) {
  if (!HasCommandLineSwitch(arguments, QString::fromLatin1(kSupportMailSwitch))) return false;
  QString address = DefaultSupportAddress(iniFileName);
  const QString logPath = ResolveLogPath(AddTrailingBackslash(dataFolder) + QLatin1String(LogFile));
  const QString given = SwitchValue(arguments, kSupportEmailSwitch);
  // A given address replaces the configured one before any check, so a malformed one ends in the
  // error below and not in a fallback.
  if (!given.isNull() && !given.isEmpty()) address = given;
  const auto showError = [&](const QString &text) {
    if (ui.ShowError) {
      ui.ShowError(text);
    } else {
      ExMessageDlg(nullptr, text, mtError, MsgButtons(mbOK));
    }
  };
  // Whoever started this process chose the address: only a plain one goes to the mail
  // program, which must never read it as a switch of its own.
  if (!IsPlainEmailAddress(address)) {
    showError(QStringLiteral("Адрес технической поддержки \"%1\" неверен. Журнал не отправлен.").arg(address));
    return true;
  }
  QString error;
  if (SendMailWithProgram(QString::fromUtf8(kSupportRecipientName), address,
                          QString::fromLatin1(kSupportSubject), error, logPath,
                          QString::fromUtf8(kSupportNote)))
    return true;
  if (error.isEmpty()) error = QStringLiteral("Неизвестная ошибка MAPI");
  const QString question =
      QStringLiteral("Не удалось подключиться к Вашему почтовому агенту.\r\nОшибка \"%1\".\r\n"
                     "Открыть папку, содержащую лог-файл? Адрес технической поддержки \"%2\"")
          .arg(error, address);
  // Each callback in ui replaces one dialog or action; an unset one falls back to the real dialog
  // or file manager.
  const bool yes = ui.AskYesNo ? ui.AskYesNo(question)
                               : ExMessageDlg(nullptr, question, mtWarning, mbYes | mbNo) == mrYes;
  if (yes) {
    if (ui.ShowLogInFolder) {
      ui.ShowLogInFolder(logPath);
    } else {
      ShowInFolder(logPath, true, 0);
    }
  }
  return true;
}

bool SendSupportMail() {
  const QStringList arguments = GetCommandLineArguments();
  return SendSupportMail(arguments, GetIniFileName(), GetDataFolder());
}

void SetSupportMailStarter(TProcessStarter starter) {
  Starter() = std::move(starter);
}

// True says only that the new process was started; how the mail fared is shown to the user by that
// process.
bool RestartForSupportMail(const QString &address) {
  if (!IsPlainEmailAddress(address)) {
    ExMessageDlg(nullptr, QStringLiteral("Адрес технической поддержки \"%1\" неверен.").arg(address), mtError,
                 MsgButtons(mbOK));
    return false;
  }
  // The data folder goes along, so that the log of this run is the one attached.
  QStringList arguments{QString::fromLatin1(kSupportMailSwitch),
                        QString::fromLatin1(kSupportEmailSwitch) + u'=' + address,
                        QStringLiteral("-DBPATH=") + GetDataFolder(),
                        QStringLiteral("-INIPATH=") + QFileInfo(GetIniFileName()).absolutePath()};
  const QString program = QCoreApplication::applicationFilePath();
  const bool started = Starter() ? Starter()(program, arguments) : QProcess::startDetached(program, arguments);
  if (started) return true;
  ExMessageDlg(nullptr,
               QStringLiteral("Не удалось выполнить \"open\" для \"%1\"").arg(program),
               mtError, MsgButtons(mbOK));
  return false;
}
