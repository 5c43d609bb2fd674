// Small helpers of the button and drop-down tests: a shown top-level host, waiting on a
// condition while events run, and acting on a popup menu once it is open.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <functional>

#include "controls/UnitBaseFormDropDown.h"

namespace testsupport {

inline bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 3000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QTest::qWait(10);
  }
  return true;
}

// Runs action on the popup menu as soon as one is open (polled from the event loop the
// menu's own exec runs).
inline void WhenMenuOpens(std::function<void(QMenu *)> action) {
  auto *poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, action] {
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
      poll->stop();
      poll->deleteLater();
      action(menu);
    }
  });
  poll->start();
}

// A press and release delivered straight to the widget, bypassing popup routing.
inline void SendClick(QWidget *w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
  const QPointF local(pos), global(w->mapToGlobal(pos));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

inline void SendEnter(QWidget *w) {
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
  QCoreApplication::sendEvent(w, &enter);
}

// The user's press activates the form of the button before the click opens the
// drop-down, which then takes the activation.
inline bool OpenDropDown(QWidget &host, QWidget *button, const TBaseDropDownCnt &dropDown) {
  host.activateWindow();
  if (!WaitFor([&host] { return QApplication::activeWindow() == &host; })) return false;
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  TFormDropDown *form = dropDown.DropDownForm();
  return form && form->isVisible() &&
         WaitFor([form] { return QApplication::activeWindow() == form; });
}

// A closed drop-down deletes itself from the event loop.
inline bool DropDownGone(const TBaseDropDownCnt &dropDown) {
  return WaitFor([&dropDown] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dropDown.DropDownForm() == nullptr;
  });
}

}  // namespace testsupport
