/*
 * Keeps the user online under a wanted status key and brings the client back after a failure. A
 * key is sent as a status job; its completion decides between online, failed, and sending again
 * because the key changed meanwhile. Failures and lost connections meet in ScheduleReconnect, and
 * the retry is started by a timer or by the network check, whichever comes first. Subscribers are
 * started a while after going online, reset on going offline, and offered pushed messages in the
 * order they were added. An empty wanted key means offline on request and stops the cycle.
 */
#include "connection/UnitOnlineClient.h"

#include <algorithm>

#include "connection/UnitIdBaseClient.h"
#include "connection/UnitInternetCheck.h"
#include "connection/UnitOnlineSubscriber.h"
#include "connection/UnitOvantProtocol.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitStrUtils.h"

namespace {

// Server answers after which trying again cannot help: wrong password, the user works
// elsewhere, no right to go online, an outdated program.
bool EndsTheCycle(TErrorSource kind, std::int32_t code) {
  // The codes count only when the server sent them; code 11 from another source is still retried.
  return kind == esServer && (code == 11 || code == 17 || code == 44 || code == 45 || code == 50);
}

}  // namespace

TOnlineClient::TOnlineClient(QObject *owner)
    : TNembCClient(owner), checker_(std::make_unique<TInternetCheck>()) {
  reconnectTimer_.setSingleShot(true);
  subscriberTimer_.setSingleShot(true);
  connect(&reconnectTimer_, &QTimer::timeout, this, [this] { Reconnect(); });
  connect(&subscriberTimer_, &QTimer::timeout, this, [this] { StartScrObjects(); });
  checker_->OnConnected = [this](TInternetCheck *) { Reconnect(); };
}

TOnlineClient::~TOnlineClient() {
  // Set first: GoOffline and ForgetScrObject then return at once, so a watcher that deregisters
  // during the loop below cannot change the list being walked.
  destroying_ = true;
  checker_.reset();
  reconnectTimer_.stop();
  subscriberTimer_.stop();
  for (TOnlineSubscriber *watcher : watchers_) watcher->ClientGone();
  watchers_.clear();
  subscribers_.clear();
}

void TOnlineClient::Post(std::uint32_t event, std::intptr_t wParam, std::intptr_t lParam) const {
  PostAppEvent(event, wParam, lParam);
}

void TOnlineClient::SetState(std::uint8_t state) {
  if (state == state_) return;
  state_ = state;
  Post(evConnectionStateChanged, UserId(), 0);
}

// --- status -------------------------------------------------------------------

void TOnlineClient::SetOnlineKey(const QString &key) {
  // The same key is sent again if the client is neither online nor on its way, so setting it once
  // more after a failure starts a new attempt.
  if (key == wantedKey_ && HasState(kOnlineOnline | kOnlineGoingOnline)) return;
  wantedKey_ = key;
  SetLastError(esNone, 0);
  if (key.isEmpty()) {
    Disconnect();
    return;
  }
  // A status job is already under way or due. Only the wanted key changes: with "A" in flight and
  // "B" set now, StatusJobDone sees the difference and sends "B".
  if (HasState(kOnlineGoingOnline | kOnlineReconnecting)) return;
  RaiseState(IsOnline() ? kOnlineStatusChange : kOnlineGoingOnline);
  // False means no job was queued, so no completion will come to clear these bits.
  if (!SendStatus()) DropState(kOnlineGoingOnline | kOnlineStatusChange);
}

void TOnlineClient::ChangeOnlineKey(const QString &key) {
  if (IsOnline()) {
    SetOnlineKey(key);
  } else {
    // Offline, the key is only remembered for the next attempt.
    wantedKey_ = key;
  }
}

QString TOnlineClient::GetOnlineKey() const {
  return IsOnline() ? wantedKey_ : QString();
}

bool TOnlineClient::SendStatus() {
  if (wantedKey_.isEmpty() || UserId() == kDemoUserId) return false;
  Post(evConnectionStateChanged, UserId(), 0);
  // The completion gets the key as wanted now, not sentKey_, which is handed to OnGetStatusText
  // for the text to send. Otherwise a changed text would look like a changed key.
  const QString key = wantedKey_;
  sentKey_ = key;
  if (HasState(kOnlineGoingOnline | kOnlineReconnecting) && OnGoingOnline) OnGoingOnline(this);
  if (OnGetStatusText) OnGetStatusText(this, sentKey_);
  return SendNemb(
      0, 0, UserId(), MakeMsgType(0, mbStatus), WideToAnsi1251(sentKey_), 0,
      [this, key](TIdJob *job) { StatusJobDone(job, key); }, QStringLiteral("status"));
}

// Sends the current key once more from a local copy, with the default completion: the outcome does
// not pass through StatusJobDone and so leaves the online state alone.
void TOnlineClient::ResendStatus() {
  if (wantedKey_.isEmpty() || UserId() == kDemoUserId) return;
  QString text = wantedKey_;
  if (OnGetStatusText) OnGetStatusText(this, text);
  SendNemb(0, 0, UserId(), MakeMsgType(0, mbStatus), WideToAnsi1251(text), 0, DefaultSendDone,
           QStringLiteral("status"));
}

void TOnlineClient::StatusJobDone(TIdJob *job, const QString &key) {
  // Read before any bit changes; it later decides between going online and merely changing status,
  // and which failure event is posted.
  const bool wasOnline = IsOnline();
  if (job->Failed()) {
    if (wasOnline) GoOffline();
    DropState(kOnlineGoingOnline | kOnlineReconnecting | kOnlineOnline | kOnlineStatusChange);
    RaiseState(kOnlineFailed);
    if (autoReconnect_) {
      ScheduleReconnect(wasOnline, job->ErrorKind(), reconnectIntervalMs_, job->ErrorCode(),
                        job->ErrorText());
      // Becomes active only if the system reports no network; it then calls Reconnect as soon as
      // there is one, without waiting for the timer.
      checker_->SetActive(true);
    }
  } else {
    DropState(kOnlineGoingOnline | kOnlineReconnecting | kOnlineFailed);
    if (!wantedKey_.isEmpty()) {
      if (!wasOnline) WentOnline();
      RaiseState(kOnlineOnline);
      DropState(kOnlineStatusChange);
    } else {
      // The user went offline while the job was on its way.
      DropState(kOnlineStatusChange);
      if (wasOnline) GoOffline();
    }
    // The key this job carried is confirmed; a key wanted since goes out now.
    if (key == wantedKey_) {
      Post(evOwnStatusChanged, UserId(), 0);
    } else if (!wantedKey_.isEmpty()) {
      RaiseState(kOnlineStatusChange);
      if (!SendStatus()) DropState(kOnlineStatusChange);
    }
  }
  SetKeepAliveWanted(!job->Failed() && !wantedKey_.isEmpty());
  Post(evConnectionStateChanged, UserId(), 0);
}

// --- online and offline --------------------------------------------------------------

void TOnlineClient::GoOffline() {
  if (destroying_) return;
  DropState(kOnlineOnline);
  SetWebID(0);
  Post(evWentOffline, UserId(), 0);
  // Works on a copy, so a Reset that adds or removes subscribers does not disturb the loop.
  const std::vector<TOnlineSubscriber *> subscribers = subscribers_;
  // One failing subscriber must not keep the others online.
  for (TOnlineSubscriber *subscriber : subscribers)
    GuardBoundary("TOnlineClient.GoOffline", [subscriber] { subscriber->Reset(); });
}

void TOnlineClient::WentOnline() {
  Post(evWentOnline, UserId(), 0);
  subscriberTimer_.start(Intervals.StartSubscribersMs);
}

void TOnlineClient::StartScrObjects() {
  subscriberTimer_.stop();
  // The connection may have been lost during the delay, as GoOffline does not stop this timer.
  if (!IsOnline()) return;
  const std::vector<TOnlineSubscriber *> subscribers = subscribers_;
  for (TOnlineSubscriber *subscriber : subscribers) subscriber->Start();
}

void TOnlineClient::ScheduleReconnect(bool wasOnline, TErrorSource kind, int interval,
                                      std::int32_t code, const QString &text) {
  reconnectTimer_.stop();
  // Failures without a code of their own (esNone) differ by their text only.
  const bool news = kind != LastErrorKind() || code != LastErrorCode() ||
                    (kind == esNone && text != LastErrorText());
  // A failure that repeats is posted once: three refusals in a row with the same kind and code
  // give one event. Code 0 posts none. The comparison must come before SetLastError overwrites the
  // previous failure.
  if (code != 0 && news) Post(wasOnline ? evConnectionLost : evGoOnlineFailed, kind, code);
  SetLastError(kind, code, text);
  if (EndsTheCycle(kind, code)) {
    // Without a wanted key SendStatus refuses, so a later Reconnect sends nothing either.
    wantedKey_.clear();
    return;
  }
  reconnectTimer_.start(interval);
}

// Reached from the timer and from the network check; each call switches both off, so one failure
// does not lead to two attempts. Without kOnlineFailed nothing is sent.
void TOnlineClient::Reconnect() {
  checker_->SetActive(false);
  if (!IsOnline() && HasState(kOnlineFailed)) {
    RaiseState(kOnlineReconnecting);
    if (!SendStatus()) DropState(kOnlineReconnecting);
  }
  reconnectTimer_.stop();
}

void TOnlineClient::MarkFailed() {
  // One SetState call for all three bits, so at most one state event is posted.
  SetState(static_cast<std::uint8_t>((state_ & ~(kOnlineGoingOnline | kOnlineReconnecting)) |
                                     kOnlineFailed));
}

// --- the container's reports, on the GUI thread -------------------------------------

void TOnlineClient::ClientDisconnected(TIdBaseClient *client) {
  TNembCClient::ClientDisconnected(client);
  // Losing one connection matters only when no active one is left. Code 0 means that no loss event
  // is posted from here.
  if (IsOnline() && !ActiveClient()) {
    MarkFailed();
    GoOffline();
    ScheduleReconnect(true, esNone, Intervals.AfterLossMs, 0);
  }
}

void TOnlineClient::ClientError(TIdBaseClient *client, TErrorSource kind, std::int32_t code) {
  TNembCClient::ClientError(client, kind, code);
  if (ActiveClient()) return;
  const QString text = GetJobErrorText(kind, code, client ? client->LastFailureText() : QString());
  if (IsOnline()) {
    MarkFailed();
    GoOffline();
    // While other attempts are still connecting, a failed one is passed over; the last to fail
    // marks the client failed and schedules the retry.
    ScheduleReconnect(true, kind, Intervals.AfterLossMs, code, text);
  } else if (!Connecting()) {
    MarkFailed();
    ScheduleReconnect(false, kind, Intervals.AfterFailureMs, code, text);
  }
}

void TOnlineClient::Disconnect() {
  wantedKey_.clear();
  // The wanted key is already empty here, and the reports arriving during the shutdown may still
  // schedule a retry; that is why the timer and the check are stopped after the base class is
  // done.
  SetState(state_ | kOnlineDisconnecting);
  // Offline on request whatever the connections do on their way out.
  GuardBoundary("TOnlineClient.Disconnect", [this] { TNembCClient::Disconnect(); });
  // The container's report may have taken the client offline already.
  if (IsOnline()) GoOffline();
  // Offline on request: nothing is to come back by itself.
  reconnectTimer_.stop();
  checker_->SetActive(false);
  SetState(0);
  SetKeepAliveWanted(false);
}

void TOnlineClient::DispatchPushedMessage(std::unique_ptr<TRNembJob> &job) {
  const std::vector<TOnlineSubscriber *> subscribers = subscribers_;
  for (TOnlineSubscriber *subscriber : subscribers) {
    if (!subscriber->AcceptsMessageType(job->MessageType)) continue;
    const TPushOutcome outcome = subscriber->ReceivePushedMessage(std::move(job));
    // Only a kept job leaves the pointer; one that is gone all the same is not offered on.
    Q_ASSERT((outcome == TPushOutcome::Kept) == !job);
    // Goes on to the next subscriber only if this one declined and the job is still here; a job
    // nobody takes ends up with the base class.
    if (outcome != TPushOutcome::NotMine || !job) return;
  }
  TNembCClient::DispatchPushedMessage(job);
}

// --- settings and subscribers ------------------------------------------------------------

void TOnlineClient::SetReconnectInterval(int seconds) {
  // Compared in whole seconds: 2500 ms stays as it is when 2 is set. A running timer is not
  // changed, and lost connections use Intervals instead.
  if (seconds != reconnectIntervalMs_ / 1000) reconnectIntervalMs_ = seconds * 1000;
}

void TOnlineClient::SetWebID(std::int32_t id) {
  if (id == webId_) return;
  webId_ = id;
  Post(evVoiceIdChanged, id, 0);
}

void TOnlineClient::AddScrObject(TOnlineSubscriber *subscriber) {
  // Adding twice has no effect, so a subscriber is not started or reset twice. The pointer is not
  // owned.
  if (std::find(subscribers_.begin(), subscribers_.end(), subscriber) == subscribers_.end()) {
    subscribers_.push_back(subscriber);
  }
}

void TOnlineClient::RemoveScrObject(TOnlineSubscriber *subscriber) {
  std::erase(subscribers_, subscriber);
}

void TOnlineClient::ClearScrObjects() {
  // The watchers stay registered and are still told when the client goes away.
  subscribers_.clear();
}

void TOnlineClient::WatchScrObject(TOnlineSubscriber *subscriber) {
  if (std::find(watchers_.begin(), watchers_.end(), subscriber) == watchers_.end()) {
    watchers_.push_back(subscriber);
  }
}

void TOnlineClient::ForgetScrObject(TOnlineSubscriber *subscriber) {
  // The destructor is walking watchers_ at that point and clears both lists itself.
  if (destroying_) return;
  std::erase(watchers_, subscriber);
  std::erase(subscribers_, subscriber);
}
