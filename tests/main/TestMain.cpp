// The one main of the test binaries. Qt allows one application object per process, and
// the event bus, timers, image registry and widgets all need it, so it is made here once
// for the whole run of a binary and no test makes its own. Test discovery runs the binary
// outside CTest's environment, so the platform is chosen here as well.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <cstdio>
#include <cstring>

#ifdef OVANT_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
using TestApplication = QCoreApplication;
#endif

namespace {

// Objects a test handed to deleteLater go before the next test starts, so that one
// test's leftovers never run inside another's event loop.
class DeferredDeleteFlush : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo &) override {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

}  // namespace

int main(int argc, char **argv) {
  // The program restarts itself for the support mail; in a test that forgot to catch the
  // restart, "itself" is this binary, which would run the whole suite again, and again.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-SUPPORTMAIL") == 0) {
      std::fprintf(stderr, "a test binary started as the program's support-mail copy: not run\n");
      return 2;
    }
  testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TestApplication app(argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new DeferredDeleteFlush);
  return RUN_ALL_TESTS();
}
