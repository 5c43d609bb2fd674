// Free drawing, colour and clipboard helpers of the controls: code page 1251 text
// output, edge-keeping stretching of skin bitmaps, search-match highlighting,
// readable text colours, gradients and the desktop area free of panels.
#pragma once

#include "controls/UnitColors.h"
#include "controls/UnitDrawText.h"

class QByteArray;
class QFont;
class QImage;
class QPainter;
class QRect;
class QSize;
class QString;

// Disabled text is drawn in grey $808080; the painter keeps that pen afterwards.
// Returns the text height.
int DrawRusText(QPainter &dc, const QByteArray &text, QRect &rect, bool enabled, unsigned format);
int DrawRusText(QPainter &dc, const QString &text, QRect &rect, bool enabled, unsigned format);

// Rect and Size start as zeros; with a font and a text they receive the measured box.
void MeasureRusText(const QByteArray &text, const QFont *font, QRect &rect, QSize &size,
                    unsigned format);
void MeasureRusText(const QString &text, const QFont *font, QRect &rect, QSize &size,
                    unsigned format);

// One-line width in the painter's font.
int TextWidthRus(const QByteArray &text, QPainter &canvas);
int TextWidthRus(const QString &text, QPainter &canvas);

// Copies srcRect of src onto destRect keeping corners and borders unscaled; the
// middle parts are stretched from one source row, column or pixel.
void StretchBltKeepEdges(QPainter &dest, const QImage &src, const QRect &destRect,
                         const QRect &srcRect);

// Text as one line in rect, every case-insensitive occurrence of subText in the
// highlight style and colour, the rest in the painter's font.
void DrawTextHighlighted(const QString &subText, const QString &text, QPainter &canvas,
                         TFontStyles highlightStyle, TColor highlightColor, const QRect &rect);

// The clipboard holds Unicode, so other programs read the Cyrillic text as it is;
// 1251 forms convert at the call.
void SetClipboardText(const QString &text);
void SetClipboardText(const QByteArray &text);
void GetClipboardText(QString &text);
void GetClipboardText(QByteArray &text);
bool ClipboardHasText();

// 0.299 R + 0.587 G + 0.114 B of the resolved colour, halves to even; 0 to 255.
int GetLuminance(TColor color);
TColor DarkenColor(TColor color, int percent);
TColor LightenColor(TColor color, int percent);
// A text colour readable on the background: the text colour itself when it already
// contrasts, else darkened (light background) or lightened by 70 percent steps.
TColor GetContrastColor(TColor background, TColor textColor);

// Same line rules as DrawGradient.
void DrawGradientLines(QPainter &canvas, int x, int y, int width, int height, TColor startColor,
                       TColor endColor, int direction);
// Rows top to bottom inclusive (height + 1 rows, so the row at the rectangle's
// bottom edge has BottomColor); nothing for an empty rectangle.
void FillVerticalGradient(QPainter &canvas, const QRect &rect, TColor topColor, TColor bottomColor);

// The primary screen less the desktop's panels.
void GetDesktopWorkArea(QRect &rect);
