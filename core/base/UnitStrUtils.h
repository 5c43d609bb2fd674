// Text toolbox of the system: the tokenizer of the protocol and template code, property
// lists, escaping, the keyboard-layout repair, Russian plurals and size texts, and the one
// place that converts code page 1251 (the wire, ini files and stored bodies use it).
// Positions are 1-based, 0 meaning "not found", as the callers' algorithms count them.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

// Tokens and positions.
void SplitAtSubstring(const QString &separator, QString &text, qsizetype &position, QString &head);
void CutToken(const QString &separator, QString &text, QString &head);
QString CopyBefore(const QString &text, qsizetype position);
QString CopyAfter(const QString &text, qsizetype position, qsizetype length);
// Zero-terminated bytes; offset counts from 0. Null when the text is shorter than offset.
const char *StrPosFrom(const char *text, const char *substring, std::size_t offset);
qsizetype PosFrom(const QString &substring, const QString &text, qsizetype start);
qsizetype PosCharFrom(const QString &text, QChar character, qsizetype start);
qsizetype FindFirstOf(const QString &characterSet, const QString &text, qsizetype start);
bool MatchesAt(const QString &substring, const QString &text, qsizetype position);
bool StartsWith(const QString &prefix, const QString &text);
bool StartsWithText(const QString &prefix, const QString &text);
// Entries after highIndex are not looked at.
int IndexOfPrefix(const QStringList &prefixes, int highIndex, const QString &text);
int SplitLeadingNumber(const QString &text, int &number, QString &rest);
QChar FirstChar(const QString &text);
QChar LastChar(const QString &text);
void ExtractBetween(const QString &startMarker, const QString &endMarker, const QString &text,
                    QString &value);
QString JoinSeparated(const QString &first, const QString &separator, const QString &second);
bool IsBlankText(const QString &text);
// The runs of characters of the set, in order; every other character ends a run.
QStringList SplitIntoRuns(const QString &text, const QString &characterSet);

// Property lists: name=value pairs joined by ";".
QString PropListGet(const QString &list, const QString &name, const QString &defaultValue);
QString PropListSet(const QString &list, const QString &name, const QString &value);
QString PropListDelete(const QString &list, const QString &name);
// True when the list was already empty.
bool PropListPopFirst(QString &list, QString &name, QString &value);

// Escaping and code pages.
QString XmlEscape(const QString &text);
QString XmlUnescape(const QString &text);
bool HasUtf8Bom(const QByteArray &text);
// UTF-8 with a byte-order mark becomes 1251 bytes; other bytes are taken to be 1251 already.
QByteArray DecodeUtf8WithBom(const QByteArray &text);
QByteArray EncodeOutgoingText(const QByteArray &text);

// Code page 1251 bytes to Unicode. Every byte value has a mapping (the one hole of
// the code page, 0x98, maps to U+0098), so bytes -> text -> bytes is the identity.
QString AnsiToWide1251(const QByteArray &text);

// Unicode to code page 1251. A character with no 1251 form becomes kDefaultAnsiChar
// (one per code point, surrogate pairs included); a final zero byte is dropped.
QByteArray WideToAnsi1251(const QString &text);

inline constexpr char kDefaultAnsiChar = '?';

// Copies length bytes of a received buffer from position (counted from 0), decoded by
// DecodeUtf8WithBom, and moves position past them. Throws Exception when length is above
// maximum or the bytes would run past the end of the buffer; position is then unchanged.
void ReadBufferString(const QByteArray &buffer, std::int64_t &position, QByteArray &text,
                      std::int64_t maximum, std::int64_t length);

// Texts for people.
QString FormatByteSize(std::int64_t size);
QString FormatCountRu(int count, const QString &stem);
int GuessTextLayout(const QString &text);
bool SwapKeyboardLayout(const QString &text, QString &result, bool keepOthers);
// direction < 0: Latin keys to Cyrillic, > 0: Cyrillic to Latin, 0: no change.
bool SwapKeyboardLayoutW(const QString &text, QString &result, int direction);
