/*
 * Serves HTTP from background threads: one accepts connections and gives each a thread of its own,
 * which reads request heads, records them and sends the bytes the handler returns. Request bodies
 * are not read, so the server suits requests that consist of a head alone. The handler is called
 * outside the lock and, with several connections, possibly from several threads at once. Waits are
 * cut into short steps so that the threads notice stop_, which the destructor sets before it joins
 * them.
 */
#include "tests/peers/HttpServerPeer.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

// Upper bound of a single wait, and so roughly how late a waiting thread notices stop_.
constexpr int kStepMs = 50;

// Lines of a request head; tells a quiet peer from one that closed.
struct LineReader {
  enum Result { kLine, kNone, kClosed };
  int Fd;
  QByteArray Pending;

  // Bytes received beyond the line stay in Pending for the next call, so lines that arrive
  // together are handed out one by one. A final line without '\n' is not delivered when the peer
  // closes.
  Result Next(QByteArray &line, const std::atomic<bool> &stop) {
    for (;;) {
      const qsizetype eol = Pending.indexOf('\n');
      if (eol >= 0) {
        line = Pending.left(eol);
        if (line.endsWith('\r')) line.chop(1);
        Pending.remove(0, eol + 1);
        return kLine;
      }
      if (stop) return kNone;
      pollfd p{Fd, POLLIN, 0};
      const int rc = ::poll(&p, 1, kStepMs);
      if (rc < 0 && errno != EINTR) return kClosed;
      if (rc <= 0) {
        // Quiet between lines is reported to the caller, but a line already begun is waited for
        // until it ends, the peer closes or the server stops.
        if (Pending.isEmpty()) return kNone;
        continue;
      }
      char buf[4096];
      const ssize_t n = ::recv(Fd, buf, sizeof buf, 0);
      if (n <= 0) return kClosed;
      Pending.append(buf, n);
    }
  }
};

}  // namespace

QByteArray HttpRequestSeen::Header(const QByteArray &name) const {
  for (const QByteArray &line : Headers) {
    const qsizetype colon = line.indexOf(':');
    // Names compare without regard to case, and a line that has no colon or begins with one is
    // passed over.
    if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
      return line.mid(colon + 1).trimmed();
    }
  }
  return {};
}

HttpReply HttpReply::Make(int status, const QByteArray &reason, const QByteArray &body,
                          const QList<QByteArray> &headers) {
  HttpReply reply;
  reply.Bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
  for (const QByteArray &h : headers) reply.Bytes += h + "\r\n";
  reply.Bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
  return reply;
}

TestHttpServer::TestHttpServer(Handler handler)
    : handler_(std::move(handler)), listener_(std::make_unique<PeerListener>()) {
  port_ = listener_->Port();
  acceptor_ = std::thread([this] { Accept(); });
}

TestHttpServer::~TestHttpServer() {
  stop_ = true;
  // The acceptor goes first because it is the thread that adds to servers_; after this join the
  // list can no longer grow.
  acceptor_.join();
  std::vector<std::thread> servers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The threads are joined outside the lock, since a serving thread takes mutex_ to record its
    // request and joining under it could deadlock.
    servers.swap(servers_);
  }
  for (std::thread &t : servers) t.join();
}

QByteArray TestHttpServer::BaseUrl() const {
  return "http://127.0.0.1:" + QByteArray::number(port_);
}

std::vector<HttpRequestSeen> TestHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void TestHttpServer::Accept() {
  while (!stop_) {
    const int fd = listener_->Accept(kStepMs);
    if (fd < 0) continue;
    const int index = connections_++;
    auto connection = std::make_unique<PeerConnection>(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    // Threads of finished connections stay in the list until the destructor joins them.
    servers_.emplace_back(
        [this, c = std::move(connection), index]() mutable { Serve(std::move(c), index); });
  }
  listener_->Close();
}

bool TestHttpServer::StreamFiller(int fd, std::int64_t count) {
  const QByteArray piece(64 * 1024, 'z');
  while (count > 0) {
    if (stop_) return false;
    // A non-blocking send keeps a client that stopped reading from holding this thread past stop_.
    // If taken in full, 100000 bytes go out as 65536 and then 34464.
    const ssize_t n = ::send(fd, piece.constData(), std::min<std::int64_t>(count, piece.size()),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      count -= n;
      streamed_ += n;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, kStepMs);
    } else {
      return false;
    }
  }
  return true;
}

void TestHttpServer::Serve(std::unique_ptr<PeerConnection> connection, int index) {
  LineReader reader{connection->Fd(), {}};
  QByteArray line;
  while (!stop_) {
    const LineReader::Result got = reader.Next(line, stop_);
    if (got == LineReader::kClosed) return;
    // Quiet leads back to the stop_ check, and blank lines ahead of a request line are skipped.
    if (got == LineReader::kNone || line.isEmpty()) continue;
    HttpRequestSeen request;
    request.Connection = index;
    request.RequestLine = line;
    while (reader.Next(line, stop_) == LineReader::kLine && !line.isEmpty()) {
      request.Headers << line;
    }
    {
      // Recorded before the reply is sent, so a client that has its answer finds the request in
      // Requests().
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    const HttpReply reply = handler_(request);
    connection->Send(reply.Bytes);
    if (reply.Stream > 0 && !StreamFiller(connection->Fd(), reply.Stream)) return;
    if (reply.Stall) {
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
    }
    if (reply.Close) return;
  }
}
