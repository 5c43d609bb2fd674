// Highlighters: code in, style list and marked text out.
#include <gtest/gtest.h>

#include <QStringList>

#include "controls/UnitCodeHighlighters.h"

namespace {

struct HighlightCase {
  const char *language;
  const char *code;
  const char *marked;
};

// Each case runs as a test of its own, so one wrong mark does not hide the results of the other
// languages.
class Highlighters : public ::testing::TestWithParam<HighlightCase> {};

TEST_P(Highlighters, MarkText) {
  // HighlightCode may change the language name it is given, so it gets a local copy and the
  // parameter stays there to compare with.
  QString language = GetParam().language;
  QString styles;
  QString code = QString::fromUtf8(GetParam().code);
  ASSERT_TRUE(HighlightCode(language, styles, code));
  EXPECT_EQ(code.toStdString(), GetParam().marked) << GetParam().code;
  EXPECT_EQ(language, QString(GetParam().language)) << "only bbcode renames itself";
}

// A mark [sN] switches to style N from that point until the next mark; there is no closing mark,
// and text that starts in style 0 gets none in front. A "[" of the code itself is followed by a
// blank, so it can't be read as a mark: "a[1]" becomes "a[ [s2]1[s0]]".
INSTANTIATE_TEST_SUITE_P(
    Languages, Highlighters,
    ::testing::Values(
        // ini: sections, the "=" of keys; leading blanks make no section.
        HighlightCase{"ini", "[sec]\r\nkey=val=2\r\n  [x]\r\n", "[s1][ sec]\r\n[s0]key[s2]=[s0]val=2\r\n  [ x]\r\n"},
        // pas
        HighlightCase{"pas", "s := 'it''s';", "s := [s2]'it''s'[s0];"},
        HighlightCase{"pas", "'open\r\nbegin", "[s2]'open\r\n[s1]begin"},
        HighlightCase{"Delphi", "Begin x End", "[s1]Begin [s0]x [s1]End"},
        HighlightCase{"pascal", "x:=#13#10+$1F+$20;", "x:=[s2]#13#10[s0]+$1F+[s2]$20[s0];"},
        HighlightCase{"pas", "{c} (*d*) // e\r\nf(g)/h", "[s2]{c} (*d*) // e\r\n[s0]f(g)/h"},
        HighlightCase{"pas", "a[1]", "a[ [s2]1[s0]]"},
        HighlightCase{"pas", "property P read F; read", "[s1]property [s0]P [s1]read [s0]F; [s1]read"},
        HighlightCase{"pas", "x; read end read", "x; read [s1]end [s0]read"},
        // php
        HighlightCase{"PHP", "$a;", "[s5]$a[s0];"},
        HighlightCase{"php3", "echo \"x $v y\";", "[s1]echo [s2]\"x [s5]$v[s2] y\"[s0];"},
        HighlightCase{"php", "'a\\'b' 12 A::b // c\n# d", "[s2]'a\\'b' [s3]12 [s0]A[s1]::[s0]b [s4]// c\n# d"},
        HighlightCase{"php", "/* x */ a/b \"open", "[s4]/* x */ [s0]a/b [s2]\"open"},
        // xml
        HighlightCase{"xml", "<a href=\"x\" b='y' c=z d>t</a>",
                      "<[s1]a [s2]href=[s3]\"x\" [s2]b=[s3]'y' [s2]c=[s0]z d>t</[s1]a[s0]>"},
        HighlightCase{"html", "<?xml v?><!--c--><br/>", "<[s6]?xml v?[s0]>[s4]<!--c-->[s0]<[s1]br[s5]/[s0]>"},
        HighlightCase{"XHTML", "<script>if (a<b) [x]</script>",
                      "<[s1]script[s0]>if (a<b) [ x]</[s1]script[s0]>"},
        HighlightCase{"xml", "<a x=\"open", "<[s1]a [s2]x=[s3]\"open"}));

// The style list comes back empty here because the result carries its own [b] tags. Known tags
// turn bold, while [y] only gets the blank after its bracket.
TEST(Highlighters, BBCodeShowsTagsBoldAsText) {
  QString language = "bbcode", styles = "old", code = "[b]x[/b] [y]";
  ASSERT_TRUE(HighlightCode(language, styles, code));
  EXPECT_EQ(language, "BBCode");
  EXPECT_TRUE(styles.isEmpty());
  EXPECT_EQ(code, "[b][ b][/b]x[b][ /b][/b] [ y]");
}

TEST(Highlighters, StyleListsAreTheLanguagesColours) {
  QString language = "xml", styles, code = "x";
  ASSERT_TRUE(HighlightCode(language, styles, code));
  // Six entries fit the marks s1 to s6 of the xml cases; s0 has no entry. In the same way ini
  // lists two, for s1 and s2.
  EXPECT_EQ(styles.split('\r').size(), 6);
  language = "ini";
  ASSERT_TRUE(HighlightCode(language, styles, code));
  EXPECT_EQ(styles, "[b][color=clPurple]\r[color=clRed]");
}

// The brackets in the code show that not even the blank is added before the language is
// recognised.
TEST(Highlighters, UnknownLanguageChangesNothing) {
  QString language = "cobol", styles = "s", code = "[x]";
  EXPECT_FALSE(HighlightCode(language, styles, code));
  EXPECT_EQ(language, "cobol");
  EXPECT_EQ(styles, "s");
  EXPECT_EQ(code, "[x]");
}

}  // namespace
