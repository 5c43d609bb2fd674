// The anchor of the start-up bench: a Qt program with nothing but one window to show.
// "--text" puts a label and an editable list in it, the least a login form shows: a
// window with text loads the font database before its first show, a bare one never.
#include "benchmarks/programs/ShownReport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  TShownReport report([](const QWidget &) { return true; });
  QWidget window;
  window.resize(360, 240);
  window.setWindowTitle(QStringLiteral("Вход"));
  if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Пользователь"), &window));
    auto *users = new QComboBox(&window);
    users->setEditable(true);
    users->addItem(QStringLiteral("ivanov"));
    layout->addWidget(users);
  }
  window.show();
  return app.exec();
}
