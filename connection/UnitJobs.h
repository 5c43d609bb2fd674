// TCustomJob, TIdJob, TJob and TGroupOfJobs: every request to a message server is one
// job object, run on a connection thread as one request-then-reply exchange and
// completed on the GUI thread. A job reports failure through (kind, code, text); code 0
// is success.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "connection/UnitOvantErrors.h"

class TIdBaseClient;

class TIdJob;

// Root of everything a connection queue holds.
class TCustomJob {
 public:
  virtual ~TCustomJob() = default;
  // The job this item is, if any. Every unit passes through the queues, and this
  // answers without the type search of a dynamic_cast.
  virtual TIdJob *AsIdJob() { return nullptr; }
};

class TIdJob : public TCustomJob {
 public:
  using TDoneEvent = std::function<void(TIdJob *job)>;
  using TThreadDoneEvent = std::function<void(TIdJob *job, const std::function<bool()> &stopping)>;

  explicit TIdJob(TDoneEvent onDone = {});
  TIdJob *AsIdJob() override { return this; }
  // True for the job that ends the connection instead of running an exchange.
  virtual bool EndsConnection() const { return false; }

  TDoneEvent OnDone;
  std::int64_t StartTick = 0;  // ms of the monotonic clock when Execute began
  TThreadDoneEvent OnThreadDone;
  std::int32_t Tag = 0;
  std::shared_ptr<void> Data;  // owned by the job, freed with it
  QString Description;
  void *Reference = nullptr;  // the caller's, not owned
  std::int64_t CreatedTick = 0;
  std::uint8_t Command = 0;

  TErrorSource ErrorKind() const { return errorKind_; }
  std::int32_t ErrorCode() const { return errorCode_; }
  const QString &ErrorText() const { return errorText_; }
  bool Failed() const { return errorCode_ != 0; }

  virtual void GetDescription(QString &text) const;
  virtual void Execute(TIdBaseClient &client);
  // Stores kind and code and takes the text of the tables; esNone takes the last
  // connection failure's text.
  virtual void SetError(TErrorSource kind, std::int32_t code, const QString &failureText = {});
  void SetUserError(std::int32_t code) { SetError(esUser, code); }
  // The code of a server error that arrives while the job already failed.
  void ReplaceErrorCode(std::int32_t code) { errorCode_ = code; }

  // The reply check after a command byte: true when the reply is an error (the
  // job's error is set, or TEndWorkException raised). Pushed messages that arrive
  // first are read and queued on the client.
  bool CheckReply(TIdBaseClient &client, std::uint8_t received, std::uint8_t expected);

 private:
  TErrorSource errorKind_ = esNone;
  std::int32_t errorCode_ = 0;
  QString errorText_;
};

// A job that runs on a logged-in connection.
class TJob : public TIdJob {
 public:
  using TIdJob::TIdJob;
};

// Runs its children one after the other on the same connection.
class TGroupOfJobs : public TJob {
 public:
  explicit TGroupOfJobs(TDoneEvent onDone = {});

  bool StopAtFirstFailure = true;

  void AddJob(std::unique_ptr<TIdJob> job);
  int GetCount() const { return static_cast<int>(children_.size()); }
  TIdJob *GetJob(int index) const;
  bool HasError() const;
  QString GetErrorText() const;
  TIdJob *FirstSucceeded() const;
  // Moves every child without error, in order, to the end of the list; the failed
  // ones stay. Returns how many moved.
  int ExtractSucceeded(std::vector<std::unique_ptr<TCustomJob>> &list);
  int CurrentIndex() const { return currentIndex_; }
  int SucceededCount() const { return succeeded_; }

  void Execute(TIdBaseClient &client) override;
  void SetError(TErrorSource kind, std::int32_t code, const QString &failureText = {}) override;
  virtual void ExecuteChild(TIdJob &child, TIdBaseClient &client);

 private:
  std::vector<std::unique_ptr<TIdJob>> children_;
  int currentIndex_ = 0;
  int succeeded_ = 0;
};

// Reads a message the server pushed ahead of a reply (its command byte already read)
// and returns it as a job for the client's queue. The unit of the pushed-message job
// registers it, so that the reply check needs no knowledge of that job; without one,
// a push ahead of a reply is an unexpected command.
using TPushedMessageReader = std::unique_ptr<TCustomJob> (*)(TIdBaseClient &client);
void SetPushedMessageReader(TPushedMessageReader reader);

// Moves the job into a pointer of its derived type when it is one (the source is then
// empty); otherwise none, and the source keeps it.
template <class T, class B>
std::unique_ptr<T> TakeAs(std::unique_ptr<B> &job) {
  T *typed = dynamic_cast<T *>(job.get());
  if (!typed) return nullptr;
  static_cast<void>(job.release());
  return std::unique_ptr<T>(typed);
}

// The queue item as the job it is; anything else is freed.
inline std::unique_ptr<TIdJob> TakeIdJob(std::unique_ptr<TCustomJob> item) {
  TIdJob *job = item ? item->AsIdJob() : nullptr;
  if (!job) return nullptr;
  static_cast<void>(item.release());
  return std::unique_ptr<TIdJob>(job);
}

// Milliseconds of the monotonic clock.
std::int64_t JobTickCount();
