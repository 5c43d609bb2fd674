#include "shell/UnitLogForm.h"

#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"

#include <QCloseEvent>
#include <QFile>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

QPointer<TLogForm> gLogForm;

}  // namespace

TLogMemo::TLogMemo(QWidget *parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("LogMemo"));
  setReadOnly(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  log_ = AcquireLog();
  auto file = std::make_unique<QFile>(log_->FileName());
  if (!log_->FileName().isEmpty() && file->open(QIODevice::ReadOnly)) {
    file_ = std::move(file);
    const std::int64_t size = file_->size();
    const std::int64_t start = log_->StartPosition();
    // What this run wrote, as long as it is short; else the file's last part.
    position_ = size - start <= kLogReadLimit ? start : size - kLogReadLimit;
    Follow();
  }
}

TLogMemo::~TLogMemo() {
  if (log_->ViewerWindow() == this) {
    log_->SetViewerWindow(nullptr, {});
    log_->SetViewerReady(false);
  }
  file_.reset();
  log_ = nullptr;
  ReleaseLog();
}

void TLogMemo::Follow() {
  log_->SetViewerWindow(this, [this] {
    GuardBoundary("TLogMemo.UM_LOGWRITTEN", [this] { LogWritten(); }, this);
  });
  // The first read goes through the queue as every later one does.
  QMetaObject::invokeMethod(this, [this] {
    GuardBoundary("TLogMemo.UM_LOGWRITTEN", [this] { LogWritten(); }, this);
  }, Qt::QueuedConnection);
}

void TLogMemo::LogWritten() {
  if (!file_) return;
  ++notifications_;
  // Ready before reading: a line written while this read runs tells the memo again,
  // instead of waiting unseen for the line after it.
  log_->SetViewerReady(true);
  const std::int64_t size = file_->size();
  if (size - position_ > kLogReadLimit) {
    ReadFrom(size - kLogReadLimit, true);
  } else {
    ReadFrom(position_, false);
  }
}

void TLogMemo::ReadFrom(std::int64_t position, bool clear) {
  if (clear) {
    this->clear();
    decoder_ = QStringDecoder(QStringDecoder::Utf8);
  }
  if (!file_->seek(position)) return;
  QByteArray bytes = file_->read(kLogReadLimit);
  position_ = position + bytes.size();
  if (clear) {
    // A jump may land inside a character: its remaining bytes are skipped.
    qsizetype skip = 0;
    while (skip < bytes.size() && (static_cast<unsigned char>(bytes[skip]) & 0xC0) == 0x80) ++skip;
    bytes.remove(0, skip);
  }
  QString text = decoder_.decode(bytes);
  text.remove(u'\r');
  if (text.isEmpty()) return;
  if (toPlainText().size() > kLogMemoTextLimit) {
    // The older half of the lines goes before the new text comes.
    const QTextBlock half = document()->findBlockByNumber(document()->blockCount() / 2);
    QTextCursor cut(document());
    cut.setPosition(0);
    cut.setPosition(half.position(), QTextCursor::KeepAnchor);
    cut.removeSelectedText();
  }
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(text);
  setTextCursor(end);
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// ---------------------------------------------------------------------------------------

TLogForm::TLogForm() : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("LogForm"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Журнал событий - \"%1\"").arg(QStringLiteral("Ворсилон")));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  memo_ = new TLogMemo(this);
  layout->addWidget(memo_);
  resize(448, 225);
  move(3, 3);
}

TLogForm::~TLogForm() {
  if (gLogForm == this) gLogForm = nullptr;
}

void TLogForm::BringUp() {
  if (isMinimized()) showNormal();
  if (!isVisible()) show();
  raise();
  activateWindow();
}

void TLogForm::closeEvent(QCloseEvent *event) {
  gLogForm = nullptr;
  event->accept();
}

void ShowEventLog() {
  if (!gLogForm) gLogForm = new TLogForm();
  gLogForm->BringUp();
}

TLogForm *GetLogForm() {
  return gLogForm.data();
}
