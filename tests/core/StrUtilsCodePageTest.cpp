/*
 * Checks the conversion between Windows-1251 bytes and UTF-16 in both directions: a round trip of
 * the byte values, known letters, characters the code page lacks, and a comparison with iconv.
 */
#include <gtest/gtest.h>

#include "tests/core/TestEnv.h"

#include "core/base/UnitStrUtils.h"

#include <iconv.h>

TEST(CodePage1251, EveryByteRoundTrips) {
  QByteArray all;
  for (int b = 1; b < 256; ++b) all.append(static_cast<char>(b));
  EXPECT_EQ(WideToAnsi1251(AnsiToWide1251(all)), all);
}

TEST(CodePage1251, KnownLettersAndSigns) {
  EXPECT_EQ(AnsiToWide1251(QByteArray("\xC0\xFF\xA8\xB8\xB9\x88", 6)), QStringLiteral(u"АяЁё№€"));
  EXPECT_EQ(WideToAnsi1251(QStringLiteral(u"Привет")), QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2"));
}

TEST(CodePage1251, UnmappableBecomesDefaultCharOncePerCodePoint) {
  // The last sign takes two UTF-16 units, yet gives one question mark, not two.
  EXPECT_EQ(WideToAnsi1251(QStringLiteral(u"a\u4E2Db\U0001F600c")), QByteArray("a?b?c"));
}

TEST(CodePage1251, FinalZeroIsDropped) {
  QString s = QStringLiteral("ab");
  s.append(QChar(0));
  EXPECT_EQ(WideToAnsi1251(s), QByteArray("ab"));
}

// The C library's own CP1251 table as an independent reference, byte by byte. It leaves
// 0x98 undefined; ours keeps it as U+0098 so that nothing received is lost.
TEST(CodePage1251, EveryByteMatchesTheSystemTable) {
  // Naming the byte order keeps iconv from writing a byte order mark, so one character fits into
  // out.
  iconv_t cd = iconv_open("UTF-16LE", "CP1251");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 1; b < 256; ++b) {
    if (b == 0x98) continue;
    char in = static_cast<char>(b);
    char16_t out = 0;
    char *inPtr = &in;
    char *outPtr = reinterpret_cast<char *>(&out);
    // iconv moves the pointers and lowers the counts, so they are set anew for each byte.
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1)) << b;
    EXPECT_EQ(AnsiToWide1251(QByteArray(1, in)), QString(QChar(out))) << b;
  }
  iconv_close(cd);
  EXPECT_EQ(AnsiToWide1251("\x98"), QString(QChar(0x98)));
}
