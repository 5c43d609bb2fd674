// One connection attempt to one server on a thread of its own: connect, log in, then
// run the client's jobs one at a time, strictly request then reply, and read what the
// server pushes while idle. What the thread and its container share about the client
// is kept in the client's slot.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "connection/UnitConnectionExceptions.h"

class TClientContainer;
class TCustomJob;
class TIdBaseClient;
class TIdClientThread;
class TIdJob;

struct TClientSlot {
  TClientSlot();
  ~TClientSlot();

  std::unique_ptr<TIdBaseClient> Client;
  std::unique_ptr<TIdClientThread> Thread;  // GUI thread only
  int Attempt = 0;                          // GUI thread only: which attempt the thread runs
  std::atomic<bool> LoggedIn{false};

  // The hand-over of the running job between a drop and the connection thread. A
  // job the thread is running is never handed back by anyone else: the drop leaves
  // its error and the rest of the batch here, and the thread hands the whole batch
  // back once the job has let go of the connection.
  std::mutex JobLock;  // guards everything below
  TIdJob *Running = nullptr;
  std::unique_ptr<TIdJob> Parked;  // left by a thread that failed, for the next drop
  bool DropRequested = false;
  TErrorSource DropKind = esNone;
  std::int32_t DropCode = 0;
  std::vector<std::unique_ptr<TCustomJob>> DropTail;
};

class TIdClientThread {
 public:
  TIdClientThread(TClientContainer &owner, TClientSlot &slot, int attempt);
  // Waits for the thread; the owner has asked it to stop.
  ~TIdClientThread();
  TIdClientThread(const TIdClientThread &) = delete;
  TIdClientThread &operator=(const TIdClientThread &) = delete;

  void Start();

 private:
  void Execute();
  bool ConnectAndLogin();
  void Serve();
  int TakeNextJob();  // how many stay queued
  void RunCurrentJob();
  void FinishJob();
  void ReadPushed();
  void CheckDisconnect();
  void CheckKeepAlive();
  // Lets go of the current job when the thread ends, as the slot's state says.
  void ReleaseCurrentJob(bool failed);
  void Report(bool failed, TErrorSource kind, std::int32_t code);
  bool Stopping() const;

  TClientContainer &owner_;
  TClientSlot &slot_;
  TIdBaseClient &client_;
  const int attempt_;
  std::unique_ptr<TIdJob> current_;
  bool currentDone_ = false;  // Execute of the current job returned
  bool failed_ = false;       // the attempt ended with a failure to report
  TFailure failure_;
  std::int64_t lastActivity_ = 0;
  std::thread thread_;
};
