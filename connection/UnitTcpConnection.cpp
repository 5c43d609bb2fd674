// The socket calls, their errors mapped to the connection's socket codes.
#include "connection/UnitTcpConnection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "connection/UnitConnectionExceptions.h"

namespace {

constexpr int kConnectStepMs = 50;
constexpr qsizetype kReadChunk = 64 * 1024;
// An emptied receive buffer up to this size keeps its storage for the next read.
constexpr qsizetype kKeptBuffer = 2 * kReadChunk;

[[noreturn]] void RaiseErrno(int err) { throw EIdSocketError(SocketCodeFromErrno(err)); }

int PollOne(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, timeoutMs);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) RaiseErrno(errno);
  return rc == 0 ? 0 : p.revents;
}

struct AddrInfoFree {
  void operator()(addrinfo *a) const { ::freeaddrinfo(a); }
};

// One non-blocking connect attempt; 0 on success, else the errno.
int TryConnect(const addrinfo *a, int &fd, const std::atomic<bool> *cancel) {
  fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
  if (fd < 0) return errno;
  if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  for (;;) {
    if (cancel && cancel->load()) return ECANCELED;
    if (PollOne(fd, POLLOUT, kConnectStepMs) != 0) break;
  }
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
  return err;
}

}  // namespace

TWakeEvent::TWakeEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TWakeEvent::~TWakeEvent() {
  if (fd_ >= 0) ::close(fd_);
}

void TWakeEvent::Signal() {
  if (fd_ < 0) return;
  const std::uint64_t one = 1;
  // A full counter (EAGAIN) is still readable, which is all a signal has to be.
  while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void TWakeEvent::Clear() {
  if (fd_ < 0) return;
  std::uint64_t count = 0;
  while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

TTcpConnection::~TTcpConnection() { Close(); }

void TTcpConnection::Connect(const QString &host, int port, const std::atomic<bool> *cancel) {
  Close();
  DiscardBuffer();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  const QByteArray service = QByteArray::number(port);
  const int gai = ::getaddrinfo(host.toUtf8().constData(), service.constData(), &hints, &found);
  if (gai != 0) throw EIdSocketError(SocketCodeFromResolver(gai, errno));
  const std::unique_ptr<addrinfo, AddrInfoFree> list(found);
  int lastError = ECONNREFUSED;
  for (const addrinfo *a = list.get(); a; a = a->ai_next) {
    int fd = -1;
    lastError = TryConnect(a, fd, cancel);
    if (lastError == 0) {
      // Every unit goes out whole in one write, so Nagle has nothing to gather. It would
      // only hold back a unit that follows another before any reply (the next job's
      // request after the acknowledgement of a pushed message) until the server's
      // delayed ACK of the first.
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      fd_ = fd;
      return;
    }
    if (fd >= 0) ::close(fd);
    if (lastError == ECANCELED) break;
  }
  RaiseErrno(lastError);
}

void TTcpConnection::CheckForDisconnect() {
  if (fd_ < 0) return;
  try {
    while (PollOne(fd_, POLLIN, 0) != 0 && Fill(0)) {
    }
  } catch (const EIdException &) {
    Close();
  }
}

void TTcpConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TTcpConnection::DiscardBuffer() {
  buffer_.clear();
  offset_ = 0;
}

bool TTcpConnection::Fill(int timeoutMs) {
  if (fd_ < 0) throw EIdConnClosedGracefully();
  if (PollOne(fd_, POLLIN, timeoutMs) == 0) return false;
  return ReadAvailable();
}

TWaitResult TTcpConnection::FillOrWake(int timeoutMs, const TWakeEvent &wake) {
  if (fd_ < 0) throw EIdConnClosedGracefully();
  // A negative descriptor is skipped by poll, so a missing wake event leaves a plain wait.
  pollfd p[2] = {{fd_, POLLIN, 0}, {wake.Fd(), POLLIN, 0}};
  int rc;
  do {
    rc = ::poll(p, 2, timeoutMs);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) RaiseErrno(errno);
  if (rc == 0) return TWaitResult::TimedOut;
  if (p[0].revents != 0 && ReadAvailable()) return TWaitResult::Data;
  return TWaitResult::Woken;
}

// Every read grows the buffer by a whole chunk before the system fills part of it;
// freeing the storage each time it is emptied made that a fresh 64 KB for every unit.
void TTcpConnection::EmptyBuffer() {
  if (buffer_.capacity() > kKeptBuffer) {
    buffer_.clear();
  } else {
    buffer_.resize(0);
  }
  offset_ = 0;
}

bool TTcpConnection::ReadAvailable() {
  if (offset_ > 0 && offset_ == buffer_.size()) EmptyBuffer();
  const qsizetype before = buffer_.size();
  buffer_.resize(before + kReadChunk);
  ssize_t n;
  do {
    n = ::recv(fd_, buffer_.data() + before, kReadChunk, 0);
  } while (n < 0 && errno == EINTR);
  const int err = errno;
  buffer_.resize(before + std::max<ssize_t>(n, 0));
  if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK)) return false;
  if (n < 0) RaiseErrno(err);
  if (n == 0) {
    Close();
    throw EIdConnClosedGracefully();
  }
  return true;
}

QByteArray TTcpConnection::Take(qsizetype n) {
  const QByteArray out = buffer_.mid(offset_, n);
  Consumed(out.size());
  return out;
}

void TTcpConnection::Consumed(qsizetype n) {
  offset_ += n;
  if (offset_ == buffer_.size()) {
    EmptyBuffer();
  } else if (offset_ > kReadChunk * 4) {
    buffer_.remove(0, offset_);
    offset_ = 0;
  }
}

QByteArray TTcpConnection::ReadExact(qsizetype n, int timeoutMs,
                                     const std::atomic<bool> *cancel) {
  int waited = 0;
  while (Buffered() < n) {
    if ((cancel && cancel->load()) || waited > timeoutMs) throw TReadTimeOutException();
    if (Fill(kConnectStepMs)) {
      waited = 0;
    } else {
      waited += kConnectStepMs;
    }
  }
  return Take(n);
}

qsizetype TTcpConnection::IndexOfLineEnd() const {
  const qsizetype at = buffer_.indexOf('\n', offset_);
  return at < 0 ? -1 : at - offset_;
}

void TTcpConnection::Write(const QByteArray &bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    if (fd_ < 0) throw EIdConnClosedGracefully();
    const ssize_t n =
        ::send(fd_, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += n;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      PollOne(fd_, POLLOUT, 1000);
    } else if (n < 0 && errno != EINTR) {
      RaiseErrno(errno);
    }
  }
}
