// The account server's login page and its TLS front.
#include "tests/peers/AccountServerPeer.h"

#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace {

// Turns '+' into a space before undoing the percent escapes, so an escaped plus survives:
// "a+b%2Bc" gives "a b+c". In the other order both pluses would become spaces.
QByteArray FormDecode(const QByteArray &value) {
  QByteArray plus = value;
  plus.replace('+', ' ');
  return QByteArray::fromPercentEncoding(plus);
}

// Looks only at what follows the first '?', so a bare target and a whole URL give the same result.
// Pairs without '=' or with an empty name are dropped, a repeated name keeps its last value, and
// names are taken undecoded.
std::map<QByteArray, QByteArray> Query(const QByteArray &target) {
  std::map<QByteArray, QByteArray> out;
  const qsizetype q = target.indexOf('?');
  if (q < 0) return out;
  for (const QByteArray &pair : target.mid(q + 1).split('&')) {
    const qsizetype eq = pair.indexOf('=');
    if (eq > 0) out[pair.left(eq)] = FormDecode(pair.mid(eq + 1));
  }
  return out;
}

}  // namespace

TestAccountServer::TestAccountServer()
    : http_([this](const HttpRequestSeen &r) {
        // The second word of "GET /login?handle=x HTTP/1.1" is the target; value(1) gives an empty
        // array if the line has no second word.
        return HttpReply::Make(200, "OK", AnswerFor(r.RequestLine.split(' ').value(1)),
                               {"Content-Type: text/plain; charset=windows-1251"});
      }) {}

void TestAccountServer::AddAccount(const QByteArray &login, const Account &account) {
  std::lock_guard<std::mutex> lock(mutex_);
  accounts_[login] = account;
}

void TestAccountServer::SetFixedAnswer(const QByteArray &body) {
  std::lock_guard<std::mutex> lock(mutex_);
  fixed_ = body;
}

QByteArray TestAccountServer::AnswerFor(const QByteArray &target) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The request is recorded before an answer is chosen, so fixed answers and refusals show up in
  // Requests() too. The lookups below use operator[], which adds an empty entry for an absent
  // name; they touch the local copy, not the recorded one.
  Seen seen{target, Query(target)};
  seen_.push_back(seen);
  if (!fixed_.isEmpty()) return fixed_;
  const auto it = accounts_.find(seen.Query["handle"]);
  // An unknown login and a wrong password get the same status. An account's own Status is sent
  // only once the password matches.
  if (it == accounts_.end() || QByteArray::fromHex(seen.Query["pwdhex"]) != it->second.Password) {
    return "<status>WRONG_PWD</status>";
  }
  const Account &a = it->second;
  return "<status>" + a.Status + "</status><ovantid>" + QByteArray::number(a.Id) +
         "</ovantid><spwd>" + a.Spwd.toHex().toUpper() + "</spwd><rights>" + a.Rights +
         "</rights>" + a.Extra;
}

QString TestAccountServer::Template(const QString &base) const {
  return base + QStringLiteral(
                    "/login?module=user_login&handle=__LOGIN__&pwdhex=__PWD__"
                    "&area=__PLATFORMS__");
}

std::vector<TestAccountServer::Seen> TestAccountServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_;
}

TestTlsFront::TestTlsFront(std::uint16_t plainPort) {
  const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
  const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
  if (openssl.isEmpty() || socat.isEmpty()) {
    error_ = QStringLiteral("openssl or socat not installed");
    return;
  }
  const QString key = dir_.filePath(QStringLiteral("key.pem"));
  QProcess req;
  req.start(openssl,
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-addext",
             "subjectAltName=IP:127.0.0.1", "-days", "1", "-keyout", key, "-out", CaFile()});
  // The certificate and key must be written before socat is started with their paths. The wait
  // also returns false when openssl could not be started.
  if (!req.waitForFinished(30000) || req.exitCode() != 0) {
    error_ = QString::fromLocal8Bit(req.readAllStandardError());
    return;
  }
  // A port is taken by binding it, then let go for socat; a rare clash fails the start.
  {
    PeerListener probe;
    port_ = probe.Port();
  }
  // Merging the channels lets the readAll() at the end pick up what socat wrote to its error
  // output.
  socat_.setProcessChannelMode(QProcess::MergedChannels);
  socat_.start(socat, {QStringLiteral("OPENSSL-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork,cert=%2,"
                                      "key=%3,verify=0")
                           .arg(port_)
                           .arg(CaFile(), key),
                       QStringLiteral("TCP:127.0.0.1:%1").arg(plainPort)});
  if (!socat_.waitForStarted(5000)) {
    error_ = socat_.errorString();
    return;
  }
  // waitForStarted() only says the process exists, not that it listens, so the port is tried until
  // a connection succeeds: up to 200 tries with 25 ms pauses, about 5 seconds of waiting.
  for (int i = 0; i < 200 && !running_; ++i) {
    const int fd = PeerConnectTo(port_);
    if (fd >= 0) {
      ::close(fd);
      running_ = true;
    } else {
      QThread::msleep(25);
    }
  }
  if (!running_) error_ = QString::fromLocal8Bit(socat_.readAll());
}

TestTlsFront::~TestTlsFront() {
  // The process is ended here, before the members go, because dir_ holds its certificate and key
  // and removes them when destroyed.
  socat_.terminate();
  if (!socat_.waitForFinished(3000)) {
    socat_.kill();
    socat_.waitForFinished(3000);
  }
}
