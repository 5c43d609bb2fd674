/*
 * Checks Base64 encoding against fixed texts and shows that decoding tolerates foreign characters
 * but drops an incomplete group.
 */
#include <gtest/gtest.h>

#include "tests/core/TestEnv.h"

#include "core/SDK/base64.h"

TEST(Base64, EncodesWithPadding) {
  EXPECT_EQ(Base64Encode("abc"), "YWJj");
  EXPECT_EQ(Base64Encode("ab"), "YWI=");
  EXPECT_EQ(Base64Encode("a"), "YQ==");
  EXPECT_EQ(Base64Encode(""), "");
}

TEST(Base64, DecodeSkipsForeignCharsStopsAtPaddingDropsPartialGroup) {
  EXPECT_EQ(Base64Decode("YW Jj"), "abc");
  EXPECT_EQ(Base64Decode("YW\r\nJj"), "abc");
  EXPECT_EQ(Base64Decode("YQ==YWJj"), "a");
  EXPECT_EQ(Base64Decode("YWJ"), "");
  EXPECT_EQ(Base64Decode("===="), "");
}

TEST(Base64, RoundTripsEveryByteAtEveryLength) {
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
  // Lengths 0 to 256 cover each remainder modulo 3, so both padding forms occur, and the last part
  // holds every byte value.
  for (int n = 0; n <= 256; n += 1) {
    const QByteArray part = all.left(n);
    ASSERT_EQ(Base64Decode(Base64Encode(part)), part) << n;
  }
}
