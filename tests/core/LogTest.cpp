/*
 * Checks TLogObject, which appends time-stamped entries to a file whose old content is cut to a
 * size cap on opening, and the free functions that write to one counted, shared log. Most tests
 * read the file back through its path while the log is still open, so they depend on every write
 * reaching the file at once. Further tests cover writes from several threads and the notice to a
 * viewer window, which is queued and has to be delivered by hand with sendPostedEvents.
 */
#include <gtest/gtest.h>

#include "tests/core/TestEnv.h"

#include "core/UnitLog.h"
#include "core/base/Exception.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <thread>
#include <vector>

namespace {

// Matches only the shape of the default time prefix, so the tests do not depend on the clock.
const QRegularExpression kPrefix(QStringLiteral("^\\[\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\]: "));

class LogFile : public ::testing::Test {
 protected:
  QString Path() const { return temp_.filePath(QStringLiteral("Ovant-Center.log")); }
  QByteArray Contents() const {
    QFile file(Path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void WriteFile(const QByteArray &bytes) const {
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  // Lines of the file without their time prefix; every line must carry one.
  QStringList Lines() const {
    QStringList lines = QString::fromUtf8(Contents()).split(QStringLiteral("\r\n"));
    // Splitting after a final CRLF leaves one empty piece; anything else there means the last line
    // was not finished.
    EXPECT_EQ(lines.takeLast(), "");
    for (QString &line : lines) {
      EXPECT_TRUE(kPrefix.match(line).hasMatch()) << line.toStdString();
      line.remove(kPrefix);
    }
    return lines;
  }

  QTemporaryDir temp_;
};

// The letters depend on the position, so a tail cut at a wrong offset differs from the expected
// one. The pattern starts a, h, o, begins its second row of 26 with b, and repeats only after 676
// bytes.
QByteArray Pattern(int size) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return bytes;
}

TEST_F(LogFile, CapKeepsExactlyTheTailInOrderAndTheNextRunAppends) {
  const QByteArray old = Pattern(1000000);
  WriteFile(old);
  {
    TLogObject log;
    ASSERT_TRUE(log.Open(Path(), 600, {}));
    // 600 KB are 614400 bytes, so the oldest 385600 of the 1000000 are dropped. The cut is made at
    // that exact byte, not at a line end.
    EXPECT_EQ(log.StartPosition(), 614400);
    EXPECT_EQ(Contents(), old.right(614400));
    log.WriteLine(QStringLiteral("new run"));
  }
  const QByteArray afterFirst = Contents();
  EXPECT_TRUE(afterFirst.startsWith(old.right(614400)));
  EXPECT_TRUE(afterFirst.endsWith("]: new run\r\n"));
  // The first log was closed with its block, which is needed because a file accepts one writer at
  // a time. The added line put the file over the cap again, so this opening cuts its length off
  // the front.
  TLogObject log;
  ASSERT_TRUE(log.Open(Path(), 600, {}));
  EXPECT_EQ(Contents(), afterFirst.right(614400));
}

TEST_F(LogFile, CapZeroEmptiesNegativeKeepsShortIsUntouched) {
  const QByteArray old = Pattern(5000);
  struct Case {
    int capKB;
    QByteArray kept;
  };
  // For 5000 bytes a cap of 5 KB (5120) changes nothing, and 4 KB keeps the last 4096. Zero
  // empties the file, while a negative cap means no limit.
  const Case cases[] = {{0, ""}, {-1, old}, {5, old}, {4, old.right(4096)}};
  for (const Case &c : cases) {
    WriteFile(old);
    TLogObject log;
    ASSERT_TRUE(log.Open(Path(), c.capKB, {}));
    EXPECT_EQ(Contents(), c.kept) << c.capKB;
    EXPECT_EQ(log.StartPosition(), c.kept.size());
    EXPECT_EQ(log.MaxSizeKB(), c.capKB);
  }
}

TEST_F(LogFile, NewFileIsTheUsersAloneAndOneWriterAtATime) {
  TLogObject log;
  ASSERT_TRUE(log.Open(Path(), 600, {}));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &info), 0);
  // Only the permission bits are compared: read and write for the owner, nothing for group and
  // others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  TLogObject other;
  // The path is already held by the first log, so the second one stays closed and its writes are
  // dropped without an error.
  EXPECT_FALSE(other.Open(Path(), 600, {}));
  other.WriteLine(QStringLiteral("ignored"));
  EXPECT_FALSE(other.IsOpen());
  // A failed Open also gives up the file that was open before. That is why the next line is not
  // written and why the other log can take the path at the end.
  EXPECT_FALSE(log.Open(temp_.filePath(QStringLiteral("missing/x.log")), 600, {}));
  log.WriteLine(QStringLiteral("ignored too"));
  EXPECT_EQ(Contents(), "");
  EXPECT_TRUE(other.Open(Path(), 600, {}));
}

TEST_F(LogFile, PrefixOnFirstLineOnlyAndBatchesAsOneEntry) {
  TLogObject log;
  ASSERT_TRUE(log.Open(Path(), 600, {}));
  log.WriteLine(QStringLiteral("один"));
  log.WriteLine(QStringLiteral("first\r\nsecond"));
  // The list is written as one entry with one prefix, and a blank line follows it.
  log.LogLines(nullptr, {QStringLiteral("x"), QStringLiteral("y")});
  log.LogText(nullptr, QStringLiteral("last"));
  const QString text = QString::fromUtf8(Contents());
  const QStringList lines = text.split(QStringLiteral("\r\n"));
  // Seven CRLFs give eight pieces, the last one empty.
  ASSERT_EQ(lines.size(), 8) << text.toStdString();
  const std::vector<std::pair<bool, QString>> expected = {{true, QStringLiteral("один")},
                                                          {true, "first"},
                                                          {false, "second"},
                                                          {true, "x"},
                                                          {false, "y"},
                                                          {false, ""},
                                                          {true, "last"},
                                                          {false, ""}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    QString line = lines[static_cast<qsizetype>(i)];
    EXPECT_EQ(kPrefix.match(line).hasMatch(), expected[i].first) << i;
    line.remove(kPrefix);
    EXPECT_EQ(line, expected[i].second) << i;
  }
}

TEST_F(LogFile, TimeFormatCanBeChosenAtOpen) {
  TLogObject log;
  ASSERT_TRUE(log.Open(Path(), 600, QStringLiteral("'<'yyyy'> '")));
  log.WriteLine(QStringLiteral("x"));
  EXPECT_TRUE(QString::fromUtf8(Contents()).contains(QRegularExpression("^<\\d{4}> x\r\n$")));
  // An empty format keeps the one chosen earlier instead of going back to the default. The object
  // can also reopen the path it holds itself.
  ASSERT_TRUE(log.Open(Path(), 600, {}));
  EXPECT_EQ(log.TimeFormat(), "'<'yyyy'> '");
}

TEST_F(LogFile, ConcurrentWritersLeaveWholeLines) {
  TLogObject log;
  ASSERT_TRUE(log.Open(Path(), -1, {}));
  constexpr int kThreads = 4;
  constexpr int kLines = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) {
        log.WriteLine(QStringLiteral("t%1 n%2 ").arg(t).arg(i) + QString(200, QChar('a' + t)));
      }
    });
  }
  // Joined before reading, so all 1600 lines are in the file; destroying a thread that is still
  // joinable would end the program.
  for (std::thread &thread : threads) thread.join();
  const QStringList lines = Lines();
  ASSERT_EQ(lines.size(), kThreads * kLines);
  std::vector<int> next(kThreads, 0);
  // One letter plus 199 repeats makes the 200 letters of one call, so text from another thread
  // inside a line breaks the match.
  const QRegularExpression shape(QStringLiteral("^t(\\d) n(\\d+) ([a-d])\\3{199}$"));
  for (const QString &line : lines) {
    const QRegularExpressionMatch m = shape.match(line);
    ASSERT_TRUE(m.hasMatch()) << line.toStdString();
    const int t = m.captured(1).toInt();
    EXPECT_EQ(m.captured(3), QString(QChar('a' + t)));
    EXPECT_EQ(m.captured(2).toInt(), next[t]++);  // each writer's lines stay in order
  }
}

// The viewer hears of new lines on its own thread, once per read, however many lines came.
TEST_F(LogFile, ViewerIsNotifiedOnceQueuedToItsThread) {
  TLogObject log;
  ASSERT_TRUE(log.Open(Path(), 600, {}));
  auto window = std::make_unique<QObject>();
  int calls = 0;
  std::thread::id calledOn;
  log.SetViewerWindow(window.get(), [&] {
    ++calls;
    calledOn = std::this_thread::get_id();
  });
  // The viewer has not said it is ready, so the line is written without queuing a call.
  log.WriteLine(QStringLiteral("before the viewer has read"));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(calls, 0);

  // Being ready allows one notice. The worker's first line uses it up, so its second line queues
  // nothing.
  log.SetViewerReady(true);
  std::thread worker([&log] {
    log.WriteLine(QStringLiteral("a"));
    log.WriteLine(QStringLiteral("b"));
  });
  worker.join();
  // The call is queued for the window's thread and does not run in the worker, so nothing has
  // arrived yet.
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(log.ViewerReady());
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(calledOn, std::this_thread::get_id());

  // A window that goes before the call is delivered gets none.
  log.SetViewerReady(true);
  log.WriteLine(QStringLiteral("c"));
  window.reset();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(calls, 1);
  // The log does not own the window and must notice that it was destroyed.
  EXPECT_EQ(log.ViewerWindow(), nullptr);
}

// Of the five writes only the three made while the shared log is open reach the file; the first
// and the last are dropped without an error.
TEST_F(LogFile, SharedLogLivesFromFirstAcquireToLastRelease) {
  WriteLog(QStringLiteral("no log yet"));
  TLogObject *log = AcquireLog();
  EXPECT_EQ(AcquireLog(), log);
  EXPECT_EQ(log->RefCount(), 2);
  ASSERT_TRUE(log->Open(Path(), 600, {}));
  WriteLogFmt(QStringLiteral("%s=%d"), {QStringLiteral("a"), 5});
  // The argument does not fit %d, so an error line that quotes the format is logged instead of an
  // exception being thrown.
  WriteLogFmt(QStringLiteral("%d items"), {QStringLiteral("abc")});
  // The count goes from 2 to 1, so the file stays open; the next release closes it.
  ReleaseLog();
  WriteLog(QStringLiteral("still open"));
  ReleaseLog();
  WriteLog(QStringLiteral("closed"));
  ReleaseLog();  // one too many does no harm
  const QStringList lines = Lines();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "a=5");
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Format() ERROR \"%d items\" ")))
      << lines[1].toStdString();
  EXPECT_EQ(lines[2], "still open");
  // The file is closed: another writer may take it.
  TLogObject other;
  EXPECT_TRUE(other.Open(Path(), 600, {}));
}

TEST_F(LogFile, ExceptionRecordWithStackAndSender) {
  AcquireLog()->Open(Path(), 600, {});
  QObject parent;
  parent.setObjectName(QStringLiteral("form"));
  // The sender has no name of its own. The expected record ends after the class name, so the
  // parent's name does not appear either.
  QObject sender(&parent);
  LogException(QStringLiteral("SystemError"), Exception(QStringLiteral("сбой")), nullptr);
  LogException(QStringLiteral("SystemError"), std::runtime_error("boom"), &sender);
  ReleaseLog();
  const QString text = QString::fromUtf8(Contents());
  // Each exception gives its message and a stack of one or more hexadecimal addresses, whose
  // number depends on the call depth. The object record follows only the second one, since the
  // first was logged without a sender.
  const QRegularExpression record(
      QStringLiteral("^\\[[^\\]]+\\]: SystemError сбой\r\nstackfs=(\\$[0-9A-F]+ )+;\r\n"
                     "\\[[^\\]]+\\]: SystemError boom\r\nstackfs=(\\$[0-9A-F]+ )+;\r\n"
                     "\\[[^\\]]+\\]: try detect obj. classname=QObject, \r\n$"));
  EXPECT_TRUE(record.match(text).hasMatch()) << text.toStdString();
}

}  // namespace
