#include "controls/UnitThreadTimer.h"

#include <QMetaObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/UnitErrorGuard.h"
#include "core/base/Exception.h"

namespace {

// What a worker shares with the ticks it hands over. The mutex guards stop and
// pending; interval and the firing place are atomics the GUI thread may change while
// the worker waits. Held by shared pointer, so a queued tick or a let-go thread never
// outlives it.
struct TTimerState {
  std::atomic<int> interval;
  std::atomic<bool> fireInThread;
  // The end of the first wait, counted from when the timer started rather than from
  // whenever its thread gets going; set before the thread starts.
  std::chrono::steady_clock::time_point firstTick;
  std::function<void()> callback;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  bool pending = false;
};

// Runs a handed-over tick on the GUI thread, unless the worker was stopped meanwhile.
void RunHandedOver(const std::shared_ptr<TTimerState> &state) {
  bool run;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    run = !state->stop;
  }
  // A tick that raises must still tell the worker it is done, or no tick would follow.
  if (run) GuardBoundary("TThreadTimer.Tick", state->callback);
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->pending = false;
  }
  state->wake.notify_all();
}

std::chrono::milliseconds IntervalOf(const TTimerState &state) {
  return std::chrono::milliseconds(std::max(0, state.interval.load()));
}

void Execute(std::shared_ptr<TTimerState> state, QObject *receiver) {
  std::unique_lock<std::mutex> lock(state->mutex);
  for (auto tick = state->firstTick; !state->stop;
       tick = std::chrono::steady_clock::now() + IntervalOf(*state)) {
    if (state->wake.wait_until(lock, tick, [&] { return state->stop; })) break;
    if (state->fireInThread) {
      lock.unlock();
      GuardBoundary("TThreadTimer.Tick", state->callback);
      lock.lock();
      continue;
    }
    // The GUI thread runs the tick; the worker waits for it (or for the stop) so that
    // ticks never pile up behind a busy GUI thread. Qt drops the queued call with its
    // receiver, so a destroyed timer gets none.
    state->pending = true;
    QMetaObject::invokeMethod(
        receiver, [state] { RunHandedOver(state); }, Qt::QueuedConnection);
    state->wake.wait(lock, [&] { return !state->pending || state->stop; });
  }
}

}  // namespace

class TTimedThread {
 public:
  TTimedThread(int Interval, bool FireInThread, QObject *Receiver, std::function<void()> Callback)
      : state_(std::make_shared<TTimerState>()) {
    state_->interval = Interval;
    state_->fireInThread = FireInThread;
    state_->firstTick = std::chrono::steady_clock::now() + IntervalOf(*state_);
    state_->callback = std::move(Callback);
    try {
      thread_ = std::thread(Execute, state_, Receiver);
    } catch (const std::system_error &e) {
      throw Exception(QString::fromLocal8Bit(e.what()));
    }
  }

  ~TTimedThread() { Stop(); }

  void SetInterval(int Value) { state_->interval = Value; }
  void SetFireInThread(bool Value) { state_->fireInThread = Value; }
  bool TickPending() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->pending;
  }

  // Wakes the worker at once and waits for a tick in progress. From inside a tick on
  // the worker itself the thread is let go instead; it ends after the tick.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->stop = true;
    }
    state_->wake.notify_all();
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();
    else
      thread_.join();
  }

 private:
  std::shared_ptr<TTimerState> state_;
  std::thread thread_;
};

TThreadTimer::TThreadTimer(QObject *Owner) : QObject(Owner) {}

TThreadTimer::~TThreadTimer() {
  StopThread();
}

void TThreadTimer::SetEnabled(bool Value) {
  if (enabled_ == Value) return;
  enabled_ = Value;
  if (Value)
    StartThread();
  else
    StopThread();
}

void TThreadTimer::SetInterval(int Value) {
  interval_ = Value;
  if (worker_) worker_->SetInterval(Value);
}

void TThreadTimer::SetFireInThread(bool Value) {
  fireInThread_ = Value;
  if (worker_) worker_->SetFireInThread(Value);
}

void TThreadTimer::StartThread() {
  StopThread();
  if (!enabled_) return;
  worker_ = std::make_unique<TTimedThread>(interval_, fireInThread_, this, [this] { Tick(); });
}

bool TThreadTimer::TickPending() const {
  return worker_ && worker_->TickPending();
}

void TThreadTimer::StopThread() {
  // Destroying the worker stops it and waits for its tick; a handed-over tick still
  // queued finds the worker stopped and is dropped.
  worker_.reset();
}

void TThreadTimer::Tick() {
  if (enabled_ && OnTimer) OnTimer(this);
}
