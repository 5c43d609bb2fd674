// Two traders, each in the program's own binary with a data folder and a runtime folder
// of his own, on one private X server against the local service: what ivanov writes in
// the new-request dialog and sends reaches petrova's terminal, and his withdrawal takes it
// off her board. The pictures of the dialog and of both terminals are kept for review.
#include "terminal/UnitBaseRequest.h"
#include "terminal/UnitTarskTerminal.h"
#include "tests/tools/ProgramRunFixture.h"
#include "tools/localservice/LocalTarsk.h"

#include <QDateTime>

namespace {

using namespace localservice_test;
using namespace program_screen;

constexpr std::int32_t kPetrova = 20002;
constexpr int kWait = 60000;

// Both programs show their windows under the same titles: a window is told by its process.
class TraderWindows : public XdoTool {
 public:
  using XdoTool::XdoTool;
  QString WaitForWindowOf(const QProcess &program, const QString &title,
                          int timeoutMs = kWait) const {
    QDeadlineTimer deadline(timeoutMs);
    QString found;
    while ((found = Search(program, title)).isEmpty() && !deadline.hasExpired()) QTest::qWait(50);
    return found;
  }
  bool Gone(const QProcess &program, const QString &title) const {
    return Search(program, title).isEmpty();
  }
  // There is no window manager to bring a window up: it is raised directly.
  bool Raise(const QString &window) const { return Run({QStringLiteral("windowraise"), window}); }

 private:
  // The program's first visible window of that title (a pattern to xdotool), once asked.
  QString Search(const QProcess &program, const QString &title) const {
    QString out;
    Run({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
         QStringLiteral("--pid"), QString::number(program.processId()), QStringLiteral("--name"),
         title},
        &out, 5000);
    return out.section(u'\n', 0, 0);
  }
};

class ProgramTwoTraders : public ProgramRunFixture {
 protected:
  void SetUp() override {
    ProgramRunFixture::SetUp();
    if (IsSkipped()) return;
    // One program a runtime folder: the single-instance lock lives there.
    herEnv_ = env_;
    const QString run = dir_.filePath(QStringLiteral("petrova-run"));
    QDir().mkpath(run);
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    herEnv_.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    herData_ = dir_.filePath(QStringLiteral("petrova"));
    QDir().mkpath(herData_);
    herIni_ = herData_ + QStringLiteral("/ovant-center.ini");
    herLog_ = herData_ + QStringLiteral("/Ovant-Center.log");
  }
  QString HisDatabase() const { return data_ + QStringLiteral("/%1/tarskter.dat").arg(kIvanov); }
  QString HerDatabase() const {
    return herData_ + QStringLiteral("/%1/tarskter.dat").arg(kPetrova);
  }
  // His requests of that note in a trader's database, in that status.
  static std::int64_t Count(const QString &database, const QString &note, std::int32_t status) {
    return SelectCount(
        database,
        QStringLiteral("SELECT count(*) FROM REQUESTS WHERE RQ_SENDERID=%1 AND RQ_STATUS=%2 "
                       "AND RQ_COMMENT=?1")
            .arg(kIvanov)
            .arg(status)
            .toUtf8()
            .constData(),
        note);
  }
  bool SignedIn(std::int32_t user) const {
    return ReadAll(serviceLog_).contains(QStringLiteral("вошёл %1").arg(user));
  }
  QImage Picture(const QString &window) const {
    return xvfb_.Frame().copy(XdoMouse(xvfb_.Display()).Geometry(window));
  }
  bool Review(const QString &window, const QString &name) {
    QTest::qWait(500);  // the first paint of what changed; only the picture waits for it
    return SaveForReview(Picture(window), name);
  }

  XvfbServer xvfb_;
  QProcessEnvironment herEnv_;
  QString herData_, herIni_, herLog_;
};

TEST_F(ProgramTwoTraders, WrittenRequestReachesTheOtherTerminalAndItsWithdrawalTakesItOff) {
  if (!xvfb_.Found()) GTEST_SKIP() << XvfbServer::MissingMessage();
  if (!XdoTool(QString()).Found()) GTEST_SKIP() << XdoTool::MissingMessage();
  ASSERT_TRUE(xvfb_.Started()) << "Xvfb did not start";
  TraderWindows xdo(xvfb_.Display());
  // The board stands still: no trader of the service posts between his send and his
  // withdrawal, so the newest of his own requests is the one he sent.
  Service service(State(), {QStringLiteral("--notice-every"), QStringLiteral("0")});
  ASSERT_TRUE(service.Started()) << service.Process().readAllStandardOutput().toStdString();
  PrepareProgram(service);
  if (HasFatalFailure()) return;
  WriteServiceSettings(herIni_, service);
  RememberLogin(service, QStringLiteral("petrova"), kPetrova, herIni_);
  if (HasFatalFailure()) return;
  xvfb_.Direct(env_);
  xvfb_.Direct(herEnv_);
  Start(program_, {QStringLiteral("-TARSKTERMINAL")});
  second_.setProcessEnvironment(herEnv_);
  second_.start(QStringLiteral(OVANT_PROGRAM),
                {QStringLiteral("-TARSKTERMINAL"), QStringLiteral("-DBPATH=") + herData_,
                 QStringLiteral("-INIPATH=") + herIni_});
  ASSERT_TRUE(second_.waitForStarted(5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return SignedIn(kIvanov) && SignedIn(kPetrova); }, kWait))
      << ReadAll(serviceLog_).toStdString();
  const QString title = QString::fromUtf8(kTarskTerminalTitle);
  const QString his = xdo.WaitForWindowOf(program_, title);
  ASSERT_FALSE(his.isEmpty()) << ReadAll(log_).toStdString();
  const QString hers = xdo.WaitForWindowOf(second_, title);
  ASSERT_FALSE(hers.isEmpty()) << ReadAll(herLog_).toStdString();
  for (const QString &database : {HisDatabase(), HerDatabase()})
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return SelectCount(database, "SELECT count(*) FROM REQUESTS") >= kTarskFixedRequests;
        },
        kWait))
        << database.toStdString() << ReadAll(serviceLog_).toStdString();

  // A copy of the newest request of the board, with a note of his own.
  ASSERT_TRUE(xdo.Focus(his));
  ASSERT_TRUE(xdo.Key(QStringLiteral("ctrl+c")));
  const QString dialog = xdo.WaitForWindowOf(program_, QStringLiteral("^Новая заявка \\(копия"));
  ASSERT_FALSE(dialog.isEmpty()) << ReadAll(log_).toStdString();
  ASSERT_TRUE(xdo.Focus(dialog));
  XdoMouse mouse(xvfb_.Display());
  const QRect box = mouse.Geometry(dialog);
  // The note's field, the row above the site box at the foot of the left column.
  ASSERT_TRUE(mouse.Click(dialog, QPoint(box.width() / 3, box.height() - 68)));
  // Keys of the server's own keymap: xdotool types a letter it lacks by remapping a key
  // for it, which a loaded machine has been seen to lose ("Иванов: де" of "Иванов: демо").
  const QString note =
      QStringLiteral("Ivanov demo %1").arg(QDateTime::currentSecsSinceEpoch() % 100000);
  ASSERT_TRUE(xdo.Key(QStringLiteral("ctrl+a")));
  ASSERT_TRUE(xdo.Type(note));
  ASSERT_TRUE(mouse.Hover(dialog, QPoint(box.width() - 8, box.height() - 8)));  // off the texts
  EXPECT_TRUE(Review(dialog, QStringLiteral("looks-new-request.png")));
  ASSERT_TRUE(xdo.Key(QStringLiteral("ctrl+Return")));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return xdo.Gone(program_, QStringLiteral("^Новая заявка")); }, kWait))
      << "the dialog closes once the service took the request: "
      << ReadAll(log_).right(2000).toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Count(HerDatabase(), note, rsActive) == 1; }, kWait))
      << ReadAll(serviceLog_).toStdString();
  EXPECT_EQ(Count(HisDatabase(), note, rsActive), 1);

  // The newest of his own requests is the one he sent: withdrawn, after his Yes. The two
  // terminals stand one over the other, hers, started later, on top: his comes up first.
  ASSERT_TRUE(xdo.Raise(his));
  ASSERT_TRUE(xdo.Focus(his));
  // The own-requests window stands inside the terminal's: it is seen drawn there.
  const QImage before = Picture(his);
  ASSERT_TRUE(xdo.Key(QStringLiteral("ctrl+F2")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Picture(his) != before; }, kWait));
  ASSERT_TRUE(xdo.Key(QStringLiteral("ctrl+s")));
  const QString question = xdo.WaitForWindowOf(program_, QStringLiteral("^Внимание$"));
  ASSERT_FALSE(question.isEmpty());
  ASSERT_TRUE(xdo.Focus(question));
  ASSERT_TRUE(xdo.Key(QStringLiteral("Return")));
  // Her grid shows only what stands: the request is kept as withdrawn, off her board.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Count(HerDatabase(), note, rsDeleted) == 1; }, kWait))
      << ReadAll(serviceLog_).toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Count(HisDatabase(), note, rsDeleted) == 1; }, kWait));
  EXPECT_TRUE(Review(his, QStringLiteral("looks-two-traders-ivanov.png")));
  // The two terminals stand one over the other: hers is brought over his for its picture.
  const QImage hisPicture = Picture(his);
  ASSERT_TRUE(xdo.Raise(hers));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Picture(hers) != hisPicture; }, kWait));
  EXPECT_TRUE(Review(hers, QStringLiteral("looks-two-traders-petrova.png")));
  CloseOnRequest(second_, herEnv_);
  CloseOnRequest();
}

}  // namespace
