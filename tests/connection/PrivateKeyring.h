// A session bus and gnome-keyring of a test's own, in a temporary home, so that the real
// secret store can be used without touching the machine's. The bus connection a store
// opens ends its process with SIGTERM when the bus goes away: use the store in a child
// process that ends before this object does.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <string>

class PrivateKeyring {
 public:
  PrivateKeyring() {
    const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (dbus.isEmpty() || keyring.isEmpty()) {
      error_ = "dbus-daemon or gnome-keyring-daemon not installed";
      return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString run = home_.filePath(QStringLiteral("run"));
    QDir().mkpath(run);
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("HOME"), home_.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    bus_.setProcessEnvironment(env);
    bus_.start(dbus, {"--session", "--nofork", "--print-address=1"});
    if (!bus_.waitForStarted(5000) || !WaitForLine(bus_)) {
      error_ = "dbus-daemon did not start: " + bus_.readAllStandardError().toStdString();
      return;
    }
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QString::fromLocal8Bit(bus_.readLine()).trimmed());
    env_ = env;
    keyring_.setProcessEnvironment(env);
    keyring_.setProcessChannelMode(QProcess::MergedChannels);
    // A loaded machine (the whole suite in parallel) has seen a daemon take over 15 s, and
    // now and then one that never takes its name: it is started afresh then.
    for (int attempt = 0; attempt < 3 && !StartedDaemon(keyring, 20000); ++attempt) {
      Stop(keyring_);
      QDir(home_.filePath(QStringLiteral("data/keyrings"))).removeRecursively();
    }
    if (!LoginCollectionReady()) {
      error_ = "no login collection: " + keyring_.readAll().toStdString() + last_.toStdString();
    }
  }
  ~PrivateKeyring() {
    Stop(keyring_);
    Stop(bus_);
  }
  const std::string &Error() const { return error_; }
  const QProcessEnvironment &Environment() const { return env_; }

 private:
  // --unlock reads the new login keyring's password from standard input, up to its end;
  // with an empty one no login collection is made. No event loop runs here, so the
  // password is pushed out by hand before the input is closed: a daemon left waiting for
  // the rest of it never takes its name on the bus.
  bool StartedDaemon(const QString &program, int timeoutMs) {
    keyring_.start(program, {"--foreground", "--unlock", "--components=secrets"});
    if (!keyring_.waitForStarted(5000)) return false;
    keyring_.write("throwaway");
    QElapsedTimer t;
    t.start();
    while (keyring_.bytesToWrite() > 0 && t.elapsed() < 5000) keyring_.waitForBytesWritten(100);
    keyring_.closeWriteChannel();
    while (!LoginCollectionReady() && t.elapsed() < timeoutMs) {
    }
    return LoginCollectionReady();
  }
  static void Stop(QProcess &p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
      p.kill();
      p.waitForFinished(3000);
    }
  }
  static bool WaitForLine(QProcess &p) {
    QElapsedTimer t;
    t.start();
    while (!p.canReadLine() && t.elapsed() < 5000) p.waitForReadyRead(100);
    return p.canReadLine();
  }
  // The collection the store writes to answers on the bus. A message to the secret
  // service before its daemon holds the name would have the bus start a second daemon of
  // its own, one without the unlocked login collection, and that one would keep the name:
  // so the name is asked after first, which starts nothing.
  bool LoginCollectionReady() {
    if (!Ask({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
              "string:org.freedesktop.secrets"})
             .contains("boolean true"))
      return false;
    return Ask({"--dest=org.freedesktop.secrets", "/org/freedesktop/secrets/collection/login",
                "org.freedesktop.DBus.Properties.Get", "string:org.freedesktop.Secret.Collection", "string:Label"})
        .contains("variant");
  }
  const QByteArray &Ask(const QStringList &message) {
    QProcess ask;
    ask.setProcessEnvironment(env_);
    ask.start(QStringLiteral("dbus-send"), QStringList{"--session", "--print-reply"} + message);
    ask.waitForFinished(3000);
    last_ = ask.readAllStandardOutput() + ask.readAllStandardError();
    return last_;
  }

  QTemporaryDir home_;
  QProcess bus_;
  QProcess keyring_;
  QProcessEnvironment env_;
  std::string error_;
  QByteArray last_;
};

