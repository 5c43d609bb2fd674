// The program's own binary under a private X server against the local service: the
// contact window's "Открыть" menu opens a board on the history window's forums page, a
// notice another trader posts appears on it without a reload, and a notice written in
// the program's editor reaches that trader; every board of the forum list opens, and one
// is marked read from the list's menu. The pictures of the boards, the editor and the
// subscription drop-down are kept for review.
#include "connection/UnitJobs.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitScrOnlineObjJobs.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/base/UnitStrUtils.h"
#include "forums/UnitForumRecords.h"
#include "tests/tools/ProgramRunFixture.h"

namespace {

using namespace localservice_test;
using namespace program_screen;

// The service's analytics board: first by caption in the forums menu.
constexpr std::int32_t kAnalytics = 3;
constexpr std::int32_t kAnalyticsWord = (4103 << 8) | 8;

class ProgramBoards : public ProgramRunFixture {
 protected:
  void SetUp() override {
    ProgramRunFixture::SetUp();
    if (IsSkipped()) return;
    if (!xvfb_.Found()) GTEST_SKIP() << XvfbServer::MissingMessage();
    if (!XdoTool(QString()).Found()) GTEST_SKIP() << XdoTool::MissingMessage();
    ASSERT_TRUE(xvfb_.Started()) << "Xvfb did not start";
    xdo_ = std::make_unique<XdoTool>(xvfb_.Display());
    mouse_ = std::make_unique<XdoMouse>(xvfb_.Display());
  }
  std::int64_t Count(const char *sql, const QString &text = {}) const { return SelectCount(History(), sql, text); }
  // Signed in on the private screen with the three boards kept, then "Открыть", its
  // "Форумы", the first board: the board window, focused.
  void OpenBoard(const Service &service, QString &board) {
    PrepareProgram(service);
    if (HasFatalFailure()) return;
    xvfb_.Direct(env_);
    Start(program_, {});
    ASSERT_TRUE(WaitSignedIn(1)) << ReadAll(log_).toStdString() << program_.readAllStandardError().toStdString();
    const QString contacts = xdo_->WaitForWindow(QStringLiteral("Контакты"));
    ASSERT_FALSE(contacts.isEmpty());
    ASSERT_TRUE(WaitForText(log_, QStringLiteral("Кнопка \"Форумы: непрочитанных"), 60000)) << ReadAll(log_).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count("SELECT count(DISTINCT FORUM_ID) FROM FORUM_MESGLIST") == 3; }, 60000));
    const QRect window = mouse_->Geometry(contacts);
    ASSERT_TRUE(mouse_->Click(contacts, QPoint(window.width() * 3 / 4, window.height() - 13)));
    // The grain market's terminal comes first.
    for (const char *key : {"Down", "Down", "Down", "Right", "Return"}) ASSERT_TRUE(xdo_->Key(QString::fromLatin1(key))) << key;
    board = xdo_->WaitForWindow(QStringLiteral("Ворсилон - Форумы"));
    ASSERT_FALSE(board.isEmpty()) << ReadAll(log_).toStdString();
    ASSERT_TRUE(WaitForText(log_, QStringLiteral(" ReloadAll "), 20000)) << ReadAll(log_).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return xdo_->Focus(board); }, 10000));
  }

  XvfbServer xvfb_;
  std::unique_ptr<XdoTool> xdo_;
  std::unique_ptr<XdoMouse> mouse_;
};

TEST_F(ProgramBoards, TheBoardOpensTakesAnotherTradersNoticeAndSendsOneWrittenHere) {
  Service service(State());
  ASSERT_TRUE(service.Started()) << service.Process().readAllStandardOutput().toStdString();
  QString board;
  OpenBoard(service, board);
  if (HasFatalFailure()) return;
  QTest::qWait(500);  // the first paint after the reload; only the picture waits for it
  const QImage opened = xvfb_.Frame().copy(mouse_->Geometry(board));
  EXPECT_TRUE(SaveForReview(opened, QStringLiteral("looks-board.png")));

  // Another trader posts to the board on screen.
  std::int32_t petrova = 0;
  QString password;
  ASSERT_TRUE(SignIn(service, QStringLiteral("petrova"), petrova, password));
  QTemporaryDir other;
  Program trader(other.path(), service.Port(), petrova, password);
  ASSERT_TRUE(QTest::qWaitFor([&] { return trader.online.IsOnline(); }, 30000));
  // She reads the board too: what is written here is pushed to her.
  ASSERT_TRUE(trader.online.AddJob(std::make_unique<TSScrOnlineObj>(cmdSubscribePM, 0, 0, kAnalyticsWord, kAnalytics)));
  TNoticeBody notice;
  notice.ForumId = kAnalytics;
  notice.Subject = WideToAnsi1251(QStringLiteral("Прогноз на зиму"));
  notice.Body = WideToAnsi1251(QStringLiteral("[color=red][b]Цены вырастут[/b][/color] на 5%"));
  ASSERT_TRUE(trader.online.AddJob(
      std::make_unique<TSNembJob>(0, 0, petrova, kAnalyticsWord, BuildNoticeBody(notice), -1)));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return Count("SELECT count(*) FROM FORUM_MESGLIST WHERE MSG_SEBJECT=?1", QStringLiteral("Прогноз на зиму")) == 1;
  }, 30000)) << ReadAll(serviceLog_).toStdString();
  EXPECT_TRUE(WaitForText(log_, QStringLiteral("board +1 rows"), 20000)) << "taken without a reload\n"
                                                                         << ReadAll(log_).toStdString();
  QTest::qWait(500);
  EXPECT_TRUE(SaveForReview(xvfb_.Frame().copy(mouse_->Geometry(board)), QStringLiteral("looks-board-new.png")));

  // The grid's menu by the keyboard, its first item: a new notice, written and sent.
  const QRect boardWindow = mouse_->Geometry(board);
  const QPoint row(boardWindow.width() * 2 / 3, boardWindow.height() / 3);
  ASSERT_TRUE(mouse_->Click(board, row));
  // The newest notice, the other trader's, in the text pane with its colours.
  ASSERT_TRUE(xdo_->Key(QStringLiteral("ctrl+End")));
  QTest::qWait(500);
  EXPECT_TRUE(SaveForReview(xvfb_.Frame().copy(mouse_->Geometry(board)), QStringLiteral("looks-board-notice.png")));
  // The menu opens at the pointer, its first item just below it. On a loaded machine the
  // menu may not be up when the click comes; the click then only picks a row again.
  QString editor;
  for (int attempt = 0; attempt < 5 && editor.isEmpty(); ++attempt) {
    ASSERT_TRUE(mouse_->Click(board, row));
    const QImage before = xvfb_.Frame();
    ASSERT_TRUE(xdo_->Key(QStringLiteral("Menu")));
    if (!QTest::qWaitFor([&] { return xvfb_.Frame() != before; }, 3000)) continue;
    ASSERT_TRUE(mouse_->Click(board, row + QPoint(30, 10)));
    editor = xdo_->WaitForWindow(QStringLiteral("Новое объявление в форум"), 5000);
  }
  ASSERT_FALSE(editor.isEmpty()) << ReadAll(log_).toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return xdo_->Focus(editor); }, 10000));
  const QString text = QStringLiteral("Kuplyu oves 300 t, Omsk");
  ASSERT_TRUE(xdo_->Type(text));
  QTest::qWait(300);
  EXPECT_TRUE(SaveForReview(xvfb_.Frame().copy(mouse_->Geometry(editor)), QStringLiteral("looks-editor.png")));
  ASSERT_TRUE(xdo_->Key(QStringLiteral("ctrl+Return")));
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return Count("SELECT count(*) FROM FORUM_MESGLIST WHERE MSG_CONTENT=?1 AND MSG_FLAG_NEW=0", text) == 1;
  }, 30000)) << "the sent copy is kept, read\n" << ReadAll(log_).toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] {
    std::lock_guard<std::mutex> lock(trader.mutex);
    for (const Program::Pushed &p : trader.pushed)
      if (p.TypeWord == kAnalyticsWord && p.Text.contains(text.toLatin1())) return true;
    return false;
  }, 30000)) << "the other trader is pushed it";
  CloseOnRequest();
}

// Each board picked in the forum list fills the grid, a board marked read from the list's
// menu leaves the forums button counting only the rest, and the list's menu opens the
// subscription drop-down. The pictures are kept for review.
TEST_F(ProgramBoards, EachBoardOpensFromTheListAndOneIsMarkedReadFromItsMenu) {
  // No notices of their own while the test counts.
  Service service(State(), {QStringLiteral("--notice-every"), QStringLiteral("0")});
  ASSERT_TRUE(service.Started()) << service.Process().readAllStandardOutput().toStdString();
  QString board;
  OpenBoard(service, board);
  if (HasFatalFailure()) return;
  const auto unread = [&] { return Count("SELECT count(*) FROM FORUM_MESGLIST WHERE MSG_FLAG_NEW=1"); };
  const auto shown = [&](std::int64_t count) {
    return ReadAll(log_).contains(QStringLiteral("Кнопка \"Форумы: непрочитанных объявлений %1\" горит").arg(count));
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown(unread()); }, 30000)) << ReadAll(log_).toStdString();

  // The list on the left, one row a board by caption: analytics, purchases, sales.
  const auto row = [](int index) { return QPoint(60, 66 + 18 * index); };
  const char *pictures[] = {"looks-board-analytics.png", "looks-board-purchases.png", "looks-board-sales.png"};
  for (const int index : {1, 2, 0}) {
    const qsizetype reloads = ReadAll(log_).count(QStringLiteral(" ReloadAll "));
    ASSERT_TRUE(mouse_->Click(board, row(index)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadAll(log_).count(QStringLiteral(" ReloadAll ")) > reloads; }, 10000))
        << "board " << index << "\n" << ReadAll(log_).toStdString();
    QTest::qWait(500);  // the paint after the reload; only the picture waits for it
    EXPECT_TRUE(SaveForReview(xvfb_.Frame().copy(mouse_->Geometry(board)), QString::fromLatin1(pictures[index])));
  }

  // The purchases board read from the list's menu, its first item.
  const char purchases[] = "SELECT count(*) FROM FORUM_MESGLIST WHERE FORUM_ID=2 AND MSG_FLAG_NEW=1";
  ASSERT_GT(Count(purchases), 0);
  const auto menu = [&](const char *item) {
    const QImage before = xvfb_.Frame();
    ASSERT_TRUE(xdo_->Key(QStringLiteral("Menu")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return xvfb_.Frame() != before; }, 5000));
    ASSERT_TRUE(xdo_->Key(QString::fromLatin1(item)));
    ASSERT_TRUE(xdo_->Key(QStringLiteral("Return")));
  };
  ASSERT_TRUE(mouse_->Click(board, row(1)));
  menu("Down");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(QTest::qWaitFor([&] { return Count(purchases) == 0; }, 10000)) << ReadAll(log_).toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown(unread()); }, 10000))
      << "the button counts the other boards' " << unread() << "\n" << ReadAll(log_).toStdString();
  QTest::qWait(500);
  EXPECT_TRUE(SaveForReview(xvfb_.Frame().copy(mouse_->Geometry(board)), QStringLiteral("looks-board-read.png")));

  // Its last item: the subscription drop-down.
  menu("Up");
  if (HasFatalFailure()) return;
  const QString subscription = xdo_->WaitForWindow(QStringLiteral("FormDropDown"), 10000);
  ASSERT_FALSE(subscription.isEmpty()) << ReadAll(log_).toStdString();
  QTest::qWait(500);
  EXPECT_TRUE(SaveForReview(xvfb_.Frame().copy(mouse_->Geometry(subscription)),
                            QStringLiteral("looks-board-subscription.png")));
  ASSERT_TRUE(xdo_->Key(QStringLiteral("Escape")));
  CloseOnRequest();
}

}  // namespace
