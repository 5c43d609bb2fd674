// TControlAutoAway turns the user's absence into an automatic presence while he has
// chosen to be online: away after some idle minutes, not available after more, away at
// once while the screen is locked. It only measures and reports a state; whoever owns it
// maps the state to a status key. It owns its idle source and its poll timer.
//
// States (checked at every poll and when activated):
//
//   Present --idle >= away minutes, or locked--> Away --idle >= n/a minutes--> NotAvailable
//      ^                                          |                             |
//      +------ input again, unlocked, or made inactive ------------------------+
//
// Polls every 5 s while away or not available (so that input is noticed quickly), else
// every 10 s with the lock test on, else every 20 s; no poll while inactive or with
// every test off.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "messenger/UnitIdleSource.h"

// The poll timer, replaceable so that tests fire the polls themselves.
class TPollTimer {
 public:
  virtual ~TPollTimer() = default;
  virtual void Start(int intervalMs) = 0;
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
  virtual int Interval() const = 0;

  std::function<void()> OnTimer;
};

// A QTimer on the GUI thread.
std::unique_ptr<TPollTimer> CreateQtPollTimer();

inline constexpr int kAutoAwayPresent = 0;
inline constexpr int kAutoAwayAway = 1;
inline constexpr int kAutoAwayNotAvailable = 2;

inline constexpr int kAutoAwayFastPollMs = 5000;
inline constexpr int kAutoAwayLockPollMs = 10000;
inline constexpr int kAutoAwayIdlePollMs = 20000;

class TControlAutoAway {
 public:
  // Defaults: the desktop's idle source and a QTimer.
  TControlAutoAway();
  TControlAutoAway(std::unique_ptr<TIdleSource> source, std::unique_ptr<TPollTimer> timer);
  ~TControlAutoAway();
  TControlAutoAway(const TControlAutoAway &) = delete;
  TControlAutoAway &operator=(const TControlAutoAway &) = delete;

  int State() const { return state_; }

  bool Active() const { return active_; }
  // Measures only while active; a change re-times the poll and checks at once.
  void SetActive(bool value);
  bool AwayOnTime() const { return awayOnTime_; }
  void SetAwayOnTime(bool value);
  bool AwayOnLock() const { return awayOnLock_; }
  void SetAwayOnLock(bool value);

  // Plain settings, read at the next check.
  int AwayMinutes = 1;
  bool NotAvailableOnTime = false;
  int NotAvailableMinutes = 2;

  bool CanMeasureIdle() const;
  // Milliseconds since the last input, or the default when that cannot be measured.
  std::int64_t GetIdleTime(std::int64_t defaultValue = 0) const;

  // One measurement; the poll runs it. Skipped while one runs. A failure of the idle
  // source keeps the state reached before it and passes on.
  void Check();

  // Called after every change of State().
  std::function<void(TControlAutoAway *sender)> OnChange;

  TPollTimer &PollTimer() { return *timer_; }

 private:
  void Retime();
  bool AnyTestOn() const { return awayOnLock_ || awayOnTime_ || NotAvailableOnTime; }

  int state_ = kAutoAwayPresent;
  bool active_ = false;
  bool busy_ = false;  // re-entry guard of Check (OnChange may pump events)
  bool awayOnTime_ = false;
  bool awayOnLock_ = false;
  std::unique_ptr<TIdleSource> source_;
  std::unique_ptr<TPollTimer> timer_;
};

// The one controller of the program, for the settings, the options dialog and the chat
// handling; none while its owner has not made it. The first controller made registers
// itself and unregisters when it goes.
TControlAutoAway *GetControlAutoAway();
