// A newcomer's first run as the test sees it: the program's own binary against the
// local service program, with the login saved in the real secret store of a private
// session bus. It signs in silently, goes online, keeps the demo directory and a pushed
// message in its databases, hands a later start's command line over, closes on request
// and, started again, carries on from what it stored.
#include "core/base/UnitOvantSystem.h"
#include "messenger/UnitMsgController.h"
#include "tests/shell/RecordingMail.h"
#include "tests/tools/ProgramRunFixture.h"

namespace {

using namespace localservice_test;
using namespace program_screen;

// A chat window's history heads each received message with the sender in pure red (sent
// ones are blue); no other picture left of the contact window uses that red.
bool ShowsIncomingHeader(const QImage &image, int contactLeft) {
  int red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < contactLeft && x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xffffff) == 0xff0000) ++red;
  return red > 50;
}

class ProgramWithLocalService : public ProgramRunFixture {
 protected:
  // The service, and the program signed in under the X server with the directory in:
  // then the windows name their users rather than their bare numbers.
  void StartSignedInUnder(const XvfbServer &xvfb) {
    service_ = std::make_unique<Service>(State());
    ASSERT_TRUE(service_->Started()) << service_->Process().readAllStandardOutput().toStdString();
    PrepareProgram(*service_);
    if (HasFatalFailure()) return;
    xvfb.Direct(env_);
    Start(program_, {});
    ASSERT_TRUE(WaitSignedIn(1)) << ReadAll(log_).toStdString() << program_.readAllStandardError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DirectoryKept(); }, 60000)) << ReadAll(serviceLog_).toStdString();
  }
  // Another demo user writes to him through the service, and is gone again.
  void WriteFromPetrova(const Service &service, const QString &text) {
    std::int32_t petrova = 0;
    QString password;
    ASSERT_TRUE(SignIn(service, QStringLiteral("petrova"), petrova, password));
    Program other(dir_.filePath(QStringLiteral("petrova")), service.Port(), petrova, password);
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.online.IsOnline(); }, 20000));
    bool confirmed = false;
    ASSERT_TRUE(other.online.SendNemb(0, 0, kIvanov, kChat, WideToAnsi1251(text), 0,
                                      [&](TIdJob *job) { confirmed = !job->Failed(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmed; }, 20000));
  }
  std::int64_t Received(const QString &text) const { return ReceivedFrom(20002, text); }
  // The chat messages kept with a contact in these states (read, unread, sent).
  std::int64_t Kept(std::int32_t contact, std::initializer_list<int> directions, const QString &text) const {
    QStringList states;
    for (int direction : directions) states << QString::number(direction);
    const QByteArray sql = QStringLiteral("SELECT count(*) FROM MSGS WHERE USER_ID=%1 AND MSG_DIRECTION IN (%2) "
                                          "AND MSG_CONTENT=?1")
                               .arg(contact)
                               .arg(states.join(u','))
                               .toLatin1();
    return SelectCount(History(), sql.constData(), text);
  }
  std::int64_t ReceivedFrom(std::int32_t contact, const QString &text) const {
    return Kept(contact, {kMsgIncomingRead, kMsgIncomingUnread}, text);
  }
  std::int64_t Sent(std::int32_t contact, const QString &text) const { return Kept(contact, {kMsgOutgoing}, text); }

  std::unique_ptr<Service> service_;
};

TEST_F(ProgramWithLocalService, SignsInKeepsDirectoryAndMessageAndCarriesOnAfterARestart) {
  Service service(State());
  ASSERT_TRUE(service.Started()) << service.Process().readAllStandardOutput().toStdString();
  PrepareProgram(service);
  if (HasFatalFailure()) return;

  Start(program_, {});
  ASSERT_TRUE(WaitForText(log_, QStringLiteral("New User is %1").arg(kIvanov)))
      << ReadAll(log_).toStdString() << program_.readAllStandardError().toStdString();
  ASSERT_TRUE(WaitSignedIn(1)) << ReadAll(log_).toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return DirectoryKept(); }, 60000))
      << "the demo directory reaches the catalog database\n"
      << ReadAll(serviceLog_).toStdString();

  const QString text = QStringLiteral("Почём ячмень на элеваторе?");
  WriteFromPetrova(service, text);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(QTest::qWaitFor([&] { return Received(text) >= 1; }, 30000))
      << ReadAll(log_).toStdString();

  Start(second_, {QStringLiteral("-CONTACTS")});
  ASSERT_TRUE(second_.waitForFinished(30000));
  EXPECT_EQ(second_.exitCode(), 0);
  EXPECT_TRUE(WaitForText(log_, QStringLiteral("UM_COMMANDLINE -CONTACTS"), 10000));
  EXPECT_EQ(program_.state(), QProcess::Running);

  CloseOnRequest();
  if (HasFatalFailure()) return;
  const qsizetype firstRun = ReadAll(serviceLog_).size();

  Start(program_, {});
  ASSERT_TRUE(WaitSignedIn(2)) << ReadAll(log_).toStdString();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return ReadAll(serviceLog_).mid(firstRun).contains(QStringLiteral("справочник с ")); },
      60000))
      << ReadAll(serviceLog_).toStdString();
  const QString again = ReadAll(serviceLog_).mid(firstRun);
  EXPECT_FALSE(again.contains(QStringLiteral("справочник с времени 0:"))) << again.toStdString();
  EXPECT_EQ(Received(text), 1) << "the message is kept once, and not handed out again";
  CloseOnRequest();
}

// The log of a run that signed in and received a message is what the support mail hands
// to the mail program: the run is in it, the message, the password and the password the
// message server checks are not.
TEST_F(ProgramWithLocalService, SupportMailAttachesTheLogWithoutTheMessageOrThePasswords) {
  Service service(State());
  ASSERT_TRUE(service.Started()) << service.Process().readAllStandardOutput().toStdString();
  PrepareProgram(service);
  if (HasFatalFailure()) return;
  Start(program_, {});
  ASSERT_TRUE(WaitSignedIn(1)) << ReadAll(log_).toStdString();
  const QString text = QStringLiteral("Пароль от склада: зерно-42");
  WriteFromPetrova(service, text);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(QTest::qWaitFor([&] { return Received(text) >= 1; }, 30000)) << ReadAll(log_).toStdString();
  CloseOnRequest();
  if (HasFatalFailure()) return;

  const RecordingMail mail(dir_.path());
  ASSERT_TRUE(mail.Install());
  env_.insert(QStringLiteral("PATH"), mail.Bin() + u':' + env_.value(QStringLiteral("PATH")));
  Start(second_, {QStringLiteral("-SUPPORTMAIL"), QStringLiteral("-EMAIL=help@support.example")});
  ASSERT_TRUE(second_.waitForFinished(60000));
  EXPECT_EQ(second_.exitCode(), 0);
  ASSERT_FALSE(mail.Arguments().isEmpty());
  EXPECT_EQ(mail.Arguments().last(), QStringLiteral("help@support.example"));
  const QString mailed = mail.AttachedText();
  EXPECT_TRUE(mailed.contains(QStringLiteral("New User is %1").arg(kIvanov))) << mailed.toStdString();
  EXPECT_FALSE(mailed.contains(text));
  const QString password = service.Password(QStringLiteral("ivanov"));
  ASSERT_FALSE(password.isEmpty());
  EXPECT_FALSE(mailed.contains(password));
  const TLoginAnswer answer = AskAccountServer(service, QStringLiteral("ivanov"));
  QByteArray serverPassword = XorWithMachineCode({}, answer.ServerPassword);
  serverPassword.truncate(serverPassword.indexOf('\0') < 0 ? serverPassword.size() : serverPassword.indexOf('\0'));
  ASSERT_FALSE(serverPassword.isEmpty());
  EXPECT_FALSE(mailed.contains(AnsiToWide1251(serverPassword)));
  EXPECT_FALSE(mailed.contains(QString::fromLatin1(answer.ServerPassword.toHex()), Qt::CaseInsensitive));
}

// Under a real X server, as a user works there: the signed-in program's contact window;
// he picks the answering contact in the tree, writes to him and sends, and the answer
// comes back into the open chat window. Both pictures are kept for review.
TEST_F(ProgramWithLocalService, AnsweringContactRepliesIntoTheOpenChatWindowUnderXvfb) {
  XvfbServer xvfb;
  if (!xvfb.Found()) GTEST_SKIP() << XvfbServer::MissingMessage();
  if (!XdoTool(QString()).Found()) GTEST_SKIP() << XdoTool::MissingMessage();
  ASSERT_TRUE(xvfb.Started()) << "Xvfb did not start";
  const XdoTool xdo(xvfb.Display());
  QImage screen;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(screen = xvfb.Frame()).isNull(); }, 10000));
  const QRgb empty = screen.pixel(0, 0);
  StartSignedInUnder(xvfb);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(QTest::qWaitFor([&] { return ShowsWindowOnlineAtRightEdge(screen = xvfb.Frame()); }, 60000))
      << "the contact window shows the program online";
  EXPECT_TRUE(SaveForReview(screen, QStringLiteral("localservice-contact-window.png")));
  const int contactLeft = LeftmostDrawn(screen, empty);
  ASSERT_GT(contactLeft, screen.width() / 2) << "only the contact window, at the right edge";

  const QString contacts = xdo.WaitForWindow(QStringLiteral("Контакты"));
  ASSERT_FALSE(contacts.isEmpty()) << "the contact window is known by its title";
  ASSERT_TRUE(xdo.Focus(contacts));
  // The answering contact's name sorts last among his colleagues. The first key only
  // gives the tree its current row; Enter opens the chat with the contact there.
  for (const char *key : {"Home", "End", "Return"}) ASSERT_TRUE(xdo.Key(QString::fromLatin1(key))) << key;
  const QString chat = xdo.WaitForWindow(QStringLiteral("Переписка"));
  ASSERT_FALSE(chat.isEmpty()) << "Enter opens a chat window\n" << ReadAll(log_).toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return xdo.FocusedWindow() == chat; }, 10000))
      << "the chat window takes the keyboard";
  // Activated, the window hands the keyboard on to its message edit.
  ASSERT_TRUE(WaitForText(log_, QStringLiteral("stop blinking WMACTIVATE()"), 10000)) << ReadAll(log_).toStdString();
  // Only keys of the server's own layout: xdotool types any other character by rebinding
  // a spare key for it, and a loaded program may read that key after the binding has
  // moved on, getting no character or another one.
  const QString text = QStringLiteral("Pochem pshenitsa 3 klassa?");
  ASSERT_TRUE(xdo.Type(text));
  ASSERT_TRUE(xdo.Key(QStringLiteral("ctrl+Return")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Sent(kEcho, text) == 1; }, 30000))
      << "the message is sent to the answering contact\n" << ReadAll(log_).toStdString();
  const QString answer = QStringLiteral("Получено: ") + text;
  ASSERT_TRUE(QTest::qWaitFor([&] { return ReceivedFrom(kEcho, answer) == 1; }, 30000))
      << "his answer lands in the history\n" << ReadAll(log_).toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ShowsIncomingHeader(screen = xvfb.Frame(), contactLeft); }, 30000))
      << "the answer is drawn in the chat window";
  EXPECT_TRUE(SaveForReview(screen, QStringLiteral("localservice-chat-window.png")));
  EXPECT_LT(LeftmostDrawn(screen, empty), contactLeft) << "the chat window beside the contact window";
  EXPECT_TRUE(RightEdgeDrawn(screen)) << "the contact window stays";

  CloseOnRequest();
}

// Under a real X server with a notification area: a colleague writes while he is away,
// the program's tray icon takes the notice; he double-clicks the icon and the chat with
// her comes up, takes the keyboard and her message counts as read.
TEST_F(ProgramWithLocalService, TrayNoticeDoubleClickBringsUpTheChatUnderXvfb) {
  XvfbServer xvfb;
  if (!xvfb.Found()) GTEST_SKIP() << XvfbServer::MissingMessage();
  if (!XdoTool(QString()).Found()) GTEST_SKIP() << XdoTool::MissingMessage();
  if (!TrayHost::Installed()) GTEST_SKIP() << TrayHost::MissingMessage();
  ASSERT_TRUE(xvfb.Started()) << "Xvfb did not start";
  const XdoTool xdo(xvfb.Display());
  TrayHost tray(xvfb.Display());
  ASSERT_TRUE(tray.Started()) << "trayer shows its panel";
  StartSignedInUnder(xvfb);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(tray.WaitForIcon()) << "the program's icon docks in the tray\n"
                                  << program_.readAllStandardError().toStdString();

  // The demo's boards raise their important notice once counted: the chat's notice comes
  // after it and is the newest, the one a double click opens.
  ASSERT_TRUE(WaitForText(log_, QStringLiteral("Кнопка \"Форумы: непрочитанных"), 30000))
      << ReadAll(log_).toStdString();
  const QString text = QStringLiteral("Почём ячмень на элеваторе?");
  WriteFromPetrova(*service_, text);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(QTest::qWaitFor([&] { return Kept(20002, {kMsgIncomingUnread}, text) == 1; }, 30000))
      << ReadAll(log_).toStdString();
  // The notice is raised before the chat opens quietly for it, unseen.
  const QString chat = xdo.WaitForWindow(QStringLiteral("Переписка"));
  ASSERT_FALSE(chat.isEmpty()) << ReadAll(log_).toStdString();
  EXPECT_FALSE(ReadAll(log_).contains(QStringLiteral("stop blinking WMACTIVATE()")));

  ASSERT_TRUE(tray.DoubleClickIcon());
  ASSERT_TRUE(WaitForText(log_, QStringLiteral("stop blinking WMACTIVATE()"), 30000))
      << "the chat comes up\n" << ReadAll(log_).toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Kept(20002, {kMsgIncomingRead}, text) == 1; }, 30000))
      << "her message is read";
  EXPECT_TRUE(QTest::qWaitFor([&] { return xdo.FocusedWindow() == chat; }, 10000))
      << "the chat window takes the keyboard";
  CloseOnRequest();
}

}  // namespace
