// The boundary guard: what it stops, what it writes to the program's log, and that a
// scope guard's clean-up runs on the way out of a failing action.
#include <gtest/gtest.h>

#include <QObject>
#include <functional>
#include <stdexcept>

#include "core/UnitErrorGuard.h"
#include "core/base/Exception.h"
#include "tests/core/ProgramLogCapture.h"

namespace {

// The guard returns true only for the action that ends normally. A thrown int carries no message,
// so a fixed text stands in for it.
TEST(ErrorGuard, StopsAndLogsEveryKindOfExceptionWithItsSender) {
  struct Case {
    const char *name;
    std::function<void()> action;
    const char *logged;  // nullptr: nothing is written
  } cases[] = {
      {"program exception", [] { throw Exception(QStringLiteral("сбой записи")); },
       "SystemError TUnit.Handler: сбой записи\r\nstackfs=$"},
      {"library exception", [] { throw std::out_of_range("index 7"); },
       "SystemError TUnit.Handler: index 7\r\nstackfs=$"},
      {"not an exception class", [] { throw 42; },
       "SystemError TUnit.Handler: exception of unknown type\r\nstackfs=$"},
      {"no failure", [] {}, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case keeps earlier records out of the count.
    ProgramLogCapture log;
    ASSERT_TRUE(log.Opened());
    EXPECT_EQ(GuardBoundary("TUnit.Handler", c.action), c.logged == nullptr);
    if (c.logged) {
      // The expected text stops at "stackfs=$" because the addresses after it differ from run to
      // run.
      EXPECT_EQ(log.Count(QString::fromUtf8(c.logged)), 1) << log.Text().toStdString();
    } else {
      EXPECT_TRUE(log.Text().isEmpty()) << log.Text().toStdString();
    }
  }
}

TEST(ErrorGuard, NamesTheObjectAndRunsTheScopeGuardOnTheWayOut) {
  ProgramLogCapture log;
  ASSERT_TRUE(log.Opened());
  QObject sender;
  bool cleaned = false;
  EXPECT_FALSE(GuardBoundary(
      "TUnit.Tick",
      [&] {
        // Runs while the exception unwinds the lambda, before GuardBoundary returns, so the flag
        // is already set when it is checked.
        TScopeExit cleanup([&] { cleaned = true; });
        throw Exception(QStringLiteral("boom"));
      },
      &sender));
  EXPECT_TRUE(cleaned);
  EXPECT_TRUE(log.Text().contains(QStringLiteral("try detect obj. classname=QObject, ")))
      << log.Text().toStdString();
}

// An exception that escapes a destructor during unwinding ends the program through std::terminate.
// The scope guard may therefore let its clean-up's exception out only when no other one is under
// way.
TEST(ErrorGuard, ACleanUpThatRaisesPassesItsExceptionOnOnlyAtTheNormalEnd) {
  ProgramLogCapture log;
  ASSERT_TRUE(log.Opened());
  const auto failingCleanUp = [] { throw Exception(QStringLiteral("сбой очистки")); };
  QString atNormalEnd, whileUnwinding;
  try {
    TScopeExit cleanup(failingCleanUp);
  } catch (const Exception &e) {
    atNormalEnd = e.Message();
  }
  try {
    // Here the clean-up fails during unwinding, so the caller must still receive the first
    // exception.
    TScopeExit cleanup(failingCleanUp);
    throw Exception(QStringLiteral("сбой работы"));
  } catch (const Exception &e) {
    whileUnwinding = e.Message();
  }
  EXPECT_EQ(atNormalEnd, "сбой очистки");
  EXPECT_EQ(whileUnwinding, "сбой работы");
  // Exactly one record: the failure at the normal end reached its handler and is not logged, while
  // the one during unwinding would otherwise vanish.
  EXPECT_EQ(log.Count(QStringLiteral("SystemError TScopeExit: сбой очистки")), 1)
      << log.Text().toStdString();
}

}  // namespace
