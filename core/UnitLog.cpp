/*
 * Keeps a timestamped text log under two locks: RegistryLock covers the shared instance and its
 * count, and each State's own lock covers its file and viewer fields. AcquireLog creates the
 * object, Open then locks and trims the file, and WriteLog, WriteLogFmt and LogException all end
 * in WriteLine, which also tells a waiting viewer. Lines written before a successful Open are
 * dropped.
 */
#include "core/UnitLog.h"

#include "core/base/Exception.h"
#include "core/TextFormat.h"

#include <QDateTime>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>

namespace {

// Single quotes mark the literal parts of the pattern.
constexpr char kDefaultTimeFormat[] = "'['dd'/'MM hh:mm:ss']: '";
constexpr int kDefaultCapKB = 300;
constexpr std::int64_t kCopyChunk = 65536;
constexpr int kMaxStackFrames = 64;

// Keeps the last limit bytes of the file at its start, copying front to back so that
// every chunk is read before anything is written over it.
bool CutToTail(int fd, std::int64_t limit) {
  // Without this case a limit of 0 would still need the size, only to copy nothing.
  if (limit == 0) return ::ftruncate(fd, 0) == 0;
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  const std::int64_t size = info.st_size;
  if (size <= limit) return true;
  std::array<char, kCopyChunk> buffer;
  std::int64_t remaining = limit;
  std::int64_t written = 0;
  while (remaining > 0) {
    const auto want = static_cast<std::size_t>(std::min(remaining, kCopyChunk));
    // The read offset stays size - limit bytes ahead of the write offset. With 500000 bytes and a
    // limit of 307200, the first chunk moves from 192800 to 0, and the fifth and last holds 45056
    // bytes.
    const ssize_t got = ::pread(fd, buffer.data(), want, size - remaining);
    if (got <= 0) break;
    const ssize_t put = ::pwrite(fd, buffer.data(), static_cast<std::size_t>(got), written);
    if (put <= 0) break;
    // Both offsets advance by what was really written, so a short write makes the next read start
    // at the first byte not yet copied.
    written += put;
    remaining -= put;
  }
  // After an early stop the file is cut to the part already copied, which drops the rest of the
  // tail.
  return ::ftruncate(fd, written) == 0;
}

void WriteAll(int fd, const QByteArray &bytes) {
  const char *data = bytes.constData();
  std::size_t left = static_cast<std::size_t>(bytes.size());
  // One write may take only part of the bytes, so the loop goes on from where it stopped; an
  // interrupted call is repeated.
  while (left > 0) {
    const ssize_t put = ::write(fd, data, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // a log that cannot be written is not worth failing for
    data += put;
    left -= static_cast<std::size_t>(put);
  }
}

QString ObjectText(const QObject &object) {
  return QString::fromLatin1(object.metaObject()->className()) + QStringLiteral("(\"") +
         object.objectName() + QStringLiteral("\")");
}

// The outermost parent first, the object last, joined by full stops.
QString NameChain(const QObject &control) {
  QString chain = ObjectText(control);
  for (const QObject *parent = control.parent(); parent != nullptr; parent = parent->parent()) {
    chain.prepend(ObjectText(*parent) + '.');
  }
  return chain;
}

// Qt's parent is also the owner: the owners from the outermost in, the object left out.
QString OwnerChain(const QObject &control) {
  // The bar stands for the object itself: owner A inside owner B gives B("b")<--A("a")<--|, and an
  // object without a parent gives the bar alone.
  QString chain = QStringLiteral("|");
  for (const QObject *owner = control.parent(); owner != nullptr; owner = owner->parent()) {
    chain.prepend(ObjectText(*owner) + QStringLiteral("<--"));
  }
  return chain;
}

QString ExceptionMessage(const std::exception &error) {
  if (const auto *own = dynamic_cast<const Exception *>(&error)) return own->Message();
  return QString::fromUtf8(error.what());
}

// The shared instance. Its RefCount is guarded by RegistryLock as well.
std::mutex &RegistryLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<TLogObject> &SharedLog() {
  static std::shared_ptr<TLogObject> log;
  return log;
}

}  // namespace

struct TLogObject::State {
  ~State() { CloseFile(); }

  void CloseFile() {
    if (fd >= 0) ::close(fd);  // closing drops the writer lock as well
    fd = -1;
  }

  // The caller must hold lock. The flag is cleared first, so several lines written before the
  // viewer sets it again queue one call. Queuing also keeps the callback from running inside this
  // call, where using the log would block on the lock already held.
  void NotifyViewerLocked() {
    if (!viewerReady) return;
    viewerReady = false;
    if (viewerWindow.isNull() || !onLogWritten) return;
    QMetaObject::invokeMethod(viewerWindow.data(), onLogWritten, Qt::QueuedConnection);
  }

  int refCount = 0;  // guarded by RegistryLock

  mutable std::mutex lock;  // guards every field below
  int fd = -1;              // the open file (Stream); -1 before Open and after a failed one
  std::int64_t startPosition = 0;
  int maxSizeKB = kDefaultCapKB;
  QString timeFormat = QString::fromLatin1(kDefaultTimeFormat);
  QString fileName;
  bool viewerReady = false;
  QPointer<QObject> viewerWindow;
  std::function<void()> onLogWritten;
};

TLogObject::TLogObject() : d_(std::make_unique<State>()) {}

TLogObject::~TLogObject() = default;

bool TLogObject::Open(const QString &fileName, int capKB, const QString &timeFormat) {
  const std::lock_guard guard(d_->lock);
  // The old descriptor goes first because its flock would make reopening the same file fail. A
  // failed Open therefore also ends logging to the previous file.
  d_->CloseFile();
  d_->startPosition = 0;
  d_->fileName = fileName;
  d_->maxSizeKB = capKB;
  if (!timeFormat.isEmpty()) d_->timeFormat = timeFormat;
  // The log holds the user's traffic: it is the user's alone from the start.
  const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                        S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  // One writer at a time; readers such as the event-log window take no lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      (capKB >= 0 && !CutToTail(fd, static_cast<std::int64_t>(capKB) * 1024))) {
    ::close(fd);
    return false;
  }
  // Trimming uses pread and pwrite, which leave the file offset at 0; without this seek new lines
  // would overwrite the kept tail. The end is also where this run's lines begin.
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0) {
    ::close(fd);
    return false;
  }
  d_->fd = fd;
  d_->startPosition = end;
  return true;
}

// The stamp is taken and the line written under one lock, so lines of different threads neither
// mix nor land out of stamp order.
void TLogObject::WriteLine(const QString &text) {
  const std::lock_guard guard(d_->lock);
  if (d_->fd < 0) return;
  const QString line =
      QDateTime::currentDateTime().toString(d_->timeFormat) + text + QStringLiteral("\r\n");
  WriteAll(d_->fd, line.toUtf8());
  d_->NotifyViewerLocked();
}

void TLogObject::NotifyViewer() {
  const std::lock_guard guard(d_->lock);
  d_->NotifyViewerLocked();
}

void TLogObject::LogText(QObject * /*sender*/, const QString &text) {
  WriteLine(text);
}

void TLogObject::LogLines(QObject * /*sender*/, const QStringList &lines) {
  QString text;
  // Only the first line gets a stamp, and WriteLine adds one more line end, so "a" and "b" are
  // followed by an empty line.
  for (const QString &line : lines) text += line + QStringLiteral("\r\n");
  WriteLine(text);
}

int TLogObject::RefCount() const {
  const std::lock_guard guard(RegistryLock());
  return d_->refCount;
}

std::int64_t TLogObject::StartPosition() const {
  const std::lock_guard guard(d_->lock);
  return d_->startPosition;
}

int TLogObject::MaxSizeKB() const {
  const std::lock_guard guard(d_->lock);
  return d_->maxSizeKB;
}

QString TLogObject::TimeFormat() const {
  const std::lock_guard guard(d_->lock);
  return d_->timeFormat;
}

QString TLogObject::FileName() const {
  const std::lock_guard guard(d_->lock);
  return d_->fileName;
}

bool TLogObject::IsOpen() const {
  const std::lock_guard guard(d_->lock);
  return d_->fd >= 0;
}

bool TLogObject::ViewerReady() const {
  const std::lock_guard guard(d_->lock);
  return d_->viewerReady;
}

void TLogObject::SetViewerReady(bool ready) {
  const std::lock_guard guard(d_->lock);
  d_->viewerReady = ready;
}

QObject *TLogObject::ViewerWindow() const {
  const std::lock_guard guard(d_->lock);
  return d_->viewerWindow.data();
}

// Window and callback change under one lock, so a writer never pairs a new window with an old
// callback.
void TLogObject::SetViewerWindow(QObject *window, std::function<void()> onLogWritten) {
  const std::lock_guard guard(d_->lock);
  d_->viewerWindow = window;
  d_->onLogWritten = std::move(onLogWritten);
}

// The pointer is good only until the caller's matching ReleaseLog. No file is opened here.
TLogObject *AcquireLog() {
  const std::lock_guard guard(RegistryLock());
  std::shared_ptr<TLogObject> &log = SharedLog();
  if (!log) log = std::make_shared<TLogObject>();
  ++log->d_->refCount;
  return log.get();
}

void ReleaseLog() {
  std::shared_ptr<TLogObject> last;
  {
    const std::lock_guard guard(RegistryLock());
    std::shared_ptr<TLogObject> &log = SharedLog();
    if (!log) return;
    // Moving the pointer out empties the shared slot, so a later AcquireLog starts a new log, and
    // the old one is destroyed after RegistryLock is released.
    if (--log->d_->refCount <= 0) last = std::move(log);
  }
  // A writer on another thread may still hold it; the file closes when that write ends.
}

void WriteLog(const QString &text) {
  std::shared_ptr<TLogObject> log;
  {
    const std::lock_guard guard(RegistryLock());
    // The copy keeps the log alive through the write, and RegistryLock is not held during file
    // access.
    log = SharedLog();
  }
  if (log) log->WriteLine(text);
}

void WriteLogFmt(const QString &format, const QList<QVariant> &args) {
  QString text;
  try {
    text = FormatText(format, args);
  } catch (const std::exception &error) {
    text = QStringLiteral("Format() ERROR \"") + format + QStringLiteral("\" ") +
           ExceptionMessage(error);
  }
  WriteLog(text);
}

void LogException(const QString &text, const std::exception &error, const QObject *sender) {
  // The message is written before the sender is touched, so it is already in the file if
  // describing the object goes wrong.
  WriteLog(text + ' ' + ExceptionMessage(error) + QStringLiteral("\r\nstackfs=") + GetStackList() +
           ';');
  if (sender == nullptr) return;
  QString entry = QStringLiteral("try detect obj. ");
  try {
    if (sender->isWidgetType()) {
      entry += QStringLiteral("name=") + NameChain(*sender) + QStringLiteral(", owner=") +
               OwnerChain(*sender) + QStringLiteral(", ");
    } else {
      entry += QStringLiteral("classname=") +
               QString::fromLatin1(sender->metaObject()->className()) + QStringLiteral(", ");
    }
  } catch (const std::exception &inner) {
    entry += ' ' + ExceptionMessage(inner);
  }
  WriteLog(entry);
}

QString GetStackList() {
  std::array<void *, kMaxStackFrames> frames{};
  // The limit includes this routine's own frame, so at most 63 addresses are listed and a deeper
  // stack loses its outermost callers.
  const int count = ::backtrace(frames.data(), kMaxStackFrames);
  QString list;
  // Frame 0 is this routine; the list starts at its caller.
  for (int i = 1; i < count; ++i) {
    list += '$' + QString::number(reinterpret_cast<quintptr>(frames[i]), 16).toUpper() + ' ';
  }
  return list;
}
