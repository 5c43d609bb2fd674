// The shared hover and theme-change manager of the system's buttons. Qt usually tells a
// widget that the mouse left it, but not when the pointer leaves faster than the window
// notices or a popup takes it; the manager polls the last entered control so that a
// hot look never sticks, and passes theme changes on to its registered clients.
#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

// Sent to every registered theme client after the desktop's theme changed.
inline constexpr QEvent::Type CM_WTTHEMECHANGED = QEvent::Type(0xB0C8);

// Whether the buttons draw through visual styles (the application's QStyle).
bool ButtonThemesEnabled();

class TGraphicControlManager : public QObject {
 public:
  static constexpr int kPollMs = 1000;

  TGraphicControlManager();
  ~TGraphicControlManager() override;

  void MouseEntered(QWidget *Control);
  void MouseLeft(QWidget *Control);
  void RegisterThemeClient(QWidget *Control);
  void UnregisterThemeClient(QWidget *Control);
  // What the manager does on a theme change of the desktop.
  void ThemeChanged();

  QWidget *TrackedControl() const { return tracked_; }
  bool TimerActive() const { return timer_.isActive(); }

 protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 private:
  friend TGraphicControlManager *AcquireGraphicControlManager();
  friend void ReleaseGraphicControlManager(QWidget *Control);

  void Tick();
  void StopTracking();
  void NotifyThemeClients();

  QTimer timer_;
  QPointer<QWidget> tracked_;
  int refCount_ = 0;
  QList<QPointer<QWidget>> themeClients_;
};

// The first acquire creates the shared instance; every acquire adds one reference.
TGraphicControlManager *AcquireGraphicControlManager();
// Removes one reference; a tracked Control stops being tracked without a leave event.
// At no references the instance is freed. Does nothing when there is no instance.
void ReleaseGraphicControlManager(QWidget *Control);
// The shared instance, or none.
TGraphicControlManager *GetGraphicControlManager();
