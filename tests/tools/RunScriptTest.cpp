// The README's run command as a newcomer meets it on a first run: scripts/run.sh on a
// private X server and a private home, with the stand-in service it starts and no login
// saved, so the login form opens. The test types a login and password that run.sh
// printed into the form as a user would, waits until the contact list has signed in,
// closes the program and sees that run.sh stopped the service with it.
#include "core/base/UnitOvantSystem.h"
#include "shell/UnitOvantFormMessages.h"
#include "shell/UnitSingleInstance.h"
#include "tests/connection/PrivateKeyring.h"
#include "tests/shell/ProgramScreen.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace {

using namespace program_screen;

// run.sh and everything it started, in a process group of their own so that a test that
// fails half-way leaves nothing running.
class RunScript {
 public:
  RunScript(const QProcessEnvironment &env) {
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setChildProcessModifier([] { setpgid(0, 0); });
    QObject::connect(&process_, &QProcess::readyRead, [this] { output_ += QString::fromUtf8(process_.readAll()); });
    process_.start(QStringLiteral("bash"), {QStringLiteral(OVANT_SOURCE_DIR "/scripts/run.sh")});
  }
  ~RunScript() {
    if (process_.processId() <= 0) return;
    const pid_t group = pid_t(process_.processId());
    if (process_.state() != QProcess::NotRunning || GroupAlive()) {
      kill(-group, SIGTERM);
      if (!QTest::qWaitFor([&] { return process_.state() == QProcess::NotRunning && !GroupAlive(); }, 10000))
        kill(-group, SIGKILL);
      process_.waitForFinished(3000);
    }
  }
  // Some process of the group is still there.
  bool GroupAlive() const { return process_.processId() > 0 && kill(-pid_t(process_.processId()), 0) == 0; }
  QProcess &Process() { return process_; }
  const QString &Output() const { return output_; }

 private:
  QProcess process_;
  QString output_;
};

TEST(RunScriptFirstRun, LoginFormSignsInAPrintedLoginAndTheServiceStopsWithTheProgram) {
  XvfbServer xvfb;
  if (!xvfb.Found()) GTEST_SKIP() << XvfbServer::MissingMessage();
  if (!XdoTool(QString()).Found()) GTEST_SKIP() << XdoTool::MissingMessage();
  ASSERT_TRUE(xvfb.Started()) << "Xvfb did not start";
  const XdoTool xdo(xvfb.Display());
  // A home of its own, with a secret store of its own that holds nothing yet.
  const PrivateKeyring keyring;
  ASSERT_TRUE(keyring.Error().empty()) << keyring.Error();
  QProcessEnvironment env = keyring.Environment();
  xvfb.Direct(env);
  env.insert(QStringLiteral("OVANT_PREBUILT"), QStringLiteral(OVANT_BUILD_DIR));
  const QString demo = env.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/ovantcenter-demo");
  const QString log = demo + QStringLiteral("/program/Ovant-Center.log");

  RunScript run(env);
  const QRegularExpression account(QStringLiteral("ivanov \\((\\d+)\\), пароль (\\S+)"));
  QRegularExpressionMatch printed;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (printed = account.match(run.Output())).hasMatch(); }, 30000))
      << "run.sh prints the demo logins\n" << run.Output().toStdString();
  const QString id = printed.captured(1), password = printed.captured(2);

  const QString login = xdo.WaitForWindow(QStringLiteral("Вход в Ворсилон"));
  ASSERT_FALSE(login.isEmpty()) << "with no saved login the login form opens\n"
                                << run.Output().toStdString() << ReadAll(log).toStdString();
  ASSERT_TRUE(xdo.Focus(login));
  // The login field has the keyboard on a first run; Enter presses "Вход".
  ASSERT_TRUE(xdo.Type(QStringLiteral("ivanov")));
  ASSERT_TRUE(xdo.Key(QStringLiteral("Tab")));
  ASSERT_TRUE(xdo.Type(password));
  ASSERT_TRUE(xdo.Key(QStringLiteral("Return")));
  ASSERT_TRUE(WaitForText(log, QStringLiteral("New User is ") + id, 30000))
      << run.Output().toStdString() << ReadAll(log).toStdString();
  ASSERT_TRUE(WaitForText(log, QStringLiteral("В сети: "), 30000))
      << "the contact list signs in and goes online\n" << ReadAll(log).toStdString();
  EXPECT_FALSE(xdo.WaitForWindow(QStringLiteral("Контакты"), 10000).isEmpty()) << "its window is shown";

  TInstanceMessage close;
  close.Msg = UM_CLOSEREQUEST;
  const THandOverResult closed = SendInstanceMessage(
      {env.value(QStringLiteral("XDG_RUNTIME_DIR")), QStringLiteral("Tarsk Коммуникатор-%1").arg(CurrentUserId())},
      close, 30000);
  EXPECT_EQ(closed.Outcome, hoAnswered);
  EXPECT_EQ(closed.Result, kCloseRequestClosing);
  ASSERT_TRUE(QTest::qWaitFor([&] { return run.Process().state() == QProcess::NotRunning; }, 30000))
      << run.Output().toStdString();
  EXPECT_EQ(run.Process().exitCode(), 0) << run.Output().toStdString();
  EXPECT_FALSE(run.GroupAlive()) << "nothing run.sh started is left running";
  EXPECT_TRUE(ReadAll(demo + QStringLiteral("/service/service.out")).contains(QStringLiteral("Остановлен")))
      << "run.sh stopped the service";
  EXPECT_FALSE(run.Output().contains(QStringLiteral("AddressSanitizer"))) << run.Output().toStdString();
  EXPECT_FALSE(run.Output().contains(QStringLiteral("runtime error"))) << run.Output().toStdString();
}

}  // namespace
