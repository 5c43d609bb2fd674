// Real proxies from Debian, started by a test on 127.0.0.1 with a config file written
// to a temp folder and a port chosen at run time; stopped when the object goes.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>

class ProxyProcess {
 public:
  // False when the program is not installed; the test then skips.
  static bool Installed(const QString &program);

  // microsocks: SOCKS5 with a user name and password.
  static std::unique_ptr<ProxyProcess> Microsocks(const QString &user, const QString &password);
  // danted: SOCKS4 and SOCKS5 without authentication; blockedPort is refused by rule.
  static std::unique_ptr<ProxyProcess> Dante(std::uint16_t blockedPort);
  // tinyproxy: HTTP CONNECT with Basic authentication.
  static std::unique_ptr<ProxyProcess> Tinyproxy(const QString &user, const QString &password);

  ~ProxyProcess();
  std::uint16_t Port() const { return port_; }
  bool Running() const { return running_; }
  QString Output() const;

 private:
  ProxyProcess() = default;
  bool Start(const QString &program, const QStringList &arguments);

  QTemporaryDir dir_;
  QProcess process_;
  std::uint16_t port_ = 0;
  bool running_ = false;
};

// A port that was free a moment ago.
std::uint16_t FreeLoopbackPort();
