/*
 * Draws and measures text with Qt under Windows-style DT_ format bits. TextFormatToQtFlags
 * translates the bits and CalcRect does the measuring for both public entries. DrawTextW stops
 * after measuring when DT_CALCRECT is set, and otherwise draws and returns the text height;
 * MeasureTextW needs only a font, not a painter.
 */
#include "controls/UnitDrawText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QString>

namespace {

constexpr int kUnboundedHeight = 1 << 20;

bool SingleLine(unsigned format) {
  return (format & DT_SINGLELINE) != 0;
}

// Measures into rect with the metrics of the target device.
int CalcRect(const QFontMetrics &fm, const QString &text, QRect &rect, unsigned format) {
  if (text.isEmpty()) {
    rect.setWidth(0);
    rect.setHeight(0);
    return 0;
  }
  const int flags =
      TextFormatToQtFlags(format) & ~(Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask);
  const bool wrap = !SingleLine(format) && (format & DT_WORDBREAK) != 0;
  // Only wrapping text is held to the width passed in, at least one pixel; other text gets a
  // practically endless line.
  const int width = wrap ? qMax(rect.width(), 1) : kUnboundedHeight;
  const QRect bounds = fm.boundingRect(QRect(0, 0, width, kUnboundedHeight), flags, text);
  // A single line counts the full font height, whatever its glyphs. The rectangle's top left
  // corner stays where it was.
  const int height = SingleLine(format) ? fm.height() : bounds.height();
  rect.setWidth(bounds.width());
  rect.setHeight(height);
  return height;
}

}  // namespace

int TextFormatToQtFlags(unsigned format) {
  int flags = 0;
  if (format & DT_RIGHT) {
    flags |= Qt::AlignRight;
  } else if (format & DT_CENTER) {
    flags |= Qt::AlignHCenter;
  } else {
    flags |= Qt::AlignLeft;
  }
  // Vertical alignment counts only for a single line; other text starts at the top.
  if (SingleLine(format)) {
    flags |= Qt::TextSingleLine;
    if (format & DT_BOTTOM) {
      flags |= Qt::AlignBottom;
    } else if (format & DT_VCENTER) {
      flags |= Qt::AlignVCenter;
    } else {
      flags |= Qt::AlignTop;
    }
  } else {
    flags |= Qt::AlignTop;
    if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
  }
  if ((format & DT_NOPREFIX) == 0) {
    flags |= (format & DT_HIDEPREFIX) ? Qt::TextHideMnemonic : Qt::TextShowMnemonic;
  }
  if (format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
  if (format & DT_NOCLIP) flags |= Qt::TextDontClip;
  return flags;
}

int DrawTextW(QPainter &painter, const QString &text, QRect &rect, unsigned format) {
  const QFontMetrics fm(painter.font(), painter.device());
  if (format & DT_CALCRECT) return CalcRect(fm, text, rect, format);
  if (text.isEmpty()) return 0;
  QString shown = text;
  if (SingleLine(format) && (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS))) {
    shown = fm.elidedText(text, Qt::ElideRight, rect.width(), TextFormatToQtFlags(format));
  }
  // Measured on a copy, since only DT_CALCRECT may change the caller's rectangle.
  QRect measured = rect;
  const int height = CalcRect(fm, shown, measured, format);
  painter.drawText(rect, TextFormatToQtFlags(format), shown);
  return height;
}

int MeasureTextW(const QFont &font, const QString &text, QRect &rect, unsigned format) {
  return CalcRect(QFontMetrics(font), text, rect, format);
}

// Sets each style both ways: a bold font given only fsItalic loses its bold.
void ApplyFontStyles(QFont &font, TFontStyles styles) {
  font.setBold((styles & fsBold) != 0);
  font.setItalic((styles & fsItalic) != 0);
  font.setUnderline((styles & fsUnderline) != 0);
  font.setStrikeOut((styles & fsStrikeOut) != 0);
}
