// Text output with the desktop's text-format flags (DT_*), so that the controls keep
// their alignment, prefix and measuring rules word for word. Rectangles are QRects;
// measuring moves only the right and bottom edges, as the flags' users expect.
#pragma once

class QFont;
class QPainter;
class QRect;
class QString;

inline constexpr unsigned DT_TOP = 0x0;
inline constexpr unsigned DT_LEFT = 0x0;
inline constexpr unsigned DT_CENTER = 0x1;
inline constexpr unsigned DT_RIGHT = 0x2;
inline constexpr unsigned DT_VCENTER = 0x4;
inline constexpr unsigned DT_BOTTOM = 0x8;
inline constexpr unsigned DT_WORDBREAK = 0x10;
inline constexpr unsigned DT_SINGLELINE = 0x20;
inline constexpr unsigned DT_EXPANDTABS = 0x40;
inline constexpr unsigned DT_NOCLIP = 0x100;
inline constexpr unsigned DT_CALCRECT = 0x400;
inline constexpr unsigned DT_NOPREFIX = 0x800;
inline constexpr unsigned DT_END_ELLIPSIS = 0x8000;
inline constexpr unsigned DT_RTLREADING = 0x20000;
inline constexpr unsigned DT_WORD_ELLIPSIS = 0x40000;
inline constexpr unsigned DT_HIDEPREFIX = 0x100000;

// Draws (or with DT_CALCRECT only measures into rect) in the painter's font and pen.
// Without DT_NOPREFIX "&" marks the accelerator and "&&" is a literal ampersand.
// Returns the height of the text; 0 for an empty text.
int DrawTextW(QPainter &painter, const QString &text, QRect &rect, unsigned format);

// Measuring on the screen: as DrawTextW with DT_CALCRECT, in the given font.
int MeasureTextW(const QFont &font, const QString &text, QRect &rect, unsigned format);

// The alignment and text flags of Qt that stand for the format.
int TextFormatToQtFlags(unsigned format);

// Font styles as sets of bits.
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

// Replaces the font's bold, italic, underline and strike-out with the given set.
void ApplyFontStyles(QFont &font, TFontStyles styles);
