// The notes' RTF: fixture documents of the kinds other installations and editors write,
// read into a document and checked run by run; our own output read back; refused input.
#include <gtest/gtest.h>

#include <algorithm>

#include <QFile>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include "controls/UnitRtfText.h"
#include "core/UnitRtfTextExtract.h"

namespace {

// The look of a run as a person sees it: the document's own font where the run sets none.
QString Look(const QTextCharFormat &format, const QTextDocument &document) {
  QStringList marks;
  const QStringList families = format.property(QTextFormat::FontFamilies).toStringList();
  marks << (families.isEmpty() ? document.defaultFont().family() : families.first());
  const double points = format.hasProperty(QTextFormat::FontPointSize)
                            ? format.fontPointSize()
                            : document.defaultFont().pointSizeF();
  marks << QString::number(points);
  if (format.fontWeight() >= QFont::Bold) marks << "b";
  if (format.fontItalic()) marks << "i";
  if (format.fontUnderline()) marks << "u";
  if (format.fontStrikeOut()) marks << "s";
  if (format.hasProperty(QTextFormat::ForegroundBrush))
    marks << "fg" + format.foreground().color().name().toUpper();
  if (format.hasProperty(QTextFormat::BackgroundBrush))
    marks << "bg" + format.background().color().name().toUpper();
  return marks.join(' ');
}

// Paragraphs joined by "|", each run as its text followed by its look in braces.
QString Describe(const QTextDocument &document) {
  QStringList paragraphs;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    QString out, last;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QString look = Look(fragment.charFormat(), document);
      if (!last.isEmpty() && look != last) out += "{" + last + "}";
      out += fragment.text();
      last = look;
    }
    if (!last.isEmpty()) out += "{" + last + "}";
    paragraphs << out;
  }
  return paragraphs.join('|');
}

QByteArray Fixture(const char *name) {
  QFile file(QStringLiteral(OVANT_TEST_DATA_DIR "/rtf/") + QLatin1String(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

struct TFixtureCase {
  const char *file;
  const char *expected;
};

const TFixtureCase kFixtures[] = {
    {"plain.rtf", "Hello, world{Tahoma 10}|Second line{Tahoma 10}"},
    {"styled.rtf",
     "a{Arial 12}bold{Arial 12 b} {Arial 12}it{Arial 12 i} {Arial 12}under{Arial 12 u} "
     "{Arial 12}gone{Arial 12 s} {Arial 12}two{Arial 12 u} {Arial 12}both{Arial 12 b i} "
     "{Arial 12}big{Courier New 18} plain{Arial 12}"},
    {"cyrillic.rtf",
     "Привет мир, №1 € \U0001F600{Arial 10}|"
     "a\u00A0b\u00ADc\u2011d {x} \\ —•“q”{Arial 10}"},
    {"colors.rtf",
     "auto {Arial 10}red{Arial 10 fg#FF0000} {Arial 10}marked{Arial 10 bg#FFFF00} "
     "{Arial 10}navy{Arial 10 fg#000080 bg#FFFF00} end{Arial 12}"},
    {"table.rtf", "before{Arial 10}|A1\tB1\tC1{Arial 10}|A2\t\tC2{Arial 10}|after{Arial 10}"},
    {"unknown-group.rtf", "one  two  three  fourlink five{Arial 10}"},
    {"wordpad.rtf", "Привет, {Calibri 11}world{Calibri 11 b fg#004DBB}|Зерно{Calibri 11}"},
    // Each font's character set picks the code page of its "\'xx" bytes, the DBCS pairs
    // of charset 128 included; a font without one keeps the document's.
    {"charsets.rtf",
     "Цена café Müller ñ 100€{Calibri 11}|Ščřł{Calibri 11}|αβγ{Calibri 11}|ğşı{Calibri 11}|"
     "ąčš{Calibri 11}|При{Calibri 11}|あい{MS Gothic 11}"},
    // Word: a section break and a page break end their paragraphs, the special spaces are
    // spaces; the theme, the styles and the data store give nothing.
    {"word-sections.rtf",
     "Раздел один{Times New Roman 11}|Раздел два{Times New Roman 11}|"
     "\u2003Стр.\u20022\u2005и\u00A0далее{Times New Roman 11}"},
    // LibreOffice, behind a byte-order mark and a line break: a picture whose tag is past
    // 32 bits, inside a shape, is dropped with everything in it.
    {"libreoffice-picture.rtf",
     "Цена на пшеницу{Liberation Serif 12}|за тонну{Liberation Serif 12}"},
};

TEST(RtfText, FixturesReadWithTheirTextAndFormatsAndSurviveOurWriter) {
  for (const TFixtureCase &c : kFixtures) {
    SCOPED_TRACE(c.file);
    QTextDocument document;
    ReadRtf(Fixture(c.file), document);
    EXPECT_EQ(Describe(document).toStdString(), std::string(c.expected));

    const QByteArray written = WriteRtf(document);
    EXPECT_TRUE(written.startsWith("{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0")) << written.constData();
    QTextDocument again;
    ReadRtf(written, again);
    EXPECT_EQ(Describe(again), Describe(document)) << written.constData();
  }
}

// What the editor and its formatting panel make, written by us and read back.
TEST(RtfText, OwnOutputReadBackGivesTheSameTextAndStyles) {
  QTextDocument document;
  document.setDefaultFont(QFont(QStringLiteral("Tahoma"), 9));
  QTextCursor cursor(&document);
  auto insert = [&cursor](const QString &text, auto change) {
    QTextCharFormat format;
    change(format);
    cursor.insertText(text, format);
  };
  auto none = [](QTextCharFormat &) {};
  insert(QStringLiteral("Обычный текст "), none);
  insert(QStringLiteral("жирный"), [](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); });
  insert(QStringLiteral(" курсив"), [](QTextCharFormat &f) {
    f.setFontItalic(true);
    f.setFontUnderline(true);
  });
  insert(QStringLiteral(" зачёркнуто"), [](QTextCharFormat &f) { f.setFontStrikeOut(true); });
  insert(QStringLiteral(" красный"), [](QTextCharFormat &f) { f.setForeground(QColor(200, 0, 0)); });
  insert(QStringLiteral(" фон"), [](QTextCharFormat &f) {
    f.setBackground(QColor(255, 255, 0));
    f.setForeground(QColor(200, 0, 0));
  });
  insert(QStringLiteral(" big"), [](QTextCharFormat &f) { f.setFontPointSize(18); });
  insert(QStringLiteral(" mono"), [](QTextCharFormat &f) {
    f.setFontFamilies({QStringLiteral("Courier New")});
  });
  insert(QStringLiteral(" свой"), [](QTextCharFormat &f) {
    f.setFontFamilies({QStringLiteral("Шрифт 中")});
  });
  cursor.insertBlock();
  insert(QStringLiteral("{x}\\y\tz € 中 \U0001F600 a\u2028b\u00A0c"), none);
  cursor.insertBlock();
  cursor.insertBlock();
  insert(QStringLiteral(" last "), [](QTextCharFormat &f) { f.setFontPointSize(10.5); });

  const QByteArray rtf = WriteRtf(document);
  const std::string text = rtf.toStdString();
  for (const char *piece : {"{\\f0\\fnil\\fcharset204 Tahoma;}", "\\'ce\\'e1\\'fb", "\\b\\'e6",
                            "\\{x\\}\\\\y\\tab z \\'88 \\u20013\\'3f \\u-10179\\'3f\\u-8704\\'3f a\\line b\\'a0c",
                            "\\par\r\n\\par\r\n", "{\\colortbl ;\\red200\\green0\\blue0;"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
  EXPECT_TRUE(rtf.endsWith('}'));

  QTextDocument again;
  ReadRtf(rtf, again);
  EXPECT_EQ(Describe(again), Describe(document)) << text;
  EXPECT_EQ(again.toPlainText(), document.toPlainText());
}

// The note search reads stored notes with its own small tokenizer: every word of a note
// we wrote must come out of it whole, lines apart.
TEST(RtfText, NoteSearchFindsEveryWordOfOurOutput) {
  QTextDocument document;
  QTextCursor cursor(&document);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  cursor.insertText(QStringLiteral("Пшеница 中1 класс "));
  cursor.insertText(QStringLiteral("цена\u00A0x"), bold);
  cursor.insertBlock();
  cursor.insertText(QStringLiteral("{нет}\tтары\u2028ok"));
  const QByteArray rtf = WriteRtf(document);
  EXPECT_TRUE(std::all_of(rtf.begin(), rtf.end(), [](char c) { return (c & 0x80) == 0; }));
  EXPECT_EQ(ExtractRtfText(QString::fromLatin1(rtf)),
            QStringLiteral("Пшеница ?1 класс цена\u00A0x\r\n{нет}тарыok\r\n"));
}

// The rich edit closes its last paragraph with a mark too; only a second one is an empty
// last line.
TEST(RtfText, TheLastParagraphMarkEndsTheTextRatherThanOpeningALine) {
  const struct {
    QByteArray input;
    QString text;
  } cases[] = {
      {"{\\rtf1 Hello\\par\r\n}", "Hello"},
      {"{\\rtf1 Hello}", "Hello"},
      {"{\\rtf1 a\\par\\par}", "a\n"},
      {"{\\rtf1 a\\par\\par\\par\r\n}", "a\n\n"},
      {"{\\rtf1 a\\par b}", "a\nb"},
      {"{\\rtf1 a\\par\r\n\\pard\\f0\\fs20 {\\*\\generator x;}{\\b }\r\n}", "a"},
      {"{\\rtf1 \\par}", ""},
      {"{\\rtf1 \\par\\par}", "\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input.toStdString());
    QTextDocument document;
    ReadRtf(c.input, document);
    EXPECT_EQ(document.toPlainText(), c.text);
  }
}

TEST(RtfText, OwnOutputKeepsEveryLineBreak) {
  for (const QString text : {"", "a", "a\n", "a\n\n", "\n", "\n\n", "a\nb", "a\n\nb\n"}) {
    SCOPED_TRACE(text.toStdString());
    QTextDocument document;
    document.setPlainText(text);
    QTextDocument again;
    ReadRtf(WriteRtf(document), again);
    EXPECT_EQ(again.toPlainText(), text);
    EXPECT_EQ(again.blockCount(), document.blockCount());
  }
}

TEST(RtfText, EmptyDocumentWritesAndReadsBackEmpty) {
  QTextDocument document;
  QTextDocument again;
  again.setPlainText(QStringLiteral("old"));
  ReadRtf(WriteRtf(document), again);
  EXPECT_EQ(again.toPlainText(), QString());
  EXPECT_EQ(again.blockCount(), 1);
}

TEST(RtfText, RefusedInputThrowsAndLeavesTheDocumentAsItWas) {
  const QByteArray deep = "{\\rtf1 " + QByteArray(kMaxRtfGroupDepth, '{') +
                          QByteArray(kMaxRtfGroupDepth, '}') + "}";
  const QByteArray longWord =
      "{\\rtf1 \\" + QByteArray(kMaxRtfControlWordLength + 1, 'a') + " x}";
  const QByteArray cases[] = {
      "plain text, not RTF",
      "",
      "{\\rtf1 cut short",
      "{\\rtf1 {\\b unclosed}",
      deep,
      longWord,
      "{\\rtf1 \\fs12345678901 x}",
      "{\\rtf1 \\fs3000000000 x}",
      "{\\rtf1 \\'zz}",
      "{\\rtf1 \\'4",
      "{\\rtf1 x\\",
      "{\\rtf1 {\\pict\\bin100 ab}}",
  };
  for (const QByteArray &input : cases) {
    SCOPED_TRACE(input.left(60).toStdString());
    QTextDocument document;
    document.setPlainText(QStringLiteral("kept"));
    EXPECT_THROW(ReadRtf(input, document), ERtfError);
    EXPECT_EQ(document.toPlainText(), QStringLiteral("kept"));
  }
}

TEST(RtfText, InputAtTheBoundsIsRead) {
  const struct {
    QByteArray input;
    QString text;
  } cases[] = {
      {"{\\rtf1 " + QByteArray(kMaxRtfGroupDepth - 1, '{') + "deep" +
           QByteArray(kMaxRtfGroupDepth - 1, '}') + "}",
       "deep"},
      {"{\\rtf1 \\" + QByteArray(kMaxRtfControlWordLength, 'a') + " word}", "word"},
      {"{\\rtf1 \\fs-2147483648 \\cf2147483647 \\highlight-1 size}", "size"},
      {"{\\rtf1 tail} anything after the document \\ {", "tail"},
      {"{\\rtf1 a\\u-1?\\u70000?b\\u13?\\'0d\\u8233?c}", "a\uFFFF\u1170bc"},
      // Inside a group that is dropped whole nothing is read, so its bounds do not hold.
      {"{\\rtf1 {\\*\\bliptag3000000000 x}{\\pict\\bliptag-99999999999999999999 ab}ok}", "ok"},
      {"{\\rtf1 {\\*\\x \\" + QByteArray(kMaxRtfControlWordLength + 5, 'a') + " \\'zz}ok}", "ok"},
      {"{\\rtf1 {\\*\\x " + QByteArray(kMaxRtfGroupDepth + 5, '{') +
           QByteArray(kMaxRtfGroupDepth + 5, '}') + "}ok}",
       "ok"},
      {"{\\rtf1 Section one\\sect Section two\\par\\page Page two\\par}",
       "Section one\nSection two\nPage two"},
      {"\xEF\xBB\xBF{\\rtf1 marked}", "marked"},
      {" \r\n\t{\\rtf1 blank}", "blank"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input.left(60).toStdString());
    QTextDocument document;
    ASSERT_NO_THROW(ReadRtf(c.input, document));
    EXPECT_EQ(document.toPlainText(), c.text);
  }
}

// At the start, or after a byte-order mark and blanks as some editors leave them.
TEST(RtfText, LooksLikeRtfOnlyAtTheStart) {
  const struct {
    QByteArray content;
    bool rtf;
  } cases[] = {
      {"{\\rtf1\\ansi x}", true},  {"{\\rtf", true},
      {" {\\rtf1 x}", true},         {"\xEF\xBB\xBF\r\n{\\rtf1 x}", true},
      {"{\\rt", false},              {"plain", false},
      {"x{\\rtf1 x}", false},        {"\xEF\xBB{\\rtf1 x}", false},
  };
  for (const auto &c : cases) EXPECT_EQ(LooksLikeRtf(c.content), c.rtf) << c.content.constData();
}

}  // namespace
