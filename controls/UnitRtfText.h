// Notes are kept as RTF so that the user's other installations read them, and Qt has no
// RTF of its own: this is a small, strict reader into a QTextDocument and a writer of the
// character formats the rich edit and its formatting panel make (font, size, bold,
// italic, underline, strike-out, text and background colour), text in code page 1251.
#pragma once

#include <QByteArray>

#include "core/base/Exception.h"

class QTextDocument;

// Input the reader refuses: not RTF, nested or sized past its bounds, cut short. The
// message is for the user.
class ERtfError : public Exception {
 public:
  using Exception::Exception;
};

// Bounds of what the reader accepts; past them the input is refused, never truncated.
// Inside a group it drops whole (a picture, a shape) nothing is read, and they do not hold.
inline constexpr int kMaxRtfGroupDepth = 100;
inline constexpr int kMaxRtfControlWordLength = 32;  // letters of one control word
inline constexpr int kMaxRtfParameterDigits = 10;     // and within 32 bits

// Replaces the document's content with the RTF text. Throws ERtfError on input it
// refuses; the document is then left as it was.
void ReadRtf(const QByteArray &rtf, QTextDocument &document);

// The document's text and character formats as RTF: a font table, a colour table, then
// the paragraphs, each ended by "\par" and a line break.
QByteArray WriteRtf(const QTextDocument &document);

// The content starts as an RTF text does ("{\rtf"), after a byte-order mark or blanks.
bool LooksLikeRtf(const QByteArray &content);
