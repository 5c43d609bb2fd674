/*
 * Turns the terminal window's live request windows into records that can be saved, and opens
 * windows again from such records. RequestWindows walks the window bar, so records come out in bar
 * order; OpenRequestWindow checks the kind, place and size of a record before passing it to
 * OpenChildWindow. The remaining calls forward to the window or its bar, and those that use the
 * bar tolerate its absence.
 */
#include "terminal/widgets/UnitTerminalWindowsLink.h"

#include "core/UnitErrorGuard.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitTerminalOptions.h"
#include "terminal/widgets/UnitBuySaleView.h"
#include "terminal/widgets/UnitFormChild.h"
#include "terminal/widgets/UnitFormTerMain.h"
#include "terminal/widgets/UnitFrameViewRequests.h"
#include "terminal/widgets/UnitWindowBar.h"

#include <QMdiArea>
#include <QMenu>

#include <algorithm>

#include <optional>

namespace {

// The view kinds a request window can have; a file may say anything.
constexpr std::int32_t kLastViewKind = kViewKindArchive;

}  // namespace

TTerminalOptions *TTerminalWindowsLink::Options() const {
  // Null while the window has no terminal; callers must test it.
  return window_.HasTerminal() ? &window_.Terminal().Options() : nullptr;
}

QWidget *TTerminalWindowsLink::HostWindow() {
  return &window_;
}

int TTerminalWindowsLink::ChildWindowCount() const {
  return window_.ChildCount();
}

std::vector<TSavedWindow> TTerminalWindowsLink::RequestWindows() const {
  std::vector<TSavedWindow> windows;
  TWindowBar *bar = window_.WindowBar();
  if (!bar) return windows;
  const QMdiSubWindow *current = window_.MdiArea()->currentSubWindow();
  for (int i = 0; i < bar->Count(); ++i) {
    QMdiSubWindow *window = bar->GetWindow(i);
    auto *frame = window ? qobject_cast<TFrameViewRequests *>(window->widget()) : nullptr;
    if (!frame) continue;
    // A window that cannot be read is left out; the others are still kept.
    GuardBoundary(
        "TTerminalWindowsLink.RequestWindows",
        [&] {
          TSavedWindow saved;
          saved.Caption = window->windowTitle();
          const auto *child = dynamic_cast<const TFormChild *>(window);
          // The normal geometry is preferred, so that a maximized or minimized window is saved
          // with the place and size it returns to.
          const QRect normal = child ? child->NormalGeometry() : window->geometry();
          saved.Left = normal.x();
          saved.Top = normal.y();
          saved.Width = normal.width();
          saved.Height = normal.height();
          saved.Minimized = window->isMinimized();
          saved.Active = window == current;
          saved.ViewKind = frame->WindowKind();
          frame->View().SaveState(saved.StateLines);
          // The record is added only once it is complete, so a failure while reading leaves no
          // half-filled entry.
          windows.push_back(std::move(saved));
        },
        &window_);
  }
  return windows;
}

void TTerminalWindowsLink::CloseAllChildWindows() {
  window_.CloseAllChildren();
}

QWidget *TTerminalWindowsLink::OpenRequestWindow(const TChildWindowInfo &info) {
  // The range is tested before narrowing to 8 bits, where 257 would otherwise turn into 1; any
  // value out of range opens kind 0.
  const std::uint8_t kind =
      info.ViewKind >= 0 && info.ViewKind <= kLastViewKind ? std::uint8_t(info.ViewKind) : 0;
  std::optional<QPoint> position;
  std::optional<QSize> size;
  // Both coordinates are needed; with either one missing, OpenChildWindow places the window
  // itself.
  if (info.Left != kNoPosition && info.Top != kNoPosition) {
    // A window left beyond a screen that has since become smaller is brought back into
    // reach: its top left corner inside the MDI area.
    const QSize area = window_.MdiArea()->viewport()->size();
    // In an area 800 wide, a saved left of 1200 becomes 760 and -30 becomes 0. The inner max keeps
    // the upper bound from falling below 0 in a very small area, as std::clamp requires ordered
    // bounds.
    const int left = std::clamp(info.Left, 0, std::max(0, area.width() - 40));
    const int top = std::clamp(info.Top, 0, std::max(0, area.height() - 40));
    position = QPoint(left, top);
  }
  // An incomplete or non-positive size is dropped, and the window gets the bar's default size.
  if (info.Width != kNoPosition && info.Height != kNoPosition && info.Width > 0 && info.Height > 0)
    size = QSize(info.Width, info.Height);
  return window_.OpenChildWindow(kind, info.Caption, size, position, info.StateLines);
}

void TTerminalWindowsLink::MinimizeChild(QWidget *window) {
  window->showMinimized();
}

void TTerminalWindowsLink::ActivateChild(QWidget *window) {
  auto *child = qobject_cast<QMdiSubWindow *>(window);
  if (!child) return;
  // The window opens in the state the bar remembers, not in one of its own; without a bar it is
  // shown normal.
  if (window_.WindowBar() && window_.WindowBar()->LastWindowState() == Qt::WindowMaximized)
    child->showMaximized();
  else
    child->showNormal();
  window_.MdiArea()->setActiveSubWindow(child);
  child->raise();
}

void TTerminalWindowsLink::OpenPostedRequestsView() {
  // The remembered state is changed before opening, and ActivateChild reads the same state later.
  if (TWindowBar *bar = window_.WindowBar()) bar->SetLastWindowState(Qt::WindowMaximized);
  window_.OpenChildWindow(kViewKindPosted);
}

void TTerminalWindowsLink::BeginWindowsUpdate() {
  // Each call needs a matching EndWindowsUpdate, as with the pair in CloseAllChildren.
  if (TWindowBar *bar = window_.WindowBar()) bar->BeginUpdate();
}

void TTerminalWindowsLink::EndWindowsUpdate() {
  if (TWindowBar *bar = window_.WindowBar()) bar->EndUpdate();
}

void TTerminalWindowsLink::InvalidateCommands() {
  window_.OnInvalidateCommands();
}
