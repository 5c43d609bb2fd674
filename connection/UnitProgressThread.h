// Base of the queue workers (catalog receiver, forum storage, terminal loaders): a
// worker thread with a locked input queue of finished jobs, batching of bursts of
// pushed messages, and the end of each pass handed back to the GUI thread. It lives
// beside the jobs it unpacks, so the libraries stay in one direction.
//
// The blocking hand-back: at the end of each pass the worker calls RunFinish, which
// blocks until Finish has run on the GUI thread (the views read what the pass wrote
// there). While it blocks the worker holds no lock the GUI thread may take - above all
// no store lock, the lock around a database the views read too: the GUI thread would
// wait for the worker and the worker for the GUI thread. Stores take their lock through
// TStoreLock, and RunFinish asserts that the worker holds none of them.
#pragma once

#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QMutex;
class TCustomJob;
class TGroupOfJobs;
class TOnlineJob;
class TProgressReport;
class TStoreCatalogClient;
struct TCustomShortMsgInfo;

// The lock of a store that the GUI thread reads while a worker writes (one statement or
// one walk over a result at a time), counted per thread for the hand-back's check.
class TStoreLock {
 public:
  explicit TStoreLock(QMutex &mutex);
  ~TStoreLock();
  TStoreLock(const TStoreLock &) = delete;
  TStoreLock &operator=(const TStoreLock &) = delete;
  // How many store locks the calling thread holds now.
  static int HeldByThisThread();

 private:
  QMutex &mutex_;
};

// One work item: a record of a fetch, or a pushed or sent message job.
struct TProgressItem {
  std::unique_ptr<TCustomShortMsgInfo> Info;
  std::unique_ptr<TOnlineJob> Job;
  TProgressItem();
  ~TProgressItem();
  TProgressItem(TProgressItem &&) noexcept;
  TProgressItem &operator=(TProgressItem &&) noexcept;
};

class TProgressThread : public QThread {
 public:
  // Created not running; the owner wires the events and then calls start().
  TProgressThread(TStoreCatalogClient *catalogClient, TProgressReport *report);
  ~TProgressThread() override;

  std::function<void(TProgressThread *sender, const QStringList &lines)> OnLog;
  std::function<void(TProgressThread *sender)> OnFinish;
  std::function<void(TProgressThread *sender, int total)> OnStage;
  std::function<void(TProgressThread *sender, int position)> OnProgress;

  // On the caller's thread: the job is queued and the worker woken. Of a group only
  // the successful children are taken; the group stays with its owner.
  void AddJob(std::unique_ptr<TCustomJob> job);
  void AddJob(TGroupOfJobs &group);
  void WakeUp();
  void Stop();
  bool Terminated() const { return terminated_; }

  bool IsBusy() const { return state_ > 1; }
  std::uint8_t State() const { return state_; }
  int QueuedCount() const { return queuedCount_; }
  TStoreCatalogClient *CatalogClient() const { return catalogClient_; }

  // Progress and timing, on the worker thread.
  void BeginStage(const QString &text, int total, std::uint8_t state);
  // Clears the report's stage, as Finish does, for a worker that ends its passes without it.
  void EndStage();
  void SetProgress(int position);
  void StartTimer();
  QString ElapsedText() const;

  void AddLogLine(const QString &text);
  void FlushLogLines();

 protected:
  // The worker's loop; descendants follow WaitForJobs / items / RunFinish.
  virtual void Execute() = 0;
  // Blocks until jobs arrive; false when the thread was stopped.
  bool WaitForJobs();
  virtual void UnpackJob(std::unique_ptr<TCustomJob> job);
  // Runs on the GUI thread at the end of a pass: reset report, OnFinish, log lines.
  virtual void Finish();
  // Runs Finish on the thread that created the worker and waits for it; the worker must
  // hold no store lock (asserted).
  void RunFinish();

  std::deque<TProgressItem> items_;  // the worker's own

 private:
  void run() override;
  bool WaitEvent(int timeoutMs);  // -1 waits without limit

  TStoreCatalogClient *catalogClient_;
  TProgressReport *report_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> running_{true};
  std::atomic<std::uint8_t> state_{0};
  std::int64_t startTick_ = 0;
  int stageTotal_ = 0;
  QStringList logLines_;  // the worker's; read on the GUI thread only inside Finish

  std::mutex eventLock_;  // guards signalled_
  std::condition_variable event_;
  bool signalled_ = false;

  std::mutex queueLock_;  // guards queue_, and the counts' updates
  std::deque<std::unique_ptr<TCustomJob>> queue_;
  std::atomic<int> pushedCount_{0};
  std::atomic<int> queuedCount_{0};
};

// The batching limits of pushed messages.
inline constexpr int kPushedBatchMax = 100;
inline constexpr int kPushedBatchWaitMs = 600;
