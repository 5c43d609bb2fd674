/*
 * Works out where a button's glyph and caption go, and supplies small helpers for text size,
 * centring, reading order and the drop-down arrow. CalcButtonLayout measures the caption and
 * passes its size to CalcButtonLayoutMeasured, which needs no font: it centres both parts across
 * the layout's direction, settles margin and spacing along it, then moves the result to the
 * client's place. No state is kept between calls; results return through reference parameters.
 */
#include "controls/UnitWTButtonLayout.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>

#include "controls/UnitDrawText.h"

namespace {

// Rectangles here follow the left/top/right/bottom reading with the right and bottom
// edges outside, which is what the layout arithmetic is written in.
QRect FromEdges(int left, int top, int right, int bottom) {
  return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}
// QRect::right() is x + width - 1, so the outside edge is computed here: a rectangle at 0 with
// width 10 gives 10, not 9.
int RightOf(const QRect &r) { return r.x() + r.width(); }
int BottomOf(const QRect &r) { return r.y() + r.height(); }

}  // namespace

void CalcButtonLayoutMeasured(const QRect &Client, QPoint GlyphSize, QPoint Offset,
                              bool HasCaption, QSize Measured, TButtonLayout Layout, int Margin,
                              int Spacing, QPoint &GlyphPos, QRect &TextBounds, unsigned Flags,
                              bool Clip) {
  // Right-to-left reading mirrors the two side layouts; glyph above or below stays as asked.
  if (Flags & DT_RIGHT) {
    if (Layout == blGlyphLeft)
      Layout = blGlyphRight;
    else if (Layout == blGlyphRight)
      Layout = blGlyphLeft;
  }
  const QPoint clientSize(Client.width(), Client.height());
  QPoint textSize(0, 0);
  if (HasCaption) {
    TextBounds = FromEdges(0, 0, Measured.width(), Measured.height());
    // The layout reserves one pixel more than the text's own rectangle: a caption measured at 40
    // takes 41 here while TextBounds stays 40 wide.
    textSize = QPoint(Measured.width() + 1, Measured.height());
  } else {
    TextBounds = FromEdges(0, 0, 0, 0);
  }

  const bool vertical = Layout == blGlyphTop || Layout == blGlyphBottom;
  QPoint textPos;
  if (vertical) {
    GlyphPos.setX((clientSize.x() - GlyphSize.x()) / 2);
    textPos.setX((clientSize.x() - textSize.x()) / 2);
    textPos.setY(0);
  } else {
    // The added 1 rounds an odd gap up: client height 21 and glyph height 16 give 3, not 2.
    GlyphPos.setY((clientSize.y() - GlyphSize.y() + 1) / 2);
    textPos.setY((clientSize.y() - textSize.y()) / 2);
    textPos.setX(0);
  }

  // With one part missing there is no gap to share out. This also replaces a spacing of -1, so an
  // automatic margin then takes the plain centring branch below.
  if (textSize.x() == 0 || GlyphSize.x() == 0) Spacing = 0;

  auto axis = [vertical](QPoint p) { return vertical ? p.y() : p.x(); };
  // A value of -1 means "work it out". For client 100, glyph 16 and text 41, both at -1 give (100
  // - 57) / 3 = 14 for each; with spacing 4 the margin is (100 - 61) / 2 = 19.
  if (Margin == -1) {
    if (Spacing == -1) {
      Margin = (axis(clientSize) - axis(GlyphSize + textSize)) / 3;
      if (Margin < 0 && Clip) Margin = 0;
      Spacing = Margin;
    } else {
      Margin = (axis(clientSize) - (axis(GlyphSize) + Spacing + axis(textSize))) / 2;
      if (Margin < 0 && Clip) Margin = 0;
    }
  } else if (Spacing == -1) {
    const int total = axis(clientSize) - (axis(GlyphSize) + Margin);
    // Centres the text in the room left after the glyph: client 100, glyph 16, margin 8 and text
    // 41 give (76 - 41) / 2 = 17. Text too long for that room gets 0.
    Spacing = std::max(0, (total - axis(textSize)) / 2);
  }

  switch (Layout) {
    case blGlyphLeft:
      textPos.setX(Margin);
      if (GlyphSize.x() > 0 && GlyphSize.y() > 0) {
        GlyphPos.setX(Margin);
        textPos.setX(Margin + GlyphSize.x() + Spacing);
      }
      break;
    case blGlyphRight:
      GlyphPos.setX(clientSize.x() - Margin - GlyphSize.x());
      textPos.setX(GlyphPos.x() - Spacing - textSize.x());
      break;
    case blGlyphTop:
      GlyphPos.setY(Margin);
      textPos.setY(Margin + GlyphSize.y() + Spacing);
      break;
    case blGlyphBottom:
      GlyphPos.setY(clientSize.y() - Margin - GlyphSize.y());
      textPos.setY(GlyphPos.y() - Spacing - textSize.y());
      break;
  }

  // Until here positions count from the client's own corner; this moves glyph and text together.
  const QPoint shift = Client.topLeft() + Offset;
  GlyphPos += shift;
  TextBounds.translate(textPos + shift);

  if (Clip) {
    // Only the text is cut to the client; the glyph keeps its position even if it sticks out.
    TextBounds = FromEdges(std::max(TextBounds.x(), Client.x()), std::max(TextBounds.y(), Client.y()),
                           std::min(RightOf(TextBounds), RightOf(Client)),
                           std::min(BottomOf(TextBounds), BottomOf(Client)));
  }
}

void CalcButtonLayout(const QFont &Font, const QRect &Client, QPoint GlyphSize, QPoint Offset,
                      const QString &Caption, TButtonLayout Layout, int Margin, int Spacing,
                      QPoint &GlyphPos, QRect &TextBounds, unsigned Flags, bool Clip) {
  // Stays an invalid size for an empty caption, which is harmless because HasCaption is then false
  // and the size is not read.
  QSize measured;
  if (!Caption.isEmpty()) {
    // Measured inside the client width, as a word-wrapped caption breaks there.
    QRect r = FromEdges(0, 0, Client.width(), 0);
    MeasureTextW(Font, Caption, r, Flags | DT_CALCRECT);
    measured = r.size();
  }
  CalcButtonLayoutMeasured(Client, GlyphSize, Offset, !Caption.isEmpty(), measured, Layout, Margin,
                           Spacing, GlyphPos, TextBounds, Flags, Clip);
}

// Empty text gives zero height as well, not the font's line height.
void GetTextExtent(const QString &Text, const QFont &Font, QRect &Rect, QSize &Size) {
  if (Text.isEmpty()) {
    Rect = FromEdges(0, 0, 0, 0);
    Size = QSize(0, 0);
    return;
  }
  const QFontMetrics metrics(Font);
  Size = QSize(metrics.horizontalAdvance(Text), metrics.height());
  Rect = QRect(QPoint(0, 0), Size);
}

// A box larger than Rect starts at Rect's edge instead of before it, and keeps its full size, so
// it may reach past the right or bottom.
QRect CenterBox(const QRect &Rect, int Width, int Height) {
  const int left = Width < Rect.width() ? Rect.x() + (Rect.width() - Width) / 2 : Rect.x();
  const int top = Height < Rect.height() ? Rect.y() + (Rect.height() - Height) / 2 : Rect.y();
  return QRect(left, top, Width, Height);
}

void DrawDropArrow(QPainter &Canvas, const QRect &Rect, const QColor &Color, int Size) {
  // Size 4 gives height 2 and rows of 5, 3 and 1 pixels. The box is centred as 4 x 2, so the arrow
  // reaches one pixel beyond it to the right and below.
  const int height = Size / 2;
  const QRect box = CenterBox(Rect, Size, height);
  // Row by row, so that the pixels are those of a filled and outlined polygon from the
  // base corners to the tip: row i spans left + i .. left + Size - i, both included; an
  // odd Size leaves a tip two pixels wide.
  for (int i = 0; i <= height; ++i)
    Canvas.fillRect(QRect(box.x() + i, box.y() + i, Size - 2 * i + 1, 1), Color);
}

// DT_RIGHT in the result is what makes CalcButtonLayoutMeasured swap the sides. A null control
// reads left to right.
unsigned ReadingOrderFlags(const QWidget *Control) {
  return Control && Control->isRightToLeft() ? DT_RIGHT | DT_RTLREADING : 0;
}
