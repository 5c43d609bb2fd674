// TWindowStack and TNullWindowStack, the window stacking order as the edge-peek and
// focus-return code asks about it: which windows lie above a window and cover it. The
// window system sits behind TWindowStack so that the two tests below are plain
// geometry; TNullWindowStack is the stack of a session with no window system (no
// windows, nothing in front).
#pragma once

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <optional>
#include <vector>

using TWindowHandle = std::uintptr_t;  // 0 is no window

class TWindowStack {
 public:
  virtual ~TWindowStack() = default;
  virtual TWindowHandle ForegroundWindow() const = 0;
  virtual bool WindowExists(TWindowHandle window) const = 0;
  virtual bool WindowVisible(TWindowHandle window) const = 0;
  virtual QRect WindowRect(TWindowHandle window) const = 0;
  // The windows above the given one, the nearest first.
  virtual std::vector<TWindowHandle> WindowsAbove(TWindowHandle window) const = 0;
};

class TNullWindowStack final : public TWindowStack {
 public:
  TWindowHandle ForegroundWindow() const override { return 0; }
  bool WindowExists(TWindowHandle) const override { return false; }
  bool WindowVisible(TWindowHandle) const override { return false; }
  QRect WindowRect(TWindowHandle) const override { return {}; }
  std::vector<TWindowHandle> WindowsAbove(TWindowHandle) const override { return {}; }
};

TWindowHandle FindOverlappingWindowAbove(const TWindowStack &stack, TWindowHandle window);
// Without a point: whether a visible window above covers part of it. With a point (screen
// coordinates): whether the point lies on a part of the window that nothing covers.
bool IsWindowObscured(const TWindowStack &stack, TWindowHandle window,
                      std::optional<QPoint> point = std::nullopt);
