// The window system under X11: the stacking order and the active window come from the
// window manager's EWMH root properties, changes to foreign windows go to it as client
// messages; the program's own windows are changed through Qt so that Qt's idea of them
// stays right.
#include <xcb/xcb.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "controls/UnitWindowSystem.h"

namespace {

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// xcb allocates replies with malloc, so the holder releases them with free. A failed request gives
// a null reply and so an empty holder, which callers test like a pointer.
template <typename T>
XcbReply<T> Reply(T *reply) {
  return XcbReply<T>(reply, &std::free);
}

// Talks to the X server over a connection of its own. Many methods first ask OwnWidget whether the
// handle is one of the program's Qt windows and then go through Qt; other handles become xcb
// requests. A query blocks until its reply arrives.
class TX11WindowSystem final : public TWindowSystem {
 public:
  TX11WindowSystem() : connection_(xcb_connect(nullptr, nullptr)) {
    // xcb_connect returns a connection object even on failure, so the destructor can disconnect it
    // in either case; ok_ stays false and DefaultWindowSystem drops the object.
    if (xcb_connection_has_error(connection_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    ok_ = true;
  }
  ~TX11WindowSystem() override { xcb_disconnect(connection_); }

  bool Ok() const { return ok_; }

  TWindowHandle ForegroundWindow() const override { return ActiveWindow(); }

  bool WindowExists(TWindowHandle w) const override {
    if (!w) return false;
    return Reply(xcb_get_window_attributes_reply(
               connection_, xcb_get_window_attributes(connection_, Xid(w)), nullptr)) != nullptr;
  }

  bool WindowVisible(TWindowHandle w) const override {
    if (QWidget *own = OwnWidget(w)) return own->isVisible() && !own->isMinimized();
    auto attr = Reply(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, Xid(w)), nullptr));
    // The hidden state is checked as well as the map state because a window manager may keep a
    // minimized window mapped.
    return attr && attr->map_state == XCB_MAP_STATE_VIEWABLE &&
           !HasState(w, "_NET_WM_STATE_HIDDEN");
  }

  QRect WindowRect(TWindowHandle w) const override {
    if (QWidget *own = OwnWidget(w)) return own->frameGeometry();
    auto geo =
        Reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, Xid(w)), nullptr));
    if (!geo) return {};
    // The position in geo is relative to the parent, which may be a frame of the window manager.
    // So the window's origin (0, 0) is translated to root coordinates, and only the size is taken
    // from geo.
    auto at = Reply(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, Xid(w), root_, 0, 0), nullptr));
    if (!at) return {};
    return QRect(at->dst_x, at->dst_y, geo->width, geo->height);
  }

  // Walks down from the top and puts each window in front of the earlier ones, so the nearest
  // window above w comes first. With C, B, A from top to bottom, asking for A builds {C}, then {B,
  // C}, and returns that. The topmost window and a handle not in the list both give an empty
  // result.
  std::vector<TWindowHandle> WindowsAbove(TWindowHandle w) const override {
    std::vector<TWindowHandle> out;
    for (TWindowHandle x : TopLevelWindows()) {
      if (x == w) return out;
      out.insert(out.begin(), x);
    }
    return {};
  }

  // A child widget gives the handle of its top-level window; winId creates the native window if
  // there is none yet.
  TWindowHandle HandleOf(const QWidget *widget) const override {
    return widget ? static_cast<TWindowHandle>(widget->window()->winId()) : 0;
  }

  QPoint CursorPos() const override { return QCursor::pos(); }

  bool MouseButtonDown() const override {
    auto p =
        Reply(xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    return p && (p->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_3));
  }

  TWindowHandle ActiveWindow() const override {
    const std::vector<std::uint32_t> v = RootWindows("_NET_ACTIVE_WINDOW");
    return v.empty() ? 0 : v.front();
  }

  TWindowHandle WindowFromPoint(QPoint point) const override {
    for (TWindowHandle w : TopLevelWindows())
      if (WindowVisible(w) && WindowRect(w).contains(point)) return w;
    return 0;
  }

  QRect WorkArea(TWindowHandle w) const override {
    const QScreen *s = QGuiApplication::screenAt(WindowRect(w).center());
    if (!s) s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
  }

  QRect NormalRect(TWindowHandle w) const override {
    if (QWidget *own = OwnWidget(w)) {
      const QRect n = own->normalGeometry();
      return n.isValid() ? n : own->geometry();
    }
    return WindowRect(w);
  }

  bool IsMinimized(TWindowHandle w) const override {
    if (QWidget *own = OwnWidget(w)) return own->isMinimized();
    return HasState(w, "_NET_WM_STATE_HIDDEN");
  }

  bool IsTopMost(TWindowHandle w) const override {
    if (QWidget *own = OwnWidget(w)) return own->windowFlags() & Qt::WindowStaysOnTopHint;
    return HasState(w, "_NET_WM_STATE_ABOVE");
  }

  bool IsEnabled(TWindowHandle w) const override {
    if (QWidget *own = OwnWidget(w)) return own->isEnabled();
    return true;
  }

  QString Title(TWindowHandle w) const override {
    if (QWidget *own = OwnWidget(w)) return own->windowTitle();
    // The length counts 32-bit units, so at most 4096 bytes of the title are fetched. A window
    // without this property gives an empty string.
    auto r =
        Reply(xcb_get_property_reply(connection_,
                                     xcb_get_property(connection_, 0, Xid(w), Atom("_NET_WM_NAME"),
                                                      Atom("UTF8_STRING"), 0, 1024),
                                     nullptr));
    if (!r) return {};
    return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(r.get())),
                             xcb_get_property_value_length(r.get()));
  }

  bool IsOwnWindow(TWindowHandle w) const override { return OwnWidget(w) != nullptr; }

  std::vector<TWindowHandle> TopLevelWindows() const override {
    // The property lists windows from bottom to top; reversing it gives the top-first order that
    // WindowsAbove and WindowFromPoint rely on.
    const std::vector<std::uint32_t> bottomUp = RootWindows("_NET_CLIENT_LIST_STACKING");
    return std::vector<TWindowHandle>(bottomUp.rbegin(), bottomUp.rend());
  }

  TWindowHandle DesktopWindow() const override {
    const xcb_atom_t desktop = Atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    for (TWindowHandle w : TopLevelWindows())
      for (std::uint32_t type : WindowAtoms(w, "_NET_WM_WINDOW_TYPE"))
        if (type == desktop) return w;
    return 0;
  }

  void SetTopMost(TWindowHandle w, bool topMost) override {
    SendState(w, topMost ? 1 : 0, "_NET_WM_STATE_ABOVE");
  }

  void Move(TWindowHandle w, QPoint topLeft) override {
    if (QWidget *own = OwnWidget(w)) {
      own->move(topLeft);
      return;
    }
    // The values must follow the order of the mask bits, x before y. A negative coordinate
    // survives the cast: -10 becomes 0xFFFFFFF6, whose low 16 bits the server reads as -10.
    const std::uint32_t v[] = {static_cast<std::uint32_t>(topLeft.x()),
                               static_cast<std::uint32_t>(topLeft.y())};
    xcb_configure_window(connection_, Xid(w), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, v);
    xcb_flush(connection_);
  }

  void ShowWindow(TWindowHandle w, bool activate) override {
    if (QWidget *own = OwnWidget(w)) {
      // The attribute must be set before the window is shown, since showing reads it to decide on
      // activation; the earlier setting is put back at the end.
      const bool was = own->testAttribute(Qt::WA_ShowWithoutActivating);
      own->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
      // show alone would leave a minimized window minimized.
      if (own->isMinimized()) own->showNormal();
      own->show();
      own->raise();
      if (activate) own->activateWindow();
      own->setAttribute(Qt::WA_ShowWithoutActivating, was);
      return;
    }
    xcb_map_window(connection_, Xid(w));
    if (activate) SetForeground(w);
    xcb_flush(connection_);
  }

  void Minimize(TWindowHandle w) override {
    if (QWidget *own = OwnWidget(w)) {
      own->showMinimized();
      return;
    }
    SendClientMessage(w, Atom("WM_CHANGE_STATE"), {3, 0, 0, 0, 0});  // IconicState
  }

  void Hide(TWindowHandle w) override {
    if (QWidget *own = OwnWidget(w)) {
      own->hide();
      return;
    }
    xcb_unmap_window(connection_, Xid(w));
    xcb_flush(connection_);
  }

  void PlaceBehind(TWindowHandle w, TWindowHandle above) override {
    // The window manager restacks on the client's behalf (EWMH _NET_RESTACK_WINDOW).
    SendClientMessage(w, Atom("_NET_RESTACK_WINDOW"),
                      {2, static_cast<std::uint32_t>(above), XCB_STACK_MODE_BELOW, 0, 0});
  }

  void SetForeground(TWindowHandle w) override {
    if (!w) return;
    if (QWidget *own = OwnWidget(w)) {
      own->activateWindow();
      return;
    }
    // The 2 marks the request as coming from a pager, meaning direct user action, where 1 would
    // mean an ordinary application.
    SendClientMessage(w, Atom("_NET_ACTIVE_WINDOW"), {2, XCB_CURRENT_TIME, 0, 0, 0});
  }

  void SetEnabled(TWindowHandle w, bool enabled) override {
    if (QWidget *own = OwnWidget(w)) own->setEnabled(enabled);
  }

  void Flash(TWindowHandle w, bool on) override {
    // A duration of 0 keeps the alert going until the window is activated. Turning it off skips
    // this branch, for own windows too, and removes the state through the window manager.
    if (QWidget *own = OwnWidget(w); own && on) {
      QApplication::alert(own, 0);
      return;
    }
    SendState(w, on ? 1 : 0, "_NET_WM_STATE_DEMANDS_ATTENTION");
  }

 private:
  static xcb_window_t Xid(TWindowHandle w) { return static_cast<xcb_window_t>(w); }
  // A child widget with a native window of its own can also be found by id; isWindow filters it
  // out, so only top-level widgets count as own windows.
  static QWidget *OwnWidget(TWindowHandle w) {
    if (!w) return nullptr;
    QWidget *widget = QWidget::find(static_cast<WId>(w));
    return widget && widget->isWindow() ? widget : nullptr;
  }

  xcb_atom_t Atom(const char *name) const {
    auto r = Reply(xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(strlen(name)), name), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }

  std::vector<std::uint32_t> Property32(xcb_window_t w, xcb_atom_t property,
                                        xcb_atom_t type) const {
    // Reads up to 4096 items of 32 bits. A missing property or one of another format gives an
    // empty list.
    auto r = Reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, w, property, type, 0, 4096), nullptr));
    if (!r || r->format != 32) return {};
    const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(r.get()));
    // Bounded by the request's length above.
    const int n = xcb_get_property_value_length(r.get()) / 4;
    return std::vector<std::uint32_t>(v, v + n);
  }

  std::vector<std::uint32_t> RootWindows(const char *name) const {
    return Property32(root_, Atom(name), XCB_ATOM_WINDOW);
  }

  std::vector<std::uint32_t> WindowAtoms(TWindowHandle w, const char *name) const {
    return Property32(Xid(w), Atom(name), XCB_ATOM_ATOM);
  }

  bool HasState(TWindowHandle w, const char *state) const {
    const xcb_atom_t a = Atom(state);
    for (std::uint32_t s : WindowAtoms(w, "_NET_WM_STATE"))
      if (s == a) return true;
    return false;
  }

  // An action of 1 adds the state and 0 removes it. The 2 in the fourth slot is the same pager
  // mark as in SetForeground.
  void SendState(TWindowHandle w, std::uint32_t action, const char *state) {
    if (!w) return;
    SendClientMessage(w, Atom("_NET_WM_STATE"), {action, Atom(state), 0, 2, 0});
  }

  void SendClientMessage(TWindowHandle w, xcb_atom_t type, std::array<std::uint32_t, 5> data) {
    if (!w) return;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = Xid(w);
    ev.type = type;
    for (int i = 0; i < 5; ++i) ev.data.data32[i] = data[i];
    // The event goes to the root window with the substructure masks, where the window manager
    // listens; ev.window names the window meant. The flush is needed because xcb only queues
    // requests.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&ev));
    xcb_flush(connection_);
  }

  xcb_connection_t *connection_;
  xcb_window_t root_ = 0;
  bool ok_ = false;
};

}  // namespace

// The choice is made on the first call and kept, so that call must come after the QGuiApplication
// is created: before that the platform name is empty and the null system would stay. A failed X
// connection also ends in the null system.
TWindowSystem &DefaultWindowSystem() {
  static std::unique_ptr<TWindowSystem> system = []() -> std::unique_ptr<TWindowSystem> {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
      auto x11 = std::make_unique<TX11WindowSystem>();
      if (x11->Ok()) return x11;
    }
    return std::make_unique<TNullWindowSystem>();
  }();
  return *system;
}
