// Formatting of texts from a pattern with %-directives and a list of values, in the
// notation the program's log and message texts are written in:
//   "%" [index ":"] ["-"] [width] ["." precision] type, and "%%" for a percent sign,
// with the types d (integer), u (unsigned), x (upper-case hexadecimal), f (fixed, 2
// decimals unless told), e (scientific), g (general), n (fixed with thousands groups),
// s (text) and p (address). Width and precision may be "*" (the next value).
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// Throws Exception when a directive is malformed, a value is missing or a value's kind
// does not fit its directive (a text for %d, a number for %s).
QString FormatText(QStringView format, const QList<QVariant> &args);
