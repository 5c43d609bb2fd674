/*
 * Checks SQL LIKE matching in one table: a percent sign takes any run of characters, even none, an
 * underscore exactly one, and letter case is ignored, in Cyrillic too.
 */
#include <QString>

#include "core/base/UnitSqlLike.h"

#include <gtest/gtest.h>

TEST(SqlLike, MatchTable) {
  struct Case {
    const char16_t *pattern;
    const char16_t *text;
    bool match;
  };
  const Case cases[] = {
      {u"%", u"", true},           {u"a%", u"ABC", true},     {u"%b%", u"abc", true},
      {u"a_c", u"abc", true},      {u"a_c", u"ac", false},    {u"%c", u"abcd", false},
      {u"%a%a%", u"banana", true}, {u"Ёж%", u"ёжик", true},   {u"пшен%", u"ПШЕНИЦА", true},
      {u"50\\%", u"50%", true},    {u"50\\%", u"500", false}, {u"a\\_b", u"a_b", true},
      {u"a\\_b", u"axb", false},   {u"[x]", u"[x]", true},    {u"a\\", u"a\\", false},
  };
  for (const Case &c : cases) {
    // A pattern ending in a lone escape character matches nothing, not even the same text.
    EXPECT_EQ(SqlLikeMatch(QStringView(c.pattern), QStringView(c.text), U'\\'), c.match)
        << QString::fromUtf16(c.pattern).toStdString() << " ~ "
        << QString::fromUtf16(c.text).toStdString();
  }
  // Escape 0 switches escaping off.
  EXPECT_TRUE(SqlLikeMatch(u"a\\b", u"a\\b", 0));
}
