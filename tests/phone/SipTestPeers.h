// What the user agent's tests stand on: a clock driven by hand, and a registrar socket
// on loopback that the test reads and answers itself.
#pragma once

#include "phone/UnitSipMsg.h"
#include "phone/UnitSipTimers.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TManualTime final : public TSipTimeSource {
 public:
  std::unique_ptr<TSipTimer> NewTimer(int intervalMilliseconds) override;
  std::int64_t NowSeconds() override { return nowMs_ / 1000; }
  // Fires every timer falling due within the span, in order of its due time.
  void Advance(std::int64_t milliseconds);

 private:
  class TTimer;
  friend class TTimer;
  std::int64_t nowMs_ = 1700000000000;
  std::vector<TTimer *> timers_;
};

// A UDP socket on 127.0.0.1 with a port of the system's choosing.
class TLoopbackRegistrar {
 public:
  TLoopbackRegistrar();
  ~TLoopbackRegistrar();
  TLoopbackRegistrar(const TLoopbackRegistrar &) = delete;
  TLoopbackRegistrar &operator=(const TLoopbackRegistrar &) = delete;

  std::uint16_t Port() const { return port_; }
  QString Address() const { return QStringLiteral("127.0.0.1:") + QString::number(port_); }
  // The next datagram, waiting up to the time given; empty when none came.
  QByteArray Receive(int timeoutMs = 3000);
  // Answers the request: its Via, From, To (with a tag), Call-ID and CSeq, then extras.
  void Reply(const QByteArray &request, const QString &statusLine,
             const QStringList &extraHeaders = {});
  // To the agent: where the last datagram came from.
  void SendRaw(const QByteArray &datagram) { SendTo(agentPort_, datagram); }
  void SendTo(std::uint16_t port, const QByteArray &datagram);

 private:
  int socket_ = -1;
  std::uint16_t port_ = 0;
  std::uint16_t agentPort_ = 0;  // where the last datagram came from
};
