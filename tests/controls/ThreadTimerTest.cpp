// The thread timer: ticks on the GUI thread or its worker, a prompt stop that no tick
// follows, a new interval taking effect, and a destroyed timer with a tick pending.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "controls/UnitThreadTimer.h"
#include "core/base/Exception.h"
#include "tests/core/ProgramLogCapture.h"

namespace {

using namespace std::chrono_literals;

// Waits without running the event loop, as a busy GUI thread does, until the condition
// holds or five seconds have passed; true when it holds.
bool WaitBusy(const std::function<bool()> &condition) {
  const QDeadlineTimer deadline(5000);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The measure of time for what must not happen: a running timer of its own. By the time
// it has ticked a few more times, a timer of the same interval that was running would
// have ticked as well.
class TReferenceTicks {
 public:
  TReferenceTicks(int interval, bool inThread) {
    timer_.SetInterval(interval);
    timer_.SetFireInThread(inThread);
    timer_.OnTimer = [this](QObject *) { ++ticks_; };
    timer_.SetEnabled(true);
  }
  // On the GUI thread with its event loop running, or (for a worker's ticks) without.
  bool Wait(int more) {
    const int until = ticks_ + more;
    if (timer_.FireInThread()) return WaitBusy([&] { return ticks_ >= until; });
    return QTest::qWaitFor([&] { return ticks_ >= until; }, 5000);
  }

 private:
  std::atomic<int> ticks_ = 0;  // outlives the timer, whose worker counts it
  TThreadTimer timer_;
};

TEST(ThreadTimer, DoesNotTickUntilEnabledAndTicksOnTheGuiThread) {
  TThreadTimer timer;
  timer.SetInterval(30);
  int ticks = 0;
  bool onGui = true;
  timer.OnTimer = [&](QObject *) {
    ++ticks;
    onGui = onGui && QThread::currentThread() == qApp->thread();
  };
  TReferenceTicks reference(30, false);
  ASSERT_TRUE(reference.Wait(2));
  EXPECT_EQ(ticks, 0);
  timer.SetEnabled(true);
  QTRY_VERIFY_WITH_TIMEOUT(ticks >= 2, 2000);
  EXPECT_TRUE(onGui);
  timer.SetEnabled(false);
  const int stopped = ticks;
  ASSERT_TRUE(reference.Wait(2));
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
  EXPECT_TRUE(WaitBusy([&] { return ticks >= 3; }));
  timer.SetEnabled(false);
  const int stopped = ticks;
  EXPECT_TRUE(offGui);
  TReferenceTicks reference(10, true);
  ASSERT_TRUE(reference.Wait(3));
  EXPECT_EQ(ticks, stopped);
}

TEST(ThreadTimer, StopWaitsForATickInProgress) {
  TThreadTimer timer;
  timer.SetInterval(5);
  timer.SetFireInThread(true);
  std::atomic<bool> inTick = false, finished = false;
  timer.OnTimer = [&](QObject *) {
    inTick = true;
    std::this_thread::sleep_for(60ms);  // a tick that takes its time
    finished = true;
  };
  timer.SetEnabled(true);
  ASSERT_TRUE(WaitBusy([&] { return inTick.load(); }));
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
  // The first wait runs from the enabling on, so the change comes while it runs.
  timer.SetInterval(20);
  QTRY_VERIFY_WITH_TIMEOUT(ticks >= 1, 2000);
  EXPECT_GE(clock.elapsed(), 290) << "the wait in progress keeps its old length";
  const int first = ticks;
  clock.start();
  QTRY_VERIFY_WITH_TIMEOUT(ticks - first >= 2, 2000);
  EXPECT_LT(clock.elapsed(), 600) << "two waits of the old length would take this long";
}

TEST(ThreadTimer, DestroyedTimerWithATickPendingIsNotCalled) {
  auto timer = std::make_unique<TThreadTimer>();
  timer->SetInterval(5);
  int ticks = 0;
  timer->OnTimer = [&](QObject *) { ++ticks; };
  timer->SetEnabled(true);
  // The worker hands a tick over while the event loop does not run.
  ASSERT_TRUE(WaitBusy([&] { return timer->TickPending(); }));
  timer.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(ticks, 0);
}

}  // namespace
