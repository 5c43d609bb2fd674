// The event bus and its timers need an application object and its event loop, so this
// binary makes one QCoreApplication for all its tests.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
