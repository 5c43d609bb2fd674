// TLogObject, the program's one text log ("Ovant-Center.log" in the data folder): every
// subsystem records here what it did and what failed. The file is cut to its tail each
// time it is opened, so it never grows without bound across runs. Any thread may write;
// each line reaches the file whole.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

class QObject;

inline constexpr char LogFile[] = "Ovant-Center.log";

class TLogObject {
 public:
  TLogObject();
  ~TLogObject();
  TLogObject(const TLogObject &) = delete;
  TLogObject &operator=(const TLogObject &) = delete;

  // Cuts an existing file to its last capKB * 1024 bytes (capKB below 0 keeps it whole);
  // an empty time format keeps the current one. False, with no file open, on any failure
  // (a missing folder, no access, another writer holding the file).
  bool Open(const QString &fileName, int capKB, const QString &timeFormat);
  void WriteLine(const QString &text);
  void NotifyViewer();
  // Handlers of the shape components report through (sender, text) and (sender, lines).
  void LogText(QObject *sender, const QString &text);
  void LogLines(QObject *sender, const QStringList &lines);

  int RefCount() const;
  std::int64_t StartPosition() const;
  int MaxSizeKB() const;
  // In QDateTime::toString notation; the default gives "[14/12 15:04:07]: ".
  QString TimeFormat() const;
  QString FileName() const;
  bool IsOpen() const;

  // The event-log window reads the file itself from StartPosition on. It sets ViewerReady
  // when it has read everything and wants to hear of the next line; onLogWritten then runs
  // once, queued on the window's thread (dropped when the window is gone). The window
  // clears both (nullptr, {}) when it closes.
  bool ViewerReady() const;
  void SetViewerReady(bool ready);
  QObject *ViewerWindow() const;
  void SetViewerWindow(QObject *window, std::function<void()> onLogWritten);

 private:
  friend TLogObject *AcquireLog();
  friend void ReleaseLog();
  struct State;
  std::unique_ptr<State> d_;
};

// The shared log: the first acquire creates it, the last release frees it (file closed).
TLogObject *AcquireLog();
void ReleaseLog();
// No-ops while there is no shared log or it has no open file.
void WriteLog(const QString &text);
// FormatText notation; a pattern that does not fit its values is logged as such.
void WriteLogFmt(const QString &format, const QList<QVariant> &args);
// The exception's message with the calling stack, and what can be told of the sender.
void LogException(const QString &text, const std::exception &error, const QObject *sender);
// Return addresses of the calling thread's stack, innermost first, each as "$%X ".
QString GetStackList();
