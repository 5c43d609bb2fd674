// TSyncBlinker and TSyncWndBlink: the one process-wide rhythm in which every due reminder
// button, its window's icon, the tray icon and any other blink client flash together, and
// the alarm clock that wakes it when the next reminder falls due. The blinker exists
// while any reminder or client is registered; it owns nothing it blinks.
//
// Blink timer:  stopped --something to blink--> running (600 ms, phase on first)
//               running --tick with nothing left to blink--> stopped
// Alarm timer:  armed (10 s at creation, else 1 s after the next reminder time)
//               --expiry or CheckAlarms--> stopped, then re-armed while a reminder lies ahead
#pragma once

#include <QDateTime>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

// Posted to a blink client's window that has no OnBlink handler, once per blink tick.
inline constexpr int UM_BLINK = 1342;

class TBlinkEvent : public QEvent {
 public:
  TBlinkEvent(std::intptr_t WParam, std::intptr_t LParam)
      : QEvent(static_cast<QEvent::Type>(UM_BLINK)), WParam(WParam), LParam(LParam) {}
  // Local time in seconds since 1970 (low 32 bits).
  std::intptr_t WParam;
  // 1 on-phase, 0 off-phase.
  std::intptr_t LParam;
};

// Reminder times count seconds since 1970-01-01 00:00 of the local clock, not UTC, so a
// change of time zone moves every stored reminder with the wall clock.
std::int64_t LocalSecondsOf(const QDateTime &Time);
QDateTime LocalDateTimeOf(std::int64_t Seconds);

// The clock every reminder compares with; an empty function restores the system clock.
void SetBlinkerClock(std::function<QDateTime()> Clock);
QDateTime BlinkerNow();
std::int64_t BlinkerNowSeconds();

// What the blinker needs of a reminder component.
class IBlinkReminder {
 public:
  virtual ~IBlinkReminder() = default;
  // 0 = no reminder.
  virtual std::int64_t ReminderTime() const = 0;
  virtual bool Due() const = 0;
  virtual void SetDue(bool Value) = 0;
  // One blink tick of a due reminder: AlarmImage is the image the on-phase shows.
  virtual void ShowAlarmPhase(bool On, int AlarmImage) = 0;
  // A reminder that is not (or no longer) due shows its window's normal icon.
  virtual void ResetAlarmIcon() = 0;
};

class TSyncWndBlink;

class TSyncBlinker {
 public:
  ~TSyncBlinker();
  TSyncBlinker(const TSyncBlinker &) = delete;
  TSyncBlinker &operator=(const TSyncBlinker &) = delete;

  // The shared blinker, or none while nothing is registered.
  static TSyncBlinker *Instance();
  // Registration creates the blinker on first use; the last unregistration frees it.
  // No duplicates. A reminder registered later than its time was set is checked at once.
  static void RegisterReminder(IBlinkReminder *Reminder);
  static void UnregisterReminder(IBlinkReminder *Reminder);
  static void RegisterClient(TSyncWndBlink *Client);
  static void UnregisterClient(TSyncWndBlink *Client);
  // Runs the alarm check now (reminder components call it when a time changes).
  static void CheckAlarms();

  void AlarmCheck();
  void BlinkTick();

  bool Phase() const { return phase_; }
  int AlarmImageIndex() const { return alarmImage_; }
  QTimer *BlinkTimer() const { return blinkTimer_.get(); }
  QTimer *AlarmTimer() const { return alarmTimer_.get(); }
  int ReminderCount() const { return static_cast<int>(reminders_.size()); }
  int ClientCount() const { return static_cast<int>(clients_.size()); }

  static constexpr int kBlinkInterval = 600;
  static constexpr int kFirstAlarmInterval = 10000;
  // A reminder far ahead is looked at again at least daily, so that a timer interval never
  // overflows and no reminder is lost.
  static constexpr std::int64_t kMaxAlarmInterval = 24LL * 3600 * 1000;

 private:
  TSyncBlinker();
  bool Contains(const IBlinkReminder *Reminder) const;
  bool Contains(const TSyncWndBlink *Client) const;
  void StartBlinking();
  static void FreeWhenEmpty();

  std::vector<IBlinkReminder *> reminders_;  // not owned; they unregister when freed
  std::vector<TSyncWndBlink *> clients_;     // not owned; they unregister when freed
  std::unique_ptr<QTimer> blinkTimer_;
  std::unique_ptr<QTimer> alarmTimer_;
  bool phase_ = true;
  int alarmImage_ = -1;
  // While a tick or check runs, a client leaving must not free the blinker under it.
  int busy_ = 0;
};

// One blink client: either a handler that is called each tick, or a window that receives
// TBlinkEvent (UM_BLINK).
class TSyncWndBlink {
 public:
  explicit TSyncWndBlink(QObject *Window = nullptr);
  ~TSyncWndBlink();
  TSyncWndBlink(const TSyncWndBlink &) = delete;
  TSyncWndBlink &operator=(const TSyncWndBlink &) = delete;

  bool Blinking() const { return blinking_; }
  // Switching on is refused (false) with neither a window nor OnBlink.
  bool SetBlinking(bool Value);
  std::uint8_t Phase() const { return phase_; }
  QObject *Window() const { return window_; }

  // Called by the blinker each tick while blinking.
  void Tick(bool Phase, std::int64_t Now);

  std::function<void(TSyncWndBlink *Sender)> OnBlink;

 private:
  QPointer<QObject> window_;
  bool blinking_ = false;
  std::uint8_t phase_ = 0;
};
