/*
 * Runs FormatText over one table of formats with the exact text expected and another whose
 * directives do not fit their arguments and must throw.
 */
#include <gtest/gtest.h>

#include "tests/core/TestEnv.h"

#include "core/base/Exception.h"
#include "core/TextFormat.h"

#include <cstdint>

namespace {

// An index also moves the sequence: after "%0:s" a plain "%s" takes argument 1, hence "b a b". A
// star takes its width from the arguments ahead of the value.
TEST(TextFormat, DirectivesWithWidthPrecisionAndIndex) {
  struct Case {
    const char *format;
    QList<QVariant> args;
    const char *expected;
  };
  const Case cases[] = {
      {"%d of %s", {5, QStringLiteral("x")}, "5 of x"},
      {"[%5d][%-5d]", {42, 42}, "[   42][42   ]"},
      {"%.3d %.3d", {7, -7}, "007 -007"},
      {"%d", {qint64(INT64_MIN)}, "-9223372036854775808"},
      {"%u", {quint64(UINT64_MAX)}, "18446744073709551615"},
      {"%x %x %.4x", {255, -1, 10}, "FF FFFFFFFF 000A"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"%*d|%-*s|", {4, 7, 3, "z"}, "   7|z  |"},
      {"%f %.1f %.0f", {2.5, 3.14159, 2}, "2.50 3.1 2"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%.2s", {"abc"}, "ab"},
      {"100%% %s", {QByteArray("bytes")}, "100% bytes"},
      {"no directives", {}, "no directives"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(FormatText(QString::fromLatin1(c.format), c.args), QString::fromLatin1(c.expected))
        << c.format;
  }
}

// Arguments are not converted between kinds: "%s" with 5 fails just as "%d" with "abc" does. Too
// few arguments, an index beyond them and an excessive width fail too.
TEST(TextFormat, MismatchesRaise) {
  const std::pair<const char *, QList<QVariant>> cases[] = {
      {"%d", {QStringLiteral("abc")}},
      {"%s", {5}},
      {"%d %d", {1}},
      {"%", {}},
      {"%q", {1}},
      {"%5:d", {1}},
      {"%f", {"x"}},
      {"%999999d", {1}},
  };
  for (const auto &[format, args] : cases) {
    EXPECT_THROW(FormatText(QString::fromLatin1(format), args), Exception) << format;
  }
}

}  // namespace
