/*
 * Keeps one shared object that tracks the control last entered by the mouse and spreads theme
 * changes to registered widgets. Controls report enter and leave; between the two a timer compares
 * the cursor with the tracked control and sends the leave event if the pointer has gone. Theme
 * changes arrive from the application's palette event or the theme services and end in
 * NotifyThemeClients. Acquire and release calls must be paired, since the reference count decides
 * when the object is freed.
 */
#include "controls/UnitGraphicControlManager.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

#include <memory>

#include "controls/UnitThemeServices.h"

namespace {

std::unique_ptr<TGraphicControlManager> gManager;

}  // namespace

bool ButtonThemesEnabled() { return ThemeServices().ThemesEnabled(); }

TGraphicControlManager::TGraphicControlManager() {
  timer_.setInterval(kPollMs);
  timer_.setSingleShot(false);
  connect(&timer_, &QTimer::timeout, this, &TGraphicControlManager::Tick);
  // A theme change of the desktop reaches the application as a palette change; a
  // switch of the visual styles comes from the theme services.
  if (qApp) qApp->installEventFilter(this);
  connect(&ThemeServices(), &TThemeServices::ThemeChanged, this,
          &TGraphicControlManager::NotifyThemeClients);
}

TGraphicControlManager::~TGraphicControlManager() {
  timer_.stop();
  tracked_ = nullptr;
  if (qApp) qApp->removeEventFilter(this);
}

void TGraphicControlManager::StopTracking() {
  timer_.stop();
  tracked_ = nullptr;
}

void TGraphicControlManager::MouseEntered(QWidget *Control) {
  // A repeated enter must not restart the poll interval.
  if (Control && tracked_ == Control) return;
  timer_.stop();
  // tracked_ is switched before the leave is sent, so if the previous control answers with
  // MouseLeft, it no longer matches and cannot stop the new tracking.
  QPointer<QWidget> previous = tracked_;
  tracked_ = Control;
  if (previous && previous != Control) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(previous, &leave);
  }
  if (tracked_) timer_.start();
}

void TGraphicControlManager::MouseLeft(QWidget *Control) {
  if (Control && tracked_ == Control) StopTracking();
}

void TGraphicControlManager::RegisterThemeClient(QWidget *Control) {
  if (Control && !themeClients_.contains(Control)) themeClients_.append(Control);
}

void TGraphicControlManager::UnregisterThemeClient(QWidget *Control) {
  themeClients_.removeAll(Control);
}

void TGraphicControlManager::ThemeChanged() {
  // Reloading the themes reports the change itself.
  if (ThemeServices().ThemesEnabled())
    ThemeServices().UpdateThemes();
  else
    NotifyThemeClients();
}

void TGraphicControlManager::NotifyThemeClients() {
  // A copy is walked because a client may register or unregister while handling the event. Clients
  // deleted meanwhile read as null and are skipped.
  const QList<QPointer<QWidget>> clients = themeClients_;
  for (const QPointer<QWidget> &client : clients) {
    if (!client) continue;
    QEvent changed(CM_WTTHEMECHANGED);
    QCoreApplication::sendEvent(client, &changed);
  }
}

bool TGraphicControlManager::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == qApp && Event->type() == QEvent::ApplicationPaletteChange) ThemeChanged();
  return false;
}

void TGraphicControlManager::Tick() {
  timer_.stop();
  QWidget *control = tracked_;
  if (!control) return;
  // A hidden control is dropped without a leave event.
  if (!control->isVisible()) {
    tracked_ = nullptr;
    return;
  }
  const QPoint p = control->mapFromGlobal(QCursor::pos());
  // The right and bottom edges are exclusive: for a width of 24, x from 0 to 23 is inside and 24
  // is outside.
  if (QRect(0, 0, control->width(), control->height()).contains(p)) {
    timer_.start();
    return;
  }
  // Forgotten before the leave is sent, so that the control's own leave handling finds
  // nothing to stop.
  tracked_ = nullptr;
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(control, &leave);
}

TGraphicControlManager *AcquireGraphicControlManager() {
  if (!gManager) {
    ThemeServices();
    gManager = std::make_unique<TGraphicControlManager>();
  }
  ++gManager->refCount_;
  return gManager.get();
}

void ReleaseGraphicControlManager(QWidget *Control) {
  if (!gManager) return;
  // Tracking must end before the count drops, as the next line may free the manager.
  if (Control && gManager->tracked_ == Control) gManager->StopTracking();
  if (--gManager->refCount_ <= 0) gManager.reset();
}

TGraphicControlManager *GetGraphicControlManager() { return gManager.get(); }
