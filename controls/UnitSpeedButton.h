// The windowless tool button the system's speed buttons build on: a widget with a
// pressed state, optional grouping (one button of a group down at a time) and a flat
// look that shows its edge only under the mouse. It paints nothing itself; descendants
// draw the face from the state kept here.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "controls/UnitColors.h"
#include "controls/UnitWTButtonLayout.h"

enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

using TNotifyEvent = std::function<void(QObject *Sender)>;

class TSpeedButton : public QWidget {
 public:
  explicit TSpeedButton(QWidget *Parent = nullptr);

  bool Down() const { return down_; }
  void SetDown(bool Value);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int Value);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool Value);
  bool Flat() const { return flat_; }
  void SetFlat(bool Value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool Value);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout Value);
  int Margin() const { return margin_; }
  void SetMargin(int Value);
  int Spacing() const { return spacing_; }
  void SetSpacing(int Value);
  QString Caption() const { return caption_; }
  void SetCaption(const QString &Value);
  TColor Color() const { return color_; }
  void SetColor(TColor Value);

  TButtonState State() const { return state_; }
  // The mouse is over the enabled button, as the base tracks it.
  bool MouseInControl() const { return mouseInControl_; }

  // Runs OnClick; descendants add menus and the like.
  virtual void Click();

  TNotifyEvent OnClick;

 protected:
  // Hooks for the descendants, named after the notices they stand for.
  virtual void TextChanged() {}
  virtual void FontChanged() {}
  virtual void MouseEnter();
  virtual void MouseLeave();

  void SetState(TButtonState Value) { state_ = Value; }

  void mousePressEvent(QMouseEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;
  void enterEvent(QEnterEvent *Event) override;
  void leaveEvent(QEvent *Event) override;
  void changeEvent(QEvent *Event) override;

 private:
  void UpdateExclusive();
  bool Inside(const QPoint &P) const { return rect().contains(P); }

  bool down_ = false;
  int groupIndex_ = 0;
  bool allowAllUp_ = false;
  bool flat_ = false;
  bool transparent_ = true;
  TButtonLayout layout_ = blGlyphLeft;
  int margin_ = -1;
  int spacing_ = 4;
  QString caption_;
  TColor color_ = clBtnFace;
  TButtonState state_ = bsUp;
  bool mouseInControl_ = false;
  bool dragging_ = false;
};
