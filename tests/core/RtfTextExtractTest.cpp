// The note search's plain text of RTF: only text directly inside the outermost group,
// tokens as the search reads them.
#include <gtest/gtest.h>

#include "core/UnitRtfTextExtract.h"

namespace {

TEST(RtfTextExtract, KeepsOnlyTextDirectlyInsideTheOutermostGroup) {
  const struct {
    const char *rtf;
    QString text;
  } cases[] = {
      // \par eats the space after it; nothing else separates the words
      {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello\\par World}", "HelloWorld"},
      {"{\\rtf1 caf\\'e9}", QStringLiteral("cafй")},
      {"{\\rtf1 \\'cf\\'d0\\'c8\\'c2\\'c5\\'d2}", QStringLiteral("ПРИВЕТ")},
      {"{\\rtf1 a\\{b\\}c \\\\ d\\-e\\_f}", "a{b}c \\ d-e_f"},
      {"{\\rtf1 x{\\b y}z}", "xz"},
      // the line breaks a writer puts after \par are text, so lines stay apart
      {"{\\rtf1 one\\par\r\ntwo\\par\r\n}", "one\r\ntwo\r\n"},
      // a control word of any kind gives nothing and runs to the next delimiter
      {"{\\rtf1 a\\~b\\u1084?c\\fs-20 d\\1x e\\ f\\u1084\\'3fg}", "adef?g"},
      {"{\\rtf1 {\\*\\generator Riched20;}{\\colortbl ;\\red255;}\\pard text}", "text"},
      // an escape without a hexadecimal byte keeps its apostrophe and what follows
      {"{\\rtf1 a\\'zzb}", "a'zzb"},
      {"{\\rtf1 a\\'4}", "a'4"},
      {"{\\rtf1 a\\'", "a'"},
      {"{\\rtf1 cut\\", "cut\\"},
      {"no group at all", ""},
      {"{\\rtf1 x}}{y}", "x"},
      {"", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rtf);
    EXPECT_EQ(ExtractRtfText(QString::fromLatin1(c.rtf)), c.text);
  }
}

TEST(RtfTextExtract, NextTokenGivesKindTextAndTheFollowingPosition) {
  const struct {
    const char *text;
    qsizetype position;
    TRtfTokenKind kind;
    QString token;
    qsizetype next;
  } cases[] = {
      {"{x", 1, rtkGroupOpen, "{", 2},
      {"x}", 2, rtkGroupClose, "}", 3},
      {"\\par x", 1, rtkControlWord, "par", 6},      // the space is consumed
      {"\\par\r\nx", 1, rtkControlWord, "par", 5},   // other delimiters are not
      {"\\fs24\\b", 1, rtkControlWord, "fs24", 6},
      {"\\b{", 1, rtkControlWord, "b", 3},
      {"\\ x", 1, rtkControlWord, "", 3},
      {"\\\xe9x y", 1, rtkControlWord, QStringLiteral("\u00e9x"), 5},
      {"a\\'e9b", 2, rtkText, QStringLiteral("й"), 6},
      {"\\'9", 1, rtkText, "'", 3},
      {"\\\\", 1, rtkText, "\\", 3},
      {"\\}", 1, rtkText, "}", 3},
      {"a\\", 2, rtkText, "\\", 3},
      {"ab", 1, rtkText, "a", 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    qsizetype position = c.position;
    TRtfTokenKind kind = rtkGroupOpen;
    QString token;
    NextRtfToken(QString::fromLatin1(c.text), position, kind, token);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(token, c.token);
    EXPECT_EQ(position, c.next);
  }
}

}  // namespace
