// The moment a start-up bench measures to: the first show of the window it waits for.
// The program says so on its standard output, to the bench's pipe, and then ends its
// run the ordinary way, so that the next start finds the files as a clean end left them.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <utility>

#include <unistd.h>

class TShownReport : public QObject {
 public:
  using TIsAwaited = std::function<bool(const QWidget &)>;
  explicit TShownReport(TIsAwaited isAwaited) : isAwaited_(std::move(isAwaited)) {
    QCoreApplication::instance()->installEventFilter(this);
  }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (!reported_ && event->type() == QEvent::Show && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->isWindow() &&
        isAwaited_(*static_cast<QWidget *>(watched))) {
      reported_ = true;
      static const char kLine[] = "shown\n";
      (void)::write(STDOUT_FILENO, kLine, sizeof kLine - 1);
      QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                Qt::QueuedConnection);
    }
    return false;
  }

 private:
  TIsAwaited isAwaited_;
  bool reported_ = false;
};
