/*
 * Runs microsocks, danted or tinyproxy as a child process on the loopback address. A factory picks
 * a free port, writes a config file into the object's temporary folder if the program needs one,
 * and calls Start, which tries the port until a connection succeeds. The object is returned even
 * when that failed, so a caller has to look at Running and can show Output as the reason. The
 * destructor ends the process.
 */
#include "tests/connection/ProxyProcess.h"

#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/peers/PeerSocket.h"

namespace {

void WriteFile(const QString &path, const QString &text) {
  // The file is flushed and closed when f goes out of scope, so the config is complete before the
  // proxy is started.
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(text.toUtf8());
}

QString Find(const QString &program) {
  // With folders given, findExecutable looks only in them and not in PATH, which for ordinary
  // users often lacks the sbin ones. The result is empty when the program is not there.
  return QStandardPaths::findExecutable(
      program, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin")});
}

}  // namespace

std::uint16_t FreeLoopbackPort() {
  PeerListener probe;
  // The port is free again once the probe is gone, but it is not reserved, so it should be used
  // soon.
  return probe.Port();
}

bool ProxyProcess::Installed(const QString &program) { return !Find(program).isEmpty(); }

bool ProxyProcess::Start(const QString &program, const QStringList &arguments) {
  // Puts the proxy's error output into the stream that Output reads, since that is where danted is
  // told to log.
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.start(Find(program), arguments);
  if (!process_.waitForStarted(5000)) return false;
  // A started process is not yet a listening one, so only a successful connection counts as
  // running. A hundred tries with 50 ms between them give it about five seconds.
  for (int i = 0; i < 100; ++i) {
    const int fd = PeerConnectTo(port_);
    if (fd >= 0) {
      ::close(fd);
      running_ = true;
      return true;
    }
    if (process_.state() != QProcess::Running) return false;
    QThread::msleep(50);
  }
  return false;
}

QString ProxyProcess::Output() const {
  // Reading takes the text out of the process buffer, so a second call returns only what has
  // arrived since; that is also why the const has to be cast away.
  return QString::fromUtf8(const_cast<QProcess &>(process_).readAll());
}

ProxyProcess::~ProxyProcess() {
  // The process is asked to end, then killed after three seconds. It has to be gone before the
  // members are destroyed, because dir_ holds its config and pid file.
  if (process_.state() != QProcess::NotRunning) {
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
      process_.kill();
      process_.waitForFinished(3000);
    }
  }
}

std::unique_ptr<ProxyProcess> ProxyProcess::Microsocks(const QString &user,
                                                       const QString &password) {
  // The constructor is private, which std::make_unique could not reach.
  std::unique_ptr<ProxyProcess> p(new ProxyProcess);
  p->port_ = FreeLoopbackPort();
  p->Start(QStringLiteral("microsocks"),
           {QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
            QString::number(p->port_), QStringLiteral("-u"), user, QStringLiteral("-P"), password});
  return p;
}

std::unique_ptr<ProxyProcess> ProxyProcess::Dante(std::uint16_t blockedPort) {
  std::unique_ptr<ProxyProcess> p(new ProxyProcess);
  p->port_ = FreeLoopbackPort();
  const QString conf = p->dir_.filePath(QStringLiteral("danted.conf"));
  // Dante applies the first rule that matches, so the block for the one port has to stand before
  // the pass for the whole loopback range, which would otherwise let it through.
  WriteFile(conf, QStringLiteral(
                      "logoutput: stderr\n"
                      "internal: 127.0.0.1 port = %1\n"
                      "external: 127.0.0.1\n"
                      "clientmethod: none\n"
                      "socksmethod: none\n"
                      "user.privileged: root\n"
                      "user.unprivileged: root\n"
                      "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                      "socks block { from: 0.0.0.0/0 to: 127.0.0.1/32 port = %2 }\n"
                      "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 command: connect }\n")
                      .arg(p->port_)
                      .arg(blockedPort));
  p->Start(QStringLiteral("danted"),
           {QStringLiteral("-f"), conf, QStringLiteral("-p"),
            p->dir_.filePath(QStringLiteral("danted.pid"))});
  return p;
}

std::unique_ptr<ProxyProcess> ProxyProcess::Tinyproxy(const QString &user,
                                                      const QString &password) {
  std::unique_ptr<ProxyProcess> p(new ProxyProcess);
  p->port_ = FreeLoopbackPort();
  const QString conf = p->dir_.filePath(QStringLiteral("tinyproxy.conf"));
  // The last three values are filled in by a single arg call, so a percent sign in the user name
  // or password is not taken for a later placeholder.
  WriteFile(conf, QStringLiteral("Port %1\n"
                                 "Listen 127.0.0.1\n"
                                 "Timeout 30\n"
                                 "MaxClients 10\n"
                                 "Allow 127.0.0.1\n"
                                 "BasicAuth %2 %3\n"
                                 "LogLevel Info\n"
                                 "PidFile \"%4\"\n")
                      .arg(p->port_)
                      .arg(user, password, p->dir_.filePath(QStringLiteral("tinyproxy.pid"))));
  // The -d option keeps tinyproxy in the foreground; if it went into the background, process_
  // would lose hold of the real server and could not stop it.
  p->Start(QStringLiteral("tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), conf});
  return p;
}
