// Byte-string toolbox of the system: text on the wire, in ini files and in stored
// bodies is code page 1251, and this unit is the one place that converts it.
#pragma once

#include <QByteArray>
#include <QString>

// Code page 1251 bytes to Unicode. Every byte value has a mapping (the one hole of
// the code page, 0x98, maps to U+0098), so bytes -> text -> bytes is the identity.
QString AnsiToWide1251(const QByteArray &text);

// Unicode to code page 1251. A character with no 1251 form becomes kDefaultAnsiChar
// (one per code point, surrogate pairs included); a final zero byte is dropped.
QByteArray WideToAnsi1251(const QString &text);

inline constexpr char kDefaultAnsiChar = '?';
