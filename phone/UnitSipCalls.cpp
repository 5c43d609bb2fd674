// The call jobs, their companion's base behaviour and the agent's side of calls.
#include "phone/UnitSipCalls.h"

#include "core/UnitErrorGuard.h"
#include "core/base/Exception.h"
#include "phone/UnitSDPObj.h"
#include "phone/UnitSipStrings.h"
#include "phone/UnitSipTimers.h"
#include "phone/UnitTelephonyEvents.h"
#include "phone/UnitUDPClient.h"

namespace {

const QString kInternalError = QStringLiteral("Внутренняя ошибка");
const QString kTalkingText = QStringLiteral("Разговор");
const QString kCallingText = QStringLiteral("Вызов абонента");
const QString kEndedText = QStringLiteral("Разговор завершен");

// The failures that end a call with their code; REFER's own are left out by the caller.
bool IsListedFailure(int code, int lastClientFailure) {
  return code == 400 || (code >= 402 && code <= 406) || (code >= 408 && code <= 411) ||
         (code >= 413 && code <= 415) || code == 420 || (code >= 480 && code <= lastClientFailure) ||
         (code >= 500 && code <= 505);
}

QString RequestMethod(const TSipMsg &msg) {
  return msg.StatusCode == 0 ? GetWord(1, msg.StartLine) : QString();
}

QString TagOf(const QString &headerValue) {
  const qsizetype at = headerValue.indexOf(QLatin1String(";tag="));
  if (at < 0) return QString();
  QString tag = headerValue.mid(at + 5);
  const qsizetype end = tag.indexOf(u';');
  return end < 0 ? tag : tag.left(end);
}

QString ErrorTextOf(int code, const QString &composed) {
  switch (code) {
    case 402: return QStringLiteral("Необходима оплата");
    case 404: return QStringLiteral("Недоступен");
    case 408: return QStringLiteral("Не отвечает");
    case 486: return QStringLiteral("Занято");
    case 487: return QStringLiteral("Отмена (Вызов прерван)");
    case 503: return QStringLiteral("Сервис временно недоступен");
    default: return composed;
  }
}

}  // namespace

// ---- companion -----------------------------------------------------------------------

void TSipVisualInOut::Activate() {
  if (!IsCurrent()) return;
  if (job_->OnStatusChanged) job_->OnStatusChanged(job_);
  auto *incoming = dynamic_cast<TSipJobCallIn *>(job_);
  TTelephonyEvents &telephony = job_->CallAgent()->Telephony();
  if (incoming && !incoming->Answered() && telephony.State() != tsCallIn) {
    telephony.IncomingCall(ExtractUserPart(job_->RemoteUri));
  }
}

void TSipVisualInOut::SetMuteAll(bool flag) {
  if (muteAll_.exchange(flag) == flag) return;
  if (job_->OnStatusChanged) job_->OnStatusChanged(job_);
}

bool TSipVisualInOut::IsCurrent() const { return job_->CallAgent()->CurrentJob() == job_; }

// ---- call base -----------------------------------------------------------------------

TSipJobCallBase::TSipJobCallBase(TSipCallAgent *agent, bool incoming)
    : TSipJob(agent),
      RemoteSDP(std::make_unique<TSDPObj>()),
      LocalSDP(std::make_unique<TSDPObj>(agent->LocalSDP())),
      callAgent_(agent),
      incoming_(incoming),
      mediaClient_(std::make_unique<TUDPClient>()) {
  agent->NextSessionOf(*LocalSDP);
  media_ = agent->CreateMedia(this);
}

TSipJobCallBase::~TSipJobCallBase() {
  // Whoever listened may be gone already; stopping the audio tells nobody.
  OnStatusChanged = nullptr;
  OnMediaStarted = nullptr;
  OnMediaStopped = nullptr;
  StopMedia();
  GuardBoundary("TSipJobCallBase.Destroy", [this] { media_.reset(); });
}

bool TSipJobCallBase::IsCurrentJob() const { return callAgent_->CurrentJob() == this; }

void TSipJobCallBase::SetState(TTelephonyState state) {
  state_ = state;
  if (IsCurrentJob()) callAgent_->Telephony().SetState(state);
}

void TSipJobCallBase::Start() {
  TSipJob::Start();
  if (callAgent_->OnJobStarted) callAgent_->OnJobStarted(this);
  // RTP takes even ports with RTCP above; the two directions keep apart from each other.
  const int base = LocalSDP->Port & ~1;
  const int port = base + (incoming_ ? 1 : 2);
  mediaClient_->Setup(QString(), 0, static_cast<std::uint16_t>(port), TUDPReceiveEvent(), true, true);
  mediaClient_->OpenSocket();
  LocalSDP->Port = mediaClient_->LocalPort;
}

void TSipJobCallBase::HandleMessage(const TSipMsg &msg) {
  TSipJob::HandleMessage(msg);
  if (msg.StatusCode == 200 && msg.CSeqMethod == QLatin1String("INFO")) {
    digitInFlight_ = false;
    SendNextDigit();
  } else if (RequestMethod(msg) == QLatin1String("REFER")) {
    callAgent_->SendResponse(488, msg);
    Hangup();
  }
}

void TSipJobCallBase::HangupSteps() {
  if (endTimer_) endTimer_->Stop();
  SetState(tsCallEnd);
  HungUpLocally = true;
  StopMedia();
}

void TSipJobCallBase::Hangup() { HangupSteps(); }

void TSipJobCallBase::Finish(int code, const QString &text) {
  StopMedia();
  if (ResultCode == 0) {
    ResultCode = code;
    ResultText = text;
  }
  const int storedCode = ResultCode;
  const QString composed = ErrorTextOf(
      storedCode, QStringLiteral("Ошибка ") + QString::number(storedCode) + u' ' + ResultText);
  if (state_ >= tsConnecting && state_ <= tsSessionStarted) {
    SetState(tsCallFailed);
    SetStatusText(ErrorTextOf(storedCode, QStringLiteral("Соединение завершено. Ошибка ") +
                                              QString::number(storedCode) + u' ' + ResultText));
  } else if (state_ == tsTalking) {
    SetState(tsCallEnd);
    SetStatusText(kEndedText);
  } else if (state_ == tsCallIn) {
    SetStatusText(QStringLiteral("Отказ"));
    SetState(tsCallEnd);
  } else {
    SetStatusText(storedCode != 0 ? composed : kEndedText);
  }
  const std::int64_t now = Agent()->TimeSource().NowSeconds();
  if (AnswerTime != 0) {
    EndTime = now;
  } else {
    AnswerTime = StartTime;
    EndTime = StartTime;
  }
  TSipJob::Finish(code, text);
}

void TSipJobCallBase::StartMedia() {
  mediaRunning_ = true;
  media_->Start();
  if (OnMediaStarted) OnMediaStarted(this);
}

void TSipJobCallBase::StopMedia() {
  if (mediaRunning_) {
    mediaRunning_ = false;
    GuardBoundary("TSipJobCallBase.StopMedia", [this] {
      media_->Stop();
      if (OnMediaStopped) OnMediaStopped(this);
    });
  }
  mediaClient_->CloseSocket();
}

QString TSipJobCallBase::DtmfBody(QChar digit) {
  if (digit == u'*') return QStringLiteral("10");
  if (digit == u'#') return QStringLiteral("11");
  if (digit >= u'A' && digit <= u'D') return QString::number(12 + (digit.unicode() - u'A'));
  return QString(digit);
}

void TSipJobCallBase::QueueDTMF(const QString &digits) {
  PendingDigits += digits;
  if (!digitInFlight_) SendNextDigit();
}

void TSipJobCallBase::SendNextDigit() {
  if (PendingDigits.isEmpty()) {
    digitInFlight_ = false;
    if (endTimer_) {
      endTimer_->Stop();
      Hangup();
    }
    return;
  }
  if (state_ != tsTalking) return;
  const QChar digit = PendingDigits.front();
  PendingDigits.remove(0, 1);
  SentDigits += digit;
  lastInfoBody_ = DtmfBody(digit);
  TSipMsg info;
  Agent()->BuildInfo(RemoteUri, nullptr, info, lastInfoBody_);
  info.SetHeader(QStringLiteral("Call-ID"), CallID);
  digitInFlight_ = true;
  Send(info);
}

void TSipJobCallBase::SendDTMFAndHangup() {
  if (PendingDigits.isEmpty()) {
    Hangup();
    return;
  }
  endTimer_ = Agent()->TimeSource().NewTimer(kEndTimerMs);
  endTimer_->OnTimer = [this] {
    endTimer_->Stop();
    Hangup();
  };
  endTimer_->Start();
  StopMedia();
  if (!digitInFlight_) SendNextDigit();
}

int TSipJobCallBase::HoldStateOf(const QString &digits) {
  enum class TMode { Normal, Star, Hash };
  TMode mode = TMode::Normal;
  int count = 0;
  for (const QChar c : digits) {
    if (c == u'*') {
      if (mode == TMode::Star) {
        mode = TMode::Normal;
      } else {
        mode = TMode::Star;
        count = 0;
      }
    } else if (mode == TMode::Star) {
      // a feature code is being keyed: nothing counts until it closes
    } else if (c == u'#') {
      if (mode == TMode::Hash) {
        ++count;
        mode = TMode::Normal;
      } else {
        mode = TMode::Hash;
      }
    } else {
      mode = TMode::Normal;
    }
  }
  if (mode == TMode::Star) return -1;
  return count % 2 == 0 ? 1 : 0;
}

int TSipJobCallBase::TransferStateOf(const QString &digits) {
  if (HoldStateOf(digits) != 0 || digits.size() < 2) return -1;
  return digits.endsWith(QLatin1String("#9")) ? 0 : 1;
}

// ---- outgoing ------------------------------------------------------------------------

void TSipJobCallOut::Start() {
  TSipJobCallBase::Start();
  SetStatusText(QStringLiteral("Соединение с сервером"));
  SetState(tsConnecting);
  TSipMsg invite;
  Agent()->BuildInvite(RemoteUri, nullptr, invite, LocalSDP.get());
  Send(invite);
  invite_.ParseText(LastSent().GetText());
  inviteKept_ = true;
}

void TSipJobCallOut::SendAck() {
  TSipMsg ack;
  Agent()->BuildAck(RemoteUri, &invite_, ack);
  if (!RemoteTag.isEmpty()) {
    ack.SetHeader(QStringLiteral("To"), u'<' + RemoteUri + QStringLiteral(">;tag=") + RemoteTag);
  }
  Agent()->SendSipMessage(ack);
}

void TSipJobCallOut::SendRequest(const TSipMsg &reference) {
  if (reference.CSeqMethod == QLatin1String("INVITE")) SendAck();
  TSipJob::SendRequest(reference);
  // A CANCEL must name the transaction that now runs: the INVITE with credentials.
  if (reference.CSeqMethod == QLatin1String("INVITE") &&
      LastSent().CSeqMethod == QLatin1String("INVITE")) {
    invite_.ParseText(LastSent().GetText());
  }
}

void TSipJobCallOut::HandleMessage(const TSipMsg &msg) {
  TSipJobCallBase::HandleMessage(msg);
  const QString method = RequestMethod(msg);
  if (method == QLatin1String("BYE")) {
    StopMedia();
    Agent()->SendResponse(200, msg);
    Finish(0, QString());
    return;
  }
  if (method == QLatin1String("CANCEL")) {
    Agent()->SendResponse(200, msg);
    Finish(0, QString());
    return;
  }
  if (msg.StatusCode == 180) {
    if (!MediaRunning()) SetState(tsRingBack);
    SetStatusText(kCallingText);
    got180_ = true;
  } else if (msg.StatusCode == 183) {
    if (!got200_ && !got180_) SetStatusText(kCallingText);
    if (!msg.Body().isEmpty()) {
      if (State() != tsTalking) SetState(tsSessionStarted);
      RemoteSDP->ParseMsgSDP(msg);
      StartMedia();
    }
  } else if (msg.StatusCode == 200 && msg.CSeqMethod == QLatin1String("INVITE")) {
    if (got200_) {
      // The far end repeats its 200 until our ACK gets through.
      SendAck();
      return;
    }
    got200_ = true;
    SendAck();
    SetStatusText(kTalkingText);
    SetState(tsTalking);
    Connected = true;
    AnswerTime = Agent()->TimeSource().NowSeconds();
    const bool started = GuardBoundary("TSipJobCallOut.Answered", [&] {
      RemoteSDP->ParseMsgSDP(msg);
      StartMedia();
    });
    if (!started) {
      ResultCode = -1;
      Hangup();
      return;
    }
    SendNextDigit();
  } else if (msg.StatusCode == 200 && msg.CSeqMethod == QLatin1String("BYE")) {
    Finish(ResultCode, ResultText);
  } else if (msg.StatusCode == 200 && msg.CSeqMethod == QLatin1String("CANCEL")) {
    SendAck();
    Finish(ResultCode, ResultText);
  } else if (IsListedFailure(msg.StatusCode, 488) ||
             // Any other final refusal of the INVITE (a redirect, 603 Decline) ends the
             // call too, rather than leaving the user waiting on a dead one.
             (msg.CSeqMethod == QLatin1String("INVITE") && msg.StatusCode >= 300 &&
              msg.StatusCode != 401 && msg.StatusCode != 407)) {
    SendAck();
    SetState(tsCallFailed);
    Finish(msg.StatusCode, msg.ReasonText);
  }
}

void TSipJobCallOut::Hangup() {
  HangupSteps();
  TSipMsg msg;
  if (!inviteKept_ || got200_) {
    Agent()->BuildBye(RemoteUri, nullptr, msg);
  } else {
    Agent()->BuildCancel(RemoteUri, &invite_, msg);
  }
  Send(msg);
}

// ---- incoming ------------------------------------------------------------------------

void TSipJobCallIn::HandleMessage(const TSipMsg &msg) {
  TSipJobCallBase::HandleMessage(msg);
  const QString method = RequestMethod(msg);
  if (method == QLatin1String("INVITE")) {
    invite_.ParseText(msg.GetText());
    callerTag_ = TagOf(msg.GetHeaderValue(QStringLiteral("From")));
    const TSipOneTag *from = msg.FindHeader(QStringLiteral("From"));
    RemoteUri = from ? ExtractUri(from->Value) : QStringLiteral("unknown");
    RemoteSDP->ParseMsgSDP(msg);
    LocalSDP->Negotiate(*RemoteSDP);
    SetStatusText(QStringLiteral("Входящий звонок от ") + ExtractUserPart(RemoteUri));
  } else if (method == QLatin1String("BYE")) {
    StopMedia();
    Agent()->SendResponse(200, msg);
    Finish(0, QString());
    return;
  } else if (method == QLatin1String("CANCEL")) {
    Agent()->SendResponse(200, msg);
    Finish(0, QString());
    return;
  } else if (msg.StatusCode == 200 && msg.CSeqMethod == QLatin1String("BYE")) {
    Finish(ResultCode, ResultText);
    return;
  } else if (msg.CSeqMethod != QLatin1String("REFER") && IsListedFailure(msg.StatusCode, 487)) {
    Finish(msg.StatusCode, msg.ReasonText);
    return;
  }
  // The common handling takes the To tag, which is our own here; the requests we send in
  // this dialog must name the caller's.
  if (!callerTag_.isEmpty()) RemoteTag = callerTag_;
}

void TSipJobCallIn::Start() {
  TSipJobCallBase::Start();
  Media().ShowIncoming();
  SetStatusText(QStringLiteral("Входящий звонок"));
}

void TSipJobCallIn::Answer() {
  if (answered_) return;
  answered_ = true;
  TSipCallAgent *agent = CallAgent();
  if (TSipJob *current = agent->CurrentJob(); current && current != this) {
    const bool ok = GuardBoundary("TSipJobCallIn.Answer", [&] {
      agent->SetCurrentJob(nullptr);
      auto *call = dynamic_cast<TSipJobCallBase *>(current);
      auto *waiting = dynamic_cast<TSipJobCallIn *>(current);
      if (waiting && !waiting->Answered()) {
        waiting->Media().Activate();
      } else if (call) {
        call->Hangup();
      }
    });
    if (!ok) agent->SetCurrentJob(nullptr);
  }
  agent->SetCurrentJob(this);
  GuardBoundary("TSipJobCallIn.Activate", [this] { Media().Activate(); });
  TSipMsg ok;
  agent->BuildResponse(200, invite_, ok);
  AttachSDP(*LocalSDP, ok);
  Send(ok);
  SetState(tsTalking);
  SetStatusText(kTalkingText);
  AnswerTime = agent->TimeSource().NowSeconds();
  Connected = true;
  StartMedia();
  agent->ReportWaitingCalls();
}

void TSipJobCallIn::Hangup() {
  HangupSteps();
  if (Connected) {
    TSipMsg bye;
    Agent()->BuildBye(RemoteUri, &invite_, bye);
    Send(bye);
    return;
  }
  Agent()->SendResponse(487, invite_);
  Finish(487, QStringLiteral("Отказ"));
}

// ---- agent ---------------------------------------------------------------------------

TSipCallAgent::TSipCallAgent(TSipTimeSource *timeSource, std::unique_ptr<TTelephonyEvents> telephony)
    : TSIPvoip(timeSource),
      localSDP_(std::make_unique<TSDPObj>()),
      telephony_(telephony ? std::move(telephony) : std::make_unique<TTelephonyEvents>()) {
  telephony_->OnStateChanged = [this](TTelephonyEvents *) { TelephonyStateChanged(); };
}

TSipCallAgent::~TSipCallAgent() {
  // The jobs outlive this part of the agent: their audio stops while the device manager
  // is still here, and nothing of theirs reaches back to it afterwards.
  telephony_->OnStateChanged = nullptr;
  SetCurrentJob(nullptr);
  MediaClass = nullptr;
  for (int i = 0; i < JobCount(); ++i) {
    if (auto *call = dynamic_cast<TSipJobCallBase *>(GetJob(i))) {
      call->OnStatusChanged = nullptr;
      call->OnMediaStarted = nullptr;
      call->OnMediaStopped = nullptr;
      call->StopMedia();
    }
  }
}

void TSipCallAgent::NextSessionOf(TSDPObj &copy) {
  ++localSDP_->SessionID;
  localSDP_->Version = localSDP_->SessionID;
  copy = *localSDP_;
}

std::unique_ptr<TSipVisualInOut> TSipCallAgent::CreateMedia(TSipJobCallBase *job) {
  if (MediaClass) return MediaClass(job);
  return std::make_unique<TSipVisualInOut>(job);
}

TSipJobCallBase *TSipCallAgent::CurrentCall() const {
  return dynamic_cast<TSipJobCallBase *>(CurrentJob());
}

void TSipCallAgent::PlaceCall(const QString &uri, TBaseElement *element, TSipMediaHook onMediaStarted,
                              TSipMediaHook onMediaStopped) {
  if (CurrentJob()) {
    telephony_->SetState(tsCallFailed);
    return;
  }
  CallID = NewTag() + u'@' + Domain();
  auto owned = std::make_unique<TSipJobCallOut>(this);
  TSipJobCallOut *job = owned.get();
  job->CallID = CallID;
  job->Element = element;
  job->OnMediaStarted = std::move(onMediaStarted);
  job->OnMediaStopped = std::move(onMediaStopped);
  QString number = ExtractUserPart(uri);
  if (const qsizetype hash = number.indexOf(u'#'); hash >= 0) {
    job->PendingDigits = number.mid(hash + 1);
    number = number.left(hash);
  }
  job->RemoteUri = QStringLiteral("sip:") + number + u'@' + ExtractHostPart(uri);
  SetCurrentJob(job);
  const bool started = GuardBoundary("TSipCallAgent.PlaceCall", [&] {
    AddJob(std::move(owned));
    telephony_->OpenSpeakerForCall();
  });
  if (!started) {
    telephony_->SetState(tsCallFailed);
    // AddJob took the job before it raised, unless the move itself never happened.
    if (!owned) job->Finish(-2, kInternalError);
    SetCurrentJob(nullptr);
  }
}

void TSipCallAgent::StartIncomingCall(const TSipMsg &received) {
  SendResponse(100, received);
  int code = 0;
  if (OnIncomingCall) OnIncomingCall(received, code);
  if (code != 0) {
    SendResponse(code, received);
    return;
  }
  TSipMsg invite;
  invite.ParseText(received.GetText());
  if (TSipOneTag *to = invite.FindHeader(QStringLiteral("To")); to && !to->Value.contains(QLatin1String(";tag="))) {
    to->Value += QStringLiteral(";tag=") + FromTag();
  }
  auto owned = std::make_unique<TSipJobCallIn>(this);
  TSipJobCallIn *job = owned.get();
  const bool ok = GuardBoundary("TSipCallAgent.StartIncomingCall", [&] {
    job->CallID = invite.GetHeaderValue(QStringLiteral("Call-ID"), QStringLiteral("NULL"));
    job->HandleMessage(invite);
    if (!telephony_->IsLineBusy(false) && !CurrentJob()) SetCurrentJob(job);
    AddJob(std::move(owned));
    job->SetStateQuietly(tsCallIn);
    if (CurrentJob() == job) {
      telephony_->IncomingCall(ExtractUserPart(job->RemoteUri));
    } else {
      ReportWaitingCalls();
    }
    SendResponse(180, invite, job->LocalSDP.get());
  });
  if (!ok) {
    SendResponse(486, invite);
    if (CurrentJob() == job) SetCurrentJob(nullptr);
    // Taken into the list, it is finished there; otherwise it goes with this scope.
    if (!owned) job->Finish(-2, kInternalError);
  }
}

int TSipCallAgent::WaitingCallCount() const {
  int count = 0;
  for (int i = 0; i < JobCount(); ++i) {
    auto *call = dynamic_cast<TSipJobCallIn *>(GetJob(i));
    if (call && call != CurrentJob() && !call->Answered()) ++count;
  }
  return count;
}

void TSipCallAgent::ReportWaitingCalls() { telephony_->SetWaitingCalls(WaitingCallCount()); }

void TSipCallAgent::TelephonyStateChanged() {
  if (OnLog) OnLog(this, QStringLiteral("phone=") + TelephonyStateName(telephony_->State()));
  if (telephony_->IsLineBusy(false) || telephony_->State() != tsReady) return;
  TSipJobCallIn *waiting = nullptr;
  for (int i = 0; i < JobCount() && !waiting; ++i) {
    auto *call = dynamic_cast<TSipJobCallIn *>(GetJob(i));
    if (call && !call->Answered() && call != CurrentJob()) waiting = call;
  }
  if (waiting) {
    if (TSipJobCallBase *current = CurrentCall();
        current && (current->State() == tsCallFailed || current->State() == tsCallEnd)) {
      SetCurrentJob(nullptr);
    }
    if (!CurrentJob()) {
      SetCurrentJob(waiting);
      waiting->Media().Activate();
    }
  }
  ReportWaitingCalls();
}
