// Reads a rich view's document back as text: paragraphs joined by "|", each run of text
// followed by its look in braces (b i u s, #RRGGBB colour, bg#RRGGBB, szN, mono, ->link
// target), pictures as <code>. "P<n>:" opens a paragraph whose style is not 0.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include "controls/UnitColors.h"
#include "controls/UnitRVStyle.h"

inline QString DescribeStyle(const TRVStyle &sheet, int styleNo) {
  const TFontInfo &font = sheet.TextStyle(styleNo);
  QStringList marks;
  if (font.Style & fsBold) marks << "b";
  if (font.Style & fsItalic) marks << "i";
  if (font.Style & fsUnderline) marks << "u";
  if (font.Style & fsStrikeOut) marks << "s";
  auto hex = [](TColor c) {
    return QStringLiteral("%1%2%3")
        .arg(GetRValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetGValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetBValue(c), 2, 16, QLatin1Char('0'))
        .toUpper();
  };
  if (font.Color != clWindowText) marks << "#" + hex(font.Color);
  if (font.BackColor != clNone) marks << "bg#" + hex(font.BackColor);
  if (font.Size != 10) marks << QStringLiteral("sz%1").arg(font.Size);
  if (font.FontName == QLatin1String("Courier New")) marks << "mono";
  return marks.join(',');
}

inline QString DumpDocument(const QTextDocument &document, const TRVStyle &sheet) {
  QStringList paragraphs;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    QString out;
    const int para = block.blockFormat().intProperty(kRVParaNoProperty);
    if (para != 0) out += QStringLiteral("P%1:").arg(para);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      if (format.isImageFormat()) {
        out += "<" + format.stringProperty(kRVItemTextProperty) + ">";
        continue;
      }
      QString marks = DescribeStyle(sheet, format.intProperty(kRVStyleNoProperty));
      if (format.isAnchor()) {
        marks += (marks.isEmpty() ? "->" : ",->") + format.stringProperty(kRVItemTagProperty);
      }
      out += fragment.text();
      if (!marks.isEmpty()) out += "{" + marks + "}";
    }
    paragraphs << out;
  }
  return paragraphs.join('|');
}
