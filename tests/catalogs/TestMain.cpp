// The catalogs' change events travel through the application's event bus, which lives on
// the thread of the one application object.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
