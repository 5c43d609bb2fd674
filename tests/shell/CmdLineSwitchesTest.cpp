// What a command line opens, as the start's own line (nothing shown when nothing acts)
// and as a line a later start handed over (the contact window when nothing acts): every
// switch by the same rule, whatever its letter case.
#include "shell/UnitCmdLineSwitches.h"
#include "tests/core/ProgramLogCapture.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <stdexcept>

namespace {

// The actions as a list of what they were asked for, in order.
struct Recorder {
  QStringList opened;
  bool phone = true;
  TCmdLineActions Actions() {
    TCmdLineActions a;
    a.ShowContacts = [this] { opened << "contacts"; };
    a.ShowNotepad = [this] { opened << "notepad"; };
    a.OpenNote = [this](std::int32_t id) { opened << QStringLiteral("note %1").arg(id); };
    if (phone) a.ShowPhone = [this] { opened << "phone"; };
    a.OpenTerminal = [this](const QString &kind) { opened << QStringLiteral("terminal ") + kind; };
    a.OpenCallLink = [this](const QString &link) { opened << link; };
    return a;
  }
};

struct Case {
  const char *line;
  const char *firstStart;   // what the start's own line opens
  const char *secondStart;  // what the same line handed over opens
};

}  // namespace

TEST(CmdLineSwitches, EachLineOpensWhatItsSwitchesName) {
  const Case cases[] = {
      {"-TARSKTERMINAL -CONTACTS ", "terminal tarsk,contacts", "terminal tarsk,contacts"},
      {"", "", "contacts"},
      {"/opt/ovant/Ovantcenter ", "", "contacts"},
      // One rule for every switch: letter case does not matter.
      {"-tarskterminal ", "terminal tarsk", "terminal tarsk"},
      {"-Contacts -phone ", "phone,contacts", "phone,contacts"},
      // "-NOTE" is found inside "-EDITNOTE": the notepad opens under the note.
      {"-EDITNOTE=15 ", "notepad,note 15", "notepad,note 15"},
      {"-EDITNOTE=\"15\" ", "notepad,note 15", "notepad,note 15"},
      {"-editnote=7", "notepad,note 7", "notepad,note 7"},
      {"-EDITNOTE=abc ", "notepad", "notepad"},
      {"-NOTE ", "notepad", "notepad"},
      {"-BONDTERMINAL_RCV ", "terminal bond", "terminal bond"},
      {"-BONDTERMINAL -BONDTERMINAL_RCV ", "terminal bond", "terminal bond"},
      // The kinds in the order the launcher takes them, the bond terminal first.
      {"-BOARDTERMINAL -BILLTERMINAL -BONDTERMINAL -DEBTTERMINAL ",
       "terminal bond,terminal bill,terminal debt,terminal board",
       "terminal bond,terminal bill,terminal debt,terminal board"},
      {"-REPOTERMINAL -REALTYTERMINAL -STOCKTERMINAL ",
       "terminal repo,terminal realty,terminal stock", "terminal repo,terminal realty,terminal stock"},
      {"callto:+74951234567 ", "callto:+74951234567", "callto:+74951234567"},
      {"-UNKNOWN ", "", "contacts"},
  };
  for (const Case &c : cases) {
    for (const bool handedOver : {false, true}) {
      Recorder r;
      const int acted = AppProcessCurrentCmdLine(QString::fromUtf8(c.line), handedOver, r.Actions());
      const QString expected = QString::fromUtf8(handedOver ? c.secondStart : c.firstStart);
      EXPECT_EQ(r.opened.join(u','), expected) << c.line << (handedOver ? " handed over" : " own");
      // The contact window shown for want of anything else is not counted.
      const QStringList own = QString::fromUtf8(c.firstStart).split(u',', Qt::SkipEmptyParts);
      EXPECT_EQ(acted, own.size()) << c.line;
    }
  }
}

TEST(CmdLineSwitches, WithoutThePhoneOrTheTerminalsTheirSwitchesOpenNothing) {
  Recorder r;
  r.phone = false;
  TCmdLineActions actions = r.Actions();
  actions.OpenTerminal = nullptr;
  EXPECT_EQ(AppProcessCurrentCmdLine(QStringLiteral("-PHONE -TARSKTERMINAL "), false, actions), 0);
  EXPECT_TRUE(r.opened.isEmpty());
  // Handed over, the line still brings up the contact window.
  EXPECT_EQ(AppProcessCurrentCmdLine(QStringLiteral("-PHONE -TARSKTERMINAL "), true, actions), 0);
  EXPECT_EQ(r.opened, QStringList{"contacts"});
}

TEST(CmdLineSwitches, ATerminalThatFailsIsLoggedUnderItsItemAndTheOthersStillOpen) {
  const ProgramLogCapture log;
  ASSERT_TRUE(log.Opened());
  Recorder r;
  TCmdLineActions actions = r.Actions();
  actions.OpenTerminal = [&](const QString &kind) {
    if (kind == QLatin1String("bill")) throw std::runtime_error("база терминала недоступна");
    r.opened << QStringLiteral("terminal ") + kind;
  };
  const int acted =
      AppProcessCurrentCmdLine(QStringLiteral("-BILLTERMINAL -TARSKTERMINAL -CONTACTS "), true, actions);
  EXPECT_EQ(acted, 2);
  EXPECT_EQ(r.opened, (QStringList{"terminal tarsk", "contacts"}));
  EXPECT_TRUE(log.Text().contains(QStringLiteral("RunParams -BILLTERMINAL -TARSKTERMINAL -CONTACTS")));
  EXPECT_TRUE(log.Text().contains(QStringLiteral("miTerBill click error")));
  EXPECT_TRUE(log.Text().contains(QStringLiteral("база терминала недоступна")));
  EXPECT_TRUE(log.Text().contains(QStringLiteral("Ключ командной строки -TARSKTERMINAL выполнен")));
}

TEST(CmdLineSwitches, OtherFailuresEndTheProcessingWithALogLine) {
  const ProgramLogCapture log;
  ASSERT_TRUE(log.Opened());
  Recorder r;
  TCmdLineActions actions = r.Actions();
  actions.ShowContacts = [] { throw std::runtime_error("окно не создано"); };
  EXPECT_EQ(AppProcessCurrentCmdLine(QStringLiteral("-CONTACTS -NOTE "), false, actions), 0);
  EXPECT_TRUE(r.opened.isEmpty());
  EXPECT_TRUE(log.Text().contains(QStringLiteral("AppProcessCurrentCmdLine")));
  EXPECT_TRUE(log.Text().contains(QStringLiteral("окно не создано")));
}

TEST(CmdLineSwitches, ValueIsTheTextAfterTheFirstSwitchUpToABlank) {
  struct V {
    const char *line;
    bool found;
    const char *value;
  };
  const V cases[] = {
      {"-EDITNOTE=15 -EDITNOTE=16 ", true, "15"},
      {"-editnote=\"Зерно\" ", true, "Зерно"},
      {"-EDITNOTE=42", true, "42"},
      {"-EDITNOTE= ", true, ""},
      {"-EDITNOTE ", false, ""},
  };
  for (const V &c : cases) {
    QString value;
    EXPECT_EQ(GetCmdLineValue(QString::fromUtf8(c.line), QStringLiteral("-EDITNOTE"), value), c.found) << c.line;
    if (c.found) {
      EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.line;
    }
  }
}
