// libFuzzer target for the notes' RTF: the reader, the writer on what it read, and the
// note search's plain-text extractor, all on the same bytes.
// - The reader either refuses the input with ERtfError or gives a document; our RTF of
//   that document is 7-bit, reads back to the same text, and writes again unchanged.
// - The extractor's tokenizer moves forward on every token and the plain text is never
//   longer than the input.
#include <cstddef>
#include <cstdint>

#include <QTextDocument>

#include "controls/UnitRtfText.h"
#include "core/UnitRtfTextExtract.h"
#include "tests/fuzz/FuzzApplication.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void CheckReader(const QByteArray &input) {
  QTextDocument document;
  try {
    ReadRtf(input, document);
  } catch (const ERtfError &) {
    return;
  }
  const QByteArray written = WriteRtf(document);
  for (const char c : written)
    if (c & 0x80) FuzzFail(QStringLiteral("our RTF has a byte above 127"));
  QTextDocument again;
  try {
    ReadRtf(written, again);
  } catch (const ERtfError &error) {
    FuzzFail(QStringLiteral("our own RTF was refused: ") + error.Message());
  }
  if (again.toPlainText() != document.toPlainText())
    FuzzFail(QStringLiteral("read back [%1] from [%2]")
                 .arg(again.toPlainText(), document.toPlainText()));
  const QByteArray rewritten = WriteRtf(again);
  if (rewritten != written)
    FuzzFail(QStringLiteral("written again as\n%1\nafter\n%2")
                 .arg(QString::fromLatin1(rewritten), QString::fromLatin1(written)));
}

void CheckExtractor(const QString &text) {
  qsizetype position = 1;
  TRtfTokenKind kind = rtkText;
  QString token;
  while (position <= text.size()) {
    const qsizetype before = position;
    NextRtfToken(text, position, kind, token);
    FuzzCheck(position > before && position <= text.size() + 1, "the tokenizer did not move on");
  }
  FuzzCheck(ExtractRtfText(text).size() <= text.size(), "the plain text is longer than the RTF");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  EnsureFuzzApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QByteArray input = FuzzBytes(data, size);
  CheckReader(input);
  CheckExtractor(QString::fromLatin1(input));
  return 0;
}
