// TWTrayIcon, the program's presence in the notification area: an icon with a hint, a
// drop-down and a popup menu, single and double clicks told apart, balloons and a frame
// animation. It stands on QSystemTrayIcon; where the desktop has no notification area
// the object keeps its whole state and answers as usual, it just shows nothing.
//
// Clicks:  idle --click (double-click handler set)--> pending --timer--> DoClick, idle
//          pending --double click--> OnDblClick, idle      idle --click (no handler)--> DoClick
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

#include "controls/UnitSpeedButton.h"

#include <QMenu>
class QTimer;
class TImageList;
class TThreadTimer;

inline constexpr int kTrayHintMax = 127;
inline constexpr int kBalloonTextMax = 255;
inline constexpr int kBalloonTitleMax = 63;

class TWTrayIcon : public QObject {
 public:
  explicit TWTrayIcon(QObject *Owner = nullptr);
  ~TWTrayIcon() override;

  bool Visible() const { return visible_; }
  void SetVisible(bool Value);
  bool Animate() const { return animate_; }
  // Only switches on while AnimateImages holds images.
  void SetAnimate(bool Value);
  TImageList *AnimateImages() const { return animateImages_; }
  // Not owned; a freed list stops the animation. Changing it stops the animation first.
  void SetAnimateImages(TImageList *Value);
  int AnimateInterval() const { return animateInterval_; }
  void SetAnimateInterval(int Value);
  int AnimateFrame() const { return frame_; }
  // The hint as set; the notification area gets its first kTrayHintMax characters.
  const QString &Hint() const { return hint_; }
  void SetHint(const QString &Value);
  QString ShownHint() const { return hint_.left(kTrayHintMax); }
  const QIcon &Icon() const { return icon_; }
  void SetIcon(const QIcon &Value);
  QMenu *PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(QMenu *Value) { popupMenu_ = Value; }
  QMenu *DropDownMenu() const { return dropDownMenu_; }
  void SetDropDownMenu(QMenu *Value) { dropDownMenu_ = Value; }
  // The icon shown now (copied there on each refresh).
  const QIcon &CurrentIcon() const { return currentIcon_; }
  QSystemTrayIcon *SystemIcon() const { return tray_.get(); }
  QTimer *ClickTimer() const { return clickTimer_.get(); }
  bool ClickPending() const { return clickPending_; }

  // Icon kind 0 none, 1 information, 2 warning, 3 error. False when no balloon can show
  // (no icon in the notification area, or none that takes messages).
  bool ShowBalloon(const QString &Title, const QString &Text, int TimeoutSeconds, int IconKind,
                   TNotifyEvent ClickHandler);
  bool HideBalloon();
  // Hide and show again, as after the notification area came back.
  void Recreate();

  // What the notification area reports, also for tests that have none.
  void HandleActivation(QSystemTrayIcon::ActivationReason Reason);
  void HandleBalloonClick();

  virtual QIcon GetShownIcon() const;
  virtual void DoClick();
  virtual void DoRightClick();
  // Sends the shown icon to the notification area.
  void RefreshIcon();

  TNotifyEvent OnClick;
  TNotifyEvent OnBalloonClick;
  TNotifyEvent OnDblClick;

  // The double-click time plus 300 ms: how long a single click waits to be sure.
  static int ClickDelay();

 private:
  void ClickTimerExpired();
  void AnimationTick();
  void ShowMenu(QMenu *Menu);

  bool visible_ = false;
  bool animate_ = false;
  QPointer<TImageList> animateImages_;
  QString hint_;
  QIcon icon_;
  int animateInterval_ = 300;
  QPointer<QMenu> popupMenu_;
  QPointer<QMenu> dropDownMenu_;
  std::unique_ptr<TThreadTimer> animationTimer_;
  int frame_ = 0;
  std::unique_ptr<QSystemTrayIcon> tray_;
  std::unique_ptr<QTimer> clickTimer_;
  bool clickPending_ = false;
  bool doubleClickSeen_ = false;
  QIcon currentIcon_;
};
