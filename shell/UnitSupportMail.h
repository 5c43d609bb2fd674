// The support mail: a second copy of the program, started with "-SUPPORTMAIL", hands a
// prepared message with the log attached to the desktop's mail program and ends, so the
// running instance never waits for the mail program. The address comes from the service
// (or the program's setting) and is used only when it is a plain e-mail address.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

inline constexpr char kSupportMailSwitch[] = "-SUPPORTMAIL";
inline constexpr char kSupportEmailSwitch[] = "-EMAIL";
inline constexpr char kSupportRecipientName[] = "Техническая поддержка";
inline constexpr char kSupportSubject[] = "LogFile";
inline constexpr char kSupportNote[] = " \r\n \r\nЗдесь Вы можете указать суть проблемы";
// The program's own support address, a setting with this value shipped.
inline constexpr char kSupportEmailSection[] = "Main";
inline constexpr char kSupportEmailKey[] = "SupportEmail";
inline constexpr char kSupportEmailDefault[] = "support@ovant.example";
// The tag of OVANT_SERVERS that names the service's support address.
inline constexpr char kSupportEmailTag[] = "supp_email";

// A plain address (local part and domain of the usual characters, nothing a mail
// program or its command line would read as more than an address).
bool IsPlainEmailAddress(const QString &address);
// The program's setting, else the shipped address.
QString DefaultSupportAddress(const QString &iniFileName);
// The service's address when it names a plain one, else the program's.
QString SupportAddress(const QString &serviceAddress, const QString &iniFileName);

// What the support-mail process asks and tells; unset members: the program's boxes.
struct TSupportMailUi {
  std::function<bool(const QString &question)> AskYesNo;
  std::function<void(const QString &text)> ShowError;
  std::function<void(const QString &logPath)> ShowLogInFolder;
};

// One hand-over to the mail program (xdg-email, an argument list); false with the
// reason when it is missing or fails. The attachment only when the path is not empty.
bool SendMailWithProgram(const QString &recipientName, const QString &address, const QString &subject,
                         QString &error, const QString &attachment, const QString &note);
// The path of the log as the system finally stores it.
QString ResolveLogPath(const QString &path);
// The support-mail branch of the program start: false without "-SUPPORTMAIL".
bool SendSupportMail(const QStringList &arguments, const QString &iniFileName,
                     const QString &dataFolder, const TSupportMailUi &ui = {});
bool SendSupportMail();
// How the support-mail process is started: detached, with an argument list. Replaced in
// tests by one that records; none restores the system's.
using TProcessStarter = std::function<bool(const QString &program, const QStringList &arguments)>;
void SetSupportMailStarter(TProcessStarter starter);

// Starts the program again for the support mail to the address (checked first);
// false with the reason told when it could not.
bool RestartForSupportMail(const QString &address);
