// The catalogs' change events travel through the application's event bus, which lives on
// the thread of the one application object; the users' pictures come from the image
// registry, which needs the GUI application. Test discovery runs this binary outside
// CTest's environment, so the platform is chosen here as well.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
