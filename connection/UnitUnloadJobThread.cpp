#include "connection/UnitUnloadJobThread.h"

#include <QMetaObject>

#include "connection/UnitJobs.h"
#include "core/UnitErrorGuard.h"

namespace {

std::unique_ptr<TIdJob> AsJob(std::unique_ptr<TCustomJob> item) {
  if (auto *job = dynamic_cast<TIdJob *>(item.get())) {
    item.release();
    return std::unique_ptr<TIdJob>(job);
  }
  return nullptr;  // not a job: freed here
}

}  // namespace

TUnloadJobThread::TUnloadJobThread(THandBack handBack)
    : handBack_(std::move(handBack)), receiver_(std::make_unique<QObject>()) {
  thread_ = std::thread([this] { Execute(); });
}

TUnloadJobThread::~TUnloadJobThread() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  // A hand-back still queued to the GUI thread goes with its receiver.
  receiver_.reset();
}

void TUnloadJobThread::AddJob(std::unique_ptr<TCustomJob> job) {
  std::unique_ptr<TIdJob> item = AsJob(std::move(job));
  if (!item) return;
  {
    std::lock_guard<std::mutex> lock(lock_);
    jobs_.push_back(std::move(item));
  }
  wake_.notify_all();
}

void TUnloadJobThread::AddJobs(std::vector<std::unique_ptr<TCustomJob>> jobs) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    for (auto &job : jobs) {
      if (std::unique_ptr<TIdJob> item = AsJob(std::move(job))) jobs_.push_back(std::move(item));
    }
  }
  wake_.notify_all();
}

void TUnloadJobThread::Wake() {
  wake_.notify_all();
}

int TUnloadJobThread::Count() const {
  std::lock_guard<std::mutex> lock(lock_);
  return static_cast<int>(jobs_.size()) + (busy_ ? 1 : 0);
}

void TUnloadJobThread::Execute() {
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (stop_) return;
    handing_ = std::move(jobs_.front());
    jobs_.pop_front();
    handed_ = false;
    busy_ = true;
    lock.unlock();
    QMetaObject::invokeMethod(
        receiver_.get(), [this] { HandBackOnGuiThread(); }, Qt::QueuedConnection);
    lock.lock();
    wake_.wait(lock, [this] { return stop_ || handed_; });
    if (stop_) return;
  }
}

void TUnloadJobThread::HandBackOnGuiThread() {
  std::unique_ptr<TIdJob> job;
  {
    std::lock_guard<std::mutex> lock(lock_);
    job = std::move(handing_);
  }
  // A failing completion ends the hand-back of its own job only; the job went with the
  // call, so whoever holds it then frees it once.
  if (job) GuardBoundary("TUnloadJobThread.HandBack", [&] { handBack_(std::move(job)); });
  {
    std::lock_guard<std::mutex> lock(lock_);
    handed_ = true;
    busy_ = false;
  }
  wake_.notify_all();
}
