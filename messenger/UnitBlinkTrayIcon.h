// TWBlinkTrayIcon, the program's single tray icon: it shows the user's presence picture
// and, in the shared blinker's rhythm, the picture of the newest pending notification.
#pragma once

#include <memory>

#include "messenger/UnitWTrayIcon.h"

class TSyncWndBlink;

class TWBlinkTrayIcon : public TWTrayIcon {
 public:
  explicit TWBlinkTrayIcon(QObject *Owner = nullptr);
  ~TWBlinkTrayIcon() override;

  int StatusImageIndex() const { return statusImageIndex_; }
  // An index outside the image list becomes -1.
  void SetStatusImageIndex(int Value);
  TImageList *Images() const { return images_; }
  // Not owned. Another list resets both indices and stops blinking.
  void SetImages(TImageList *Value);
  int BlinkImageIndex() const { return blinkImageIndex_; }
  // -1 (or an index outside the list) also stops blinking.
  void SetBlinkImageIndex(int Value);
  bool Blinking() const { return blinking_; }
  // Refused (false) while there is no valid blink image.
  bool SetBlinking(bool Value);
  bool BlinkPhase() const { return blinkPhase_; }

  QIcon GetShownIcon() const override;

  std::function<void(QObject *Sender, bool Phase)> OnBlinkPhase;

 private:
  int ValidIndex(int Value) const;
  void BlinkTick();

  int statusImageIndex_ = -1;
  QPointer<TImageList> images_;
  std::unique_ptr<TSyncWndBlink> blink_;
  int blinkImageIndex_ = -1;
  bool blinking_ = false;
  bool blinkPhase_ = false;
};
