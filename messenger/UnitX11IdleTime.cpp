#include "messenger/UnitX11IdleTime.h"

#include "core/base/Exception.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

struct TX11IdleTime::State {
  Display *display = nullptr;
  XScreenSaverInfo *info = nullptr;  // allocated once, refilled by every query
  ~State() {
    if (info != nullptr) XFree(info);
    if (display != nullptr) XCloseDisplay(display);
  }
};

std::unique_ptr<TX11IdleTime> TX11IdleTime::Open() {
  auto state = std::make_unique<State>();
  state->display = XOpenDisplay(nullptr);
  if (state->display == nullptr) return nullptr;
  int eventBase = 0;
  int errorBase = 0;
  if (!XScreenSaverQueryExtension(state->display, &eventBase, &errorBase)) return nullptr;
  state->info = XScreenSaverAllocInfo();
  if (state->info == nullptr) return nullptr;
  return std::unique_ptr<TX11IdleTime>(new TX11IdleTime(std::move(state)));
}

TX11IdleTime::TX11IdleTime(std::unique_ptr<State> state) : d_(std::move(state)) {}

TX11IdleTime::~TX11IdleTime() = default;

std::int64_t TX11IdleTime::IdleTime() {
  if (!XScreenSaverQueryInfo(d_->display, DefaultRootWindow(d_->display), d_->info)) {
    throw Exception(QStringLiteral("The X server did not tell the idle time"));
  }
  return static_cast<std::int64_t>(d_->info->idle);
}
