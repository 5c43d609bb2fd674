#include "connection/UnitUnloadJobThread.h"

#include <QMetaObject>

#include "connection/UnitJobs.h"
#include "core/UnitErrorGuard.h"

TUnloadJobThread::TUnloadJobThread(THandBack handBack)
    : handBack_(std::move(handBack)), receiver_(std::make_unique<QObject>()) {}

TUnloadJobThread::~TUnloadJobThread() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    stop_ = true;
  }
  // A hand-back still queued to the GUI thread goes with its receiver.
  receiver_.reset();
}

void TUnloadJobThread::Stop() {
  std::deque<std::unique_ptr<TIdJob>> gone;
  std::unique_ptr<TIdJob> handing;
  {
    std::lock_guard<std::mutex> lock(lock_);
    stop_ = true;
    gone.swap(jobs_);
    handing = std::move(handing_);
  }
}

bool TUnloadJobThread::TakeNextLocked() {
  if (stop_ || busy_ || jobs_.empty()) return false;
  handing_ = std::move(jobs_.front());
  jobs_.pop_front();
  busy_ = true;
  return true;
}

void TUnloadJobThread::Post() {
  QMetaObject::invokeMethod(
      receiver_.get(), [this] { HandBackOnGuiThread(); }, Qt::QueuedConnection);
}

void TUnloadJobThread::AddJob(std::unique_ptr<TCustomJob> job) {
  std::unique_ptr<TIdJob> item = TakeIdJob(std::move(job));
  if (!item) return;
  bool post;
  {
    std::lock_guard<std::mutex> lock(lock_);
    jobs_.push_back(std::move(item));
    post = TakeNextLocked();
  }
  if (post) Post();
}

void TUnloadJobThread::AddJobs(std::vector<std::unique_ptr<TCustomJob>> jobs) {
  bool post;
  {
    std::lock_guard<std::mutex> lock(lock_);
    for (auto &job : jobs) {
      if (std::unique_ptr<TIdJob> item = TakeIdJob(std::move(job)))
        jobs_.push_back(std::move(item));
    }
    post = TakeNextLocked();
  }
  if (post) Post();
}

void TUnloadJobThread::Wake() {
  bool post;
  {
    std::lock_guard<std::mutex> lock(lock_);
    post = TakeNextLocked();
  }
  if (post) Post();
}

int TUnloadJobThread::Count() const {
  std::lock_guard<std::mutex> lock(lock_);
  return static_cast<int>(jobs_.size()) + (busy_ ? 1 : 0);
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
  bool post;
  {
    std::lock_guard<std::mutex> lock(lock_);
    busy_ = false;
    post = TakeNextLocked();
  }
  // Posted rather than run here, so that the GUI thread's other events keep their turn
  // between two completions.
  if (post) Post();
}
