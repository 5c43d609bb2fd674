// The windows' pixel sizes (default sizes, pane and column widths) were laid out for the
// original platform's 8-point dialog font. A desktop whose font is wider would cut every
// name at those sizes, so they are scaled by how much wider the font's letters are.
#pragma once

#include <QSize>

class QFont;
class QWidget;

// The 8-point font's average letter width (of the 52 Latin letters), in pixels.
inline constexpr double kDesignLetterWidth = 5.5;

// A Russian full name of usual length: default sizes show it whole.
inline constexpr char kTypicalFullName[] = "Кузнецова Мария Андреевна";

// The font's average letter width against the design font's; never below 1.
double FontScale(const QFont &font);
// Pixels of the design scaled for the font (the widget's own font for the widget).
int ScaledPixels(int pixels, const QFont &font);
int ScaledPixels(int pixels, const QWidget *widget);
QSize ScaledSize(const QSize &size, const QWidget *widget);
// What the typical full name takes in the font.
int TypicalNameWidth(const QFont &font);
