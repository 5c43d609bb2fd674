// The hourglass over the application while a long step of a terminal window runs, back
// to the normal cursor however the step ends.
#pragma once

#include <QApplication>

class TBusyCursor {
 public:
  TBusyCursor() {
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
      QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TBusyCursor() {
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) QApplication::restoreOverrideCursor();
  }
  TBusyCursor(const TBusyCursor &) = delete;
  TBusyCursor &operator=(const TBusyCursor &) = delete;
};
