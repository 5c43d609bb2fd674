// The README's run command as a newcomer meets it on a first run: scripts/run.sh on a
// private X server and a private home, with the stand-in service it starts and no login
// saved, so the login form opens. The test types a login and password that run.sh
// printed into the form as a user would, waits until the contact list has signed in,
// sees the phone register with the registrar run.sh brought and ring for a demo caller,
// closes the program and sees that run.sh stopped the service with it. Where no desktop
// secret store answers, run.sh brings one for the demo, and the next run signs in with
// the saved password; a later run builds without configuring again.
#include "core/base/UnitOvantSystem.h"
#include "shell/UnitOvantFormMessages.h"
#include "shell/UnitSingleInstance.h"
#include "tests/connection/PrivateKeyring.h"
#include "tests/phone/SipProgramPeers.h"
#include "tests/shell/ProgramScreen.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <thread>

#include <unistd.h>

namespace {

using namespace program_screen;

// run.sh and everything it started, in a process group of their own so that a test that
// fails half-way leaves nothing running.
class RunScript {
 public:
  explicit RunScript(const QProcessEnvironment &env, const QString &script = QStringLiteral(OVANT_SOURCE_DIR "/scripts/run.sh")) {
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setChildProcessModifier([] { setpgid(0, 0); });
    QObject::connect(&process_, &QProcess::readyRead, [this] { output_ += QString::fromUtf8(process_.readAll()); });
    process_.start(QStringLiteral("bash"), {script});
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

QString AddressValue(const QString &addresses, const QString &key) {
  for (const QString &line : ReadAll(addresses).split(u'\n'))
    if (line.startsWith(key + u'=')) return line.mid(key.size() + 1).trimmed();
  return {};
}

// The signed-in program registers its phone with the registrar run.sh started, and a call
// from another demo account, made through that registrar, rings it.
void ExpectDemoCallRings(const QString &state, const QString &id, const QString &log) {
  ASSERT_TRUE(WaitForText(log, QStringLiteral("Телефон зарегистрирован: ") + id + u'@', 30000))
      << ReadAll(log).toStdString() << ReadAll(state + QStringLiteral("/sip/kamailio.out")).toStdString();
  const QString addresses = state + QStringLiteral("/addresses");
  const QString port = ReadAll(state + QStringLiteral("/sip-port")).trimmed();
  const QString answering = AddressValue(addresses, QStringLiteral("answering_contact"));
  QString caller, secret;
  for (const QString &line : ReadAll(AddressValue(addresses, QStringLiteral("sip_accounts"))).split(u'\n')) {
    const QString account = line.section(u'=', 0, 0).trimmed();
    if (account.isEmpty() || account == id || account == answering) continue;
    caller = account;
    secret = line.section(u'=', 1).trimmed();
    break;
  }
  ASSERT_FALSE(caller.isEmpty()) << "another demo account has a SIP secret";
  const QString registrar = QStringLiteral("@127.0.0.1:") + port;
  TBaresipPeer far;
  ASSERT_TRUE(far.Start(("<sip:" + caller + registrar + ">;auth_pass=" + secret +
                         ";regint=600;answermode=manual;audio_codecs=PCMU").toUtf8()))
      << far.Output().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return far.Output().contains("[1 binding]"); }, 20000)) << far.Output().toStdString();
  const qsizetype before = ReadAll(log).size();
  ASSERT_TRUE(far.Command("dial", ("sip:" + id + registrar).toUtf8()));
  // A 180 with early media is progress to baresip, one without it ringing.
  EXPECT_TRUE(QTest::qWaitFor([&] { return far.EventCount("CALL_PROGRESS") + far.EventCount("CALL_RINGING") > 0; }, 20000))
      << far.Events().toStdString() << ReadAll(log).mid(before).toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ReadAll(log).mid(before).contains(QStringLiteral(">out> SIP/2.0 180")); }, 20000))
      << ReadAll(log).mid(before).toStdString();
  ASSERT_TRUE(far.Command("hangup"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ReadAll(log).mid(before).contains(QStringLiteral("<in<< CANCEL")); }, 20000))
      << ReadAll(log).mid(before).toStdString();
}

// The rows of the signed-in user's call list with that number.
int CallRows(const QString &demo, const QString &number) {
  QDirIterator files(demo + QStringLiteral("/program"), {QStringLiteral("history.mdb")}, QDir::Files, QDirIterator::Subdirectories);
  int rows = 0;
  while (files.hasNext()) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(files.next().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt *select = nullptr;
      const QByteArray sql = "SELECT COUNT(*) FROM SIPCALLS WHERE SC_NUMBER LIKE '%" + number.toUtf8() + "%'";
      if (sqlite3_prepare_v2(db, sql.constData(), -1, &select, nullptr) == SQLITE_OK && sqlite3_step(select) == SQLITE_ROW)
        rows += sqlite3_column_int(select, 0);
      sqlite3_finalize(select);
    }
    sqlite3_close(db);
  }
  return rows;
}

// The phone window opens from the contact window's phone button; the demo contact's
// number typed into its dial field and Enter call him, and his baresip answers at once;
// Escape in the conversation hangs up. Pictures of the window during and after the call
// are kept for review. Enter calls him again, for the close to find a call.
void ExpectCallFromThePhoneWindowAnswered(const XvfbServer &xvfb, const QString &demo, const QString &log) {
  const QString answering = AddressValue(demo + QStringLiteral("/service/addresses"), QStringLiteral("answering_contact"));
  ASSERT_FALSE(answering.isEmpty());
  const XdoTool xdo(xvfb.Display());
  const XdoMouse mouse(xvfb.Display());
  const QString contacts = xdo.WaitForWindow(QStringLiteral("Контакты"));
  ASSERT_FALSE(contacts.isEmpty());
  const QRect list = mouse.Geometry(contacts);
  // The phone button stands between "Меню" and "Открыть", in the middle of the bottom row.
  ASSERT_TRUE(mouse.Click(contacts, QPoint(list.width() / 2, list.height() - 14)));
  const QString phone = xdo.WaitForWindow(QStringLiteral("Фонивел"));
  ASSERT_FALSE(phone.isEmpty()) << "the phone window opens\n" << ReadAll(log).toStdString();
  ASSERT_TRUE(xdo.Focus(phone));
  const qsizetype before = ReadAll(log).size();
  // Escape clears what the dial field holds (the last number the phone knew).
  ASSERT_TRUE(xdo.Key(QStringLiteral("Escape")));
  ASSERT_TRUE(xdo.Type(answering));
  ASSERT_TRUE(xdo.Key(QStringLiteral("Return")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ReadAll(log).mid(before).contains(QStringLiteral(">out> INVITE sip:") + answering); }, 20000))
      << ReadAll(log).mid(before).toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ReadAll(log).mid(before).contains(QStringLiteral("phone=tsTalking")); }, 20000))
      << ReadAll(log).mid(before).toStdString() << ReadAll(demo + QStringLiteral("/service/sip/phone.out")).toStdString();
  const QRect at = mouse.Geometry(phone);
  // The blue header is drawn (the window's own margin is grey).
  QImage during;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    during = xvfb.Frame().copy(at);
    const QColor header = during.isNull() ? QColor() : during.pixelColor(20, 40);
    return header.red() < 120 && header.blue() > 150;
  }, 10000)) << "the header is drawn";
  EXPECT_TRUE(SaveForReview(during, QStringLiteral("phone-window-in-call.png")));
  ASSERT_TRUE(xdo.Focus(phone));
  ASSERT_TRUE(xdo.Key(QStringLiteral("Escape")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return CallRows(demo, answering) == 1; }, 20000))
      << "the call is in the call list\n" << ReadAll(log).mid(before).toStdString();
  QImage after;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    after = xvfb.Frame().copy(at);
    return !after.isNull() && after != during;
  }, 10000));
  EXPECT_TRUE(SaveForReview(after, QStringLiteral("phone-window-after-call.png")));

  const qsizetype second = ReadAll(log).size();
  ASSERT_TRUE(xdo.Focus(phone));
  ASSERT_TRUE(xdo.Key(QStringLiteral("Return")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ReadAll(log).mid(second).contains(QStringLiteral("phone=tsTalking")); }, 20000))
      << ReadAll(log).mid(second).toStdString();
}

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
  const bool calls = !TBaresipPeer::Program().isEmpty() && !TKamailioPeer::Program().isEmpty();
  if (calls) {
    ExpectDemoCallRings(demo + QStringLiteral("/service"), id, log);
    ExpectCallFromThePhoneWindowAnswered(xvfb, demo, log);
  }

  // In a call the close asks whether to end it; the answer is given beside the request.
  std::thread agree([&] {
    if (!calls) return;
    const QString question = xdo.WaitForWindow(QStringLiteral("Телефон"), 20000);
    if (!question.isEmpty() && xdo.Focus(question)) xdo.Key(QStringLiteral("Return"));
  });
  TInstanceMessage close;
  close.Msg = UM_CLOSEREQUEST;
  const THandOverResult closed = SendInstanceMessage(
      {env.value(QStringLiteral("XDG_RUNTIME_DIR")), QStringLiteral("Tarsk Коммуникатор-%1").arg(CurrentUserId())},
      close, 30000);
  agree.join();
  EXPECT_EQ(closed.Outcome, hoAnswered);
  EXPECT_EQ(closed.Result, kCloseRequestClosing);
  ASSERT_TRUE(QTest::qWaitFor([&] { return run.Process().state() == QProcess::NotRunning; }, 30000))
      << run.Output().toStdString();
  EXPECT_EQ(run.Process().exitCode(), 0) << run.Output().toStdString();
  EXPECT_FALSE(run.GroupAlive()) << "nothing run.sh started is left running";
  EXPECT_TRUE(ReadAll(demo + QStringLiteral("/service/service.out")).contains(QStringLiteral("Остановлен")))
      << "run.sh stopped the service";
  if (calls) {
    const QString answering = AddressValue(demo + QStringLiteral("/service/addresses"), QStringLiteral("answering_contact"));
    EXPECT_EQ(CallRows(demo, answering), 2) << "both calls to the demo contact are in the call list\n"
                                            << ReadAll(log).toStdString();
  }
  EXPECT_FALSE(run.Output().contains(QStringLiteral("AddressSanitizer"))) << run.Output().toStdString();
  EXPECT_FALSE(run.Output().contains(QStringLiteral("runtime error"))) << run.Output().toStdString();
}

// A home of its own with no desktop session: no session bus, so no secret store answers.
QProcessEnvironment BareHome(const QTemporaryDir &home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(QString::fromLatin1(name));
  const QString run = home.filePath(QStringLiteral("run"));
  QDir().mkpath(run);
  QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  return env;
}

bool CloseProgram(const QProcessEnvironment &env, RunScript &run) {
  TInstanceMessage close;
  close.Msg = UM_CLOSEREQUEST;
  const THandOverResult closed = SendInstanceMessage(
      {env.value(QStringLiteral("XDG_RUNTIME_DIR")), QStringLiteral("Tarsk Коммуникатор-%1").arg(CurrentUserId())},
      close, 30000);
  return closed.Outcome == hoAnswered && QTest::qWaitFor([&] { return run.Process().state() == QProcess::NotRunning; }, 30000);
}

// Under xvfb-run there is no desktop session: run.sh starts a secret store for the demo,
// "Сохранять пароль" keeps the password there, and the next run signs in by itself. The
// sound libraries' complaints stay off the terminal.
TEST(RunScriptWithoutDesktop, SavedPasswordSignsTheNextRunInSilently) {
  XvfbServer xvfb;
  if (!xvfb.Found()) GTEST_SKIP() << XvfbServer::MissingMessage();
  if (!XdoTool(QString()).Found()) GTEST_SKIP() << XdoTool::MissingMessage();
  ASSERT_TRUE(xvfb.Started()) << "Xvfb did not start";
  const XdoTool xdo(xvfb.Display());
  QTemporaryDir home;
  QProcessEnvironment env = BareHome(home);
  xvfb.Direct(env);
  env.insert(QStringLiteral("OVANT_PREBUILT"), QStringLiteral(OVANT_BUILD_DIR));
  const QString demo = env.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/ovantcenter-demo");
  const QString log = demo + QStringLiteral("/program/Ovant-Center.log");
  QString password;
  {
    RunScript run(env);
    const QRegularExpression account(QStringLiteral("ivanov \\((\\d+)\\), пароль (\\S+)"));
    QRegularExpressionMatch printed;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (printed = account.match(run.Output())).hasMatch(); }, 90000))
        << run.Output().toStdString();
    password = printed.captured(2);
    EXPECT_TRUE(run.Output().contains(QStringLiteral("для демонстрации запущено своё"))) << run.Output().toStdString();
    const QString login = xdo.WaitForWindow(QStringLiteral("Вход в Ворсилон"));
    ASSERT_FALSE(login.isEmpty()) << run.Output().toStdString() << ReadAll(log).toStdString();
    ASSERT_TRUE(xdo.Focus(login));
    ASSERT_TRUE(xdo.Type(QStringLiteral("ivanov")));
    ASSERT_TRUE(xdo.Key(QStringLiteral("Tab")));
    ASSERT_TRUE(xdo.Type(password));
    // "Сохранять пароль" follows the password field.
    for (const char *key : {"Tab", "space", "Return"}) ASSERT_TRUE(xdo.Key(QString::fromLatin1(key))) << key;
    ASSERT_TRUE(WaitForText(log, QStringLiteral("В сети: "), 60000)) << run.Output().toStdString() << ReadAll(log).toStdString();
    EXPECT_FALSE(ReadAll(log).contains(QStringLiteral("Password not saved"))) << ReadAll(log).toStdString();
    ASSERT_TRUE(CloseProgram(env, run)) << run.Output().toStdString();
    EXPECT_FALSE(run.GroupAlive());
    for (const char *noise : {"ALSA lib", "jack server", "Cannot connect to server"})
      EXPECT_FALSE(run.Output().contains(QString::fromLatin1(noise))) << noise << "\n" << run.Output().toStdString();
  }
  const qsizetype firstRun = ReadAll(log).size();
  RunScript again(env);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ReadAll(log).mid(firstRun).contains(QStringLiteral("В сети: ")); }, 90000))
      << again.Output().toStdString() << ReadAll(log).mid(firstRun).toStdString();
  EXPECT_TRUE(ReadAll(log).mid(firstRun).contains(QStringLiteral("Вход с сохранённым паролем: ivanov")))
      << ReadAll(log).mid(firstRun).toStdString();
  EXPECT_TRUE(xdo.WaitForWindow(QStringLiteral("Вход в Ворсилон"), 2000).isEmpty()) << "no login window";
  ASSERT_TRUE(CloseProgram(env, again)) << again.Output().toStdString();
  EXPECT_FALSE(again.GroupAlive());
}

// A later start finds its build folder configured: run.sh builds (nothing to do) without
// configuring again. A stand-in cmake records what run.sh asks of it; the programs are
// this build's. Without a screen run.sh stops before the program, once the service ran.
TEST(RunScriptLaterStart, BuildsWithoutConfiguringAgain) {
  QTemporaryDir top;
  QDir().mkpath(top.filePath(QStringLiteral("scripts")));
  for (const char *file : {"run.sh", "install-deps.sh", "packages.txt"})
    ASSERT_TRUE(QFile::copy(QStringLiteral(OVANT_SOURCE_DIR "/scripts/") + QString::fromLatin1(file),
                            top.filePath(QStringLiteral("scripts/")) + QString::fromLatin1(file)));
  const QString release = top.filePath(QStringLiteral("build/release"));
  QDir().mkpath(release + QStringLiteral("/tools/localservice"));
  QDir().mkpath(release + QStringLiteral("/shell"));
  ASSERT_TRUE(QFile::link(QStringLiteral(OVANT_LOCALSERVICE), release + QStringLiteral("/tools/localservice/ovant-localservice")));
  ASSERT_TRUE(QFile::link(QStringLiteral(OVANT_PROGRAM), release + QStringLiteral("/shell/Ovantcenter")));
  const QString bin = top.filePath(QStringLiteral("bin"));
  const QString calls = top.filePath(QStringLiteral("cmake-calls"));
  QDir().mkpath(bin);
  QFile cmake(bin + QStringLiteral("/cmake"));
  ASSERT_TRUE(cmake.open(QIODevice::WriteOnly));
  cmake.write(QStringLiteral("#!/bin/sh\n"
                             "echo \"$*\" >>'%1'\n"
                             "case \" $* \" in *' --build '*) exit 0 ;; esac\n"
                             "while [ $# -gt 0 ]; do [ \"$1\" = -B ] && mkdir -p \"$2\" && : >\"$2/build.ninja\"; shift; done\n")
                  .arg(calls)
                  .toUtf8());
  cmake.close();
  cmake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QTemporaryDir home;
  QProcessEnvironment env = BareHome(home);
  env.insert(QStringLiteral("PATH"), bin + u':' + env.value(QStringLiteral("PATH")));
  const auto runOnce = [&] {
    RunScript run(env, top.filePath(QStringLiteral("scripts/run.sh")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return run.Process().state() == QProcess::NotRunning; }, 90000));
    EXPECT_TRUE(run.Output().contains(QStringLiteral("Нет экрана"))) << run.Output().toStdString();
    EXPECT_FALSE(run.GroupAlive()) << "the service stops with run.sh";
    return run.Output();
  };
  const QString first = runOnce();
  EXPECT_TRUE(first.contains(QStringLiteral("Первая сборка"))) << first.toStdString();
  const QString second = runOnce();
  EXPECT_FALSE(second.contains(QStringLiteral("Первая сборка"))) << second.toStdString();
  const QStringList asked = ReadAll(calls).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(asked.size(), 3) << ReadAll(calls).toStdString();
  EXPECT_TRUE(asked[0].startsWith(QStringLiteral("-S "))) << "the first run configures";
  EXPECT_TRUE(asked[1].startsWith(QStringLiteral("--build ")));
  EXPECT_TRUE(asked[2].startsWith(QStringLiteral("--build "))) << "the second only builds";
}

}  // namespace
