// How the terminal's dialogs read and show prices, rates and volumes: one rule on every
// desktop, so that a request typed under one locale reads the same under another and a
// text that is no number is never taken for 0.
#pragma once

#include <QChar>
#include <QString>

// The separator every number is shown with; '.' and ',' are both read as it.
inline constexpr QChar kPriceSeparator = u',';

// Digits with at most one separator, a leading '-' only when allowed; blanks around are
// ignored and an empty text is 0. No exponent, no grouping, no sign otherwise.
bool ParsePriceText(const QString &text, double &value, bool allowNegative = false);
// The dialogs' check of a price, rate or volume field: empty, or a number of 0 or more.
bool IsNonNegativeNumber(const QString &text);
// To 0.01, halves to the even neighbour.
double RoundPrice(double value);
// General format, 15 significant digits, kPriceSeparator.
QString FormatPrice(double value);
// Exponent format with that many significant digits (at least 1).
QString FormatPriceExponent(double value, int digits);
// What an empty price field is filled with, and a total of nothing: "0,00".
QString ZeroPriceText();
