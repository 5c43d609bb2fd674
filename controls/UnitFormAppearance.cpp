/*
 * Gives a form an extra clickable button, an opacity that follows focus and mouse, and taskbar
 * flashing. The button widget feeds its mouse events into a state object owned by the controller,
 * paints from that object's bits and posts kHideContactsEvent to the form once a click completes.
 * The button and opacity controllers watch the form through event filters that let its events
 * through. Opacity changes all run through Apply, and timers re-check the mouse and renew the
 * flashing.
 */
#include "controls/UnitFormAppearance.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include "controls/UnitColors.h"

namespace {

// The extra button drawn with a minimise glyph; its state lives in the controller.
class TAddButton : public QWidget {
 public:
  TAddButton(TAddBtnState &State, QWidget *Form) : QWidget(Form), state_(State), form_(Form) {
    // Without tracking, Qt reports moves only while a mouse button is held, and the hot look would
    // not follow a plain hover.
    setMouseTracking(true);
    setToolTip(QStringLiteral("Свернуть"));
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    if (!state_.Visible()) return;
    QPainter p(this);
    const unsigned b = state_.Bits();
    // Sunken needs both bits: dragging off the held button clears Hot and raises it again, while
    // Pressed remembers the press.
    const bool pressed = (b & TAddBtnState::Pressed) && (b & TAddBtnState::Hot);
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.rect = rect();
    if (pressed) opt.state |= QStyle::State_Sunken;
    if (b & TAddBtnState::Hot) opt.state |= QStyle::State_MouseOver;
    if (!(b & TAddBtnState::Active)) opt.state &= ~QStyle::State_Active;
    if (pressed || (b & TAddBtnState::Hot))
      style()->drawPrimitive(QStyle::PE_PanelButtonTool, &opt, &p, this);
    p.setPen(QPen(palette().color(b & TAddBtnState::Active ? QPalette::Active : QPalette::Inactive,
                                  QPalette::WindowText),
                  2));
    // The glyph moves one pixel right and down while pressed: at a size of 20 by 20 the line runs
    // from x 4 to 15 at y 15, or from 5 to 16 at y 16.
    const int y = height() - 5 + (pressed ? 1 : 0);
    p.drawLine(4 + (pressed ? 1 : 0), y, width() - 5 + (pressed ? 1 : 0), y);
  }
  void mouseMoveEvent(QMouseEvent *e) override {
    // Qt keeps sending moves to the widget while a button is held, even from outside it, so the
    // position has to be tested.
    state_.MouseMove(rect().contains(e->position().toPoint()));
    update();
  }
  void leaveEvent(QEvent *) override {
    state_.MouseMove(false);
    update();
  }
  void mousePressEvent(QMouseEvent *e) override {
    if (e->button() != Qt::LeftButton) return;
    state_.Press(rect().contains(e->position().toPoint()));
    update();
  }
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (e->button() != Qt::LeftButton) return;
    // Posted rather than sent: the form reacts after this handler has returned, so it may hide or
    // delete the button. Qt takes ownership of the event.
    if (state_.Release(rect().contains(e->position().toPoint())) && form_)
      QCoreApplication::postEvent(form_, new QEvent(kHideContactsEvent));
    update();
  }

 private:
  TAddBtnState &state_;
  QPointer<QWidget> form_;
};

}  // namespace

// --- TAddBtnState ---

void TAddBtnState::MouseMove(bool Inside) {
  if (!visible_) return;
  // Pressed is left alone, so a drag out and back goes from 7 to 5 and to 7 again, and the click
  // can still complete.
  bits_ = Inside ? bits_ | Hot : bits_ & ~Hot;
}

void TAddBtnState::Press(bool Inside) {
  if (!visible_) return;
  bits_ = Inside ? bits_ | Pressed | Hot | Active : bits_ & ~(Pressed | Hot);
}

// A click counts only if it was pressed and released inside. From 7, a release inside leaves 4 and
// returns true; after dragging out the bits are 5, and a release there leaves 4 and returns false.
bool TAddBtnState::Release(bool Inside) {
  if (!visible_) return false;
  const bool wasPressed = bits_ & Pressed;
  bits_ = Inside ? bits_ & ~(Pressed | Hot) : bits_ & ~Pressed;
  return Inside && wasPressed;
}

void TAddBtnState::Activate(bool Active) {
  if (!visible_) return;
  // The parameter hides the constant of the same name, hence the qualified name for the bit.
  bits_ = Active ? bits_ | TAddBtnState::Active : bits_ & ~TAddBtnState::Active;
}

// --- TAddBtnController ---

TAddBtnController::TAddBtnController(QObject *Owner) : QObject(Owner) {}

TAddBtnController::~TAddBtnController() {
  if (form_) form_->removeEventFilter(this);
  // The button holds a reference to state_, so it must go before this object's members do. If the
  // form has already deleted it as its child, the QPointer is null and the delete does nothing.
  delete button_.data();
}

void TAddBtnController::SetForm(QWidget *Form) {
  if (form_ == Form) return;
  if (form_) form_->removeEventFilter(this);
  delete button_.data();
  // A new form starts with the button hidden, whatever the previous form showed.
  state_.Hide();
  form_ = Form;
  if (!Form) return;
  Form->installEventFilter(this);
  button_ = new TAddButton(state_, Form);
  button_->hide();
}

void TAddBtnController::SetButtonVisible(bool Value) {
  if (!form_ || Value == state_.Visible()) return;
  if (Value)
    state_.Show();
  else
    state_.Hide();
  // Resizes are ignored while the button is hidden, so its position may be out of date by now.
  Place();
  button_->setVisible(Value);
  button_->raise();
  button_->update();
}

void TAddBtnController::Place() {
  if (!button_ || !form_) return;
  // Left of where a close button of the form's header would go.
  const int side = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize) + 2;
  // With 16-pixel icons side is 18, so on a form 300 wide the button starts at 260 and leaves 22
  // pixels to its right.
  button_->setGeometry(form_->width() - 2 * side - 4, 2, side, side);
}

bool TAddBtnController::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == form_ && state_.Visible()) {
    switch (Event->type()) {
      case QEvent::Resize:
        Place();
        break;
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
        state_.Activate(Event->type() == QEvent::WindowActivate);
        if (button_) button_->update();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(Watched, Event);
}

// --- transparency ---

int OpacityAlpha(int Percent) {
  // The fraction is cut off: 50 percent is 127.5 and gives 127.
  return static_cast<int>(Percent / 100.0 * 255.0);
}

int ChooseOpacity(bool Deactivating, bool FormActive, bool MouseOver, int ActiveOpacity,
                  int InactiveOpacity) {
  // With opacities 100 and 60, a deactivating form with the mouse elsewhere gets 60 even if
  // FormActive is still true.
  const bool active = Deactivating ? MouseOver : (FormActive || MouseOver);
  return active ? ActiveOpacity : InactiveOpacity;
}

TTransparencyController::TTransparencyController(QWidget *Owner, TWindowSystem &Ws)
    : QObject(Owner), form_(Owner), ws_(Ws) {
  timer_.setInterval(600);
  connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
}

TTransparencyController::~TTransparencyController() {
  timer_.stop();
  if (form_) form_->removeEventFilter(this);
}

void TTransparencyController::SetActiveOpacity(int Percent) {
  if (activeOpacity_ == Percent) return;
  activeOpacity_ = Percent;
  Apply(false);
}

void TTransparencyController::SetInactiveOpacity(int Percent) {
  if (inactiveOpacity_ == Percent) return;
  inactiveOpacity_ = Percent;
  Apply(false);
}

void TTransparencyController::SetEnabled(bool Value) {
  // Enabling needs a living form; disabling works even after the form is gone.
  if (enabled_ == Value || (Value && !form_)) return;
  enabled_ = Value;
  if (form_) {
    if (Value)
      form_->installEventFilter(this);
    else
      form_->removeEventFilter(this);
  }
  Apply(false);
}

bool TTransparencyController::MouseOverForm() const {
  if (!form_) return false;
  return IsWindowObscured(ws_, ws_.HandleOf(form_), ws_.CursorPos());
}

void TTransparencyController::Apply(bool Deactivating) {
  if (!form_) return;
  // Zero is ruled out first, so that two zero handles do not pass for an active form.
  const bool active = ws_.ActiveWindow() != 0 && ws_.ActiveWindow() == ws_.HandleOf(form_);
  const int percent =
      ChooseOpacity(Deactivating, active, MouseOverForm(), activeOpacity_, inactiveOpacity_);
  // The alpha value is worked out even when disabled, but the window is then set fully opaque.
  alphaBlend_ = enabled_;
  alphaValue_ = OpacityAlpha(percent);
  // Translucency shows only under a compositing manager.
  form_->setWindowOpacity(alphaBlend_ ? alphaValue_ / 255.0 : 1.0);
}

// Polls again as long as MouseOverForm holds. Once it does not, the opacity is settled and the
// timer stays stopped until the next enter or move.
void TTransparencyController::Tick() {
  timer_.stop();
  if (MouseOverForm())
    timer_.start();
  else
    Apply(false);
}

bool TTransparencyController::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == form_ && enabled_) {
    switch (Event->type()) {
      case QEvent::WindowActivate:
        Apply(false);
        break;
      case QEvent::WindowDeactivate:
        // Passes true so that the form is not counted as active while it is losing activation.
        Apply(true);
        break;
      case QEvent::Enter:
      case QEvent::MouseMove:
        Apply(false);
        // Starting a running timer restarts its interval, so the check comes 600 ms after the last
        // move seen.
        timer_.start();
        break;
      case QEvent::Leave:
        Apply(false);
        timer_.stop();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(Watched, Event);
}

// --- TBlinkingController ---

TBlinkingController::TBlinkingController(QObject *Owner, TWindowSystem &Ws)
    : QObject(Owner), form_(qobject_cast<QWidget *>(Owner)), ws_(Ws) {
  // Only a top-level widget can be flashed. With any other owner the flag and timer still work,
  // but FlashForm does nothing.
  if (form_ && !form_->isWindow()) form_ = nullptr;
  connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
}

TBlinkingController::~TBlinkingController() {
  timer_.stop();
  if (blinking_) FlashForm(false);
}

void TBlinkingController::FlashForm(bool On) {
  if (form_) ws_.Flash(ws_.HandleOf(form_), On);
}

void TBlinkingController::SetBlinking(bool Value) {
  if (blinking_ == Value) return;
  blinking_ = Value;
  if (Value && form_) {
    const TWindowHandle h = ws_.HandleOf(form_);
    // The desktop takes the foreground so that the flashing shows.
    if (h && ws_.ForegroundWindow() == h && !ws_.IsMinimized(h))
      ws_.SetForeground(ws_.DesktopWindow());
  }
  timer_.stop();
  // 86400000 ms is 24 hours; Tick then renews the flashing.
  timer_.setInterval(86400000);
  FlashForm(Value);
  if (Value) timer_.start();
}

void TBlinkingController::Tick() {
  timer_.stop();
  // Switched off first so that the request that follows starts the flashing afresh.
  FlashForm(false);
  FlashForm(true);
  timer_.start();
}
