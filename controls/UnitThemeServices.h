// The process-wide visual-styles switch. On this platform "themed" drawing goes through
// the application's QStyle; the classic branch is the controls' own painting, which is
// the default because it is what the controls fix pixel by pixel.
#pragma once

class QStyle;

class TThemeServices {
 public:
  bool ThemesEnabled() const { return themesEnabled_; }
  void SetThemesEnabled(bool Value) { themesEnabled_ = Value; }
  // Drops cached theme data after the desktop's theme changed; the style is asked anew
  // on every paint, so there is nothing to reload here but the count callers may watch.
  void UpdateThemes() { ++updateCount_; }
  int UpdateCount() const { return updateCount_; }
  QStyle *Style() const;

 private:
  bool themesEnabled_ = false;
  int updateCount_ = 0;
};

// The shared instance, created on first use and kept for the life of the process.
TThemeServices &ThemeServices();
