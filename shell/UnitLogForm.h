// TLogForm: the window that shows the tail of the program's log and follows it while
// lines are written, from any thread. The log and the window meet through the log's
// one-notification handshake: the window says when it is ready to hear of new lines,
// the log tells it once, and the window reads everything new at that time.
//
//   no window --ShowEventLog--> following (ready between notifications)
//     --closed--> gone (a new ShowEventLog starts again from the tail)
#pragma once

#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QWidget>

#include <cstdint>
#include <memory>

class QFile;
class TLogObject;

// At most this much of the file is read at once; a memo holding more than the text limit
// drops the older half of its lines.
inline constexpr std::int64_t kLogReadLimit = 5120;
inline constexpr int kLogMemoTextLimit = 10240;

class TLogMemo : public QPlainTextEdit {
 public:
  explicit TLogMemo(QWidget *parent);
  ~TLogMemo() override;

  // Reads what was written since the last read (UM_LOGWRITTEN).
  void LogWritten();
  // How many times the log told the memo of new lines.
  int Notifications() const { return notifications_; }

 private:
  void Follow();
  void ReadFrom(std::int64_t position, bool clear);

  TLogObject *log_ = nullptr;  // acquired
  std::unique_ptr<QFile> file_;  // none when the log could not be opened
  std::int64_t position_ = 0;
  QStringDecoder decoder_{QStringDecoder::Utf8};
  int notifications_ = 0;
};

class TLogForm : public QWidget {
 public:
  TLogForm();
  ~TLogForm() override;

  TLogMemo *Memo() const { return memo_; }
  void BringUp();

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  TLogMemo *memo_ = nullptr;  // child
};

// Opens the one window on first use and brings it up.
void ShowEventLog();
TLogForm *GetLogForm();
