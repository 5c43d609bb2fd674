// The autostart entry, written and read as the Desktop Entry format describes it.
#include "shell/UnitAutostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/UnitLog.h"

namespace {

// Characters after which the desktop would split or interpret an unquoted argument.
const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

bool NeedsQuoting(const QString &argument) {
  if (argument.isEmpty()) return true;
  for (const QChar ch : argument) {
    if (kReserved.contains(ch)) return true;
  }
  return false;
}

// The quoting rule of Exec= (inside double quotes a backslash escapes ", `, $ and \),
// then the field-code rule (a literal % is %%).
QString QuoteArgument(const QString &argument) {
  QString out;
  const bool quote = NeedsQuoting(argument);
  if (quote) out += u'"';
  for (const QChar ch : argument) {
    if (quote && (ch == u'"' || ch == u'`' || ch == u'$' || ch == u'\\')) out += u'\\';
    out += ch;
    if (ch == u'%') out += u'%';
  }
  if (quote) out += u'"';
  return out;
}

// The escapes of every string value, applied on top of the Exec= quoting: readers undo
// these first, so each backslash of the quoting is itself written doubled.
QString EscapeStringValue(const QString &value) {
  QString out;
  for (const QChar ch : value) {
    switch (ch.unicode()) {
      case u'\\':
        out += QLatin1String("\\\\");
        break;
      case u'\n':
        out += QLatin1String("\\n");
        break;
      case u'\t':
        out += QLatin1String("\\t");
        break;
      case u'\r':
        out += QLatin1String("\\r");
        break;
      default:
        out += ch;
    }
  }
  return out;
}

}  // namespace

QString AutostartFolder() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QLatin1String("/.config");
  return base + QLatin1String("/autostart");
}

QString AutostartFilePath() {
  return AutostartFolder() + u'/' + kAutostartEntryName + QLatin1String(".desktop");
}

QString DesktopExecLine(const QStringList &arguments) {
  QStringList quoted;
  quoted.reserve(arguments.size());
  for (const QString &argument : arguments) quoted << QuoteArgument(argument);
  return EscapeStringValue(quoted.join(u' '));
}

bool IsAutostartEnabled() {
  QFile file(AutostartFilePath());
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  // A user who switched the entry off in the desktop's own settings gets Hidden=true.
  constexpr qint64 kMaxEntrySize = 64 * 1024;
  const QList<QByteArray> lines = file.read(kMaxEntrySize).split('\n');
  for (const QByteArray &line : lines) {
    const QByteArray trimmed = line.trimmed();
    if (trimmed.startsWith("Hidden=") && trimmed.mid(7).trimmed() == "true") return false;
  }
  return true;
}

bool SetAutostartEnabled(bool on, QString &error, const QString &programPath) {
  const QString path = AutostartFilePath();
  if (!on) {
    if (!QFile::exists(path) || QFile::remove(path)) return true;
    error = QStringLiteral("Не удалось удалить файл автозапуска \"%1\"").arg(path);
    WriteLog(error);
    return false;
  }
  const QString program = programPath.isEmpty()
                              ? QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath()
                              : programPath;
  if (!QDir().mkpath(AutostartFolder())) {
    error = QStringLiteral("Не удалось создать папку автозапуска \"%1\"").arg(AutostartFolder());
    WriteLog(error);
    return false;
  }
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Ворсилон\n"
                             "Exec=%1\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n")
                             .arg(DesktopExecLine({program}));
    file.write(text.toUtf8());
    if (file.commit()) return true;
  }
  error = QStringLiteral("Не удалось записать файл автозапуска \"%1\": %2")
              .arg(path, file.errorString());
  WriteLog(error);
  return false;
}
