// The program's own binary under a private X server against the local service: for a
// trader of its demo directory, the contact window's "Открыть" menu opens the grain
// market's terminal, which makes its request database, fills it from the board and shows
// its request window. The
// picture of the window is kept for review.
#include "tests/tools/ProgramRunFixture.h"
#include "terminal/UnitTarskTerminal.h"
#include "tools/localservice/LocalTarsk.h"

namespace {

using namespace localservice_test;
using namespace program_screen;

class ProgramTerminal : public ProgramRunFixture {
 protected:
  QString Database() const { return data_ + QStringLiteral("/%1/tarskter.dat").arg(kIvanov); }

  XvfbServer xvfb_;
};

TEST_F(ProgramTerminal, OpenMenuShowsTheTerminalOverItsDatabase) {
  if (!xvfb_.Found()) GTEST_SKIP() << XvfbServer::MissingMessage();
  if (!XdoTool(QString()).Found()) GTEST_SKIP() << XdoTool::MissingMessage();
  ASSERT_TRUE(xvfb_.Started()) << "Xvfb did not start";
  XdoTool xdo(xvfb_.Display());
  XdoMouse mouse(xvfb_.Display());
  Service service(State());
  ASSERT_TRUE(service.Started()) << service.Process().readAllStandardOutput().toStdString();
  PrepareProgram(service);
  if (HasFatalFailure()) return;
  xvfb_.Direct(env_);
  Start(program_, {});
  ASSERT_TRUE(WaitSignedIn(1)) << ReadAll(log_).toStdString() << program_.readAllStandardError().toStdString();
  const QString contacts = xdo.WaitForWindow(QStringLiteral("Контакты"));
  ASSERT_FALSE(contacts.isEmpty());
  // The rights the service pushes replace those of the log-in: they must still let him
  // trade, or the terminal shows him blocked.
  ASSERT_TRUE(WaitForText(log_, QStringLiteral("Получены права tarsk[30]"), 60000)) << ReadAll(log_).toStdString();
  // The menu is settled once the boards are known.
  ASSERT_TRUE(WaitForText(log_, QStringLiteral("Кнопка \"Форумы: непрочитанных"), 60000)) << ReadAll(log_).toStdString();

  // "Открыть", its first item: the grain market's terminal.
  const QRect window = mouse.Geometry(contacts);
  ASSERT_TRUE(mouse.Click(contacts, QPoint(window.width() * 3 / 4, window.height() - 13)));
  for (const char *key : {"Down", "Return"}) ASSERT_TRUE(xdo.Key(QString::fromLatin1(key))) << key;
  ASSERT_TRUE(WaitForText(log_, QStringLiteral("OnMenuItemClick miTerTarsk"), 20000)) << ReadAll(log_).toStdString();
  const QString terminal = xdo.WaitForWindow(QString::fromUtf8(kTarskTerminalTitle));
  ASSERT_FALSE(terminal.isEmpty()) << ReadAll(log_).toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return SelectCount(Database(), "SELECT count(*) FROM INFOMSG") >= 0; }, 30000))
      << "the trader's request database is made";
  // The feed fills it with the board's requests.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return SelectCount(Database(), "SELECT count(*) FROM REQUESTS") >= kTarskFixedRequests; }, 60000))
      << ReadAll(serviceLog_).toStdString();
  QTest::qWait(500);  // the first paint of the request window; only the picture waits for it
  EXPECT_TRUE(SaveForReview(xvfb_.Frame().copy(mouse.Geometry(terminal)), QStringLiteral("looks-terminal.png")));
  CloseOnRequest();
}

}  // namespace
