#include "shell/UnitSingleInstance.h"

#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char kTakenProperty[] = "ovantInstanceMessageTaken";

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

TInstanceServer::TInstanceServer(TDispatch dispatch, QObject *parent)
    : QObject(parent), dispatch_(std::move(dispatch)), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &TInstanceServer::Accept);
}

TInstanceServer::~TInstanceServer() {
  // Closing removes the socket file; the lock must still be held here, or a new first
  // instance's socket could be the one removed.
  server_->close();
}

bool TInstanceServer::Listen(const TSingleInstanceLock &lock, const TInstanceAddress &address) {
  if (lock.State() != TSingleInstanceLock::lsTaken) {
    errorText_ = QStringLiteral("Экземпляр программы не заблокирован");
    return false;
  }
  socketPath_ = address.SocketPath();
  QLocalServer::removeServer(socketPath_);
  if (!server_->listen(socketPath_)) {
    errorText_ = server_->errorString();
    return false;
  }
  return true;
}

bool TInstanceServer::IsListening() const {
  return server_->isListening();
}

void TInstanceServer::Accept() {
  while (QLocalSocket *socket = server_->nextPendingConnection()) {
    std::uint32_t peer = 0;
    if (!GetPeerUserId(socket->socketDescriptor(), peer) ||
        !IsPeerUserAccepted(peer, CurrentUserId())) {
      WriteLog(QStringLiteral("Отклонено подключение к программе от другого пользователя (%1)")
                   .arg(peer));
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    timer->start(readTimeoutMs_);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
    if (socket->bytesAvailable() > 0) ReadFrom(socket);
  }
}

void TInstanceServer::ReadFrom(QLocalSocket *socket) {
  if (socket->property(kTakenProperty).toBool()) return;
  TInstanceMessage message;
  const TDecodeState state = DecodeInstanceMessage(socket->peek(socket->bytesAvailable()), message);
  if (state == dsIncomplete) return;
  if (state == dsInvalid) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  socket->setProperty(kTakenProperty, true);
  socket->read(kInstanceHeaderSize + message.Data.size());
  if (socket->state() != QLocalSocket::ConnectedState ||
      SenderHasGone(socket->socketDescriptor())) {
    WriteLog(QStringLiteral("Сообщение %1 программе отброшено: отправитель уже не ждёт ответа")
                 .arg(message.Msg));
    socket->abort();
    socket->deleteLater();
    return;
  }
  // The handler may open windows and run their loops; nothing may delete the socket
  // under this frame meanwhile, so the time-out stops and deletion waits for the answer.
  if (auto *timer = socket->findChild<QTimer *>()) timer->stop();
  QPointer<QLocalSocket> alive(socket);
  const std::int32_t result =
      GuardedValue("TInstanceServer.ReadFrom", std::int32_t{0}, [&] { return dispatch_(message); });
  if (!alive) return;
  if (socket->state() != QLocalSocket::ConnectedState) {
    socket->deleteLater();
    return;
  }
  QByteArray answer;
  AppendUInt32(answer, static_cast<std::uint32_t>(result));
  socket->write(answer);
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  socket->disconnectFromServer();
}

THandOverResult SendInstanceMessage(const TInstanceAddress &address,
                                    const TInstanceMessage &message, int timeoutMs) {
  THandOverResult result;
  const QDeadlineTimer deadline(timeoutMs);
  QLocalSocket socket;
  socket.connectToServer(address.SocketPath());
  if (!socket.waitForConnected(timeoutMs)) {
    const auto error = socket.error();
    result.Outcome = (error == QLocalSocket::ServerNotFoundError ||
                      error == QLocalSocket::ConnectionRefusedError)
                         ? hoNotListening
                         : hoNoAnswer;
    return result;
  }
  result.Outcome = hoNoAnswer;
  // The folder is the user's own, but the answer counts only from the same user.
  std::uint32_t peer = 0;
  if (!GetPeerUserId(socket.socketDescriptor(), peer) ||
      !IsPeerUserAccepted(peer, CurrentUserId())) {
    socket.abort();
    return result;
  }
  socket.write(EncodeInstanceMessage(message));
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return result;
  }
  while (socket.bytesAvailable() < 4) {
    if (deadline.hasExpired() ||
        !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      return result;
    }
  }
  result.Outcome = hoAnswered;
  result.Result = static_cast<std::int32_t>(ReadUInt32(socket.read(4).constData()));
  return result;
}
