/*
 * Pulls searchable text out of RTF in one pass. NextRtfToken classifies the piece at the position
 * and moves past it, by at least one character each time, which ends ExtractRtfText's loop; that
 * loop counts braces to decide which text to keep.
 */
#include "core/UnitRtfTextExtract.h"

#include <cctype>

#include "core/base/UnitStrUtils.h"

namespace {

// What ends a control word: a brace, a backslash, or anything a trim would remove.
bool IsDelimiter(QChar c) {
  return c == u'{' || c == u'}' || c == u'\\' || c.unicode() <= u' ';
}

bool IsControlSymbol(QChar c) {
  return c == u'\'' || c == u'-' || c == u'\\' || c == u'_' || c == u'{' || c == u'}';
}

// The range check comes first because std::isxdigit is undefined for values beyond unsigned char.
bool IsHexDigit(QChar c) { return c.unicode() < 0x80 && std::isxdigit(c.unicode()); }

}  // namespace

void NextRtfToken(const QString &text, qsizetype &position, TRtfTokenKind &kind,
                  QString &tokenText) {
  const qsizetype length = text.size();
  // at(i) is the character at 1-based position i.
  auto at = [&text](qsizetype i) { return text[i - 1]; };
  const QChar c = at(position);
  if (c == u'{' || c == u'}') {
    kind = c == u'{' ? rtkGroupOpen : rtkGroupClose;
    tokenText = c;
    position += 1;
    return;
  }
  if (c == u'\\' && position < length) {
    const QChar next = at(position + 1);
    if (!IsControlSymbol(next)) {
      // For "\par x" at position 1, end stops at 5, the token is "par", and the one blank that
      // closes the word is skipped, giving position 6.
      qsizetype end = position + 1;
      while (end <= length && !IsDelimiter(at(end))) ++end;
      kind = rtkControlWord;
      tokenText = text.mid(position, end - position - 1);
      if (end <= length && at(end) == u' ') ++end;
      position = end;
      return;
    }
    if (next == u'\'' && position + 3 <= length) {
      const QString hex = text.mid(position + 1, 2);
      if (IsHexDigit(hex[0]) && IsHexDigit(hex[1])) {
        kind = rtkText;
        tokenText = AnsiToWide1251(QByteArray::fromHex(hex.toLatin1()));
        position += 4;
        return;
      }
    }
    // Escaped braces come out as text, so they never disturb the group count.
    kind = rtkText;
    tokenText = next;
    position += 2;
    return;
  }
  kind = rtkText;
  tokenText = c;
  position += 1;
}

QString ExtractRtfText(const QString &rtf) {
  QString result;
  qsizetype opened = 0;
  qsizetype closed = 0;
  qsizetype position = 1;
  TRtfTokenKind kind = rtkText;
  QString token;
  while (position <= rtf.size()) {
    NextRtfToken(rtf, position, kind, token);
    if (kind == rtkGroupOpen)
      ++opened;
    else if (kind == rtkGroupClose)
      ++closed;
    else if (kind == rtkText && opened - closed == 1)
      result += token;
  }
  return result;
}
