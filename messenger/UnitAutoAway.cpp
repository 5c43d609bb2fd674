/*
 * Measures absence on a timer and keeps the result as one state. The setters change a test and
 * call Retime, which stops the timer and restarts it only when there is something to measure. Each
 * poll runs Check, which stores a new state, reports it through OnChange and calls Retime again,
 * because the interval depends on the state.
 */
#include "messenger/UnitAutoAway.h"

#include "core/UnitErrorGuard.h"

#include <QTimer>

namespace {

TControlAutoAway *gControlAutoAway = nullptr;

constexpr std::int64_t kMinuteMs = 60000;

class TQtPollTimer : public TPollTimer {
 public:
  TQtPollTimer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (OnTimer) OnTimer();
    });
  }
  void Start(int intervalMs) override { timer_.start(intervalMs); }
  void Stop() override { timer_.stop(); }
  bool Active() const override { return timer_.isActive(); }
  int Interval() const override { return timer_.interval(); }

 private:
  QTimer timer_;
};

}  // namespace

std::unique_ptr<TPollTimer> CreateQtPollTimer() {
  return std::make_unique<TQtPollTimer>();
}

TControlAutoAway::TControlAutoAway() : TControlAutoAway(CreateDesktopIdleSource(), {}) {}

TControlAutoAway::TControlAutoAway(std::unique_ptr<TIdleSource> source,
                                   std::unique_ptr<TPollTimer> timer)
    : source_(std::move(source)), timer_(timer ? std::move(timer) : CreateQtPollTimer()) {
  timer_->OnTimer = [this] { GuardBoundary("TControlAutoAway.Check", [this] { Check(); }); };
  if (gControlAutoAway == nullptr) gControlAutoAway = this;
}

TControlAutoAway::~TControlAutoAway() {
  timer_->Stop();
  timer_->OnTimer = nullptr;
  if (gControlAutoAway == this) gControlAutoAway = nullptr;
}

void TControlAutoAway::SetActive(bool value) {
  if (value == active_) return;
  active_ = value;
  Retime();
  Check();
}

void TControlAutoAway::SetAwayOnTime(bool value) {
  if (value == awayOnTime_) return;
  awayOnTime_ = value;
  Retime();
}

void TControlAutoAway::SetAwayOnLock(bool value) {
  if (value == awayOnLock_) return;
  awayOnLock_ = value;
  Retime();
}

bool TControlAutoAway::CanMeasureIdle() const {
  return source_ && source_->CanMeasureIdle();
}

std::int64_t TControlAutoAway::GetIdleTime(std::int64_t defaultValue) const {
  return CanMeasureIdle() ? source_->IdleTime() : defaultValue;
}

// The state is looked at before the lock test: away with awayOnLock_ on polls every 5000 ms, not
// 10000.
void TControlAutoAway::Retime() {
  timer_->Stop();
  int interval = kAutoAwayIdlePollMs;
  if (state_ != kAutoAwayPresent) {
    interval = kAutoAwayFastPollMs;
  } else if (awayOnLock_) {
    interval = kAutoAwayLockPollMs;
  }
  if (active_ && AnyTestOn()) timer_->Start(interval);
}

void TControlAutoAway::Check() {
  if (busy_) return;
  if (!active_) {
    if (state_ != kAutoAwayPresent) {
      state_ = kAutoAwayPresent;
      if (OnChange) OnChange(this);
      Retime();
    }
    return;
  }
  busy_ = true;
  // What the measurement reached is kept even when the idle source fails half-way: a
  // locked screen still counts when the idle time could not be read after it.
  int newState = kAutoAwayPresent;
  // Runs on every way out below, an exception included. state_ is stored before OnChange, so the
  // handler reads the new value from State().
  TScopeExit apply([&] {
    busy_ = false;
    if (newState == state_) return;
    state_ = newState;
    if (OnChange) OnChange(this);
    Retime();
  });

  const bool locked = awayOnLock_ && source_ && source_->CanTestLock() && source_->DesktopLocked();
  newState = locked ? kAutoAwayAway : kAutoAwayPresent;

  std::int64_t idle = -1;  // read once, when a test needs it
  // An idle time that cannot be measured reads as 0, which stays below a limit of one minute or
  // more.
  const auto idleTime = [&] {
    if (idle < 0) idle = GetIdleTime(0);
    return idle;
  };
  bool away = locked;
  if (awayOnTime_ && !locked) away = idleTime() >= AwayMinutes * kMinuteMs;

  int state = away ? kAutoAwayAway : kAutoAwayPresent;
  // Not available builds on away, reached by time or by lock. With limits of 1 and 2 minutes,
  // 90000 ms idle is away and 120000 ms is not available.
  if (NotAvailableOnTime && away && idleTime() >= NotAvailableMinutes * kMinuteMs) {
    state = kAutoAwayNotAvailable;
  }
  newState = state;
}

TControlAutoAway *GetControlAutoAway() {
  return gControlAutoAway;
}
