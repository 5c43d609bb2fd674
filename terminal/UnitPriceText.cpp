#include "terminal/UnitPriceText.h"

#include <cmath>

// Writes value only on success; after false the caller's number is unchanged.
bool ParsePriceText(const QString &text, double &value, bool allowNegative) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) {
    value = 0;
    return true;
  }
  QString normal;
  normal.reserve(trimmed.size());
  bool separator = false;
  bool digit = false;
  for (qsizetype i = 0; i < trimmed.size(); ++i) {
    const QChar c = trimmed.at(i);
    if (c >= u'0' && c <= u'9') {
      digit = true;
      normal.append(c);
    } else if (c == u'.' || c == u',') {
      // A second separator fails, so "1.234,5" is refused rather than guessed at.
      if (separator) return false;
      separator = true;
      normal.append(u'.');
    } else if (c == u'-' && i == 0 && allowNegative) {
      normal.append(c);
    } else {
      return false;
    }
  }
  // Stops a lone "-" or ",".
  if (!digit) return false;
  bool ok = false;
  const double number = normal.toDouble(&ok);
  if (!ok || !std::isfinite(number)) return false;
  value = number;
  return true;
}

bool IsNonNegativeNumber(const QString &text) {
  double value = 0;
  return ParsePriceText(text, value, false);
}

double RoundPrice(double value) {
  // 0.125 gives 12.5, then 12, so 0.12.
  const double cents = std::nearbyint(value / 0.01);
  return cents * 0.01;
}

QString FormatPrice(double value) {
  QString text = QString::number(value, 'g', 15);
  text.replace(u'.', kPriceSeparator);
  return text;
}

QString FormatPriceExponent(double value, int digits) {
  // 'e' counts digits after the point, hence one less: 1234.5 with 3 gives "1,23e+03".
  QString text = QString::number(value, 'e', digits > 1 ? digits - 1 : 0);
  text.replace(u'.', kPriceSeparator);
  return text;
}

QString ZeroPriceText() {
  return QStringLiteral("0") + kPriceSeparator + QStringLiteral("00");
}
