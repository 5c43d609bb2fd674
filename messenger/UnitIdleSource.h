// What the desktop tells auto-away: how long the user has not touched keyboard or mouse
// (the X server's screen-saver extension) and whether his screen is locked (the
// desktop's org.freedesktop.ScreenSaver service). One small interface, so that auto-away
// runs the same over the real desktop and over a fake in the tests.
#pragma once

#include <cstdint>
#include <memory>

class TIdleSource {
 public:
  virtual ~TIdleSource() = default;

  // Whether IdleTime measures anything; without it the user is never idle.
  virtual bool CanMeasureIdle() const = 0;
  // Milliseconds since the last keyboard or mouse input; 0 when it cannot be measured.
  virtual std::int64_t IdleTime() = 0;
  // Whether DesktopLocked can tell a locked screen.
  virtual bool CanTestLock() const = 0;
  // A screen that cannot be tested counts as unlocked.
  virtual bool DesktopLocked() = 0;
};

// The desktop's own sources, found once at creation: the idle time under an X server
// with the screen-saver extension, the lock where a session bus offers the screen-saver
// service. Where neither answers (offscreen, Wayland without the service) the source
// measures nothing, and that is logged once per run.
std::unique_ptr<TIdleSource> CreateDesktopIdleSource();
