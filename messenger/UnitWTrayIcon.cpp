/*
 * Keeps the icon's state in the object and pushes it to a QSystemTrayIcon when something shown
 * changes. Icon changes and animation ticks meet in RefreshIcon, which asks GetShownIcon whether
 * the plain icon or a frame is due. Activations go to HandleActivation, where a lone click may
 * wait on the click timer so that a double click can cancel it. The timer and tray handlers set up
 * in the constructor run through GuardBoundary.
 */
#include "messenger/UnitWTrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPixmap>
#include <QStyleHints>
#include <QTimer>

#include "controls/UnitImageList.h"
#include "controls/UnitThreadTimer.h"
#include "core/UnitErrorGuard.h"

namespace {

// Gives an empty icon both for a missing list and for a null image, so callers need a single
// isNull test.
QIcon IconOf(const TImageList *images, int index) {
  if (!images) return QIcon();
  const QImage image = images->Image(index);
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

QSystemTrayIcon::MessageIcon BalloonIcon(int kind) {
  switch (kind) {
    case 1:
      return QSystemTrayIcon::Information;
    case 2:
      return QSystemTrayIcon::Warning;
    case 3:
      return QSystemTrayIcon::Critical;
    default:
      return QSystemTrayIcon::NoIcon;
  }
}

}  // namespace

// With a double-click interval of 500 ms a single click waits 800 ms.
int TWTrayIcon::ClickDelay() { return QGuiApplication::styleHints()->mouseDoubleClickInterval() + 300; }

TWTrayIcon::TWTrayIcon(QObject *Owner)
    : QObject(Owner),
      animationTimer_(std::make_unique<TThreadTimer>()),
      tray_(std::make_unique<QSystemTrayIcon>()),
      clickTimer_(std::make_unique<QTimer>()) {
  // Ticks are handed to the GUI thread: the notification area's icon is a GUI object.
  animationTimer_->SetFireInThread(false);
  animationTimer_->SetInterval(animateInterval_);
  animationTimer_->OnTimer = [this](QObject *) {
    GuardBoundary("TWTrayIcon.AnimationTick", [this] { AnimationTick(); });
  };
  clickTimer_->setSingleShot(true);
  QObject::connect(clickTimer_.get(), &QTimer::timeout, this, [this] {
    GuardBoundary("TWTrayIcon.ClickTimer", [this] { ClickTimerExpired(); });
  });
  QObject::connect(tray_.get(), &QSystemTrayIcon::activated, this,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     GuardBoundary("TWTrayIcon.Activated", [&] { HandleActivation(reason); });
                   });
  QObject::connect(tray_.get(), &QSystemTrayIcon::messageClicked, this, [this] {
    GuardBoundary("TWTrayIcon.BalloonClick", [this] { HandleBalloonClick(); });
  });
}

// Silences both timers before the members are destroyed, since their handlers use this object's
// state.
TWTrayIcon::~TWTrayIcon() {
  animationTimer_->SetEnabled(false);
  clickTimer_->stop();
  tray_->hide();
}

void TWTrayIcon::SetVisible(bool Value) {
  if (Value == visible_) return;
  visible_ = Value;
  if (Value) {
    // Icon and hint go in before show: SetHint leaves the tray alone while hidden, so its tooltip
    // may be out of date.
    RefreshIcon();
    tray_->setToolTip(ShownHint());
    tray_->show();
  } else {
    tray_->hide();
  }
}

void TWTrayIcon::Recreate() {
  if (!visible_) return;
  tray_->hide();
  RefreshIcon();
  tray_->setToolTip(ShownHint());
  tray_->show();
}

void TWTrayIcon::SetAnimate(bool Value) {
  // Without images a request to start becomes a request to stop, which also ends a running
  // animation whose list has emptied.
  if (Value && (!animateImages_ || animateImages_->Count() == 0)) Value = false;
  if (Value == animate_) return;
  animate_ = Value;
  frame_ = 0;
  animationTimer_->SetInterval(animateInterval_);
  animationTimer_->SetEnabled(Value);
  RefreshIcon();
}

void TWTrayIcon::SetAnimateImages(TImageList *Value) {
  SetAnimate(false);
  // Otherwise destroying the former list later would stop the animation of the new one.
  if (animateImages_) animateImages_->disconnect(this);
  animateImages_ = Value;
  if (Value) QObject::connect(Value, &QObject::destroyed, this, [this] { SetAnimate(false); });
}

void TWTrayIcon::SetAnimateInterval(int Value) {
  animateInterval_ = Value;
  animationTimer_->SetInterval(Value);
}

void TWTrayIcon::AnimationTick() {
  if (!animate_ || !animateImages_ || animateImages_->Count() == 0) return;
  // Three images run 0, 1, 2, 0; the >= also brings the index back to 0 when the list has shrunk
  // below it.
  frame_ = frame_ + 1 >= animateImages_->Count() ? 0 : frame_ + 1;
  RefreshIcon();
}

void TWTrayIcon::SetHint(const QString &Value) {
  if (Value == hint_) return;
  hint_ = Value;
  if (visible_) tray_->setToolTip(ShownHint());
}

void TWTrayIcon::SetIcon(const QIcon &Value) {
  // During an animation the new icon is only stored; it shows once the animation stops or a frame
  // has no picture.
  icon_ = Value;
  RefreshIcon();
}

QIcon TWTrayIcon::GetShownIcon() const {
  if (animate_) {
    QIcon frame = IconOf(animateImages_, frame_);
    if (!frame.isNull()) return frame;
  }
  return icon_;
}

void TWTrayIcon::RefreshIcon() {
  currentIcon_ = GetShownIcon();
  tray_->setIcon(currentIcon_);
}

bool TWTrayIcon::ShowBalloon(const QString &Title, const QString &Text, int TimeoutSeconds,
                             int IconKind, TNotifyEvent ClickHandler) {
  // Stored before the checks, so the former handler is replaced even when the balloon is refused.
  OnBalloonClick = std::move(ClickHandler);
  if (!visible_ || !QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
    return false;
  // Seconds become milliseconds, 10 giving 10000, and a negative time counts as 0.
  tray_->showMessage(Title.left(kBalloonTitleMax), Text.left(kBalloonTextMax),
                     BalloonIcon(IconKind), std::max(0, TimeoutSeconds) * 1000);
  return true;
}

bool TWTrayIcon::HideBalloon() {
  if (!visible_ || !QSystemTrayIcon::isSystemTrayAvailable()) return false;
  // An empty message takes the shown one down.
  tray_->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 1);
  return true;
}

void TWTrayIcon::HandleActivation(QSystemTrayIcon::ActivationReason Reason) {
  switch (Reason) {
    case QSystemTrayIcon::Trigger:
      if (OnDblClick) {
        // Wait: this may be the first half of a double click.
        clickPending_ = true;
        // Starting a running timer begins the wait anew, so a second Trigger does not lead to a
        // second DoClick.
        clickTimer_->start(ClickDelay());
      } else {
        clickPending_ = false;
        DoClick();
      }
      break;
    case QSystemTrayIcon::DoubleClick: {
      clickPending_ = false;
      // The timer is not stopped here. If another Trigger follows the double click, this flag
      // keeps the expiry from calling DoClick.
      doubleClickSeen_ = true;
      if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
      }
      if (OnDblClick) OnDblClick(this);
      break;
    }
    case QSystemTrayIcon::Context:
      DoRightClick();
      break;
    default:
      break;
  }
}

void TWTrayIcon::ClickTimerExpired() {
  clickTimer_->stop();
  if (!doubleClickSeen_ && clickPending_) {
    clickPending_ = false;
    DoClick();
  }
  // Cleared on each expiry, so a double click cannot suppress clicks beyond the current wait.
  doubleClickSeen_ = false;
}

void TWTrayIcon::HandleBalloonClick() {
  if (OnBalloonClick) OnBalloonClick(this);
}

void TWTrayIcon::ShowMenu(QMenu *Menu) {
  if (!Menu) return;
  Menu->popup(QCursor::pos());
}

// popup returns at once, so OnClick runs while the drop-down menu is still open.
void TWTrayIcon::DoClick() {
  ShowMenu(dropDownMenu_);
  if (OnClick) OnClick(this);
}

// Without a popup menu OnClick is called directly, not through DoClick, so the drop-down menu
// stays closed.
void TWTrayIcon::DoRightClick() {
  if (popupMenu_)
    ShowMenu(popupMenu_);
  else if (OnClick)
    OnClick(this);
}
