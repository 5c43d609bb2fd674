#include "UnitThemeServices.h"

#include <QApplication>

QStyle *TThemeServices::Style() const { return QApplication::style(); }

TThemeServices &ThemeServices() {
  static TThemeServices instance;
  return instance;
}
