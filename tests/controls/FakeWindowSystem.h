// A window system in memory for the docking helpers' tests: windows with rectangles,
// flags and titles in a stacking order (top first), a pointer, and a log of changes.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "controls/UnitWindowSystem.h"

// Add fills this struct by position, so a new field belongs at the end, or Add must change with
// it. Flashing is not in that list and keeps its default.
struct TFakeWindow {
  QRect Rect;
  bool Visible = true;
  bool Minimized = false;
  bool TopMost = false;
  bool Enabled = true;
  bool Own = false;
  QString Title;
  bool Flashing = false;
};

// A window lives in two places, its state in windows and its place in order, and Add fills both.
// Tests prepare a situation by writing the public members directly, which leaves no trace in log;
// most of the changing overrides do add an entry there.
class TFakeWindowSystem : public TWindowSystem {
 public:
  std::map<TWindowHandle, TFakeWindow> windows;
  std::vector<TWindowHandle> order;  // top first
  // 0 means none in all three.
  TWindowHandle active = 0, foreground = 0, desktop = 0;
  QPoint cursor;
  bool buttonDown = false;
  QRect workArea{0, 0, 1000, 700};
  std::vector<std::string> log;

  // The new window goes on top, so the last one added is in front. The returned reference stays
  // valid while more windows are added, because std::map does not move its elements; tests use it
  // to adjust single flags. Use a handle once: a second Add would list it twice in order.
  TFakeWindow &Add(TWindowHandle h, QRect r, bool own = false, const QString &title = "w") {
    windows[h] = TFakeWindow{r, true, false, false, true, own, title};
    order.insert(order.begin(), h);
    return windows[h];
  }
  // Changes the stacking only; active and foreground stay as they are.
  void ToTop(TWindowHandle h) {
    order.erase(std::remove(order.begin(), order.end(), h), order.end());
    order.insert(order.begin(), h);
  }

  TWindowHandle ForegroundWindow() const override { return foreground; }
  bool WindowExists(TWindowHandle w) const override { return windows.count(w) > 0; }
  bool WindowVisible(TWindowHandle w) const override {
    // A hidden window is looked up as handle 0, which no test window uses, and so counts as not
    // there. A minimised one is not visible either, although its Visible flag stays true.
    return WindowExists(windows.at(w).Visible ? w : 0) && !windows.at(w).Minimized;
  }
  QRect WindowRect(TWindowHandle w) const override {
    return windows.count(w) ? windows.at(w).Rect : QRect();
  }
  // Lists the windows from the front down to w, without w itself: with the order {2, 1}, asking
  // for 1 gives {2}. A handle that is not in the order gives an empty list instead of all windows.
  std::vector<TWindowHandle> WindowsAbove(TWindowHandle w) const override {
    std::vector<TWindowHandle> out;
    for (TWindowHandle x : order) {
      if (x == w) return out;
      out.push_back(x);
    }
    return {};
  }
  // Filled by a test that needs widgets tied to windows; an unlisted widget has handle 0.
  std::map<const QWidget *, TWindowHandle> handles;
  TWindowHandle HandleOf(const QWidget *w) const override {
    return handles.count(w) ? handles.at(w) : 0;
  }
  QPoint CursorPos() const override { return cursor; }
  bool MouseButtonDown() const override { return buttonDown; }
  TWindowHandle ActiveWindow() const override { return active; }
  // The order runs from the top, so the first hit is the window the user would see at that point.
  TWindowHandle WindowFromPoint(QPoint p) const override {
    for (TWindowHandle x : order)
      if (WindowVisible(x) && windows.at(x).Rect.contains(p)) return x;
    return 0;
  }
  QRect WorkArea(TWindowHandle) const override { return workArea; }
  // Minimising leaves Rect untouched, so the normal rectangle is simply the current one.
  QRect NormalRect(TWindowHandle w) const override { return WindowRect(w); }
  bool IsMinimized(TWindowHandle w) const override {
    return windows.count(w) && windows.at(w).Minimized;
  }
  bool IsTopMost(TWindowHandle w) const override {
    return windows.count(w) && windows.at(w).TopMost;
  }
  bool IsEnabled(TWindowHandle w) const override {
    return windows.count(w) && windows.at(w).Enabled;
  }
  QString Title(TWindowHandle w) const override {
    return windows.count(w) ? windows.at(w).Title : QString();
  }
  bool IsOwnWindow(TWindowHandle w) const override { return windows.count(w) && windows.at(w).Own; }
  std::vector<TWindowHandle> TopLevelWindows() const override { return order; }
  TWindowHandle DesktopWindow() const override { return desktop; }

  void SetTopMost(TWindowHandle w, bool t) override {
    windows[w].TopMost = t;
    // Setting the flag also raises the window; clearing it leaves the window where it is in the
    // order.
    if (t) ToTop(w);
    log.push_back(t ? "topmost" : "notopmost");
  }
  void Move(TWindowHandle w, QPoint p) override {
    // moveTopLeft keeps the size, whereas setTopLeft would stretch the rectangle.
    windows[w].Rect.moveTopLeft(p);
    log.push_back("move");
  }
  // Also undoes a minimise. The stacking order does not change, even when the window is activated.
  void ShowWindow(TWindowHandle w, bool activate) override {
    windows[w].Visible = true;
    windows[w].Minimized = false;
    if (activate) active = foreground = w;
    log.push_back(activate ? "show+activate" : "show");
  }
  void Minimize(TWindowHandle w) override {
    windows[w].Minimized = true;
    log.push_back("minimize");
  }
  void Hide(TWindowHandle w) override {
    windows[w].Visible = false;
    log.push_back("hide");
  }
  // Takes w out before looking for above, since erasing shifts the positions behind it. The window
  // above must be in the order and differ from w, because the insertion point is one past it.
  void PlaceBehind(TWindowHandle w, TWindowHandle above) override {
    order.erase(std::remove(order.begin(), order.end(), w), order.end());
    order.insert(std::find(order.begin(), order.end(), above) + 1, w);
    log.push_back("behind");
  }
  void SetForeground(TWindowHandle w) override {
    foreground = w;
    // A handle outside windows, such as the desktop, becomes the foreground while the active
    // window stays.
    if (windows.count(w)) active = w;
    log.push_back("foreground");
  }
  void SetEnabled(TWindowHandle w, bool e) override { windows[w].Enabled = e; }
  void Flash(TWindowHandle w, bool on) override {
    windows[w].Flashing = on;
    log.push_back(on ? "flash" : "noflash");
  }
};
