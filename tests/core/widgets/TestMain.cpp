// Widget tests share one QApplication on the offscreen platform; test discovery runs
// this binary outside CTest's environment, so the platform is chosen here as well.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
