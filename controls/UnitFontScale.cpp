/*
 * Measures how wide a font's letters are and enlarges design pixel sizes by that ratio, so layouts
 * keep room for text; the widget overloads all end in FontScale.
 */
#include "controls/UnitFontScale.h"

#include <QFont>
#include <QFontMetricsF>
#include <QWidget>

#include <algorithm>
#include <cmath>

double FontScale(const QFont &font) {
  static const QString kLetters =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const double average = QFontMetricsF(font).horizontalAdvance(kLetters) / 52.0;
  // An average of 6.6 gives 1.2, so 100 pixels become 120; 5.0 stays at 1.
  return std::max(1.0, average / kDesignLetterWidth);
}

int ScaledPixels(int pixels, const QFont &font) {
  return static_cast<int>(std::lround(pixels * FontScale(font)));
}

int ScaledPixels(int pixels, const QWidget *widget) {
  // Without a widget there is no font to measure.
  return widget != nullptr ? ScaledPixels(pixels, widget->font()) : pixels;
}

QSize ScaledSize(const QSize &size, const QWidget *widget) {
  return {ScaledPixels(size.width(), widget), ScaledPixels(size.height(), widget)};
}

int TypicalNameWidth(const QFont &font) {
  return static_cast<int>(
      std::ceil(QFontMetricsF(font).horizontalAdvance(QString::fromUtf8(kTypicalFullName))));
}
