// The terminal's options from the user's terminal profile.ini: every key's default from an
// empty file, values written and read back, the minimums and the deletion ages, and where
// the per-user files lie.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "core/SDK/IniFiles.h"
#include "core/UnitColorNotation.h"
#include "messenger/UnitMessengerDefaults.h"
#include "tests/core/TestEnv.h"
#include "tests/terminal/TerminalFixture.h"

namespace {

// Works on the terminal, dir and view that TerminalTest supplies. A case first puts keys into the
// file with Write, then calls LoadProfile, because the options take in what the file holds at a
// load.
class TerminalOptions : public TerminalTest {
 protected:
  // The cast is to a reference, so an options object of another class throws std::bad_cast and
  // fails the test at once instead of handing out a null pointer.
  TTarskTerminalOptions &Options() { return dynamic_cast<TTarskTerminalOptions &>(terminal.Options()); }
  // Built by hand rather than asked of the options, so a profile looked for in another folder
  // makes the reading cases fail too.
  QString Profile() const { return dir.filePath(QStringLiteral("501/profile.ini")); }
  // Adds the TARSK_ prefix itself, so callers pass the bare name: "MAIN" ends up in the section
  // TARSK_MAIN. It touches the file alone; Options() still has the old values until the next load.
  void Write(const char *section, const char *key, const QString &value) {
    TIniFile(Profile()).WriteString(QStringLiteral("TARSK_") + QLatin1String(section),
                                    QLatin1String(key), value);
  }
};

TEST_F(TerminalOptions, AnEmptyProfileReadsEveryDefault) {
  int profileReads = 0, optionsLoaded = 0;
  // The flag is added as 0 or 1, so a call made for saving would not be counted as a read.
  terminal.OnProfile = [&](TBaseTerminal *, TIniFile &, bool loading) { profileReads += loading; };
  terminal.OnOptionsLoaded = [&](TTerminalOptions *) { ++optionsLoaded; };
  terminal.LoadProfile(false);
  EXPECT_FALSE(QFile::exists(Profile()));  // reading writes nothing

  const TTarskTerminalOptions &o = Options();
  const TRowColors colours;
  EXPECT_EQ(o.OwnElements, QString());
  EXPECT_EQ(o.HotElements, QString());
  EXPECT_EQ(o.Height, 500);
  EXPECT_EQ(o.Width, 700);
  EXPECT_EQ(o.SplitterWidth, 272);
  // The age is in seconds: 30 * 86400 = 2592000.
  EXPECT_EQ(o.AutoDeleteAge, 2592000);  // on, 30 days
  EXPECT_TRUE(o.TreeOptions.isEmpty());
  EXPECT_TRUE(o.ShowRestoreWindowsDialog);
  EXPECT_TRUE(o.RestoreWindowsAtStart);
  EXPECT_TRUE(o.AskBeforeDeleteRq);
  EXPECT_FALSE(o.NewRqOnTop);
  EXPECT_FALSE(o.SaleAreaOnTop());
  EXPECT_EQ(o.EvenColor, 15921906u);
  EXPECT_EQ(o.OddColor, 15000804u);
  // Colours are plain numbers with red in the low byte, so 255 here is the clRed that the key
  // table gives as the default of 1HourColor further down.
  EXPECT_EQ(o.Hour1Color, 255u);
  EXPECT_EQ(o.Hour2Color, 11361023u);
  EXPECT_EQ(o.Hour4Color, 15663343u);
  EXPECT_EQ(o.Hour8Color, 13542878u);
  // Ties the option's default to that of a freshly made TRowColors, so that changing one without
  // the other shows up here.
  EXPECT_EQ(o.EvenColor, colours.EvenLine);
  EXPECT_EQ(o.ToolFilterWidth, 300);
  EXPECT_EQ(o.NoteColumn, QStringLiteral("RQ_NOTE"));
  EXPECT_EQ(o.Title, QStringLiteral("Терминал"));
  EXPECT_EQ(profileReads, 1);
  EXPECT_EQ(optionsLoaded, 1);
  // The table the options page binds holds the same defaults, in its order.
  QStringList keys;
  // The lists are compared whole, so a key added, dropped or moved in the table fails the test.
  // ToolFilterWidth is stored under MAIN as well, yet it has no place in this table.
  for (const TTerminalProfileKey &key : TerminalMainKeys()) keys << QLatin1String(key.Key);
  EXPECT_EQ(keys, QStringList({"ShowRestoreWindowsDialog", "RestoreWindowsAtStart",
                               "AutoDeleteOldRq", "AutoDeleteOldRqTime", "AskBeforeDeleteRq",
                               "NewRqOnTop", "SaleAreaOnTop", "EvenColor", "OddColor",
                               "1HourColor", "2HourColor", "4HourColor", "8HourColor"}));
  // The name is asked for in lower case while the table spells it "1HourColor": the lookup must
  // ignore case. The default is kept as text, not as a number.
  EXPECT_EQ(FindTerminalMainKey(QStringLiteral("1hourcolor"))->Default, QStringLiteral("clRed"));
}

TEST_F(TerminalOptions, WrittenKeysAreReadAndSavedBack) {
  Write("MAIN", kTerKeyShowRestoreWindowsDialog, "0");
  Write("MAIN", kTerKeyRestoreWindowsAtStart, "0");
  // The value is the number of a choice, not of days: 2 stands for 7 * 86400 = 604800 seconds.
  Write("MAIN", kTerKeyAutoDeleteOldRqTime, "2");
  Write("MAIN", kTerKeyAskBeforeDeleteRq, "0");
  Write("MAIN", kTerKeyNewRqOnTop, "1");
  Write("MAIN", kTerKeySaleAreaOnTop, "1");
  // Colours may be written as a name or as a hexadecimal number after a dollar sign; both forms
  // are mixed here on purpose of coverage, and "$00123456" has to come back as 0x123456.
  Write("MAIN", kTerKeyEvenColor, "clYellow");
  Write("MAIN", kTerKeyOddColor, "$00123456");
  Write("MAIN", kTerKey1HourColor, "clLime");
  Write("MAIN", kTerKey2HourColor, "$000000AA");
  Write("MAIN", kTerKey4HourColor, "$00BB0000");
  Write("MAIN", kTerKey8HourColor, "clBlue");
  Write("MAIN", kTerKeyToolFilterWidth, "333");
  Write("GUIDE", kTerKeyOwnElements, "2:501,1:7");
  Write("GUIDE", kTerKeyHotElements, "16:4100");
  Write("GUIDE", kTerKeyHeight, "800");
  Write("GUIDE", kTerKeyWidth, "900");
  Write("GUIDE", kTerKeySpliterWidth, "250");
  // The value has an equals sign of its own. The key ends at the first one, so the entry must come
  // back as "BuyTree=ширина=120" with nothing cut off.
  Write("TREEOPTIONS", "BuyTree", QStringLiteral("ширина=120"));
  terminal.LoadProfile(false);

  TTarskTerminalOptions &o = Options();
  EXPECT_FALSE(o.ShowRestoreWindowsDialog);
  EXPECT_FALSE(o.RestoreWindowsAtStart);
  EXPECT_EQ(o.AutoDeleteAge, 604800);
  EXPECT_FALSE(o.AskBeforeDeleteRq);
  EXPECT_TRUE(o.NewRqOnTop);
  EXPECT_TRUE(o.SaleAreaOnTop());
  // The vector must hold exactly one true, so a load that told the view twice, or told it false
  // first, would fail.
  EXPECT_EQ(view.saleOnTop, std::vector<bool>{true});
  EXPECT_EQ(o.EvenColor, clYellow);
  EXPECT_EQ(o.OddColor, 0x123456u);
  EXPECT_EQ(o.Hour1Color, clLime);
  EXPECT_EQ(o.Hour2Color, 0xAAu);
  EXPECT_EQ(o.Hour4Color, 0xBB0000u);
  EXPECT_EQ(o.Hour8Color, clBlue);
  EXPECT_EQ(o.ToolFilterWidth, 333);
  EXPECT_EQ(o.OwnElements, QStringLiteral("2:501,1:7"));
  EXPECT_EQ(o.HotElements, QStringLiteral("16:4100"));
  EXPECT_EQ(o.Height, 800);
  EXPECT_EQ(o.Width, 900);
  EXPECT_EQ(o.SplitterWidth, 250);
  EXPECT_EQ(o.TreeOptions, QStringList(QStringLiteral("BuyTree=ширина=120")));

  // What the terminal saves, the next sign-in reads.
  o.Width = 1000;
  o.SplitterWidth = 300;
  o.OwnElements = QStringLiteral("2:502");
  o.ToolFilterWidth = 410;
  o.TreeOptions = QStringList{QStringLiteral("SaleTree=80"), QStringLiteral("BuyTree=90")};
  terminal.SaveProfile();
  // A second terminal on the same folder and user shares no memory with the first, so what it
  // reads must have gone through the file.
  TestTerminal next;
  next.Options().SetDataFolder(dir.path());
  next.SetUser(kUser);
  next.LoadProfile(false);
  const auto &n = dynamic_cast<TTarskTerminalOptions &>(next.Options());
  EXPECT_EQ(n.Width, 1000);
  // Height and HotElements were not changed before the save, and must survive it with the values
  // loaded earlier.
  EXPECT_EQ(n.Height, 800);
  EXPECT_EQ(n.SplitterWidth, 300);
  EXPECT_EQ(n.OwnElements, QStringLiteral("2:502"));
  EXPECT_EQ(n.HotElements, QStringLiteral("16:4100"));
  EXPECT_EQ(n.ToolFilterWidth, 410);
  // The entries were set as SaleTree, BuyTree and come back the other way round, so callers can't
  // count on their order. The new BuyTree value replaces the old one instead of adding a second
  // entry.
  EXPECT_EQ(n.TreeOptions, QStringList({QStringLiteral("BuyTree=90"), QStringLiteral("SaleTree=80")}));
  EXPECT_TRUE(n.NewRqOnTop);  // the MAIN keys are the options page's: saving keeps them
}

TEST_F(TerminalOptions, SizesKeepTheirMinimumsAndAgesTheirChoices) {
  // Each row writes one key and names the field it ends up in. A size below its minimum is raised:
  // a splitter of 150 becomes 200, while text that is no number gives the default 272. Age choice
  // 1 is 14 * 86400 = 1209600 seconds; choices outside the list, such as 5 or -1, give 0, which is
  // also what switching the deletion off gives.
  struct TCase {
    const char *section, *key, *value;
    std::function<int(const TTarskTerminalOptions &)> field;
    int expected;
  } cases[] = {
      {"GUIDE", kTerKeyHeight, "300", [](auto &o) { return o.Height; }, 500},
      {"GUIDE", kTerKeyWidth, "10", [](auto &o) { return o.Width; }, 700},
      {"GUIDE", kTerKeySpliterWidth, "150", [](auto &o) { return o.SplitterWidth; }, 200},
      {"GUIDE", kTerKeySpliterWidth, "wide", [](auto &o) { return o.SplitterWidth; }, 272},
      {"MAIN", kTerKeyAutoDeleteOldRqTime, "1", [](auto &o) { return o.AutoDeleteAge; }, 1209600},
      {"MAIN", kTerKeyAutoDeleteOldRqTime, "5", [](auto &o) { return o.AutoDeleteAge; }, 0},
      {"MAIN", kTerKeyAutoDeleteOldRqTime, "-1", [](auto &o) { return o.AutoDeleteAge; }, 0},
      {"MAIN", kTerKeyAutoDeleteOldRq, "0", [](auto &o) { return o.AutoDeleteAge; }, 0},
      {"MAIN", kTerKeyEvenColor, "no colour", [](auto &o) { return int(o.EvenColor); }, 15921906},
  };
  for (const TCase &c : cases) {
    // Starts each row from an empty profile. Otherwise the age choice "-1" would still be there in
    // the row after it, and would give the 0 expected from AutoDeleteOldRq by itself.
    QFile::remove(Profile());
    Write(c.section, c.key, QLatin1String(c.value));
    // The same terminal serves every row, so a load must also reset fields: after the row that
    // leaves 200 in SplitterWidth, "wide" has to bring back 272.
    terminal.LoadProfile(false);
    EXPECT_EQ(c.field(Options()), c.expected) << c.key << "=" << c.value;
  }
}

TEST_F(TerminalOptions, TheOptionsOnlyReadLeavesTheWindowKeysAndRepaints) {
  Write("GUIDE", kTerKeyWidth, "900");
  Write("MAIN", kTerKeyNewRqOnTop, "1");
  Write("MAIN", kTerKeyAutoDeleteOldRq, "0");
  int profileReads = 0;
  terminal.OnProfile = [&](TBaseTerminal *, TIniFile &, bool) { ++profileReads; };
  // With true the load takes the options page's keys and skips the window's: NewRqOnTop changes,
  // while the 900 written for Width is ignored and the field stays at 700.
  terminal.LoadProfile(true);
  EXPECT_TRUE(Options().NewRqOnTop);
  EXPECT_EQ(Options().Width, 700);
  EXPECT_EQ(Options().AutoDeleteAge, 0);  // as constructed: read only at sign-in
  EXPECT_EQ(profileReads, 0);
  // Row order and colours may have changed, so the view has to repaint, and just once for the
  // whole load.
  EXPECT_EQ(view.repaints, 1);
}

TEST_F(TerminalOptions, FilesLieInTheUsersFolderOfTheDataFolder) {
  // absolutePath() gives no trailing slash, whereas GetUserFolder() ends in one; the slash is
  // added here so that the parts below join up.
  const QString data = QDir(dir.path()).absolutePath() + u'/';
  EXPECT_EQ(Options().GetUserFolder(), data + QStringLiteral("501/"));
  EXPECT_EQ(Options().GetProfileFileName(), data + QStringLiteral("501/profile.ini"));
  // The options give the bare file name; the full path, with the user's folder in front, is the
  // bridge's.
  EXPECT_EQ(Options().GetDatabaseFileName(), QStringLiteral("tarskter.dat"));
  EXPECT_EQ(terminal.Bridge()->FileName(), data + QStringLiteral("501/tarskter.dat"));
  EXPECT_EQ(terminal.Bridge()->ScriptResource(), QStringLiteral("SQL_TER_TARSK"));
  EXPECT_EQ(Options().GetSectionPrefix(), QStringLiteral("TARSK_"));
  EXPECT_EQ(Options().GetInfoMenuSection(), QStringLiteral("TARSK_INFO_MENUITEMS"));

  // The demo user's folder is "DemoUser", and his profile is never written.
  terminal.SetUser(TBaseTerminal::kDemoUserId);
  EXPECT_EQ(Options().GetUserFolder(), data + QStringLiteral("DemoUser/"));
  EXPECT_EQ(terminal.Bridge()->FileName(), data + QStringLiteral("DemoUser/tarskter.dat"));
  terminal.SaveProfile();
  EXPECT_FALSE(QFile::exists(data + QStringLiteral("DemoUser/profile.ini")));
  EXPECT_FALSE(QFile::exists(data + QStringLiteral("10000")));
}

TEST(TerminalDataFolder, AProgramFolderThatCannotBeWrittenPutsTheFilesUnderTheDataFolder) {
  QTemporaryDir temp;
  const QString xdg = temp.filePath(QStringLiteral("xdg"));
  // Set before the terminal is built, so the data folder it falls back on lies in the temporary
  // folder and not in the home of whoever runs the tests.
  const ScopedEnv env("XDG_DATA_HOME", xdg.toUtf8());
  TestTerminal terminal;
  // A program folder this process may not write: one that is not there stands for it,
  // as a root-owned install folder would for a user.
  terminal.Options().SetProgramFolder(temp.filePath(QStringLiteral("missing/")));
  terminal.SetUser(kUser);
  EXPECT_EQ(terminal.Options().GetUserFolder(), xdg + QStringLiteral("/ovantcenter/501/"));
  // Nothing in this test creates the xdg folder, so the database can open only if the terminal
  // makes the missing folders on the way. The check below makes sense only after a successful
  // open, hence the ASSERT.
  ASSERT_TRUE(terminal.Bridge()->Open()) << terminal.Bridge()->LastError().toStdString();
  EXPECT_TRUE(QFile::exists(xdg + QStringLiteral("/ovantcenter/501/tarskter.dat")));
}

}  // namespace
