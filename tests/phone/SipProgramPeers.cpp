/*
 * Runs real SIP programs, kamailio as proxy, baresip as far phone and sipp as scenario player, as
 * child processes on loopback ports for the phone tests. Each peer's start picks ports, hands them
 * over in a filled-in config or on the command line, launches the program and waits until it shows
 * it is up. Waiting goes through QTest::qWaitFor, so Qt events in the test process keep being
 * handled meanwhile. Output is gathered as it arrives, so a failed test can show what the program
 * said. baresip is also driven over a TCP control socket, which carries commands out and events
 * back.
 */
#include "tests/phone/SipProgramPeers.h"

#include "tests/phone/PhoneTestData.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::uint16_t BindLoopback(int type, std::uint16_t port) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  std::uint16_t bound = 0;
  if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
    socklen_t length = sizeof address;
    // Reads the address back, since a request for port 0 learns its real number only from the
    // bound socket.
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    bound = ntohs(address.sin_port);
  }
  ::close(fd);
  return bound;
}

bool WriteFile(const QString &path, const QByteArray &content) {
  QFile file(path);
  // A short write counts as failure, so a program is not started on half a config.
  return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Asks politely first and kills after 5 seconds. The last wait collects a killed process; for one
// that has already ended it returns at once.
void EndProcess(QProcess &process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(5000)) process.kill();
  process.waitForFinished(5000);
}

// Given explicit directories, findExecutable looks there and not in PATH, so the result does not
// depend on the user's environment. Empty when the program is not installed.
QString FindProgram(const QString &name) {
  return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
}

}  // namespace

std::uint16_t FreeLoopbackPort() { return BindLoopback(SOCK_DGRAM, 0); }

// Probes UDP, the type of port FreeLoopbackPort hands out. Don't pass 0: that asks for any free
// port and says nothing about a particular one.
bool LoopbackPortTaken(std::uint16_t port) { return BindLoopback(SOCK_DGRAM, port) == 0; }

// ---- kamailio ------------------------------------------------------------------------

TKamailioPeer::TKamailioPeer() { process_.setProcessChannelMode(QProcess::MergedChannels); }

// The process is ended in the destructor body, while dir_ and the other members it uses still
// exist.
TKamailioPeer::~TKamailioPeer() { EndProcess(process_); }

QString TKamailioPeer::Program() { return FindProgram(QStringLiteral("kamailio")); }

QByteArray TKamailioPeer::Output() {
  // readAll empties the process buffer, so the text is collected in output_ and a caller can
  // search it repeatedly from the beginning.
  output_ += process_.readAll();
  return output_;
}

// Fills the fixture's placeholders, writes it to the peer's own directory and launches kamailio on
// it. The keys in values are replaced as plain text throughout the config, in the order given,
// after the port.
bool TKamailioPeer::Start(const QString &fixture, const std::vector<std::pair<QByteArray, QByteArray>> &values) {
  port_ = FreeLoopbackPort();
  QByteArray config = ReadPhoneFixture(fixture);
  if (!dir_.isValid() || port_ == 0 || config.isEmpty()) return false;
  config.replace("@PORT@", QByteArray::number(port_));
  for (const auto &[key, value] : values) config.replace(key, value);
  const QString file = dir_.filePath(QStringLiteral("kamailio.cfg"));
  if (!WriteFile(file, config)) return false;
  // -DD keeps kamailio in the foreground, so process_ stays attached to the running server, and -E
  // sends its log to stderr, where Output picks it up. Runtime files go to the peer's directory.
  // -m and -M set shared and private memory to 32 and 8 megabytes.
  process_.start(Program(), {QStringLiteral("-f"), file, QStringLiteral("-DD"), QStringLiteral("-E"),
                             QStringLiteral("-Y"), dir_.path(), QStringLiteral("-w"), dir_.path(),
                             QStringLiteral("-m"), QStringLiteral("32"), QStringLiteral("-M"), QStringLiteral("8")});
  if (!process_.waitForStarted(5000)) return false;
  // Up once it holds its port.
  return QTest::qWaitFor([&] { return process_.state() != QProcess::Running || LoopbackPortTaken(port_); },
                         10000) &&
         process_.state() == QProcess::Running;
}

// ---- baresip -------------------------------------------------------------------------

TBaresipPeer::TBaresipPeer() { process_.setProcessChannelMode(QProcess::MergedChannels); }

TBaresipPeer::~TBaresipPeer() {
  if (control_ >= 0) ::close(control_);
  EndProcess(process_);
}

QString TBaresipPeer::Program() { return FindProgram(QStringLiteral("baresip")); }

QByteArray TBaresipPeer::Output() {
  output_ += process_.readAll();
  return output_;
}

bool TBaresipPeer::Start(const QByteArray &account) {
  if (!dir_.isValid()) return false;
  // Its ports are found free and let go just before it starts, so another test may take
  // one in between; it then ends at once and is tried again on new ports.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (StartOnce(account)) return true;
  }
  return false;
}

// One attempt on fresh ports. It first clears what an earlier attempt may have left, the process
// and the control socket, so it can be called again after a failure at any point.
bool TBaresipPeer::StartOnce(const QByteArray &account) {
  EndProcess(process_);
  if (control_ >= 0) ::close(control_);
  control_ = -1;
  // baresip also takes the port above its SIP port (for TLS): the three are kept apart.
  sipPort_ = FreeLoopbackPort();
  // Clears the lowest bit, as RTP by custom takes an even port and RTCP the odd one above: 40001
  // becomes 40000, and the config gets the range 40000 to 40001.
  const std::uint16_t rtpPort = FreeLoopbackPort() & ~1;
  // The control connection is TCP, so its port is probed with a stream socket.
  controlPort_ = BindLoopback(SOCK_STREAM, 0);
  if (sipPort_ == 0 || rtpPort == 0 || controlPort_ == 0 || controlPort_ == sipPort_ + 1) return false;
  QByteArray config = ReadPhoneFixture(QStringLiteral("baresip-far-phone.conf"));
  config.replace("@PORT@", QByteArray::number(sipPort_))
      .replace("@RTPEND@", QByteArray::number(rtpPort + 1))
      .replace("@RTP@", QByteArray::number(rtpPort))
      .replace("@CONTROL@", QByteArray::number(controlPort_));
  // baresip looks for files with exactly these names in the directory given by -f.
  if (!WriteFile(QDir(dir_.path()).filePath(QStringLiteral("config")), config) ||
      !WriteFile(QDir(dir_.path()).filePath(QStringLiteral("accounts")), account + '\n')) {
    return false;
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Points ALSA at the test's own configuration, so the run does not depend on the sound setup of
  // the machine.
  env.insert(QStringLiteral("ALSA_CONFIG_PATH"), QStringLiteral(OVANT_PHONE_DATA_DIR "/alsa-null.conf"));
  // Keeps baresip away from files in the real home directory.
  env.insert(QStringLiteral("HOME"), dir_.path());
  process_.setProcessEnvironment(env);
  // Must happen before the new start: a "baresip is ready." left from an earlier attempt would end
  // the wait below too soon, and old events would be counted.
  output_.clear();
  events_.clear();
  process_.start(Program(), {QStringLiteral("-f"), dir_.path(), QStringLiteral("-v")});
  if (!process_.waitForStarted(5000)) return false;
  // True when the program reported ready or has exited, false on timeout; the check after it sorts
  // these out.
  const bool ended = QTest::qWaitFor([&] {
    return process_.state() != QProcess::Running || Output().contains("baresip is ready.");
  }, 10000);
  if (!ended || process_.state() != QProcess::Running) {
    process_.waitForFinished(5000);
    return false;
  }
  return Connect();
}

// Opens the control connection. The socket is made non-blocking only after connecting, so connect
// itself can simply wait for its result. On failure control_ keeps the descriptor, which the next
// StartOnce or the destructor closes.
bool TBaresipPeer::Connect() {
  control_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(controlPort_);
  if (::connect(control_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) return false;
  ::fcntl(control_, F_SETFL, O_NONBLOCK);
  return true;
}

void TBaresipPeer::ReadEvents() {
  if (control_ < 0) return;
  char buffer[4096];
  // Drains what has arrived so far. On the non-blocking socket recv gives -1 when nothing is
  // waiting and 0 once the other side has closed; both end the loop.
  for (;;) {
    const ssize_t got = ::recv(control_, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    events_.append(buffer, static_cast<qsizetype>(got));
  }
}

QByteArray TBaresipPeer::Events() {
  ReadEvents();
  return events_;
}

// Counts in everything received since the start, not since the last call. To wait for a second
// event of a type, ask WaitEvent for 2. The quotes around the type keep it from matching a longer
// name.
int TBaresipPeer::EventCount(const QByteArray &type) {
  return static_cast<int>(Events().count("\"type\":\"" + type + '"'));
}

bool TBaresipPeer::WaitEvent(const QByteArray &type, int count, int timeoutMs) {
  return QTest::qWaitFor([&] { return EventCount(type) >= count; }, timeoutMs);
}

// Sends one command as a netstring, that is length, colon, JSON and comma, then waits up to 10
// seconds for the reply. Command "dial" with params "x" and token "t1" makes 44 bytes of JSON,
// sent as "44:{...},". The texts are put into the JSON unescaped, so the caller must pass no bare
// quotes or backslashes.
bool TBaresipPeer::Command(const QByteArray &command, const QByteArray &params) {
  // A new token for every command lets its reply be told from earlier ones still held in events_.
  const QByteArray token = "t" + QByteArray::number(++token_);
  const QByteArray json = "{\"command\":\"" + command + "\",\"params\":\"" + params + "\",\"token\":\"" +
                          token + "\"}";
  const QByteArray netstring = QByteArray::number(json.size()) + ':' + json + ',';
  // MSG_NOSIGNAL turns a closed connection into an error return; without it SIGPIPE could end the
  // whole test program.
  if (::send(control_, netstring.constData(), static_cast<std::size_t>(netstring.size()), MSG_NOSIGNAL) !=
      netstring.size()) {
    return false;
  }
  return QTest::qWaitFor([&] {
    const QByteArray events = Events();
    // The closing quote is part of the search, so "t1" is not found inside "t10".
    const qsizetype at = events.indexOf("\"token\":\"" + token + '"');
    return at >= 0 && events.lastIndexOf("\"response\":true,\"ok\":true", at) >= 0;
  }, 10000);
}

// ---- sipp ----------------------------------------------------------------------------

TSippPeer::TSippPeer() { process_.setProcessChannelMode(QProcess::MergedChannels); }

TSippPeer::~TSippPeer() { EndProcess(process_); }

QString TSippPeer::Program() { return FindProgram(QStringLiteral("sipp")); }

// Plays a scenario for the given number of calls. An empty remote leaves the target off the
// command line, for scenarios that wait to be called. After 25 seconds sipp gives up by itself,
// and -timeout_error makes that an error, so a stuck scenario does not pass for a finished one.
bool TSippPeer::Start(const QString &scenario, const QString &remote, int calls) {
  port_ = FreeLoopbackPort();
  if (!dir_.isValid() || port_ == 0) return false;
  QStringList arguments{QStringLiteral("-sf"), QStringLiteral(OVANT_PHONE_DATA_DIR "/") + scenario,
                        QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
                        QStringLiteral("-p"), QString::number(port_),
                        QStringLiteral("-m"), QString::number(calls),
                        QStringLiteral("-nostdin"),
                        // Scenarios repeat a message where they mean to, never on their own.
                        QStringLiteral("-nr"),
                        QStringLiteral("-timeout"), QStringLiteral("25s"),
                        QStringLiteral("-timeout_error"),
                        QStringLiteral("-trace_msg"), QStringLiteral("-message_file"), dir_.filePath(QStringLiteral("messages.log")),
                        QStringLiteral("-trace_err"), QStringLiteral("-error_file"), dir_.filePath(QStringLiteral("errors.log")),
                        QStringLiteral("-trace_logs"), QStringLiteral("-log_file"), dir_.filePath(QStringLiteral("logs.log"))};
  if (!remote.isEmpty()) arguments << remote;
  process_.start(Program(), arguments);
  if (!process_.waitForStarted(5000)) return false;
  // Up once it holds its port, or already through a scenario that had nothing to wait for.
  return QTest::qWaitFor([&] { return process_.state() != QProcess::Running || LoopbackPortTaken(port_); },
                         10000) &&
         (process_.state() == QProcess::Running || process_.exitCode() == 0);
}

// Returns sipp's exit code, or -1 if it is still running after timeoutMs or has crashed. A timeout
// leaves the process running; the destructor ends it.
int TSippPeer::WaitFinished(int timeoutMs) {
  if (!QTest::qWaitFor([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs)) return -1;
  return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

// Joins the console output with the three trace files for a failure message. A file that can't be
// opened is left out. The console part is drained by reading, so a second report holds just what
// came since, while the files are read in full again.
QByteArray TSippPeer::Report() {
  QByteArray report = process_.readAll();
  for (const char *name : {"errors.log", "logs.log", "messages.log"}) {
    QFile file(dir_.filePath(QString::fromLatin1(name)));
    if (file.open(QIODevice::ReadOnly)) report += "\n--- " + QByteArray(name) + "\n" + file.readAll();
  }
  return report;
}

// Returns an empty string on success, otherwise a message with the output of the programs
// concerned. The proxy must come first: its address, with the port chosen in Start, goes into the
// far phone's account.
std::string StartProxyAndFarPhone(TKamailioPeer &proxy, TBaresipPeer &far, const QByteArray &user,
                                  const QByteArray &password, const QByteArray &farUser,
                                  const QByteArray &farPassword) {
  if (!proxy.Start(QStringLiteral("kamailio-proxy.cfg"),
                   {{"@USER@", user}, {"@PASSWORD@", password}, {"@FARUSER@", farUser}, {"@FARPASSWORD@", farPassword}}))
    return "kamailio did not come up\n" + proxy.Output().toStdString();
  // Manual answering leaves an incoming call ringing until the test acts on it, and PCMU is the
  // one audio codec offered.
  if (!far.Start("<sip:" + farUser + "@" + proxy.Address().toUtf8() + ">;auth_pass=" + farPassword +
                 ";regint=600;answermode=manual;audio_codecs=PCMU"))
    return "baresip did not come up\n" + far.Output().toStdString();
  // Registered before its control socket was taken, so told by what it printed.
  if (!QTest::qWaitFor([&] { return far.Output().contains("[1 binding]"); }, 10000))
    return "baresip did not register\n" + far.Output().toStdString() + proxy.Output().toStdString();
  return {};
}
