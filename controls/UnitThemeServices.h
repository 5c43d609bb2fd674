// TThemeServices tells whether the system's own controls paint their themed
// (visual-styles) face through the desktop's Qt style or their classic face in the
// fixed colours of their painting rules. One shared object, created on first use, so
// every control asks the same one.
//
// Classic painting is the default on Linux: it is the look the controls specify pixel
// for pixel, and no desktop style here matches the visual styles the themed branch
// stands for. Switching themes on makes the themed branches draw through QStyle.
#pragma once

#include <QObject>

class QStyle;

class TThemeServices : public QObject {
  Q_OBJECT
 public:
  bool ThemesEnabled() const { return themesEnabled_; }
  void SetThemesEnabled(bool value);
  // Reloads theme data after a desktop theme change.
  void UpdateThemes();
  // The style the themed branches draw through.
  QStyle *Style() const;

 signals:
  void ThemeChanged();

 private:
  friend TThemeServices &ThemeServices();
  TThemeServices() = default;
  bool themesEnabled_ = false;
};

// The shared object; created on the first call.
TThemeServices &ThemeServices();
