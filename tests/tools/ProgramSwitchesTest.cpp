// The command-line switches in the program's own binary, offscreen against the local
// service: the start's own line acts once the trader is signed in, and every later start
// hands its line to the running program, which opens what the line names (the contact
// window when nothing), whatever the switches' letter case, and ends.
#include "tests/tools/ProgramRunFixture.h"

namespace {

using namespace localservice_test;
using namespace program_screen;

QString Acted(const char *aSwitch) {
  return QStringLiteral("Ключ командной строки %1 выполнен").arg(QLatin1String(aSwitch));
}
const QString kContactsForWant = QStringLiteral("Ключи командной строки ничего не открыли: окно контактов");

class ProgramSwitches : public ProgramRunFixture {
 protected:
  // The log written since the given length.
  QString LogSince(qsizetype from) const { return ReadAll(log_).mid(from); }
};

struct HandOver {
  QStringList args;
  QStringList opened;     // the log lines of what the program opened
  QStringList notOpened;  // and of what it must not open
};

}  // namespace

TEST_F(ProgramSwitches, OwnLineActsAfterTheSignInAndEveryHandedOverLineOpensWhatItNames) {
  Service service(State());
  ASSERT_TRUE(service.Started()) << service.Process().readAllStandardOutput().toStdString();
  PrepareProgram(service);
  if (HasFatalFailure()) return;
  Start(program_, {QStringLiteral("-CONTACTS"), QStringLiteral("-NOTE")});
  ASSERT_TRUE(WaitSignedIn(1)) << ReadAll(log_).toStdString() << program_.readAllStandardError().toStdString();
  ASSERT_TRUE(WaitForText(log_, Acted("-NOTE"), 30000)) << ReadAll(log_).toStdString();
  EXPECT_TRUE(ReadAll(log_).contains(Acted("-CONTACTS")));
  EXPECT_FALSE(ReadAll(log_).contains(kContactsForWant)) << "the start's own line shows nothing for want";

  const HandOver lines[] = {
      {{QStringLiteral("-contacts")}, {Acted("-CONTACTS")}, {kContactsForWant}},
      {{}, {kContactsForWant}, {Acted("-CONTACTS"), Acted("-NOTE")}},
      {{QStringLiteral("-EDITNOTE=abc")}, {Acted("-NOTE")}, {Acted("-EDITNOTE"), kContactsForWant}},
      {{QStringLiteral("-Note"), QStringLiteral("-CONTACTS")}, {Acted("-NOTE"), Acted("-CONTACTS")}, {kContactsForWant}},
      {{QStringLiteral("-PHONE")}, {Acted("-PHONE")}, {kContactsForWant}},
      {{QStringLiteral("-TARSKTERMINAL")}, {Acted("-TARSKTERMINAL")}, {kContactsForWant}},
      // A kind the program has no terminal of: its item's error, nothing opened, so the
      // contact window shows for want of anything else.
      {{QStringLiteral("-BILLTERMINAL")}, {QStringLiteral("miTerBill click error"), kContactsForWant},
       {Acted("-BILLTERMINAL")}},
  };
  for (const HandOver &line : lines) {
    const qsizetype from = ReadAll(log_).size();
    Start(second_, line.args);
    ASSERT_TRUE(second_.waitForFinished(30000)) << line.args.join(u' ').toStdString();
    EXPECT_EQ(second_.exitCode(), 0);
    const QString marker = QStringLiteral("RunParams ") + line.args.join(u' ');
    ASSERT_TRUE(QTest::qWaitFor([&] { return LogSince(from).contains(marker); }, 10000))
        << line.args.join(u' ').toStdString() << "\n" << LogSince(from).toStdString();
    for (const QString &opened : line.opened)
      EXPECT_TRUE(QTest::qWaitFor([&] { return LogSince(from).contains(opened); }, 10000))
          << line.args.join(u' ').toStdString() << ": " << opened.toStdString() << "\n" << LogSince(from).toStdString();
    for (const QString &other : line.notOpened)
      EXPECT_FALSE(LogSince(from).contains(other)) << line.args.join(u' ').toStdString() << ": " << other.toStdString();
  }
  EXPECT_EQ(program_.state(), QProcess::Running);
  CloseOnRequest();
}
