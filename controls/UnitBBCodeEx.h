// The BBCode dialect that messages, forum notices and notes are written in, with
// TBBCodeStyleRec, the running style that style tags build: tags, colour and size
// values, link tests, the one-line preview and the emptiness test. Malformed text never
// fails: what is not a tag of the dialect stays visible as text.
#pragma once

#include <QString>
#include <QStringView>
#include <vector>

#include "controls/UnitColors.h"

struct TFontInfo;
class TRVStyle;

// Render options: which parts of the dialect are applied.
inline constexpr unsigned bboFontStyle = 0x01;  // b, i, u, s
inline constexpr unsigned bboColor = 0x02;
inline constexpr unsigned bboBackColor = 0x04;
inline constexpr unsigned bboSize = 0x08;
inline constexpr unsigned bboLinks = 0x10;
inline constexpr unsigned bboCode = 0x20;
inline constexpr unsigned bboStyleMask = 0x0F;
inline constexpr unsigned bboAll = 0x3F;

struct TBBCodeStyleRec {
  int BaseSize = 10;
  int Bold = 0;
  int Italic = 0;
  int Underline = 0;
  int StrikeOut = 0;
  std::vector<TColor> Colors;
  std::vector<TColor> BackColors;
  std::vector<int> Sizes;
};

void ResetBBCodeStyle(TBBCodeStyleRec &style);

// The next tag of text at or after position: before receives the text up to it and tag
// its name, and position moves past its "]". Without a tag, before is the rest,
// tag is empty, position the end, and the result false. The last "[" before a "]" opens
// the tag; a line break forgets an open "["; "[]" is text.
bool NextBBCodeTagAt(QStringView text, qsizetype &position, QStringView &before, QStringView &tag);
// The same, cutting what it returns off the front of text.
void NextBBCodeTag(QString &text, QString &tag, QString &before);

// The part after the tag's first "=".
QStringView GetBBCodeTagValue(QStringView tag);
bool IsKnownBBCodeTag(QStringView tag);

// Colour names as the class library spells them ("clRed", any case), without "cl"
// too; "#RRGGBB"; anything else gives the default.
TColor BBCodeColorToColor(const QString &value, TColor defaultColor);
bool IdentToColor(const QString &ident, TColor &color);

// True when the tag was a style tag of the mask and changed (or closed) a style.
bool ApplyBBCodeTag(QStringView tag, TBBCodeStyleRec &style, unsigned mask);

// Text style of the running style on top of baseStyle, found or added in the sheet.
int StyleFromBBCode(TRVStyle &styleSheet, int baseStyle, const TBBCodeStyleRec &style);
// An existing style equal to font, else a new one based on baseStyle. Remote text
// can ask for any number of colours and sizes: once the sheet is full, the style loses
// its colours and size first, and falls back to baseStyle itself last.
int FindOrAddTextStyle(TRVStyle &styleSheet, int baseStyle, const TFontInfo &font);
inline constexpr int kMaxTextStyles = 2048;

// "[" is written "[ " inside code so that it never opens a tag.
QString EscapeBBCodeBrackets(const QString &text);
QString UnescapeBBCodeBrackets(const QString &text);

// The link tests of the dialect.
bool IsUrlText(QStringView text);
bool IsEmailAddress(QStringView text);

// Separators of link words: blanks, line breaks, brackets, quotes (the typographic
// ones too), "," and ";".
bool IsLinkSeparator(QChar c);
// The next word at or after position: [start, end) of the text, bracketed when it
// stood between "<" and ">" (at least two characters, on one line). Position moves to
// end. False when no word is left.
bool NextLinkWord(QStringView text, qsizetype &position, qsizetype &start, qsizetype &end,
                  bool &bracketed);
inline bool IsLinkWord(QStringView word) {
  return IsUrlText(word) || IsEmailAddress(word);
}
// A mail link built from text carries the address alone: without a "mailto:" prefix
// and without anything from the first "?" or "#" on. A query would let a message fill
// in the mail program's fields, an attachment among them.
QString MailAddressOf(QStringView text);
inline QString MailToLink(QStringView text) {
  return QStringLiteral("mailto:") + MailAddressOf(text);
}
bool IsMailToLink(QStringView text);
// The target of a link word: a mail link ("mailto:" or a bare address) keeps its
// address only, as it was written; any other link is its own text.
QString LinkWordTarget(QStringView word);

// One-line preview: known tags dropped, others kept. maxLen <= 0 means no limit.
QString BBCodeToPlainText(const QString &text, int maxLen, bool flatten);
// Only blanks, line breaks and known tags.
bool IsBBCodeTextEmpty(const QString &text);
