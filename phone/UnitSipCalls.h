// The soft-phone's calls: the call jobs of the user agent (placed and received), the
// media companion that each call carries for its audio, and the agent that owns the one
// current call, the telephony device manager and the template SDP that every call copies.
// All of it runs on the agent's thread (the GUI's); only the companion's audio leaves it.
//
// Outgoing:  tsReady -> tsConnecting -> (tsRingBack | tsSessionStarted)* -> tsTalking -> tsCallEnd
//            tsConnecting..tsSessionStarted --failure / finish--> tsCallFailed
// Incoming:  tsCallIn --Answer--> tsTalking --BYE / Hangup--> tsCallEnd
//            tsCallIn --CANCEL / reject--> tsCallEnd
#pragma once

#include "phone/UnitBaseTelephony.h"
#include "phone/UnitSIPvoip.h"
#include "phone/UnitSipJobs.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TBaseElement;
class TSDPObj;
class TSipCallAgent;
class TSipJobCallBase;
class TTelephonyEvents;
class TUDPClient;

// The audio side of one call, created with the job and freed with it. The base runs no
// audio; the phone installs a class that does through the agent's MediaClass.
class TSipVisualInOut {
 public:
  explicit TSipVisualInOut(TSipJobCallBase *job) : job_(job) {}
  virtual ~TSipVisualInOut() = default;
  TSipVisualInOut(const TSipVisualInOut &) = delete;
  TSipVisualInOut &operator=(const TSipVisualInOut &) = delete;

  virtual void Start() {}
  virtual void Stop() {}
  // The call became the current one: it shows itself and, unanswered, rings.
  virtual void Activate();
  virtual void ShowIncoming() {}

  TSipJobCallBase *Job() const { return job_; }
  // Read by the audio threads.
  bool MuteAll() const { return muteAll_.load(); }
  void SetMuteAll(bool flag);
  bool IsCurrent() const;

 private:
  TSipJobCallBase *job_;
  std::atomic<bool> muteAll_{false};
};

using TSipMediaClass = std::function<std::unique_ptr<TSipVisualInOut>(TSipJobCallBase *job)>;
using TSipMediaHook = std::function<void(TSipJobCallBase *job)>;

class TSipJobCallBase : public TSipJob {
 public:
  static constexpr int kEndTimerMs = 4000;

  TSipJobCallBase(TSipCallAgent *agent, bool incoming);
  ~TSipJobCallBase() override;

  QString RemoteUri;
  std::unique_ptr<TSDPObj> RemoteSDP;
  std::unique_ptr<TSDPObj> LocalSDP;
  std::int64_t EndTime = 0;
  std::int64_t AnswerTime = 0;
  bool HungUpLocally = false;
  bool Connected = false;
  QString SentDigits;
  QString PendingDigits;
  TBaseElement *Element = nullptr;  // not owned
  TSipMediaHook OnMediaStarted;
  TSipMediaHook OnMediaStopped;

  TSipCallAgent *CallAgent() const { return callAgent_; }
  bool Incoming() const { return incoming_; }
  bool MediaRunning() const { return mediaRunning_; }
  TTelephonyState State() const { return state_; }
  void SetState(TTelephonyState state);
  // Without telling the device manager: a waiting call does not take the device.
  void SetStateQuietly(TTelephonyState state) { state_ = state; }
  TUDPClient &MediaClient() const { return *mediaClient_; }
  TSipVisualInOut &Media() const { return *media_; }

  // Our requests take the dialog's CSeq: each new one the next number, a CANCEL or ACK
  // the number of the INVITE it belongs to.
  void Send(TSipMsg &msg) override;
  void SendRequest(const TSipMsg &reference) override;
  void HandleMessage(const TSipMsg &msg) override;
  void Start() override;
  void Finish(int code, const QString &text) override;
  virtual void Hangup();

  // Where the requests inside the call go: the far side's Contact (RemoteUri until it
  // gave one), through the proxies that asked to stay on the way, in sending order.
  const QString &RemoteTarget() const { return remoteTarget_.isEmpty() ? RemoteUri : remoteTarget_; }
  const QStringList &RouteSet() const { return routeSet_; }

  // Safe to call at any time; closes the media socket whatever ran.
  void StopMedia();

  void QueueDTMF(const QString &digits);
  void SendDTMFAndHangup();
  // 1 not on hold, 0 on hold, -1 a feature code still open; see the static form.
  int HoldState() const { return HoldStateOf(SentDigits + PendingDigits); }
  // -1 no transfer under way, 0 the transfer is being withdrawn ("#9"), 1 under way.
  int TransferState() const { return TransferStateOf(SentDigits + PendingDigits); }
  static int HoldStateOf(const QString &digits);
  static int TransferStateOf(const QString &digits);
  // The INFO body of one key: "*" 10, "#" 11, "A".."D" 12..15, others as they are.
  static QString DtmfBody(QChar digit);

 protected:
  TSDPObj *RequestSDP() const override { return LocalSDP.get(); }
  // A BYE or INFO of the call: to the remote target through the route set, with the
  // dialog's two parties; credentials when the reference is a challenge.
  void BuildInDialog(const QString &method, const TSipMsg *reference, TSipMsg &msg);
  // The far side's Contact value and the route set in sending order.
  void SetDialogRoute(const QString &contact, QStringList routes);
  void StartMedia();
  void SendNextDigit();
  void HangupSteps();
  bool IsCurrentJob() const;

  // The To and From of our requests inside the call; empty: "<RemoteUri>" with the
  // remote tag, and the agent's own.
  QString remoteParty_;
  QString localParty_;
  std::int32_t inviteCSeq_ = 0;  // the number of the INVITE of the call

 private:
  QString remoteTarget_;
  QStringList routeSet_;
  std::int32_t localCSeq_ = 0;  // the number of our last new request
  TSipCallAgent *callAgent_;
  bool incoming_;
  bool mediaRunning_ = false;
  bool digitInFlight_ = false;
  TTelephonyState state_ = tsReady;
  // Declared before the companion, which uses it until it is gone.
  std::unique_ptr<TUDPClient> mediaClient_;
  std::unique_ptr<TSipTimer> endTimer_;  // only after SendDTMFAndHangup
  std::unique_ptr<TSipVisualInOut> media_;
};

class TSipJobCallOut : public TSipJobCallBase {
 public:
  explicit TSipJobCallOut(TSipCallAgent *agent) : TSipJobCallBase(agent, false) {}

  void SendRequest(const TSipMsg &reference) override;
  void HandleMessage(const TSipMsg &msg) override;
  void Start() override;
  void Hangup() override;
  // Also the answers to the INVITE while a CANCEL or BYE is the request last sent.
  bool AcceptsResponse(const TSipMsg &response) const override;

  const TSipMsg &Invite() const { return invite_; }
  bool Got200() const { return got200_; }
  bool Got180() const { return got180_; }

 private:
  // The ACK of the answer: a transaction of its own, to the remote target; kept, so that
  // a repeated answer gets the same ACK.
  void AckAnswer(const TSipMsg &answer);
  void SendCancel();

  TSipMsg invite_;  // the INVITE of the live transaction, for CANCEL and ACK
  TSipMsg ack_;     // the ACK of the answer, once sent
  bool inviteKept_ = false;
  bool got200_ = false;
  bool got180_ = false;
};

class TSipJobCallIn : public TSipJobCallBase {
 public:
  explicit TSipJobCallIn(TSipCallAgent *agent) : TSipJobCallBase(agent, true) {}

  void HandleMessage(const TSipMsg &msg) override;
  void Start() override;
  void Hangup() override;
  void Answer();

  bool Answered() const { return answered_; }
  const TSipMsg &Invite() const { return invite_; }
  // The ringing answer with our SDP, kept for a caller that repeats its INVITE.
  void SendRinging();

 private:
  TSipMsg invite_;  // as received, with the To tag we gave the call
  TSipMsg ringing_;
  bool inviteKept_ = false;
  QString callerTag_;  // the tag of the caller's From: the other end of the dialog
  bool answered_ = false;
};

// The user agent with calls.
class TSipCallAgent : public TSIPvoip {
 public:
  // Null telephony: a manager of its own with null sounds and volume.
  explicit TSipCallAgent(TSipTimeSource *timeSource = nullptr,
                         std::unique_ptr<TTelephonyEvents> telephony = nullptr);
  ~TSipCallAgent() override;

  // The template every call copies: address, base media port, offered codecs.
  TSDPObj &LocalSDP() const { return *localSDP_; }
  // Makes each call's companion; the base companion when empty.
  TSipMediaClass MediaClass;
  // The template's address follows the local address toward the registrar.
  bool FollowLocalAddress = false;
  TTelephonyEvents &Telephony() const { return *telephony_; }

  void PlaceCall(const QString &uri, TBaseElement *element, TSipMediaHook onMediaStarted = {},
                 TSipMediaHook onMediaStopped = {});
  TSipJobCallBase *CurrentCall() const;
  // The device manager's state changed (its change event is bound here).
  void TelephonyStateChanged();
  // Incoming calls that are neither current nor answered, handed to the device manager.
  int WaitingCallCount() const;
  void ReportWaitingCalls();

  std::unique_ptr<TSipVisualInOut> CreateMedia(TSipJobCallBase *job);
  void NextSessionOf(TSDPObj &copy);

 protected:
  void StartIncomingCall(const TSipMsg &invite) override;
  void JobRemoved() override { ReportWaitingCalls(); }
  void LocalAddressChanged() override;

 private:
  std::unique_ptr<TSDPObj> localSDP_;
  std::unique_ptr<TTelephonyEvents> telephony_;
};
