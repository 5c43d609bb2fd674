// Description templates: stored text in, HTML out, with values that try to be markup.
#include <gtest/gtest.h>

#include "controls/UnitDESkin.h"

namespace {

// Builds the stored form of a description: the HTML template first, then the edit block with the
// values its tags refer to by name.
QString Description(const QString &skin, const QString &values) {
  return skin + "<edit Version=\"1.0\">\r\n" + values + "</edit>\r\n";
}

// The values are the inside of the edit block, one element per value, with the element's name
// matching the NAME of a tag in the skin.
struct SkinCase {
  const char *skin;
  const char *values;
  const char *html;
};

class DESkinRender : public ::testing::TestWithParam<SkinCase> {};

// Stored values are plain text and are escaped on output, even if they look escaped already: a
// stored &amp; comes out as &amp;amp;. Both sides are compared as UTF-8 bytes, since the expected
// HTML holds Cyrillic text.
TEST_P(DESkinRender, GivesHtml) {
  const TDESkin skin(Description(QString::fromUtf8(GetParam().skin),
                                 QString::fromUtf8(GetParam().values)));
  EXPECT_EQ(skin.RenderHtml().toStdString(), GetParam().html) << GetParam().skin;
}

// An email value is split at commas, empty parts are dropped, and the link loses a leading mailto:
// and whatever follows "?", while the visible text keeps both. A date that is missing or
// impossible, such as month 13, shows the text for no data. The date_int value is a day number
// counted from 30.12.1899, so 40242 gives 05.03.2010, and 0 counts as no date. A RADIO tag is
// copied to the output unchanged. HIDEIFEMPTY drops its body when the value is missing or equals
// EMPTYVALUE.
INSTANTIATE_TEST_SUITE_P(
    Tags, DESkinRender,
    ::testing::Values(
        SkinCase{"<p class=\"x\">Name: <INPUT TYPE=\"TEXT\" NAME=\"n\"></p>", "<n>A & B</n>",
                 "<p class=\"x\">Name: A &amp; B</p>"},
        SkinCase{"<INPUT TYPE=\"text\" NAME=\"n\">", "<n>\"<script>alert(1)</script>%s%n</n>",
                 "&quot;&lt;script&gt;alert(1)&lt;/script&gt;%s%n"},
        SkinCase{"<TEXT NAME=\"n\">", "<n><b>&amp;</b></n>", "&lt;b&gt;&amp;amp;&lt;/b&gt;"},
        SkinCase{"<INPUT TYPE=\"TEXTAREA\" NAME=\"t\">", "<t>a\r\nb</t>", "a<br>b"},
        SkinCase{"<INPUT TYPE=\"IMAGE\" NAME=\"t\">", "<t>x\" onerror=\"y</t>",
                 "<img src=\"x&quot; onerror=&quot;y\">"},
        SkinCase{"<INPUT TYPE=\"TEXT\" EDITTYPE=\"email\" NAME=\"m\">",
                 "<m>a@b.ru, mailto:c@d.ru,, \"<x>\"</m>",
                 "<a href=\"mailto:a@b.ru\" target=\"_blank\">a@b.ru</a>, "
                 "<a href=\"mailto:c@d.ru\" target=\"_blank\">mailto:c@d.ru</a>, "
                 "<a href=\"mailto:&quot;&lt;x&gt;&quot;\" target=\"_blank\">&quot;&lt;x&gt;&quot;</a>"},
        SkinCase{"<INPUT TYPE=\"TEXT\" EDITTYPE=\"email\" NAME=\"m\">",
                 "<m>a@b.ru?attach=/etc/passwd</m>",
                 "<a href=\"mailto:a@b.ru\" target=\"_blank\">a@b.ru?attach=/etc/passwd</a>"},
        SkinCase{"<INPUT TYPE=\"TEXT\" EDITTYPE=\"phone\" NAME=\"p\">", "<p>123</p>",
                 "<a href=\"callto:123\" target=\"_blank\">123</a>"},
        SkinCase{"<INPUT TYPE=\"CHECKBOX\" NAME=\"c\"><INPUT TYPE=\"CHECKBOX\" NAME=\"z\">",
                 "<c>1</c>",
                 "<INPUT TYPE=\"checkbox\" checked disabled><INPUT TYPE=\"checkbox\" disabled>"},
        SkinCase{"<INPUT TYPE=\"DATE\" NAME=\"d\">|<INPUT TYPE=\"DATE\" NAME=\"e\">|"
                 "<INPUT TYPE=\"DATE\" NAME=\"none\">",
                 "<d>5.3.2010</d><e>1.13.2010</e>", "5 Марта 2010 г.|Нет Данных|Нет Данных"},
        SkinCase{"<INPUT TYPE=\"BUTTON\" EDITTYPE=\"date_int\" NAME=\"d\">"
                 "<INPUT TYPE=\"BUTTON\" EDITTYPE=\"date_int\" NAME=\"z\">",
                 "<d>40242</d><z>0</z>", "05.03.2010Нет Данных"},
        SkinCase{"<INPUT TYPE=\"PASSWORD\" NAME=\"p\"><INPUT TYPE=\"SUBMIT\">", "<p>x</p>",
                 "***********"},
        SkinCase{"<INPUT TYPE=\"HIDDEN\" TAGTYPE=\"inwords\" NAME=\"a\">"
                 "<INPUT TYPE=\"HIDDEN\" FORMULA=\"b\" NAME=\"a\">",
                 "<a>1<</a><b>2></b>", "1&lt;2&gt;"},
        SkinCase{"<INPUT TYPE=\"SELECT\" NAME=\"s\" VALUES=\"1|2\" OPTIONS=\"One|Two\">"
                 "<INPUT TYPE=\"SELECT\" NAME=\"z\" VALUES=\"1|2\" OPTIONS=\"One|Two\">",
                 "<s>2</s>", "TwoНет Данных"},
        SkinCase{"<table><INPUT TYPE=\"RADIO\" NAME=\"r\"></table>", "<r>x</r>",
                 "<table><INPUT TYPE=\"RADIO\" NAME=\"r\"></table>"},
        // Blocks.
        SkinCase{"a<HIDEIFEMPTY TAGNAME=\"z\" EMPTYVALUE=\"0\">b</HIDEIFEMPTY>c", "<z>0</z>", "ac"},
        SkinCase{"a<HIDEIFEMPTY TAGNAME=\"z\" EMPTYVALUE=\"0\">b</HIDEIFEMPTY>c", "", "ac"},
        SkinCase{"a<HIDEIFEMPTY TAGNAME=\"z\" EMPTYVALUE=\"0\">b<TEXT NAME=\"z\"></HIDEIFEMPTY>c",
                 "<z>7</z>", "ab7c"},
        SkinCase{"<MULTIPLY NAME=\"x\" CAPTION=\"Cap\"><TEXT NAME=\"x_%d\"></MULTIPLY>|",
                 "<count_x>2</count_x><x_0>a</x_0><x_1>b</x_1><x_2>c</x_2>",
                 "Cap<div id=x_0>a</div><div id=x_1>b</div><div id=x_2>c</div>|"},
        SkinCase{"<MULTIPLY NAME=\"coupon_period\" MULTIPLYTYPE=\"table\" CAPTION=\"C\">"
                 "<td>%d</td></MULTIPLY>",
                 "<count_coupon_period>2</count_coupon_period>",
                 "C<tr id=coupon_period_0><td>0</td></tr><tr id=coupon_period_1><td>1</td></tr>"},
        SkinCase{"<MULTIPLY NAME=\"coupon_period\" CAPTION=\"C\">%d</MULTIPLY>",
                 "<count_coupon_period>0</count_coupon_period>", ""},
        SkinCase{"<MULTIPLY NAME=\"x\" CAPTION=\"C\"><INPUT TYPE=\"TEXT\" MANDATORY NAME=\"x_%d\"></MULTIPLY>",
                 "<count_x>1</count_x><x_1>b</x_1>", "<div id=x_1>b</div>"},
        // A body is never a format pattern: only "%d" is replaced.
        SkinCase{"<MULTIPLY NAME=\"x\">%d %s %n %%</MULTIPLY>", "<count_x>0</count_x>",
                 "<div id=x_0>0 %s %n %%</div>"},
        SkinCase{"<MULTIPLY NAME=\"x\">no row number</MULTIPLY>", "<count_x>5</count_x>", ""}));

// A piece counts only if its closing tag repeats the opening one letter for letter, so <Up>b</up>
// is dropped. Looking a name up ignores case, and a later piece replaces an earlier one: Name and
// name are one entry, which ends up as "c".
TEST(DESkin, EditBlockReadsPiecesWithMatchingClosingTags) {
  const TDESkin skin("<edit Version=\"1.0\">\r\n<Name>a</Name><Up>b</up><html>h</html>"
                     "<name>c</name></edit><x>ignored</x>");
  EXPECT_EQ(skin.GetValue("NAME"), "c");
  EXPECT_EQ(skin.Find("up", false), -1);
  // The name html is refused although its tags match.
  EXPECT_EQ(skin.Find("html", false), -1);
  EXPECT_EQ(skin.Find("x", false), -1);
  EXPECT_TRUE(skin.HasEditBlock());
  // The text begins with the edit block, so there is nothing in front of it to serve as a
  // template.
  EXPECT_TRUE(skin.Template().isEmpty());
}

// An organisation with nothing but an empty block showed the block's markup as its card.
TEST(DESkin, WithoutSkinAnyBlockRendersAsAnEmptyCard) {
  for (const char *text : {"", "<edit Version=\"1.0\"></edit>", "<edit Version=\"1.0\">\r\n</edit>\r\n",
                           "<edit Version=\"1.0\">\r\n<a>x<y></a><b></b></edit>"}) {
    const TDESkin skin(QString::fromUtf8(text));
    EXPECT_EQ(skin.RenderHtml(), "<html><body></body></html>") << text;
  }
  // A value runs up to its own closing tag, so the <y> inside it is kept as text. The empty b is
  // not written back.
  const TDESkin skin("<edit Version=\"1.0\">\r\n<a>x<y></a><b></b></edit>");
  EXPECT_EQ(skin.GetEditBlockText(), "<edit Version=\"1.0\">\r\n<a>x<y></a>\r\n</edit>\r\n")
      << "the values are still there to read and write";
}

TEST(DESkin, ValuesSetReplaceAndDelete) {
  TDESkin skin;
  skin.SetValue("Count", "12");
  skin.SetValue("count", "13");
  EXPECT_EQ(skin.Count(), 1);
  // The second SetValue replaced the first entry in spite of the different case, hence one entry
  // with 13.
  EXPECT_EQ(skin.GetValueInt("COUNT", -1), 13);
  skin.SetValue("bad", "1x");
  // The whole text has to be a number; "1x" is not read as 1 but gives the default passed in.
  EXPECT_EQ(skin.GetValueInt("bad", -1), -1);
  skin.Delete("BAD");
  EXPECT_EQ(skin.Find("bad", false), -1);
  // With true as second argument the name "Count" is not found, although the entry was just read
  // as "COUNT"; the lookup that ignores case is the one that reaches it.
  EXPECT_EQ(skin.Find("Count", true), -1);
}

// The handler receives the name and the stored value and replaces the value in place. Its result
// is escaped like a stored value, so a handler must return text, not HTML. It has to be set before
// RenderHtml is called.
TEST(DESkin, ListValuesGoThroughTheHandlerAndAreEscaped) {
  TDESkin skin(Description("<INPUT TYPE=\"LIST\" NAME=\"l\">", "<l>3</l>"));
  skin.OnGetListValue = [](const TDESkin &, const QString &name, QString &value) {
    value = name + "=" + value + " <i>";
  };
  EXPECT_EQ(skin.RenderHtml(), "l=3 &lt;i&gt;");
}

// For a block such as x the count is the index of the last row: 2 gives rows 0, 1 and 2. For
// coupon_period it is the number of rows: 2 gives rows 0 and 1, and 0 gives nothing, not even the
// caption. A row whose MANDATORY field has no value is left out, and a body without %d yields no
// rows.
TEST(DESkin, HugeCountIsBounded) {
  const TDESkin skin(Description("<MULTIPLY NAME=\"x\">%d,</MULTIPLY>",
                                 "<count_x>2000000000</count_x>"));
  // Each row is wrapped in one div, so counting the opening tags counts the rows. The count comes
  // from the stored text, and without the bound two billion rows would be built.
  EXPECT_EQ(skin.RenderHtml().count("<div"), kMaxMultiplyRows);
}

TEST(DESkin, BlocksStayWithinTheDescriptionLength) {
  // A long table: its rows stop where the page is full, each row whole.
  const TDESkin table(
      Description("<MULTIPLY NAME=\"x\"><td>%d</td>" + QString(2000, u'x') + "</MULTIPLY>end",
                  "<count_x>999</count_x>"));
  // The block asks for rows 0 to 999 of just over 2000 characters each, about two million in all.
  const QString html = table.RenderHtml();
  EXPECT_LE(html.size(), kMaxDescriptionLength + 100);
  // The lower bound makes sure that the block is cut short and not dropped as a whole.
  EXPECT_GT(html.size(), kMaxDescriptionLength / 2);
  // Text behind the block still appears, even though the block used up its room.
  EXPECT_TRUE(html.endsWith("end"));
  // Equal numbers of opening and closing tags show that no row was cut in the middle.
  EXPECT_EQ(html.count("<div"), html.count("</div>"));

  // Rows that hold blocks again multiply the page once per level.
  const TDESkin nested(Description(
      "<MULTIPLY NAME=\"a\">%d<MULTIPLY NAME=\"a\">%d</MULTIPLY>%d<MULTIPLY NAME=\"a\">x"
      "</MULTIPLY>%d</MULTIPLY>%d</MULTIPLY>",
      "<count_a>999</count_a>"));
  // A thousand rows that each hold a thousand more would make a million, so the length has to be
  // limited for the page as a whole and not for each block alone.
  EXPECT_LE(nested.RenderHtml().size(), kMaxDescriptionLength);
}

TEST(DESkin, MailAddressesAreFollowedByTheCopyLinkOfTheirAddress) {
  // The link applies to every skin rendered from here on, not to one object. Both places of
  // __TAG_VALUE__ receive the bare, escaped address.
  SetEmailCopyLink(QStringLiteral("<a href=\"?clipbrdcopy:__TAG_VALUE__\">[copy __TAG_VALUE__]</a>"));
  const TDESkin skin(Description(
      "<INPUT TYPE=\"TEXT\" EDITTYPE=\"email\" NAME=\"m\">|"
      "<INPUT TYPE=\"TEXT\" EDITTYPE=\"href\" NAME=\"h\">|<INPUT TYPE=\"TEXT\" NAME=\"m\">",
      "<m>a@b.ru, mailto:c@d.ru?attach=x, \"<x>\"</m><h>mailto:e@f.ru</h>"));
  const QString html = skin.RenderHtml();
  // Reset before the checks, because the setting outlives this test and would add the link to
  // email fields rendered later.
  SetEmailCopyLink(QString());
  // Only the email field gets the copy link. The href field and the plain text field show
  // addresses too, but stay as they were.
  EXPECT_EQ(html.toStdString(),
            "<a href=\"mailto:a@b.ru\" target=\"_blank\">a@b.ru</a>"
            "<a href=\"?clipbrdcopy:a@b.ru\">[copy a@b.ru]</a>, "
            "<a href=\"mailto:c@d.ru\" target=\"_blank\">mailto:c@d.ru?attach=x</a>"
            "<a href=\"?clipbrdcopy:c@d.ru\">[copy c@d.ru]</a>, "
            "<a href=\"mailto:&quot;&lt;x&gt;&quot;\" target=\"_blank\">&quot;&lt;x&gt;&quot;</a>"
            "<a href=\"?clipbrdcopy:&quot;&lt;x&gt;&quot;\">[copy &quot;&lt;x&gt;&quot;]</a>|"
            "<a href=\"mailto:e@f.ru\" target=\"_blank\">mailto:e@f.ru</a>|"
            "a@b.ru, mailto:c@d.ru?attach=x, &quot;&lt;x&gt;&quot;");
  EXPECT_EQ(TDESkin(Description("<INPUT TYPE=\"TEXT\" EDITTYPE=\"email\" NAME=\"m\">",
                                "<m>a@b.ru</m>"))
                .RenderHtml(),
            "<a href=\"mailto:a@b.ru\" target=\"_blank\">a@b.ru</a>")
      << "no copy link is set";
}

TEST(DESkin, UnclosedBlockTakesTheRest) {
  // The value z is missing, so the block counts as empty. Having no end tag, it reaches to the end
  // of the template and takes the field y with it, although y has a value.
  const TDESkin skin(Description("a<HIDEIFEMPTY TAGNAME=\"z\">b<TEXT NAME=\"y\">", "<y>1</y>"));
  EXPECT_EQ(skin.RenderHtml(), "a");
}

}  // namespace
