// Blocking POSIX sockets with poll() limits, for servers that live in a test.
#include "tests/peers/PeerSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

// Gives tests a loopback TCP listener and a buffered connection whose reads end at a time limit.
// Fill is the one place that receives: it waits for the socket and appends what came to pending_,
// from which Read, ReadLine and ReadToEnd take their share. Bytes beyond a request stay there for
// the next one, so the three can be mixed on a connection. A descriptor of -1 marks a closed
// socket, and the methods test for it before they use it.
bool WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  int rc;
  do {
    // A hang-up or socket error also gives a count above 0, so the receive that follows gets to
    // report it.
    rc = ::poll(&p, 1, timeoutMs);
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace

// The preferred port is a wish: if it is taken, the system picks another, so callers must use the
// port found at the end. If no port can be had, the listener stays closed and Accept returns -1.
PeerListener::PeerListener(std::uint16_t preferredPort) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ >= 0 && preferredPort != 0) {
    // A port this server held a moment ago may still have connections winding down.
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  sockaddr_in a = Loopback(preferredPort);
  bool bound = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  if (!bound && fd_ >= 0 && preferredPort != 0) {
    a = Loopback(0);
    bound = ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  }
  if (!bound || ::listen(fd_, 16) != 0) {
    Close();
    return;
  }
  // After a bind to port 0 this is how the chosen port becomes known.
  socklen_t len = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
  port_ = ntohs(a.sin_port);
}

PeerListener::~PeerListener() { Close(); }

int PeerListener::Accept(int timeoutMs) {
  if (fd_ < 0 || !WaitReadable(fd_, timeoutMs)) return -1;
  return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

void PeerListener::Close() {
  if (fd_ >= 0) {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
  }
  // Makes a second Close, such as the destructor's, do nothing.
  fd_ = -1;
}

PeerConnection::~PeerConnection() { Close(); }

bool PeerConnection::Send(const QByteArray &bytes) {
  qsizetype done = 0;
  while (fd_ >= 0 && done < bytes.size()) {
    // The system may take part of the bytes: if 4 of 10 go out, the next pass starts at offset 4.
    // MSG_NOSIGNAL turns a connection closed by the client into an error return instead of a
    // signal that would end the test process.
    const ssize_t n = ::send(fd_, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return done == bytes.size();
}

// True means the caller may go on, not that bytes were added: an interrupted receive returns true
// as well. A time-out returns false without setting ended_.
bool PeerConnection::Fill(int timeoutMs) {
  if (fd_ < 0 || !WaitReadable(fd_, timeoutMs)) return false;
  char buf[65536];
  const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) {
    ended_ = true;
    return false;
  }
  pending_.append(buf, n);
  return true;
}

bool PeerConnection::Read(qsizetype n, QByteArray &out, int timeoutMs) {
  // One deadline covers all passes: with 1000 ms, bytes that arrive after 400 leave 600 for the
  // rest.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (pending_.size() < n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0 || !Fill(static_cast<int>(left))) {
      // On failure the caller gets the partial bytes and the buffer is emptied, so they cannot be
      // read again.
      out += pending_;
      pending_.clear();
      return false;
    }
  }
  out += pending_.left(n);
  pending_.remove(0, n);
  return true;
}

bool PeerConnection::ReadLine(QByteArray &line, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  qsizetype eol;
  while ((eol = pending_.indexOf('\n')) < 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // Unlike Read, this leaves an unfinished line in pending_, so a later call can complete it.
    if (left <= 0 || !Fill(static_cast<int>(left))) return false;
  }
  // For AB, CR, LF the end is at 3: the line becomes AB and 4 bytes leave the buffer.
  line = pending_.left(eol);
  if (line.endsWith('\r')) line.chop(1);
  pending_.remove(0, eol + 1);
  return true;
}

// Stops at the close or at the time limit, and the returned bytes alone do not tell which.
QByteArray PeerConnection::ReadToEnd(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0 || !Fill(static_cast<int>(left))) break;
  }
  QByteArray all = pending_;
  pending_.clear();
  return all;
}

void PeerConnection::Close() {
  // Shared with Shutdown, which could otherwise act on a descriptor number already closed and
  // given to another socket.
  const std::lock_guard lock(closeLock_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Ends the traffic but keeps the descriptor, so a thread waiting in Fill wakes and sees the end,
// and Close still has to release it.
void PeerConnection::Shutdown() {
  const std::lock_guard lock(closeLock_);
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

// The caller owns the returned descriptor and must close it; -1 means no connection was made.
int PeerConnectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(port);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}
