// Qt's timers behind the agent's timer interface.
#include "phone/UnitSipTimers.h"

#include "core/UnitErrorGuard.h"

#include <QDateTime>
#include <QTimer>

namespace {

// A new timer is idle and has no handler until its owner sets OnTimer and calls Start. OnTimer is
// read at each expiry, so it can be replaced while the timer runs.
class TQtSipTimer final : public TSipTimer {
 public:
  explicit TQtSipTimer(int interval) {
    timer_.setInterval(interval);
    // The sender timer_ is a member, so the connection ends with this object and the captured
    // pointer is not used after it.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (!OnTimer) return;
      // A copy: the handler may free this timer, and with it OnTimer.
      const std::function<void()> handler = OnTimer;
      GuardBoundary("TSipTimer.OnTimer", handler);
    });
  }
  void SetInterval(int milliseconds) override { timer_.setInterval(milliseconds); }
  int Interval() const override { return timer_.interval(); }
  void Start() override { timer_.start(); }
  void Stop() override { timer_.stop(); }
  bool Enabled() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

class TQtSipTimeSource final : public TSipTimeSource {
 public:
  std::unique_ptr<TSipTimer> NewTimer(int interval) override {
    return std::make_unique<TQtSipTimer>(interval);
  }
  std::int64_t NowSeconds() override { return QDateTime::currentSecsSinceEpoch(); }
};

}  // namespace

TSipTimeSource &DefaultSipTimeSource() {
  // Built on the first call and shared by the later ones.
  static TQtSipTimeSource source;
  return source;
}
