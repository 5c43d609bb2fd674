// libFuzzer target for the smiley scanner that every received message goes through:
// the indexed search must find what a plain search over the whole table finds, and
// splitting a text at its codes must keep every character. Text put into a rich edit as
// pictures and plain runs must read back as the same text, whole and piece by piece.
// The input is UTF-8 text.
#include <cstddef>
#include <cstdint>

#include <QTextCursor>
#include <QTextDocument>

#include "controls/UnitSmiles.h"
#include "controls/UnitWTRichEdit.h"
#include "tests/fuzz/FuzzApplication.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// The first code at or after from, entries tried in table order at each position.
qsizetype PlainFind(const TSmiles &smiles, QStringView text, qsizetype from, int &index) {
  for (qsizetype i = from; i < text.size(); ++i) {
    for (int entry = 0; entry < smiles.Count(); ++entry) {
      if (text.mid(i).startsWith(smiles.Items(entry).Code)) {
        index = entry;
        return i;
      }
    }
  }
  index = -1;
  return text.size();
}

void CheckScanner(const TSmiles &smiles, const QString &text) {
  for (qsizetype from = 0; from <= text.size();) {
    int index = -2, expected = -2;
    const qsizetype at = smiles.FindCode(text, from, index);
    const qsizetype plainAt = PlainFind(smiles, text, from, expected);
    if (at != plainAt || index != expected)
      FuzzFail(QStringLiteral("from %1 the scanner finds %2 (entry %3), the table %4 (entry %5)")
                   .arg(from)
                   .arg(at)
                   .arg(index)
                   .arg(plainAt)
                   .arg(expected));
    if (index < 0) break;
    from = at + smiles.Items(index).Code.size();
  }

  QString rest = text, joined;
  while (!rest.isEmpty()) {
    int index = -1;
    QString before;
    const qsizetype left = rest.size();
    smiles.SplitAtCode(rest, index, before);
    FuzzCheck(rest.size() < left, "splitting made no progress");
    joined += before;
    if (index >= 0) joined += smiles.Items(index).Code;
  }
  FuzzCheck(joined == text, "splitting at the codes lost or added text");
}

// Text the edit keeps character for character: printable, with LF line ends.
bool EditKeepsAsItIs(const QString &text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) {
    return c == u'\n' || (c.unicode() >= 0x20 && c.unicode() < 0x7F) ||
           (c.unicode() >= 0x400 && c.unicode() < 0x460);
  });
}

void CheckEditText(TSmiles &smiles, const QString &text) {
  TWTRichEdit edit;
  QString rest = text;
  while (!rest.isEmpty()) {
    int index = -1;
    QString before;
    smiles.SplitAtCode(rest, index, before);
    edit.textCursor().insertText(before);
    if (index >= 0) InsertSmile(&edit, index, &smiles, false);
  }
  QString whole;
  GetEditTextRange(&edit, 0, -1, whole);
  QString expected = text;
  expected.replace(u'\n', QLatin1String("\r\n"));
  if (whole != expected)
    FuzzFail(QStringLiteral("the edit reads [%1] for [%2]").arg(whole, expected));

  QString pieces;
  const int length = edit.document()->characterCount() - 1;
  for (int at = 0; at < length; ++at) {
    QString piece;
    GetEditTextRange(&edit, at, 1, piece);
    pieces += piece;
  }
  if (pieces != whole) FuzzFail(QStringLiteral("piece by piece the edit reads [%1]").arg(pieces));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  EnsureFuzzApplication();
  AcquireSmiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  TSmiles &smiles = *GetSmiles();
  const QString text = QString::fromUtf8(FuzzBytes(data, size));
  CheckScanner(smiles, text);
  // The edit's check reads the document once per character: short texts are enough.
  if (text.size() <= 256 && EditKeepsAsItIs(text)) CheckEditText(smiles, text);
  return 0;
}
