// The hand-back of finished jobs and pushed messages: a thread takes them one at a
// time, in the order they came, and has each one's completion run on the GUI thread,
// waiting until it has run before it takes the next.
#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TCustomJob;
class TIdJob;

class TUnloadJobThread {
 public:
  using THandBack = std::function<void(std::unique_ptr<TIdJob> job)>;

  // Created on the GUI thread, where handBack will run; starts at once.
  explicit TUnloadJobThread(THandBack handBack);
  // Stops and waits; jobs still listed are freed without completion.
  ~TUnloadJobThread();
  TUnloadJobThread(const TUnloadJobThread &) = delete;
  TUnloadJobThread &operator=(const TUnloadJobThread &) = delete;

  // From any thread. What is not a job is freed at once.
  void AddJob(std::unique_ptr<TCustomJob> job);
  // Keeps the list's order and wakes once.
  void AddJobs(std::vector<std::unique_ptr<TCustomJob>> jobs);
  void Wake();
  // Jobs listed or being handed back.
  int Count() const;

 private:
  void Execute();
  void HandBackOnGuiThread();

  THandBack handBack_;
  mutable std::mutex lock_;  // guards jobs_, handing_, handed_, busy_ and stop_
  std::condition_variable wake_;
  std::deque<std::unique_ptr<TIdJob>> jobs_;
  std::unique_ptr<TIdJob> handing_;  // the job whose completion is on its way
  bool handed_ = false;
  bool busy_ = false;  // a job was taken and its completion has not yet returned
  bool stop_ = false;
  std::unique_ptr<QObject> receiver_;  // on the GUI thread
  std::thread thread_;
};
