/*
 * Keeps windows and reminders blinking in step from one shared object with two timers. The alarm
 * timer runs AlarmCheck, which decides which reminders are due and when to look again; the blink
 * timer runs BlinkTick, which shows the current phase to those due and to blinking clients, then
 * flips it. The first registration creates the object, and it is freed once both lists are empty
 * and no check or tick is running. Times are compared as local wall-clock seconds.
 */
#include "messenger/UnitSyncBlinker.h"

#include <QCoreApplication>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>

#include "controls/UnitResImages.h"
#include "core/UnitErrorGuard.h"

namespace {

// GUI thread only, like the blinker itself.
std::function<QDateTime()> &ClockFunction() {
  static std::function<QDateTime()> clock;
  return clock;
}

std::unique_ptr<TSyncBlinker> &SharedBlinker() {
  static std::unique_ptr<TSyncBlinker> blinker;
  return blinker;
}

}  // namespace

// Encodes the local wall-clock reading as if it were UTC, so the number does not depend on the
// zone: 2 January 1970, 03:00 local is 86400 + 10800 = 97200 everywhere. It is not a Unix time and
// must only be compared with values made the same way.
std::int64_t LocalSecondsOf(const QDateTime &Time) {
  const QDateTime local = Time.toLocalTime();
  return QDateTime(local.date(), local.time(), QTimeZone::utc()).toSecsSinceEpoch();
}

QDateTime LocalDateTimeOf(std::int64_t Seconds) {
  const QDateTime wall = QDateTime::fromSecsSinceEpoch(Seconds, QTimeZone::utc());
  return QDateTime(wall.date(), wall.time());
}

// An empty function brings back the system clock.
void SetBlinkerClock(std::function<QDateTime()> Clock) { ClockFunction() = std::move(Clock); }

QDateTime BlinkerNow() {
  const auto &clock = ClockFunction();
  return clock ? clock() : QDateTime::currentDateTime();
}

std::int64_t BlinkerNowSeconds() { return LocalSecondsOf(BlinkerNow()); }

// ---------------------------------------------------------------------------------------
// TSyncBlinker

TSyncBlinker::TSyncBlinker()
    : blinkTimer_(std::make_unique<QTimer>()), alarmTimer_(std::make_unique<QTimer>()) {
  blinkTimer_->setInterval(kBlinkInterval);
  QObject::connect(blinkTimer_.get(), &QTimer::timeout, [this] {
    GuardBoundary("TSyncBlinker.BlinkTick", [this] { BlinkTick(); });
  });
  QObject::connect(alarmTimer_.get(), &QTimer::timeout, [this] {
    GuardBoundary("TSyncBlinker.AlarmCheck", [this] { AlarmCheck(); });
  });
  alarmImage_ = GetAlarmImageIndex(1);
  alarmTimer_->start(kFirstAlarmInterval);
}

TSyncBlinker::~TSyncBlinker() {
  // The last client may leave inside a tick of these very timers.
  blinkTimer_->stop();
  // The timer lambdas hold a bare this, so both timers must be silent before the object goes.
  alarmTimer_->stop();
  blinkTimer_.release()->deleteLater();
  alarmTimer_.release()->deleteLater();
}

TSyncBlinker *TSyncBlinker::Instance() { return SharedBlinker().get(); }

// Compares addresses only and never dereferences, so the loops below may ask about an object
// already destroyed.
bool TSyncBlinker::Contains(const IBlinkReminder *Reminder) const {
  return std::find(reminders_.begin(), reminders_.end(), Reminder) != reminders_.end();
}

bool TSyncBlinker::Contains(const TSyncWndBlink *Client) const {
  return std::find(clients_.begin(), clients_.end(), Client) != clients_.end();
}

// The reminder must be ready for calls: its time is read here, and SetDue may come before this
// returns.
void TSyncBlinker::RegisterReminder(IBlinkReminder *Reminder) {
  if (!Reminder) return;
  auto &shared = SharedBlinker();
  if (!shared) shared.reset(new TSyncBlinker);
  if (shared->Contains(Reminder)) return;
  shared->reminders_.push_back(Reminder);
  // Its time may have been set before it joined; waiting for the next check could then
  // miss it for good when no alarm is armed.
  if (Reminder->ReminderTime() != 0) shared->AlarmCheck();
}

void TSyncBlinker::UnregisterReminder(IBlinkReminder *Reminder) {
  TSyncBlinker *blinker = Instance();
  if (!blinker) return;
  std::erase(blinker->reminders_, Reminder);
  FreeWhenEmpty();
}

void TSyncBlinker::RegisterClient(TSyncWndBlink *Client) {
  if (!Client) return;
  auto &shared = SharedBlinker();
  if (!shared) shared.reset(new TSyncBlinker);
  if (shared->Contains(Client)) return;
  shared->clients_.push_back(Client);
  if (Client->Blinking()) shared->StartBlinking();
}

// Leaves the blink timer alone; if nothing else blinks, the next tick does not restart it.
void TSyncBlinker::UnregisterClient(TSyncWndBlink *Client) {
  TSyncBlinker *blinker = Instance();
  if (!blinker) return;
  std::erase(blinker->clients_, Client);
  FreeWhenEmpty();
}

void TSyncBlinker::FreeWhenEmpty() {
  auto &shared = SharedBlinker();
  // A nonzero busy_ means a check or tick is still on the stack, and its scope guard calls here
  // again. After the reset the object is gone, so callers must not touch its members.
  if (shared && shared->busy_ == 0 && shared->reminders_.empty() && shared->clients_.empty())
    shared.reset();
}

void TSyncBlinker::CheckAlarms() {
  if (TSyncBlinker *blinker = Instance()) blinker->AlarmCheck();
}

void TSyncBlinker::StartBlinking() {
  // A running timer keeps its phase, so a newcomer falls in step with the others.
  if (blinkTimer_->isActive()) return;
  phase_ = true;
  blinkTimer_->start();
}

void TSyncBlinker::AlarmCheck() {
  ++busy_;
  const TScopeExit done([this] {
    --busy_;
    FreeWhenEmpty();
  });
  alarmTimer_->stop();
  const std::int64_t now = BlinkerNowSeconds();
  std::int64_t next = 0;
  int count = 0;
  // Walks a copy, as callbacks may register or unregister; Contains then skips those that left
  // meanwhile.
  for (IBlinkReminder *reminder : std::vector<IBlinkReminder *>(reminders_)) {
    if (!Contains(reminder)) continue;
    const std::int64_t time = reminder->ReminderTime();
    const bool due = time != 0 && now >= time;
    reminder->SetDue(due);
    if (due) {
      ++count;
      continue;
    }
    // Keeps the earliest time still ahead; zero means none, and then the alarm timer stays
    // stopped.
    if (time > now && (next == 0 || time < next)) next = time;
    reminder->ResetAlarmIcon();
  }
  count += static_cast<int>(
      std::count_if(clients_.begin(), clients_.end(), [](auto *c) { return c->Blinking(); }));
  if (count > 0)
    StartBlinking();
  else
    blinkTimer_->stop();
  if (next > now) {
    // A reminder 5 seconds ahead gives 6000 ms; the extra second helps the check land after the
    // time, not just short of it. Longer waits are capped, and each early check arms the next. The
    // 64-bit sum matters: 30 days is 2,592,000,000 ms, too much for an int.
    const std::int64_t interval = (next - now) * 1000 + 1000;
    alarmTimer_->start(static_cast<int>(std::min(interval, kMaxAlarmInterval)));
  }
}

void TSyncBlinker::BlinkTick() {
  ++busy_;
  const TScopeExit done([this] {
    --busy_;
    FreeWhenEmpty();
  });
  blinkTimer_->stop();
  int count = 0;
  for (IBlinkReminder *reminder : std::vector<IBlinkReminder *>(reminders_)) {
    if (!Contains(reminder) || !reminder->Due()) continue;
    reminder->ShowAlarmPhase(phase_, alarmImage_);
    ++count;
  }
  const std::int64_t now = BlinkerNowSeconds();
  const std::vector<TSyncWndBlink *> clients(clients_);
  // Clients are served newest first.
  for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
    if (!Contains(*it) || !(*it)->Blinking()) continue;
    ++count;
    (*it)->Tick(phase_, now);
  }
  phase_ = !phase_;
  // Restarted only while something blinks, so the interval counts from the end of the tick.
  if (count > 0) blinkTimer_->start();
}

// ---------------------------------------------------------------------------------------
// TSyncWndBlink

TSyncWndBlink::TSyncWndBlink(QObject *Window) : window_(Window) {}

// Leaves the blinker's list, which would otherwise keep a dangling pointer.
TSyncWndBlink::~TSyncWndBlink() { SetBlinking(false); }

bool TSyncWndBlink::SetBlinking(bool Value) {
  if (Value == blinking_) return true;
  // Refuses to start when there is nobody to tell.
  if (Value && !window_ && !OnBlink) return false;
  // Set before registering, because RegisterClient starts the timer only if Blinking() is already
  // true.
  blinking_ = Value;
  if (Value)
    TSyncBlinker::RegisterClient(this);
  else
    TSyncBlinker::UnregisterClient(this);
  return true;
}

void TSyncWndBlink::Tick(bool Phase, std::int64_t Now) {
  phase_ = Phase ? 1 : 0;
  if (OnBlink) {
    // The callback takes precedence over the window and finds phase_ already updated.
    OnBlink(this);
  } else if (window_) {
    // Qt's event queue takes ownership of the event. Only the low 32 bits of the time travel, read
    // as unsigned.
    QCoreApplication::postEvent(
        window_, new TBlinkEvent(static_cast<std::intptr_t>(static_cast<std::uint32_t>(Now)),
                                 phase_));
  } else {
    // With no target left the client drops out in mid-tick, which BlinkTick's copy of the list
    // allows.
    SetBlinking(false);
  }
}
