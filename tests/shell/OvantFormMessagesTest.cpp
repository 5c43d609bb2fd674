/*
 * Exercises the table that turns instance messages into callbacks and integer replies, along with
 * the helpers that build and read a command line record. A parameterised test sends one message
 * per case to a fresh table whose callbacks count their runs, then compares the reply and all the
 * counts. The single tests cover what that cannot show: the exact text carried over, callbacks
 * that throw or are not set, and the parsing of the edit note switch.
 */
#include "core/base/Exception.h"
#include "shell/UnitOvantFormMessages.h"

#include <gtest/gtest.h>

namespace {

// The cases fill this by position, so the field order matters: {0, 0, 1, 1} means one close
// request followed by one termination.
struct Calls {
  int commandLine = 0;
  int signIn = 0;
  int close = 0;
  int terminate = 0;
};

struct DispatchCase {
  const char *name;
  TInstanceMessage message;
  bool vetoClose;
  std::int32_t reply;
  Calls calls;
};
// GoogleTest finds this by argument lookup and prints the case name in failures instead of the raw
// bytes of the struct.
void PrintTo(const DispatchCase &c, std::ostream *os) {
  *os << c.name;
}

class OvantFormMessages : public testing::TestWithParam<DispatchCase> {};

TInstanceMessage Plain(std::uint32_t msg) {
  TInstanceMessage message;
  message.Msg = msg;
  return message;
}

// The kind travels in WParam while Msg stays WM_COPYDATA, so the same number sent as Msg is a
// different message.
TInstanceMessage CopyData(std::int32_t kind, const QByteArray &data) {
  TInstanceMessage message;
  message.Msg = WM_COPYDATA;
  message.WParam = kind;
  message.Data = data;
  return message;
}

}  // namespace

TEST_P(OvantFormMessages, AnswersAndRunsOnlyTheMessagesAction) {
  const DispatchCase &c = GetParam();
  TOvantFormMessages table;
  table.SetPendingCommandLine(QStringLiteral("-OLD "));
  Calls calls;
  table.OnCommandLine = [&] { ++calls.commandLine; };
  table.OnRunSignIn = [&] { ++calls.signIn; };
  table.OnCloseRequest = [&] {
    ++calls.close;
    // The callback returns true to agree to the close, hence the inverted veto.
    return !c.vetoClose;
  };
  table.OnTerminate = [&] { ++calls.terminate; };

  EXPECT_EQ(table.Dispatch(c.message), c.reply);
  EXPECT_EQ(calls.commandLine, c.calls.commandLine);
  EXPECT_EQ(calls.signIn, c.calls.signIn);
  EXPECT_EQ(calls.close, c.calls.close);
  EXPECT_EQ(calls.terminate, c.calls.terminate);
  // A message that does not run the command line action must also leave the text set beforehand
  // untouched.
  if (c.calls.commandLine == 0) {
    EXPECT_EQ(table.PendingCommandLine(), QStringLiteral("-OLD "));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OvantFormMessages,
    testing::Values(
        DispatchCase{"CommandLine", CopyData(UM_COMMANDLINE, "-CONTACTS \0"), false,
                     UM_COMMANDLINE, {1, 0, 0, 0}},
        DispatchCase{"CopyDataOfAnotherKind", CopyData(1140, "-CONTACTS \0"), false, 0, {}},
        DispatchCase{"RunSignIn", Plain(UM_RUNSIGNIN), false, 0, {0, 1, 0, 0}},
        DispatchCase{"CloseRequestClosing", Plain(UM_CLOSEREQUEST), false, kCloseRequestClosing,
                     {0, 0, 1, 1}},
        DispatchCase{"CloseRequestRefused", Plain(UM_CLOSEREQUEST), true, kCloseRequestRefused,
                     {0, 0, 1, 0}},
        DispatchCase{"OtherMessage", Plain(1175), false, 0, {}},
        DispatchCase{"CommandLineNumberAsPlainMessage", Plain(UM_COMMANDLINE), false, 0, {}}),
    [](const testing::TestParamInfo<DispatchCase> &info) { return info.param.name; });

TEST(OvantFormMessagesRecord, CommandLineReplacesThePendingTextExactly) {
  TOvantFormMessages table;
  table.SetPendingCommandLine(QStringLiteral("-OLD "));
  // The same table serves both passes, so the empty text has to overwrite the Cyrillic one.
  for (const QString &text : {QStringLiteral("-EMAIL=Иванов@зерно.рф \"с кавычкой\" "),
                              QString()}) {
    const TInstanceMessage record = MakeCommandLineRecord(text);
    // The size counts UTF-8 bytes, two for each Cyrillic letter; an empty text still makes a
    // record of one byte.
    EXPECT_EQ(record.Data.size(), text.toUtf8().size() + 1);  // the zero byte is sent
    EXPECT_EQ(table.Dispatch(record), UM_COMMANDLINE);
    EXPECT_EQ(table.PendingCommandLine(), text);
  }
}

TEST(OvantFormMessagesRecord, TextEndsAtTheFirstZeroOrAtTheEndOfTheData) {
  // The explicit length, 3 + 1 + 4 = 8, keeps the zero and the junk in the array; without it the
  // array would end before the zero.
  EXPECT_EQ(CommandLineRecordText(QByteArray("-A \0junk", 8)), QStringLiteral("-A "));
  EXPECT_EQ(CommandLineRecordText("-A -B"), QStringLiteral("-A -B"));
}

TEST(OvantFormMessagesRecord, FailingActionsAreLoggedAndAnsweredAsNotDone) {
  TOvantFormMessages table;
  int terminated = 0;
  table.OnCommandLine = [] { throw Exception(QStringLiteral("сбой")); };
  table.OnCloseRequest = []() -> bool { throw Exception(QStringLiteral("сбой")); };
  table.OnTerminate = [&] { ++terminated; };
  // The text was taken even though its processing failed.
  EXPECT_EQ(table.Dispatch(MakeCommandLineRecord(QStringLiteral("-X "))), UM_COMMANDLINE);
  EXPECT_EQ(table.PendingCommandLine(), QStringLiteral("-X "));
  // An exception from the close callback counts as a refusal, so termination must not follow.
  EXPECT_EQ(table.Dispatch(Plain(UM_CLOSEREQUEST)), kCloseRequestRefused);
  EXPECT_EQ(terminated, 0);
}

// With OnCloseRequest unset, the request counts as agreed and termination still runs once.
TEST(OvantFormMessagesRecord, CloseRequestWithNothingToRefuseCloses) {
  TOvantFormMessages table;
  int terminated = 0;
  table.OnTerminate = [&] { ++terminated; };
  EXPECT_EQ(table.Dispatch(Plain(UM_CLOSEREQUEST)), kCloseRequestClosing);
  EXPECT_EQ(terminated, 1);
}

TEST(OvantFormMessagesRecord, TheEditNoteSwitchNamesItsNote) {
  struct Case {
    const char *line;
    bool found;
    std::int32_t id;
  } cases[] = {
      {"-EDITNOTE=15 ", true, 15},
      {"/usr/bin/Ovantcenter -EDITNOTE=\"15\" -CONTACTS ", true, 15},
      {"-EDITNOTE=abc ", false, 0},
      {"-EDITNOTE= ", false, 0},
      {"-NOTE ", false, 0},
      {"-editnote=15 ", true, 15},  // every switch by one rule: letter case is ignored
  };
  for (const Case &c : cases) {
    // Starting from 0 in each pass keeps an earlier 15 from leaking into a case that finds nothing
    // and expects 0.
    std::int32_t id = 0;
    EXPECT_EQ(GetEditNoteSwitch(QString::fromUtf8(c.line), id), c.found) << c.line;
    EXPECT_EQ(id, c.id) << c.line;
  }
}
