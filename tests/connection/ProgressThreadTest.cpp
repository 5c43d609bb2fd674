/*
 * Tests the worker thread base class through a small subclass that records what it was given. Jobs
 * added on the GUI thread are gathered by WaitForJobs into items, Execute drains them in one pass,
 * and RunFinish hands the result back to the GUI thread and blocks until it is taken. The tests
 * therefore have to run the event loop while they wait for a pass. Timing limits tell a wait for
 * the end of a burst from an immediate start, and the last test checks that the hand-back is
 * refused while a store lock is held.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QMutex>

#include "connection/UnitConnectionJobs.h"
#include "connection/UnitJobs.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitProgressThread.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/UnitProgressReport.h"

namespace {

// A worker in the shape the real ones have: one pass per WaitForJobs, items in order.
class RecordingWorker : public TProgressThread {
 public:
  using TProgressThread::TProgressThread;
  std::vector<std::vector<int>> passes;  // numbers of the items of each pass
  // Raised only after a pass has been stored. The test reads passes, which has no lock, once it
  // has seen the count rise, and the atomic makes the earlier push_back visible to it.
  std::atomic<int> passCount{0};
  // The thread must have ended before this class's members go, since Execute uses them; joining in
  // the base destructor would be too late.
  ~RecordingWorker() override {
    Stop();
    wait();
  }

 protected:
  void Execute() override {
    while (!Terminated()) {
      if (!WaitForJobs() || Terminated()) break;
      // A wake that brought no items, as when a job's kind was dropped, does not count as a pass.
      if (items_.empty()) continue;
      StartTimer();
      BeginStage(QStringLiteral("Обработка %1").arg(items_.size()), static_cast<int>(items_.size()),
                 3);
      std::vector<int> numbers;
      int done = 0;
      while (!items_.empty()) {
        TProgressItem item = std::move(items_.front());
        items_.pop_front();
        numbers.push_back(item.Info ? item.Info->Number : item.Job->Number);
        SetProgress(++done);
      }
      AddLogLine(QStringLiteral("Обработано %1 за %2").arg(numbers.size()).arg(ElapsedText()));
      passes.push_back(numbers);
      RunFinish();
      // Comes after RunFinish, so a test that sees the new count knows that the finish callback
      // has already run.
      ++passCount;
    }
  }
};

std::unique_ptr<TRNembJob> Pushed(int number) {
  auto job = std::make_unique<TRNembJob>();
  job->ServerId = 1;
  job->Number = number;
  return job;
}

class CountedJob : public TKeepConnectJob {
 public:
  // The counter belongs to the test and must outlive the job, whose destructor writes to it.
  explicit CountedJob(int *freed) : freed_(freed) {}
  ~CountedJob() override { ++*freed_; }

 private:
  int *freed_;
};

// Runs the GUI thread's events while waiting. A plain sleep would leave the worker stuck in its
// blocking hand-back and done would never become true. The condition is asked once more at the
// end, so one met just at the timeout still counts.
bool PumpUntil(const std::function<bool()> &done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

}  // namespace

TEST(ProgressThread, BatchesABurstAndHandsBackOnTheGuiThreadInOrder) {
  TProgressReport report;
  RecordingWorker worker(nullptr, &report);
  QStringList lines;
  bool finishOnGui = false, logOnGui = false;
  // The callbacks are set before start, so the worker cannot read them while they are being
  // assigned.
  worker.OnFinish = [&](TProgressThread *) {
    finishOnGui = QThread::currentThread() == qApp->thread();
  };
  worker.OnLog = [&](TProgressThread *, const QStringList &l) {
    logOnGui = QThread::currentThread() == qApp->thread();
    lines += l;
  };
  std::vector<int> progress;
  worker.OnProgress = [&](TProgressThread *, int p) { progress.push_back(p); };
  worker.start();
  QElapsedTimer t;
  t.start();
  // The pushes are 50 ms apart, each well inside the quiet time the worker waits for, so all five
  // must end up in a single pass.
  for (int n = 1; n <= 5; ++n) {
    worker.AddJob(Pushed(n));
    QThread::msleep(50);
  }
  ASSERT_TRUE(PumpUntil([&] { return worker.passCount >= 1; }, 5000));
  EXPECT_GE(t.elapsed(), 600);  // waited for the burst to end
  ASSERT_EQ(worker.passes.size(), 1u);
  EXPECT_EQ(worker.passes[0], (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(finishOnGui);
  EXPECT_TRUE(logOnGui);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith("Обработано 5 за ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith(" сек"));
  // Reset at the end of the pass.
  EXPECT_EQ(report.Percent(), -1);
  EXPECT_EQ(report.StageText(), "");
}

TEST(ProgressThread, GroupChildrenDrainWithoutBatchingAndFetchesUnpackToRecords) {
  RecordingWorker worker(nullptr, nullptr);
  worker.start();
  TGroupOfJobs group;
  for (int n : {10, 11, 12}) {
    auto child = std::make_unique<TSNembJob>(0, 0, 5, 4, "t", 0);
    child->Number = n;
    // A failed child is not made into an item: 10 and 12 are taken out of the group and 11 stays
    // behind with its error, which leaves a count of one.
    if (n == 11) child->SetError(esServer, 3);
    group.AddJob(std::move(child));
  }
  worker.AddJob(Pushed(9));  // a pending push does not hold up the group
  QElapsedTimer t;
  t.start();
  worker.AddJob(group);
  ASSERT_TRUE(PumpUntil([&] { return worker.passCount >= 1; }, 5000));
  // Less than the 600 ms that the burst test needs at least, so the group did not wait for a quiet
  // time.
  EXPECT_LT(t.elapsed(), 550);
  EXPECT_EQ(worker.passes[0], (std::vector<int>{9, 10, 12}));
  EXPECT_EQ(group.GetCount(), 1);
  EXPECT_EQ(group.GetJob(0)->ErrorCode(), 3);

  auto fetch = std::make_unique<TCustomShortMsgJob>(cmdGetInfoT, QByteArray());
  for (int n : {20, 21}) {
    RcvNembHeader h{1, n, 2, 4, 0, 0};
    QByteArray rec;
    // Each record is 24 header bytes and the two of "ab", hence 26. The two records in one result
    // must come out as two items.
    AppendInt32(rec, 26);
    fetch->Result += rec + h.ToBytes() + "ab";
  }
  worker.AddJob(std::move(fetch));
  worker.AddJob(std::make_unique<TKeepConnectJob>());  // unknown kinds are dropped
  ASSERT_TRUE(PumpUntil([&] { return worker.passCount >= 2; }, 5000));
  EXPECT_EQ(worker.passes[1], (std::vector<int>{20, 21}));
}

TEST(ProgressThread, StopEndsAWaitAndDestructionFreesEveryQueuedJob) {
  int freed = 0;
  {
    // This worker is never started, so nothing takes the jobs out and only its destruction can
    // free them. The inner block ends its life before the count is checked.
    RecordingWorker never(nullptr, nullptr);
    for (int i = 0; i < 3; ++i) never.AddJob(std::make_unique<CountedJob>(&freed));
  }
  EXPECT_EQ(freed, 3);

  RecordingWorker worker(nullptr, nullptr);
  worker.start();
  // Lets the worker get going first; a Stop straight after start could come before there is any
  // wait to end.
  ASSERT_TRUE(PumpUntil([&] { return worker.State() == 1; }, 2000));
  QElapsedTimer t;
  t.start();
  worker.Stop();
  EXPECT_TRUE(worker.wait(2000));
  EXPECT_LT(t.elapsed(), 500);
  worker.Stop();  // after the end: harmless
}

TEST(ProgressThread, ElapsedTextHasThreeDecimalsAndTheUnit) {
  RecordingWorker worker(nullptr, nullptr);
  worker.StartTimer();
  QThread::msleep(20);
  const QString text = worker.ElapsedText();
  EXPECT_TRUE(text.endsWith(" сек"));
  // The unit with its leading space is four characters long.
  const QString number = text.left(text.size() - 4);
  // The decimal point and three digits make four: in "0.020" the size is 5 and the point is at 1.
  // The separator is taken from the locale because the text uses it too.
  EXPECT_EQ(number.size() - number.indexOf(QLocale().decimalPoint()), 4) << text.toStdString();
  EXPECT_GE(QLocale().toDouble(number), 0.019);
}

// A worker that kept its store locked across the blocking hand-back would wait for the
// GUI thread while the GUI thread waits for the store: it is caught before it blocks.
class LockedWorker : public TProgressThread {
 public:
  LockedWorker() : TProgressThread(nullptr, nullptr) {}

 protected:
  void Execute() override {
    QMutex store;
    // Lives until Execute returns, so the lock is still held when RunFinish is called.
    const TStoreLock lock(store);
    RunFinish();
  }
};

TEST(ProgressThreadDeathTest, BlockingHandBackWithAStoreLockHeldIsCaught) {
#ifdef QT_NO_DEBUG
  // Without the assertion nothing would end the process: the worker would block in the hand-back
  // while the test blocks in wait and runs no events.
  GTEST_SKIP() << "the check is an assertion of the debug build";
#endif
  // This style runs the test afresh in a new process instead of continuing in a forked copy, which
  // matters where threads are in play.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        LockedWorker worker;
        worker.start();
        worker.wait();
      },
      "holding a store lock");
}
