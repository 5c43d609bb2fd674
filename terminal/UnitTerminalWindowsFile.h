// The terminal's saved window set: which request windows were open, where, with which
// view and filters, kept in the user's <kind>windows.ini (CR LF lines in ini form, code
// page 1251) and read back at the next sign-in; and the rule that decides from the
// terminal's options whether they come back at once, after a question, or not at all.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <vector>

class TTerminalOptions;

// A position or size the file does not give.
inline constexpr std::int32_t kNoPosition = std::numeric_limits<std::int32_t>::min();
// A file larger than this, or with more windows, is no window set of ours.
inline constexpr qint64 kMaxWindowsFileSize = 1024 * 1024;
inline constexpr std::size_t kMaxSavedWindows = 200;

// One window as it is saved.
struct TSavedWindow {
  QString Caption;
  // The normal (restored) placement, even while minimised.
  std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool Minimized = false;
  bool Active = false;
  std::int32_t ViewKind = 0;  // its request view's kind (its default filter)
  QStringList StateLines;     // the view's own lines, "name=value"
};

// One window as it was read.
struct TChildWindowInfo {
  bool Minimized = false;
  QString Caption;
  QStringList StateLines;
  std::int32_t Left = kNoPosition, Top = kNoPosition, Width = kNoPosition, Height = kNoPosition;
  std::int32_t ViewKind = 0;
  bool Active = false;
};

// The user's folder, the kind's name in lower case and "windows.ini".
QString TerminalWindowsFileName(const TTerminalOptions &options);

QString FormatTerminalWindows(const std::vector<TSavedWindow> &windows);
std::vector<TChildWindowInfo> ParseTerminalWindows(const QString &text);

// Whole or not at all: an older file stays as it was when the new one cannot be written.
bool WriteTerminalWindowsFile(const QString &fileName, const std::vector<TSavedWindow> &windows,
                              QString &error);
// No windows for a missing file; a damaged one (not text, or beyond the bounds above) is
// logged and gives none either.
std::vector<TChildWindowInfo> ReadTerminalWindowsFile(const QString &fileName);

enum class TRestoreDecision {
  rdRestoreAll,     // every window at once
  rdAsk,            // the dialog chooses
  rdPostedRequests  // none: the posted-requests view opens instead
};
TRestoreDecision DecideRestore(bool showDialog, bool restoreAtStart, std::size_t windowCount);
