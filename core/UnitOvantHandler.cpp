// The bus is an ordinary QObject on the GUI thread: a posted event is a QEvent queued to
// it, which Qt's event loop delivers there, and its hour timer is a QTimer. The one bus
// lives in a slot of this unit; only posting reads that slot from other threads.
#include "core/UnitOvantHandler.h"

#include "core/UnitErrorGuard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <mutex>

namespace {

struct BusSlot {
  std::mutex Lock;  // guards Bus: PostAppEvent reads it from any thread
  std::unique_ptr<TOvantHandler> Bus;
  // A bus freed while one of its deliveries still runs waits here until that ends.
  std::vector<std::unique_ptr<TOvantHandler>> Released;
};

BusSlot &Slot() {
  static BusSlot slot;
  return slot;
}

TOvantHandler *CurrentBus() {
  BusSlot &slot = Slot();
  const std::lock_guard lock(slot.Lock);
  return slot.Bus.get();
}

std::function<QDateTime()> &ClockSetting() {
  static std::function<QDateTime()> clock;
  return clock;
}

QDateTime CurrentTime() {
  const auto &clock = ClockSetting();
  return clock ? clock() : QDateTime::currentDateTime();
}

// The local wall-clock reading as if it were UTC: hour arithmetic and "Unix seconds of
// local time" both work on what the clock shows, whatever the zone's offset.
QDateTime WallClock(const QDateTime &Time) {
  const QDateTime local = Time.toLocalTime();
  return QDateTime(local.date(), local.time(), Qt::UTC);
}

std::uint32_t LocalUnixSeconds(const QDateTime &Time) {
  return static_cast<std::uint32_t>(WallClock(Time).toSecsSinceEpoch());
}

const QEvent::Type kPostedAppEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class TPostedAppEvent : public QEvent {
 public:
  explicit TPostedAppEvent(const TMessage &Message) : QEvent(kPostedAppEvent), Message(Message) {}
  TMessage Message;
};

}  // namespace

// Keeps the bus alive and its listener positions fixed while a delivery runs; the
// outermost scope compacts the list, or frees a bus released meanwhile.
class TOvantHandler::DeliveryScope {
 public:
  explicit DeliveryScope(TOvantHandler &Bus) : bus_(Bus) { ++bus_.deliveryDepth_; }
  DeliveryScope(const DeliveryScope &) = delete;
  DeliveryScope &operator=(const DeliveryScope &) = delete;
  ~DeliveryScope() {
    if (--bus_.deliveryDepth_ > 0) return;
    if (bus_.released_) {
      auto &released = Slot().Released;
      const auto it = std::find_if(released.begin(), released.end(),
                                   [this](const auto &bus) { return bus.get() == &bus_; });
      if (it != released.end()) released.erase(it);  // frees the bus: touch nothing after
      return;
    }
    if (bus_.hasClearedSlots_) {
      std::erase(bus_.listeners_, nullptr);
      bus_.hasClearedSlots_ = false;
    }
  }

 private:
  TOvantHandler &bus_;
};

std::intptr_t SendAppEvent(std::uint32_t Msg, std::intptr_t WParam, std::intptr_t LParam,
                           TEventData Data) {
  return TOvantHandler::Send(TMessage{Msg, WParam, LParam, 0, Data}, false);
}

std::intptr_t SendAppEventUntilHandled(std::uint32_t Msg, std::intptr_t WParam,
                                       std::intptr_t LParam, TEventData Data) {
  return TOvantHandler::Send(TMessage{Msg, WParam, LParam, 0, Data}, true);
}

bool PostAppEvent(std::uint32_t Msg, std::intptr_t WParam, std::intptr_t LParam) {
  BusSlot &slot = Slot();
  // Held across the post so that the bus cannot be freed between the read and the post.
  const std::lock_guard lock(slot.Lock);
  if (!slot.Bus || !QCoreApplication::instance()) return false;
  QCoreApplication::postEvent(slot.Bus.get(),
                              new TPostedAppEvent(TMessage{Msg, WParam, LParam, 0, {}}));
  return true;
}

void SetAppEventClock(std::function<QDateTime()> Clock) {
  ClockSetting() = std::move(Clock);
}

std::uint32_t ClockInterval(std::uint32_t Now, std::uint32_t Next) {
  if (Now >= Next) return 59000;
  const std::uint32_t d = Next - Now;
  return d <= 7200 ? (d + 1) * 1000 : 7200000;
}

std::int64_t HourTickInterval(const QDateTime &Now) {
  const QDateTime wall = WallClock(Now);
  const QDateTime nextHour =
      QDateTime(wall.date(), QTime(wall.time().hour(), 0), Qt::UTC).addSecs(3600);
  return (nextHour.toSecsSinceEpoch() + 5 - wall.toSecsSinceEpoch()) * 1000;
}

int HourTickDayFlag(const QDateTime &Now, const QDateTime &LastTick) {
  return WallClock(Now).addSecs(-6 * 3600).date() != WallClock(LastTick).date() ? 1 : 0;
}

// --- TOvantHandler ---

std::intptr_t TOvantHandler::Send(TMessage Message, bool UntilHandled) {
  TOvantHandler *bus = CurrentBus();
  if (!bus) return 0;
  Q_ASSERT(QThread::currentThread() == bus->thread());
  if (UntilHandled) {
    bus->BroadcastUntilHandled(nullptr, Message);
  } else {
    bus->Broadcast(nullptr, Message);
  }
  return Message.Result;
}

TOvantHandler::TOvantHandler() : hourTimer_(std::make_unique<QTimer>()) {
  QObject::connect(hourTimer_.get(), &QTimer::timeout, this,
                   [this] { HourTimerTick(hourTimer_.get()); });
  // The unit's finalisation: free a bus still held when the application object goes,
  // while its event dispatcher still exists for the timers.
  qRemovePostRoutine(&TOvantHandler::Finalize);
  qAddPostRoutine(&TOvantHandler::Finalize);
  lastTickTime_ = CurrentTime();
  HourTimerTick(hourTimer_.get());
}

TOvantHandler::~TOvantHandler() {
  for (TOvantEvents *listener : listeners_) {
    if (listener) listener->handler_ = nullptr;
  }
}

void TOvantHandler::Finalize() {
  if (TOvantHandler *bus = CurrentBus()) bus->Release();
}

void TOvantHandler::Release() {
  std::unique_ptr<TOvantHandler> self;
  {
    BusSlot &slot = Slot();
    const std::lock_guard lock(slot.Lock);
    if (slot.Bus.get() == this) self = std::move(slot.Bus);
  }
  hourTimer_->stop();
  for (TOvantEvents *&listener : listeners_) {
    if (listener) listener->handler_ = nullptr;
    listener = nullptr;  // a delivery still running calls no one further
  }
  if (deliveryDepth_ > 0) {
    released_ = true;
    if (self) Slot().Released.push_back(std::move(self));
  }
}

void TOvantHandler::AddListener(TOvantEvents *Listener) {
  listeners_.push_back(Listener);
}

void TOvantHandler::RemoveListener(TOvantEvents *Listener) {
  for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it) {
    if (*it != Listener) continue;
    *it = nullptr;
    hasClearedSlots_ = true;
  }
  if (deliveryDepth_ == 0 && hasClearedSlots_) {
    std::erase(listeners_, nullptr);
    hasClearedSlots_ = false;
  }
}

void TOvantHandler::Broadcast(QObject *Sender, TMessage &Message) {
  Deliver(Sender, Message, false);
}

void TOvantHandler::BroadcastUntilHandled(QObject *Sender, TMessage &Message) {
  Deliver(Sender, Message, true);
}

void TOvantHandler::Deliver(QObject *Sender, TMessage &Message, bool UntilHandled) {
  const DeliveryScope scope(*this);
  const std::intptr_t start = Message.Result;
  // Listeners added during the delivery lie past the count taken here.
  const std::size_t count = listeners_.size();
  for (std::size_t i = 0; i < count && i < listeners_.size(); ++i) {
    TOvantEvents *listener = listeners_[i];
    if (!listener) continue;
    // A failing listener never reaches the raiser nor stops the others; its Result
    // does not count as handled. The listener is not named to the log: it may have
    // freed itself before it raised.
    if (!GuardBoundary("TOvantHandler.Deliver", [&] { listener->DoEvent(Sender, Message); }))
      continue;
    if (UntilHandled && Message.Result != start) break;
  }
}

std::intptr_t TOvantHandler::RaiseEvent(std::uint32_t Msg, std::intptr_t WParam,
                                        std::intptr_t LParam) {
  TMessage message{Msg, WParam, LParam, 0, {}};
  Broadcast(this, message);
  return message.Result;
}

bool TOvantHandler::event(QEvent *Event) {
  if (Event->type() != kPostedAppEvent) return QObject::event(Event);
  BusWndProc(static_cast<TPostedAppEvent *>(Event)->Message);
  return true;  // the bus may be gone by now
}

void TOvantHandler::BusWndProc(TMessage &Message) {
  if (released_) return;
  if (Message.Msg < AppEventRangeFirst || Message.Msg > AppEventRangeLast) return;
  GuardBoundary("TOvantHandler.BusWndProc", [&] { Broadcast(nullptr, Message); });
}

void TOvantHandler::HourTimerTick(QObject *Sender) {
  if (Sender != hourTimer_.get() || released_) return;
  const DeliveryScope scope(*this);
  const QDateTime now = CurrentTime();
  hourTimer_->setInterval(static_cast<int>(HourTickInterval(now)));
  const int dayFlag = HourTickDayFlag(now, lastTickTime_);
  // Not on the run at construction, which only arms the timer.
  if (hourTimer_->isActive()) RaiseEvent(evHourTick, WallClock(now).time().hour(), dayFlag);
  if (released_) return;
  hourTimer_->start();
  lastTickTime_ = now;
}

// --- TOvantEvents ---

TOvantEvents::TOvantEvents(QObject *Owner) : QObject(Owner) {
  handler_ = AttachHandler(this);
}

TOvantEvents::~TOvantEvents() {
  if (handler_) DetachHandler(this);
}

TOvantHandler *TOvantEvents::AttachHandler(QObject *Caller) {
  BusSlot &slot = Slot();
  TOvantHandler *bus = CurrentBus();
  if (!bus) {
    Q_ASSERT(!QCoreApplication::instance() ||
             QThread::currentThread() == QCoreApplication::instance()->thread());
    std::unique_ptr<TOvantHandler> created(new TOvantHandler);
    bus = created.get();
    const std::lock_guard lock(slot.Lock);
    slot.Bus = std::move(created);
  }
  ++bus->refCount_;
  if (auto *listener = dynamic_cast<TOvantEvents *>(Caller)) bus->AddListener(listener);
  return bus;
}

void TOvantEvents::DetachHandler(QObject *Caller) {
  // Runs in destructors of the listeners: nothing may escape from it.
  GuardBoundary("TOvantEvents.DetachHandler", [Caller] {
    TOvantHandler *bus = CurrentBus();
    if (!bus) return;
    --bus->refCount_;
    if (auto *listener = dynamic_cast<TOvantEvents *>(Caller)) {
      bus->RemoveListener(listener);
      listener->handler_ = nullptr;
    }
    if (bus->refCount_ <= 0) bus->Release();
  });
}

std::intptr_t TOvantEvents::SendEvent(std::uint32_t Msg, std::intptr_t WParam,
                                      std::intptr_t LParam, TEventData Data) {
  TMessage message{Msg, WParam, LParam, 0, Data};
  DoEvent(this, message);
  return message.Result;
}

void TOvantEvents::DoEvent(QObject *Sender, TMessage &Message) {
  if (OnEvent) OnEvent(Sender, Message);
}

// --- TOvantEventsEx ---

struct TOvantEventsEx::KeyedTimer {
  int Key;
  std::unique_ptr<QTimer> Timer;
};

TOvantEventsEx::TOvantEventsEx(QObject *Owner) : TOvantEvents(Owner) {}

TOvantEventsEx::~TOvantEventsEx() = default;

QTimer *TOvantEventsEx::FindTimer(int Key, bool Create) {
  if (timers_) {
    for (const KeyedTimer &keyed : *timers_) {
      if (keyed.Key == Key) return keyed.Timer.get();
    }
  }
  if (!Create) return nullptr;
  if (!timers_) timers_ = std::make_unique<std::vector<KeyedTimer>>();
  auto timer = std::make_unique<QTimer>();
  QObject::connect(timer.get(), &QTimer::timeout, this, [this, Key] { TimerFired(Key); });
  timers_->push_back(KeyedTimer{Key, std::move(timer)});
  return timers_->back().Timer.get();
}

void TOvantEventsEx::StartTimer(int Key, int Interval) {
  QTimer *timer = FindTimer(Key, true);
  timer->stop();
  timer->setInterval(Interval);
  timer->start();
}

void TOvantEventsEx::StopTimer(int Key) {
  if (QTimer *timer = FindTimer(Key, false)) timer->stop();
}

void TOvantEventsEx::StartClockTimer(int Seconds) {
  StartTimer(0, Seconds * 1000 + 500);
}

void TOvantEventsEx::StopClockTimer() {
  StopTimer(0);
}

void TOvantEventsEx::TimerFired(int Key) {
  GuardBoundary("TOvantEventsEx.TimerFired", [this, Key] {
    QTimer *timer = FindTimer(Key, false);
    if (!timer) return;
    timer->stop();
    // A handler may free this listener (a window closing itself on its timer).
    const QPointer<TOvantEventsEx> alive(this);
    if (Key != 0) {
      const std::intptr_t answer = SendEvent(evTimerTick, Key, 0);
      if (!alive) return;
      if (answer == 1) {
        timer->start();
      } else if (answer > 1) {
        timer->setInterval(static_cast<int>(std::min<std::intptr_t>(answer, INT_MAX)));
        timer->start();
      }
      return;
    }
    const std::uint32_t now = LocalUnixSeconds(CurrentTime());
    const auto next = static_cast<std::uint32_t>(SendEvent(evQueryNextAlarm, now, 0));
    if (!alive) return;
    if (next > now) {
      timer->setInterval(static_cast<int>(ClockInterval(now, next)));
      timer->start();
    }
  });
}
