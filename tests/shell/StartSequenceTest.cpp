#include "tests/shell/StartHelperProcess.h"

#include "core/base/Exception.h"
#include "shell/UnitOvantFormMessages.h"
#include "shell/UnitOvantStart.h"
#include "shell/UnitRunEnd.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <vector>

namespace {

const QString kNotAnswering = QString::fromUtf8(kInstanceNotAnswering);

class StartSequence : public testing::Test {
 protected:
  TStartOptions Options() const {
    TStartOptions options;
    options.Address = {dir_.path(), QStringLiteral("instance")};
    return options;
  }
  void Go() const {
    QFile go(dir_.path() + QStringLiteral("/go"));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
  }
  // Ends a first instance the way an outside program would, and checks that it went.
  void CloseFirst(StartHelperProcess &first) const {
    TInstanceMessage close;
    close.Msg = UM_CLOSEREQUEST;
    const THandOverResult closed = SendInstanceMessage(Options().Address, close, 10000);
    EXPECT_EQ(closed.Outcome, hoAnswered);
    EXPECT_EQ(closed.Result, kCloseRequestClosing);
    EXPECT_TRUE(first.WaitForEnd());
    EXPECT_EQ(first.ExitCode(), 0);
  }

  QTemporaryDir dir_;
};

class StubForm : public TMainFormHost {
 public:
  StubForm(bool started, bool throwOnLogin) : started_(started), throwOnLogin_(throwOnLogin) {}
  bool EventListenerExists() const override { return started_; }
  void StartLogin() override {
    if (throwOnLogin_) throw Exception(QStringLiteral("Вход невозможен: нет связи"));
    if (OnLogin) OnLogin();
  }
  std::function<void()> OnLogin;

 private:
  bool started_;
  bool throwOnLogin_;
};

struct InProcessRun {
  QStringList errors;
  QStringList messages;
  int loops = 0;
  int exitCode = -1;
};

InProcessRun RunInProcess(const TStartOptions &options,
                          std::function<std::unique_ptr<TMainFormHost>()> create) {
  InProcessRun run;
  TStartHandlers handlers;
  handlers.CreateMainForm = [&](TOvantFormMessages &) { return create(); };
  handlers.ShowError = [&](const QString &text) { run.errors << text; };
  handlers.ShowMessage = [&](const QString &text) { run.messages << text; };
  handlers.RunMessageLoop = [&] { ++run.loops; };
  run.exitCode = RunOvantStart(std::move(handlers), options);
  return run;
}

}  // namespace

TEST_F(StartSequence, ExceptionWhileTheMainFormIsMadeIsShownAndEndsWithoutTheLoop) {
  const InProcessRun failedForm = RunInProcess(Options(), []() -> std::unique_ptr<TMainFormHost> {
    throw Exception(QStringLiteral("Не удалось открыть базу справочников"));
  });
  EXPECT_EQ(failedForm.errors, QStringList{QStringLiteral("Не удалось открыть базу справочников")});
  EXPECT_EQ(failedForm.loops, 0);
  EXPECT_EQ(failedForm.exitCode, 1);

  const InProcessRun failedLogin =
      RunInProcess(Options(), [] { return std::make_unique<StubForm>(true, true); });
  EXPECT_EQ(failedLogin.errors, QStringList{QStringLiteral("Вход невозможен: нет связи")});
  EXPECT_EQ(failedLogin.loops, 0);
  EXPECT_EQ(failedLogin.exitCode, 1);
  // The lock went with the run: the next start is the first again.
  EXPECT_EQ(TSingleInstanceLock(Options().Address).State(), TSingleInstanceLock::lsTaken);
}

TEST_F(StartSequence, MainFormThatFailedItsOwnStartEndsTheRunWithAFailure) {
  const InProcessRun run =
      RunInProcess(Options(), [] { return std::make_unique<StubForm>(false, false); });
  EXPECT_TRUE(run.errors.isEmpty());
  EXPECT_EQ(run.loops, 0);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_FALSE(QFile::exists(Options().Address.SocketPath()));
}

// An end asked for before the loop runs (a sign-in whose database cannot be opened, a
// close request while the start-up still runs) ends the run there: an exit posted to the
// application then would have been lost, and the run gone on without what failed.
TEST_F(StartSequence, EndAskedForDuringTheStartUpEndsTheRunBeforeTheLoop) {
  struct Case {
    const char *name;
    int code;
  } const cases[] = {{"failure told to the user", 1}, {"close request", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int code = c.code;
    const InProcessRun run = RunInProcess(Options(), [code] {
      auto form = std::make_unique<StubForm>(true, false);
      form->OnLogin = [code] {
        RequestRunEnd(code);
        // Later requests keep the first one's code.
        RequestRunEnd(7);
      };
      return form;
    });
    EXPECT_EQ(run.loops, 0);
    EXPECT_EQ(run.exitCode, code);
    EXPECT_TRUE(run.errors.isEmpty());
  }
}

struct HandOverCase {
  const char *name;
  QStringList args;
  QString expected;
};
void PrintTo(const HandOverCase &c, std::ostream *os) {
  *os << c.name;
}

class StartHandOver : public StartSequence, public testing::WithParamInterface<HandOverCase> {};

TEST_P(StartHandOver, SecondStartHandsItsCommandLineToTheFirstAndEnds) {
  StartHelperProcess first(dir_.path(), {QStringLiteral("-FIRSTRUN")});
  ASSERT_TRUE(first.WaitForReport("LOGIN"));

  StartHelperProcess second(dir_.path(), GetParam().args);
  ASSERT_TRUE(second.WaitForEnd());
  EXPECT_EQ(second.ExitCode(), 0);
  EXPECT_FALSE(second.HasReport("FIRST"));
  EXPECT_FALSE(second.HasReport("MESSAGE"));

  ASSERT_TRUE(first.WaitForReport("COMMANDLINE"));
  EXPECT_EQ(first.ReportText("COMMANDLINE"), GetParam().expected);
  CloseFirst(first);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StartHandOver,
    testing::Values(
        HandOverCase{"Switch", {QStringLiteral("-CONTACTS")}, QStringLiteral("-CONTACTS ")},
        HandOverCase{"Cyrillic",
                     {QStringLiteral("-EMAIL=Пётр Иванов"), QStringLiteral("зерно")},
                     QStringLiteral("-EMAIL=Пётр Иванов зерно ")},
        HandOverCase{"Empty", {}, QString()}),
    [](const testing::TestParamInfo<HandOverCase> &info) { return info.param.name; });

// The first instance listens from its first moment: a later start that comes while the
// first is still starting waits for it and hands its command line over once the first
// lets its events through.
TEST_F(StartSequence, SecondStartWhileTheFirstIsStillStartingIsTakenOnceItIsUp) {
  StartHelperProcess first(dir_.path(), {}, {.Mode = QStringLiteral("slow")});
  ASSERT_TRUE(first.WaitForReport("CREATING"));

  StartHelperProcess second(dir_.path(), {QStringLiteral("-CONTACTS")},
                            {.HandOverTimeoutMs = 60000});
  Go();
  ASSERT_TRUE(second.WaitForEnd());
  EXPECT_FALSE(second.HasReport("FIRST"));
  EXPECT_FALSE(second.HasReport("MESSAGE"));
  EXPECT_EQ(second.ExitCode(), 0);

  ASSERT_TRUE(first.WaitForReport("COMMANDLINE"));
  EXPECT_EQ(first.ReportText("COMMANDLINE"), QStringLiteral("-CONTACTS "));
  CloseFirst(first);
}

// SIGTERM and SIGINT are the close request, also while the main form is still being
// made: the run ends the way an outside close request ends it, with exit code 0.
TEST_F(StartSequence, StopSignalsAreTheCloseRequestFromTheFirstMoment) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    QFile::remove(dir_.path() + QStringLiteral("/go"));
    StartHelperProcess first(dir_.path(), {}, {.Mode = QStringLiteral("slow")});
    ASSERT_TRUE(first.WaitForReport("CREATING"));
    ASSERT_TRUE(first.Signal(signal));
    Go();
    ASSERT_TRUE(first.WaitForEnd());  // not killed by the signal
    EXPECT_EQ(first.ExitCode(), 0);
    EXPECT_TRUE(first.HasReport("END"));
  }
}

TEST_F(StartSequence, HungFirstInstanceGivesTheSecondTheNotAnsweringMessage) {
  StartHelperProcess first(dir_.path(), {}, {.Mode = QStringLiteral("hang")});
  ASSERT_TRUE(first.WaitForReport("LOGIN"));

  StartHelperProcess second(dir_.path(), {QStringLiteral("-CONTACTS")},
                            {.HandOverTimeoutMs = 500});
  ASSERT_TRUE(second.WaitForEnd());
  EXPECT_EQ(second.ExitCode(), 0);
  EXPECT_EQ(second.ReportText("MESSAGE"), kNotAnswering);

  Go();
  // Once it answers again, the command line of the start that gave up is not acted on.
  CloseFirst(first);
  EXPECT_FALSE(first.HasReport("COMMANDLINE"));
}

TEST_F(StartSequence, SupportMailRunsBesideTheRunningInstanceWithoutTouchingIt) {
  StartHelperProcess first(dir_.path(), {});
  ASSERT_TRUE(first.WaitForReport("LOGIN"));

  StartHelperProcess mail(dir_.path(), {QStringLiteral("-supportmail")});
  ASSERT_TRUE(mail.WaitForEnd());
  EXPECT_TRUE(mail.HasReport("SUPPORTMAIL"));
  EXPECT_FALSE(mail.HasReport("FIRST"));
  EXPECT_FALSE(mail.HasReport("MESSAGE"));
  CloseFirst(first);
  EXPECT_FALSE(first.HasReport("COMMANDLINE"));
}

TEST_F(StartSequence, CloseRequestRefusedKeepsTheInstanceRunning) {
  StartHelperProcess first(dir_.path(), {}, {.VetoClose = true});
  ASSERT_TRUE(first.WaitForReport("LOGIN"));
  TInstanceMessage close;
  close.Msg = UM_CLOSEREQUEST;
  EXPECT_EQ(SendInstanceMessage(Options().Address, close, 10000).Result, kCloseRequestRefused);
  // Still there: it takes a command line afterwards.
  const THandOverResult handed =
      SendInstanceMessage(Options().Address, MakeCommandLineRecord(QStringLiteral("-A ")), 10000);
  EXPECT_EQ(handed.Result, UM_COMMANDLINE);
  EXPECT_TRUE(first.WaitForReport("COMMANDLINE"));
}

TEST_F(StartSequence, SimultaneousStartsGiveExactlyOneFirstInstance) {
  constexpr int kRounds = 3;
  constexpr int kStarts = 3;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<StartHelperProcess>> starts;
    for (int i = 0; i < kStarts; ++i) {
      starts.push_back(std::make_unique<StartHelperProcess>(dir_.path(), QStringList{}));
    }
    StartHelperProcess *firstOne = nullptr;
    int firsts = 0;
    for (auto &start : starts) {
      // Each either becomes the first (and reaches its sign-in) or ends.
      ASSERT_TRUE(start->WaitForReport("LOGIN") || start->HasReport("END"));
      if (start->HasReport("FIRST")) {
        ++firsts;
        firstOne = start.get();
      }
    }
    ASSERT_EQ(firsts, 1) << "round " << round;
    for (auto &start : starts) {
      if (start.get() != firstOne) {
        EXPECT_TRUE(start->WaitForEnd());
        EXPECT_FALSE(start->HasReport("FIRST"));
      }
    }
    CloseFirst(*firstOne);
  }
}

TEST_F(StartSequence, LockThatCannotBeTakenEndsTheStartWithTheReason) {
  TStartOptions options = Options();
  options.Address.Folder = dir_.path() + QStringLiteral("/absent");
  bool created = false;
  const InProcessRun run = RunInProcess(options, [&] {
    created = true;
    return std::make_unique<StubForm>(true, false);
  });
  EXPECT_FALSE(created);
  EXPECT_EQ(run.loops, 0);
  ASSERT_EQ(run.errors.size(), 1);
  EXPECT_TRUE(run.errors[0].startsWith(QString::fromUtf8(kInstanceLockFailed))) << run.errors[0].toStdString();
  EXPECT_EQ(run.exitCode, 1);
}
