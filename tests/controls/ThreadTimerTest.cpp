// The thread timer: ticks on the GUI thread or its worker, a prompt stop that no tick
// follows, a new interval taking effect, and a destroyed timer with a tick pending.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

#include "controls/UnitThreadTimer.h"
#include "core/base/Exception.h"
#include "tests/core/ProgramLogCapture.h"

namespace {

TEST(ThreadTimer, DoesNotTickUntilEnabledAndTicksOnTheGuiThread) {
  TThreadTimer timer;
  timer.SetInterval(30);
  int ticks = 0;
  bool onGui = true;
  timer.OnTimer = [&](QObject *) {
    ++ticks;
    onGui = onGui && QThread::currentThread() == qApp->thread();
  };
  QTest::qWait(80);
  EXPECT_EQ(ticks, 0);
  timer.SetEnabled(true);
  QTRY_VERIFY_WITH_TIMEOUT(ticks >= 2, 2000);
  EXPECT_TRUE(onGui);
  timer.SetEnabled(false);
  const int stopped = ticks;
  QTest::qWait(100);
  EXPECT_EQ(ticks, stopped) << "no tick after the stop returned";
}

TEST(ThreadTimer, ATickThatRaisesIsLoggedAndTheNextOneStillComes) {
  for (const bool inThread : {false, true}) {
    SCOPED_TRACE(inThread ? "on the worker" : "on the GUI thread");
    ProgramLogCapture log;
    ASSERT_TRUE(log.Opened());
    TThreadTimer timer;
    timer.SetInterval(10);
    timer.SetFireInThread(inThread);
    std::atomic<int> ticks = 0;
    timer.OnTimer = [&](QObject *) {
      if (++ticks == 1) throw Exception(QStringLiteral("сбой такта"));
    };
    timer.SetEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 2000);
    timer.SetEnabled(false);
    EXPECT_EQ(log.Count(QStringLiteral("SystemError TThreadTimer.Tick: сбой такта")), 1)
        << log.Text().toStdString();
  }
}

TEST(ThreadTimer, WorkerTicksKeepComingWhileTheGuiThreadIsBusy) {
  TThreadTimer timer;
  timer.SetInterval(10);
  timer.SetFireInThread(true);
  std::atomic<int> ticks = 0;
  std::atomic<bool> offGui = true;
  const auto gui = std::this_thread::get_id();
  timer.OnTimer = [&](QObject *) {
    ++ticks;
    if (std::this_thread::get_id() == gui) offGui = false;
  };
  timer.SetEnabled(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));  // no event loop here
  timer.SetEnabled(false);
  const int stopped = ticks;
  EXPECT_GE(stopped, 3);
  EXPECT_TRUE(offGui);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ticks, stopped);
}

TEST(ThreadTimer, StopWaitsForATickInProgress) {
  TThreadTimer timer;
  timer.SetInterval(5);
  timer.SetFireInThread(true);
  std::atomic<bool> inTick = false, finished = false;
  timer.OnTimer = [&](QObject *) {
    inTick = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    finished = true;
  };
  timer.SetEnabled(true);
  while (!inTick) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  timer.SetEnabled(false);
  EXPECT_TRUE(finished);
}

TEST(ThreadTimer, ShorterIntervalTakesEffectAfterTheCurrentWait) {
  TThreadTimer timer;
  timer.SetInterval(300);
  int ticks = 0;
  timer.OnTimer = [&](QObject *) { ++ticks; };
  QElapsedTimer clock;
  clock.start();
  timer.SetEnabled(true);
  QTest::qWait(50);  // the worker is inside its first wait now
  timer.SetInterval(20);
  QTRY_VERIFY_WITH_TIMEOUT(ticks >= 1, 2000);
  EXPECT_GE(clock.elapsed(), 250) << "the wait in progress keeps its old length";
  const int first = ticks;
  QTest::qWait(150);
  EXPECT_GE(ticks - first, 2);
}

TEST(ThreadTimer, DestroyedTimerWithATickPendingIsNotCalled) {
  auto timer = std::make_unique<TThreadTimer>();
  timer->SetInterval(5);
  int ticks = 0;
  timer->OnTimer = [&](QObject *) { ++ticks; };
  timer->SetEnabled(true);
  // Let ticks queue up without running the event loop, then destroy.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  timer.reset();
  QCoreApplication::processEvents();
  QTest::qWait(20);
  EXPECT_EQ(ticks, 0);
}

}  // namespace
