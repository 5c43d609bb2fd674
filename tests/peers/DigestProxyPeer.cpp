// The Digest-checking CONNECT proxy of the tests.
#include "tests/peers/DigestProxyPeer.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

namespace {

QByteArray Md5Hex(const QByteArray &data) {
  return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// name="value" or name=value pairs of an authorization header.
std::map<QString, QString> Params(const QString &header) {
  std::map<QString, QString> out;
  // A quoted value may hold commas and spaces, while a bare one ends at the first of either. Group
  // 3 is the quoted text and group 4 the bare one.
  static const QRegularExpression pair(QStringLiteral("(\\w+)=(\"([^\"]*)\"|([^,\\s]*))"));
  for (auto it = pair.globalMatch(header); it.hasNext();) {
    const auto m = it.next();
    out[m.captured(1).toLower()] = m.captured(3).isNull() ? m.captured(4) : m.captured(3);
  }
  return out;
}

// Carries bytes both ways in one thread until either side closes, a send falls short or neither
// side has anything for 10 seconds. The end of one direction ends both.
void Relay(int a, int b) {
  char buf[65536];
  for (;;) {
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    if (::poll(p, 2, 10000) <= 0) return;
    for (int i = 0; i < 2; ++i) {
      // Hang-ups and errors are let through to recv(), whose result then ends the relay.
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      if (::send(i == 0 ? b : a, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) return;
    }
  }
}

}  // namespace

TestDigestProxy::TestDigestProxy(Options options) : options_(std::move(options)) {
  // Started in the body, when the members that Run() uses are already built.
  thread_ = std::thread([this] { Run(); });
}

TestDigestProxy::~TestDigestProxy() {
  // Run() looks at stop_ only between connections, so the join waits for a connection still being
  // served.
  stop_ = true;
  thread_.join();
}

QStringList TestDigestProxy::Authorizations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return authorizations_;
}

void TestDigestProxy::Run() {
  while (!stop_) {
    // The short wait brings the loop back to stop_ when nobody connects. Connections are served
    // one after another on this thread.
    const int fd = listener_.Accept(50);
    if (fd >= 0) Serve(fd);
  }
}

bool TestDigestProxy::Verify(const QString &authorization) const {
  if (!authorization.startsWith(QLatin1String("Digest "))) return false;
  // 7 skips "Digest ". The map is not const because operator[] adds absent names, so a missing
  // field enters the hashes as an empty string.
  auto p = Params(authorization.mid(7));
  const QByteArray ha1 = Md5Hex((options_.User + u':' + options_.Realm + u':' +
                                 options_.Password).toUtf8());
  const QString qop = p[QStringLiteral("qop")];
  QByteArray ha2 = Md5Hex("CONNECT:" + p[QStringLiteral("uri")].toUtf8());
  // With auth-int the second hash also covers the hash of the request body, and a CONNECT has
  // none, so the hash of no bytes is used.
  if (qop == QLatin1String("auth-int")) {
    ha2 = Md5Hex("CONNECT:" + p[QStringLiteral("uri")].toUtf8() + ":" + Md5Hex(QByteArray()));
  }
  const QByteArray nonce = p[QStringLiteral("nonce")].toUtf8();
  // Without qop the response is the shorter MD5(ha1:nonce:ha2). With it, nc, cnonce and qop go
  // between nonce and ha2, spelled exactly as the client sent them.
  const QByteArray expected =
      qop.isEmpty() ? Md5Hex(ha1 + ":" + nonce + ":" + ha2)
                    : Md5Hex(ha1 + ":" + nonce + ":" + p[QStringLiteral("nc")].toUtf8() + ":" +
                             p[QStringLiteral("cnonce")].toUtf8() + ":" + qop.toUtf8() + ":" +
                             ha2);
  return p[QStringLiteral("username")] == options_.User &&
         p[QStringLiteral("response")].toUtf8() == expected;
}

void TestDigestProxy::Serve(int fd) {
  PeerConnection client(fd);
  int wrongTries = 0;
  for (;;) {
    QByteArray requestLine;
    if (!client.ReadLine(requestLine, 5000)) return;
    // Counted before the challenge is built, since the count makes the nonce: the first request is
    // answered with "n1", the next with "n2", so each challenge has a fresh one.
    ++requests_;
    QString authorization;
    for (QByteArray line; client.ReadLine(line, 5000) && !line.isEmpty();) {
      const QString text = QString::fromUtf8(line);
      if (text.startsWith(QLatin1String("Proxy-Authorization: "), Qt::CaseInsensitive)) {
        // 21 is the length of "Proxy-Authorization: " with its space.
        authorization = text.mid(21);
      }
    }
    if (!authorization.isEmpty()) {
      std::lock_guard<std::mutex> lock(mutex_);
      authorizations_ << authorization;
    }
    if (Verify(authorization)) {
      const QByteArray target = requestLine.split(' ').value(1);
      // Only the port of the target is used: "some.host:8443" leads to port 8443 through
      // PeerConnectTo(). A target without a port gives 0.
      const int upstream = PeerConnectTo(static_cast<std::uint16_t>(target.split(':').value(1).toInt()));
      if (upstream < 0) {
        client.Send("HTTP/1.0 502 Bad Gateway\r\n\r\n");
        return;
      }
      client.Send("HTTP/1.0 200 Connection established\r\n\r\n");
      Relay(client.Fd(), upstream);
      ::close(upstream);
      return;
    }
    // A request without credentials is no wrong try. In the usual exchange the first 407 therefore
    // has wrongTries 0, and stale=true goes out with the answer to the first rejected credentials.
    if (!authorization.isEmpty()) ++wrongTries;
    QString challenge = QStringLiteral("Digest realm=\"%1\", nonce=\"n%2\"")
                            .arg(options_.Realm)
                            .arg(requests_.load());
    if (!options_.Qop.isEmpty()) challenge += QStringLiteral(", qop=\"%1\"").arg(options_.Qop);
    if (!options_.Algorithm.isEmpty()) {
      challenge += QStringLiteral(", algorithm=%1").arg(options_.Algorithm);
    }
    challenge += QStringLiteral(", opaque=\"op\"");
    if (options_.StaleOnFirstRetry && wrongTries == 1) challenge += QStringLiteral(", stale=true");
    QByteArray reply = "HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: " +
                       challenge.toUtf8() + "\r\n";
    // ChunkExtensions matters only together with ChunkedBody. Sizes are hexadecimal: 1a is 26, the
    // length of the alphabet. The framing has to be exact, as the client may retry on this same
    // connection and must find where the next reply begins.
    if (options_.ChunkedBody && options_.ChunkExtensions) {
      reply +=
          "Transfer-Encoding: chunked\r\n\r\n5;name=value\r\nfirst\r\n"
          "1a ; x\r\nabcdefghijklmnopqrstuvwxyz\r\n0;last\r\nX-Trailer: t\r\n\r\n";
    } else if (options_.ChunkedBody) {
      reply += "Transfer-Encoding: chunked\r\n\r\n5\r\nfirst\r\n6\r\nsecond\r\n0\r\n\r\n";
    } else {
      reply += "Content-Length: 6\r\n\r\ndenied";
    }
    client.Send(reply);
  }
}
