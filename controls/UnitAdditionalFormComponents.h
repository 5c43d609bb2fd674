// TMousePosChecker and TFocusController, behaviour of a docked desktop tool for a form:
// the edge peek brings a hidden, minimised or covered form forward while the pointer
// touches the screen edge next to it and puts it back when the pointer leaves; the
// focus return hands the foreground back to the window that was active before, when the
// form closes. Both are state machines over the window-system interface.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "controls/UnitWindowSystem.h"

class QWidget;

bool IsWindowTopMost(const TWindowSystem &Ws, TWindowHandle Window);
// To the top of the stacking order, keeping a topmost window topmost; X or Y -1 keeps
// the position.
void RaiseWindow(TWindowSystem &Ws, TWindowHandle Window, bool Activate, int X, int Y);
void ShowFormEx(TWindowSystem &Ws, TWindowHandle Form, bool NoActivate);
// The first window below Window in the stacking order that belongs to another program
// and is enabled, visible and titled; 0 and an empty title when there is none.
TWindowHandle FindNextWindowOfOtherThread(const TWindowSystem &Ws, TWindowHandle Window,
                                          QString &Title);

// The sensitive strip at the screen edge of a form, and where the form shows.
struct TEdgeStrip {
  QRect Strip;
  QPoint ShowPosition;
  QPoint RestorePosition;
};
TEdgeStrip CalcEdgeStrip(const QRect &WorkArea, const QRect &NormalRect, int EdgeWidth,
                         int FormWidth);

using TFormEvent = std::function<void(TWindowHandle Form)>;

class TMousePosChecker : public QObject {
 public:
  enum : int {
    psIdle = 0,
    psActive = 1,
    psShowPending = 2,
    psRestorePending = 3,
    psShown = 5,
    psShownUnderCursor = 6
  };
  enum : int { raNone = 0, raMinimize = 1, raHide = 2, raSendBack = 3 };

  explicit TMousePosChecker(QObject *Owner = nullptr, TWindowSystem &Ws = DefaultWindowSystem());
  ~TMousePosChecker() override;

  // Watches a form; Widget (optional) reports the form's activation.
  void SetForm(TWindowHandle Form, QWidget *Widget = nullptr);
  void SetForm(QWidget *Widget);
  TWindowHandle Form() const { return form_; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value);
  int State() const { return state_; }
  int RestoreAction() const { return restoreAction_; }
  QPoint RestorePosition() const { return restorePosition_; }
  TWindowHandle CoveringWindow() const { return coveringWindow_; }
  int EdgeWidth = 1;
  int PollInterval() const { return timer_.interval(); }

  // One poll: check, then show or restore.
  void Tick();
  // The form was activated (true) or deactivated.
  void FormActivated(bool Active);

  TFormEvent OnShowRequest;
  TFormEvent OnHideRequest;
  TFormEvent OnRestoreFocus;

 protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 private:
  void Check();
  void BuiltInShow();
  void Restore();
  void MoveBack(bool Hide, TWindowHandle Behind);

  TWindowSystem &ws_;
  TWindowHandle form_ = 0;
  QPointer<QWidget> widget_;
  bool enabled_ = false;
  int state_ = psIdle;
  int restoreAction_ = raNone;
  QPoint restorePosition_{-1, -1};
  QPoint showPosition_;
  TWindowHandle coveringWindow_ = 0;
  bool busy_ = false;
  QTimer timer_;
};

class TFocusController : public QObject {
 public:
  explicit TFocusController(QObject *Owner = nullptr, TWindowSystem &Ws = DefaultWindowSystem());
  ~TFocusController() override;

  void SetForm(TWindowHandle Form, QWidget *Widget = nullptr);
  void SetForm(QWidget *Widget);
  TWindowHandle RememberedWindow() const { return remembered_; }
  // The form became active; Previous is the window that lost the activation (0 when it
  // was not activated by a switch from another window).
  void FormActivated(TWindowHandle Previous);
  void RestoreFocus();

 protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 private:
  TWindowSystem &ws_;
  TWindowHandle form_ = 0;
  QPointer<QWidget> widget_;
  TWindowHandle remembered_ = 0;
};
