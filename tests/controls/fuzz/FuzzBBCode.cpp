// libFuzzer target for the BBCode of received messages and notes and for the code
// highlighters of its code blocks. The first byte picks what runs, the rest (UTF-8) is
// the text:
// - bit 7 clear: the text is rendered into a real rich document with the options of
//   bits 0-5 (smiley pictures with bit 6), and the preview and emptiness test run on it;
// - bit 7 set: the text is the code of a block in the language of bits 0-2; the
//   highlighted code must give back exactly the code once its style marks are removed,
//   and rendered as a code block it must show that code.
#include <cstddef>
#include <cstdint>
#include <memory>

#include <QRegularExpression>
#include <QTextDocument>

#include "controls/UnitBBCodeEx.h"
#include "controls/UnitBBCodeRender.h"
#include "controls/UnitCodeHighlighters.h"
#include "controls/UnitOvantManager.h"
#include "controls/UnitRVData.h"
#include "controls/UnitRVStyle.h"
#include "controls/UnitSmiles.h"
#include "tests/fuzz/FuzzApplication.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

const char *const kLanguages[] = {"bbcode", "ini", "pas", "php", "xml", "HTML", "Delphi", "cobol"};

// A sheet of its own for every input, started from the manager's styles: what one
// input adds must not change how the next one renders.
std::unique_ptr<TRVStyle> FreshSheet() {
  const TRVStyle &shared = *GetOvantManager()->StyleSheet();
  auto sheet = std::make_unique<TRVStyle>();
  sheet->SetTextStyle(0, shared.TextStyle(0));
  for (int i = 1; i < shared.TextStyleCount(); ++i) sheet->AddTextStyle(shared.TextStyle(i));
  for (int i = 1; i < shared.ParaStyleCount(); ++i) sheet->AddParaStyle(shared.ParaStyle(i));
  return sheet;
}

QString Render(const QString &text, unsigned options, bool smileys) {
  const std::unique_ptr<TRVStyle> sheet = FreshSheet();
  QTextDocument document;
  TCustomRVData target(&document, sheet.get());
  AddBBCodeToRichView(&target, text, 0, -1, false, options, smileys);
  return document.toPlainText();
}

bool IsBlank(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

void CheckPreview(const QString &text) {
  const QString plain = BBCodeToPlainText(text, 0, false);
  if (IsBBCodeTextEmpty(text) && !std::all_of(plain.begin(), plain.end(), IsBlank))
    FuzzFail(QStringLiteral("an empty text previews as [%1]").arg(plain));
  for (const int maxLen : {4, 40}) {
    const QString cut = BBCodeToPlainText(text, maxLen, true);
    if (cut.size() > maxLen)
      FuzzFail(QStringLiteral("a preview of at most %1 has %2").arg(maxLen).arg(cut.size()));
  }
}

// The marked text without its marks: the style switches of the highlighters, or the bold
// that the bbcode one puts round known tags, then every "[ " back to "[".
QString Unmarked(const QString &marked, bool bbcode) {
  static const QRegularExpression switches(QStringLiteral("\\[s\\d+\\]"));
  static const QRegularExpression bold(QStringLiteral("\\[/?b\\]"));
  QString text = marked;
  text.remove(bbcode ? bold : switches);
  return UnescapeBBCodeBrackets(text);
}

// What the highlighter reads: the ini one works line by line and ends every line but the
// last with CR LF.
QString ExpectedCode(const QString &code, bool ini) {
  if (!ini) return code;
  QStringList lines = code.split(u'\n');
  for (QString &line : lines)
    if (line.endsWith(u'\r')) line.chop(1);
  return lines.join(QStringLiteral("\r\n"));
}

void CheckSwitches(const QString &marked, int styleCount) {
  static const QRegularExpression switches(QStringLiteral("\\[s(\\d+)\\]"));
  int current = 0;
  for (const QRegularExpressionMatch &m : switches.globalMatch(marked)) {
    const int style = m.captured(1).toInt();
    if (style == current || style > styleCount)
      FuzzFail(QStringLiteral("switch to style %1 from %2 of %3")
                   .arg(style)
                   .arg(current)
                   .arg(styleCount));
    current = style;
  }
}

// Code the document shows as it is: printable, one kind of line end, no blanks that a
// code block drops at its ends.
bool ShowsAsItIs(const QString &code) {
  if (code.isEmpty() || IsBlank(code.front()) || IsBlank(code.back())) return false;
  if (code.contains(QLatin1String("[/code]"))) return false;
  return std::all_of(code.begin(), code.end(), [](QChar c) {
    return c == u'\n' || (c.unicode() >= 0x20 && c.unicode() < 0x7F);
  });
}

void CheckHighlighter(const QString &language, const QString &code) {
  QString shown = language, styles, marked = code;
  if (!HighlightCode(shown, styles, marked)) {
    FuzzCheck(shown == language && marked == code, "an unknown language changed the code");
    return;
  }
  const bool bbcode = styles.isEmpty();
  const bool ini = language == QLatin1String("ini");
  if (Unmarked(marked, bbcode) != ExpectedCode(code, ini))
    FuzzFail(QStringLiteral("%1 lost or added text: [%2] from [%3]").arg(language, marked, code));
  if (!bbcode) CheckSwitches(marked, int(styles.count(u'\r')) + 1);

  if (!ShowsAsItIs(code)) return;
  const QString document = Render(
      QStringLiteral("[code=") + language + u']' + code + QStringLiteral("[/code]"), bboAll, false);
  QString expected = QStringLiteral("Код ") + shown + QStringLiteral(":\n") + code;
  if (document != expected)
    FuzzFail(QStringLiteral("the code block shows [%1] for [%2]").arg(document, expected));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  EnsureFuzzApplication();
  RegisterRichControl(nullptr);
  AcquireSmiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  const QString text = QString::fromUtf8(FuzzBytes(data + 1, size - 1));
  if (mode & 0x80) {
    CheckHighlighter(QLatin1String(kLanguages[mode & 7]), text);
  } else {
    Render(text, mode & bboAll, mode & 0x40);
    CheckPreview(text);
  }
  return 0;
}
