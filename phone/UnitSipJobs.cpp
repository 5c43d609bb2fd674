// Retransmission, the one answer to a challenge, and the two registration jobs.
#include "phone/UnitSipJobs.h"

#include "phone/UnitSIPvoip.h"
#include "phone/UnitSipStrings.h"
#include "phone/UnitSipTimers.h"

namespace {

const QString kCallIdHeader = QStringLiteral("Call-ID");
const QString kTimeoutText = QStringLiteral("timeout");

// 401 and 407 stay out because TSipJob::HandleMessage deals with them: it answers the first
// challenge and ends the job on a repeat. So 486 counts as final here, while 180, 200 and 401 do
// not.
bool IsFinalFailure(int status) { return status >= 300 && status != 401 && status != 407; }

// Both registration jobs start alike and end on the registrar's final answer. Refused
// outright (3xx to 6xx other than a challenge), the job ends with the answer, and the
// agent tries again later, rather than waiting forever on a stopped job.
void StartRegistration(TSipJob &job, const QString &status) {
  // The qualified call bypasses the virtual one. Both overrides of Start come here, so a plain
  // job.Start() would recurse without end.
  job.TSipJob::Start();
  // Runs before the first status text, so a handler that the agent's owner attaches to
  // OnStatusChanged in this callback already receives that text.
  if (job.Agent()->OnJobStarted) job.Agent()->OnJobStarted(&job);
  job.SetStatusText(status);
  TSipMsg msg;
  job.Agent()->BuildRegister(QString(), nullptr, msg);
  // Send is virtual: for the unregister job this goes through TSipJobRegisterOff::Send, which
  // turns the same REGISTER into a withdrawal.
  job.Send(msg);
}

void EndOnRegisterAnswer(TSipJob &job, const TSipMsg &msg) {
  if (msg.CSeqMethod != QLatin1String("REGISTER")) return;
  if (msg.StatusCode == 200) {
    job.Finish(0, msg.ReasonText);
  } else if (IsFinalFailure(msg.StatusCode)) {
    job.Finish(msg.StatusCode, msg.ReasonText);
  }
}

}  // namespace

TSipJob::TSipJob(TSIPvoip *agent)
    : CallID(NewTag()),
      agent_(agent),
      retransmitTimer_(agent->TimeSource().NewTimer(kRetransmitMs)),
      finalResponseTimer_(agent->TimeSource().NewTimer(kFinalResponseMs)) {
  retransmitTimer_->OnTimer = [this] { RetransmitTick(); };
  finalResponseTimer_->OnTimer = [this] {
    finalResponseTimer_->Stop();
    Finish(408, kTimeoutText);
  };
}

TSipJob::~TSipJob() = default;

void TSipJob::SetStatusText(const QString &text) {
  statusText_ = text;
  if (OnStatusChanged) OnStatusChanged(this);
}

void TSipJob::Start() { StartTime = agent_->TimeSource().NowSeconds(); }

void TSipJob::Send(TSipMsg &msg) {
  if (msg.GetHeaderValue(kCallIdHeader) != CallID) msg.SetHeader(kCallIdHeader, CallID);
  // A CANCEL names its INVITE as it went, without the tag of any answer.
  if (!RemoteTag.isEmpty() && msg.CSeqMethod != QLatin1String("CANCEL")) {
    // Requests after the dialog is set up must carry the peer's tag. A To that already has one is
    // left alone, so sending the same message again does not add a second.
    if (TSipOneTag *to = msg.FindHeader(QStringLiteral("To"));
        to && !to->Value.contains(QLatin1String(";tag="))) {
      to->Value += QStringLiteral(";tag=") + RemoteTag;
    }
  }
  if (!msg.CSeqMethod.isEmpty()) {
    // The copy is made from the rendered text, after Call-ID and tag are in place, so a
    // retransmission repeats them. Parsing also reads CSeqNumber and CSeqMethod afresh from the
    // header, and AcceptsResponse compares against those.
    lastSent_.ParseText(msg.GetText());
    retransmitCount_ = 0;
    retransmitTimer_->SetInterval(kRetransmitMs);
    retransmitTimer_->Start();
  }
  agent_->SendSipMessage(msg);
}

// With no answer, the request sent at 0 s goes out again at 2, 6 and 14 s, as the waits are 2, 4
// and 8 s. The fourth tick, 16 s later at 30 s, gives up.
void TSipJob::RetransmitTick() {
  ++retransmitCount_;
  bool allow = true;
  // A handler that clears allow suppresses this one transmission; the count and the back-off go
  // on, so the timeout still comes at the same moment.
  if (agent_->OnResend) agent_->OnResend(this, allow);
  if (retransmitCount_ <= kMaxRetransmits) {
    if (allow) agent_->SendSipMessage(lastSent_, true);
    // Back off as a client transaction does: each wait twice the one before.
    retransmitTimer_->SetInterval(retransmitTimer_->Interval() * 2);
    retransmitTimer_->Start();
    return;
  }
  retransmitTimer_->Stop();
  RetransmitTimeout();
}

void TSipJob::Repeat() {
  if (lastSent_.CSeqMethod.isEmpty()) return;
  agent_->SendSipMessage(lastSent_, true);
  retransmitCount_ = 0;
  retransmitTimer_->SetInterval(kRetransmitMs);
  retransmitTimer_->Start();
}

void TSipJob::AwaitFinalResponse() { finalResponseTimer_->Start(); }

void TSipJob::RetransmitTimeout() {
  // An ACK gets no response in SIP, so silence after it is normal and must not end the job with
  // 408.
  if (lastSent_.CSeqMethod != QLatin1String("ACK")) Finish(408, kTimeoutText);
}

bool TSipJob::AcceptsResponse(const TSipMsg &response) const {
  // Before the first request the kept number is 0 and the method empty, which a response without a
  // CSeq would match.
  if (lastSent_.CSeqMethod.isEmpty()) return false;
  return response.CSeqNumber == lastSent_.CSeqNumber &&
         response.CSeqMethod == lastSent_.CSeqMethod &&
         ExtractBranch(response.GetHeaderValue(QStringLiteral("Via"))) ==
             ExtractBranch(lastSent_.GetHeaderValue(QStringLiteral("Via")));
}

void TSipJob::HandleMessage(const TSipMsg &msg) {
  retransmitCount_ = 0;
  retransmitTimer_->Stop();
  finalResponseTimer_->Stop();
  // Only an answer that sets up a dialog names the other side: a challenge's or a
  // refusal's tag belongs to whoever sent it (a proxy), and the request repeated with
  // credentials goes out with the To it first had.
  if (msg.StatusCode > 100 && msg.StatusCode < 300 && msg.CSeqMethod == QLatin1String("INVITE")) {
    const QString to = msg.GetHeaderValue(QStringLiteral("To"));
    if (const qsizetype at = to.indexOf(QLatin1String(";tag=")); at >= 0) RemoteTag = to.mid(at + 5);
  }
  switch (msg.StatusCode) {
    case 100:
      finalResponseTimer_->Start();
      break;
    case 200:
      // Success ends the challenge round, so a later request of the same method may be challenged
      // and answered again.
      challengedMethod_.clear();
      break;
    case 401:
    case 407:
      // The method is remembered before the repeat goes out. A first 401 to REGISTER is answered
      // with credentials; a second 401 finds the method already noted and ends the job.
      if (challengedMethod_ != msg.CSeqMethod) {
        challengedMethod_ = msg.CSeqMethod;
        SendRequest(msg);
      } else {
        Finish(msg.StatusCode, QStringLiteral("Ошибка при авторизации"));
      }
      break;
    default:
      break;
  }
}

void TSipJob::SendRequest(const TSipMsg &reference) {
  const QString method = reference.CSeqMethod;
  const QString target = ExtractUri(reference.GetHeaderValue(QStringLiteral("To")));
  TSipMsg msg;
  if (method == QLatin1String("REGISTER")) {
    agent_->BuildRegister(target, &reference, msg);
  } else if (method == QLatin1String("INVITE")) {
    agent_->BuildInvite(target, &reference, msg, RequestSDP());
  } else if (method == QLatin1String("BYE")) {
    agent_->BuildBye(target, &reference, msg);
  } else if (method == QLatin1String("ACK")) {
    agent_->BuildAck(target, &reference, msg);
  } else if (method == QLatin1String("CANCEL")) {
    agent_->BuildCancel(target, &reference, msg);
  } else if (method == QLatin1String("INFO")) {
    // The challenge does not bring back the body of the INFO it refuses, so the repeat takes it
    // from lastInfoBody_.
    agent_->BuildInfo(target, &reference, msg, lastInfoBody_);
  } else {
    return;
  }
  Send(msg);
}

void TSipJob::Finish(int code, const QString &text) {
  if (ResultCode == 0) {
    ResultCode = code;
    ResultText = text;
  }
  retransmitTimer_->Stop();
  finalResponseTimer_->Stop();
  agent_->JobFinished(this);
}

void TSipJobRegister::Start() { StartRegistration(*this, QStringLiteral("Соединение с сервером...")); }

void TSipJobRegister::HandleMessage(const TSipMsg &msg) {
  // The base goes first to stop the timers and answer a challenge. If it finishes the job on a
  // second 401, EndOnRegisterAnswer ignores that code, so Finish is not called twice.
  TSipJob::HandleMessage(msg);
  EndOnRegisterAnswer(*this, msg);
}

void TSipJobRegister::Finish(int code, const QString &text) {
  // Uses the same precedence as the base Finish: with 408 already stored, a later Finish(0) still
  // shows the offline text.
  SetStatusText((ResultCode != 0 ? ResultCode : code) == 0 ? QStringLiteral("В сети") : QStringLiteral("Не в сети"));
  TSipJob::Finish(code, text);
}

void TSipJobRegisterOff::Start() { StartRegistration(*this, QStringLiteral("Не в сети")); }

void TSipJobRegisterOff::Send(TSipMsg &msg) {
  if (msg.CSeqMethod == QLatin1String("REGISTER")) {
    // Expires 0 asks the registrar to drop the binding. It is set here rather than in Start
    // because the repeat after a challenge also comes through Send, and it must precede the base
    // call, which copies and transmits the message.
    msg.SetHeader(QStringLiteral("Expires"), QStringLiteral("0"));
    msg.SetHeader(QStringLiteral("Call-ID"), CallID);
  }
  TSipJob::Send(msg);
}

void TSipJobRegisterOff::HandleMessage(const TSipMsg &msg) {
  TSipJob::HandleMessage(msg);
  EndOnRegisterAnswer(*this, msg);
}
