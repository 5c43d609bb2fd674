/*
 * Pins the results of the string helpers: cutting tokens, one-based searches, name=value lists,
 * XML escaping, code page 1251 decoding, bounded buffer reads, Russian wording and keyboard-layout
 * swaps. The tests share no state; each calls free functions on literal inputs and checks the
 * return value together with the variables the call writes. Output variables are often preset to a
 * marker such as "old" or "untouched", which shows whether a call wrote them or left them alone.
 * Several tests feed one function's result into its inverse and expect the starting text back.
 */
#include <gtest/gtest.h>

#include "core/base/Exception.h"
#include "core/base/UnitStrUtils.h"
#include "tests/core/TestEnv.h"

namespace {

// The head is the text before the first separator, the separator itself is dropped, and the rest
// stays in the text argument. Without a separator the whole text becomes the head, the rest is
// empty and the position is 0, so "abc" and "" both end a cutting loop.
TEST(Tokens, CutTokenAndSplitAtSubstring) {
  struct Case {
    QString text;
    QString head;
    QString rest;
    qsizetype position;
  };
  const Case cases[] = {
      {"a;b;c", "a", "b;c", 2}, {"abc", "abc", "", 0}, {";x", "", "x", 1}, {"", "", "", 0}};
  for (const Case &c : cases) {
    QString text = c.text;
    // Stale values go in, so a call that left the head or the position unwritten for an empty text
    // would fail below.
    QString head = QStringLiteral("old");
    qsizetype position = -1;
    SplitAtSubstring(";", text, position, head);
    EXPECT_EQ(head, c.head) << c.text.toStdString();
    EXPECT_EQ(text, c.rest) << c.text.toStdString();
    EXPECT_EQ(position, c.position) << c.text.toStdString();
  }
  // A separator of several characters is removed whole, and a later one stays in the rest.
  QString text = QStringLiteral("key::value::more");
  QString head;
  CutToken("::", text, head);
  EXPECT_EQ(head, "key");
  EXPECT_EQ(text, "value::more");
}

// Positions count from 1 and 0 means not found. A start of 0 or one past the end also gives 0
// instead of being moved into range.
TEST(Tokens, PositionsAreOneBasedAndZeroWhenAbsent) {
  EXPECT_EQ(PosFrom("b", "abcb", 1), 2);
  EXPECT_EQ(PosFrom("b", "abcb", 3), 4);
  EXPECT_EQ(PosFrom("b", "abcb", 5), 0);
  EXPECT_EQ(PosFrom("b", "abcb", 0), 0);
  EXPECT_EQ(PosCharFrom("abcb", 'b', 3), 4);
  EXPECT_EQ(PosCharFrom("abcb", 'b', 5), 0);
  EXPECT_EQ(PosCharFrom("abcb", 'b', 0), 0);
  EXPECT_EQ(FindFirstOf(",;", "a;b,c", 1), 2);
  EXPECT_EQ(FindFirstOf(",;", "a;b,c", 3), 4);
  EXPECT_EQ(FindFirstOf(",;", "abc", 1), 0);
  EXPECT_EQ(CopyBefore("abcdef", 3), "ab");
  EXPECT_EQ(CopyBefore("abcdef", 0), "");
  // A match at 2 of length 2 covers characters 2 and 3, so the copy starts at 4.
  EXPECT_EQ(CopyAfter("abcdef", 2, 2), "def");
  EXPECT_TRUE(MatchesAt("cd", "abcdef", 3));
  // "ef!" would need a character past the end; that is a plain mismatch, not an error.
  EXPECT_FALSE(MatchesAt("ef!", "abcdef", 5));
  EXPECT_FALSE(MatchesAt("a", "abc", 0));
  EXPECT_TRUE(StartsWith("ab", "abc"));
  EXPECT_FALSE(StartsWith("abcd", "abc"));
  EXPECT_TRUE(StartsWithText(QStringLiteral("ПРИ"), QStringLiteral("привет")));
  EXPECT_FALSE(StartsWithText(QStringLiteral("привет!"), QStringLiteral("привет")));
  const QStringList prefixes = {"http://", "https://", "mailto:"};
  // The number limits how many prefixes are tried, and a limit above the list size is harmless.
  // The result is a zero-based index, with -1 for no match, unlike the one-based searches above.
  EXPECT_EQ(IndexOfPrefix(prefixes, 2, "https://x"), 1);
  EXPECT_EQ(IndexOfPrefix(prefixes, 1, "mailto:a"), -1);
  EXPECT_EQ(IndexOfPrefix(prefixes, 9, "mailto:a"), 2);
  const char text[] = "abcabc";
  // The offset here is zero-based: from 2 the "bc" at 1 is passed over and the one at 4 is found.
  // Offset 7 lies beyond the six characters and gives null.
  EXPECT_EQ(StrPosFrom(text, "bc", 2), text + 4);
  EXPECT_EQ(StrPosFrom(text, "bc", 7), nullptr);
  EXPECT_EQ(StrPosFrom(text, "x", 0), nullptr);
}

TEST(Tokens, LeadingNumberMarkersAndJoins) {
  int number = 0;
  QString rest;
  // The result is the number of digits taken. With no leading digit both the result and the number
  // are -1, and the rest is the whole text.
  EXPECT_EQ(SplitLeadingNumber("123abc", number, rest), 3);
  EXPECT_EQ(number, 123);
  EXPECT_EQ(rest, "abc");
  EXPECT_EQ(SplitLeadingNumber("abc", number, rest), -1);
  EXPECT_EQ(number, -1);
  EXPECT_EQ(rest, "abc");
  // Eleven digits do not fit an int: the number becomes 0, but the digits still count as consumed.
  EXPECT_EQ(SplitLeadingNumber("99999999999x", number, rest), 11);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(FirstChar(""), QChar());
  EXPECT_EQ(LastChar("ab"), QChar('b'));
  QString value = QStringLiteral("untouched");
  // The markers match in either case, while the extracted text keeps its own.
  ExtractBetween("<B>", "</b>", "x<b>Bold</B>y", value);
  EXPECT_EQ(value, "Bold");
  value = QStringLiteral("untouched");
  ExtractBetween("<b>", "</i>", "x<b>Bold</b>y", value);
  EXPECT_EQ(value, "untouched");
  EXPECT_EQ(JoinSeparated("", ", ", "b"), "b");
  EXPECT_EQ(JoinSeparated("a", ", ", "b"), "a, b");
  EXPECT_EQ(JoinSeparated("a", ", ", ""), "a, ") << "the separator even before nothing";
  EXPECT_TRUE(IsBlankText(""));
  EXPECT_TRUE(IsBlankText(" \t\r\n"));
  EXPECT_FALSE(IsBlankText(" x "));
  // Characters outside the given set end a run, and several in a row leave no empty entries.
  EXPECT_EQ(SplitIntoRuns("2:15, 1:7;;x-3", "0123456789:-"), QStringList({"2:15", "1:7", "-3"}));
  EXPECT_EQ(SplitIntoRuns("abc", "0123456789"), QStringList());
}

// A name counts at the start of the list or right after ";", so the "b=2" inside "bb=2" is not
// taken for b.
TEST(PropList, NamesMatchOnlyAtTheStartOfAPair) {
  EXPECT_EQ(PropListGet("a=1;bb=2;b=3", "b", "d"), "3");
  EXPECT_EQ(PropListGet("a=1;ab=2", "b", "d"), "d");
  EXPECT_EQ(PropListGet("", "b", "d"), "d");
  // A name present with an empty value gives that empty value; the default is for absent names.
  EXPECT_EQ(PropListGet("a=;b=2", "a", "d"), "");
  EXPECT_EQ(PropListSet("a=1;b=2;c=3", "b", "9"), "a=1;b=9;c=3");
  EXPECT_EQ(PropListSet("a=1;b=2;c=3", "c", ""), "a=1;b=2;c=");
  EXPECT_EQ(PropListSet("a=1;b=2;c=3", "d", "4"), "a=1;b=2;c=3;d=4");
  EXPECT_EQ(PropListSet("", "a", "1"), "a=1");
  // Deleting a pair takes one neighbouring ";" with it, so no stray separator is left at either
  // end or in the middle.
  EXPECT_EQ(PropListDelete("a=1;b=2;c=3", "b"), "a=1;c=3");
  EXPECT_EQ(PropListDelete("a=1;b=2;c=3", "a"), "b=2;c=3");
  EXPECT_EQ(PropListDelete("a=1;b=2;c=3", "c"), "a=1;b=2");
  EXPECT_EQ(PropListDelete("a=1", "a"), "");
  EXPECT_EQ(PropListDelete("a=1", "x"), "a=1");
  EXPECT_EQ(PropListDelete("", "x"), "");
}

// The result is true when there was nothing left to take, so a loop runs while it is false. The
// last pair still gives false; the end shows on the call after it.
TEST(PropList, PopFirstWalksThePairsThenReportsTheEnd) {
  QString list = QStringLiteral("a=1;b=2");
  QString name;
  QString value;
  ASSERT_FALSE(PropListPopFirst(list, name, value));
  EXPECT_EQ(name, "a");
  EXPECT_EQ(value, "1");
  ASSERT_FALSE(PropListPopFirst(list, name, value));
  EXPECT_EQ(name, "b");
  EXPECT_EQ(value, "2");
  EXPECT_TRUE(PropListPopFirst(list, name, value));
}

TEST(Escaping, XmlEscapeAndUnescape) {
  EXPECT_EQ(XmlEscape("a<b&c"), "a&lt;b&amp;c");
  EXPECT_EQ(XmlEscape("\"x\">"), "&quot;x&quot;&gt;");
  EXPECT_EQ(XmlUnescape("a&lt;b&amp;c"), "a<b&c");
  // Unescaping makes a single pass: the "&" it has just produced does not start a new entity. The
  // round trip below depends on that, since its text already holds "&amp;".
  EXPECT_EQ(XmlUnescape("&amp;lt;"), "&lt;");
  const QString text = QStringLiteral("<a href=\"x&y\">&amp;</a>");
  EXPECT_EQ(XmlUnescape(XmlEscape(text)), text);
}

TEST(Utf8Bom, DecodedToCodePage1251OnlyWithTheMark) {
  const QByteArray bom = "\xEF\xBB\xBF";
  EXPECT_EQ(DecodeUtf8WithBom(bom + QStringLiteral("Привет €").toUtf8()),
            WideToAnsi1251(QStringLiteral("Привет €")));
  // A character that code page 1251 lacks becomes "?".
  EXPECT_EQ(DecodeUtf8WithBom(bom + QStringLiteral("中").toUtf8()), "?");
  EXPECT_TRUE(HasUtf8Bom(bom));
  EXPECT_EQ(DecodeUtf8WithBom(bom), "");
  EXPECT_FALSE(HasUtf8Bom("\xEF\xBB"));
  // The length is given because the bytes end in a zero. A mark in the middle does not count, so
  // the bytes come back as they were.
  const QByteArray plain("\xCF\xF0\xE8\xE2\xE5\xF2\xEF\xBB\xBF\x00", 10);
  EXPECT_EQ(DecodeUtf8WithBom(plain), plain);
  EXPECT_EQ(EncodeOutgoingText(plain), plain);
}

// The position is a zero-based byte offset that moves past what was read: 2 plus 3 gives 5.
TEST(BufferString, ReadsWithinTheBufferOnly) {
  const QByteArray buffer = "abcdef";
  std::int64_t position = 2;
  QByteArray text;
  ReadBufferString(buffer, position, text, 10, 3);
  EXPECT_EQ(text, "cde");
  EXPECT_EQ(position, 5);
  // Gives the error text, or an empty string when nothing was thrown, which matches neither
  // expected message. A failed read must also leave the position where it was.
  const auto failure = [&](std::int64_t at, std::int64_t maximum, std::int64_t length) {
    std::int64_t pos = at;
    try {
      ReadBufferString(buffer, pos, text, maximum, length);
    } catch (const Exception &e) {
      EXPECT_EQ(pos, at);
      return e.Message();
    }
    return QString();
  };
  const QString tooLong = QStringLiteral("Длина строки превышает максимальное значение");
  const QString outside = QStringLiteral("Длина строки выходит за пределы буфера");
  EXPECT_EQ(failure(0, 3, 4), tooLong);
  EXPECT_EQ(failure(5, 100, 2), outside);  // one byte left
  EXPECT_EQ(failure(0, 100, 7), outside);
  EXPECT_EQ(failure(7, 100, 0), outside);
  EXPECT_EQ(failure(-1, 100, 1), outside);
  EXPECT_EQ(failure(0, 100, -1), outside);
  // Position plus length would overflow here, so the bounds check has to compare the length with
  // the bytes that remain.
  EXPECT_EQ(failure(1, INT64_MAX, INT64_MAX), outside);
  // Reading nothing at the very end is valid, while position 7 above fails even for length 0.
  position = 6;
  ReadBufferString(buffer, position, text, 10, 0);
  EXPECT_EQ(text, "");
  // The leading byte shows that the mark is looked for at the start of the string read, not of the
  // buffer.
  const QByteArray withBom = QByteArray("\x05\xEF\xBB\xBF") + QStringLiteral("Да").toUtf8();
  position = 1;
  ReadBufferString(withBom, position, text, 100, withBom.size() - 1);
  EXPECT_EQ(text, WideToAnsi1251(QStringLiteral("Да")));
}

TEST(PeopleTexts, ByteSizeAtItsBoundaries) {
  // The decimal comma comes from the default locale, which would otherwise depend on the machine.
  const ScopedRussianLocale russian;
  EXPECT_EQ(FormatByteSize(0), QStringLiteral("0 б."));
  // A unit changes above its limit, not at it: 1024 stays in bytes and 1025 becomes 1,00.
  EXPECT_EQ(FormatByteSize(1024), QStringLiteral("1024 б."));
  EXPECT_EQ(FormatByteSize(1025), QStringLiteral("1,00 Кб."));
  EXPECT_EQ(FormatByteSize(1536), QStringLiteral("1,50 Кб."));
  EXPECT_EQ(FormatByteSize(1048576), QStringLiteral("1024,00 Кб."));
  EXPECT_EQ(FormatByteSize(1048577), QStringLiteral("1,00 Мб."));
  EXPECT_EQ(FormatByteSize(5368709120), QStringLiteral("5120,00 Мб."));
}

// The last digit picks the ending, except that 11 to 14 go by the last two digits, so 111 and 112
// differ from 101 and 22. The sign does not matter.
TEST(PeopleTexts, RussianPluralEndings) {
  const QString stem = QStringLiteral("заяв");
  const std::pair<int, const char16_t *> cases[] = {
      {0, u"ок"},   {1, u"ка"},   {2, u"ки"},    {4, u"ки"},    {5, u"ок"},
      {10, u"ок"},  {11, u"ок"},  {12, u"ок"},   {14, u"ок"},   {19, u"ок"},
      {20, u"ок"},  {21, u"ка"},  {22, u"ки"},   {25, u"ок"},   {101, u"ка"},
      {111, u"ок"}, {112, u"ок"}, {1000, u"ок"}, {1001, u"ка"}, {-2, u"ки"},
  };
  for (const auto &[count, ending] : cases) {
    EXPECT_EQ(FormatCountRu(count, stem),
              QString::number(count) + ' ' + stem + QString::fromUtf16(ending))
        << count;
  }
}

// Gives 0 for blank text, -1 when Latin letters outnumber Cyrillic ones and 1 otherwise. A tie, as
// in two against two, and text with no letters at all therefore give 1.
TEST(KeyboardLayout, GuessCountsLatinAgainstCyrillic) {
  EXPECT_EQ(GuessTextLayout(""), 0);
  EXPECT_EQ(GuessTextLayout(" \r\n"), 0);
  EXPECT_EQ(GuessTextLayout("hello"), -1);
  EXPECT_EQ(GuessTextLayout(QStringLiteral("привет")), 1);
  EXPECT_EQ(GuessTextLayout(QStringLiteral("ab гд")), 1);
  EXPECT_EQ(GuessTextLayout(QStringLiteral("abc гд")), -1);
  EXPECT_EQ(GuessTextLayout("123"), 1);
}

TEST(KeyboardLayout, SwapBothWaysAtOnce) {
  QString out;
  EXPECT_TRUE(SwapKeyboardLayout("ghbdtn", out, false));
  EXPECT_EQ(out, QStringLiteral("привет"));
  EXPECT_TRUE(SwapKeyboardLayout(QStringLiteral("руддщ"), out, false));
  EXPECT_EQ(out, "hello");
  // The comma shares a key with "б" and is converted; tab and space pass through.
  EXPECT_TRUE(SwapKeyboardLayout(QStringLiteral("ghb\tdtn, vbh"), out, false));
  EXPECT_EQ(out, QStringLiteral("при\tветб мир"));
  // With the last argument false, conversion stops at the first character it cannot map, here the
  // capital X, and the remainder is copied as it is. With true, X is kept and conversion goes on
  // after it.
  EXPECT_FALSE(SwapKeyboardLayout("abXcd", out, false));
  EXPECT_EQ(out, QStringLiteral("фиXcd"));
  EXPECT_TRUE(SwapKeyboardLayout("abXcd", out, true));
  EXPECT_EQ(out, QStringLiteral("фиXсв"));
  // Every lower-case letter of both alphabets comes back after two swaps.
  const QString letters =
      QStringLiteral("abcdefghijklmnopqrstuvwxyzабвгдеёжзийклмнопрстуфхцчшщъыьэюя");
  QString twice;
  ASSERT_TRUE(SwapKeyboardLayout(letters, out, false));
  ASSERT_TRUE(SwapKeyboardLayout(out, twice, false));
  EXPECT_EQ(twice, letters);
}

// Direction -1 turns Latin into Cyrillic and 1 the reverse; 0 copies the text and returns false.
// Unlike the function above, this one maps capitals, but it leaves Ё and ё alone.
TEST(KeyboardLayout, WideSwapByDirection) {
  QString out;
  EXPECT_TRUE(SwapKeyboardLayoutW("Ghbdtn, vbh!", out, -1));
  EXPECT_EQ(out, QStringLiteral("Приветб мир!"));
  EXPECT_TRUE(SwapKeyboardLayoutW(QStringLiteral("Руддщ Ёё"), out, 1));
  EXPECT_EQ(out, QStringLiteral("Hello Ёё"));
  EXPECT_TRUE(SwapKeyboardLayoutW("'\";:,<.>[{]}", out, -1));
  EXPECT_EQ(out, QStringLiteral("эЭжЖбБюЮххъъ"));
  EXPECT_FALSE(SwapKeyboardLayoutW("abc", out, 0));
  EXPECT_EQ(out, "abc");
  // Both ways agree for every letter but Х and Ъ, whose shifted keys give lower case.
  QString letters;
  for (char16_t c = u'А'; c <= u'я'; ++c) {
    // Ё and ё lie outside this code range, so they need no exception here.
    if (c != u'Х' && c != u'Ъ') letters += QChar(c);
  }
  QString latin;
  QString back;
  ASSERT_TRUE(SwapKeyboardLayoutW(letters, latin, 1));
  ASSERT_TRUE(SwapKeyboardLayoutW(latin, back, -1));
  EXPECT_EQ(back, letters);
}

}  // namespace
