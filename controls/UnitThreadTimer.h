// TThreadTimer, a timer that does not depend on the GUI thread's event loop: its ticks
// come from a worker thread of its own and run either there or, handed over, on the GUI
// thread. Stopping waits for a tick in progress, so that no tick reaches a stopped or
// destroyed timer.
#pragma once

#include <QObject>
#include <atomic>
#include <memory>

#include "controls/UnitSpeedButton.h"

class TTimedThread;

class TThreadTimer : public QObject {
 public:
  explicit TThreadTimer(QObject *Owner = nullptr);
  ~TThreadTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value);
  int Interval() const { return interval_; }
  void SetInterval(int Value);
  bool FireInThread() const { return fireInThread_; }
  void SetFireInThread(bool Value);

  void StartThread();
  void StopThread();
  // A tick the worker has handed over to the GUI thread, which has not run it yet.
  bool TickPending() const;

  // Set before enabling: with FireInThread it runs on the worker thread, concurrently
  // with the GUI thread, and must only do what is safe there.
  TNotifyEvent OnTimer;

 private:
  void Tick();

  std::atomic<bool> enabled_ = false;
  int interval_ = 1000;
  bool fireInThread_ = false;
  std::unique_ptr<TTimedThread> worker_;
};
