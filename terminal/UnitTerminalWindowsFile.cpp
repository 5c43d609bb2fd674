/*
 * Saves the set of open request windows as ini-like text and reads it back, and decides whether
 * the windows return at sign-in. Formatting and parsing work on plain strings; the file functions
 * around them add the 1251 encoding, the size and count limits and the logging. The two sides must
 * agree on the key names and on the order of the six wpositions fields. Keys the parser does not
 * know are kept as state lines for the view.
 */
#include "terminal/UnitTerminalWindowsFile.h"

#include "core/UnitLog.h"
#include "core/base/UnitStrUtils.h"
#include "terminal/UnitTerminalOptions.h"

#include <QFile>
#include <QSaveFile>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A missing field and one that is no number both give kNoPosition, so "10:20" yields Left 10 and
// Top 20 with no width or height, and "10:x" yields no Top.
std::int32_t PositionField(const QStringList &fields, int index) {
  if (index >= fields.size()) return kNoPosition;
  bool ok = false;
  const std::int32_t value = fields[index].trimmed().toInt(&ok);
  return ok ? value : kNoPosition;
}

void ReadPositions(const QString &value, TChildWindowInfo &info) {
  const QStringList fields = value.split(u':');
  info.Left = PositionField(fields, 0);
  info.Top = PositionField(fields, 1);
  info.Width = PositionField(fields, 2);
  info.Height = PositionField(fields, 3);
  // The flags need an exact "1"; a short line from which they are absent leaves both false.
  info.Minimized = fields.size() > 4 && fields[4] == QLatin1String("1");
  info.Active = fields.size() > 5 && fields[5] == QLatin1String("1");
}

void LogDamaged(const QString &fileName, const QString &why) {
  WriteLog(QStringLiteral("Файл окон терминала \"%1\" повреждён (%2) и не используется").arg(fileName, why));
}

}  // namespace

// The user folder already ends in "/", so for the kind "tarsk" the name ends in
// "/tarskwindows.ini".
QString TerminalWindowsFileName(const TTerminalOptions &options) {
  return options.GetUserFolder() + options.GetKindName().toLower() + QStringLiteral("windows.ini");
}

QString FormatTerminalWindows(const std::vector<TSavedWindow> &windows) {
  QString text = QStringLiteral("[MAIN]") + kCrLf;
  // The count is written for the file's sake only: ParseTerminalWindows skips the MAIN section and
  // counts the window sections it meets.
  text += QStringLiteral("WindowCount=%1").arg(windows.size()) + kCrLf;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const TSavedWindow &w = windows[i];
    text += QStringLiteral("[WINDOW%1]").arg(i) + kCrLf;
    // A line feed would start a line of its own in the file.
    text += QStringLiteral("Caption=") + QString(w.Caption).replace(u'\n', u' ') + kCrLf;
    text += QStringLiteral("wpositions=%1:%2:%3:%4:%5:%6")
                .arg(w.Left)
                .arg(w.Top)
                .arg(w.Width)
                .arg(w.Height)
                .arg(w.Minimized ? 1 : 0)
                .arg(w.Active ? 1 : 0) +
            kCrLf;
    text += QStringLiteral("DefFilter=%1").arg(w.ViewKind) + kCrLf;
    // An empty line would be dropped on reading, and one with a line feed would be read back as
    // two, so neither is written.
    for (const QString &line : w.StateLines)
      if (!line.isEmpty() && !line.contains(u'\n')) text += line + kCrLf;
  }
  return text;
}

std::vector<TChildWindowInfo> ParseTerminalWindows(const QString &text) {
  std::vector<TChildWindowInfo> infos;
  bool inWindow = false;
  for (QString line : text.split(u'\n')) {
    if (line.endsWith(u'\r')) line.chop(1);
    if (line.isEmpty()) continue;
    if (line.startsWith(u'[')) {
      // Only the six letters after the bracket are compared, case-sensitively. "[WINDOW3]" opens a
      // new window whatever its number, so the order in the file decides; any other section is
      // skipped up to the next window.
      inWindow = line.mid(1, 6) == QLatin1String("WINDOW");
      if (inWindow) infos.emplace_back();
      continue;
    }
    if (!inWindow) continue;
    // Never empty here, since inWindow becomes true only together with an added entry. The
    // reference is taken anew for each line because adding an entry may move the others.
    TChildWindowInfo &info = infos.back();
    const qsizetype eq = line.indexOf(u'=');
    const QString key = eq < 0 ? line : line.left(eq);
    const QString value = eq < 0 ? QString() : line.mid(eq + 1);
    if (key == QLatin1String("wpositions")) {
      ReadPositions(value, info);
    } else if (key == QLatin1String("Caption")) {
      info.Caption = value;
    } else if (key == QLatin1String("DefFilter")) {
      bool ok = false;
      info.ViewKind = value.trimmed().toInt(&ok);
      if (!ok) info.ViewKind = 0;
    } else {
      // The whole line is kept, not the split parts, so that the view gets back exactly what it
      // wrote.
      info.StateLines << line;
    }
  }
  return infos;
}

bool WriteTerminalWindowsFile(const QString &fileName, const std::vector<TSavedWindow> &windows,
                              QString &error) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    error = file.errorString();
    return false;
  }
  // The result needs no check of its own: QSaveFile remembers a failed write, and commit then
  // fails and leaves the old file in place.
  file.write(WideToAnsi1251(FormatTerminalWindows(windows)));
  if (!file.commit()) {
    error = file.errorString();
    return false;
  }
  return true;
}

std::vector<TChildWindowInfo> ReadTerminalWindowsFile(const QString &fileName) {
  QFile file(fileName);
  // Tested first so that a user without saved windows causes no log entry.
  if (!file.exists()) return {};
  // Checked before reading, to bound the memory used. A file of exactly 1048576 bytes still
  // passes.
  if (file.size() > kMaxWindowsFileSize) {
    LogDamaged(fileName, QStringLiteral("размер %1 байт").arg(file.size()));
    return {};
  }
  if (!file.open(QIODevice::ReadOnly)) {
    WriteLog(QStringLiteral("Файл окон терминала \"%1\" не читается: %2").arg(fileName, file.errorString()));
    return {};
  }
  const QByteArray bytes = file.read(kMaxWindowsFileSize);
  // Text never holds a zero byte: such a file was cut off or overwritten by something else.
  if (bytes.contains('\0')) {
    LogDamaged(fileName, QStringLiteral("не текст"));
    return {};
  }
  std::vector<TChildWindowInfo> infos = ParseTerminalWindows(AnsiToWide1251(bytes));
  // 200 windows are accepted; 201 discard the whole set instead of cutting it short.
  if (infos.size() > kMaxSavedWindows) {
    LogDamaged(fileName, QStringLiteral("окон %1").arg(infos.size()));
    return {};
  }
  return infos;
}

TRestoreDecision DecideRestore(bool showDialog, bool restoreAtStart, std::size_t windowCount) {
  if (windowCount == 0) return TRestoreDecision::rdPostedRequests;
  // With the dialog on, restoreAtStart is not consulted: a single window comes back without a
  // question, and two or more lead to the dialog.
  if (showDialog) return windowCount == 1 ? TRestoreDecision::rdRestoreAll : TRestoreDecision::rdAsk;
  return restoreAtStart ? TRestoreDecision::rdRestoreAll : TRestoreDecision::rdPostedRequests;
}
