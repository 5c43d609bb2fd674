// A stand-in account server: the login page answers its query (login form-encoded,
// password as hex) with the tagged text of the service's statuses, from a table of
// accounts. The same answers serve the message server's web-URL fetches, and a TLS
// front (socat) puts the page behind https with a certificate of the test's own.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "tests/peers/HttpServerPeer.h"

class TestAccountServer {
 public:
  struct Account {
    QByteArray Password;  // the typed password's bytes (code page 1251)
    std::int32_t Id = 0;
    QByteArray Spwd;  // the message-server password's machine-bound bytes
    QByteArray Rights;
    QByteArray Status = "OK";
    QByteArray Extra;  // more tags after the usual ones
  };

  TestAccountServer();

  // login: the bytes the form decodes to (code page 1251).
  void AddAccount(const QByteArray &login, const Account &account);
  // Every request then gets exactly this body.
  void SetFixedAnswer(const QByteArray &body);

  // The body for a request target or a whole URL; records the request.
  QByteArray AnswerFor(const QByteArray &target);
  // "http://127.0.0.1:port/login?...", with the placeholders of the login template.
  QString Template(const QString &base) const;
  QString HttpBase() const { return QString::fromLatin1(http_.BaseUrl()); }

  // The query values of each request, form-decoded (code page 1251 bytes).
  struct Seen {
    QByteArray Target;
    std::map<QByteArray, QByteArray> Query;
  };
  std::vector<Seen> Requests() const;

 private:
  TestHttpServer http_;
  mutable std::mutex mutex_;  // guards everything below
  std::map<QByteArray, Account> accounts_;
  QByteArray fixed_;
  std::vector<Seen> seen_;
};

// socat terminating TLS on a loopback port of its own and passing the bytes to a plain
// port, with a self-signed certificate for 127.0.0.1 the test trusts through CaFile().
class TestTlsFront {
 public:
  explicit TestTlsFront(std::uint16_t plainPort);
  ~TestTlsFront();
  bool Running() const { return running_; }
  QString Error() const { return error_; }
  QString CaFile() const { return dir_.filePath(QStringLiteral("cert.pem")); }
  QString Base() const { return QStringLiteral("https://127.0.0.1:%1").arg(port_); }

 private:
  QTemporaryDir dir_;
  QProcess socat_;
  std::uint16_t port_ = 0;
  bool running_ = false;
  QString error_;
};
