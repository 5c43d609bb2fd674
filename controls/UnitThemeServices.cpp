/*
 * Holds the shared switch between themed and classic painting and emits ThemeChanged when it flips
 * or, while on, when UpdateThemes is called.
 */
#include "controls/UnitThemeServices.h"

#include <QApplication>
#include <QStyle>

void TThemeServices::SetThemesEnabled(bool value) {
  if (themesEnabled_ == value) return;
  themesEnabled_ = value;
  emit ThemeChanged();
}

void TThemeServices::UpdateThemes() {
  if (themesEnabled_) emit ThemeChanged();
}

QStyle *TThemeServices::Style() const {
  return QApplication::style();
}

TThemeServices &ThemeServices() {
  static TThemeServices services;
  return services;
}
