// The exchanges of the user agent: a job keeps its Call-ID and the other side's tag,
// sends its requests with retransmission, answers one digest challenge per method and
// ends with a result code (0 success) that the agent hands on. Registration runs as the
// register and unregister jobs; the call jobs build on the same base.
//
//   running --final answer / second challenge / timeout--> finished (agent frees it)
#pragma once

#include "phone/UnitSipMsg.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TSIPvoip;
class TSDPObj;
class TSipTimer;

class TSipJob {
 public:
  // The first retransmission waits this long; each further one twice the last.
  static constexpr int kRetransmitMs = 2000;
  // Retransmissions after the first transmission; the next tick is the timeout.
  static constexpr int kMaxRetransmits = 3;
  // How long a provisional answer keeps the job waiting for the final one.
  static constexpr int kFinalResponseMs = 13000;

  explicit TSipJob(TSIPvoip *agent);
  virtual ~TSipJob();
  TSipJob(const TSipJob &) = delete;
  TSipJob &operator=(const TSipJob &) = delete;

  QString RemoteTag;
  int ResultCode = 0;  // 0 until finished, and for success
  QString ResultText;
  QString CallID;
  std::int64_t StartTime = 0;  // seconds since 1970

  TSIPvoip *Agent() const { return agent_; }
  const QString &StatusText() const { return statusText_; }
  void SetStatusText(const QString &text);
  std::function<void(TSipJob *job)> OnStatusChanged;

  // What was last sent with a CSeq, as it went out; empty before.
  const TSipMsg &LastSent() const { return lastSent_; }
  int RetransmitCount() const { return retransmitCount_; }

  virtual void RetransmitTimeout();
  // A new request of the reference's CSeq method, with credentials when the reference
  // is a challenge.
  virtual void SendRequest(const TSipMsg &reference);
  virtual void Send(TSipMsg &msg);
  virtual void HandleMessage(const TSipMsg &msg);
  virtual void Start();
  // Keeps the first non-zero code and its text; the agent then removes the job.
  virtual void Finish(int code, const QString &text);

  // Whether a response belongs to this job's transaction: the branch and the CSeq of the
  // request last sent. A late answer to an earlier transmission is not taken for one to
  // the present request.
  virtual bool AcceptsResponse(const TSipMsg &response) const;

 protected:
  // Sends the kept message once more, as it went, and restarts its retransmissions.
  void Repeat();
  // Gives the final answer the final-response wait; 408 when none comes.
  void AwaitFinalResponse();
  // The SDP an INVITE repeated by this job carries; none outside calls.
  virtual TSDPObj *RequestSDP() const { return nullptr; }

  QString challengedMethod_;
  QString lastInfoBody_;

 private:
  void RetransmitTick();

  TSIPvoip *agent_;
  QString statusText_;
  TSipMsg lastSent_;
  int retransmitCount_ = 0;
  std::unique_ptr<TSipTimer> retransmitTimer_;
  std::unique_ptr<TSipTimer> finalResponseTimer_;
};

class TSipJobRegister : public TSipJob {
 public:
  using TSipJob::TSipJob;
  void HandleMessage(const TSipMsg &msg) override;
  void Start() override;
  void Finish(int code, const QString &text) override;
};

class TSipJobRegisterOff : public TSipJob {
 public:
  using TSipJob::TSipJob;
  void Send(TSipMsg &msg) override;
  void HandleMessage(const TSipMsg &msg) override;
  void Start() override;
};
