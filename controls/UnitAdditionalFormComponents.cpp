/*
 * Peeks a form at a screen edge and gives the foreground back when a form closes, with window
 * operations going through TWindowSystem. TMousePosChecker runs on a timer: Check only picks the
 * next state, then Tick shows the form or restores it according to that state. BuiltInShow records
 * in restoreAction_ how the form was brought up, and Restore reads it to undo exactly that.
 * TFocusController has no timer; it remembers a window when its form is activated and raises that
 * window on close. Both need SetForm first and learn of activation through an event filter on the
 * optional widget.
 */
#include "controls/UnitAdditionalFormComponents.h"

#include <QEvent>
#include <QWidget>

#include "core/UnitErrorGuard.h"

bool IsWindowTopMost(const TWindowSystem &Ws, TWindowHandle Window) {
  return Ws.IsTopMost(Window);
}

// The topmost flag is read before it is set, since a window that was not topmost is made so only
// for a moment to bring it up. A coordinate of -1 on either axis cancels the whole move, so (-1,
// 40) leaves the window where it is.
void RaiseWindow(TWindowSystem &Ws, TWindowHandle Window, bool Activate, int X, int Y) {
  const bool wasTopMost = Ws.IsTopMost(Window);
  if (X != -1 && Y != -1) Ws.Move(Window, QPoint(X, Y));
  Ws.SetTopMost(Window, true);
  if (!wasTopMost) Ws.SetTopMost(Window, false);
  Ws.ShowWindow(Window, Activate);
}

void ShowFormEx(TWindowSystem &Ws, TWindowHandle Form, bool NoActivate) {
  if (NoActivate) {
    Ws.SetEnabled(Form, false);
    // Enables the form again on every way out, including an exception from ShowWindow.
    const TScopeExit enable([&] { Ws.SetEnabled(Form, true); });
    Ws.ShowWindow(Form, false);
    return;
  }
  Ws.ShowWindow(Form, true);
  Ws.SetForeground(Form);
}

// Windows listed before Window, and Window itself, are skipped; if Window is not in the list at
// all, the result is 0. Titles are cut to 259 characters.
TWindowHandle FindNextWindowOfOtherThread(const TWindowSystem &Ws, TWindowHandle Window,
                                          QString &Title) {
  Title.clear();
  bool passed = false;
  for (TWindowHandle w : Ws.TopLevelWindows()) {
    if (!passed) {
      passed = w == Window;
      continue;
    }
    if (Ws.IsOwnWindow(w) || !Ws.WindowExists(w) || !Ws.IsEnabled(w) || !Ws.WindowVisible(w))
      continue;
    const QString title = Ws.Title(w).left(259);
    if (title.isEmpty()) continue;
    Title = title;
    return w;
  }
  return 0;
}

// The form belongs to the side its centre lies on; a tie goes right. With a work area from 0 to
// 1920, EdgeWidth 1 and a form 400 wide at x = 1500, the centre 1700 is past 960, so the strip is
// the column 1919 and the form shows at 1520. Right edges are x + width because QRect::right() is
// one less.
TEdgeStrip CalcEdgeStrip(const QRect &WorkArea, const QRect &NormalRect, int EdgeWidth,
                         int FormWidth) {
  const int workLeft = WorkArea.x(), workRight = WorkArea.x() + WorkArea.width();
  const int normalRight = NormalRect.x() + NormalRect.width();
  const bool left = (NormalRect.x() + normalRight) / 2 < (workLeft + workRight) / 2;
  TEdgeStrip s;
  const int x = left ? workLeft : workRight - EdgeWidth;
  s.Strip = QRect(x, NormalRect.y(), EdgeWidth, NormalRect.height());
  s.ShowPosition = QPoint(left ? 0 : workRight - FormWidth, NormalRect.y());
  s.RestorePosition = NormalRect.topLeft();
  return s;
}

// --- TMousePosChecker ---

TMousePosChecker::TMousePosChecker(QObject *Owner, TWindowSystem &Ws) : QObject(Owner), ws_(Ws) {
  timer_.setInterval(125);
  // The show and restore handlers are the owner's: their failure ends at the timer.
  connect(&timer_, &QTimer::timeout, this,
          [this] { GuardBoundary("TMousePosChecker.Tick", [this] { Tick(); }); });
}

TMousePosChecker::~TMousePosChecker() {
  timer_.stop();
  if (widget_) widget_->removeEventFilter(this);
}

void TMousePosChecker::SetForm(QWidget *Widget) {
  SetForm(ws_.HandleOf(Widget), Widget);
}

void TMousePosChecker::SetForm(TWindowHandle Form, QWidget *Widget) {
  if (form_ == Form && widget_ == Widget) return;
  if (widget_) widget_->removeEventFilter(this);
  // What was recorded for the previous form must not be undone on the new one; (-1, -1) tells
  // MoveBack that there is no position to return to.
  restoreAction_ = raNone;
  busy_ = false;
  restorePosition_ = QPoint(-1, -1);
  form_ = Form;
  widget_ = Widget;
  if (Widget) Widget->installEventFilter(this);
}

void TMousePosChecker::SetEnabled(bool Value) {
  if (enabled_ == Value) return;
  restoreAction_ = raNone;
  enabled_ = Value;
  if (Value)
    timer_.start();
  else
    timer_.stop();
}

bool TMousePosChecker::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == widget_) {
    if (Event->type() == QEvent::WindowActivate) FormActivated(true);
    if (Event->type() == QEvent::WindowDeactivate) FormActivated(false);
    if (Event->type() == QEvent::Destroy) form_ = 0;
  }
  return QObject::eventFilter(Watched, Event);
}

// While busy_ is set the activation comes from BuiltInShow's own raising; taking it as the user's
// would stop the polling in psActive and the form would not be put back.
void TMousePosChecker::FormActivated(bool Active) {
  if (!Active)
    state_ = psIdle;
  else if (!busy_)
    state_ = psActive;
}

// psActive is left only through FormActivated(false), so without a watched widget the owner has to
// report the deactivation.
void TMousePosChecker::Check() {
  if (!form_) return;
  if (state_ == psActive || state_ == psShowPending) return;
  const QPoint cursor = ws_.CursorPos();
  if (state_ == psShown || state_ == psShownUnderCursor) {
    const TEdgeStrip s = CalcEdgeStrip(ws_.WorkArea(form_), ws_.NormalRect(form_), EdgeWidth,
                                       ws_.NormalRect(form_).width());
    if (!s.Strip.contains(cursor))
      state_ = psRestorePending;
    else
      state_ = ws_.WindowFromPoint(cursor) == form_ ? psShownUnderCursor : psShown;
    return;
  }
  state_ = psIdle;
  if (ws_.ActiveWindow() == form_) {
    state_ = psActive;
    return;
  }
  if (ws_.MouseButtonDown()) return;
  const QRect work = ws_.WorkArea(form_);
  const int workRight = work.x() + work.width();
  // Quick exit for a pointer away from both edges: with a work area from 0 to 1920 and EdgeWidth
  // 1, x from 2 to 1918 returns here. The exact strip test follows below.
  if (cursor.x() >= work.x() + EdgeWidth + 1 && cursor.x() <= workRight - EdgeWidth - 1) return;
  const QRect normal = ws_.NormalRect(form_);
  const TEdgeStrip s = CalcEdgeStrip(work, normal, EdgeWidth, normal.width());
  // Saved before the form is moved, because NormalRect gives the peek position afterwards.
  restorePosition_ = s.RestorePosition;
  showPosition_ = s.ShowPosition;
  if (!s.Strip.contains(cursor)) return;
  const bool visible = ws_.WindowVisible(form_) || ws_.IsMinimized(form_);
  const bool needsShow = !visible || ws_.IsMinimized(form_) || IsWindowObscured(ws_, form_);
  if (!needsShow) return;
  coveringWindow_ = FindOverlappingWindowAbove(ws_, form_);
  state_ = psShowPending;
}

void TMousePosChecker::Tick() {
  // Stopped during the work so that a handler running its own event loop is not entered again by
  // the timer. The guard looks at enabled_ only at the end, so a handler may switch the checker
  // off.
  timer_.stop();
  const TScopeExit rearm([this] {
    if (enabled_) timer_.start();
  });
  Check();
  if (state_ == psShowPending) {
    if (OnShowRequest)
      OnShowRequest(form_);
    else
      BuiltInShow();
  } else if (state_ == psRestorePending) {
    Restore();
  }
}

void TMousePosChecker::BuiltInShow() {
  busy_ = true;
  const TScopeExit done([this] { busy_ = false; });
  const bool visible = ws_.WindowVisible(form_) || ws_.IsMinimized(form_);
  if (visible) {
    if (ws_.IsMinimized(form_)) {
      ws_.SetEnabled(form_, false);
      ws_.ShowWindow(form_, false);
      ws_.SetEnabled(form_, true);
      restoreAction_ = raMinimize;
    } else if (IsWindowObscured(ws_, form_)) {
      restoreAction_ = raSendBack;
    }
    RaiseWindow(ws_, form_, false, showPosition_.x(), showPosition_.y());
    state_ = psShown;
  } else {
    ws_.SetEnabled(form_, false);
    const TWindowHandle foreground = ws_.ForegroundWindow();
    // The foreground goes back and the form is enabled again, also when raising fails.
    const TScopeExit restore([&] {
      ws_.SetForeground(foreground);
      ws_.SetEnabled(form_, true);
    });
    RaiseWindow(ws_, form_, false, showPosition_.x(), showPosition_.y());
    restoreAction_ = raHide;
    state_ = psShown;
  }
}

void TMousePosChecker::MoveBack(bool Hide, TWindowHandle Behind) {
  if (restorePosition_ == QPoint(-1, -1)) {
    if (Hide) ws_.Hide(form_);
    return;
  }
  ws_.Move(form_, restorePosition_);
  if (Hide) ws_.Hide(form_);
  if (Behind) ws_.PlaceBehind(form_, Behind);
}

void TMousePosChecker::Restore() {
  state_ = psIdle;
  // Taken and cleared before the handlers run, so a peek is undone once and a handler's own
  // changes are not overwritten.
  const int action = restoreAction_;
  restoreAction_ = raNone;
  switch (action) {
    case raMinimize:
      MoveBack(false, 0);
      ws_.Minimize(form_);
      break;
    case raHide:
      MoveBack(true, 0);
      if (OnHideRequest) OnHideRequest(form_);
      break;
    case raSendBack:
      MoveBack(false, coveringWindow_);
      // With a covering window the form has just gone back behind it; without one the owner is
      // asked to return the focus.
      if (coveringWindow_)
        coveringWindow_ = 0;
      else if (OnRestoreFocus)
        OnRestoreFocus(form_);
      break;
    default:
      break;
  }
}

// --- TFocusController ---

TFocusController::TFocusController(QObject *Owner, TWindowSystem &Ws) : QObject(Owner), ws_(Ws) {}

TFocusController::~TFocusController() {
  if (widget_) widget_->removeEventFilter(this);
  remembered_ = 0;
}

void TFocusController::SetForm(QWidget *Widget) {
  if (Widget) Widget->winId();  // the window exists from here on
  SetForm(ws_.HandleOf(Widget), Widget);
}

void TFocusController::SetForm(TWindowHandle Form, QWidget *Widget) {
  if (form_ == Form && widget_ == Widget) return;
  if (widget_) widget_->removeEventFilter(this);
  form_ = Form;
  widget_ = Widget;
  if (Widget) Widget->installEventFilter(this);
}

void TFocusController::FormActivated(TWindowHandle Previous) {
  remembered_ = Previous;
}

// The remembered window comes first, then the next suitable one below the form. If the choice is
// missing or no longer visible, the desktop gets the foreground.
void TFocusController::RestoreFocus() {
  if (!form_) return;
  TWindowHandle target = remembered_;
  if (!target) {
    QString title;
    target = FindNextWindowOfOtherThread(ws_, form_, title);
  }
  if (!target || !ws_.WindowVisible(target)) {
    ws_.SetForeground(ws_.DesktopWindow());
    return;
  }
  RaiseWindow(ws_, target, true, -1, -1);
}

bool TFocusController::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == widget_) {
    if (Event->type() == QEvent::Close) RestoreFocus();
    if (Event->type() == QEvent::WindowActivate) {
      // The window that had the activation is the one the window manager stacked right
      // below the form when it came up.
      QString title;
      FormActivated(FindNextWindowOfOtherThread(ws_, form_, title));
    }
  }
  return QObject::eventFilter(Watched, Event);
}
