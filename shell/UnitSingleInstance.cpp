#include "shell/UnitSingleInstance.h"

#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

void AppendUInt32(QByteArray &out, std::uint32_t value) {
  char bytes[4];
  qToLittleEndian(value, bytes);
  out.append(bytes, 4);
}

std::uint32_t ReadUInt32(const char *at) {
  return qFromLittleEndian<std::uint32_t>(at);
}

// A sender that gave up waiting has closed its end; what it asked for is no longer wanted,
// since it has already told its user that the program does not answer.
bool SenderHasGone(qintptr socketDescriptor) {
  pollfd probe{static_cast<int>(socketDescriptor), POLLRDHUP, 0};
  return ::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

QString SystemErrorText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

// False when the path does not fit a socket's name.
bool SocketName(const QString &path, sockaddr_un &name) {
  const QByteArray file = QFile::encodeName(path);
  name.sun_family = AF_UNIX;
  if (file.isEmpty() || file.size() >= qsizetype(sizeof name.sun_path)) return false;
  std::memcpy(name.sun_path, file.constData(), size_t(file.size()));
  name.sun_path[file.size()] = '\0';
  return true;
}

// Waits for the socket to be ready for `events` until the deadline; false when it passed.
bool WaitFor(int fd, short events, const QDeadlineTimer &deadline) {
  for (;;) {
    pollfd ready{fd, events, 0};
    const int waited = ::poll(&ready, 1, int(std::max<qint64>(0, deadline.remainingTime())));
    if (waited > 0) return true;
    if (waited == 0 || errno != EINTR) return false;
  }
}

}  // namespace

QString TInstanceAddress::SocketPath() const {
  return Folder + '/' + Name;
}

QString TInstanceAddress::LockPath() const {
  return Folder + '/' + Name + QStringLiteral(".lock");
}

TInstanceAddress DefaultInstanceAddress() {
  // Qt's runtime location is $XDG_RUNTIME_DIR, or a folder of its own that it makes
  // private to the user (and refuses when another user owns it).
  return {QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
          QStringLiteral("Tarsk Коммуникатор-%1").arg(CurrentUserId())};
}

QByteArray EncodeInstanceMessage(const TInstanceMessage &message) {
  QByteArray out;
  out.reserve(kInstanceHeaderSize + message.Data.size());
  AppendUInt32(out, message.Msg);
  AppendUInt32(out, static_cast<std::uint32_t>(message.WParam));
  AppendUInt32(out, static_cast<std::uint32_t>(message.LParam));
  AppendUInt32(out, static_cast<std::uint32_t>(message.Data.size()));
  out.append(message.Data);
  return out;
}

TDecodeState DecodeInstanceMessage(const QByteArray &buffer, TInstanceMessage &message) {
  if (buffer.size() < kInstanceHeaderSize) return dsIncomplete;
  const char *at = buffer.constData();
  const std::uint32_t size = ReadUInt32(at + 12);
  if (size > kMaxInstanceDataSize) return dsInvalid;
  if (buffer.size() < kInstanceHeaderSize + static_cast<qsizetype>(size)) return dsIncomplete;
  message.Msg = ReadUInt32(at);
  message.WParam = static_cast<std::int32_t>(ReadUInt32(at + 4));
  message.LParam = static_cast<std::int32_t>(ReadUInt32(at + 8));
  message.Data = buffer.mid(kInstanceHeaderSize, size);
  return dsComplete;
}

bool IsPeerUserAccepted(std::uint32_t peerUid, std::uint32_t ownUid) {
  return peerUid == ownUid;
}

bool GetPeerUserId(qintptr socketDescriptor, std::uint32_t &uid) {
  if (socketDescriptor < 0) return false;
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials,
                 &length) != 0 ||
      length != sizeof credentials) {
    return false;
  }
  uid = credentials.uid;
  return true;
}

std::uint32_t CurrentUserId() {
  return static_cast<std::uint32_t>(getuid());
}

TSingleInstanceLock::TSingleInstanceLock(const TInstanceAddress &address) {
  const QByteArray path = QFile::encodeName(address.LockPath());
  fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    errorText_ = SystemErrorText(errno);
    return;
  }
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    state_ = lsTaken;
    return;
  }
  const int error = errno;
  state_ = error == EWOULDBLOCK ? lsHeldElsewhere : lsFailed;
  errorText_ = SystemErrorText(error);
  ::close(fd_);
  fd_ = -1;
}

TSingleInstanceLock::~TSingleInstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

// One accepted connection: its bytes until the message is whole, then the answer.
class TInstanceServer::TConnection : public QObject {
 public:
  TConnection(int fd, TInstanceServer *server, int readTimeoutMs)
      : QObject(server), fd_(fd), notifier_(fd, QSocketNotifier::Read, this) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { Drop(); });
    timer_.start(readTimeoutMs);
    connect(&notifier_, &QSocketNotifier::activated, this, [this, server] { Read(server); });
  }
  ~TConnection() override {
    notifier_.setEnabled(false);  // before its socket goes
    ::close(fd_);
  }
  TConnection(const TConnection &) = delete;
  TConnection &operator=(const TConnection &) = delete;

  int Fd() const { return fd_; }
  // Once the message is whole: nothing more is read, and the time-out no longer runs,
  // since the handler may open windows and run their loops before the answer.
  void Taken() {
    notifier_.setEnabled(false);
    timer_.stop();
  }
  void Drop() {
    Taken();
    deleteLater();
  }

 private:
  void Read(TInstanceServer *server) {
    bool ended = false;
    char chunk[4096];
    for (;;) {
      const ssize_t got = ::read(fd_, chunk, sizeof chunk);
      if (got > 0) {
        // More than one message can hold is not one of ours.
        if (buffer_.size() + got > kInstanceHeaderSize + qsizetype(kMaxInstanceDataSize)) {
          Drop();
          return;
        }
        buffer_.append(chunk, got);
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      break;
    }
    TInstanceMessage message;
    const TDecodeState state = DecodeInstanceMessage(buffer_, message);
    if (state == dsInvalid || (state == dsIncomplete && ended)) {
      Drop();
      return;
    }
    if (state == dsIncomplete) return;
    Taken();
    if (ended || SenderHasGone(fd_)) {
      WriteLog(QStringLiteral("Сообщение %1 программе отброшено: отправитель уже не ждёт ответа")
                   .arg(message.Msg));
      deleteLater();
      return;
    }
    server->Answer(this, message);
  }

  const int fd_;  // owned
  QSocketNotifier notifier_;
  QTimer timer_;
  QByteArray buffer_;
};

TInstanceServer::TInstanceServer(TDispatch dispatch, QObject *parent)
    : QObject(parent), dispatch_(std::move(dispatch)) {}

TInstanceServer::~TInstanceServer() {
  // The socket file goes with the server; the lock must still be held here, or a new
  // first instance's socket could be the one removed.
  if (listenFd_ < 0) return;
  delete acceptNotifier_;
  ::close(listenFd_);
  ::unlink(QFile::encodeName(socketPath_).constData());
}

bool TInstanceServer::Listen(const TSingleInstanceLock &lock, const TInstanceAddress &address) {
  if (lock.State() != TSingleInstanceLock::lsTaken) {
    errorText_ = QStringLiteral("Экземпляр программы не заблокирован");
    return false;
  }
  if (listenFd_ >= 0) return true;
  socketPath_ = address.SocketPath();
  sockaddr_un name{};
  if (!SocketName(socketPath_, name)) {
    errorText_ = QStringLiteral("Слишком длинный путь сокета программы: %1").arg(socketPath_);
    return false;
  }
  // A file left by a crashed run: only the holder of the lock gets here.
  ::unlink(name.sun_path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    errorText_ = SystemErrorText(errno);
    return false;
  }
  // Until listen() no connect succeeds, so the file is the user's alone before anyone
  // can reach it.
  if (::bind(fd, reinterpret_cast<const sockaddr *>(&name), sizeof name) != 0 ||
      ::chmod(name.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    errorText_ = SystemErrorText(errno);
    ::close(fd);
    ::unlink(name.sun_path);
    return false;
  }
  listenFd_ = fd;
  acceptNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(acceptNotifier_, &QSocketNotifier::activated, this, &TInstanceServer::Accept);
  return true;
}

bool TInstanceServer::IsListening() const {
  return listenFd_ >= 0;
}

void TInstanceServer::Accept() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    std::uint32_t peer = 0;
    if (!GetPeerUserId(fd, peer) || !IsPeerUserAccepted(peer, CurrentUserId())) {
      WriteLog(QStringLiteral("Отклонено подключение к программе от другого пользователя (%1)")
                   .arg(peer));
      ::close(fd);
      continue;
    }
    new TConnection(fd, this, readTimeoutMs_);  // child; deletes itself when done
  }
}

void TInstanceServer::Answer(TConnection *connection, const TInstanceMessage &message) {
  // The handler may delete the server, and the connection with it, in a loop of its own.
  QPointer<TConnection> alive(connection);
  const std::int32_t result =
      GuardedValue("TInstanceServer.Answer", std::int32_t{0}, [&] { return dispatch_(message); });
  if (!alive) return;
  QByteArray answer;
  AppendUInt32(answer, static_cast<std::uint32_t>(result));
  // Four bytes fit an empty socket's buffer whole; a sender that has gone gets nothing.
  (void)::send(connection->Fd(), answer.constData(), answer.size(), MSG_NOSIGNAL);
  connection->deleteLater();
}

THandOverResult SendInstanceMessage(const TInstanceAddress &address,
                                    const TInstanceMessage &message, int timeoutMs) {
  THandOverResult result;
  const QDeadlineTimer deadline(timeoutMs);
  sockaddr_un name{};
  if (!SocketName(address.SocketPath(), name)) return result;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return result;
  const TScopeExit closeSocket([fd] { ::close(fd); });
  // A full backlog (EAGAIN) is a busy instance: try again until the time runs out.
  while (::connect(fd, reinterpret_cast<const sockaddr *>(&name), sizeof name) != 0) {
    if (errno == ENOENT || errno == ECONNREFUSED) return result;
    result.Outcome = hoNoAnswer;
    if (errno != EAGAIN && errno != EINTR) return result;
    if (deadline.hasExpired()) return result;
    ::poll(nullptr, 0, 10);
  }
  result.Outcome = hoNoAnswer;
  // The folder is the user's own, but the answer counts only from the same user.
  std::uint32_t peer = 0;
  if (!GetPeerUserId(fd, peer) || !IsPeerUserAccepted(peer, CurrentUserId())) return result;
  const QByteArray request = EncodeInstanceMessage(message);
  for (qsizetype sent = 0; sent < request.size();) {
    const ssize_t n =
        ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
    if (n > 0) {
      sent += n;
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return result;
    } else if (!WaitFor(fd, POLLOUT, deadline)) {
      return result;
    }
  }
  char answer[4];
  for (qsizetype got = 0; got < 4;) {
    const ssize_t n = ::read(fd, answer + got, size_t(4 - got));
    if (n > 0) {
      got += n;
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      return result;
    } else if (!WaitFor(fd, POLLIN, deadline)) {
      return result;
    }
  }
  result.Outcome = hoAnswered;
  result.Result = static_cast<std::int32_t>(ReadUInt32(answer));
  return result;
}
