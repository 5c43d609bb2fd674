// The event-log window over the program's shared log on a real file: what of the file it
// shows at first, how it follows lines written from several threads with one notice a
// burst, and how it keeps its text short.
#include "shell/UnitLogForm.h"

#include "core/UnitLog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

namespace {

class LogWindow : public testing::Test {
 protected:
  void SetUp() override { log_ = AcquireLog(); }
  void TearDown() override {
    if (GetLogForm()) delete GetLogForm();
    ReleaseLog();
  }
  // The log opened on a file that an earlier run left, with its time stamps left out.
  void Open(const QByteArray &earlier) {
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(earlier);
    file.close();
    ASSERT_TRUE(log_->Open(Path(), -1, QStringLiteral("'-'")));
  }
  QString Path() const { return dir_.path() + QStringLiteral("/Ovant-Center.log"); }
  QByteArray FileBytes() const {
    QFile file(Path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  TLogMemo *Opened() {
    ShowEventLog();
    TLogMemo *memo = GetLogForm()->Memo();
    EXPECT_TRUE(QTest::qWaitFor([&] { return memo->Notifications() >= 1; }, 10000));
    return memo;
  }
  static void WriteLines(const QString &prefix, int count) {
    for (int i = 0; i < count; ++i) WriteLog(QStringLiteral("%1 %2").arg(prefix).arg(i, 4, 10, QChar(u'0')));
  }

  QTemporaryDir dir_;
  TLogObject *log_ = nullptr;
};

TEST_F(LogWindow, ShowsThisRunsLinesOrTheFilesLastPartAndStartsAgainWhenReopened) {
  struct Case {
    int lines;  // written in this run
    bool whole;
  };
  for (const Case c : {Case{180, true}, Case{1250, false}}) {
    SCOPED_TRACE(c.lines);
    Open(QByteArray(4000, 'e') + "\r\n");
    WriteLines(QStringLiteral("run"), c.lines);
    TLogMemo *memo = Opened();
    const QByteArray file = FileBytes();
    const QByteArray expected = c.whole ? file.mid(4002) : file.right(kLogReadLimit);
    EXPECT_EQ(memo->toPlainText(), QString::fromUtf8(expected).remove(u'\r'));
    // Closed, it lets go of the log; a new window starts from the tail again.
    GetLogForm()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(GetLogForm(), nullptr);
    EXPECT_EQ(log_->ViewerWindow(), nullptr);
    EXPECT_FALSE(log_->ViewerReady());
  }
}

TEST_F(LogWindow, LinesFromSeveralThreadsArriveInOrderWithOneNoticeABurst) {
  Open(QByteArray());
  TLogMemo *memo = Opened();
  ASSERT_EQ(memo->Notifications(), 1);
  // The window's thread is busy while the lines are written: the log tells it once.
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) writers.emplace_back([t] { WriteLines(QStringLiteral("T%1").arg(t), 25); });
  for (std::thread &w : writers) w.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return memo->toPlainText().count(u'\n') >= 100; }, 10000));
  QCoreApplication::processEvents();
  EXPECT_EQ(memo->Notifications(), 2);
  const QString text = memo->toPlainText();
  for (int t = 0; t < 4; ++t) {
    qsizetype at = -1;
    for (int i = 0; i < 25; ++i) {
      const qsizetype next = text.indexOf(QStringLiteral("T%1 %2").arg(t).arg(i, 4, 10, QChar(u'0')));
      ASSERT_GT(next, at) << "thread " << t << " line " << i;
      at = next;
    }
  }
  // And again for the next burst.
  WriteLines(QStringLiteral("later"), 3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return memo->toPlainText().contains(QStringLiteral("later 0002")); }, 10000));
  EXPECT_EQ(memo->Notifications(), 3);
}

TEST_F(LogWindow, MoreThanItsLimitDropsTheOlderHalfOfTheLinesBeforeNewTextComes) {
  Open(QByteArray());
  TLogMemo *memo = Opened();
  int batch = 0;
  // In batches the window reads whole, until it holds more than its limit.
  while (memo->toPlainText().size() <= kLogMemoTextLimit) {
    WriteLines(QStringLiteral("b%1").arg(batch++, 2, 10, QChar(u'0')), 100);
    const int seen = memo->Notifications();
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->Notifications() > seen; }, 10000));
  }
  const QStringList before = memo->toPlainText().split(u'\n');
  WriteLog(QStringLiteral("newest"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return memo->toPlainText().contains(QStringLiteral("newest")); }, 10000));
  const QStringList after = memo->toPlainText().split(u'\n');
  EXPECT_EQ(after.first(), before[before.size() / 2]);
  EXPECT_LT(memo->toPlainText().size(), kLogMemoTextLimit);
}

}  // namespace
