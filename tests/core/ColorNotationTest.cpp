/*
 * Checks that colours survive the trip to text and back and that an unknown name is refused.
 */
#include <gtest/gtest.h>

#include "core/UnitColorNotation.h"

namespace {

TEST(ColorNotation, TextsReadBackAsTheyWereWritten) {
  for (TColor color : {clBtnFace, clRed, TColor(0x00ECC2BC), TColor(0x1234)}) {
    // Starts at a value that is not among the tested colours, so an unwritten result shows.
    TColor back = 1;
    ASSERT_TRUE(StringToColor(ColorToString(color), back)) << ColorToString(color).toStdString();
    EXPECT_EQ(back, color);
  }
  EXPECT_EQ(ColorToString(0x00ECC2BC), QStringLiteral("$00ECC2BC"));
  TColor color = 0;
  EXPECT_TRUE(StringToColor("255", color));
  EXPECT_EQ(color, clRed);
  EXPECT_FALSE(StringToColor("clNoSuchColour", color));
}

}  // namespace
