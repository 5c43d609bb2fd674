// The clock and timers on which the user agent paces its retransmissions, registration
// retries and keep-alive. They sit behind a small source so that tests can drive time
// by hand; the program uses the Qt event loop's timers and the wall clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// A repeating timer of the thread that made it. Start (re)arms a full interval from now.
class TSipTimer {
 public:
  virtual ~TSipTimer() = default;
  virtual void SetInterval(int milliseconds) = 0;
  virtual int Interval() const = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool Enabled() const = 0;

  // Runs on every expiry; the timer may be stopped or even freed from inside it.
  std::function<void()> OnTimer;
  int Tag = 0;
};

class TSipTimeSource {
 public:
  virtual ~TSipTimeSource() = default;
  virtual std::unique_ptr<TSipTimer> NewTimer(int intervalMilliseconds) = 0;
  // Whole seconds since 1970 on the local clock.
  virtual std::int64_t NowSeconds() = 0;
};

// The event loop's timers and the wall clock; lives for the whole run.
TSipTimeSource &DefaultSipTimeSource();
