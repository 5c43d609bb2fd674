// Geometry shared by every button of the control library: where glyph and caption go,
// the one-line size of a caption, the drop arrow and the centring of a box. Pure
// routines apart from the painter they are handed; no state.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QFont;
class QPainter;
class QColor;
class QWidget;

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// Flags are text-format flags (DT_*); DT_RIGHT marks right-to-left reading, which swaps
// glyph left and glyph right. The caption is measured in Font within the client width.
void CalcButtonLayout(const QFont &Font, const QRect &Client, QPoint GlyphSize,
                      QPoint Offset, const QString &Caption, TButtonLayout Layout, int Margin,
                      int Spacing, QPoint &GlyphPos, QRect &TextBounds, unsigned Flags,
                      bool Clip);

// The same layout once the caption has been measured: Measured is the caption's size as
// the text engine reports it, and HasCaption false means an empty caption.
void CalcButtonLayoutMeasured(const QRect &Client, QPoint GlyphSize, QPoint Offset,
                              bool HasCaption, QSize Measured, TButtonLayout Layout, int Margin,
                              int Spacing, QPoint &GlyphPos, QRect &TextBounds, unsigned Flags,
                              bool Clip);

// One-line size of Text in Font; an empty text gives an empty rectangle and (0, 0).
void GetTextExtent(const QString &Text, const QFont &Font, QRect &Rect, QSize &Size);

// A Width x Height box centred in Rect; a box at least as large as Rect starts at its
// top-left corner.
QRect CenterBox(const QRect &Rect, int Width, int Height);

// Filled down-pointing triangle of drop-down buttons, Size wide at its base and
// Size / 2 high, centred in Rect.
void DrawDropArrow(QPainter &Canvas, const QRect &Rect, const QColor &Color, int Size);

// The reading-order text flags of a control: DT_RIGHT and DT_RTLREADING when it reads
// right to left.
unsigned ReadingOrderFlags(const QWidget *Control);
