#include <gtest/gtest.h>

#include "UnitStrUtils.h"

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
  EXPECT_EQ(WideToAnsi1251(QStringLiteral(u"a\u4E2Db\U0001F600c")), QByteArray("a?b?c"));
}

TEST(CodePage1251, FinalZeroIsDropped) {
  QString s = QStringLiteral("ab");
  s.append(QChar(0));
  EXPECT_EQ(WideToAnsi1251(s), QByteArray("ab"));
}
