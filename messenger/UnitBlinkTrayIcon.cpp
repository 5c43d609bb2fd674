/*
 * Chooses the picture the tray icon shows from two indices into one image list. SetBlinking runs
 * the blinker, whose ticks set blinkPhase_, and GetShownIcon picks the blink or the status picture
 * by that phase, falling back to Icon() when the list gives none.
 */
#include "messenger/UnitBlinkTrayIcon.h"

#include <QPixmap>

#include "controls/UnitImageList.h"
#include "messenger/UnitSyncBlinker.h"

TWBlinkTrayIcon::TWBlinkTrayIcon(QObject *Owner)
    : TWTrayIcon(Owner), blink_(std::make_unique<TSyncWndBlink>()) {
  blink_->OnBlink = [this](TSyncWndBlink *) { BlinkTick(); };
}

TWBlinkTrayIcon::~TWBlinkTrayIcon() {
  blink_->SetBlinking(false);
}

int TWBlinkTrayIcon::ValidIndex(int Value) const {
  return images_ && Value >= 0 && Value < images_->Count() ? Value : -1;
}

void TWBlinkTrayIcon::SetStatusImageIndex(int Value) {
  statusImageIndex_ = ValidIndex(Value);
  RefreshIcon();
}

void TWBlinkTrayIcon::SetImages(TImageList *Value) {
  if (Value == images_) return;
  images_ = Value;
  // The old numbers mean nothing in the new list, so both go before SetBlinking refreshes the
  // icon.
  statusImageIndex_ = -1;
  blinkImageIndex_ = -1;
  SetBlinking(false);
  RefreshIcon();
}

void TWBlinkTrayIcon::SetBlinkImageIndex(int Value) {
  blinkImageIndex_ = ValidIndex(Value);
  if (blinkImageIndex_ < 0) SetBlinking(false);
  RefreshIcon();
}

bool TWBlinkTrayIcon::SetBlinking(bool Value) {
  if (Value && blinkImageIndex_ < 0) return false;
  if (Value == blinking_) return true;
  blinking_ = Value;
  // Starts in the on phase, so the blink picture is chosen at once and not only after the first
  // tick.
  blinkPhase_ = Value;
  blink_->SetBlinking(Value);
  RefreshIcon();
  return true;
}

void TWBlinkTrayIcon::BlinkTick() {
  blinkPhase_ = blink_->Phase() != 0;
  RefreshIcon();
  if (OnBlinkPhase) OnBlinkPhase(this, blinkPhase_);
}

QIcon TWBlinkTrayIcon::GetShownIcon() const {
  if (Animate()) return TWTrayIcon::GetShownIcon();
  const int index = blinking_ && blinkPhase_ ? blinkImageIndex_ : statusImageIndex_;
  if (images_ && index >= 0) {
    const QImage image = images_->Image(index);
    if (!image.isNull()) return QIcon(QPixmap::fromImage(image));
  }
  return Icon();
}
