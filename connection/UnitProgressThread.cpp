// The worker base: queue, batching, unpacking and the synchronised end of a pass.
#include "connection/UnitProgressThread.h"

#include <QLocale>
#include <QMetaObject>
#include <QMutex>
#include <chrono>
#include <cmath>
#include <vector>

#include "connection/UnitJobs.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitProgressReport.h"

// Feeds a worker thread from a locked job queue and hands each finished pass back to the thread
// that owns the object. AddJob stores jobs under queueLock_ and raises the event. The worker,
// waiting in WaitForJobs, wakes, drains the queue through UnpackJob into items_, and the
// descendant's Execute works through them. It then calls RunFinish, which blocks while Finish
// resets the report and delivers OnFinish and the log lines.
TProgressItem::TProgressItem() = default;
TProgressItem::~TProgressItem() = default;
TProgressItem::TProgressItem(TProgressItem &&) noexcept = default;
TProgressItem &TProgressItem::operator=(TProgressItem &&) noexcept = default;

TProgressThread::TProgressThread(TStoreCatalogClient *catalogClient, TProgressReport *report)
    : catalogClient_(catalogClient), report_(report) {}

TProgressThread::~TProgressThread() {
  if (!terminated_) Stop();
  wait();
  // Every queued job goes with the queue: a job's destructor does not raise.
  std::deque<std::unique_ptr<TCustomJob>> left;
  {
    // The queue is swapped out under the lock and destroyed after it, so no job's destructor runs
    // while queueLock_ is held.
    std::lock_guard<std::mutex> lock(queueLock_);
    left.swap(queue_);
  }
}

void TProgressThread::run() {
  Execute();
  running_ = false;
}

void TProgressThread::AddJob(std::unique_ptr<TCustomJob> job) {
  if (!job) return;
  // Only the children move to the queue; job still owns the group, so the group is destroyed on
  // return with whatever was left in it.
  if (auto *group = dynamic_cast<TGroupOfJobs *>(job.get())) {
    AddJob(*group);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    if (dynamic_cast<TRNembJob *>(job.get())) ++pushedCount_;
    queue_.push_back(std::move(job));
    ++queuedCount_;
  }
  WakeUp();
}

void TProgressThread::AddJob(TGroupOfJobs &group) {
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    std::vector<std::unique_ptr<TCustomJob>> moved;
    const int n = group.ExtractSucceeded(moved);
    for (auto &child : moved) queue_.push_back(std::move(child));
    queuedCount_ += n;
    // A zero count ends the gathering loop in WaitForJobs, so a group is processed at once instead
    // of waiting out a burst.
    if (n > 0) pushedCount_ = 0;
  }
  WakeUp();
}

void TProgressThread::WakeUp() {
  {
    std::lock_guard<std::mutex> lock(eventLock_);
    signalled_ = true;
  }
  event_.notify_one();
}

void TProgressThread::Stop() {
  // Set before the wake-up, so a worker roused by it already sees the stop.
  terminated_ = true;
  if (running_) WakeUp();
}

bool TProgressThread::WaitEvent(int timeoutMs) {
  // The flag stays raised until a wait consumes it, so a signal sent before the wait is not lost.
  // Several signals may merge into one, which is why the waiter drains the whole queue.
  std::unique_lock<std::mutex> lock(eventLock_);
  if (timeoutMs < 0) {
    event_.wait(lock, [this] { return signalled_; });
  } else if (!event_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this] { return signalled_; })) {
    return false;
  }
  signalled_ = false;  // auto-reset
  return true;
}

bool TProgressThread::WaitForJobs() {
  state_ = 1;
  queuedCount_ = 0;
  WaitEvent(-1);
  if (terminated_) return false;
  // A burst of pushed messages is gathered into one pass: up to 100, or until 600 ms
  // pass without another.
  while (!terminated_ && pushedCount_ >= 1 && pushedCount_ < kPushedBatchMax) {
    if (!WaitEvent(kPushedBatchWaitMs)) break;
  }
  // A stop during gathering leaves the jobs in the queue; the destructor frees them.
  if (terminated_) return false;
  state_ = 3;
  // Held for the whole drain, so an UnpackJob override must not call AddJob: the mutex is not
  // recursive.
  std::lock_guard<std::mutex> lock(queueLock_);
  pushedCount_ = 0;
  while (!queue_.empty()) {
    std::unique_ptr<TCustomJob> job = std::move(queue_.front());
    queue_.pop_front();
    UnpackJob(std::move(job));
  }
  // The queue may have been empty, for example when a job was drained before its own signal
  // arrived, so callers must accept a pass without new items.
  return true;
}

void TProgressThread::UnpackJob(std::unique_ptr<TCustomJob> job) {
  if (auto *fetch = dynamic_cast<TCustomShortMsgJob *>(job.get())) {
    std::vector<std::unique_ptr<TCustomShortMsgInfo>> infos;
    fetch->ExtractInfos(infos);
    for (auto &info : infos) {
      TProgressItem item;
      item.Info = std::move(info);
      items_.push_back(std::move(item));
    }
    return;
  }
  // Other kinds of job make no item and are destroyed on return.
  if (dynamic_cast<TRNembJob *>(job.get()) || dynamic_cast<TSNembJob *>(job.get())) {
    TProgressItem item;
    item.Job.reset(static_cast<TOnlineJob *>(job.release()));
    items_.push_back(std::move(item));
  }
}

void TProgressThread::Finish() {
  if (report_) report_->Reset();
  if (OnFinish) OnFinish(this);
  FlushLogLines();
}

namespace {

// Counted per thread, so a store lock held by the GUI thread does not trip the worker's assertion.
thread_local int tStoreLocksHeld = 0;

}  // namespace

TStoreLock::TStoreLock(QMutex &mutex) : mutex_(mutex) {
  mutex_.lock();
  ++tStoreLocksHeld;
}

TStoreLock::~TStoreLock() {
  --tStoreLocksHeld;
  mutex_.unlock();
}

int TStoreLock::HeldByThisThread() {
  return tStoreLocksHeld;
}

void TProgressThread::RunFinish() {
  // thread() is the thread the object lives in, not the one it runs. A blocking queued call from
  // that thread to itself would deadlock, so Finish is called directly.
  if (QThread::currentThread() == thread()) {
    Finish();
    return;
  }
  // Finish reads the store on the GUI thread; a lock held here would never be let go.
  Q_ASSERT_X(TStoreLock::HeldByThisThread() == 0, "TProgressThread::RunFinish",
             "the worker blocks on the GUI thread holding a store lock");
  QMetaObject::invokeMethod(
      this, [this] { GuardBoundary("TProgressThread.RunFinish", [this] { Finish(); }); },
      Qt::BlockingQueuedConnection);
}

void TProgressThread::FlushLogLines() {
  if (logLines_.isEmpty()) return;
  if (OnLog) OnLog(this, logLines_);
  logLines_.clear();
}

void TProgressThread::AddLogLine(const QString &text) { logLines_ << text; }

void TProgressThread::BeginStage(const QString &text, int total, std::uint8_t state) {
  stageTotal_ = total;
  if (state != 0) state_ = state;
  if (report_) report_->BeginStage(text, total);
  if (OnStage) OnStage(this, total);
}

void TProgressThread::EndStage() {
  if (report_) report_->Reset();
}

void TProgressThread::SetProgress(int position) {
  // Without a total there is no percentage, but OnProgress still fires. Position 2 of 3 gives 67.
  if (stageTotal_ > 0 && report_) {
    report_->SetPercent(static_cast<int>(std::lround(100.0 * position / stageTotal_)));
  }
  if (OnProgress) OnProgress(this, position);
}

void TProgressThread::StartTimer() { startTick_ = JobTickCount(); }

QString TProgressThread::ElapsedText() const {
  const double seconds = static_cast<double>(JobTickCount() - startTick_) / 1000.0;
  return QLocale().toString(seconds, 'f', 3) + QStringLiteral(" сек");
}
