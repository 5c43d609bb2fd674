// The agent's builders, its send and receive paths, and the registration it keeps.
#include "phone/UnitSIPvoip.h"

#include "connection/UnitDigestAuth.h"
#include "core/UnitErrorGuard.h"
#include "core/base/Exception.h"
#include "phone/UnitLocalAddress.h"
#include "phone/UnitSDPObj.h"
#include "phone/UnitSipJobs.h"
#include "phone/UnitSipStrings.h"
#include "phone/UnitSipTimers.h"
#include "phone/UnitUDPClient.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <mutex>

// What the socket's receive thread needs of the agent. The thread may still be finishing
// a datagram when the agent goes, so it reaches the agent only through here, under the
// lock, and only while receiver is set.
struct TSipInbox {
  std::mutex lock;             // guards every field below
  QObject *receiver = nullptr;  // the agent's object on its own thread; null once it goes
  TSIPvoip *agent = nullptr;
  // The only sender we take messages from.
  QString registrarIP;
  // Written together with registrarIP by ApplyRegistration once the socket is active, and compared
  // with the sender of each datagram, so a change of registrar has to pass through
  // ApplyRegistration to take effect here.
  std::uint16_t registrarPort = 0;
};

namespace {

const QString kVia = QStringLiteral("Via");
const QString kTo = QStringLiteral("To");
const QString kFrom = QStringLiteral("From");
const QString kCallIdHeader = QStringLiteral("Call-ID");

// The display name as a quoted string: a quote or backslash in it is escaped, and a line
// break, which would end the header, becomes a blank.
QString QuotedDisplayName(const QString &name) {
  QString quoted;
  quoted.reserve(name.size() + 2);
  quoted += u'"';
  // Works character by character: A "B" comes out as "A \"B\"" with the outer quotes added, and a
  // CR LF pair becomes two blanks. The reserve counts only the two outer quotes; escapes may grow
  // the string further.
  for (const QChar c : name) {
    if (c == u'"' || c == u'\\') {
      quoted += u'\\';
      quoted += c;
    } else if (c == u'\r' || c == u'\n') {
      quoted += u' ';
    } else {
      quoted += c;
    }
  }
  quoted += u'"';
  return quoted;
}

}  // namespace

// SendSipMessage advances a counter only after sending, so the INVITE counter is already one past
// the INVITE on the wire. If that went out as 5, the counter is 6 and the CANCEL or ACK carries 6
// - 1 = 5, which ties it to that INVITE. Asking for the text does not use up a number.
QString TSIPCommands::CSeqText(const QString &method) {
  if (method == QLatin1String("CANCEL") || method == QLatin1String("ACK")) {
    return QString::number(Counter(QStringLiteral("INVITE")) - 1) + u' ' + method;
  }
  return QString::number(Counter(method)) + u' ' + method;
}

// The empty method is that of the keep-alive's blank message, which must not create a counter of
// its own.
void TSIPCommands::Advance(const QString &method) {
  if (!method.isEmpty()) ++Rec(method).Counter;
}

std::int32_t TSIPCommands::Counter(const QString &method) { return Rec(method).Counter; }

// A method seen for the first time gets its record here with counter 1, so even a plain read
// through Counter adds an entry. The reference stays valid as others are added, because map nodes
// do not move.
TSIPCommandRec &TSIPCommands::Rec(const QString &method) {
  auto it = recs_.find(method);
  if (it == recs_.end()) it = recs_.emplace(method, TSIPCommandRec{method, 1}).first;
  return it->second;
}

// Only wires the parts together; no socket is opened until ApplyRegistration runs with the agent
// enabled. The retry timer's 60000 ms is a placeholder, since ScheduleRetry sets the interval
// before each start.
TSIPvoip::TSIPvoip(TSipTimeSource *timeSource)
    : CallID(NewTag()),
      timeSource_(timeSource ? timeSource : &DefaultSipTimeSource()),
      fromTag_(NewTag()),
      keepAliveTimer_(timeSource_->NewTimer(kKeepAliveMs)),
      retryTimer_(timeSource_->NewTimer(60000)),
      receiver_(std::make_unique<QObject>()),
      inbox_(std::make_shared<TSipInbox>()),
      sipClient_(std::make_unique<TUDPClient>()) {
  inbox_->receiver = receiver_.get();
  inbox_->agent = this;
  keepAliveTimer_->OnTimer = [this] { KeepAliveTick(); };
  retryTimer_->OnTimer = [this] { RetryTick(); };
}

// The order matters: the callbacks go first so that teardown cannot call into an owner that is
// itself being destroyed, then the receive thread is cut off, then timers and jobs go while the
// time source and socket they may use still exist.
TSIPvoip::~TSIPvoip() {
  OnMessageReceived = nullptr;
  OnMessageSent = nullptr;
  OnRegistrationChanged = nullptr;
  OnJobStarted = nullptr;
  OnJobFinished = nullptr;
  OnIncomingCall = nullptr;
  OnResend = nullptr;
  OnLog = nullptr;
  {
    // Once this lock is taken, a receive callback has either finished posting or will find
    // receiver null and return. Calls already queued to receiver_ are dropped by Qt when that
    // object is destroyed. The lock is released before CloseSocket, so a callback waiting for it
    // can run to its end.
    const std::lock_guard<std::mutex> hold(inbox_->lock);
    inbox_->receiver = nullptr;
    inbox_->agent = nullptr;
  }
  keepAliveTimer_->Stop();
  retryTimer_->Stop();
  currentJob_ = nullptr;
  jobs_.clear();
  finished_.clear();
  GuardBoundary("TSIPvoip.Destroy", [this] { sipClient_->CloseSocket(); });
}

void TSIPvoip::Log(const QString &text) {
  if (OnLog) OnLog(this, text);
}

// An index outside the list throws std::out_of_range instead of returning null.
TSipJob *TSIPvoip::GetJob(int index) const { return jobs_.at(static_cast<std::size_t>(index)).get(); }

TSipJob *TSIPvoip::FindJobByCallID(const QString &callID) const {
  for (const auto &job : jobs_) {
    if (job->CallID == callID) return job.get();
  }
  return nullptr;
}

// The job enters the list before Start, because JobFinished ignores a job it cannot find there and
// a job may end while starting. For the same reason the returned pointer is only good until the
// loop's next turn if the job is already over.
TSipJob *TSIPvoip::AddJob(std::unique_ptr<TSipJob> job) {
  TSipJob *added = job.get();
  jobs_.push_back(std::move(job));
  added->Start();
  return added;
}

// Splits at the first colon: "host:5070" gives port 5070, while "host", "host:0" and "host:70000"
// all give 5060. The comparison uses the parsed parts, so "host" and "host:5060" count as the same
// registrar and keep the socket and Call-ID.
void TSIPvoip::SetRegistrar(const QString &registrar) {
  const qsizetype colon = registrar.indexOf(u':');
  const QString host = colon < 0 ? registrar : registrar.left(colon);
  std::uint16_t port = 5060;
  if (colon >= 0) {
    bool ok = false;
    const uint value = registrar.mid(colon + 1).trimmed().toUInt(&ok);
    if (ok && value > 0 && value <= 65535) port = static_cast<std::uint16_t>(value);
  }
  if (host == domain_ && port == registrarPort_) return;
  // Closing the socket makes ApplyRegistration run Setup again with the new address; an active one
  // would be kept. Clearing registered_ makes it start a new register job if the agent is enabled.
  sipClient_->CloseSocket();
  domain_ = host;
  registrarPort_ = port;
  registered_ = false;
  CallID = NewTag() + u'@' + registrar;
  ApplyRegistration();
}

void TSIPvoip::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  RegistrationChanged();
  // Stops a pending retry, since ApplyRegistration tries at once. It has to come before that call,
  // which may arm the timer itself when the socket fails.
  retryTimer_->Stop();
  ApplyRegistration();
}

// The new port is used when ApplyRegistration next opens the socket, and is then replaced by the
// port the socket reports.
void TSIPvoip::SetLocalPort(std::uint16_t port) {
  if (port == localPort_) return;
  localPort_ = port;
  sipClient_->CloseSocket();
}

// LocalAddressChanged runs only when the address really differs, after localIP_ holds the new
// value, so an override can read LocalIP().
void TSIPvoip::RefreshLocalIP() {
  const QString address = GetLocalIP(domain_, registrarPort_);
  if (address == localIP_) return;
  localIP_ = address;
  LocalAddressChanged();
}

// ---- builders ------------------------------------------------------------------------

QString TSIPvoip::ViaValue(const QString &branch) const {
  // The branch identifies the transaction. The rport parameter asks the other side to answer to
  // the port the datagram came from, which matters behind an address translator.
  return QStringLiteral("SIP/2.0/UDP %1:%2;branch=%3;rport").arg(localIP_).arg(localPort_).arg(branch);
}

// Uses localIP_ and localPort_ as they are at the time of building, so both must be up to date
// before a request is built.
QString TSIPvoip::ContactValue() const {
  return QStringLiteral("<sip:%1@%2:%3>").arg(UserName, localIP_).arg(localPort_);
}

// The tag is made once per agent, so a request and its repeat after a challenge carry the same
// one. Both forms keep "<sip:user@" intact, the part DispatchSipMessage looks for to recognise our
// messages.
QString TSIPvoip::FromValue() const {
  if (DisplayName.isEmpty()) {
    return QStringLiteral("<sip:%1@%2>;tag=%3").arg(UserName, domain_, fromTag_);
  }
  return QuotedDisplayName(DisplayName) +
         QStringLiteral(" <sip:%1@%2:%3>;tag=%4").arg(UserName, domain_).arg(registrarPort_).arg(fromTag_);
}

// Clears the message first, so builders add their own headers and body afterwards. Authorization
// must also come later, because AddAuthorization reads the method and the URI from what is written
// here. The CSeq number is only read; SendSipMessage advances it.
void TSIPvoip::StartRequest(const QString &method, const QString &uri, const QString &branch,
                            const QString &to, const QString &callID, TSipMsg &msg) {
  msg.Clear();
  msg.StartLine = method + u' ' + uri + QStringLiteral(" SIP/2.0");
  msg.AddHeader(kVia, ViaValue(branch));
  msg.AddHeader(QStringLiteral("Max-Forwards"), QStringLiteral("70"));
  msg.AddHeader(QStringLiteral("Contact"), ContactValue());
  msg.AddHeader(kTo, to);
  msg.AddHeader(kFrom, FromValue());
  msg.AddHeader(kCallIdHeader, callID);
  msg.AddHeader(QStringLiteral("User-Agent"), UserAgent);
  msg.AddHeader(QStringLiteral("CSeq"), commands_.CSeqText(method));
}

namespace {

// A CANCEL or the ACK of a refusal belongs to the transaction of the request it names,
// so it takes that request's branch; a request repeated after a challenge, or one with no
// reference, is a transaction of its own.
QString ReferenceBranch(const TSipMsg *reference) {
  return reference && reference->StatusCode == 0 ? ExtractBranch(reference->GetHeaderValue(kVia))
                                                 : NewBranch();
}

// "v" is the compact form of Via. Without it a request using the short name would get a response
// lacking the route back.
bool IsViaName(const QString &name) {
  return name.compare(kVia, Qt::CaseInsensitive) == 0 || name.compare(QLatin1String("v"), Qt::CaseInsensitive) == 0;
}

}  // namespace

void TSIPvoip::BuildRegister(const QString &, const TSipMsg *reference, TSipMsg &msg) {
  // Every registration, the refreshes too, names the address the route takes now: a
  // machine that moved to another network registers where it is.
  RefreshLocalIP();
  // The Call-ID is the agent's own and stays the same for all registrations until SetRegistrar
  // changes it, while the branch is new each time, so a repeat after a challenge is a separate
  // transaction.
  StartRequest(QStringLiteral("REGISTER"), QStringLiteral("sip:") + domain_, NewBranch(),
               QStringLiteral("<sip:%1@%2>").arg(UserName, domain_), CallID, msg);
  // kRefreshAfterSeconds (3540) is chosen 60 seconds below this lifetime; change the two together.
  msg.AddHeader(QStringLiteral("Expires"), QStringLiteral("3600"));
  msg.AddHeader(QStringLiteral("Allow"), kAllow);
  AddAuthorization(reference, msg);
}

void TSIPvoip::BuildInvite(const QString &target, const TSipMsg *reference, TSipMsg &msg,
                           TSDPObj *sdp) {
  StartRequest(QStringLiteral("INVITE"), target, NewBranch(), u'<' + target + u'>', CallID, msg);
  msg.AddHeader(QStringLiteral("Allow"), kAllow);
  AddAuthorization(reference, msg);
  if (sdp) {
    msg.AddHeader(QStringLiteral("Content-Type"), QStringLiteral("application/sdp"));
    // GetText raises the description's version on each call, so building the INVITE again gives a
    // different body. A retransmission must therefore send the kept message instead of a rebuilt
    // one.
    msg.SetBody(sdp->GetText());
  }
}

// With the INVITE as reference, the CANCEL takes its Call-ID and branch, and CSeqText supplies its
// number; the three together let the receiver find the INVITE to cancel. Without a reference it
// falls back to the agent's Call-ID and a new branch.
void TSIPvoip::BuildCancel(const QString &target, const TSipMsg *reference, TSipMsg &msg) {
  const QString callID = reference ? reference->GetHeaderValue(kCallIdHeader, CallID) : CallID;
  StartRequest(QStringLiteral("CANCEL"), target, ReferenceBranch(reference), u'<' + target + u'>',
               callID, msg);
  msg.AddHeader(QStringLiteral("Allow"), kAllow);
  AddAuthorization(reference, msg);
}

void TSIPvoip::BuildInfo(const QString &target, const TSipMsg *reference, TSipMsg &msg,
                         const QString &body) {
  const QString callID = reference ? reference->GetHeaderValue(kCallIdHeader, CallID) : CallID;
  StartRequest(QStringLiteral("INFO"), target, ReferenceBranch(reference), u'<' + target + u'>',
               callID, msg);
  msg.AddHeader(QStringLiteral("Allow"), kAllow);
  AddAuthorization(reference, msg);
  msg.AddHeader(QStringLiteral("Content-Type"), QStringLiteral("application/dtmf"));
  msg.SetBody(body);
}

// Takes only the Call-ID from the reference, never the branch: a BYE is a transaction of its own
// even when the reference is the INVITE.
void TSIPvoip::BuildBye(const QString &target, const TSipMsg *reference, TSipMsg &msg) {
  const QString callID = reference ? reference->GetHeaderValue(kCallIdHeader, CallID) : CallID;
  StartRequest(QStringLiteral("BYE"), target, NewBranch(), u'<' + target + u'>', callID, msg);
  AddAuthorization(reference, msg);
  msg.AddHeader(QStringLiteral("Reason"), QStringLiteral("User Hung Up"));
}

void TSIPvoip::BuildAck(const QString &target, const TSipMsg *reference, TSipMsg &msg) {
  const QString callID = reference ? reference->GetHeaderValue(kCallIdHeader, CallID) : CallID;
  StartRequest(QStringLiteral("ACK"), target, ReferenceBranch(reference), u'<' + target + u'>',
               callID, msg);
  AddAuthorization(reference, msg);
}

void TSIPvoip::BuildResponse(int code, const TSipMsg &request, TSipMsg &msg) {
  msg.Clear();
  msg.StartLine = QStringLiteral("SIP/2.0 ") + QString::number(code) + u' ' + ReasonPhrase(code);
  // The nonzero status code also tells SendSipMessage that this is a response, so no CSeq counter
  // moves for it.
  msg.StatusCode = code;
  msg.ReasonText = ReasonPhrase(code);
  // Every Via of the request, in order: each proxy on the way finds its own on the way
  // back, and the caller its own below them.
  bool via = false;
  for (int i = 0; i < request.HeaderCount(); ++i) {
    const TSipOneTag &header = request.Header(i);
    if (!IsViaName(header.Name)) continue;
    msg.AddHeader(kVia, header.Value);
    via = true;
  }
  // A request without any Via still gets a response with one, our own.
  if (!via) msg.AddHeader(kVia, ViaValue(NewBranch()));
  // The proxies that asked to stay in the dialog learn that it goes through them.
  if (request.CSeqMethod == QLatin1String("INVITE") && code > 100 && code < 300) {
    for (const QString &route : request.HeaderValues(QStringLiteral("Record-Route"))) {
      msg.AddHeader(QStringLiteral("Record-Route"), route);
    }
  }
  msg.AddHeader(QStringLiteral("Max-Forwards"), QStringLiteral("70"));
  msg.AddHeader(QStringLiteral("Contact"), ContactValue());
  msg.AddHeader(kTo, request.GetHeaderValue(kTo, QStringLiteral("Unknown")));
  msg.AddHeader(kFrom, request.GetHeaderValue(kFrom, QStringLiteral("Unknown")));
  msg.AddHeader(kCallIdHeader, request.GetHeaderValue(kCallIdHeader, CallID));
  // A response repeats the request's number and method, which is how the caller matches it; our
  // own counters play no part.
  msg.AddHeader(QStringLiteral("CSeq"), QString::number(request.CSeqNumber) + u' ' + request.CSeqMethod);
  msg.AddHeader(QStringLiteral("User-Agent"), UserAgent);
}

// Does nothing unless the reference is a 401 or 407, so builders can pass any reference. A 401 is
// answered with Authorization and a 407 with Proxy-Authorization. If no digest can be built the
// request stays without credentials.
void TSIPvoip::AddAuthorization(const TSipMsg *reference, TSipMsg &msg) {
  if (!reference || (reference->StatusCode != 401 && reference->StatusCode != 407)) return;
  const bool proxy = reference->StatusCode == 407;
  const TSipOneTag *challenge =
      reference->FindHeader(proxy ? QStringLiteral("Proxy-Authenticate") : QStringLiteral("WWW-Authenticate"));
  if (!challenge) return;
  QString params = challenge->Value.trimmed();
  // The 7 is the length of "Digest " with its blank; what remains is the parameter list.
  if (params.startsWith(QLatin1String("Digest "), Qt::CaseInsensitive)) params = params.mid(7);
  int nonceCounter = 0;
  QString value;
  // The digest covers the method and the request URI, the second word of the start line, so
  // neither may be changed after this point.
  if (BuildDigestAuthorization(params, UserName, Password, nonceCounter, msg.Body().toUtf8(),
                               msg.CSeqMethod, GetWord(2, msg.StartLine), value)) {
    msg.AddHeader(proxy ? QStringLiteral("Proxy-Authorization") : QStringLiteral("Authorization"), value);
  }
}

// ---- sending and receiving -----------------------------------------------------------

void TSIPvoip::SendSipMessage(const TSipMsg &msg, bool retransmission) {
  // The timer is started again only after a completed send. With an inactive socket it stays
  // stopped, until a later send or a received message starts it.
  keepAliveTimer_->Stop();
  GuardBoundary("TSIPvoip.SendSipMessage", [&] {
    if (!sipClient_->Active()) {
      Log(QStringLiteral("UDP not Active \"") + msg.StartLine + u'"');
      return;
    }
    sipClient_->SendText(msg.GetUtf8Text());
    if (OnMessageSent) OnMessageSent(msg);
    // Only our own requests count: a response carries the number of the request it answers.
    if (!retransmission && msg.StatusCode == 0) commands_.Advance(msg.CSeqMethod);
    keepAliveTimer_->Start();
  });
}

void TSIPvoip::SendResponse(int code, const TSipMsg &request, TSDPObj *sdp) {
  TSipMsg msg;
  BuildResponse(code, request, msg);
  if (sdp) {
    msg.AddHeader(QStringLiteral("Content-Type"), QStringLiteral("application/sdp"));
    msg.SetBody(sdp->GetText());
  }
  SendSipMessage(msg);
}

// Built by hand and not through StartRequest, which would write a new From and take the number
// from the counter. A later INVITE may have moved that counter, so the number comes from the
// response itself.
void TSIPvoip::SendFailureAck(const TSipMsg &response, const QString &requestUri) {
  TSipMsg ack;
  ack.StartLine = QStringLiteral("ACK ") + requestUri + QStringLiteral(" SIP/2.0");
  ack.AddHeader(kVia, response.GetHeaderValue(kVia));
  ack.AddHeader(QStringLiteral("Max-Forwards"), QStringLiteral("70"));
  ack.AddHeader(kTo, response.GetHeaderValue(kTo));
  ack.AddHeader(kFrom, response.GetHeaderValue(kFrom));
  ack.AddHeader(kCallIdHeader, response.GetHeaderValue(kCallIdHeader));
  ack.AddHeader(QStringLiteral("User-Agent"), UserAgent);
  ack.AddHeader(QStringLiteral("CSeq"), QString::number(response.CSeqNumber) + QStringLiteral(" ACK"));
  SendSipMessage(ack);
}

void TSIPvoip::AckLateRefusal(const TSipMsg &response) {
  // A proxy repeats a refusal of our INVITE until it is acknowledged, also after the call
  // it ended is gone. Our INVITEs go to the address their To names.
  if (response.CSeqMethod != QLatin1String("INVITE") || response.StatusCode < 300) return;
  SendFailureAck(response, ExtractUri(response.GetHeaderValue(kTo)));
}

void TSIPvoip::StartIncomingCall(const TSipMsg &) {
  Log(QStringLiteral("INVITE outside any call: no call handling"));
}

// Runs on the agent's thread when a datagram from the registrar could not be parsed. It ends the
// current call job with -3 and drops the registered state, so that ApplyRegistration registers
// anew if the agent is enabled.
void TSIPvoip::ReceiveFailed() {
  if (currentJob_) currentJob_->Finish(-3, QStringLiteral("Внутренняя ошибка"));
  registered_ = false;
  ApplyRegistration();
}

void TSIPvoip::DispatchSipMessage(TSipMsg &msg) {
  keepAliveTimer_->Start();
  const QString own = QStringLiteral("<sip:") + UserName.toLower() + u'@';
  // Messages naming our user in neither To nor From are shown to the listener with the prefix and
  // go no further. Both headers are checked because we are the To of incoming requests and the
  // From in responses to our own.
  if (!msg.GetHeaderValue(kTo).toLower().contains(own) &&
      !msg.GetHeaderValue(kFrom).toLower().contains(own)) {
    msg.StartLine.prepend(kIgnoredPrefix);
    if (OnMessageReceived) OnMessageReceived(msg);
    return;
  }
  if (OnMessageReceived) OnMessageReceived(msg);

  // The text "NULL" stands in for a missing Call-ID, so that such a message is not matched to a
  // job by an empty one.
  if (TSipJob *job = FindJobByCallID(msg.GetHeaderValue(kCallIdHeader, QStringLiteral("NULL")))) {
    // Requests go to the job unconditionally, while a response must first be accepted by it. A
    // refused response is only logged, and acknowledged if it is a final refusal of an INVITE.
    if (msg.StatusCode == 0 || job->AcceptsResponse(msg)) {
      job->HandleMessage(msg);
      return;
    }
    Log(QStringLiteral("late response dropped: \"") + msg.StartLine + u'"');
    AckLateRefusal(msg);
    return;
  }
  if (msg.StatusCode == 0) {
    const QString method = GetWord(1, msg.StartLine);
    // The call is already gone here, but answering 200 lets the other side stop repeating its
    // request. Methods not named in this branch get no answer.
    if (method == QLatin1String("BYE") || method == QLatin1String("CANCEL")) {
      SendResponse(200, msg);
    } else if (method == QLatin1String("INVITE")) {
      StartIncomingCall(msg);
    }
    return;
  }
  AckLateRefusal(msg);
  // A BYE may be challenged after its job has left the list. It is rebuilt from the challenge,
  // which supplies the Call-ID and the credentials' parameters, and goes to the address in To.
  if ((msg.StatusCode == 401 || msg.StatusCode == 407) && msg.CSeqMethod == QLatin1String("BYE")) {
    if (const TSipOneTag *to = msg.FindHeader(kTo)) {
      TSipMsg bye;
      BuildBye(ExtractUri(to->Value), &msg, bye);
      SendSipMessage(bye);
    }
  }
}

// ---- registration --------------------------------------------------------------------

void TSIPvoip::RegistrationChanged() {
  // Resets the back-off, so after a success or a switch-off the next failure waits 3 seconds
  // again.
  if (!enabled_ || registered_) retryTimer_->Tag = 0;
  if (OnRegistrationChanged) OnRegistrationChanged(this);
}

// Brings socket and registration in line with enabled_ and may be called at any time: first the
// socket is opened, kept or closed, then a job is started if the wanted and the confirmed state
// differ.
void TSIPvoip::ApplyRegistration() {
  try {
    if (enabled_ && !sipClient_->Active()) {
      // The callback captures the shared inbox and not this, so it stays valid if the receive
      // thread outlives the agent.
      std::shared_ptr<TSipInbox> inbox = inbox_;
      sipClient_->Setup(
          domain_, registrarPort_, localPort_,
          [inbox](TUDPClient *, const unsigned char *data, int length, const QString &address,
                  std::uint16_t port) {
            auto msg = std::make_shared<TSipMsg>();
            const bool parsed = GuardBoundary("TSIPvoip.Receive", [&] {
              msg->ParseUtf8(reinterpret_cast<const char *>(data), length);
            });
            // Parsing is done before the lock is taken. Posting is done under it, so the
            // destructor cannot remove receiver between the check and the post.
            const std::lock_guard<std::mutex> hold(inbox->lock);
            if (!inbox->receiver) return;
            TSIPvoip *agent = inbox->agent;
            if (address != inbox->registrarIP || port != inbox->registrarPort) {
              // Everything we send goes to the registrar, so nothing else may speak for it.
              const QString line = QStringLiteral("datagram from %1:%2 ignored").arg(address).arg(port);
              QMetaObject::invokeMethod(inbox->receiver, [agent, line] { agent->Log(line); },
                                        Qt::QueuedConnection);
              return;
            }
            QMetaObject::invokeMethod(
                inbox->receiver,
                [agent, msg, parsed] {
                  GuardBoundary("TSIPvoip.DispatchSipMessage", [&] {
                    if (parsed) {
                      agent->DispatchSipMessage(*msg);
                    } else {
                      agent->ReceiveFailed();
                    }
                  });
                },
                Qt::QueuedConnection);
          },
          true, true);
    }
    if (enabled_) {
      sipClient_->SetActive(true);
      // The port really in use may differ from the one asked for, and Via and Contact must name
      // the real one.
      localPort_ = sipClient_->LocalPort;
      RefreshLocalIP();
      const std::lock_guard<std::mutex> hold(inbox_->lock);
      inbox_->registrarIP = sipClient_->RemoteIP();
      inbox_->registrarPort = registrarPort_;
    } else if (!registered_ || Password.isEmpty()) {
      // A registration still to be withdrawn keeps the socket for its REGISTER.
      sipClient_->SetActive(false);
    }
  } catch (const Exception &error) {
    Log(error.Message());
    registered_ = false;
    // A socket or address failure starts no job, so no JobFinished would follow; the retry has to
    // be armed here.
    if (enabled_) ScheduleRetry();
    return;
  }
  if (enabled_ == registered_) return;
  if (enabled_) {
    AddJob(std::make_unique<TSipJobRegister>(this));
  } else if (Password.isEmpty()) {
    registered_ = false;
    sipClient_->SetActive(false);
    RegistrationChanged();
  } else {
    // The socket stays open for this job; JobFinished stops its thread once the job is over.
    AddJob(std::make_unique<TSipJobRegisterOff>(this));
    registered_ = false;
    RegistrationChanged();
  }
}

void TSIPvoip::ScheduleRetry() {
  retryTimer_->Stop();
  retryTimer_->Tag = std::min(retryTimer_->Tag + 1, kMaxRetryAttempts);
  // Attempt 2 gives 2 * 10000 - 7000 = 13000 ms, attempt 3 gives 23000. The count stops at 100, so
  // the longest wait is 993000 ms, about 16.5 minutes.
  retryTimer_->SetInterval(retryTimer_->Tag == 1 ? 3000 : retryTimer_->Tag * 10000 - 7000);
  retryTimer_->Start();
}

int TSIPvoip::RetryAttempts() const { return retryTimer_->Tag; }
int TSIPvoip::RetryInterval() const { return retryTimer_->Interval(); }
bool TSIPvoip::RetryArmed() const { return retryTimer_->Enabled(); }

// Each arming allows one attempt; a further failure arms the timer again through ScheduleRetry.
void TSIPvoip::RetryTick() {
  retryTimer_->Stop();
  if (enabled_ && !registered_) ApplyRegistration();
}

void TSIPvoip::KeepAliveTick() {
  keepAliveTimer_->Stop();
  if (!registered_) return;
  if (timeSource_->NowSeconds() - lastRegistration_ > kRefreshAfterSeconds) {
    AddJob(std::make_unique<TSipJobRegister>(this));
  } else if (currentJob_) {
    keepAliveTimer_->Start();
  } else {
    // A blank message: its empty CSeq method advances no counter, and SendSipMessage restarts the
    // timer for the next tick.
    SendSipMessage(TSipMsg());
  }
}

void TSIPvoip::JobFinished(TSipJob *job) {
  auto owned = [this](TSipJob *wanted) {
    return std::find_if(jobs_.begin(), jobs_.end(), [wanted](const auto &j) { return j.get() == wanted; });
  };
  // Compares pointers without touching the job, so a second report of one already removed is
  // ignored.
  if (owned(job) == jobs_.end()) return;

  if (dynamic_cast<TSipJobRegister *>(job)) {
    const bool registered = job->ResultCode == 0;
    if (registered) lastRegistration_ = timeSource_->NowSeconds();
    if (registered != registered_) {
      registered_ = registered;
      RegistrationChanged();
    }
    const int code = job->ResultCode;
    // After a 401 or 407 the timer is not armed, as the same credentials would be refused again;
    // other failures are retried.
    if (code != 0 && code != 401 && code != 407 && enabled_) ScheduleRetry();
    // The agent was switched off while the REGISTER was running. If that succeeded, this starts
    // the unregister job; if not, it closes the socket.
    if (!enabled_) ApplyRegistration();
  } else if (dynamic_cast<TSipJobRegisterOff *>(job)) {
    if (enabled_) {
      ApplyRegistration();
    } else if (jobs_.size() <= 1) {
      sipClient_->StopThread();
    }
  }

  if (OnJobFinished) OnJobFinished(job);
  if (currentJob_ == job) currentJob_ = nullptr;
  // Looked up again because ApplyRegistration or the listener may have added or removed jobs,
  // which invalidates earlier iterators.
  const auto it = owned(job);
  if (it == jobs_.end()) return;
  // Moved, not destroyed, because the job's own method may be the caller. The queued call frees it
  // after the stack has unwound.
  finished_.push_back(std::move(*it));
  jobs_.erase(it);
  QMetaObject::invokeMethod(receiver_.get(), [this] { finished_.clear(); }, Qt::QueuedConnection);
  JobRemoved();
}
