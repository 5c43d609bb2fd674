/*
 * Decides whether the desktop is composited by asking the X server who owns a selection, through
 * four libxcb functions looked up at run time. The connection is borrowed from the running Qt
 * application, so nothing here opens or closes one. A step that fails, be it a missing library,
 * another platform or a null reply, ends in the answer false. The two window functions at the end
 * ignore their arguments and return constants.
 */
#include "controls/UnitDWMapi.h"

#include <dlfcn.h>
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace {

// The XCB entry points the composition test needs, bound by name from the system's
// library so that the program runs where no X11 library is installed.
struct XcbBinding {
  void *library = nullptr;
  decltype(&xcb_intern_atom) InternAtom = nullptr;
  decltype(&xcb_intern_atom_reply) InternAtomReply = nullptr;
  decltype(&xcb_get_selection_owner) GetSelectionOwner = nullptr;
  decltype(&xcb_get_selection_owner_reply) GetSelectionOwnerReply = nullptr;

  // Without the library the four pointers stay null, and dlsym gives null for a name it cannot
  // find, so Bound must be true before a call goes through them.
  XcbBinding() {
    library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return;
    InternAtom = reinterpret_cast<decltype(InternAtom)>(dlsym(library, "xcb_intern_atom"));
    InternAtomReply =
        reinterpret_cast<decltype(InternAtomReply)>(dlsym(library, "xcb_intern_atom_reply"));
    GetSelectionOwner =
        reinterpret_cast<decltype(GetSelectionOwner)>(dlsym(library, "xcb_get_selection_owner"));
    GetSelectionOwnerReply = reinterpret_cast<decltype(GetSelectionOwnerReply)>(
        dlsym(library, "xcb_get_selection_owner_reply"));
  }
  ~XcbBinding() {
    if (library != nullptr) dlclose(library);
  }
  XcbBinding(const XcbBinding &) = delete;
  XcbBinding &operator=(const XcbBinding &) = delete;

  bool Bound() const {
    return InternAtom && InternAtomReply && GetSelectionOwner && GetSelectionOwnerReply;
  }
};

// Loaded on the first call and kept until the program ends.
const XcbBinding &Xcb() {
  static const XcbBinding binding;
  return binding;
}

xcb_connection_t *X11Connection() {
  auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
  if (app == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  const auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

bool CompositionEnabled() {
  xcb_connection_t *connection = X11Connection();
  const XcbBinding &xcb = Xcb();
  if (connection == nullptr || !xcb.Bound()) return false;
  // The selection of screen 0: the program's windows live on the default screen.
  const char *name = "_NET_WM_CM_S0";
  // The 1 is only_if_exists: an atom that no client has created comes back as XCB_ATOM_NONE
  // instead of being made. The reply call waits for the server and hands over malloc'ed memory,
  // hence the std::free once the needed field is copied.
  xcb_intern_atom_reply_t *atom = xcb.InternAtomReply(
      connection,
      xcb.InternAtom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  if (atom == nullptr) return false;
  const xcb_atom_t selection = atom->atom;
  std::free(atom);
  if (selection == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t *owner =
      xcb.GetSelectionOwnerReply(connection, xcb.GetSelectionOwner(connection, selection), nullptr);
  if (owner == nullptr) return false;
  const bool composed = owner->owner != XCB_NONE;
  std::free(owner);
  return composed;
}

bool CallDwmDefWindowProc(QWidget *, unsigned, quintptr, qintptr, qintptr &) {
  return false;
}

std::int32_t SetDwmWindowAttribute(QWidget *, std::uint32_t, const void *, std::uint32_t) {
  return 0;
}
