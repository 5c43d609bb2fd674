// The application object that widgets, rich documents and the event bus need, made once
// for a whole fuzzing run on the offscreen platform.
#pragma once

#include <QApplication>

#include <memory>

// libFuzzer ends a run with exit(), and a static application would then be destroyed
// after Qt's own globals: the application is let go on purpose and lives as long as the
// process.
inline void EnsureFuzzApplication() {
  static int argc = 1;
  static char name[] = "fuzz";
  static char *argv[] = {name, nullptr};
  static QApplication *const app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv).release();
  }();
  Q_UNUSED(app);
}

// The application is never destroyed, so the font configuration it loaded is never
// freed; the leak check at the end of a run is not to count it. One definition per
// program: include this header from the fuzz target's only source.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
