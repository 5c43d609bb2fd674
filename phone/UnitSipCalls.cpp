// The call jobs, their companion's base behaviour and the agent's side of calls.
#include "phone/UnitSipCalls.h"

#include "core/UnitErrorGuard.h"
#include "core/base/Exception.h"
#include "phone/UnitSDPObj.h"
#include "phone/UnitSipStrings.h"
#include "phone/UnitSipTimers.h"
#include "phone/UnitTelephonyEvents.h"
#include "phone/UnitUDPClient.h"

#include <algorithm>
#include <utility>

namespace {

// Runs the SIP signalling of phone calls, from the first INVITE to the final answer, and decides
// which call holds the sound device. The agent creates a job in PlaceCall or StartIncomingCall and
// adds it to its list; messages then reach the job's HandleMessage, where the shared handling runs
// before that of the call's direction, and the call ends in Finish. Jobs share the agent's
// current-job slot, and a job's SetState reaches the device manager only while the job holds it,
// so the slot is set before a job is activated. When the device reports itself ready again, the
// agent moves a waiting call into the slot.
const QString kInternalError = QStringLiteral("Внутренняя ошибка");
const QString kTalkingText = QStringLiteral("Разговор");
const QString kCallingText = QStringLiteral("Вызов абонента");
const QString kEndedText = QStringLiteral("Разговор завершен");

// The failures that end a call with their code; REFER's own are left out by the caller.
bool IsListedFailure(int code, int lastClientFailure) {
  // The upper bound differs by direction: placed calls pass 488 and received ones 487. 401 and 407
  // fall into the gaps because they are challenges to be answered with credentials, not ends of
  // the call.
  return code == 400 || (code >= 402 && code <= 406) || (code >= 408 && code <= 411) ||
         (code >= 413 && code <= 415) || code == 420 || (code >= 480 && code <= lastClientFailure) ||
         (code >= 500 && code <= 505);
}

// A far phone that takes no DTMF by INFO (baresip answers 488) refuses the one digit, not
// the call: the conversation goes on. Only a dialog the far end no longer knows (481) or
// an INFO that went unanswered (408) still ends it; a challenge is answered as always.
bool DigitRefused(const TSipMsg &msg) {
  return msg.CSeqMethod == QLatin1String("INFO") && msg.StatusCode >= 300 &&
         msg.StatusCode != 401 && msg.StatusCode != 407 && msg.StatusCode != 408 &&
         msg.StatusCode != 481;
}

// Empty for a response, so the comparisons with BYE, CANCEL or INVITE below cannot mistake an
// answer to our request for a request from the far end.
QString RequestMethod(const TSipMsg &msg) {
  return msg.StatusCode == 0 ? GetWord(1, msg.StartLine) : QString();
}

// Takes the text up to the next parameter: "<sip:bob@host>;tag=x1;q=2" gives "x1". Without a tag
// the result is empty.
QString TagOf(const QString &headerValue) {
  const qsizetype at = headerValue.indexOf(QLatin1String(";tag="));
  if (at < 0) return QString();
  QString tag = headerValue.mid(at + 5);
  const qsizetype end = tag.indexOf(u';');
  return end < 0 ? tag : tag.left(end);
}

// The address of a Contact value, with its own parameters: the first entry, inside its
// angle brackets, or up to the header's parameters when written bare.
QString ContactUri(const QString &value) {
  const QStringList entries = SplitHeaderList(value);
  if (entries.isEmpty()) return QString();
  const QString &first = entries.front();
  if (const qsizetype open = first.indexOf(u'<'); open >= 0) {
    // Parameters inside the brackets belong to the address and stay:
    // "<sip:bob@host;transport=tcp>;expires=60" gives "sip:bob@host;transport=tcp". If the closing
    // bracket is missing, the rest of the entry is taken.
    const qsizetype close = first.indexOf(u'>', open);
    return first.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed();
  }
  const qsizetype semicolon = first.indexOf(u';');
  return (semicolon < 0 ? first : first.left(semicolon)).trimmed();
}

// The Via branch alone is not enough, since a CANCEL shares the branch of its INVITE; the CSeq
// method tells the two apart.
bool SameTransaction(const TSipMsg &a, const TSipMsg &b) {
  return a.CSeqNumber == b.CSeqNumber && a.CSeqMethod == b.CSeqMethod &&
         ExtractBranch(a.GetHeaderValue(QStringLiteral("Via"))) ==
             ExtractBranch(b.GetHeaderValue(QStringLiteral("Via")));
}

const QString kAck = QStringLiteral("ACK");
const QString kBye = QStringLiteral("BYE");
const QString kCancel = QStringLiteral("CANCEL");
const QString kInfo = QStringLiteral("INFO");
const QString kInvite = QStringLiteral("INVITE");

// Codes without a text of their own fall back to the caller's wording, which lets Finish phrase
// the same failure differently depending on the call's state.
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
  // A call outside the current slot stays silent, so callers put the job into the slot first and
  // activate it afterwards.
  if (!IsCurrent()) return;
  if (job_->OnStatusChanged) job_->OnStatusChanged(job_);
  auto *incoming = dynamic_cast<TSipJobCallIn *>(job_);
  TTelephonyEvents &telephony = job_->CallAgent()->Telephony();
  // The state test keeps a call that the device already announces from being announced a second
  // time.
  if (incoming && !incoming->Answered() && telephony.State() != tsCallIn) {
    telephony.IncomingCall(ExtractUserPart(job_->RemoteUri));
  }
}

void TSipVisualInOut::SetMuteAll(bool flag) {
  // The exchange swaps the flag in one step and returns the old value, so setting the same value
  // again raises no status change.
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
  // Overwrites the plain copy made above with one that has a fresh session number, so this call
  // does not share its number with the one before.
  agent->NextSessionOf(*LocalSDP);
  // The object is still only a TSipJobCallBase at this point: a companion's constructor may keep
  // the pointer, but a dynamic_cast to the incoming or outgoing type would give null.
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
  // The state is kept even when the device is not told, so a waiting call still knows its own
  // state.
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
  // The SDP has to name the port the socket reports after opening. This must happen before the SDP
  // is put into an INVITE, or the far end would send its audio elsewhere.
  LocalSDP->Port = mediaClient_->LocalPort;
}

void TSipJobCallBase::Send(TSipMsg &msg) {
  // Responses pass through unnumbered, because they carry the CSeq of the request they answer. For
  // our requests, an INVITE sent as 1 is followed by a BYE as 2, while a CANCEL of that INVITE
  // goes out as 1 again.
  if (msg.StatusCode == 0 && !msg.CSeqMethod.isEmpty()) {
    const QString method = msg.CSeqMethod;
    if (method == kCancel || method == kAck) {
      msg.SetCSeq(inviteCSeq_, method);
    } else {
      msg.SetCSeq(++localCSeq_, method);
      if (method == kInvite) inviteCSeq_ = localCSeq_;
    }
  }
  TSipJob::Send(msg);
}

void TSipJobCallBase::SendRequest(const TSipMsg &reference) {
  // A challenged BYE or INFO is built anew here because the dialog's target, routes and parties
  // are known only to the call; other methods take the general path.
  if (reference.CSeqMethod != kBye && reference.CSeqMethod != kInfo) {
    TSipJob::SendRequest(reference);
    return;
  }
  TSipMsg msg;
  BuildInDialog(reference.CSeqMethod, &reference, msg);
  Send(msg);
}

void TSipJobCallBase::BuildInDialog(const QString &method, const TSipMsg *reference, TSipMsg &msg) {
  if (method == kBye) {
    Agent()->BuildBye(RemoteTarget(), reference, msg);
  } else {
    // The stored body still belongs to the challenged digit: the next digit is not taken from the
    // queue until the INFO in flight has had its final answer.
    Agent()->BuildInfo(RemoteTarget(), reference, msg, lastInfoBody_);
  }
  msg.SetHeader(QStringLiteral("Call-ID"), CallID);
  msg.SetHeader(QStringLiteral("To"), remoteParty_.isEmpty() ? u'<' + RemoteUri + u'>' : remoteParty_);
  if (!localParty_.isEmpty()) msg.SetHeader(QStringLiteral("From"), localParty_);
  for (const QString &route : routeSet_) msg.AddHeader(QStringLiteral("Route"), route);
}

void TSipJobCallBase::SetDialogRoute(const QString &contact, QStringList routes) {
  // An empty Contact leaves the target empty, and RemoteTarget() then falls back to RemoteUri.
  remoteTarget_ = ContactUri(contact);
  routeSet_ = std::move(routes);
}

void TSipJobCallBase::HandleMessage(const TSipMsg &msg) {
  TSipJob::HandleMessage(msg);
  if ((msg.StatusCode == 200 && msg.CSeqMethod == QLatin1String("INFO")) || DigitRefused(msg)) {
    // Accepted or refused, the digit is done with and the next may go. A challenge leaves the flag
    // set, since the same digit is sent again with credentials.
    digitInFlight_ = false;
    SendNextDigit();
  } else if (RequestMethod(msg) == QLatin1String("REFER")) {
    callAgent_->SendResponse(488, msg);
    Hangup();
  }
}

void TSipJobCallBase::HangupSteps() {
  // Stopping the timer first keeps it from firing a second hang-up. This is the part common to
  // both directions; the overriding Hangup adds the BYE, CANCEL or refusal that the far end needs.
  if (endTimer_) endTimer_->Stop();
  SetState(tsCallEnd);
  HungUpLocally = true;
  StopMedia();
}

void TSipJobCallBase::Hangup() { HangupSteps(); }

void TSipJobCallBase::Finish(int code, const QString &text) {
  StopMedia();
  // The first non-zero result wins. A call that failed with -1 after being answered keeps that
  // code when the answer to its BYE finishes it later.
  if (ResultCode == 0) {
    ResultCode = code;
    ResultText = text;
  }
  const int storedCode = ResultCode;
  const QString composed = ErrorTextOf(
      storedCode, QStringLiteral("Ошибка ") + QString::number(storedCode) + u' ' + ResultText);
  // Relies on the order of the enum: the states of a placed call that is not yet answered must
  // stay one contiguous range from tsConnecting to tsSessionStarted.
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
    // Reached when the state was moved on before Finish, by a hang-up or a refusal. Code 486 shows
    // "Занято", 500 shows "Ошибка 500" with the reason, and code 0 shows the normal ending.
    SetStatusText(storedCode != 0 ? composed : kEndedText);
  }
  const std::int64_t now = Agent()->TimeSource().NowSeconds();
  // Talking time is EndTime minus AnswerTime: answered at 100 and ended at 160 gives 60 seconds.
  // For an unanswered call both are set to StartTime, which gives zero.
  if (AnswerTime != 0) {
    EndTime = now;
  } else {
    AnswerTime = StartTime;
    EndTime = StartTime;
  }
  // The base part comes last, so that the state, status text and times are complete when it runs.
  TSipJob::Finish(code, text);
}

void TSipJobCallBase::StartMedia() {
  // Set before Start, so that StopMedia still stops a companion whose Start raised an exception.
  // One call can come through here twice, for a 183 with SDP and again for the 200, so a
  // companion's Start must cope with already running.
  mediaRunning_ = true;
  media_->Start();
  if (OnMediaStarted) OnMediaStarted(this);
}

void TSipJobCallBase::StopMedia() {
  if (mediaRunning_) {
    // Cleared before the companion and the hook run, so a StopMedia called from inside them does
    // not stop the audio again.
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
  // The letters follow on from 12, so 'B' gives 12 + 1 = 13. Lower-case letters are not mapped and
  // go out unchanged.
  if (digit >= u'A' && digit <= u'D') return QString::number(12 + (digit.unicode() - u'A'));
  return QString(digit);
}

void TSipJobCallBase::QueueDTMF(const QString &digits) {
  PendingDigits += digits;
  // With an INFO in flight the digits just wait in the queue, and its answer sends the next. This
  // keeps the keys in order: for "12", the "2" leaves after the answer to "1".
  if (!digitInFlight_) SendNextDigit();
}

void TSipJobCallBase::SendNextDigit() {
  if (PendingDigits.isEmpty()) {
    digitInFlight_ = false;
    // The last digit has been answered, so a call waiting to hang up does so now instead of
    // sitting out the timer.
    if (endTimer_) {
      endTimer_->Stop();
      Hangup();
    }
    return;
  }
  // Digits queued before the call is answered stay in the queue; the handling of the 200 calls
  // this method again.
  if (state_ != tsTalking) return;
  const QChar digit = PendingDigits.front();
  PendingDigits.remove(0, 1);
  // Moving the digit from one string to the other leaves SentDigits + PendingDigits unchanged, so
  // the hold and transfer states do not shift when a key is actually sent.
  SentDigits += digit;
  // Must be set before BuildInDialog, which takes the INFO body from this field.
  lastInfoBody_ = DtmfBody(digit);
  TSipMsg info;
  BuildInDialog(kInfo, nullptr, info);
  digitInFlight_ = true;
  Send(info);
}

void TSipJobCallBase::SendDTMFAndHangup() {
  if (PendingDigits.isEmpty()) {
    Hangup();
    return;
  }
  // Limits the wait for the remaining digits to four seconds, so an unanswered INFO cannot keep
  // the call open.
  endTimer_ = Agent()->TimeSource().NewTimer(kEndTimerMs);
  endTimer_->OnTimer = [this] {
    endTimer_->Stop();
    Hangup();
  };
  endTimer_->Start();
  // The conversation ends at once for the user, while the signalling goes on until the queue is
  // empty.
  StopMedia();
  if (!digitInFlight_) SendNextDigit();
}

// Each "##" toggles hold, so an odd number of pairs means on hold: "##" gives 0, "####" gives 1.
// Two stars enclose a feature code, and "*7" with no closing star gives -1.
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
        // An opening star also discards the pairs counted so far: "##*7*" ends with a count of 0
        // and gives 1, not on hold.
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
      // Another key between two hashes breaks the pair, so "#5#" toggles nothing.
      mode = TMode::Normal;
    }
  }
  if (mode == TMode::Star) return -1;
  return count % 2 == 0 ? 1 : 0;
}

int TSipJobCallBase::TransferStateOf(const QString &digits) {
  // A transfer exists only while the call is on hold: "##5" gives 1, and "##5#9" gives 0 because
  // its single pair still holds the call and it ends in "#9".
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
  // Copied from the message as sent, because Send has put in the CSeq number that a later CANCEL
  // must match.
  invite_.ParseText(LastSent().GetText());
  inviteKept_ = true;
}

void TSipJobCallOut::AckAnswer(const TSipMsg &answer) {
  TSipMsg ack;
  Agent()->BuildAck(RemoteTarget(), nullptr, ack);
  ack.SetHeader(QStringLiteral("Call-ID"), CallID);
  ack.SetHeader(QStringLiteral("To"), answer.GetHeaderValue(QStringLiteral("To")));
  // Numbered by hand because this ACK goes straight through the agent and not through Send. An ACK
  // gets no answer, so the job has nothing to wait for.
  ack.SetCSeq(inviteCSeq_, kAck);
  // The proxy that took our credentials for the INVITE takes them for its ACK too.
  for (const QString &name : {QStringLiteral("Proxy-Authorization"), QStringLiteral("Authorization")}) {
    if (const TSipOneTag *credentials = invite_.FindHeader(name)) ack.AddHeader(name, credentials->Value);
  }
  for (const QString &route : RouteSet()) ack.AddHeader(QStringLiteral("Route"), route);
  ack_.ParseText(ack.GetText());
  Agent()->SendSipMessage(ack);
}

void TSipJobCallOut::SendCancel() {
  // The INVITE's own Request-URI, Via, From, To and number, so that every hop matches it.
  TSipMsg cancel;
  // The second word of the start line is the Request-URI: "INVITE sip:bob@host SIP/2.0" gives
  // "sip:bob@host".
  Agent()->BuildCancel(GetWord(2, invite_.StartLine), &invite_, cancel);
  for (const QString &name : {QStringLiteral("Via"), QStringLiteral("To"), QStringLiteral("From")}) {
    cancel.SetHeader(name, invite_.GetHeaderValue(name));
  }
  Send(cancel);
}

void TSipJobCallOut::SendRequest(const TSipMsg &reference) {
  // SIP wants an ACK for a refused INVITE even when the refusal is only a challenge, so it goes
  // out before the INVITE is repeated with credentials.
  if (reference.CSeqMethod == kInvite) Agent()->SendFailureAck(reference, GetWord(2, invite_.StartLine));
  TSipJobCallBase::SendRequest(reference);
  // A CANCEL must name the transaction that now runs: the INVITE with credentials.
  if (reference.CSeqMethod == kInvite && LastSent().CSeqMethod == kInvite) {
    invite_.ParseText(LastSent().GetText());
  }
}

bool TSipJobCallOut::AcceptsResponse(const TSipMsg &response) const {
  return TSipJobCallBase::AcceptsResponse(response) || (inviteKept_ && SameTransaction(response, invite_));
}

void TSipJobCallOut::HandleMessage(const TSipMsg &msg) {
  // The shared handling may already have sent the next digit. In the chain below, refusals of the
  // INVITE are tested before the general failure list, because codes such as 603 are not in that
  // list.
  TSipJobCallBase::HandleMessage(msg);
  const QString method = RequestMethod(msg);
  if (method == kBye) {
    StopMedia();
    Agent()->SendResponse(200, msg);
    Finish(0, QString());
    return;
  }
  if (method == kCancel) {
    Agent()->SendResponse(200, msg);
    Finish(0, QString());
    return;
  }
  const bool toInvite = msg.CSeqMethod == kInvite;
  if (msg.StatusCode == 180) {
    // Once early audio runs, a later 180 must not take the call back to plain ringing.
    if (!MediaRunning()) SetState(tsRingBack);
    SetStatusText(kCallingText);
    got180_ = true;
  } else if (msg.StatusCode == 183) {
    if (!got200_ && !got180_) SetStatusText(kCallingText);
    // A 183 with SDP brings audio from the far end before the answer; without a body it changes
    // the status text at most.
    if (!msg.Body().isEmpty()) {
      if (State() != tsTalking) SetState(tsSessionStarted);
      RemoteSDP->ParseMsgSDP(msg);
      StartMedia();
    }
  } else if (msg.StatusCode == 200 && toInvite) {
    if (got200_) {
      // The far end repeats its 200 until our ACK gets through.
      Agent()->SendSipMessage(ack_, true);
      return;
    }
    got200_ = true;
    QStringList routes = msg.HeaderValues(QStringLiteral("Record-Route"));
    // Proxies put their Record-Route on top, so the caller reads them far end first: a received
    // P2, P1 becomes P1, P2, the order in which our requests pass them.
    std::reverse(routes.begin(), routes.end());
    SetDialogRoute(msg.GetHeaderValue(QStringLiteral("Contact")), std::move(routes));
    remoteParty_ = msg.GetHeaderValue(QStringLiteral("To"));
    // Needs the target and routes set just above. It also comes before the hang-up test, since a
    // 200 has to be acknowledged even when the call is no longer wanted.
    AckAnswer(msg);
    if (HungUpLocally) {
      // The answer crossed our CANCEL: the call it set up ends at once.
      TSipMsg bye;
      BuildInDialog(kBye, nullptr, bye);
      Send(bye);
      return;
    }
    SetStatusText(kTalkingText);
    SetState(tsTalking);
    Connected = true;
    AnswerTime = Agent()->TimeSource().NowSeconds();
    const bool started = GuardBoundary("TSipJobCallOut.Answered", [&] {
      RemoteSDP->ParseMsgSDP(msg);
      StartMedia();
    });
    if (!started) {
      // The far end already counts the call as answered, so it needs a BYE. The code is set first
      // and survives until the BYE's 200 reaches Finish.
      ResultCode = -1;
      Hangup();
      return;
    }
    // Starts the digits that followed "#" in the dialled number, held back until now.
    SendNextDigit();
  } else if (msg.StatusCode == 200 && msg.CSeqMethod == kBye) {
    Finish(ResultCode, ResultText);
  } else if (msg.StatusCode == 200 && msg.CSeqMethod == kCancel) {
    // The INVITE's own refusal (487) ends the call; it is acknowledged when it comes.
    AwaitFinalResponse();
  } else if (toInvite && msg.StatusCode >= 300 && msg.StatusCode != 401 && msg.StatusCode != 407) {
    // Every final refusal of the INVITE (a redirect and 603 Decline too) ends the call,
    // rather than leaving the user waiting on a dead one.
    Agent()->SendFailureAck(msg, GetWord(2, invite_.StartLine));
    if (HungUpLocally && msg.StatusCode == 487) {
      Finish(ResultCode, ResultText);  // our own cancel, answered
      return;
    }
    // Set before Finish, which then leaves the state alone and shows the plain error text instead
    // of the longer one for a connection that broke off.
    SetState(tsCallFailed);
    Finish(msg.StatusCode, msg.ReasonText);
  } else if (IsListedFailure(msg.StatusCode, 488) && !DigitRefused(msg)) {
    // Answers to requests other than the INVITE end up here: a BYE answered with 481 still
    // finishes the job, which would otherwise go on waiting for a 200.
    SetState(tsCallFailed);
    Finish(msg.StatusCode, msg.ReasonText);
  }
}

void TSipJobCallOut::Hangup() {
  HangupSteps();
  // An answered INVITE can no longer be cancelled, so it takes a BYE. The job is not finished here
  // but when the far end responds, with a 200 to the BYE or a 487 to the cancelled INVITE.
  if (!inviteKept_ || got200_) {
    TSipMsg bye;
    BuildInDialog(kBye, nullptr, bye);
    Send(bye);
  } else {
    SendCancel();
  }
}

// ---- incoming ------------------------------------------------------------------------

void TSipJobCallIn::HandleMessage(const TSipMsg &msg) {
  TSipJobCallBase::HandleMessage(msg);
  const QString method = RequestMethod(msg);
  if (method == kInvite && inviteKept_ && SameTransaction(msg, invite_)) {
    // The caller repeats its INVITE until an answer reaches it: the same answer again,
    // with the one tag this call has.
    if (answered_) {
      if (LastSent().StatusCode == 200) Repeat();  // not once our BYE went out
    } else if (!ringing_.StartLine.isEmpty()) {
      Agent()->SendSipMessage(ringing_, true);
    }
  } else if (method == kInvite) {
    invite_.ParseText(msg.GetText());
    inviteKept_ = true;
    callerTag_ = TagOf(msg.GetHeaderValue(QStringLiteral("From")));
    const TSipOneTag *from = msg.FindHeader(QStringLiteral("From"));
    RemoteUri = from ? ExtractUri(from->Value) : QStringLiteral("unknown");
    // The parties swap sides in our own requests: the caller's From becomes our To, and the tagged
    // To of the INVITE becomes our From.
    remoteParty_ = from ? from->Value : QString();
    localParty_ = msg.GetHeaderValue(QStringLiteral("To"));
    // The called side uses the Record-Route list as received; only the caller has to reverse it.
    SetDialogRoute(msg.GetHeaderValue(QStringLiteral("Contact")), msg.HeaderValues(QStringLiteral("Record-Route")));
    RemoteSDP->ParseMsgSDP(msg);
    // Needs the caller's SDP parsed first, and must precede the 180 and 200, which carry the
    // negotiated result.
    LocalSDP->Negotiate(*RemoteSDP);
    SetStatusText(QStringLiteral("Входящий звонок от ") + ExtractUserPart(RemoteUri));
  } else if (method == kBye) {
    StopMedia();
    Agent()->SendResponse(200, msg);
    Finish(0, QString());
    return;
  } else if (method == kCancel) {
    Agent()->SendResponse(200, msg);
    // A CANCEL that crossed our answer changes nothing: the call stands.
    if (answered_) return;
    // The CANCEL and the INVITE are separate transactions: the 200 above answered the first, and
    // this 487 closes the second.
    Agent()->SendResponse(487, invite_);
    Finish(0, QString());
    return;
  } else if (msg.StatusCode == 200 && msg.CSeqMethod == QLatin1String("BYE")) {
    Finish(ResultCode, ResultText);
    return;
  } else if (msg.CSeqMethod != QLatin1String("REFER") && !DigitRefused(msg) &&
             IsListedFailure(msg.StatusCode, 487)) {
    Finish(msg.StatusCode, msg.ReasonText);
    return;
  }
  // The common handling takes the To tag, which is our own here; the requests we send in
  // this dialog must name the caller's.
  if (!callerTag_.isEmpty()) RemoteTag = callerTag_;
}

void TSipJobCallIn::SendRinging() {
  Agent()->BuildResponse(180, invite_, ringing_);
  AttachSDP(*LocalSDP, ringing_);
  Agent()->SendSipMessage(ringing_);
}

void TSipJobCallIn::Start() {
  TSipJobCallBase::Start();
  Media().ShowIncoming();
  SetStatusText(QStringLiteral("Входящий звонок"));
}

void TSipJobCallIn::Answer() {
  if (answered_) return;
  // Set before the companion is activated, so that Activate does not ring for a call that is being
  // answered.
  answered_ = true;
  TSipCallAgent *agent = CallAgent();
  if (TSipJob *current = agent->CurrentJob(); current && current != this) {
    const bool ok = GuardBoundary("TSipJobCallIn.Answer", [&] {
      // The slot is emptied before the old call hangs up, so its change to tsCallEnd does not
      // reach the device that the new call is about to use.
      agent->SetCurrentJob(nullptr);
      auto *call = dynamic_cast<TSipJobCallBase *>(current);
      auto *waiting = dynamic_cast<TSipJobCallIn *>(current);
      // Another unanswered incoming call is not hung up; it loses the slot and goes back to
      // waiting.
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
  // Goes through the job's Send so that it becomes the last message sent, which HandleMessage
  // repeats if the caller sends its INVITE again.
  Send(ok);
  SetState(tsTalking);
  SetStatusText(kTalkingText);
  AnswerTime = agent->TimeSource().NowSeconds();
  Connected = true;
  StartMedia();
  // The count may have changed both ways: this call no longer waits, while an unanswered one
  // pushed out of the slot now does.
  agent->ReportWaitingCalls();
}

void TSipJobCallIn::Hangup() {
  HangupSteps();
  if (Connected) {
    TSipMsg bye;
    BuildInDialog(kBye, nullptr, bye);
    Send(bye);
    return;
  }
  // Refusing needs no reply beyond the caller's ACK, so the job finishes at once, unlike after a
  // BYE.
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

void TSipCallAgent::LocalAddressChanged() {
  if (FollowLocalAddress && !LocalIP().isEmpty()) localSDP_->Address = LocalIP();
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
  // The counter lives in the template: if the last call had 7, the next copy carries 8 as both
  // session number and version.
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
  // With a call already in the slot, no job is created and the request shows up only as a failed
  // call on the device.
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
  // Splits off digits to be keyed after the answer: "100#22" dials 100 and leaves "22" in
  // PendingDigits.
  if (const qsizetype hash = number.indexOf(u'#'); hash >= 0) {
    job->PendingDigits = number.mid(hash + 1);
    number = number.left(hash);
  }
  job->RemoteUri = QStringLiteral("sip:") + number + u'@' + ExtractHostPart(uri);
  // Taken before the job is added, so that state changes from its very start reach the device.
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
  // Sent before any other work, so that the caller stops repeating its INVITE while the call is
  // being set up.
  SendResponse(100, received);
  // Every final or ringing answer of the call carries the one tag chosen here.
  TSipMsg invite;
  invite.ParseText(received.GetText());
  if (TSipOneTag *to = invite.FindHeader(QStringLiteral("To")); to && !to->Value.contains(QLatin1String(";tag="))) {
    to->Value += QStringLiteral(";tag=") + FromTag();
  }
  int code = 0;
  // The handler can turn the call away by setting a non-zero code, which is sent as the answer
  // before any job exists.
  if (OnIncomingCall) OnIncomingCall(received, code);
  if (code != 0) {
    SendResponse(code, invite);
    return;
  }
  auto owned = std::make_unique<TSipJobCallIn>(this);
  TSipJobCallIn *job = owned.get();
  const bool ok = GuardBoundary("TSipCallAgent.StartIncomingCall", [&] {
    job->CallID = invite.GetHeaderValue(QStringLiteral("Call-ID"), QStringLiteral("NULL"));
    // Fed to the job before it joins the list, so that the caller's address and the negotiated SDP
    // are in place for the steps that follow.
    job->HandleMessage(invite);
    // Takes the slot only when the line is free and no other job holds it; otherwise the call is
    // counted as waiting.
    if (!telephony_->IsLineBusy(false) && !CurrentJob()) SetCurrentJob(job);
    AddJob(std::move(owned));
    // Quiet because the device learns of the call just below, either as the ringing one or through
    // the waiting count.
    job->SetStateQuietly(tsCallIn);
    if (CurrentJob() == job) {
      telephony_->IncomingCall(ExtractUserPart(job->RemoteUri));
    } else {
      ReportWaitingCalls();
    }
    job->SendRinging();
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
  // Only a free device in the ready state may take the next call; other changes end here.
  if (telephony_->IsLineBusy(false) || telephony_->State() != tsReady) return;
  TSipJobCallIn *waiting = nullptr;
  // The first match in list order is taken, and the rest go on waiting.
  for (int i = 0; i < JobCount() && !waiting; ++i) {
    auto *call = dynamic_cast<TSipJobCallIn *>(GetJob(i));
    if (call && !call->Answered() && call != CurrentJob()) waiting = call;
  }
  if (waiting) {
    // A call that has failed or ended may still sit in the slot and would block the waiting one,
    // so it is moved out; a live call keeps its place.
    if (TSipJobCallBase *current = CurrentCall();
        current && (current->State() == tsCallFailed || current->State() == tsCallEnd)) {
      SetCurrentJob(nullptr);
    }
    if (!CurrentJob()) {
      SetCurrentJob(waiting);
      waiting->Media().Activate();
    }
  }
  // Counted after the promotion: with two calls waiting and one moved into the slot, the device is
  // told 1.
  ReportWaitingCalls();
}
