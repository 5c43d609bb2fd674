/*
 * Decides from stacking order and rectangles whether other windows cover a window, or leave a
 * given point of it free; windows above that don't exist or aren't visible are passed over.
 */
#include "core/base/WindowStack.h"

TWindowHandle FindOverlappingWindowAbove(const TWindowStack &stack, TWindowHandle window) {
  if (window == 0 || window == stack.ForegroundWindow()) return 0;
  const QRect rect = stack.WindowRect(window);
  for (const TWindowHandle above : stack.WindowsAbove(window)) {
    if (stack.WindowExists(above) && stack.WindowVisible(above) &&
        stack.WindowRect(above).intersects(rect)) {
      // The nearest covering window wins. Rectangles that merely touch don't count: x 0, width 10
      // ends at pixel 9, beside x 10.
      return above;
    }
  }
  return 0;
}

bool IsWindowObscured(const TWindowStack &stack, TWindowHandle window,
                      std::optional<QPoint> point) {
  if (window == stack.ForegroundWindow()) return false;
  if (!point) return FindOverlappingWindowAbove(stack, window) != 0;
  const QRect rect = stack.WindowRect(window);
  if (!rect.contains(*point)) return false;
  for (const TWindowHandle above : stack.WindowsAbove(window)) {
    if (!stack.WindowExists(above) || !stack.WindowVisible(above)) continue;
    if (stack.WindowRect(above).intersected(rect).contains(*point)) return false;
  }
  return true;
}
