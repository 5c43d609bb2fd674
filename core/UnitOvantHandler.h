// TOvantHandler, TOvantEvents and TOvantEventsEx, the application event bus: numbered
// events carried between windows and services that do not know each other, delivered at
// once, until handled, or later on the GUI thread. One process-wide bus exists while
// any listener or holder does; it also ticks hourly.
#pragma once

#include <QDateTime>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

class QTimer;
class TOvantEvents;

// The one object an event carries beyond its two integers (a link's text, a stored
// object, the menu to fill), not owned and valid for the delivery only. The receiver
// takes it back as the type it was sent as: As<T>() gives nullptr for any other type or
// for a const object asked for as mutable, so a wrong guess is a miss, never a bad cast.
class TEventData {
 public:
  TEventData() = default;
  template <class T>
  static TEventData Of(T &object) {
    return TEventData(const_cast<void *>(static_cast<const void *>(&object)), typeid(TTag<T>));
  }
  template <class T>
  T *As() const {
    if (object_ && (*type_ == typeid(TTag<T>) || *type_ == typeid(TTag<std::remove_const_t<T>>)))
      return static_cast<T *>(object_);
    return nullptr;
  }
  bool Empty() const { return object_ == nullptr; }

 private:
  template <class T> struct TTag {};
  TEventData(void *object, const std::type_info &type) : object_(object), type_(&type) {}
  void *object_ = nullptr;
  const std::type_info *type_ = nullptr;
};

// One raise of an event. WParam and LParam carry integers (ids, kinds, flags) as the
// event's row says; an object goes in Data.
struct TMessage {
  std::uint32_t Msg = 0;
  std::intptr_t WParam = 0;
  std::intptr_t LParam = 0;
  std::intptr_t Result = 0;
  TEventData Data;
};

// Delivered only to the listener whose keyed timer fired.
inline constexpr std::uint32_t evTimerTick = 275;
inline constexpr std::uint32_t evQueryNextAlarm = 3164;

inline constexpr std::uint32_t evUserChanging = 3024;
inline constexpr std::uint32_t evUserDatabaseOpened = 3025;
inline constexpr std::uint32_t evRightsChanged = 3029;
inline constexpr std::uint32_t evQueryCloseAll = 3033;
inline constexpr std::uint32_t evAllClosed = 3034;
inline constexpr std::uint32_t evMessagesChanged = 3036;
inline constexpr std::uint32_t evCatalogStoreChanged = 3042;
inline constexpr std::uint32_t evSettingsCatalogChanged = 3046;
inline constexpr std::uint32_t evElementStateChanged = 3049;
inline constexpr std::uint32_t evCatalogElementsChanged = 3050;
inline constexpr std::uint32_t evOwnStatusChanged = 3065;
inline constexpr std::uint32_t evWentOnline = 3066;
inline constexpr std::uint32_t evWentOffline = 3067;
inline constexpr std::uint32_t evConnectionStateChanged = 3068;
inline constexpr std::uint32_t evConnectionLost = 3069;
inline constexpr std::uint32_t evGoOnlineFailed = 3070;
inline constexpr std::uint32_t evOnlineObjLoaded = 3072;
inline constexpr std::uint32_t evOnlineObjReset = 3073;
inline constexpr std::uint32_t evOnlineObjChanged = 3074;
inline constexpr std::uint32_t evOnlineObjUnchanged = 3075;
inline constexpr std::uint32_t evOnlineObjsFetched = 3076;
inline constexpr std::uint32_t evVoiceIdChanged = 3084;
inline constexpr std::uint32_t evTelephonyDeviceChanged = 3104;
inline constexpr std::uint32_t evGoingOffline = 3124;
inline constexpr std::uint32_t evOptionsApplied = 4124;
inline constexpr std::uint32_t evCallHistoryChanged = 4224;
inline constexpr std::uint32_t evQueryAttentionLevel = 6024;
inline constexpr std::uint32_t evOpenAttentionItems = 6025;
inline constexpr std::uint32_t evLinkClicked = 6026;
inline constexpr std::uint32_t evInformerClicked = 6029;
inline constexpr std::uint32_t evInformerChanged = 6030;
inline constexpr std::uint32_t evHourTick = 6031;
inline constexpr std::uint32_t evFillHotMenu = 6034;

// AppEventRange: only posted numbers inside it reach the listeners.
inline constexpr std::uint32_t AppEventRangeFirst = 3023;
inline constexpr std::uint32_t AppEventRangeLast = 7024;

// Synchronous to every listener; the Result the last handler left, 0 without a bus.
std::intptr_t SendAppEvent(std::uint32_t Msg, std::intptr_t WParam, std::intptr_t LParam,
                           TEventData Data = {});
// As SendAppEvent, but stops at the first listener that changes Result.
std::intptr_t SendAppEventUntilHandled(std::uint32_t Msg, std::intptr_t WParam,
                                       std::intptr_t LParam, TEventData Data = {});
// Queued for delivery on the bus's (GUI) thread; callable from any thread. False when
// there is no bus. Integers only: an object could be gone by the delivery.
bool PostAppEvent(std::uint32_t Msg, std::intptr_t WParam, std::intptr_t LParam);

// The clock the bus reads for its hourly tick and the listeners' clock timers, as local
// date and time; an empty function restores the system clock.
void SetAppEventClock(std::function<QDateTime()> Clock);

// The clock timer's next wake-up in ms for the local Unix times now and next: at least
// every two hours it asks again.
std::uint32_t ClockInterval(std::uint32_t Now, std::uint32_t Next);
// Milliseconds from Now until 5 s after the next full hour of the local clock.
std::int64_t HourTickInterval(const QDateTime &Now);
// 1 when the day of (Now - 6 h) differs from the day of LastTick, else 0.
int HourTickDayFlag(const QDateTime &Now, const QDateTime &LastTick);

// The bus itself. Lives on the GUI thread; only this unit creates and frees it.
class TOvantHandler : public QObject {
 public:
  ~TOvantHandler() override;

  int RefCount() const { return refCount_; }
  QTimer *HourTimer() const { return hourTimer_.get(); }
  // Runs the hourly tick when Sender is the bus's own hour timer.
  void HourTimerTick(QObject *Sender);

 protected:
  bool event(QEvent *Event) override;

 private:
  friend class TOvantEvents;
  friend std::intptr_t SendAppEvent(std::uint32_t, std::intptr_t, std::intptr_t, TEventData);
  friend std::intptr_t SendAppEventUntilHandled(std::uint32_t, std::intptr_t, std::intptr_t,
                                                TEventData);
  static std::intptr_t Send(TMessage Message, bool UntilHandled);
  class DeliveryScope;

  TOvantHandler();
  void AddListener(TOvantEvents *Listener);
  void RemoveListener(TOvantEvents *Listener);
  void Broadcast(QObject *Sender, TMessage &Message);
  void BroadcastUntilHandled(QObject *Sender, TMessage &Message);
  void Deliver(QObject *Sender, TMessage &Message, bool UntilHandled);
  std::intptr_t RaiseEvent(std::uint32_t Msg, std::intptr_t WParam, std::intptr_t LParam);
  void BusWndProc(TMessage &Message);
  void Release();
  static void Finalize();

  int refCount_ = 0;
  // Slots of listeners removed during a delivery are cleared, not erased, so that
  // positions stay put until the outermost delivery ends.
  std::vector<TOvantEvents *> listeners_;
  bool hasClearedSlots_ = false;
  int deliveryDepth_ = 0;
  bool released_ = false;  // freed while a delivery ran; deleted when it ends
  std::unique_ptr<QTimer> hourTimer_;
  QDateTime lastTickTime_;
};

// A listener. Attaches to the bus (creating it when needed) on construction and
// detaches on destruction; owned by its Owner through Qt's parent ownership.
class TOvantEvents : public QObject {
 public:
  using TOvantEvent = std::function<void(QObject *Sender, TMessage &Message)>;

  explicit TOvantEvents(QObject *Owner = nullptr);
  ~TOvantEvents() override;

  // Adds a reference to the bus, creating it first when none exists; a TOvantEvents
  // caller also becomes a listener. Caller may be none: then it only holds a reference.
  static TOvantHandler *AttachHandler(QObject *Caller);
  // Drops one reference (and the listener); the last one frees the bus.
  static void DetachHandler(QObject *Caller);

  // Calls this listener's own handler only; the bus is not involved.
  std::intptr_t SendEvent(std::uint32_t Msg, std::intptr_t WParam, std::intptr_t LParam,
                          TEventData Data = {});
  virtual void DoEvent(QObject *Sender, TMessage &Message);

  TOvantHandler *Handler() const { return handler_; }

  TOvantEvent OnEvent;

 private:
  friend class TOvantHandler;
  TOvantHandler *handler_ = nullptr;  // not owned; cleared when the bus is freed first
};

// A listener with keyed one-shot timers whose ticks reach this listener alone; key 0 is
// the clock timer, which asks evQueryNextAlarm when to wake next.
class TOvantEventsEx : public TOvantEvents {
 public:
  explicit TOvantEventsEx(QObject *Owner = nullptr);
  ~TOvantEventsEx() override;

  QTimer *FindTimer(int Key, bool Create);
  void StartTimer(int Key, int Interval);
  void StopTimer(int Key);
  void StartClockTimer(int Seconds);
  void StopClockTimer();

 private:
  struct KeyedTimer;
  void TimerFired(int Key);

  std::unique_ptr<std::vector<KeyedTimer>> timers_;  // made on the first timer request
};
