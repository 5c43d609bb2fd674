// TWindowSystem and TNullWindowSystem, the window system as the docking helpers of a
// form see it: the stacking order, the active window, the pointer, and the few changes
// they make to windows. The helpers are plain state machines over this interface, so
// that their rules can be checked over a fake; the program gets the X11 implementation
// under xcb (EWMH stacking order and active window) and the null one elsewhere (the
// offscreen platform has no windows).
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <vector>

#include "core/base/WindowStack.h"

class QWidget;

class TWindowSystem : public TWindowStack {
 public:
  virtual TWindowHandle HandleOf(const QWidget *Widget) const = 0;
  virtual QPoint CursorPos() const = 0;
  // The left or the right mouse button is held down.
  virtual bool MouseButtonDown() const = 0;
  virtual TWindowHandle ActiveWindow() const = 0;
  virtual TWindowHandle WindowFromPoint(QPoint Point) const = 0;
  // The work area of the monitor that holds the window.
  virtual QRect WorkArea(TWindowHandle Window) const = 0;
  // The window's rectangle when neither minimised nor maximised.
  virtual QRect NormalRect(TWindowHandle Window) const = 0;
  virtual bool IsMinimized(TWindowHandle Window) const = 0;
  virtual bool IsTopMost(TWindowHandle Window) const = 0;
  virtual bool IsEnabled(TWindowHandle Window) const = 0;
  virtual QString Title(TWindowHandle Window) const = 0;
  // Belongs to this program (the "same thread" of the focus rules).
  virtual bool IsOwnWindow(TWindowHandle Window) const = 0;
  // All top-level windows, the top of the stacking order first.
  virtual std::vector<TWindowHandle> TopLevelWindows() const = 0;
  // The desktop's own window, 0 when the desktop has none.
  virtual TWindowHandle DesktopWindow() const = 0;

  virtual void SetTopMost(TWindowHandle Window, bool TopMost) = 0;
  virtual void Move(TWindowHandle Window, QPoint TopLeft) = 0;
  // Shows the window (restoring a minimised one), activating it or not.
  virtual void ShowWindow(TWindowHandle Window, bool Activate) = 0;
  virtual void Minimize(TWindowHandle Window) = 0;
  virtual void Hide(TWindowHandle Window) = 0;
  // Right behind Above in the stacking order.
  virtual void PlaceBehind(TWindowHandle Window, TWindowHandle Above) = 0;
  virtual void SetForeground(TWindowHandle Window) = 0;
  virtual void SetEnabled(TWindowHandle Window, bool Enabled) = 0;
  // Asks for the user's attention (the taskbar entry flashes) or stops asking.
  virtual void Flash(TWindowHandle Window, bool On) = 0;
};

// No windows at all: queries answer none, changes do nothing.
class TNullWindowSystem : public TWindowSystem {
 public:
  TWindowHandle ForegroundWindow() const override { return 0; }
  bool WindowExists(TWindowHandle) const override { return false; }
  bool WindowVisible(TWindowHandle) const override { return false; }
  QRect WindowRect(TWindowHandle) const override { return {}; }
  std::vector<TWindowHandle> WindowsAbove(TWindowHandle) const override { return {}; }
  TWindowHandle HandleOf(const QWidget *) const override { return 0; }
  QPoint CursorPos() const override { return {}; }
  bool MouseButtonDown() const override { return false; }
  TWindowHandle ActiveWindow() const override { return 0; }
  TWindowHandle WindowFromPoint(QPoint) const override { return 0; }
  QRect WorkArea(TWindowHandle) const override { return {}; }
  QRect NormalRect(TWindowHandle) const override { return {}; }
  bool IsMinimized(TWindowHandle) const override { return false; }
  bool IsTopMost(TWindowHandle) const override { return false; }
  bool IsEnabled(TWindowHandle) const override { return false; }
  QString Title(TWindowHandle) const override { return {}; }
  bool IsOwnWindow(TWindowHandle) const override { return false; }
  std::vector<TWindowHandle> TopLevelWindows() const override { return {}; }
  TWindowHandle DesktopWindow() const override { return 0; }
  void SetTopMost(TWindowHandle, bool) override {}
  void Move(TWindowHandle, QPoint) override {}
  void ShowWindow(TWindowHandle, bool) override {}
  void Minimize(TWindowHandle) override {}
  void Hide(TWindowHandle) override {}
  void PlaceBehind(TWindowHandle, TWindowHandle) override {}
  void SetForeground(TWindowHandle) override {}
  void SetEnabled(TWindowHandle, bool) override {}
  void Flash(TWindowHandle, bool) override {}
};

// The platform's window system: X11 when the program runs under xcb, else the null one.
TWindowSystem &DefaultWindowSystem();
