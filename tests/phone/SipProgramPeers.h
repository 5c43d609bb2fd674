// The real SIP programs the call tests run against, each on loopback ports of its own:
// kamailio from a configuration fixture, baresip as a far phone driven through its
// control socket, and sipp playing a scenario fixture. Each ends its process with it.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A loopback UDP port that was free a moment ago (0 when none could be had).
std::uint16_t FreeLoopbackPort();
// Whether a loopback UDP port is taken now.
bool LoopbackPortTaken(std::uint16_t port);

class TKamailioPeer {
 public:
  TKamailioPeer();
  ~TKamailioPeer();
  TKamailioPeer(const TKamailioPeer &) = delete;
  TKamailioPeer &operator=(const TKamailioPeer &) = delete;

  static QString Program();  // empty when kamailio is not installed
  // Fills @PORT@ and the other placeholders of the fixture and waits until it holds its
  // port; false when it did not come up (its output says why).
  bool Start(const QString &fixture, const std::vector<std::pair<QByteArray, QByteArray>> &values);
  std::uint16_t Port() const { return port_; }
  QString Address() const { return QStringLiteral("127.0.0.1:") + QString::number(port_); }
  QByteArray Output();

 private:
  QTemporaryDir dir_;
  QProcess process_;
  QByteArray output_;
  std::uint16_t port_ = 0;
};

class TBaresipPeer {
 public:
  TBaresipPeer();
  ~TBaresipPeer();
  TBaresipPeer(const TBaresipPeer &) = delete;
  TBaresipPeer &operator=(const TBaresipPeer &) = delete;

  static QString Program();  // empty when baresip is not installed
  // Starts with the far-phone fixture and the one account line, on free ports; tried
  // again on new ports when one was taken in between. False when it did not come up.
  bool Start(const QByteArray &account);
  std::uint16_t SipPort() const { return sipPort_; }
  // Everything it printed so far, and the events its control socket reported.
  QByteArray Output();
  QByteArray Events();
  // How many events of the type ("CALL_ESTABLISHED") came so far.
  int EventCount(const QByteArray &type);
  bool WaitEvent(const QByteArray &type, int count = 1, int timeoutMs = 15000);
  // A command of its control socket ("dial", "hangup", "accept"); true once it answered ok.
  bool Command(const QByteArray &command, const QByteArray &params = {});

 private:
  bool StartOnce(const QByteArray &account);
  bool Connect();
  void ReadEvents();

  QTemporaryDir dir_;
  QProcess process_;
  QByteArray output_;
  QByteArray events_;
  std::uint16_t sipPort_ = 0;
  std::uint16_t controlPort_ = 0;
  int control_ = -1;
  int token_ = 0;
};

class TSippPeer {
 public:
  TSippPeer();
  ~TSippPeer();
  TSippPeer(const TSippPeer &) = delete;
  TSippPeer &operator=(const TSippPeer &) = delete;

  static QString Program();  // empty when sipp is not installed
  // Plays the scenario fixture on a free loopback port, for that many calls; `remote` is
  // the address its first request goes to, when it starts with one.
  bool Start(const QString &scenario, const QString &remote = {}, int calls = 1);
  std::uint16_t Port() const { return port_; }
  QString Address() const { return QStringLiteral("127.0.0.1:") + QString::number(port_); }
  // Waits for the scenario's end; its exit code (0: every check of it passed), -1 when
  // it did not end in time.
  int WaitFinished(int timeoutMs = 30000);
  // What it printed and the messages it logged.
  QByteArray Report();

 private:
  QTemporaryDir dir_;
  QProcess process_;
  std::uint16_t port_ = 0;
};

// kamailio as registrar and proxy (kamailio-proxy.cfg) with our account and the far
// phone's, and baresip registered at it as the far phone (answering by command, PCMU).
// Empty once both are up, else what they printed.
std::string StartProxyAndFarPhone(TKamailioPeer &proxy, TBaresipPeer &far, const QByteArray &user,
                                  const QByteArray &password, const QByteArray &farUser,
                                  const QByteArray &farPassword);
