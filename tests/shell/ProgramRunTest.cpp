// The program's own binary against the test message server, with the account login
// saved in the real secret store of a private session bus: it starts, signs in silently,
// goes online and stays; a later start hands its command line over and ends; a close
// request from outside ends it cleanly, freeing its services in their order.
#include "core/base/UnitOvantSystem.h"
#include "connection/UnitSavedLogin.h"
#include "core/SDK/IniFiles.h"
#include "shell/UnitOvantFormMessages.h"
#include "shell/UnitSingleInstance.h"
#include "tests/connection/PrivateKeyring.h"
#include "tests/shell/ProgramScreen.h"
#include "tests/shell/RecordingMail.h"

#include <gtest/gtest.h>

#include <csignal>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTest>

namespace {

using namespace program_screen;

constexpr std::int32_t kUser = 45001;
const QByteArray kPassword = "secret";

// The positions of the lines in the log, in the order given; false when one is missing
// or out of order.
bool InOrder(const QString &log, const QStringList &lines) {
  qsizetype at = 0;
  for (const QString &line : lines) {
    at = log.indexOf(line, at);
    if (at < 0) return false;
  }
  return true;
}

class ProgramRun : public testing::Test {
 protected:
  void SetUp() override {
    if (!keyring_.Error().empty()) GTEST_SKIP() << keyring_.Error();
    env_ = keyring_.Environment();
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    data_ = dir_.path() + QStringLiteral("/data");
    QDir().mkpath(data_);
    ini_ = data_ + QStringLiteral("/ovant-center.ini");
    log_ = data_ + QStringLiteral("/Ovant-Center.log");

    peer_.setProcessEnvironment(env_);
    peer_.start(QStringLiteral(OVANT_SHELL_PEER), {"serve", QString::number(kUser), kPassword});
    ASSERT_TRUE(peer_.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer_.canReadLine(); }, 10000));
    const QByteArray line = peer_.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("PORT ")) << line.toStdString();
    TIniFile ini(ini_);
    ini.WriteInteger(QStringLiteral("Ovant_Servers"), QStringLiteral("ServersNumber"), 1);
    ini.WriteString(QStringLiteral("Ovant_Servers"), QStringLiteral("Server_1_Host"), QStringLiteral("127.0.0.1"));
    ini.WriteInteger(QStringLiteral("Ovant_Servers"), QStringLiteral("Server_1_Port"), line.mid(5).toInt());

    // The account server hands out the password in the machine-bound form.
    QProcess save;
    save.setProcessEnvironment(env_);
    save.setProcessChannelMode(QProcess::MergedChannels);
    save.start(QStringLiteral(OVANT_SHELL_PEER),
               {"save", ini_, QStringLiteral("trader"), QString::number(kUser),
                QString::fromLatin1(XorWithMachineCode({}, kPassword).toHex())});
    ASSERT_TRUE(save.waitForFinished(60000));
    ASSERT_EQ(save.exitCode(), 0) << save.readAll().toStdString();
  }
  void TearDown() override {
    for (QProcess *p : {&second_, &program_, &peer_}) {
      if (p->state() == QProcess::NotRunning) continue;
      if (p == &peer_) p->closeWriteChannel();
      if (!p->waitForFinished(5000)) {
        p->kill();
        p->waitForFinished(3000);
      }
    }
  }
  void Start(QProcess &p, QStringList args) {
    args << QStringLiteral("-DBPATH=") + data_ << QStringLiteral("-INIPATH=") + ini_;
    p.setProcessEnvironment(env_);
    p.start(QStringLiteral(OVANT_PROGRAM), args);
    ASSERT_TRUE(p.waitForStarted(5000));
  }
  TInstanceAddress Address() const {
    return {env_.value(QStringLiteral("XDG_RUNTIME_DIR")),
            QStringLiteral("Tarsk Коммуникатор-%1").arg(CurrentUserId())};
  }

  PrivateKeyring keyring_;
  QTemporaryDir dir_;
  QProcessEnvironment env_;
  QString data_, ini_, log_;
  QProcess peer_, program_, second_;
};

TEST_F(ProgramRun, SignsInSilentlyGoesOnlineHandsOverAndClosesOnRequest) {
  Start(program_, {});
  ASSERT_TRUE(WaitForText(log_, QStringLiteral("New User is %1").arg(kUser), 60000))
      << ReadAll(log_).toStdString() << program_.readAllStandardError().toStdString();
  ASSERT_TRUE(WaitForText(log_, QStringLiteral("В сети: "), 60000)) << ReadAll(log_).toStdString();
  EXPECT_TRUE(QFile::exists(data_ + QStringLiteral("/%1/history.mdb").arg(kUser)));
  EXPECT_FALSE(ReadAll(ini_).contains(QString::fromLatin1(XorWithMachineCode({}, kPassword).toHex()),
                                      Qt::CaseInsensitive));

  Start(second_, {QStringLiteral("-CONTACTS")});
  ASSERT_TRUE(second_.waitForFinished(30000));
  EXPECT_EQ(second_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second_.exitCode(), 0);
  EXPECT_TRUE(WaitForText(log_, QStringLiteral("UM_COMMANDLINE -CONTACTS"), 10000));
  EXPECT_EQ(program_.state(), QProcess::Running);

  TInstanceMessage close;
  close.Msg = UM_CLOSEREQUEST;
  const THandOverResult closed = SendInstanceMessage(Address(), close, 30000);
  EXPECT_EQ(closed.Outcome, hoAnswered);
  EXPECT_EQ(closed.Result, kCloseRequestClosing);
  ASSERT_TRUE(program_.waitForFinished(30000));
  EXPECT_EQ(program_.exitCode(), 0);
  const QString log = ReadAll(log_);
  EXPECT_FALSE(log.contains(QStringLiteral("TIMEOUT OvantCenter WaitFor")));
  EXPECT_TRUE(InOrder(log, {"Memory gona be free", "OnlineClient.Shutdown() ", "ReleaseInformers() ",
                            "FormContact.Free() ", "G..CatRcv.Free() ", "FRegContainer.Free() ",
                            "CatalogClient.Free() ", "ReleaseOnlineClient() ",
                            "RemoveRefRecourceImages() ", "OvantEvents.Free() ",
                            "Освобождение: ReleaseLog"}))
      << log.toStdString();
  const QByteArray errors = program_.readAllStandardError();
  EXPECT_FALSE(errors.contains("AddressSanitizer")) << errors.toStdString();
  EXPECT_FALSE(errors.contains("runtime error")) << errors.toStdString();
}

// What a run ended from outside must leave behind: every database closed with its log
// checkpointed (no "-wal", "-shm" or "-journal" file beside any), the log of an orderly
// end, and the files given byte for byte as they were.
class ProgramStop : public ProgramRun {
 protected:
  QString Profile() const { return data_ + QStringLiteral("/%1/profile.ini").arg(kUser); }
  static QByteArray Bytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QStringList StoreCompanions() const {
    QStringList found;
    QDirIterator it(data_, {"*-wal", "*-shm", "*-journal"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) found << it.next();
    return found;
  }
  void SeedProfile() const {
    QDir().mkpath(QFileInfo(Profile()).absolutePath());
    QFile f(Profile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "[Options]\r\nOnlineAtStart=1\r\nExpectedStatus=0\r\nContactFormVisibility=1\r\n"
        "Marker=kept\r\n");
  }
  void PutDamaged(const QString &path) const {
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(QFile::copy(QStringLiteral(OVANT_TEST_DATA_DIR "/damaged-catalog.mdb"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  }
  // Ends the program with the signal once the log shows the text; the files given must
  // come out of the end as they went in.
  void StopWhen(const QString &logText, const QStringList &unchanged, int signal = SIGTERM) {
    ASSERT_TRUE(WaitForText(log_, logText, 60000)) << ReadAll(log_).toStdString();
    QList<QByteArray> before;
    for (const QString &path : unchanged) before << Bytes(path);
    ASSERT_EQ(::kill(static_cast<pid_t>(program_.processId()), signal), 0);
    ASSERT_TRUE(program_.waitForFinished(60000));
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
    EXPECT_EQ(program_.exitCode(), 0);
    const QString log = ReadAll(log_);
    EXPECT_TRUE(log.contains(QStringLiteral("Получен сигнал SIGTERM"))) << log.toStdString();
    EXPECT_TRUE(InOrder(log, {"Memory gona be free", "Освобождение: ReleaseLog"}))
        << log.toStdString();
    EXPECT_EQ(StoreCompanions(), QStringList());
    for (int i = 0; i < unchanged.size(); ++i)
      EXPECT_EQ(Bytes(unchanged[i]), before[i]) << unchanged[i].toStdString();
    const QByteArray errors = program_.readAllStandardError();
    EXPECT_FALSE(errors.contains("AddressSanitizer")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("runtime error")) << errors.toStdString();
  }
};

// The repair question of a damaged catalog is open: the end leaves it unanswered and the
// file as it was.
TEST_F(ProgramStop, SigtermDuringTheCatalogCheckEndsWithoutAnsweringForTheUser) {
  const QString catalog = data_ + QStringLiteral("/OvantCatalog.mdb");
  PutDamaged(catalog);
  Start(program_, {});
  StopWhen(QStringLiteral("Старт: CheckDatabase"), {ini_, catalog});
  const QString log = ReadAll(log_);
  EXPECT_TRUE(
      log.contains(QStringLiteral("вопрос о ремонте базы данных каталогов остался без ответа")))
      << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("Пользователь отказался")));
  EXPECT_EQ(QDir(data_).entryList({QStringLiteral("*_OvantCatalog.mdb")}, QDir::Files),
            QStringList());
}

TEST_F(ProgramStop, SigtermAtTheLoginFormEndsCleanly) {
  TIniFile(ini_).DeleteKey(LoginSectionName(), QStringLiteral("SLast"));  // nothing to sign in with
  Start(program_, {});
  StopWhen(QStringLiteral("Программа запущена"), {ini_});
}

TEST_F(ProgramStop, SigtermOnlineSavesTheSettingsAndCheckpointsTheHistory) {
  SeedProfile();
  Start(program_, {});
  StopWhen(QStringLiteral("В сети: "), {ini_});
  TIniFile profile(Profile());
  EXPECT_EQ(profile.ReadString(QStringLiteral("Options"), QStringLiteral("Marker"), {}), "kept");
  EXPECT_TRUE(profile.ReadBool(QStringLiteral("Options"), QStringLiteral("OnlineAtStart"), false));
  EXPECT_TRUE(QFile::exists(data_ + QStringLiteral("/%1/history.mdb").arg(kUser)));
}

// A close request while the sign-in asks whether the damaged history is to be repaired:
// the run ends without the answer, without repairing, and without writing the settings
// over with values it never read.
TEST_F(ProgramStop, CloseRequestDuringTheHistoryQuestionKeepsTheSettingsAndTheFile) {
  SeedProfile();
  const QString history = data_ + QStringLiteral("/%1/history.mdb").arg(kUser);
  PutDamaged(history);
  const QByteArray profileBefore = Bytes(Profile()), historyBefore = Bytes(history);
  Start(program_, {});
  ASSERT_TRUE(WaitForText(log_, QStringLiteral("New User is %1").arg(kUser), 60000))
      << ReadAll(log_).toStdString();
  // The damage is logged just before the question is asked.
  ASSERT_TRUE(WaitForText(log_, QStringLiteral("NativeError=3343"), 60000))
      << ReadAll(log_).toStdString();
  TInstanceMessage close;
  close.Msg = UM_CLOSEREQUEST;
  EXPECT_EQ(SendInstanceMessage(Address(), close, 30000).Result, kCloseRequestClosing);
  ASSERT_TRUE(program_.waitForFinished(60000));
  EXPECT_EQ(program_.exitCode(), 0);
  EXPECT_EQ(Bytes(Profile()), profileBefore);
  EXPECT_EQ(Bytes(history), historyBefore);
  const QString log = ReadAll(log_);
  EXPECT_FALSE(log.contains(QStringLiteral("Пользователь отказался"))) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("В сети: "))) << log.toStdString();
  EXPECT_EQ(StoreCompanions(), QStringList());
}

// Under a real X server the signed-in program's contact window stands at the right edge
// of the screen; its picture is kept for review.
// The log a signed-in run wrote is what a second copy of the program hands to the mail
// program (one of the test's own on the PATH), with the address it was given, and it
// holds nothing of the password.
TEST_F(ProgramRun, SupportMailHandsTheRunsLogToTheMailProgramWithoutThePassword) {
  Start(program_, {});
  ASSERT_TRUE(WaitForText(log_, QStringLiteral("В сети: "), 60000)) << ReadAll(log_).toStdString();
  TInstanceMessage close;
  close.Msg = UM_CLOSEREQUEST;
  EXPECT_EQ(SendInstanceMessage(Address(), close, 30000).Result, kCloseRequestClosing);
  ASSERT_TRUE(program_.waitForFinished(30000));

  const RecordingMail mail(dir_.path());
  ASSERT_TRUE(mail.Install());
  env_.insert(QStringLiteral("PATH"), mail.Bin() + u':' + env_.value(QStringLiteral("PATH")));
  Start(second_, {QStringLiteral("-SUPPORTMAIL"), QStringLiteral("-EMAIL=help@support.example")});
  ASSERT_TRUE(second_.waitForFinished(60000));
  EXPECT_EQ(second_.exitCode(), 0) << second_.readAllStandardError().toStdString();
  const QStringList arguments = mail.Arguments();
  ASSERT_GE(arguments.size(), 3) << arguments.join(u' ').toStdString();
  EXPECT_EQ(arguments.last(), QStringLiteral("help@support.example"));
  const qsizetype at = arguments.indexOf(QStringLiteral("--attach"));
  ASSERT_GE(at, 0);
  EXPECT_EQ(arguments.value(at + 1), QFileInfo(log_).canonicalFilePath());
  const QString mailed = mail.AttachedText();
  EXPECT_TRUE(mailed.contains(QStringLiteral("В сети: ")));
  EXPECT_FALSE(mailed.contains(QString::fromLatin1(kPassword)));
  EXPECT_FALSE(mailed.contains(QString::fromLatin1(XorWithMachineCode({}, kPassword).toHex()), Qt::CaseInsensitive));
}

TEST_F(ProgramRun, ContactWindowOfTheSignedInProgramUnderXvfb) {
  XvfbServer xvfb;
  if (!xvfb.Found()) GTEST_SKIP() << XvfbServer::MissingMessage();
  ASSERT_TRUE(xvfb.Started()) << "Xvfb did not start";
  xvfb.Direct(env_);
  Start(program_, {});
  ASSERT_TRUE(WaitForText(log_, QStringLiteral("В сети: "), 60000)) << ReadAll(log_).toStdString();
  // The window comes up offline and is painted again once the own status changed to
  // online; it stands docked at the right edge.
  QImage screen;
  const bool online =
      QTest::qWaitFor([&] { return ShowsWindowOnlineAtRightEdge(screen = xvfb.Frame()); }, 60000);
  EXPECT_TRUE(SaveForReview(screen, online ? QStringLiteral("contact-window-xvfb.png")
                                           : QStringLiteral("contact-window-xvfb-failed.png")));
  ASSERT_TRUE(online) << "offline caption: " << ShowsOfflineCaption(screen) << "\n"
                      << ReadAll(log_).right(3000).toStdString();
  EXPECT_GT(LeftmostDrawn(screen, screen.pixel(0, 0)), screen.width() / 2) << "only at the right edge";

  TInstanceMessage close;
  close.Msg = UM_CLOSEREQUEST;
  EXPECT_EQ(SendInstanceMessage(Address(), close, 30000).Result, kCloseRequestClosing);
  ASSERT_TRUE(program_.waitForFinished(30000));
  EXPECT_EQ(program_.exitCode(), 0);
}

}  // namespace
