/*
 * Checks colour arithmetic by exact values and the painting built on it by reading single pixels
 * back. The arithmetic tests pin down how halves are rounded, because one step of difference in a
 * channel would show up in the gradients too. The painting tests draw into small images filled
 * with one known colour, so a pixel still in that colour proves that nothing was drawn there. Each
 * painter lives in an inner block and has finished before the pixels are read.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "controls/UnitDrawHelpers.h"
#include "controls/UnitSimpleRoutines.h"
#include "tests/controls/ControlsTestSupport.h"

namespace {

using testsupport::At;

// Qt::magenta and clFuchsia are the same colour, so the tests can compare untouched pixels with
// clFuchsia.
QImage Blank(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::magenta);
  return image;
}

}  // namespace

// The change of a channel is rounded, then added to the first colour. Black to white at 50 percent
// adds 127 and gives 7F; white to black takes off 127 and leaves 128, which is 80. At 0 percent
// and below, or 100 and above, as far as the table goes, one of the two colours comes back as it
// was passed.
TEST(BlendColors, TableOfCases) {
  struct Case {
    TColor c1, c2;
    int percent;
    TColor expected;
  } cases[] = {
      {clBlack, clWhite, 50, 0x7F7F7F},  // step 2.55 as a double falls just below 127.5
      {clWhite, clBlack, 50, 0x808080},
      {clBtnFace, clWhite, 0, clBtnFace},  // system colours pass through unresolved
      {clBlack, clHighlight, 100, clHighlight},
      {clBlack, clWhite, 200, clWhite},
      {0x000000, 0x0000FF, 10, 0x00001A},  // 25.5 rounds to the even 26
      {0x0000FF, 0x000000, 10, 0x0000E5},  // 10 x -2.55 is -25.5 in doubles: even -26
  };
  for (const Case &c : cases) {
    EXPECT_EQ(BlendColors(c.c1, c.c2, c.percent), c.expected)
        << std::hex << c.c1 << " " << c.c2 << " " << std::dec << c.percent;
  }
}

TEST(BlendColors, SystemColoursAreResolvedInBetween) {
  const TColor face = ColorToRGB(clBtnFace);
  // Blending a colour with itself can't shift it, so the only difference from the input is that
  // the system colour has become a plain RGB value.
  EXPECT_EQ(BlendColors(clBtnFace, clBtnFace, 50), face);
}

TEST(InterpolateChannel, EndsAndHalves) {
  EXPECT_EQ(InterpolateChannel(0, 255, 0, 10), 0);
  EXPECT_EQ(InterpolateChannel(0, 255, 10, 10), 255);
  EXPECT_EQ(InterpolateChannel(0, 1, 1, 2), 0);  // 0.5 -> even
  EXPECT_EQ(InterpolateChannel(0, 3, 1, 2), 2);  // 1.5 -> even
  // The arguments are start value, end value, step and number of steps: 200 + (100 - 200) * 1 / 4
  // = 175.
  EXPECT_EQ(InterpolateChannel(200, 100, 1, 4), 175);
}

// Direction 0 stacks horizontal lines over the height, direction 1 puts vertical lines side by
// side over the width. The 10 x 5 case with direction 0 has the start colour in row 1, the end
// colour in row 5 and nothing in row 6.
TEST(DrawGradient, LinesRunFromStartToEndColour) {
  struct Case {
    int w, h, direction;
  } cases[] = {{10, 5, 0}, {7, 3, 1}, {4, 1, 0}, {1, 6, 1}};
  for (const Case &c : cases) {
    // The largest width is 10 and the largest height 6; drawn from (1, 1) they leave a free column
    // 11 and row 7 to check.
    QImage image = Blank(12, 8);
    {
      QPainter p(&image);
      DrawGradient(p, 1, 1, c.w, c.h, 0x102030, 0xF0E0D0, c.direction);
    }
    const int lines = c.direction == 0 ? c.h : c.w;
    // The rectangle starts at 1, so its last column is 1 + w - 1 = w, and its last row is h.
    const int lastX = c.direction == 0 ? 1 : c.w;
    const int lastY = c.direction == 0 ? c.h : 1;
    EXPECT_EQ(At(image, 1, 1), 0x102030u) << c.w << "x" << c.h;
    // A gradient of a single line has no second end and shows the start colour.
    EXPECT_EQ(At(image, lastX, lastY), lines == 1 ? 0x102030u : 0xF0E0D0u);
    // Nothing outside the rectangle: lines end before X + Width / Y + Height.
    EXPECT_EQ(At(image, 1 + c.w, 1), clFuchsia);
    EXPECT_EQ(At(image, 1, 1 + c.h), clFuchsia);
    EXPECT_EQ(At(image, 0, 0), clFuchsia);
  }
}

TEST(DrawGradient, OtherDirectionsDrawNothingAndRectFormMatches) {
  QImage image = Blank(10, 10);
  {
    QPainter p(&image);
    DrawGradient(p, 0, 0, 10, 10, clBlack, clWhite, 2);
  }
  EXPECT_EQ(At(image, 5, 5), clFuchsia);
  QImage a = Blank(10, 10), b = Blank(10, 10);
  {
    QPainter pa(&a), pb(&b);
    DrawGradient(pa, 2, 3, 5, 4, clRed, clBlue, 1);
    DrawGradientRect(pb, QRect(2, 3, 5, 4), clRed, clBlue, 1);
  }
  EXPECT_EQ(a, b);
}

// A height of 4 from row 1 paints rows 1 to 5, and row 6 stays free. Height 0 is the exception: it
// paints no row at all, not one.
TEST(FillVerticalGradient, PaintsHeightPlusOneRows) {
  QImage image = Blank(6, 10);
  {
    QPainter p(&image);
    FillVerticalGradient(p, QRect(0, 1, 6, 4), clBlack, clWhite);
    FillVerticalGradient(p, QRect(0, 8, 6, 0), clBlack, clWhite);
  }
  EXPECT_EQ(At(image, 0, 1), clBlack);
  EXPECT_EQ(At(image, 0, 3), 0x808080u);  // 2 of 4: 127.5 -> 128
  EXPECT_EQ(At(image, 5, 5), clWhite);    // the bottom edge row itself
  EXPECT_EQ(At(image, 0, 6), clFuchsia);
  EXPECT_EQ(At(image, 0, 8), clFuchsia);
}

TEST(Luminance, AndContrast) {
  EXPECT_EQ(GetLuminance(clWhite), 255);
  EXPECT_EQ(GetLuminance(clBlack), 0);
  // The amount taken off is what gets rounded: C8 is 200 and loses 100, which leaves 64 in hex,
  // while FF loses 128 and leaves 7F.
  EXPECT_EQ(DarkenColor(0x64C8FF, 50), 0x32647Fu);   // 255 - 128 (127.5 -> 128)
  EXPECT_EQ(LightenColor(0x000000, 50), 0x808080u);  // 127.5 -> 128
  // Black on white already contrasts.
  EXPECT_EQ(GetContrastColor(clWhite, clBlack), clBlack);
  // White on white: darkened in 70 percent steps, at most three.
  const TColor onWhite = GetContrastColor(clWhite, clWhite);
  EXPECT_LE(GetLuminance(onWhite), 128);
  // One step is enough here: white drops to about 77, far from the 255 of the background.
  EXPECT_EQ(onWhite, DarkenColor(clWhite, 70));
  // Luminance 140 against 60 differ by only 80: darkened.
  const TColor bg = 0x8C8C8C, text = 0x3C3C3C;
  // The next check only means something if the two greys really are 80 apart, so their luminance
  // is asserted first.
  ASSERT_EQ(GetLuminance(bg), 140);
  ASSERT_EQ(GetLuminance(text), 60);
  EXPECT_EQ(GetContrastColor(bg, text), DarkenColor(text, 70));
  // Dark background, dark text: lightened until readable.
  EXPECT_GE(GetLuminance(GetContrastColor(clBlack, 0x202020)), 130);
}

TEST(StretchBltKeepEdges, EqualHeightsKeepLeftAndRightColumns) {
  QImage src(20, 20, QImage::Format_RGB32);
  for (int x = 0; x < 20; ++x) {
    // Column and row both go into the colour, so no two source pixels are alike and a shifted copy
    // can't pass.
    for (int y = 0; y < 20; ++y) src.setPixelColor(x, y, QColor(x * 10, y * 10, 50));
  }
  QImage dest = Blank(100, 20);
  {
    QPainter p(&dest);
    StretchBltKeepEdges(p, src, QRect(0, 0, 100, 20), QRect(0, 0, 20, 20));
  }
  for (int y : {0, 7, 19}) {
    for (int x = 0; x < 10; ++x) EXPECT_EQ(dest.pixelColor(x, y), src.pixelColor(x, y));
    for (int x = 0; x < 10; ++x) EXPECT_EQ(dest.pixelColor(90 + x, y), src.pixelColor(10 + x, y));
    // Ten columns on each side are copied as they are; the 80 between them repeat source column
    // 10.
    for (int x = 10; x < 90; ++x) EXPECT_EQ(dest.pixelColor(x, y), src.pixelColor(10, y)) << x;
  }
}

TEST(StretchBltKeepEdges, CornersStayAndSmallSourceIsSafe) {
  QImage src(4, 4, QImage::Format_RGB32);
  src.fill(Qt::blue);
  src.setPixelColor(0, 0, Qt::red);
  src.setPixelColor(3, 3, Qt::green);
  QImage dest = Blank(30, 20);
  {
    QPainter p(&dest);
    StretchBltKeepEdges(p, src, QRect(0, 0, 30, 20), QRect(0, 0, 4, 4));
    StretchBltKeepEdges(p, src, QRect(0, 0, -1, 5), QRect(0, 0, 4, 4));
    // This target covers only 10 x 10 pixels, so (15, 0) and (29, 19) below still show the first
    // call.
    StretchBltKeepEdges(p, src, QRect(0, 0, 10, 10), QRect(0, 0, 1, 2));
  }
  EXPECT_EQ(dest.pixelColor(29, 19), QColor(Qt::green));
  EXPECT_EQ(dest.pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(dest.pixelColor(15, 0), QColor(Qt::blue));
}
