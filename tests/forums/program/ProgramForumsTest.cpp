// The program's own binary against the local service: signed in, it subscribes to the
// demo boards, keeps their notices in the user's history database, takes a notice a
// demo trader posts while it runs, and its hot bar's forums button shows how many are
// unread.
#include "tests/tools/ProgramRunFixture.h"

#include <QRegularExpression>

namespace {

using namespace localservice_test;
using namespace program_screen;

class ProgramForums : public ProgramRunFixture {
 protected:
  std::int64_t Count(const char *sql, const QString &text = {}) const {
    return SelectCount(History(), sql, text);
  }
  // The count the forums button last told of in the program's log; -1 before any.
  int ShownUnread() const {
    static const QRegularExpression shown(
        QStringLiteral("Кнопка \"Форумы: непрочитанных объявлений (\\d+)\" горит"));
    int last = -1;
    for (QRegularExpressionMatchIterator it = shown.globalMatch(ReadAll(log_)); it.hasNext();)
      last = it.next().captured(1).toInt();
    return last;
  }
};

TEST_F(ProgramForums, NoticesOfTheBoardsAreKeptAndTheForumsButtonShowsTheUnreadOnes) {
  Service service(State());
  ASSERT_TRUE(service.Started()) << service.Process().readAllStandardOutput().toStdString();
  PrepareProgram(service);
  if (HasFatalFailure()) return;
  Start(program_, {});
  ASSERT_TRUE(WaitSignedIn(1)) << ReadAll(log_).toStdString() << program_.readAllStandardError().toStdString();

  // All three boards: the service's accounts have the right the analytics board asks for.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return Count("SELECT count(DISTINCT FORUM_ID) FROM FORUM_MESGLIST") == 3; }, 90000))
      << ReadAll(log_).toStdString() << ReadAll(serviceLog_).toStdString();
  EXPECT_GE(Count("SELECT count(*) FROM FORUM_MESGLIST WHERE MSG_PRIORITY=1"), 2)
      << "the important notices of the first board";
  EXPECT_EQ(Count("SELECT count(*) FROM FORUM_MESGLIST WHERE SENDER_ID NOT BETWEEN 20001 AND 20011"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM FORUM_MESGLIST WHERE MSG_CONTENT LIKE ?1",
                  QStringLiteral("%[b]Продам пшеницу 3 класса[/b]%")),
            1);

  // A demo trader posts now and then; the service pushes it to the subscribed program.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return Count("SELECT count(*) FROM FORUM_MESGLIST WHERE MSG_SEBJECT=?1",
                     QStringLiteral("Новая партия пшеницы")) == 1;
      },
      90000))
      << ReadAll(serviceLog_).toStdString();

  // Nothing is read yet: the button counts every notice kept but his own three, as the
  // database does, the pushed one too.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const std::int64_t unread = Count("SELECT count(*) FROM FORUM_MESGLIST WHERE MSG_FLAG_NEW=1");
        return unread >= 30 && ShownUnread() == unread;
      },
      30000))
      << "shown " << ShownUnread() << ", unread "
      << Count("SELECT count(*) FROM FORUM_MESGLIST WHERE MSG_FLAG_NEW=1") << "\n"
      << ReadAll(log_).toStdString();
  CloseOnRequest();
}

}  // namespace
