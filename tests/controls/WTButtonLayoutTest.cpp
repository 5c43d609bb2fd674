/*
 * Checks the geometry behind a button's face: where glyph and caption go, how text is measured,
 * how a box is centred and which pixels a drop arrow covers. The table of layout cases feeds one
 * parameterised test, which passes a ready-made caption size, so its numbers do not depend on the
 * installed fonts. A separate test goes through the real font measurement. The arrow is painted
 * into an image and read back as spans of black pixels.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include "controls/UnitDrawText.h"
#include "controls/UnitWTButtonLayout.h"

namespace {

struct Edges {
  int left, top, right, bottom;
  bool operator==(const Edges &) const = default;
};
// Right and bottom are one past the last pixel, because QRect::right() would give x + width - 1. A
// caption at x 58 that is 19 wide ends at 77.
Edges EdgesOf(const QRect &r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Edges;
// without it a failed comparison prints raw bytes.
std::ostream &operator<<(std::ostream &os, const Edges &e) {
  return os << "(" << e.left << "," << e.top << "," << e.right << "," << e.bottom << ")";
}

struct LayoutCase {
  const char *name;
  QRect client;
  QPoint glyph;
  QPoint offset;
  bool hasCaption;
  QSize measured;
  TButtonLayout layout;
  // -1 leaves the value to the layout. With both at -1, a client 100 wide less glyph 16 and
  // caption 20 leaves 64, and 64 / 3 = 21 goes to each gap: glyph at 21, caption at 21 + 16 + 21 =
  // 58. With spacing fixed at 4 the margin is (100 - 40) / 2 = 30.
  int margin, spacing;
  // DT_RIGHT mirrors the sides: blGlyphLeft then gives the same positions as blGlyphRight without
  // it.
  unsigned flags;
  // Matters when the content is too wide. In a client 30 wide, 16 + 4 + 21 = 41 gives a margin of
  // -11 / 2 = -5, truncated towards zero. With clipping a negative margin becomes 0 and the
  // caption ends at the client's edge.
  bool clip;
  QPoint glyphPos;
  Edges text;
};

// Caption measured 19 x 13 (so 20 wide with the extra pixel), glyph 16 x 16 unless told.
const LayoutCase kCases[] = {
    {"MarginAndSpacingSpreadInThirds", {0, 0, 100, 22}, {16, 16}, {0, 0}, true, {19, 13},
     blGlyphLeft, -1, -1, 0, true, {21, 3}, {58, 4, 77, 17}},
    {"MarginCentresWithFixedSpacing", {0, 0, 100, 22}, {16, 16}, {0, 0}, true, {19, 13},
     blGlyphLeft, -1, 4, 0, true, {30, 3}, {50, 4, 69, 17}},
    {"SpacingSpreadsWhatMarginLeaves", {0, 0, 100, 22}, {16, 16}, {0, 0}, true, {19, 13},
     blGlyphLeft, 5, -1, 0, true, {5, 3}, {50, 4, 69, 17}},
    {"FixedMarginAndSpacing", {0, 0, 100, 22}, {16, 16}, {0, 0}, true, {19, 13}, blGlyphLeft, 5,
     4, 0, true, {5, 3}, {25, 4, 44, 17}},
    {"CaptionWithoutGlyphIgnoresSpacing", {0, 0, 100, 22}, {0, 0}, {0, 0}, true, {19, 13},
     blGlyphLeft, -1, 4, 0, true, {0, 11}, {40, 4, 59, 17}},
    {"GlyphWithoutCaptionIgnoresSpacing", {0, 0, 100, 22}, {16, 16}, {0, 0}, false, {}, blGlyphLeft,
     -1, 4, 0, true, {42, 3}, {58, 11, 58, 11}},
    {"GlyphRight", {0, 0, 100, 22}, {16, 16}, {0, 0}, true, {19, 13}, blGlyphRight, 5, 4, 0, true,
     {79, 3}, {55, 4, 74, 17}},
    {"RightToLeftSwapsGlyphLeft", {0, 0, 100, 22}, {16, 16}, {0, 0}, true, {19, 13}, blGlyphLeft, 5,
     4, DT_RIGHT, true, {79, 3}, {55, 4, 74, 17}},
    {"GlyphTop", {0, 0, 40, 60}, {16, 16}, {0, 0}, true, {19, 13}, blGlyphTop, -1, 4, 0, true,
     {12, 13}, {10, 33, 29, 46}},
    {"GlyphBottom", {0, 0, 40, 60}, {16, 16}, {0, 0}, true, {19, 13}, blGlyphBottom, 2, 4, 0, true,
     {12, 42}, {10, 25, 29, 38}},
    {"ClipKeepsMarginAndTextInside", {0, 0, 30, 22}, {16, 16}, {0, 0}, true, {19, 13}, blGlyphLeft,
     -1, 4, 0, true, {0, 3}, {20, 4, 30, 17}},
    {"NoClipLetsMarginGoNegativeTruncated", {0, 0, 30, 22}, {16, 16}, {0, 0}, true, {20, 13},
     blGlyphLeft, -1, 4, 0, false, {-5, 3}, {15, 4, 35, 17}},
    {"ClipZeroesNegativeSpreadMargin", {0, 0, 30, 22}, {16, 16}, {0, 0}, true, {19, 13},
     blGlyphLeft, -1, -1, 0, true, {0, 3}, {16, 4, 30, 17}},
    {"ClientOriginAndOffsetShiftEverything", {10, 5, 100, 22}, {16, 16}, {1, 1}, true, {19, 13},
     blGlyphLeft, 5, 4, 0, true, {16, 9}, {36, 10, 55, 23}},
};

void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }

class ButtonLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ButtonLayout, PlacesGlyphAndCaption) {
  const LayoutCase &c = GetParam();
  QPoint glyphPos(0, 0);
  QRect text;
  CalcButtonLayoutMeasured(c.client, c.glyph, c.offset, c.hasCaption, c.measured, c.layout,
                           c.margin, c.spacing, glyphPos, text, c.flags, c.clip);
  EXPECT_EQ(glyphPos, c.glyphPos);
  EXPECT_EQ(EdgesOf(text), c.text);
}

// The case names become test name suffixes, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ButtonLayout, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ButtonLayoutMeasuring, MeasuresTheCaptionWithTheGivenFont) {
  const QFont font;
  const QFontMetrics metrics(font);
  QPoint glyphPos;
  QRect text;
  CalcButtonLayout(font, QRect(0, 0, 200, 30), {0, 0}, {0, 0}, QStringLiteral("Отмена"),
                   blGlyphLeft, 3, 4, glyphPos, text, DT_SINGLELINE, false);
  EXPECT_EQ(text.x(), 3);
  // One pixel of tolerance, because the expected width comes from the font's advance and not from
  // the layout's own measuring call.
  EXPECT_NEAR(text.width(), metrics.horizontalAdvance(QStringLiteral("Отмена")), 1);
  EXPECT_EQ(text.height(), metrics.height());
}

TEST(TextExtent, EmptyTextIsEmpty) {
  // Non-zero start values show that empty text overwrites both outputs and does not just leave
  // them alone.
  QRect r(1, 1, 5, 5);
  QSize s(3, 3);
  GetTextExtent(QString(), QFont(), r, s);
  EXPECT_EQ(EdgesOf(r), (Edges{0, 0, 0, 0}));
  EXPECT_EQ(s, QSize(0, 0));
  GetTextExtent(QStringLiteral("Да"), QFont(), r, s);
  EXPECT_GT(s.width(), 0);
  EXPECT_EQ(r, QRect(QPoint(0, 0), s));
}

// Slack is halved per axis: (20 - 6) / 2 = 7 and (10 - 3) / 2 = 3 in the first row. A box larger
// than the rectangle keeps its full size.
TEST(CenterBox, CentresSmallerBoxesAndPinsLargerOnes) {
  struct Case {
    QRect rect;
    int w, h;
    QRect box;
  } cases[] = {
      {{0, 0, 20, 10}, 6, 3, {7, 3, 6, 3}},
      {{5, 5, 21, 11}, 6, 3, {12, 9, 6, 3}},    // odd slack truncates
      {{0, 0, 6, 3}, 6, 3, {0, 0, 6, 3}},       // equal size: no centring
      {{2, 2, 4, 4}, 10, 10, {2, 2, 10, 10}},   // larger box starts at the corner
  };
  for (const Case &c : cases) EXPECT_EQ(CenterBox(c.rect, c.w, c.h), c.box) << c.rect.x();
}

// The rows of pixels a drop arrow covers, as "from-to" spans of each row.
std::vector<std::pair<int, int>> ArrowRows(int size, QRect rect) {
  // The 4 spare pixels make an arrow that overruns the rectangle to the right or below show up in
  // the spans.
  QImage img(rect.width() + 4, rect.height() + 4, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    // The painter must be destroyed before the pixels are read, hence the inner scope.
    QPainter p(&img);
    DrawDropArrow(p, rect, Qt::black, size);
  }
  std::vector<std::pair<int, int>> rows;
  for (int y = 0; y < img.height(); ++y) {
    // -1 marks a row without black. Such rows are skipped, so rows[0] is the arrow's first row and
    // not y 0.
    int from = -1, to = -1;
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) == qRgb(0, 0, 0)) {
        if (from < 0) from = x;
        to = x;
      }
    if (from >= 0) rows.emplace_back(from, to);
  }
  return rows;
}

// Each row loses one pixel at both ends: 5, 3 and then 1 pixel wide.
TEST(DropArrow, EvenSizeHasOnePixelTip) {
  // Size 4 in a 13 x 22 rectangle: box 4 x 2 at (4, 10).
  const auto rows = ArrowRows(4, QRect(0, 0, 13, 22));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], std::make_pair(4, 8));
  EXPECT_EQ(rows[1], std::make_pair(5, 7));
  EXPECT_EQ(rows[2], std::make_pair(6, 6));
}

// The box starts at (15 - 5) / 2 = 5 and the top row covers 5 to 10, six pixels, so narrowing by
// two per row ends in a tip of two.
TEST(DropArrow, OddSizeHasTwoPixelTip) {
  const auto rows = ArrowRows(5, QRect(0, 0, 15, 10));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], std::make_pair(5, 10));
  EXPECT_EQ(rows[2], std::make_pair(7, 8));
}

}  // namespace
