/*
 * Puts time and the registrar's answers in the test's hands. Timers enter themselves in the list
 * of the TManualTime that made them and fire only inside Advance. On the network side Receive
 * takes a datagram and notes the sender's port, and Reply builds an answer from that request and
 * sends it there, so Receive has to come first.
 */
#include "tests/phone/SipTestPeers.h"

#include <QStringList>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

class TManualTime::TTimer final : public TSipTimer {
 public:
  TTimer(TManualTime *owner, int interval) : owner_(owner), interval_(interval) {
    owner_->timers_.push_back(this);
  }
  // Leaves the list so that Advance cannot reach a dead timer. This uses owner_, so the time
  // source must outlive its timers.
  ~TTimer() override {
    auto &all = owner_->timers_;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
  }
  // A due time already set stays; the new interval counts from the next Start or firing.
  void SetInterval(int milliseconds) override { interval_ = milliseconds; }
  int Interval() const override { return interval_; }
  void Start() override {
    enabled_ = true;
    due_ = owner_->nowMs_ + interval_;
  }
  void Stop() override { enabled_ = false; }
  bool Enabled() const override { return enabled_; }

  TManualTime *owner_;
  int interval_;
  bool enabled_ = false;
  std::int64_t due_ = 0;
};

std::unique_ptr<TSipTimer> TManualTime::NewTimer(int intervalMilliseconds) {
  return std::make_unique<TTimer>(this, intervalMilliseconds);
}

// With an interval of 400 started now, Advance(1000) fires at 400 and 800, leaves the timer due at
// 1200 and the clock at 1000. Intervals must be above zero, or a timer left running would stay due
// and the loop would not end.
void TManualTime::Advance(std::int64_t milliseconds) {
  const std::int64_t target = nowMs_ + milliseconds;
  for (;;) {
    TTimer *next = nullptr;
    // Searched afresh each round, because a handler may start, stop, create or destroy timers. On
    // equal due times the one created first wins.
    for (TTimer *timer : timers_) {
      if (timer->enabled_ && timer->due_ <= target && (!next || timer->due_ < next->due_)) next = timer;
    }
    if (!next) break;
    nowMs_ = next->due_;
    // Moved on before the handler runs, so that a Start or Stop made in the handler has the last
    // word.
    next->due_ += next->interval_;
    // A copy, since the handler may replace OnTimer or destroy its own timer; next is not touched
    // after the call.
    const std::function<void()> handler = next->OnTimer;
    if (handler) handler();
  }
  nowMs_ = target;
}

TLoopbackRegistrar::TLoopbackRegistrar() {
  socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address);
  // The bind asked for port 0, so the port actually given has to be read back.
  socklen_t length = sizeof address;
  getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &length);
  port_ = ntohs(address.sin_port);
}

TLoopbackRegistrar::~TLoopbackRegistrar() { ::close(socket_); }

QByteArray TLoopbackRegistrar::Receive(int timeoutMs) {
  // The agent answers on the event loop, so it turns while we wait.
  const bool ready = QTest::qWaitFor(
      [this] {
        pollfd wait{socket_, POLLIN, 0};
        return ::poll(&wait, 1, 0) > 0;
      },
      timeoutMs);
  if (!ready) return QByteArray();
  // Larger than any UDP datagram, so nothing is cut off.
  QByteArray buffer(65536, '\0');
  sockaddr_in from{};
  socklen_t length = sizeof from;
  const ssize_t got = ::recvfrom(socket_, buffer.data(), static_cast<std::size_t>(buffer.size()), 0,
                                 reinterpret_cast<sockaddr *>(&from), &length);
  if (got < 0) return QByteArray();
  agentPort_ = ntohs(from.sin_port);
  buffer.resize(got);
  return buffer;
}

void TLoopbackRegistrar::SendTo(std::uint16_t port, const QByteArray &datagram) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  ::sendto(socket_, datagram.constData(), static_cast<std::size_t>(datagram.size()), 0,
           reinterpret_cast<sockaddr *>(&to), sizeof to);
}

void TLoopbackRegistrar::Reply(const QByteArray &request, const QString &statusLine,
                               const QStringList &extraHeaders) {
  TSipMsg in;
  in.ParseUtf8(request);
  QString text = statusLine + QStringLiteral("\r\n");
  text += QStringLiteral("Via: ") + in.GetHeaderValue(QStringLiteral("Via")) + QStringLiteral("\r\n");
  text += QStringLiteral("From: ") + in.GetHeaderValue(QStringLiteral("From")) + QStringLiteral("\r\n");
  // The tag is the same in every reply, so repeated answers look like those of one peer.
  text += QStringLiteral("To: ") + in.GetHeaderValue(QStringLiteral("To")) + QStringLiteral(";tag=reg77\r\n");
  text += QStringLiteral("Call-ID: ") + in.GetHeaderValue(QStringLiteral("Call-ID")) + QStringLiteral("\r\n");
  text += QStringLiteral("CSeq: ") + in.GetHeaderValue(QStringLiteral("CSeq")) + QStringLiteral("\r\n");
  for (const QString &header : extraHeaders) text += header + QStringLiteral("\r\n");
  text += QStringLiteral("Content-Length: 0\r\n\r\n");
  // Goes to the sender of the last datagram received, even if the request passed in is an older
  // one.
  SendRaw(text.toUtf8());
}
