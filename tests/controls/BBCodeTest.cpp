// BBCode into documents, read back as runs of text with their looks; preview and
// emptiness test.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <string>

#include "controls/UnitBBCodeEx.h"
#include "controls/UnitBBCodeRender.h"
#include "controls/UnitOvantManager.h"
#include "controls/UnitRVData.h"
#include "controls/UnitRVStyle.h"
#include "controls/UnitSmiles.h"
#include "tests/controls/RichTextTestSupport.h"

namespace {

// Feeds BBCode strings to AddBBCodeToRichView and compares the document that results, written out
// by DumpDocument as one line of text, with the line expected. The fixture keeps one document, one
// flow over it and the manager's style sheet; Render empties the document before it adds, while
// tests that append call the flow themselves. A second group replays the same items through
// TItemReplay, which makes its formats anew, and wants an equal document. The last tests call the
// tag reader, the preview, the emptiness test and the address tests directly, without a document.
class BBCodeRender : public ::testing::Test {
 protected:
  // The registration comes before the manager is asked for its sheet, and data_ is made last
  // because it is built on both the document and the sheet.
  void SetUp() override {
    RegisterRichControl(nullptr);
    sheet_ = GetOvantManager()->StyleSheet();
    data_ = std::make_unique<TCustomRVData>(&document_, sheet_);
  }
  // data_ works with the manager's sheet, so it goes before the registration is given back.
  void TearDown() override {
    data_.reset();
    UnregisterRichControl(nullptr);
  }

  // Clears what an earlier call left, so one test can render several times. The sheet is not
  // reset: styles added by one render are still there for the next, which the style table test
  // relies on.
  QString Render(const QString &text, unsigned options = bboAll, bool smileys = false) {
    data_->Clear();
    AddBBCodeToRichView(data_.get(), text, 0, -1, false, options, smileys);
    return DumpDocument(document_, *sheet_);
  }

  // Declared ahead of data_, which points to it. Members are destroyed in reverse order, so the
  // document outlives the flow.
  QTextDocument document_;
  // Borrowed from the manager and not deleted here.
  TRVStyle *sheet_ = nullptr;
  std::unique_ptr<TCustomRVData> data_;
};

// The notation of runs: a run's looks follow its text in braces, and plain text has none, so
// "ab{b}c" is a bold "ab" and a plain "c". A bar parts paragraphs, "P1:" opens one of paragraph
// style 1, "->" precedes a link's target, and a picture shows as its code in angle brackets.
struct RenderCase {
  const char *bbcode;
  const char *runs;
};

// The fixture is already a Test, so the parameter comes from WithParamInterface; TestWithParam
// would bring in a second Test base.
class BBCodeRenderTable : public BBCodeRender, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(BBCodeRenderTable, GivesRuns) {
  // The left side is a std::string, so the comparison with the const char pointer is by content.
  // The source is printed on failure because the runs alone do not tell which case broke.
  EXPECT_EQ(Render(QString::fromUtf8(GetParam().bbcode)).toStdString(), GetParam().runs)
      << GetParam().bbcode;
}

// Paragraph 1 is the manager's code paragraph.
// One case a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Dialect, BBCodeRenderTable,
    ::testing::Values(
        RenderCase{"plain text", "plain text"},
        RenderCase{"[b]bold[/b] x", "bold{b} x"},
        // Nested opening tags need as many closing ones.
        RenderCase{"[b][b]a[/b]b[/b]c", "ab{b}c"},
        RenderCase{"[b][i]a[/b]b[/i]c", "a{b,i}b{i}c"},
        RenderCase{"[b]open to the end", "open to the end{b}"},
        RenderCase{"[/b][/color][/size]x", "x"},
        RenderCase{"[color=red]r[/color]", "r{#FF0000}"},
        RenderCase{"[color=clRed]r", "r{#FF0000}"},
        RenderCase{"[color=#FF0000]r", "r{#FF0000}"},
        RenderCase{"[color=#F00]x", "x{#000000}"},
        RenderCase{"[color=nosuch]x", "x{#000000}"},
        RenderCase{"[bgcolor=yellow]x", "x{bg#FFFF00}"},
        RenderCase{"[B]x[/B]", "[B]x[/B]"},
        RenderCase{"[size=150%]a", "a{sz15}"},
        RenderCase{"[size=300]a", "a{sz100}"},
        RenderCase{"[size=0]a", "[size=0]a"},
        RenderCase{"[size=px]a", "[size=px]a"},
        RenderCase{"[size=99999999999999999999]a", "a{sz100}"},
        RenderCase{"[size=30000000000%]a", "a{sz100}"},
        RenderCase{"[]x[[b]y", "[]x[y{b}"},
        RenderCase{"[b\r\n]x", "[b|]x"},
        RenderCase{"[foo]x[/foo]", "[foo]x[/foo]"},
        // Tags that are not ones stay inside the text that addresses are found in.
        RenderCase{"[foo]www.a.ru[bar] [b]b", "[foo]www.a.ru{u,#0000FF,->www.a.ru}[bar] b{b}"},
        RenderCase{"[url=http://a.b/c]click [b]me[/url] after",
                   "click [b]me{u,#0000FF,->http://a.b/c} after"},
        RenderCase{"[url=?cmd]run", "run{u,#0000FF,->?cmd}"},
        // Addresses in the text.
        RenderCase{"see www.a.ru now", "see www.a.ru{u,#0000FF,->www.a.ru} now"},
        RenderCase{"www.a.ru,b.html x", "www.a.ru,b.html{u,#0000FF,->www.a.ru,b.html} x"},
        RenderCase{"http://a.ru/x;y=1 x", "http://a.ru/x;y=1{u,#0000FF,->http://a.ru/x;y=1} x"},
        RenderCase{"www.a.ru, b", "www.a.ru{u,#0000FF,->www.a.ru}, b"},
        RenderCase{"mail <a@b.ru>", "mail <a@b.ru{u,#0000FF,->a@b.ru}>"},
        RenderCase{"a@b. is not", "a@b. is not"},
        // A mail link's target is the address alone.
        RenderCase{"a@b.ru?attach=/etc/passwd x",
                   "a@b.ru?attach=/etc/passwd{u,#0000FF,->a@b.ru} x"},
        RenderCase{"mailto:a@b.ru?attach=/x",
                   "mailto:a@b.ru?attach=/x{u,#0000FF,->mailto:a@b.ru}"},
        RenderCase{"[b]www.x.ru[/b]", "www.x.ru{b,u,#0000FF,->www.x.ru}"},
        // Code blocks.
        RenderCase{"a\r\n[code]\r\n x[b]y [url=z]\r\n[/code]\r\nb",
                   "a|P1:x[b]y [url=z]{mono}|b"},
        RenderCase{"[code=Delphi]begin x end[/code]",
                   "Код Delphi:|P1:begin {b,mono}x {mono}end{b,mono}"},
        RenderCase{"[code=xml]<a>t", "Код xml:|P1:<{mono}a{b,#800080,mono}>t{mono}"},
        RenderCase{"[code=bbcode][b]x[/b][/code]",
                   "Код BBCode:|P1:[b]{b,mono}x{mono}[/b]{b,mono}"},
        RenderCase{"[pas]x [b]y[/pas]", "Код pas:|P1:x [b]y{mono}"},
        RenderCase{"[php]$a;[/php]", "Код php:|P1:$a{#520819,mono};{mono}"},
        RenderCase{"[code=cobol]a[b]b[/code]", "Код cobol:|P1:a[b]b{mono}"},
        RenderCase{"[code]a[ b[/code]", "P1:a[ b{mono}"},
        RenderCase{"x\r\n[code]a[/code]  \r\nwww.a.ru [foo]",
                   "x|P1:a{mono}|www.a.ru{u,#0000FF,->www.a.ru} [foo]"}));
// clang-format on

TEST_F(BBCodeRender, CodeAndLinkOptionsOffKeepTheTagsAsText) {
  // The mask lets neither the code tags nor the link tags through, so both pairs stay in the text,
  // closing tags included, and no paragraph of style 1 is opened.
  EXPECT_EQ(Render("[code]x[/code] [url=y]z[/url]", bboStyleMask).toStdString(),
            "[code]x[/code] [url=y]z[/url]");
}

TEST_F(BBCodeRender, EmptyOptionSetIsPlainTextWithLinks) {
  EXPECT_EQ(Render("[b]x[/b] www.a.ru", 0).toStdString(),
            "[b]x[/b] www.a.ru{u,#0000FF,->www.a.ru}");
}

TEST_F(BBCodeRender, LinesBecomeParagraphsAndNewParagraphStartsOne) {
  // Render would clear between the calls, so the flow is filled by hand. The second call does not
  // ask for a new paragraph and joins "three" to "two"; the third call asks for one. The bold left
  // open by the second call ends with it, so "four" is plain.
  data_->Clear();
  AddBBCodeToRichView(data_.get(), "one\r\ntwo", 0, -1, false, bboAll, false);
  AddBBCodeToRichView(data_.get(), "[b]three", 0, -1, false, bboAll, false);
  AddBBCodeToRichView(data_.get(), "four", 0, -1, true, bboAll, false);
  EXPECT_EQ(DumpDocument(document_, *sheet_).toStdString(), "one|twothree{b}|four");
}

TEST_F(BBCodeRender, SmileyCodesBecomePicturesThatKeepTheirCodes) {
  AcquireSmiles();
  // A code needs no blanks around it, as the one in "x:Sy" shows, while ":-p" is no code of the
  // set and stays text.
  EXPECT_EQ(Render("hi :-) x:Sy :-p", bboAll, true).toStdString(), "hi <:-)> x<:S>y :-p");
  // Inside a code block the smiley stays text. The two colons in the result are the one of "P1:"
  // and the first character of ":-)".
  EXPECT_EQ(Render("[code]:-)[/code]", bboAll, true).toStdString(), "P1::-){mono}");
  // Pictures stop for two separate reasons: first the switch is off while the set is still held,
  // then the set is released while the switch is on. Turning the switch on again before the
  // release keeps the two apart.
  SetShowSmiles(false);
  EXPECT_EQ(Render(":-)", bboAll, true).toStdString(), ":-)");
  SetShowSmiles(true);
  ReleaseSmiles();
  EXPECT_EQ(Render(":-)", bboAll, true).toStdString(), ":-)");
}

TEST_F(BBCodeRender, ItemsKeepTheirTextAndLoseTheirLineBreaks) {
  data_->Clear();
  {
    // Only the first four characters go in, as a view into this string. If the flow read the view
    // later, the dump would begin with x's in place of "held".
    QString held = QStringLiteral("held www.a.ru");
    data_->AddTextItemView(QStringView(held).left(4), 0, -1);
    held.fill(u'x');  // the document holds a copy of its own
  }
  // A lone carriage return and U+2028 each turn into a blank, and only the pair \r\n starts a
  // paragraph, which gives "held a b c" and then "d".
  AddBBCodeToRichView(data_.get(), QStringLiteral(" a\rb\u2028c\r\nd"), 0, -1, false, bboAll,
                      false);
  EXPECT_EQ(DumpDocument(document_, *sheet_).toStdString(), "held a b c|d");
}

TEST_F(BBCodeRender, AppendsFollowWhatOthersDidToTheDocument) {
  AcquireSmiles();
  // The address under which the document stores the picture of ":-)", needed below to ask whether
  // the document has it. The set must be acquired by then, as the name is taken from its images.
  const QUrl smile(SmileImageName(GetSmiles()->SmileImages(), 0));
  data_->Clear();
  AddBBCodeToRichView(data_.get(), "a :-)", 0, -1, false, bboAll, true);
  // Seven characters go in at position 0 through another cursor, so an end position remembered
  // from the first append would now be seven too small. The bold b must still land after the
  // picture.
  QTextCursor(&document_).insertText("[typed]");  // at the start, behind the flow's back
  AddBBCodeToRichView(data_.get(), "[b]b", 0, -1, false, bboAll, true);
  EXPECT_EQ(DumpDocument(document_, *sheet_).toStdString(), "[typed]a <:-)>b{b}");
  // Cleared behind its back, the flow puts the picture into the document again.
  document_.clear();
  // Clearing a QTextDocument drops its resources too. This is an assertion because the last check
  // would prove nothing if the picture were still there.
  ASSERT_FALSE(document_.resource(QTextDocument::ImageResource, smile).isValid());
  // A new paragraph is asked for, but the document is empty, so its one existing block is used and
  // the dump has no bar in front.
  AddBBCodeToRichView(data_.get(), ":-)", 0, -1, true, bboAll, true);
  EXPECT_EQ(DumpDocument(document_, *sheet_).toStdString(), "<:-)>");
  EXPECT_TRUE(document_.resource(QTextDocument::ImageResource, smile).isValid());
  ReleaseSmiles();
}

TEST_F(BBCodeRender, StyleTableReusesEqualStylesAndStopsGrowing) {
  Render("[color=red]a[/color][color=red]b[/color][b]c[/b][b]d");
  // The first message uses red twice and bold twice. The second needs the same two looks again, so
  // the count taken here must not move.
  const int afterFirst = sheet_->TextStyleCount();
  Render("[color=red]a[/color][b]c");
  EXPECT_EQ(sheet_->TextStyleCount(), afterFirst);

  QString hostile;
  // Every round asks for a colour of its own, i as six hex digits (255 gives #0000ff), and for a
  // bold size from 1 to 90. Three times the limit in rounds therefore overruns the table with the
  // colours alone.
  for (int i = 0; i < 3 * kMaxTextStyles; ++i) {
    hostile += QStringLiteral("[color=#%1]x[/color][b][size=%2]y[/size][/b]")
                   .arg(i, 6, 16, QLatin1Char('0'))
                   .arg(i % 90 + 1);
  }
  Render(hostile);
  EXPECT_LE(sheet_->TextStyleCount(), kMaxTextStyles);
  // What no longer fits keeps its text and its bold.
  EXPECT_EQ(document_.toPlainText(), QString("xy").repeated(3 * kMaxTextStyles));
  // The last x has no braces, so its colour found no room, while the y after it is bold with size
  // 24. That size is (3 * kMaxTextStyles - 1) % 90 + 1, so a change of the limit can change the
  // expected ending.
  const QString runs = DumpDocument(document_, *sheet_);
  EXPECT_TRUE(runs.endsWith("xy{b,sz24}")) << runs.right(40).toStdString();
}

TEST_F(BBCodeRender, MegabyteMessageRendersWhole) {
  QString message;
  // One piece is 82 UTF-16 units and ends in one line break. A million units take 12196 pieces,
  // which puts the block count well above the 10000 asked for below.
  const QString piece = QStringLiteral(
      "[b]Пшеница[/b] 3 класс, [color=#0000FF]цена[/color] www.grain.ru :-) [i]тонн[/i]\r\n");
  while (message.size() < 1'000'000) message += piece;
  // Neither tag is closed, so the message ends inside a code block. That block starts a paragraph
  // of its own, hence the line break before "tail".
  message += "[b]unclosed [code]tail";
  data_->Clear();
  AddBBCodeToRichView(data_.get(), message, 0, -1, false, bboAll, true);
  const QString text = document_.toPlainText();
  EXPECT_TRUE(text.endsWith("unclosed \ntail")) << text.right(30).toStdString();
  EXPECT_GT(document_.blockCount(), 10000);
}

// The items a render gives, put into a document one by one with formats made afresh
// for each: what the flow must build, however it shares formats between items.
class TItemReplay : public TCustomRVData {
 public:
  // The base class gets the sheet but no document; the items go into the document through cursor_
  // alone.
  TItemReplay(QTextDocument *document, TRVStyle *sheet)
      : TCustomRVData(sheet), sheet_(*sheet), cursor_(document) {}
  // Answered from this class's own state, since the base has no document to look at. Start keeps
  // both values up to date.
  bool IsEmpty() const override { return empty_; }
  int LastParaNo() const override { return lastPara_; }
  void AddTextItem(const QString &text, int styleNo, int paraNo, const QString &tag) override {
    Start(paraNo);
    // The paragraph has been started by now, so an empty item still leaves its empty block and
    // only the insertion is skipped.
    if (text.isEmpty()) return;
    // Asked of the sheet for every item and never kept, so a change of the sheet shows at once.
    // That makes this document the measure for the flow's.
    QTextCharFormat format = sheet_.CharFormat(styleNo);
    // Without a tag the link properties are not set at all, rather than set to empty values:
    // FirstDifference compares whole formats, and a property too many counts as a difference.
    if (!tag.isEmpty()) {
      format.setAnchor(true);
      format.setAnchorHref(tag);
      format.setProperty(kRVItemTagProperty, tag);
    }
    cursor_.insertText(text, format);
  }
  void AddPictureItem(const QString &imageName, const QImage &image, const QString &itemText,
                      int paraNo, const QVariant &) override {
    Start(paraNo);
    // The image format carries a name and no pixels, so the image is stored in the document under
    // the same name.
    cursor_.document()->addResource(QTextDocument::ImageResource, QUrl(imageName), image);
    QTextImageFormat format;
    format.setName(imageName);
    format.setWidth(image.width());
    format.setHeight(image.height());
    // In the text a picture is a single placeholder character; the code it stands for, such as
    // ":-)", survives only in this property.
    format.setProperty(kRVItemTextProperty, itemText);
    cursor_.insertImage(format);
  }

 private:
  // A negative number continues the current paragraph, and 0 or more starts one with that style. A
  // new document already has one block, so the first item formats it instead of inserting another.
  // For the numbers -1, 1, -1 this gives a block of style 0 and then one of style 1, which takes
  // the last two items.
  void Start(int paraNo) {
    if (empty_) {
      cursor_.setBlockFormat(sheet_.BlockFormat(paraNo < 0 ? 0 : paraNo));
    } else if (paraNo >= 0) {
      cursor_.insertBlock(sheet_.BlockFormat(paraNo));
    }
    // Continuing a paragraph keeps its number, except that a first item with -1 counts as style 0.
    // The test needs empty_ as it was, so the flag is cleared afterwards.
    if (paraNo >= 0 || empty_) lastPara_ = paraNo < 0 ? 0 : paraNo;
    empty_ = false;
  }
  TRVStyle &sheet_;
  QTextCursor cursor_;
  bool empty_ = true;
  int lastPara_ = 0;
};

// Block by block and fragment by fragment: text, char format and block format alike.
std::string FirstDifference(const QTextDocument &got, const QTextDocument &want) {
  // Returns an empty string for equal documents. Contents are compared before counts, so a message
  // names the first place that differs, and a count is reported only when everything up to the
  // shorter end agrees.
  QTextBlock a = got.begin(), b = want.begin();
  for (int block = 0; a.isValid() && b.isValid(); ++block, a = a.next(), b = b.next()) {
    if (a.blockFormat() != b.blockFormat()) return "block format of block " + std::to_string(block);
    auto x = a.begin(), y = b.begin();
    for (; !x.atEnd() && !y.atEnd(); ++x, ++y) {
      if (x.fragment().text() != y.fragment().text() ||
          x.fragment().charFormat() != y.fragment().charFormat()) {
        return "block " + std::to_string(block) + " at \"" + x.fragment().text().toStdString() +
               "\", wanted \"" + y.fragment().text().toStdString() + "\"";
      }
    }
    // Qt hands out neighbouring text of one format as one fragment, so a format that was wrongly
    // split or merged shows up here or in the texts above.
    if (!x.atEnd() || !y.atEnd()) return "fragment count of block " + std::to_string(block);
  }
  if (a.isValid() || b.isValid()) return "block count";
  return {};
}

TEST_F(BBCodeRender, SharedFormatsGiveTheDocumentOfFreshOnes) {
  AcquireSmiles();
  const QStringList messages = {
      QString("[b]Пшеница[/b] 3 класс, [color=#0000FF]цена[/color] www.grain.ru :-) [i]x[/i]\r\n")
          .repeated(3),
      "www.a.ru www.b.ru www.a.ru, [b]www.a.ru[/b] <a@b.ru> a@b.ru?x mailto:c@d.ru http://e.f",
      "[url=http://a.b]A[/url] [url=http://a.b]B[/url] [b][url=http://a.b]C[/url][/b] www.a.ru",
      ":-) ;-) :-)x:S(inlove):-) [size=20]:-)[/size] 8-) 8-) |-) :-)",
      "[foo]www.a.ru[bar] [x]:-)[/x] [b\r\n]www.a.ru[]",
      "a\r\n[code]x www.a.ru :-)[/code]after www.a.ru :-)\r\n[code=pas]begin end[/code]",
  };
  for (const QString &message : messages) {
    // Two sheets that go through the same changes: what a render adds to one must not
    // change the style numbers the other render sees.
    TRVStyle flowSheet, replaySheet;
    QTextDocument got, wanted;
    TCustomRVData flow(&got, &flowSheet);
    TItemReplay replay(&wanted, &replaySheet);
    AddBBCodeToRichView(&flow, message, 0, -1, false, bboAll, true);
    // Both targets go through the same parser, so a difference can only come from how the items
    // were put into the document.
    AddBBCodeToRichView(&replay, message, 0, -1, false, bboAll, true);
    EXPECT_EQ(FirstDifference(got, wanted), "") << message.toStdString();
    // A change of the sheet that keeps every style's number: what the same flow adds
    // after it takes the changed looks.
    for (TRVStyle *sheet : {&flowSheet, &replaySheet}) {
      for (int styleNo = 0; styleNo < sheet->TextStyleCount(); ++styleNo) {
        // A changed copy is written back under the same number. The flow's style numbers stay
        // valid, but any character format it made from them before is now out of date.
        TFontInfo font = sheet->TextStyle(styleNo);
        font.FontName = QStringLiteral("Courier New");
        sheet->SetTextStyle(styleNo, font);
      }
    }
    // The same flow goes on in a new paragraph. The comparison then covers the whole document, so
    // the first half must have kept its old font as well.
    AddBBCodeToRichView(&flow, message, 0, -1, true, bboAll, true);
    AddBBCodeToRichView(&replay, message, 0, -1, true, bboAll, true);
    EXPECT_EQ(FirstDifference(got, wanted), "") << "after the change: " << message.toStdString();
  }
  ReleaseSmiles();
}

TEST(BBCodeTags, NextTagCutsTheText) {
  QString text = "a[[b]c";
  QString tag, before;
  // The first bracket meets another one before any closing bracket, so it is text and stays in
  // before. The tag comes back without its brackets, and text is cut down to what follows it.
  NextBBCodeTag(text, tag, before);
  EXPECT_EQ(before, "a[");
  EXPECT_EQ(tag, "b");
  EXPECT_EQ(text, "c");
  // With no tag left, the whole rest moves to before. The variable tag still holds "b" from the
  // first call, so the check that it is empty shows it is reset.
  NextBBCodeTag(text, tag, before);
  EXPECT_EQ(before, "c");
  EXPECT_TRUE(tag.isEmpty());
  EXPECT_TRUE(text.isEmpty());
}

TEST(BBCodeTags, SizesOfAnyLengthStayWithinTheSizes) {
  const QString nines(400, u'9');  // more than a double holds
  struct Case {
    QString tag;
    int baseSize;
    std::vector<int> pushed;
  } const cases[] = {
      {"size=30000000000%", 10, {100}},
      {"size=" + nines + "%", 10, {100}},
      {"size=" + nines, 10, {100}},
      {"size=" + nines + "%", 0, {}},
      {"size=30000000000%", -10, {}},
      {"size=5%", 10, {}},  // rounds to 0: consumed, nothing pushed
  };
  for (const Case &c : cases) {
    TBBCodeStyleRec style;
    // Percentages are taken of this size: 30000000000% of 10 is 3000000000, more than a 32-bit int
    // holds, and has to end at the cap of 100. A base of 0 or -10 gives no size above 0, so
    // nothing is pushed, yet the tag still counts as applied.
    style.BaseSize = c.baseSize;
    EXPECT_TRUE(ApplyBBCodeTag(c.tag, style, bboAll)) << c.tag.left(30).toStdString();
    EXPECT_EQ(style.Sizes, c.pushed) << c.tag.left(30).toStdString();
  }
}

TEST(BBCodeTags, KnownTags) {
  // A tag with a value is known by its name and the equals sign, even when nothing follows, as in
  // "size=".
  for (const char *known : {"b", "/s", "/bgcolor", "code", "/url", "color=x", "size=", "url=y"}) {
    EXPECT_TRUE(IsKnownBBCodeTag(QString(known))) << known;
  }
  // Case and blanks count, and "color" without a value is no tag. The php and pas tags are not
  // known here, although a render turns them into code blocks.
  for (const char *other : {"B", "php", "/php", "pas", "/pas", "color", " b", "bold"}) {
    EXPECT_FALSE(IsKnownBBCodeTag(QString(other))) << other;
  }
}

TEST(BBCodePreview, DropsKnownTagsKeepsOthersAndCuts) {
  EXPECT_EQ(BBCodeToPlainText("[b]Hello[/b] [foo] [url=x]world[/url]", 0, false),
            "Hello [foo] world");
  // The limit includes the dots: 5 leaves two characters and "...". A limit of 0 means no cut.
  EXPECT_EQ(BBCodeToPlainText("abcdefgh", 5, false), "ab...");
  // With the last argument true, the return, the line feed and the tab become one blank each,
  // which makes three.
  EXPECT_EQ(BBCodeToPlainText("a\r\n\tb", 0, true), "a   b");
  EXPECT_EQ(BBCodeToPlainText("[code]a[ b[/code]", 0, false), "a[ b");
}

TEST(BBCodeEmptiness, OnlyBlanksAndKnownTags) {
  EXPECT_TRUE(IsBBCodeTextEmpty(" \t\r\n[b][/b][color=red][/color]"));
  EXPECT_TRUE(IsBBCodeTextEmpty(""));
  // An unknown tag counts as text, so this message is not empty.
  EXPECT_FALSE(IsBBCodeTextEmpty("[php]"));
  EXPECT_FALSE(IsBBCodeTextEmpty("[b]x"));
}

TEST(BBCodeLinks, UrlAndAddressTests) {
  EXPECT_TRUE(IsUrlText(u"HTTP://x"));
  EXPECT_TRUE(IsUrlText(u"\\\\server\\share"));
  EXPECT_TRUE(IsUrlText(u"telnet:x"));
  EXPECT_FALSE(IsUrlText(u"callto:123"));
  EXPECT_TRUE(IsEmailAddress(u"a@b.c"));
  // A mail address needs a dot after the @ and something after that dot; "a.b@c" has its dot on
  // the wrong side.
  EXPECT_FALSE(IsEmailAddress(u"a@b."));
  EXPECT_FALSE(IsEmailAddress(u"a.b@c"));
}

}  // namespace
