// The hand-back of finished jobs and pushed messages: they are completed one at a time,
// in the order they came, on the GUI thread, each only after the one before it has
// returned. The next hand-back is posted by whoever ends the wait for it (the thread
// that adds to an idle list, or the completion that returns), so no thread of its own
// stands between a connection thread and the GUI thread.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TCustomJob;
class TIdJob;

class TUnloadJobThread {
 public:
  using THandBack = std::function<void(std::unique_ptr<TIdJob> job)>;

  // Created on the GUI thread, where handBack will run.
  explicit TUnloadJobThread(THandBack handBack);
  // Jobs still listed, and one whose hand-back is on its way, are freed without
  // completion.
  ~TUnloadJobThread();
  TUnloadJobThread(const TUnloadJobThread &) = delete;
  TUnloadJobThread &operator=(const TUnloadJobThread &) = delete;

  // From any thread. What is not a job is freed at once.
  void AddJob(std::unique_ptr<TCustomJob> job);
  // Keeps the list's order.
  void AddJobs(std::vector<std::unique_ptr<TCustomJob>> jobs);
  // Starts the hand-back of the first listed job unless one is on its way.
  void Wake();
  // Jobs listed or being handed back.
  int Count() const;
  // Ends the hand-back for good: what is listed, and a hand-back on its way, are freed
  // without completion, so nothing the completions reach is touched any more.
  void Stop();

 private:
  // Under lock_: takes the first job for its hand-back when none is on its way; true
  // when the caller has to post it.
  bool TakeNextLocked();
  void Post();
  void HandBackOnGuiThread();

  THandBack handBack_;
  mutable std::mutex lock_;  // guards jobs_, handing_, busy_ and stop_
  std::deque<std::unique_ptr<TIdJob>> jobs_;
  std::unique_ptr<TIdJob> handing_;  // the job whose completion is on its way
  bool busy_ = false;                // a job was taken and its completion has not yet returned
  bool stop_ = false;
  std::unique_ptr<QObject> receiver_;  // on the GUI thread
};
