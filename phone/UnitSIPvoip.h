// The soft-phone's SIP user agent: it owns the signalling socket, builds every request and
// response in the system's fixed layout, keeps the CSeq counters and the registration
// (wanted, confirmed, retried, kept alive), and routes each received message to the job
// that runs its exchange. Everything but the socket's receive thread lives on the thread
// that created the agent (the GUI's).
//
// Registration:
//   not wanted --SetEnabled(true)--> wanted, unconfirmed (register job or retry timer)
//   wanted, unconfirmed --200 to REGISTER--> registered (keep-alive; refresh after 3540 s)
//   wanted, unconfirmed --failure--> retry timer armed (3 s, 13 s, 23 s, ...)
//   registered --SetEnabled(false)--> unregister job, or a plain close without a password
#pragma once

#include "phone/UnitSipMsg.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QObject;
class TSDPObj;
class TSipJob;
class TSipTimer;
class TSipTimeSource;
class TUDPClient;
struct TSipInbox;

struct TSIPCommandRec {
  QString Method;
  std::int32_t Counter = 1;
};

// One CSeq counter per method name, each starting at 1, for the requests sent outside a
// call (registration above all); a call numbers the requests of its dialog itself.
class TSIPCommands {
 public:
  // The CSeq value of a new request: its counter and the method; CANCEL and ACK carry the
  // number of the last INVITE sent.
  QString CSeqText(const QString &method);
  // After the first transmission of a request of that CSeq method (never a response).
  void Advance(const QString &method);
  std::int32_t Counter(const QString &method);

 private:
  TSIPCommandRec &Rec(const QString &method);
  std::map<QString, TSIPCommandRec> recs_;
};

class TSIPvoip {
 public:
  static constexpr int kKeepAliveMs = 110000;
  static constexpr std::int64_t kRefreshAfterSeconds = 3540;
  static constexpr int kMaxRetryAttempts = 100;
  static inline const QString kIgnoredPrefix = QStringLiteral("IGNORED*****************");
  static inline const QString kAllow = QStringLiteral("ACK, INVITE, BYE, CANCEL, REGISTER, REFER, INFO");

  // timeSource: the program's timers when null; a test's must outlive the agent.
  explicit TSIPvoip(TSipTimeSource *timeSource = nullptr);
  virtual ~TSIPvoip();
  TSIPvoip(const TSIPvoip &) = delete;
  TSIPvoip &operator=(const TSIPvoip &) = delete;

  // The account; the messenger fills it in when the session delivers it.
  QString UserName;
  QString Password;
  QString DisplayName;
  QString UserAgent;
  // The agent's default Call-ID, used where a builder has nothing better.
  QString CallID;

  QString Domain() const { return domain_; }
  std::uint16_t RegistrarPort() const { return registrarPort_; }
  std::uint16_t LocalPort() const { return localPort_; }
  bool Enabled() const { return enabled_; }
  bool Registered() const { return registered_; }
  std::int64_t LastRegistration() const { return lastRegistration_; }
  const QString &FromTag() const { return fromTag_; }
  // The address the messages carry as ours: the route's toward the registrar.
  const QString &LocalIP() const { return localIP_; }

  // "host" or "host:port" (5060 when absent or unreadable).
  void SetRegistrar(const QString &registrar);
  void SetEnabled(bool enabled);
  void SetLocalPort(std::uint16_t port);

  int JobCount() const { return static_cast<int>(jobs_.size()); }
  TSipJob *GetJob(int index) const;
  TSipJob *FindJobByCallID(const QString &callID) const;
  // Takes the job into the list and starts it.
  TSipJob *AddJob(std::unique_ptr<TSipJob> job);
  // The call job that owns the telephony device, or null.
  TSipJob *CurrentJob() const { return currentJob_; }
  void SetCurrentJob(TSipJob *job) { currentJob_ = job; }

  // retransmission: the kept copy of a message already sent, which advances no counter.
  void SendSipMessage(const TSipMsg &msg, bool retransmission = false);
  void SendResponse(int code, const TSipMsg &request, TSDPObj *sdp = nullptr);

  // target: the request URI (REGISTER always takes the registrar's); reference: the
  // message the new one answers or repeats (a 401/407 adds credentials), or null.
  void BuildRegister(const QString &target, const TSipMsg *reference, TSipMsg &msg);
  void BuildInvite(const QString &target, const TSipMsg *reference, TSipMsg &msg,
                   TSDPObj *sdp = nullptr);
  void BuildCancel(const QString &target, const TSipMsg *reference, TSipMsg &msg);
  void BuildInfo(const QString &target, const TSipMsg *reference, TSipMsg &msg,
                 const QString &body);
  void BuildBye(const QString &target, const TSipMsg *reference, TSipMsg &msg);
  void BuildAck(const QString &target, const TSipMsg *reference, TSipMsg &msg);
  void BuildResponse(int code, const TSipMsg &request, TSipMsg &msg);
  void AddAuthorization(const TSipMsg *reference, TSipMsg &msg);
  // The ACK of a final refusal of an INVITE: the INVITE's transaction (the response's top
  // Via), its number, and the To of the refusal with the tag the refuser chose.
  void SendFailureAck(const TSipMsg &response, const QString &requestUri);

  TSIPCommands &Commands() { return commands_; }

  void ApplyRegistration();
  void ScheduleRetry();
  // The retry timer's interval and attempt count, for the phone's status line.
  int RetryAttempts() const;
  int RetryInterval() const;
  bool RetryArmed() const;
  // Runs when a job finished; removes it, then frees it on the next turn of the loop
  // (the job may still be on the stack).
  void JobFinished(TSipJob *job);
  // The GUI thread's side of a received datagram.
  void DispatchSipMessage(TSipMsg &msg);

  TSipTimeSource &TimeSource() const { return *timeSource_; }
  // The signalling socket, for the tests and the call jobs' diagnostics.
  TUDPClient &SipClient() const { return *sipClient_; }

  std::function<void(const TSipMsg &msg)> OnMessageReceived;
  std::function<void(const TSipMsg &msg)> OnMessageSent;
  std::function<void(TSIPvoip *agent)> OnRegistrationChanged;
  std::function<void(TSipJob *job)> OnJobStarted;
  std::function<void(TSipJob *job)> OnJobFinished;
  std::function<void(const TSipMsg &invite, int &code)> OnIncomingCall;
  std::function<void(TSipJob *job, bool &allow)> OnResend;
  std::function<void(TSIPvoip *agent, const QString &text)> OnLog;

 protected:
  // A new INVITE outside any job; the call jobs start an incoming call here.
  virtual void StartIncomingCall(const TSipMsg &invite);
  // A job was taken out of the list; the call agent tells the device of the calls left.
  virtual void JobRemoved() {}
  // The local address toward the registrar changed (asked anew for every REGISTER).
  virtual void LocalAddressChanged() {}

 private:
  void Log(const QString &text);
  void RegistrationChanged();
  void KeepAliveTick();
  void RetryTick();
  void ReceiveFailed();
  void AckLateRefusal(const TSipMsg &response);
  void RefreshLocalIP();
  void StartRequest(const QString &method, const QString &uri, const QString &branch,
                    const QString &to, const QString &callID, TSipMsg &msg);
  QString ContactValue() const;
  QString FromValue() const;
  QString ViaValue(const QString &branch) const;

  TSipTimeSource *timeSource_;
  QString domain_;
  std::uint16_t registrarPort_ = 5060;
  std::uint16_t localPort_ = 5063;
  QString fromTag_;
  QString localIP_;
  bool enabled_ = false;
  bool registered_ = false;
  std::int64_t lastRegistration_ = 0;
  TSIPCommands commands_;
  std::vector<std::unique_ptr<TSipJob>> jobs_;
  std::vector<std::unique_ptr<TSipJob>> finished_;  // removed, freed on the next turn
  TSipJob *currentJob_ = nullptr;
  std::unique_ptr<TSipTimer> keepAliveTimer_;
  std::unique_ptr<TSipTimer> retryTimer_;  // Tag counts attempts
  std::unique_ptr<QObject> receiver_;      // the queued calls' target on our thread
  std::shared_ptr<TSipInbox> inbox_;       // shared with the receive thread
  std::unique_ptr<TUDPClient> sipClient_;
};
