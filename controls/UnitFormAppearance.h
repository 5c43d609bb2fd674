// TAddBtnState, TAddBtnController, TTransparencyController and TBlinkingController,
// three more helpers of a docked tool form: an extra minimise-style button in the
// form's own header (the window manager owns the caption here) that tells the form when
// it is clicked, translucency with one opacity while the form is active or under the
// mouse and another otherwise, and asking for attention in the taskbar.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "controls/UnitWindowSystem.h"

class QWidget;

// Posted to the form when the extra button is clicked.
inline constexpr int UM_HIDECONTACTS = 1135;
inline constexpr QEvent::Type kHideContactsEvent = QEvent::Type(QEvent::User + UM_HIDECONTACTS);

// The extra button's state: bits pressed 1, hot 2, active 4. Hidden, it ignores
// everything.
class TAddBtnState {
 public:
  static constexpr unsigned Pressed = 1, Hot = 2, Active = 4;
  bool Visible() const { return visible_; }
  unsigned Bits() const { return bits_; }
  void Show() {
    visible_ = true;
    bits_ = Active;
  }
  void Hide() {
    visible_ = false;
    bits_ = 0;
  }
  void MouseMove(bool Inside);
  void Press(bool Inside);
  // True when the click is complete: the form is to be told.
  bool Release(bool Inside);
  void Activate(bool Active);

 private:
  bool visible_ = false;
  unsigned bits_ = 0;
};

class TAddBtnController : public QObject {
 public:
  explicit TAddBtnController(QObject *Owner = nullptr);
  ~TAddBtnController() override;

  void SetForm(QWidget *Form);
  QWidget *Form() const { return form_; }
  bool ButtonVisible() const { return state_.Visible(); }
  void SetButtonVisible(bool Value);
  const TAddBtnState &State() const { return state_; }
  QWidget *Button() const { return button_; }

 protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 private:
  void Place();
  QPointer<QWidget> form_;
  QPointer<QWidget> button_;
  TAddBtnState state_;
};

// Alpha of an opacity percentage: trunc(percent / 100 * 255).
int OpacityAlpha(int Percent);
// The opacity a form gets: the active one while it is active or under the mouse (while
// deactivating only under the mouse), else the inactive one.
int ChooseOpacity(bool Deactivating, bool FormActive, bool MouseOver, int ActiveOpacity,
                  int InactiveOpacity);

class TTransparencyController : public QObject {
 public:
  // Owner must be the form.
  explicit TTransparencyController(QWidget *Owner, TWindowSystem &Ws = DefaultWindowSystem());
  ~TTransparencyController() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value);
  int ActiveOpacity() const { return activeOpacity_; }
  void SetActiveOpacity(int Percent);
  int InactiveOpacity() const { return inactiveOpacity_; }
  void SetInactiveOpacity(int Percent);
  bool AlphaBlend() const { return alphaBlend_; }
  int AlphaBlendValue() const { return alphaValue_; }
  bool TimerActive() const { return timer_.isActive(); }

  void Apply(bool Deactivating);
  void Tick();

 protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 private:
  bool MouseOverForm() const;
  QPointer<QWidget> form_;
  TWindowSystem &ws_;
  bool enabled_ = false;
  int activeOpacity_ = 100;
  int inactiveOpacity_ = 100;
  bool alphaBlend_ = false;
  int alphaValue_ = 255;
  QTimer timer_;
};

class TBlinkingController : public QObject {
 public:
  explicit TBlinkingController(QObject *Owner, TWindowSystem &Ws = DefaultWindowSystem());
  ~TBlinkingController() override;

  bool Blinking() const { return blinking_; }
  void SetBlinking(bool Value);
  // Called by the day-long timer: flash off and on again.
  void Tick();

 private:
  void FlashForm(bool On);
  QPointer<QWidget> form_;
  TWindowSystem &ws_;
  bool blinking_ = false;
  QTimer timer_;
};
