#include "core/widgets/UnitScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "core/widgets/UnitExDialogs.h"

namespace {

// Watches the whole application: pop-ups may move after they show (a menu lined up with
// its button once its width is known), dialogs settle their size while they show.
class TScreenFit : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize) return false;
    auto *window = qobject_cast<QWidget *>(watched);
    if (window == nullptr || !window->isWindow()) return false;
    if (window->windowType() == Qt::Popup) {
      if (type == QEvent::Show || window->isVisible()) KeepOnScreen(window);
    } else if (type == QEvent::Show && qobject_cast<QDialog *>(window) != nullptr) {
      KeepOnScreen(window);
      // A message box lays itself out in its own show handling, after this one.
      QTimer::singleShot(0, window, [window = QPointer<QWidget>(window)] { KeepOnScreen(window); });
    }
    return false;
  }
};

}  // namespace

void KeepOnScreen(QWidget *window) {
  if (window == nullptr || !window->isWindow()) return;
  const QRect frame = window->frameGeometry();
  QRect fitted = frame;
  bool moved = false;
  FitRectToWorkArea(fitted, moved);
  // move() places a top-level window by its frame.
  if (moved && fitted.topLeft() != frame.topLeft()) window->move(fitted.topLeft());
}

void InstallScreenFit() {
  static QPointer<TScreenFit> installed;
  if (installed || qApp == nullptr) return;
  installed = new TScreenFit(qApp);
  qApp->installEventFilter(installed);
}
