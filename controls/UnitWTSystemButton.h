// An 18 x 18 glyph button of four kinds: the close cross of a tooltip, a divider, and
// left and right scroll arrows. It follows the mouse itself and clicks only when the
// press ends over it.
#pragma once

#include <QWidget>

#include "controls/UnitColors.h"
#include "controls/UnitSpeedButton.h"

enum TSysButtonType { sbtTooltipClose, sbtDivider, sbtScrollLeft, sbtScrollRight };

class TWTSystemButton : public QWidget {
 public:
  explicit TWTSystemButton(QWidget *Parent = nullptr);
  ~TWTSystemButton() override;

  bool Transparent() const { return transparent_; }
  void SetTransparent(bool Value);
  TSysButtonType SysBtnType() const { return sysBtnType_; }
  void SetSysBtnType(TSysButtonType Value);
  TColor Color() const { return color_; }
  void SetColor(TColor Value);

  bool Hot() const { return hot_; }
  bool Pressed() const { return pressed_; }

  virtual void Click();
  TNotifyEvent OnClick;

 protected:
  void paintEvent(QPaintEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;
  void enterEvent(QEnterEvent *Event) override;
  void leaveEvent(QEvent *Event) override;

 private:
  bool Inside(const QPoint &P) const;
  bool PaintThemed(QPainter &Canvas, const QRect &R);
  void PaintClassic(QPainter &Canvas, const QRect &R);

  bool pressed_ = false;
  bool hot_ = false;
  bool transparent_ = true;
  TSysButtonType sysBtnType_ = sbtTooltipClose;
  TColor color_ = clBtnFace;
};
