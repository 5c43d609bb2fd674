/*
 * Checks the tag reader and the XML writer, first against fixed texts and then against each other.
 * TXmlParce stands on one tag at a time: callers read its name, kind, attributes and inner text,
 * then move with NextTag until EndReached. TXMLGen and the XmlAttr helpers build such text,
 * doubling quotes in attribute values and writing element contents unescaped. The last test sends
 * written text through code page 1251 and reads it back.
 */
#include <gtest/gtest.h>

#include <QList>
#include <QPair>
#include <stdexcept>

#include "core/UnitXMLParcer.h"
#include "core/base/Exception.h"
#include "core/base/UnitStrUtils.h"
#include "tests/core/QtPrinters.h"

namespace {

using Tag = QPair<QString, int>;

// The reader is on the first tag as soon as it is constructed, so the loop reads before it
// advances. A text without tags is at its end at once and gives an empty list.
QList<Tag> Walk(const QString &text) {
  QList<Tag> tags;
  for (TXmlParce p(text); !p.EndReached(); p.NextTag()) tags << Tag(p.TagName(), p.TagKind());
  return tags;
}

// Kind 1 is an opening tag, 2 one whose name ends in a slash, 3 a closing tag, and 0 the
// declaration or a nameless tag. The slash counts when it touches the name: "<b/>" is "b/" of kind
// 2, while <c x="1"/> is "c" of kind 1.
TEST(XmlReader, WalksTagsAndClassifiesThem) {
  struct Case {
    QString text;
    QList<Tag> tags;
  } const cases[] = {
      {R"(<?xml version="1.0" encoding="windows-1251" ?><a><b/><br/><c x="1"/></a>)",
       {{"?xml", 0}, {"a", 1}, {"b/", 2}, {"br/", 2}, {"c", 1}, {"/a", 3}}},
      // A ">" inside a double-quoted value does not end the tag; single quotes are not counted.
      {R"(<x a="1>2" b='3'>t</x>)", {{"x", 1}, {"/x", 3}}},
      // Quotes in element contents do not disturb the next tag.
      {R"(<a>he said "hi</a><b>)", {{"a", 1}, {"/a", 3}, {"b", 1}}},
      // A ">" before any "<" is a tag of its own, without a name.
      {"junk > more <c>", {{"", 0}, {"c", 1}}},
      {"<unclosed", {{"unclosed", 1}}},
      {"no tags at all", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(Walk(c.text), c.tags) << c.text.toStdString();

  TXmlParce p(R"(<x a="1>2">)");
  EXPECT_EQ(p.TagText(), R"(<x a="1>2">)");
  EXPECT_EQ(p.GetAttr("a"), "1>2");
  p.NextTag();
  EXPECT_TRUE(p.EndReached());
}

// A doubled quote of the enclosing kind reads as one, and the other kind is ordinary text. Names
// must match whole and in case. A missing, unquoted or unterminated value reads as empty.
TEST(XmlReader, ReadsAttributesQuotedEitherWay) {
  struct Case {
    QString tag, name, value;
  } const cases[] = {
      {R"(<t a="1" b='2'>)", "a", "1"},
      {R"(<t a="1" b='2'>)", "b", "2"},
      {R"(<t a="1"/>)", "a", "1"},
      {R"(<t a="say ""hi""">)", "a", R"(say "hi")"},
      {R"(<t a='it''s'>)", "a", "it's"},
      {R"(<t a='say "hi" now'>)", "a", R"(say "hi" now)"},
      // A doubled quote followed by a blank stays inside the value.
      {R"(<t a="x"" y" b="2">)", "a", R"(x" y)"},
      {R"(<t a="x"" y" b="2">)", "b", "2"},
      // Text inside another attribute's value is not an attribute.
      {R"(<t caption="a key=""b""" key="c">)", "key", "c"},
      {R"(<t ab="1" b="2">)", "b", "2"},
      // A quote that a writer forgot to double is kept.
      {R"(<t a="x"y" b="2">)", "a", R"(x"y)"},
      {R"(<t a="1">)", "A", ""},
      {R"(<t a=1>)", "a", ""},
      {R"(<t a="never closed>)", "a", ""},
      {"<t>", "a", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(TXmlParce(c.tag).GetAttr(c.name), c.value)
        << c.tag.toStdString() << " " << c.name.toStdString();
  }
}

TEST(XmlReader, AttributesAsNumbersFallBackToTheDefault) {
  const TXmlParce p(R"(<t n="12" neg="-7" big="5000000000" word="abc" empty="">)");
  EXPECT_EQ(p.AttrAsInteger("n", -1), 12);
  EXPECT_EQ(p.AttrAsInteger("neg", -1), -7);
  // 5000000000 does not fit 32 bits, so the default comes back instead of a truncated number; the
  // 64-bit reader takes it.
  EXPECT_EQ(p.AttrAsInteger("big", -1), -1);
  EXPECT_EQ(p.AttrAsInteger("word", -1), -1);
  EXPECT_EQ(p.AttrAsInteger("empty", 5), 5);
  EXPECT_EQ(p.AttrAsInteger("missing", 5), 5);
  EXPECT_EQ(p.AttrAsInt64("big", -1), 5000000000LL);
  EXPECT_EQ(p.AttrAsInt64("word", 9), 9);
}

TEST(XmlReader, InnerTextAndSkipElement) {
  TXmlParce p("<a>1<a>2</a></a><b/><c>");
  EXPECT_EQ(p.GetInnerText(), "1<a>2");  // nesting of the same name is not counted
  EXPECT_EQ(p.TagName(), "a");           // reading leaves the position alone
  // Skipping stops on the closing tag, not after it, so that a loop's own NextTag moves on without
  // losing a tag. As the first "</a>" ends the element, the next step meets the second one.
  p.SkipElement();
  EXPECT_EQ(p.TagText(), "</a>");
  EXPECT_EQ(p.TagName(), "/a");
  p.NextTag();
  EXPECT_EQ(p.TagName(), "/a");
  p.NextTag();
  EXPECT_EQ(p.TagName(), "b/");
  EXPECT_EQ(p.GetInnerText(), "");
  // Now on "<c>", which has no closing tag: both reading its contents and skipping it must throw.
  p.NextTag();
  try {
    p.GetInnerText();
    FAIL() << "no error for an unclosed element";
  } catch (const Exception &e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), "Ошибка формата хмл. Таг \"<c>\" не закрыт");
  }
  EXPECT_THROW(p.SkipElement(), Exception);

  // This tag has kind 1 like an opening one, yet it counts as an element without contents, so
  // skipping stays on it instead of failing for want of a closing tag.
  TXmlParce selfClosing(R"(<x a="1"/>)");
  EXPECT_EQ(selfClosing.GetInnerText(), "");
  selfClosing.SkipElement();
  EXPECT_EQ(selfClosing.TagName(), "x");
}

// The search for the closing tag starts after the opening one, so a stray "</a>" in front does no
// harm. Inner markup is returned as written.
TEST(XmlTaggedText, FindsTheFirstExactValue) {
  struct Case {
    QString name, text, value;
  } const cases[] = {
      {"a", "<a>1</a><a>2</a>", "1"},        {"a", "<A>1</A>", ""},
      {"a", "x<a><b>y</b></a>", "<b>y</b>"}, {"a", "<a>never closed", ""},
      {"a", "</a><a>late</a>", "late"},
  };
  for (const Case &c : cases) EXPECT_EQ(XmlTagText(c.name, c.text), c.value);
}

// An empty string or a zero gives no attribute at all, and empty entries in the list add no blank
// to the tag. Readers get such values back through their defaults.
TEST(XmlWriter, ElementsAndAttributes) {
  EXPECT_EQ(XmlAttr("a", R"(say "hi")"), R"(a="say ""hi""")");
  EXPECT_EQ(XmlAttr("a", ""), "");
  EXPECT_EQ(XmlIntAttr("n", 0), "");
  EXPECT_EQ(XmlIntAttr("n", -5000000000LL), R"(n="-5000000000")");
  EXPECT_EQ(XmlMakeElement("e", "v", {XmlIntAttr("n", 0), XmlAttr("c", "x"), ""}),
            R"(<e c="x">v</e>)");
  EXPECT_EQ(XmlMakeElement("e", "a<b&c", {}), "<e>a<b&c</e>");
}

// Each open tag adds three characters of indent. Further lines of a value are indented as well, so
// the added blanks become part of the text a reader gets.
TEST(XmlWriter, IndentsLinesAndMultiLineValues) {
  TXMLGen gen;
  gen.OpenTag("body");
  gen.AddValue("note", "line one\r\nline two");
  gen.AddElement("e", "v", {XmlAttr("c", "x")});
  gen.AddText("free text\r\n");  // one final line break is dropped
  gen.CloseTag("body");
  gen.CloseTag("extra");  // an indent of two or fewer characters stays as it is
  EXPECT_EQ(gen.GetText(),
            "<?xml version=\"1.0\" encoding=\"windows-1251\" ?>\r\n"
            "<body>\r\n"
            "   <note>line one\r\n"
            "   line two</note>\r\n"
            "   <e c=\"x\">v</e>\r\n"
            "   free text\r\n"
            "</body>\r\n"
            "</extra>\r\n");
  // With true the generator starts without the XML declaration.
  EXPECT_EQ(TXMLGen(true).GetText(), "");
}

TEST(XmlWriter, RoundTripThroughCodePage1251) {
  const QString caption = QStringLiteral(u"Цена \"за тонну\" в рублях > 0");
  const QString comment = QStringLiteral(u"Пшеница 3 класса, <влажность> 14% & ГОСТ");
  TXMLGen gen;
  // Attributes go into the same string as the name, while CloseTag below gets the bare name.
  gen.OpenTag(QStringLiteral(u"tool ") + XmlAttr("caption", QStringLiteral(u"Товар")));
  gen.AddElement("float", "1250,50", {XmlAttr("caption", caption), XmlAttr("key", "price")});
  gen.AddElement("comment", comment, {XmlIntAttr("id", 5000000000LL)});
  gen.CloseTag("tool");

  const QByteArray bytes = WideToAnsi1251(gen.GetText());
  ASSERT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"windows-1251\" ?>\r\n"));
  EXPECT_TRUE(bytes.contains("\xD2\xEE\xE2\xE0\xF0"));  // "Товар" in 1251

  TXmlParce p(AnsiToWide1251(bytes));
  QStringList seen;
  for (; !p.EndReached(); p.NextTag()) {
    if (p.TagName() == "tool") {
      seen << p.GetAttr("caption");
    } else if (p.TagName() == "float" || p.TagName() == "comment") {
      seen << p.GetAttr("caption") << p.GetAttr("key") << p.GetInnerText();
      if (p.TagName() == "comment") seen << QString::number(p.AttrAsInt64("id", 0));
      // Without the skip the walk would go on inside the comment and take its "<влажность>" for a
      // tag.
      p.SkipElement();
    }
  }
  // The two empty strings are the caption and key that the comment element does not have.
  EXPECT_EQ(seen, QStringList({QStringLiteral(u"Товар"), caption, "price", "1250,50", "", "",
                               comment, "5000000000"}));
}

}  // namespace
