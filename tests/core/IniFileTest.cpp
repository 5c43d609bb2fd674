/*
 * Checks TIniFile against hand-written, damaged and differently encoded files, and then the
 * counted settings instance that AcquireIniFile, ReleaseIniFile and TIniFileHolder share. Reading
 * tests use the fixture directly, while writing tests work on temporary files and mostly compare
 * the whole content, so a change to a neighbouring line shows up as well. The settings path is
 * global to the process and is picked up when a new instance is made. SettingsFile therefore has
 * to drop the instance and clear the path after each test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <functional>
#include <stdexcept>

#include "core/SDK/IniFiles.h"
#include "tests/core/QtPrinters.h"
#include "core/SDK/UnitIniFile.h"
#include "core/base/UnitStrUtils.h"

namespace {

const QString kFixture = QStringLiteral(OVANT_TEST_DATA_DIR "/profile-1251.ini");

// An unreadable file and an empty one both give an empty array, so callers that need content must
// check for it.
QByteArray ReadBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The assertion ends only this helper, so a test goes on after a failed open and fails later on
// the content.
void WriteBytes(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A copy of the hand-written fixture in a temporary folder, for the tests that write.
class IniFileCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath("profile.ini");
    original_ = ReadBytes(kFixture);
    // Without this check a missing fixture would make the tests run on an empty file.
    ASSERT_FALSE(original_.isEmpty());
    WriteBytes(path_, original_);
  }
  // Decoded from code page 1251, so that the tests can compare with Unicode literals.
  QString Text() const { return AnsiToWide1251(ReadBytes(path_)); }
  QString Original() const { return AnsiToWide1251(original_); }

  QTemporaryDir dir_;
  QString path_;
  QByteArray original_;
};

// The default "<default>" tells a key that was not found from one with an empty value. Quotes are
// dropped only as a matching pair around the whole value, and the blanks inside them stay. A value
// that opens with one kind of quote and closes with another is returned as written.
TEST(IniFile, HandWrittenFileReadsAsTheProfileFunctionsReadIt) {
  const TIniFile ini(kFixture);
  struct Case {
    QString section, key, value;
  } const cases[] = {
      {"OPTIONS", "showsmiles", "1"},  // names in any case; the first of two equal sections
      {"Options", "Width", "640"},     // blanks around key and value dropped
      {"Options", "Caption", QStringLiteral(u"  Окно  ")},  // one pair of quotes stripped
      {"Options", "Single", QStringLiteral(u"Юг")},
      {"Options", "Mixed", QStringLiteral(u"\"не закрыто'")},
      {"Options", QStringLiteral(u"ЦВЕТ"), QStringLiteral(u"Красный")},
      {"Options", "NoEquals", "<default>"},
      {"Options", "Absent", "<default>"},
      {QStringLiteral(u"окно СООБЩЕНИЙ"), QStringLiteral(u"КЛЮЧ"), QStringLiteral(u"значение")},
      {QStringLiteral(u"Окно сообщений"), QStringLiteral(u"; комментарий внутри"), "<default>"},
      {QStringLiteral(u"Пустая"), "Left", "<default>"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.value) << c.key.toStdString();
  }

  EXPECT_EQ(ini.ReadInteger("Options", "Width", -1), 640);
  EXPECT_EQ(ini.ReadInteger("Options", "Hex", -1), 31);
  EXPECT_EQ(ini.ReadInteger("Options", "Dollar", -1), 32);
  // "Word" does not hold a number, so both the integer and the boolean read fall back to the
  // caller's default.
  EXPECT_EQ(ini.ReadInteger("Options", "Word", -1), -1);
  EXPECT_TRUE(ini.ReadBool("Options", "ShowSmiles", false));
  EXPECT_TRUE(ini.ReadBool("Options", "Word", true));

  // A section without keys does not count as existing, although ReadSections below still lists its
  // header.
  EXPECT_FALSE(ini.SectionExists(QStringLiteral(u"Пустая")));
  EXPECT_TRUE(ini.SectionExists(QStringLiteral(u"окно сообщений")));
  // The comment line in this section is not reported as a key.
  EXPECT_EQ(ini.ReadSection(QStringLiteral(u"Окно сообщений")),
            QStringList({"Left", QStringLiteral(u"ключ")}));
  // Headers come in file order and are not merged: "Options" and "options" are both listed, while
  // lookups by name use the first.
  EXPECT_EQ(ini.ReadSections(), QStringList({"Options", QStringLiteral(u"Пустая"),
                                             QStringLiteral(u"Окно сообщений"), "options"}));
  EXPECT_TRUE(ini.ReadSectionValues("options").contains(QStringLiteral(u"Caption=  Окно  ")));
  // A key without an equals sign exists, yet reading it gives the default, as the table above
  // shows.
  EXPECT_TRUE(ini.ValueExists("options", "noequals"));
  // As written: the quotes stay.
  EXPECT_EQ(ini.ReadRawString("Options", "Caption", "d"), QStringLiteral(u"\"  Окно  \""));
  EXPECT_EQ(ini.ReadRawString("Options", "Width", "d"), "640");
  EXPECT_EQ(ini.ReadRawString("Options", "NoEquals", "d"), "d");

  // A missing file is no error for reading; it behaves like an empty one.
  const TIniFile missing(QStringLiteral("/nonexistent/profile.ini"));
  EXPECT_EQ(missing.ReadString("Options", "Width", "d"), "d");
  EXPECT_TRUE(missing.ReadSections().isEmpty());
}

// An existing key is replaced in its place: it keeps the file's spelling "Width" although the
// caller passed "WIDTH", and loses the blanks around it. A new key goes after the last key of its
// section, or right after the header if there is none. A new section goes to the end of the file.
TEST_F(IniFileCopy, WritesChangeOnlyTheirOwnLines) {
  TIniFile ini(path_);
  ini.WriteString("options", "WIDTH", "800");
  ini.WriteString(QStringLiteral(u"окно сообщений"), "Top", "20");
  ini.WriteString(QStringLiteral(u"Новая"), QStringLiteral(u"Ключ"), QStringLiteral(u"да"));
  ini.WriteBool(QStringLiteral(u"Пустая"), "Flag", true);

  // The expected text is derived from the original by the same edits, so everything else must
  // match exactly. QString::replace changes every occurrence, so a pattern used here has to be
  // unique in the fixture.
  QString expected = Original();
  expected.replace("  Width = 640  \r\n", "Width=800\r\n");
  expected.replace(QStringLiteral(u"[Пустая]\r\n"), QStringLiteral(u"[Пустая]\r\nFlag=1\r\n"));
  // The new key lands before the blank line that separates this section from the next.
  expected.replace(QStringLiteral(u"ключ=значение\r\n"),
                   QStringLiteral(u"ключ=значение\r\nTop=20\r\n"));
  expected += QStringLiteral(u"\r\n[Новая]\r\nКлюч=да\r\n");
  EXPECT_EQ(Text(), expected);
  EXPECT_EQ(ini.ReadInteger("Options", "Width", 0), 800);
}

TEST_F(IniFileCopy, InnerQuotesAreWrittenAndReadAsTheyStand) {
  TIniFile ini(path_);
  // The value ends with a quote but does not begin with one, so there is no enclosing pair to
  // strip on reading.
  const QString said = QStringLiteral(u"Он сказал \"x\"");
  ini.WriteString("Options", "Said", said);
  EXPECT_TRUE(Text().contains(QStringLiteral(u"Said=Он сказал \"x\"\r\n")));
  EXPECT_EQ(ini.ReadString("Options", "Said", ""), said);
  EXPECT_EQ(ini.ReadRawString("Options", "Said", ""), said);
}

TEST_F(IniFileCopy, EraseSectionAndDeleteKeyLeaveTheRest) {
  TIniFile ini(path_);
  // The line has no equals sign, but it can be deleted by its name all the same.
  ini.DeleteKey("OPTIONS", "noequals");
  // Deleting a key that is not there changes nothing and raises no error.
  ini.DeleteKey("Options", "Absent");
  ini.EraseSection(QStringLiteral(u"окно сообщений"));

  QString expected = Original();
  expected.remove("NoEquals\r\n");
  // Erasing a section takes its header, comment, keys and the blank line after them.
  expected.remove(
      QStringLiteral(u"[Окно сообщений]\r\n; комментарий внутри\r\nLeft=10\r\n"
                     u"ключ=значение\r\n\r\n"));
  EXPECT_EQ(Text(), expected);
}

TEST_F(IniFileCopy, FailedWritesThrowAndLoseNothing) {
  TIniFile ini(path_);
  // A line break in a value or section name would turn one entry into several lines, here a new
  // section with a key of its own. Such a write is refused, and the file stays the same byte for
  // byte.
  EXPECT_THROW(ini.WriteString("Options", "Evil", "x\r\n[Injected]\r\ny=1"), EIniFileException);
  EXPECT_THROW(ini.WriteString("Options\n[x]", "k", "v"), EIniFileException);
  EXPECT_EQ(ReadBytes(path_), original_);

  // Constructing the object succeeds; only the write reports that the folder is missing.
  TIniFile nowhere(dir_.filePath("no-such-folder/profile.ini"));
  try {
    nowhere.WriteString("Options", "k", "v");
    FAIL() << "write into a missing folder reported no error";
  } catch (const EIniFileException &e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Не удалось записать файл настроек"));
  }
  EXPECT_THROW(TIniFile(QString()).WriteString("Options", "k", "v"), EIniFileException);
}

// A new file gets CRLF line ends, while an existing file keeps the kind it already uses.
TEST(IniFile, NewFilesAndTheirLineEnds) {
  QTemporaryDir dir;
  const QString fresh = dir.filePath("new.ini");
  TIniFile(fresh).WriteInteger("Main", "Count", -5);
  EXPECT_EQ(ReadBytes(fresh), "[Main]\r\nCount=-5\r\n");

  const QString unix = dir.filePath("lf.ini");
  // The last line has no line end, so one must be added before "y=2"; otherwise the result would
  // be "x=1y=2".
  WriteBytes(unix, "[a]\nx=1");
  TIniFile(unix).WriteString("a", "y", "2");
  TIniFile(unix).WriteString("b", "z", "3");
  EXPECT_EQ(ReadBytes(unix), "[a]\nx=1\ny=2\n\n[b]\nz=3\n");
}

// Writes the byte order mark and then each 16-bit unit in the chosen order. For example U+0442
// becomes 42 04 in little-endian and 04 42 in big-endian.
QByteArray Utf16(const QString &text, bool littleEndian) {
  QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
  for (const QChar c : text) {
    const char lo = static_cast<char>(c.unicode() & 0xFF), hi = static_cast<char>(c.unicode() >> 8);
    bytes.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
  }
  return bytes;
}

// Files an editor or a torn write left: each reads as the text it holds, and a write
// changes only its own line, keeps the file's encoding and drops nothing it did not read.
TEST(IniFile, ByteOrderMarksAndNulPaddingStillReadAndWriteBack) {
  const QString body =
      QStringLiteral(u"[Ovant_Servers]\r\nServer_1_Host=127.0.0.1\r\n[U-1]\r\nULast=трейдер\r\n");
  QByteArray padded = WideToAnsi1251(body);
  // The length is passed explicitly, two NULs plus five letters, because a QByteArray built from a
  // bare C string would stop at the first NUL.
  padded.replace("ULast", QByteArray("\0\0ULast", 7));
  padded.replace("трейдер\r\n",
                 WideToAnsi1251(QStringLiteral(u"трейдер")) + QByteArray("\0\0\0\r\n", 5));
  padded.append(QByteArray(6, '\0'));
  struct Case {
    const char *name;
    QByteArray bytes;
    std::function<QByteArray(const QString &)> encode;  // the whole file's text as written
  } const cases[] = {
      {"utf-8 mark", "\xEF\xBB\xBF" + body.toUtf8(),
       [](const QString &t) { return "\xEF\xBB\xBF" + t.toUtf8(); }},
      {"utf-16le", Utf16(body, true), [](const QString &t) { return Utf16(t, true); }},
      {"utf-16be", Utf16(body, false), [](const QString &t) { return Utf16(t, false); }},
      {"nul padding", padded, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath("ovant-center.ini");
    WriteBytes(path, c.bytes);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Ovant_Servers", "Server_1_Host", "<none>"), "127.0.0.1");
    EXPECT_EQ(ini.ReadString("U-1", "ULast", "<none>"), QStringLiteral(u"трейдер"));
    EXPECT_EQ(ini.ReadSections(), QStringList({"Ovant_Servers", "U-1"}));

    // "ULast" is a prefix of the new key, so the two reads that follow also show that names are
    // compared whole.
    ini.WriteString("U-1", "ULastID", "7");
    EXPECT_EQ(ini.ReadString("U-1", "ULast", "<none>"), QStringLiteral(u"трейдер"));
    EXPECT_EQ(ini.ReadString("U-1", "ULastID", "<none>"), "7");
    if (c.encode) {
      // Compared as hex, so that a failure prints readable bytes even for UTF-16 and NULs.
      EXPECT_EQ(ReadBytes(path).toHex().toStdString(),
                c.encode(body + QStringLiteral("ULastID=7\r\n")).toHex().toStdString());
    } else {
      // Every byte of the lines it did not change is still there, the padding included.
      QByteArray expected = padded;
      // The new line belongs after the last text line and before the trailing padding. Searching
      // for six NULs finds that tail, since the run before "ULast" has only two.
      expected.insert(padded.indexOf(QByteArray(6, '\0')), "ULastID=7\r\n");
      EXPECT_EQ(ReadBytes(path).toHex().toStdString(), expected.toHex().toStdString());
    }
  }
}

// A mark the rest of the file does not bear out (the fuzzer's finds): two bytes of a
// UTF-16 mark before an odd number of bytes, a UTF-8 mark before 1251 text. Nothing of
// the file is lost when a section is added.
TEST(IniFile, AFalseByteOrderMarkKeepsEveryByte) {
  // The first sample is 25 bytes long, which leaves 23 after the two-byte mark, and that cannot be
  // whole UTF-16 units. In the second, 0xEA cannot follow 0xCE in UTF-8. The third begins with the
  // mark twice, and both copies must survive.
  for (const QByteArray &bytes :
       {QByteArray("\xFE\xFF" "ptions]\r\nShowSmiles=1\r\n", 25),
        QByteArray("\xEF\xBB\xBF[a]\r\nCaption=\xCE\xEA\xED\xEE\r\n"),
        QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF=1\n")}) {
    SCOPED_TRACE(bytes.toHex().toStdString());
    QTemporaryDir dir;
    const QString path = dir.filePath("ovant-center.ini");
    WriteBytes(path, bytes);
    TIniFile ini(path);
    ini.WriteString("New", "Key", "Value");
    // The old content has to remain as an untouched prefix, with the new section only added behind
    // it.
    EXPECT_TRUE(ReadBytes(path).startsWith(bytes)) << ReadBytes(path).toHex().toStdString();
    EXPECT_EQ(ini.ReadString("New", "Key", QString()), "Value");
  }
}

// Starts each test with the settings path in folder 10001; folder 10002 is there for the test that
// switches paths.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir(dir_.path()).mkpath("10001") && QDir(dir_.path()).mkpath("10002"));
    SetSettingsFilePath(dir_.filePath("10001/profile.ini"));
  }
  // Also cleans up after a test that stopped early and left references behind. The loop condition
  // itself takes a reference, so a count above one means a leftover: one release returns the
  // loop's own reference, the other the leftover. With one leftover the count goes from 2 to 0,
  // the next check makes a new instance with count 1, and the release after the loop drops it.
  void TearDown() override {
    while (AcquireIniFile()->RefCount() > 1) {
      ReleaseIniFile();
      ReleaseIniFile();
    }
    ReleaseIniFile();
    // Cleared last, after the instance is gone, so that the next test does not inherit a path into
    // a deleted folder.
    SetSettingsFilePath(QString());
  }
  QTemporaryDir dir_;
};

// Values set without a section must be found under "Options" in any letter case, and the other way
// round. The same key in "Main" is a separate value.
TEST_F(SettingsFile, EmptySectionIsOptionsForEveryType) {
  TIniFileHolder ini;
  ini->SetString("s", "text");
  ini->SetInteger("i", 42);
  ini->SetBool("b", true);
  EXPECT_EQ(ini->ReadString("Options", "s", ""), "text");
  EXPECT_EQ(ini->ReadInteger("options", "i", 0), 42);
  EXPECT_TRUE(ini->ReadBool("OPTIONS", "b", false));
  ini->WriteInteger("Options", "i", 7);
  EXPECT_EQ(ini->GetInteger("i", 0), 7);
  EXPECT_EQ(ini->GetString("s", ""), "text");
  ini->SetString("s", "other", "Main");
  EXPECT_EQ(ini->GetString("s", "", "Main"), "other");
  EXPECT_EQ(ini->GetString("s", ""), "text");
  ini->SetString("q", "\"quoted\"");
  // The raw read shows that the quotes reached the file; the empty section name stands for
  // "Options" here too.
  EXPECT_EQ(ini->ReadRawString("", "q", ""), "\"quoted\"");
  EXPECT_EQ(ini->DefaultSection(), "Options");
}

// A new path does not move an instance that is still held. Only after the last release does the
// next AcquireIniFile make one for the new file.
TEST_F(SettingsFile, SharedInstanceIsCountedAndFollowsThePath) {
  ReleaseIniFile();  // without an instance: nothing happens
  TIniFileEx *first = AcquireIniFile();
  EXPECT_EQ(AcquireIniFile(), first);
  ReleaseIniFile();
  EXPECT_EQ(first->RefCount(), 1);
  EXPECT_EQ(first->FileName(), SettingsFilePath());

  const QString next = dir_.filePath("10002/profile.ini");
  SetSettingsFilePath(next);
  EXPECT_EQ(AcquireIniFile()->FileName(), dir_.filePath("10001/profile.ini"));  // still held
  ReleaseIniFile();
  // The count went to 2 with the call above, so this second release drops the last reference, and
  // "first" must not be used from here on.
  ReleaseIniFile();
  EXPECT_EQ(AcquireIniFile()->FileName(), next);
  ReleaseIniFile();

  // The name is resolved against the folder of the current settings file; an empty name gives the
  // settings file itself.
  EXPECT_EQ(GetSettingsRelativePath("history.mdb"), dir_.filePath("10002/history.mdb"));
  EXPECT_EQ(GetSettingsRelativePath(""), next);
}

TEST_F(SettingsFile, ObjectSettingsGoThroughTheRegisteredHandler) {
  QObject known;
  known.setObjectName("FormKnown");
  QObject other;
  TIniFileHolder ini;

  // With no handler installed the call throws and names the object's class, so lost settings do
  // not go unnoticed.
  try {
    ini->StoreObjectSettings(&known, "");
    FAIL() << "no handler, no error";
  } catch (const std::logic_error &e) {
    EXPECT_STREQ(e.what(), "TIniFileEx.StoreObjectSettings failed QObject");
  }

  struct KnowsOneForm : TObjectSettingsStore {
    bool StoreOrRestore(QObject *component, const QString &section, bool store) override {
      // Returning false means the object is not handled here, and the caller then treats it like
      // an object without a handler.
      if (component->objectName() != "FormKnown") return false;
      TIniFileHolder shared;
      // A given section wins over the object's name, so "colordlg" below gets its own entry.
      const QString name = section.isEmpty() ? component->objectName() : section;
      if (store) {
        shared->WriteInteger(name, "Width", 300);
      } else {
        component->setProperty("width", shared->ReadInteger(name, "Width", 0));
      }
      return true;
    }
  } settings;
  // Declared after "settings", so it is destroyed before the handler it was given.
  const TWayUpInstall<TObjectSettingsStore> installed(ObjectSettingsUp, settings);
  EXPECT_TRUE(ini->StoreObjectSettings(&known, ""));
  EXPECT_TRUE(ini->ReStoreObjectSettings(&known, ""));
  EXPECT_EQ(known.property("width").toInt(), 300);
  EXPECT_TRUE(ini->SectionExists("FormKnown"));

  // The handler declines this object. ReStoreObjectSettings reports that by throwing,
  // LoadColorDialogSettings by returning false, and the object's property stays unset.
  EXPECT_THROW(ini->ReStoreObjectSettings(&other, ""), std::logic_error);
  EXPECT_FALSE(LoadColorDialogSettings(&other, ""));
  EXPECT_FALSE(other.property("width").isValid());
  EXPECT_TRUE(SaveColorDialogSettings(&known, "colordlg"));
  EXPECT_EQ(ini->ReadInteger("colordlg", "Width", 0), 300);
}

TEST_F(SettingsFile, ReadIniBoolNeverThrows) {
  EXPECT_TRUE(ReadIniBool("Missing", true));
  {
    // The block ends the holder before the path is changed below; an instance still held would
    // keep reading the old file.
    TIniFileHolder ini;
    ini->SetBool("On", true);
  }
  EXPECT_TRUE(ReadIniBool("On", false));
  SetSettingsFilePath(QString());  // no file at all still gives the default
  // The stored value was true, so getting the default false shows that the old file is no longer
  // consulted.
  EXPECT_FALSE(ReadIniBool("On", false));
}

}  // namespace
