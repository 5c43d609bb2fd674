// Readable failure output for Qt's text types in the tests.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) {
  *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray &b, std::ostream *os) {
  *os << "0x" << b.toHex().constData();
}
inline void PrintTo(const QStringList &l, std::ostream *os) {
  *os << '[' << l.join("|").toStdString() << ']';
}
