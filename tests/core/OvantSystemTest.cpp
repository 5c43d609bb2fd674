/*
 * Checks the general helpers of the base layer: command-line switches and the folders derived from
 * them, time conversion and date text, hex, the machine code and the scrambler built on it, number
 * and cell names, machine information and window stacking. Most helpers take their input as
 * arguments, so the tests pass in made-up argument lists, temporary folders, id files and a
 * simulated window stack. Where a helper reads the environment, ScopedEnv sets the variable for
 * the length of a block. Expected values are mostly literal, with round trips where two helpers
 * undo each other.
 */
#include <gtest/gtest.h>

#include "core/base/Exception.h"
#include "tests/core/TestEnv.h"
#include "core/base/UnitOvantSystem.h"
#include "core/base/WindowStack.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>

namespace {

// The space at the end is deliberate: the name must still match an argument such as "-DBPATH=/a".
const QString kDb = QStringLiteral("-DBPATH ");

struct SwitchCase {
  QStringList args;
  bool found;
  QString value;
};

TEST(CommandLine, SwitchValueTakesLastMatchCaseInsensitiveWithOptionalEquals) {
  // One equals sign after the name is optional and is not part of the value: "-DBPATH/data" gives
  // "/data", and "-DBPATH==" leaves "=". An empty value counts as not found.
  const std::vector<SwitchCase> cases = {
      {{"-DBPATH=/a", "-DBPATH=/b"}, true, "/b"},
      {{"-dbpath=/x/Y"}, true, "/x/Y"},
      {{"-DBPATH/data"}, true, "/data"},
      {{"-DBPATH=="}, true, "="},
      {{"-DBPATH="}, false, ""},
      {{"-DBPATH"}, false, ""},
      // An empty last occurrence hides the earlier ones.
      {{"-DBPATH=/a", "-DBPATH="}, false, ""},
      {{"-INIPATH=/a", "other"}, false, ""},
      {{}, false, ""},
  };
  QString value;
  EXPECT_FALSE(GetCommandLineSwitchValue({"-DBPATH="}, QStringLiteral("-DBPATH"), value));
  for (const SwitchCase &c : cases) {
    QString value = QStringLiteral("unchanged");
    EXPECT_EQ(GetCommandLineSwitchValue(c.args, kDb, value), c.found)
        << c.args.join(' ').toStdString();
    // When the switch occurs without a value, the result is false but the output is still emptied.
    // When it does not occur at all, the output is left unchecked.
    if (c.found || c.args.join(' ').contains("DBPATH", Qt::CaseInsensitive)) {
      EXPECT_EQ(value, c.value) << c.args.join(' ').toStdString();
    }
  }
}

TEST(CommandLine, HasSwitchComparesWholeArgumentWithoutCase) {
  // Blanks around the wanted name are ignored. Blanks inside the argument itself are not, as the
  // last check shows.
  EXPECT_TRUE(HasCommandLineSwitch({"x", "-supportmail"}, QStringLiteral(" -SUPPORTMAIL ")));
  EXPECT_FALSE(HasCommandLineSwitch({"-SUPPORTMAIL2"}, QStringLiteral("-SUPPORTMAIL")));
  EXPECT_FALSE(HasCommandLineSwitch({" -SUPPORTMAIL"}, QStringLiteral("-SUPPORTMAIL")));
}

class DataFolder : public ::testing::Test {
 protected:
  // Creates the folder and returns its path without a slash at the end, so the tests can see who
  // adds one.
  QString Dir(const QString &name) {
    const QString path = temp_.path() + '/' + name;
    QDir().mkpath(path);
    return path;
  }
  QString Missing() const { return temp_.path() + QStringLiteral("/missing"); }

  QTemporaryDir temp_;
};

TEST_F(DataFolder, ExistingDbPathWinsAndEndsInSlash) {
  const QString db = Dir("db");
  const QString program = Dir("program") + '/';
  EXPECT_EQ(GetDataFolder({"-DBPATH=" + db}, program), db + '/');
  EXPECT_EQ(GetDataFolder({"-DBPATH=" + db + '/'}, program), db + '/');
  // A value that is not an existing folder is ignored.
  EXPECT_EQ(GetDataFolder({"-DBPATH=" + Missing()}, program), program);
  EXPECT_EQ(GetDataFolder({"-DBPATH="}, program), program);
  EXPECT_EQ(GetDataFolder({"-DBPATH"}, program), program);
}

TEST_F(DataFolder, ProgramFolderThatCannotBeWrittenGivesXdgDataFolder) {
  const QString xdg = Dir("xdg");
  {
    // The block ends the life of this setting before the second half of the test sets its own.
    const ScopedEnv env("XDG_DATA_HOME", xdg.toUtf8());
    // A program folder that does not exist stands in for one that cannot be written.
    EXPECT_EQ(GetDataFolder({}, Missing() + '/'), xdg + QStringLiteral("/ovantcenter/"));
  }
  const QString home = Dir("home");
  const ScopedEnv homeEnv("HOME", home.toUtf8());
  // A relative XDG_DATA_HOME is not valid and falls back to the default under $HOME.
  const ScopedEnv env("XDG_DATA_HOME", "relative/path");
  EXPECT_EQ(GetDataFolder({}, Missing() + '/'),
            home + QStringLiteral("/.local/share/ovantcenter/"));
}

TEST_F(DataFolder, IniPathMovesOnlyTheSettingsFile) {
  const QString conf = Dir("conf");
  const QString program = Dir("program") + '/';
  EXPECT_EQ(GetIniFileName({"-INIPATH=" + conf}, program),
            conf + QStringLiteral("/ovant-center.ini"));
  EXPECT_EQ(GetIniFileName({"-INIPATH=" + Missing()}, program),
            program + QStringLiteral("ovant-center.ini"));
  const QString db = Dir("db");
  // Without -INIPATH the settings file lies in the data folder, so -DBPATH moves it too.
  EXPECT_EQ(GetIniFileName({"-DBPATH=" + db}, program), db + QStringLiteral("/ovant-center.ini"));
}

TEST(Paths, AddTrailingBackslashAppendsSlashOnce) {
  // An empty path stays empty. A slash added to it would name the root folder.
  EXPECT_EQ(AddTrailingBackslash(""), "");
  EXPECT_EQ(AddTrailingBackslash("/a"), "/a/");
  EXPECT_EQ(AddTrailingBackslash("/a/"), "/a/");
}

// A zone rule, an instant in UTC seconds and the wall-clock time that the zone shows at that
// instant.
struct ZoneCase {
  const char *zone;
  std::int64_t utc;
  const char *local;
};

// Half-hour zones and both hemispheres' daylight saving, each converted by the rules that
// hold at that instant and to the second.
TEST(TimeZone, ConversionsFollowTheZoneRulesOfEachInstant) {
  // POSIX zone strings count westward, so "IST-5:30" is 5:30 ahead of UTC: 1689422400 is 12:00 UTC
  // and shows as 17:30. The two EST5EDT rows differ by daylight saving, 12:00 UTC being 07:00 in
  // January and 08:00 in July.
  const ZoneCase cases[] = {
      {"IST-5:30", 1689422400, "2023-07-15 17:30:00"},
      {"EST5EDT,M3.2.0,M11.1.0", 1673784000, "2023-01-15 07:00:00"},
      {"EST5EDT,M3.2.0,M11.1.0", 1689422400, "2023-07-15 08:00:00"},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1673784000, "2023-01-15 23:00:00"},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1689422400, "2023-07-15 22:00:00"},
      {"NPT-5:45", 1689422407, "2023-07-15 17:45:07"},
  };
  const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
  for (const ZoneCase &c : cases) {
    // Must be set before the local times below are parsed, because they are read in the zone in
    // force at that moment.
    const ScopedEnv tz("TZ", c.zone);
    const QDateTime local = UtcSecondsToLocalDateTime(static_cast<std::uint32_t>(c.utc));
    EXPECT_EQ(local.toString(format), QString::fromLatin1(c.local)) << c.zone;
    // Builds the wall-clock time counted as if it were UTC by adding the zone offset back. For the
    // first row that is 1689422400 + 19800 = 1689442200.
    const std::int64_t localSeconds =
        QDateTime::fromString(QString::fromLatin1(c.local), format).toSecsSinceEpoch() +
        QDateTime::fromString(QString::fromLatin1(c.local), format).offsetFromUtc();
    EXPECT_EQ(LocalSecondsToUtcSeconds(localSeconds), c.utc) << c.zone;
    EXPECT_EQ(
        LocalDateTimeToUtcSeconds(QDateTime::fromString(QString::fromLatin1(c.local), format)),
        c.utc)
        << c.zone;
  }
}

TEST(TimeZone, BiasIsExactForHalfHourZones) {
  const ScopedEnv tz("TZ", "IST-5:30");
  // The bias is UTC minus local time as a fraction of a day, so a zone ahead of UTC gives a
  // negative number.
  EXPECT_DOUBLE_EQ(ReadTimeZoneBias(), -5.5 / 24);
}

TEST(TimeZone, LocalDateTimeRoundsToTheNearestSecond) {
  const ScopedEnv tz("TZ", "UTC0");
  const QDate day(2023, 7, 15);
  // 499 ms fall back to the full second and 500 ms move on to the next.
  EXPECT_EQ(LocalDateTimeToUtcSeconds(QDateTime(day, QTime(12, 0, 0, 499))), 1689422400);
  EXPECT_EQ(LocalDateTimeToUtcSeconds(QDateTime(day, QTime(12, 0, 0, 500))), 1689422401);
}

TEST(RelativeDate, ByCalendarDaysOfTheLocalClock) {
  const QDateTime now(QDate(2024, 6, 10), QTime(12, 0));
  // Today shows the time alone, yesterday a word and the time, an earlier day of this year the day
  // and month, and an earlier year a two-digit year as well.
  EXPECT_EQ(FormatRelativeDateTime(QDateTime(QDate(2024, 6, 10), QTime(8, 5)), now), "08:05");
  EXPECT_EQ(FormatRelativeDateTime(QDateTime(QDate(2024, 6, 9), QTime(23, 59)), now),
            QStringLiteral("Вчера 23:59"));
  EXPECT_EQ(FormatRelativeDateTime(QDateTime(QDate(2024, 2, 3), QTime(7, 8)), now), "03.02  07:08");
  EXPECT_EQ(FormatRelativeDateTime(QDateTime(QDate(2023, 11, 20), QTime(13, 45)), now),
            "20.11.23  13:45");
  // Ten minutes into the new year, 31 December is still yesterday: that rule comes before the one
  // for a different year.
  const QDateTime newYear(QDate(2024, 1, 1), QTime(0, 10));
  EXPECT_EQ(FormatRelativeDateTime(QDateTime(QDate(2023, 12, 31), QTime(18, 0)), newYear),
            QStringLiteral("Вчера 18:00"));
}

TEST(Hex, RoundTripsEveryByteAndReportsABadPair) {
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
  const QString hex = StrToHex(all);
  EXPECT_TRUE(hex.startsWith("000102") && hex.endsWith("FDFEFF"));
  QByteArray back;
  ASSERT_TRUE(HexToStr(hex, back));
  EXPECT_EQ(back, all);
  // A single digit left at the end is ignored: 41 gives "A" and the last 4 is dropped.
  EXPECT_TRUE(HexToStr("414", back));
  EXPECT_EQ(back, "A");
  EXPECT_TRUE(HexToStr("fF", back));
  EXPECT_EQ(back, "\xFF");
  EXPECT_FALSE(HexToStr("4G", back));
  // The output held a byte from the call before, so being empty shows that a failure clears it.
  EXPECT_TRUE(back.isEmpty());
  EXPECT_FALSE(HexToStr("41 2", back));
}

class MachineCode : public ::testing::Test {
 protected:
  QString IdFile(const QByteArray &content) {
    // The same path is rewritten on every call. The file is closed, and so flushed, when the
    // function returns, before the caller reads it.
    const QString path = temp_.filePath("machine-id");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    return path;
  }
  QTemporaryDir temp_;
};

TEST_F(MachineCode, SixteenDigitsFromTheMachineIdTwice) {
  QByteArray code;
  ComputeMachineCode(code, IdFile("3d1219c7c4c5404aaa1f6d2a48adfda4\n"));
  ASSERT_EQ(code.size(), 32);
  // The code is 16 digits written twice, 32 characters in all.
  EXPECT_EQ(code.left(16), code.mid(16));
  for (const char c : code) EXPECT_TRUE(c >= '0' && c <= '9');
  QByteArray again;
  ComputeMachineCode(again, IdFile("3d1219c7c4c5404aaa1f6d2a48adfda4\n"));
  EXPECT_EQ(again, code);
  // The id differs in its last digit alone, and that must be enough to change the code.
  ComputeMachineCode(again, IdFile("3d1219c7c4c5404aaa1f6d2a48adfda5\n"));
  EXPECT_NE(again, code);
}

TEST_F(MachineCode, UnreadableIdRaisesWithTheErrorCode) {
  QByteArray code;
  // Returns the text of the raised exception. If nothing is raised it returns an empty string,
  // which matches none of the expected messages.
  const auto messageOf = [&](const QString &file) {
    try {
      ComputeMachineCode(code, file);
    } catch (const Exception &e) {
      return e.Message();
    }
    return QString();
  };
  const QString prefix = QStringLiteral("Не удалось получить информацию. Ошибка ");
  // A file that cannot be opened reports the system's error number. A readable file whose content
  // is not an id, by its length or by letters that are not hex digits, reports -1.
  EXPECT_EQ(messageOf(temp_.filePath("none")), prefix + QString::number(ENOENT));
  EXPECT_EQ(messageOf(IdFile("not an id")), prefix + "-1");
  EXPECT_EQ(messageOf(IdFile("zz1219c7c4c5404aaa1f6d2a48adfda4")), prefix + "-1");
}

TEST(Scrambler, TwiceGivesTheDataPaddedToThirtyTwoBytes) {
  const QByteArray code = "12345678901234561234567890123456";
  const QByteArray data = "secret1234";
  const QByteArray once = XorWithMachineCode({}, data, code);
  EXPECT_EQ(once.size(), 32);
  EXPECT_NE(once.left(10), data);
  // XOR with the same code undoes itself. The 10 bytes were filled up to 32, so 22 zero bytes
  // remain behind the data.
  EXPECT_EQ(XorWithMachineCode({}, once, code), data + QByteArray(22, '\0'));
  // Data longer than 32 bytes is neither cut nor padded: all 40 bytes come back.
  const QByteArray longer(40, 'x');
  EXPECT_EQ(XorWithMachineCode({}, XorWithMachineCode({}, longer, code), code), longer);
}

TEST(FolderAccess, WritesAndReadsAFreshFileAndLeavesNothing) {
  QTemporaryDir temp;
  QString message;
  EXPECT_TRUE(TestFolderAccess(temp.path() + '/', message));
  // The probe file must have been removed again.
  EXPECT_TRUE(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
  EXPECT_FALSE(TestFolderAccess(temp.path() + QStringLiteral("/missing/"), message));
  EXPECT_EQ(message, QStringLiteral("У Вас нет прав на запись в файл"));
}

TEST(Numbers, GroupDigitsKeepsTheFraction) {
  // The expected texts need the Russian locale, where the comma separates the fraction. Digits
  // after it are not grouped.
  const ScopedRussianLocale russian;
  EXPECT_EQ(GroupDigits("999", 3), "999");
  EXPECT_EQ(GroupDigits("1000", 3), "1 000");
  EXPECT_EQ(GroupDigits("1234567,5", 3), "1 234 567,5");
  // The sign does not count as a digit, so no separator follows it before a full group of three.
  EXPECT_EQ(GroupDigits("-123456", 3), "-123 456");
  EXPECT_EQ(GroupDigits("", 3), "");
}

TEST(CellName, LettersAndDigitsBothWays) {
  // Letters count from A = 1 without a zero: Z is 26, AA is 27, ZZ is 26 * 26 + 26 = 702 and AAA
  // is 703. Number 0 gives no letters.
  EXPECT_EQ(GetCellName(27, 5), "AA5");
  EXPECT_EQ(GetCellName(26, 1), "Z1");
  EXPECT_EQ(GetCellName(702, 3), "ZZ3");
  EXPECT_EQ(GetCellName(703, 3), "AAA3");
  EXPECT_EQ(GetCellName(0, 12), "12");
  struct Parsed {
    QString text;
    int a;
    int n;
  };
  // AB is 1 * 26 + 2 = 28. A leading foreign character is skipped and a trailing one ignored. A
  // part that is too large for an int becomes 0 without spoiling the other: the long row of Z
  // keeps its 1, and the long row of 9 keeps its A.
  const Parsed cases[] = {
      {"AA5", 27, 5}, {"123", 0, 123}, {QStringLiteral("№B7x"), 2, 7}, {"", 0, 0},
      {"AB", 28, 0},  {"aa5", 0, 0},   {"ZZZZZZZZZZZZZZ1", 0, 1},      {"A99999999999", 1, 0},
  };
  for (const Parsed &c : cases) {
    // Starting from -1 shows that both outputs are written, even for empty text.
    int a = -1;
    int n = -1;
    ParseCellName(c.text, a, n);
    EXPECT_EQ(a, c.a) << c.text.toStdString();
    EXPECT_EQ(n, c.n) << c.text.toStdString();
  }
  // Starts at 0 to include the name without letters and goes past 703, where names grow to three
  // letters.
  for (int a = 0; a < 2000; ++a) {
    int pa = -1;
    int pn = -1;
    ParseCellName(GetCellName(a, 42), pa, pn);
    ASSERT_EQ(pa, a);
    ASSERT_EQ(pn, 42);
  }
}

TEST(Machine, VersionOnlyForTheProgramFileAndInfoLine) {
  EXPECT_EQ(GetFileVersionText(QStringLiteral("/no/such/file")), "v.0.0.0.0");
  EXPECT_EQ(GetFileVersionText(QStringLiteral("/bin/sh")), "v.0.0.0.0");
  // Relies on the test program being called core_tests and running from its own folder. Another
  // name would give zeros.
  EXPECT_NE(GetFileVersionText(GetProgramFolder() + "core_tests"), "v.0.0.0.0");
  const QString info = GetSystemInfoText();
  EXPECT_TRUE(info.contains("; SPack: ")) << info.toStdString();
  // The pattern is tied to the end of the line, so nothing may follow the quoted text, which must
  // not be empty.
  EXPECT_TRUE(info.contains(QRegularExpression("; \\d+ RAM; MAP=\"[^\"]+\"$")))
      << info.toStdString();
}

TEST(Machine, VolumeSerialOfAFileSystem) {
  QString serial;
  EXPECT_EQ(GetVolumeSerialText(QStringLiteral("/"), serial), 0);
  bool ok = false;
  // The serial is text that must read as an unsigned decimal number. The return value is 0 or the
  // system's error number.
  serial.toUInt(&ok);
  EXPECT_TRUE(ok) << serial.toStdString();
  EXPECT_EQ(GetVolumeSerialText(QStringLiteral("/no/such/root"), serial), ENOENT);
}

TEST(Market, KindsAndSites) {
  EXPECT_EQ(GetProductKindList(), "tarsk");
  EXPECT_EQ(GetProductSiteUrl(""), GetProductSiteUrl("tarsk"));
  EXPECT_EQ(GetProductSiteUrl("TARSK"), GetProductSiteUrl("tarsk"));
  EXPECT_EQ(GetProductSiteUrl("bill"), GetProductSiteUrl("repo"));
  EXPECT_NE(GetProductSiteUrl("bond"), GetProductSiteUrl("tarsk"));
  // The comma is put in when something already stands before it.
  EXPECT_EQ(AppendCommaItem("", "a"), "a");
  EXPECT_EQ(AppendCommaItem("a", "b"), "a,b");
}

// Windows 1 (bottom) .. 4 (top); 4 is in front and has the focus.
class FakeWindowStack : public TWindowStack {
 public:
  struct Window {
    QRect rect;
    bool visible = true;
  };
  // The map is sorted by handle, so the handle also gives the place in the stack.
  std::map<TWindowHandle, Window> windows;
  TWindowHandle foreground = 0;

  TWindowHandle ForegroundWindow() const override { return foreground; }
  bool WindowExists(TWindowHandle w) const override { return windows.count(w) != 0; }
  // at() throws for an unknown handle, while WindowRect answers with an empty rectangle.
  bool WindowVisible(TWindowHandle w) const override { return windows.at(w).visible; }
  QRect WindowRect(TWindowHandle w) const override {
    return WindowExists(w) ? windows.at(w).rect : QRect();
  }
  std::vector<TWindowHandle> WindowsAbove(TWindowHandle w) const override {
    std::vector<TWindowHandle> above;
    // Walks down from the top and puts each handle in front, so the result runs from bottom to
    // top: for window 1 it is 2, 3, 4. An unknown handle gets the whole stack.
    for (auto it = windows.rbegin(); it != windows.rend() && it->first != w; ++it) {
      above.insert(above.begin(), it->first);
    }
    return above;
  }
};

TEST(WindowStacking, OverlapAndObscuredPoint) {
  FakeWindowStack stack;
  stack.windows[1] = {QRect(0, 0, 100, 100)};
  stack.windows[2] = {QRect(50, 50, 100, 100), false};  // hidden
  stack.windows[3] = {QRect(300, 300, 10, 10)};         // elsewhere
  stack.windows[4] = {QRect(80, 0, 100, 20)};
  stack.foreground = 4;
  // Window 2 overlaps window 1 but is hidden, and 3 lies elsewhere. Window 4 covers x 80 to 99 and
  // y 0 to 19 of it.
  EXPECT_EQ(FindOverlappingWindowAbove(stack, 1), 4u);
  EXPECT_TRUE(IsWindowObscured(stack, 1));
  EXPECT_FALSE(IsWindowObscured(stack, 3));
  EXPECT_EQ(FindOverlappingWindowAbove(stack, 4), 0u);
  EXPECT_FALSE(IsWindowObscured(stack, 4));
  // With a point, true means the point is on a visible part of the window.
  EXPECT_TRUE(IsWindowObscured(stack, 1, QPoint(10, 10)));
  EXPECT_TRUE(IsWindowObscured(stack, 1, QPoint(60, 60)));  // under the hidden window only
  // The point lies in window 1 and also under window 4. The next one, (200, 200), lies outside
  // window 1 altogether.
  EXPECT_FALSE(IsWindowObscured(stack, 1, QPoint(90, 10)));
  EXPECT_FALSE(IsWindowObscured(stack, 1, QPoint(200, 200)));
  // The window in front counts as uncovered, even though the simulated stack still lists window 4
  // above it.
  stack.foreground = 1;
  EXPECT_FALSE(IsWindowObscured(stack, 1));
  EXPECT_EQ(FindOverlappingWindowAbove(stack, 1), 0u);
  TNullWindowStack none;
  EXPECT_EQ(FindOverlappingWindowAbove(none, 7), 0u);
}

}  // namespace
