// The catalogs' change events travel through the application's event bus, which lives on
// the thread of the one application object. The models need no GUI, so a core
// application is all they get.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
