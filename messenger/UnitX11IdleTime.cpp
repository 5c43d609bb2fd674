#include "messenger/UnitX11IdleTime.h"

#include "core/MySSL.h"
#include "core/base/Exception.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <optional>

namespace {

// The screen-saver extension's library is loaded with the first idle query rather than
// with the program: a start to the login form needs none of it. Every entry point is
// bound, or none is.
struct TXssApi {
  decltype(&::XScreenSaverQueryExtension) QueryExtension = nullptr;
  decltype(&::XScreenSaverAllocInfo) AllocInfo = nullptr;
  decltype(&::XScreenSaverQueryInfo) QueryInfo = nullptr;
};

// Null when the library cannot be loaded. Bound with the first query, once: a static's
// first initialisation is safe from several threads.
const TXssApi *Xss() {
  static const std::optional<TXssApi> api =
      BindSystemLibrary<TXssApi>("libXss.so.1", [](void *handle, TXssApi &entries) {
        return BindLibraryEntry(handle, "XScreenSaverQueryExtension", entries.QueryExtension) &&
               BindLibraryEntry(handle, "XScreenSaverAllocInfo", entries.AllocInfo) &&
               BindLibraryEntry(handle, "XScreenSaverQueryInfo", entries.QueryInfo);
      });
  return api ? &*api : nullptr;
}

}  // namespace

struct TX11IdleTime::State {
  const TXssApi *xss = nullptr;
  Display *display = nullptr;
  XScreenSaverInfo *info = nullptr;  // allocated once, refilled by every query
  ~State() {
    if (info != nullptr) XFree(info);
    if (display != nullptr) XCloseDisplay(display);
  }
};

std::unique_ptr<TX11IdleTime> TX11IdleTime::Open() {
  const TXssApi *xss = Xss();
  if (xss == nullptr) return nullptr;
  auto state = std::make_unique<State>();
  state->xss = xss;
  state->display = XOpenDisplay(nullptr);
  if (state->display == nullptr) return nullptr;
  int eventBase = 0;
  int errorBase = 0;
  if (!xss->QueryExtension(state->display, &eventBase, &errorBase)) return nullptr;
  state->info = xss->AllocInfo();
  if (state->info == nullptr) return nullptr;
  return std::unique_ptr<TX11IdleTime>(new TX11IdleTime(std::move(state)));
}

TX11IdleTime::TX11IdleTime(std::unique_ptr<State> state) : d_(std::move(state)) {}

TX11IdleTime::~TX11IdleTime() = default;

std::int64_t TX11IdleTime::IdleTime() {
  if (!d_->xss->QueryInfo(d_->display, DefaultRootWindow(d_->display), d_->info)) {
    throw Exception(QStringLiteral("The X server did not tell the idle time"));
  }
  return static_cast<std::int64_t>(d_->info->idle);
}
