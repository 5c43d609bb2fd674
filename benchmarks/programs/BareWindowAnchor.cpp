// The anchor of the start-up bench: a Qt program with nothing but one window to show.
#include "benchmarks/programs/ShownReport.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  TShownReport report([](const QWidget &) { return true; });
  QWidget window;
  window.resize(360, 240);
  window.setWindowTitle(QStringLiteral("Вход"));
  window.show();
  return app.exec();
}
