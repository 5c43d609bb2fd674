// The plain text of a stored RTF note for the note search: a tokenizer and the text
// directly inside the outermost group, without a document or widgets, so that searching
// many notes stays cheap. The search compares what this gives, not what an editor shows.
#pragma once

#include <QString>

enum TRtfTokenKind : int {
  rtkGroupOpen = 0,
  rtkGroupClose = 1,
  rtkControlWord = 2,
  rtkText = 3,
};

// The text tokens directly inside the outermost group, joined. Control words and nested
// groups (font and colour tables, other destinations) give nothing; the line breaks a
// writer puts after "\par" are text there and stay.
QString ExtractRtfText(const QString &rtf);

// The token at position (counted from 1) and the position after it. A control word's text
// is its name with any parameter; "\'xx" gives the character of byte xx in code page
// 1251; a "\'" without two hexadecimal digits gives the apostrophe alone.
void NextRtfToken(const QString &text, qsizetype &position, TRtfTokenKind &kind,
                  QString &tokenText);
