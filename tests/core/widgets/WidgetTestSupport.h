// Helpers of the widget tests: answering modal dialogs that the code under test opens,
// readable texts in failure output, and a temporary folder per test.
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) {
  *out << '"' << text.toStdString() << '"';
}

// Runs act on the next modal dialog as soon as it is shown (within five seconds), then
// forgets it. Arm it before the call that opens the dialog.
inline void WhenModal(std::function<void(QWidget *dialog)> act) {
  auto *timer = new QTimer(qApp);
  auto *clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, act = std::move(act)] {
    QWidget *dialog = QApplication::activeModalWidget();
    const bool expired = clock->elapsed() > 5000;
    if (dialog == nullptr && !expired) return;
    timer->stop();
    timer->deleteLater();
    delete clock;
    if (dialog != nullptr) act(dialog);
  });
  timer->start(10);
}

// The texts of the dialog's buttons, in their order on screen.
QStringList ButtonTexts(QWidget *dialog);
// Clicks the dialog's button with that text.
void ClickButton(QWidget *dialog, const QString &text);
