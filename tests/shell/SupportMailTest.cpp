// The support-mail branch of the program start with a mail program of the test's own on
// the PATH: what it is handed, which addresses never reach it, and how a mail program
// that is missing or fails is told. The About box's application code comes along.
#include "shell/UnitFormAbout.h"
#include "shell/UnitSupportMail.h"

#include "core/SDK/IniFiles.h"
#include "core/base/UnitOvantSystem.h"
#include "tests/shell/RecordingMail.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Runs SendSupportMail inside the test process, with a temporary folder standing for the program's
// own. SetUp saves the PATH and writes a log there, a test then picks the mail program's exit code
// through MailProgram, and Send passes the arguments on with callbacks that collect errors,
// questions and shown paths. Those lists gather over the whole test, so a test that loops over
// cases clears the ones it checks before sending. The application code's test stands apart from
// this and compares texts directly.
class SupportMail : public testing::Test {
 protected:
  void SetUp() override {
    // Saved before the assertion below: TearDown runs even when SetUp fails, and would otherwise
    // set an empty PATH for the tests that follow in this process.
    path_ = qgetenv("PATH");
    QFile log(dir_.path() + QStringLiteral("/Ovant-Center.log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("[17/12 20:00:00]: Программа запущена\r\n");
  }
  void TearDown() override { qputenv("PATH", path_); }
  // The test's mail program on the PATH, or none on it at all when the code is negative.
  void MailProgram(int exitCode) {
    // A failure here leaves just this helper; the test body goes on with the PATH it had.
    ASSERT_TRUE(mail_.Install(exitCode));
    // Built from the saved value and not from the current one, so repeated calls do not pile up
    // folders. The test's folder comes first and so wins over a mail program installed on the
    // machine.
    qputenv("PATH", QFile::encodeName(mail_.Bin()) + (exitCode < 0 ? QByteArray() : ":" + path_));
  }
  bool Send(const QStringList &arguments) {
    TSupportMailUi ui;
    ui.ShowError = [this](const QString &text) { errors_ << text; };
    ui.AskYesNo = [this](const QString &question) {
      questions_ << question;
      // Agreeing lets a failed sending go on to ShowLogInFolder.
      return true;
    };
    ui.ShowLogInFolder = [this](const QString &path) { shown_ << path; };
    return SendSupportMail(arguments, dir_.path() + QStringLiteral("/ovant-center.ini"), dir_.path(), ui);
  }
  QStringList Recorded() const { return mail_.Arguments(); }
  // The path is expected with symbolic links resolved, which matters where the temporary folder
  // lies behind one.
  QString LogPath() const { return QDir(dir_.path()).canonicalPath() + QStringLiteral("/Ovant-Center.log"); }

  QTemporaryDir dir_;
  // Must stay below dir_: members are made in the order of declaration, and this one takes the
  // folder's path.
  RecordingMail mail_{dir_.path()};
  QByteArray path_;
  QStringList errors_, questions_, shown_;
};

TEST_F(SupportMail, TheMailProgramGetsTheLogAndTheGivenOrTheProgramsAddress) {
  MailProgram(0);
  // False means that the arguments did not ask for support mail. A sending that was asked for and
  // failed still returns true, as the tests below show.
  EXPECT_FALSE(Send({QStringLiteral("-CONTACTS")}));
  EXPECT_TRUE(Recorded().isEmpty());
  struct Case {
    QStringList arguments;
    QString address;
  };
  TIniFile(dir_.path() + QStringLiteral("/ovant-center.ini"))
      .WriteString(QStringLiteral("Main"), QStringLiteral("SupportEmail"), QStringLiteral("own@help.example"));
  // The second case shows that the switch is matched in either letter case and that quotes round
  // the address are dropped. The third gives no address and gets the one just written to the ini
  // file.
  for (const Case &c : {Case{{"-SUPPORTMAIL", "-EMAIL=help@support.example"}, "help@support.example"},
                        Case{{"-supportmail", "-EMAIL=\"quoted@support.example\""}, "quoted@support.example"},
                        Case{{"-SUPPORTMAIL"}, "own@help.example"}}) {
    SCOPED_TRACE(c.address.toStdString());
    mail_.Forget();
    EXPECT_TRUE(Send(c.arguments));
    // The whole list is compared, so the order counts too: the address comes last, after the
    // options.
    EXPECT_EQ(Recorded(), (QStringList{"--utf8", "--subject", "LogFile", "--body", " \n \nЗдесь Вы можете указать суть проблемы",
                                       "--attach", LogPath(), c.address}));
  }
  EXPECT_TRUE(errors_.isEmpty() && questions_.isEmpty());
}

TEST_F(SupportMail, AnAddressThatIsNotPlainNeverReachesTheMailProgram) {
  MailProgram(0);
  for (const QString &address : {QStringLiteral("\"a\"@support.example"), QStringLiteral("a@b.example --attach /etc/shadow"),
                                 QStringLiteral("--attach=/etc/shadow"), QStringLiteral("-x@support.example"),
                                 QStringLiteral("a@b.example,c@d.example"), QStringLiteral("nobody")}) {
    SCOPED_TRACE(address.toStdString());
    errors_.clear();
    EXPECT_TRUE(Send({QStringLiteral("-SUPPORTMAIL"), QStringLiteral("-EMAIL=") + address}));
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_[0].contains(QStringLiteral("неверен"))) << errors_[0].toStdString();
    EXPECT_FALSE(IsPlainEmailAddress(address));
  }
  // The mail program was on the PATH and set to succeed, so an empty record shows that the
  // addresses were stopped before it was started.
  EXPECT_TRUE(Recorded().isEmpty());
  // What the service names is checked the same way; the program's own address stands in.
  EXPECT_EQ(SupportAddress(QStringLiteral("x@y.example -attach"), dir_.path() + QStringLiteral("/none.ini")),
            QStringLiteral("support@ovant.example"));
  EXPECT_EQ(SupportAddress(QStringLiteral("help@svc.example"), QString()), QStringLiteral("help@svc.example"));
}

TEST_F(SupportMail, AMissingOrFailingMailProgramIsToldAsSuchAndOffersTheLogsFolder) {
  struct Case {
    int exitCode;
    QString reason;
  };
  // -1 leaves no mail program to be found; 4 and 2 are exit codes of one that ran, each told with
  // a reason of its own.
  for (const Case &c : {Case{-1, "почтовая программа (xdg-email) не найдена"},
                        Case{4, "почтовая программа не открылась"},
                        Case{2, "Attachment not found"}}) {
    SCOPED_TRACE(c.exitCode);
    MailProgram(c.exitCode);
    questions_.clear();
    shown_.clear();
    EXPECT_TRUE(Send({QStringLiteral("-SUPPORTMAIL"), QStringLiteral("-EMAIL=help@support.example")}));
    ASSERT_EQ(questions_.size(), 1);
    EXPECT_TRUE(questions_[0].startsWith(QStringLiteral("Не удалось подключиться к Вашему почтовому агенту.\r\n"
                                                        "Ошибка \"%1\".").arg(c.reason)))
        << questions_[0].toStdString();
    EXPECT_TRUE(questions_[0].endsWith(QStringLiteral("Адрес технической поддержки \"help@support.example\"")));
    EXPECT_EQ(shown_, QStringList{LogPath()});
  }
}

TEST(AboutBox, ApplicationCodeIsGroupedByFourAndGivesNothingOfTheMachineCode) {
  struct Case {
    QByteArray code;
    QString shown;
  };
  // A group is closed by a dash only when more follows, so eight characters give 1234-5678 with
  // none at the end. The text stops at a zero byte: of the 13 bytes in the second case the last
  // four are not shown. Their length is given because a plain literal would be cut at that zero.
  for (const Case &c : {Case{"12345678901", "1234-5678-901"}, Case{QByteArray("12345678\0" "9012", 13), "1234-5678"},
                        Case{"123", "123"}, Case{"12345678", "1234-5678"}}) {
    EXPECT_EQ(FormatApplicationCode(c.code), c.shown) << c.code.toStdString();
  }
  QByteArray machine;
  GetMachineCode(machine);
  const QByteArray code = ApplicationCode();
  // 19 is sixteen characters in four groups with three dashes between them.
  EXPECT_EQ(FormatApplicationCode(code).size(), 19);
  EXPECT_FALSE(machine.contains(code.left(8)));
  EXPECT_EQ(code, ApplicationCode());
}

}  // namespace
