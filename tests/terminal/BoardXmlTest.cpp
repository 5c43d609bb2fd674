// The board dialect's tag tree and the structure window that shows a text of it.
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include "controls/UnitObjectSettings.h"
#include "controls/UnitWTBrowser.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitXMLParcer.h"
#include "core/base/Exception.h"
#include "forums/UnitXMLBoardStuct.h"
#include "forums/widgets/UnitFormXMLBoardStruct.h"
#include "shell/UnitTerminalBoardXml.h"
#include "tests/terminal/BoardXmlTreeNodes.h"
#include "tests/terminal/TerminalFixture.h"

namespace {

// Every kind of the tag table, the declaration line the generator may write, a name that
// gives its group the value, values the writer escaped, and markup inside a value.
const QString kEveryKind = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
    "<author>\r\n"
    "   <id>2:501</id>\r\n"
    "   <name>Иванов &amp; сыновья</name>\r\n"
    "   <phone>+7 863 000-00-00</phone>\r\n"
    "   <element caption=\"Организация\">\r\n"
    "      <id>1:7</id>\r\n"
    "      <name>ООО &quot;Зерно&quot;</name>\r\n"
    "   </element>\r\n"
    "</author>\r\n"
    "<tool caption=\"\">\r\n"
    "   <id>16:4001</id>\r\n"
    "   <float caption=\"Протеин\" key=\"protein\">13,5</float>\r\n"
    "   <volume>500</volume>\r\n"
    "</tool>\r\n"
    "<body>\r\n"
    "   <element>\r\n"
    "      <id>3:61</id>\r\n"
    "   </element>\r\n"
    "   <url>http://example.invalid/?a=1&amp;b=2</url>\r\n"
    "   <email>trader@example.invalid</email>\r\n"
    "   <costrur>9000</costrur>\r\n"
    "   <comment><b>срочно</b> &lt;самовывоз&gt;</comment>\r\n"
    "</body>\r\n");

TEST(BoardXmlTree, ReadsEveryKindInTheOrderOfTheText) {
  TOvantBoardTagContainer tree;
  tree.KeepSource = true;
  tree.Parse(kEveryKind);
  ASSERT_EQ(tree.Count(), 3);  // the declaration is no node
  auto *author = static_cast<TTagList *>(tree.GetItem(0));
  EXPECT_EQ(author->Kind, tkAuthor);
  EXPECT_EQ(author->Caption, QStringLiteral("Автор"));
  EXPECT_EQ(author->Text(), QStringLiteral("Иванов & сыновья"));  // from its name
  EXPECT_EQ(author->FindByName(QStringLiteral("name")), nullptr);
  ASSERT_EQ(author->Count(), 3);
  EXPECT_EQ(author->GetIdNumber(), 2);
  const TTagProp *phone = author->FindByKind(tkPhone);
  ASSERT_NE(phone, nullptr);
  EXPECT_EQ(phone->Caption, QStringLiteral("Телефон"));
  auto *firm = static_cast<TTagList *>(author->FindByKind(tkElement));
  ASSERT_NE(firm, nullptr);
  EXPECT_EQ(firm->Caption, QStringLiteral("Организация"));
  EXPECT_EQ(firm->Text(), QStringLiteral("ООО \"Зерно\""));

  auto *tool = static_cast<TTagList *>(tree.GetItem(1));
  EXPECT_EQ(tool->Caption, QStringLiteral("Товар"));  // an empty caption takes the default
  const TTagProp *protein = tool->FindByName(QStringLiteral("float"));
  ASSERT_NE(protein, nullptr);
  EXPECT_EQ(protein->Kind, tkOther);
  EXPECT_EQ(protein->Caption, QStringLiteral("Протеин"));
  EXPECT_EQ(protein->Attr(QStringLiteral("key")), QStringLiteral("protein"));
  EXPECT_EQ(protein->TagText, QStringLiteral("<float caption=\"Протеин\" key=\"protein\">"));
  const TTagProp *volume = tool->FindByName(QStringLiteral("volume"));
  ASSERT_NE(volume, nullptr);
  EXPECT_TRUE(volume->Caption.isEmpty());  // unknown names carry none

  auto *body = static_cast<TTagList *>(tree.GetItem(2));
  EXPECT_TRUE(body->FindByKind(tkElement)->Caption.isEmpty());
  EXPECT_EQ(body->FindByKind(tkUrl)->Text(), QStringLiteral("http://example.invalid/?a=1&b=2"));
  EXPECT_EQ(body->FindByName(QStringLiteral("costrur"))->Caption, QStringLiteral("Цена в рублях"));
  const TTagProp *comment = body->FindByName(QStringLiteral("comment"));
  EXPECT_EQ(comment->Caption, QStringLiteral("Комментарий"));
  EXPECT_EQ(comment->Value, QStringLiteral("<b>срочно</b> &lt;самовывоз&gt;"));  // as written
  EXPECT_EQ(comment->Text(), QStringLiteral("<b>срочно</b> <самовывоз>"));
}

TEST(BoardXmlTree, IdNumbersAndUnescaping) {
  struct Case {
    const char *text;
    std::int32_t id;
  } cases[] = {{"<id>16:4001</id>", 16}, {"<id>77</id>", 77}, {"<id>x:1</id>", -1}, {"", -1}};
  for (const Case &c : cases) {
    TTagContainer tree;
    tree.Parse(QString::fromUtf8(c.text));
    EXPECT_EQ(tree.GetIdNumber(), c.id) << c.text;
  }
  // Texts stored before values were escaped keep their "&".
  EXPECT_EQ(BoardXmlUnescape(QStringLiteral("A&B &amp;lt; &#60; &quot;")),
            QStringLiteral("A&B &lt; &#60; \""));
}

// The tree reads attributes in place, as the shared tag reader would: every odd tag it
// might meet reads the same both ways.
TEST(BoardXmlTree, AttributesReadAsTheTagReaderReadsThem) {
  struct Case {
    const char *tag;
    const char *name;
    const char *expected;
  } cases[] = {
      {"<float caption=\"Протеин\" key=\"protein\">", "key", "protein"},
      {"<option key=\"class\" exkey=\"c3\">", "key", "class"},  // a name inside another
      {"<option exkey=\"c3\" key=\"class\">", "exkey", "c3"},
      {"<a key=\"v\"/>", "key", "v"},
      {"<a key=\"v\"x>", "key", "v"},  // a quote not at the end gets its blank too
      {"<a key=\"a\"\" b\">", "key", "a\" b"},
      {"<a key=\"a\"b\" c=\"d\">", "key", "a\"b"},
      {"<a key='s'>", "key", "s"},
      {"<a key='s' key=\"d\">", "key", "d"},
      {"<a key=\"\" key='s'>", "key", "s"},
      {"<a key=\"d1\" key=\"d2\">", "key", "d1"},
      {"<a caption=\"key=&quot;x&quot;\" key=\"y\">", "key", "y"},
      {"<a caption=\"x key=&quot;z\">", "key", ""},
      {"<a key key=\"v\">", "key", "v"},
      {"<a key=v>", "key", ""},
      {"<a key=\"abc>", "key", ""},  // never closed
      {"<a  key=\"&lt;b&gt; &amp; &quot;\">", "key", "<b> & \""},
      {"<key>", "key", ""},
      {"<a xkey=\"1\" keyx=\"2\">", "key", ""},
      {"<a exkey='e' caption=\"a\"\"b\" key='k' exkey=\"f\">", "exkey", "f"},
      {"<a caption=\"exkey=&quot;x&quot;\" key=\"exkey\">", "caption", "exkey=\"x\""},
      {"", "key", ""},
  };
  for (const Case &c : cases) {
    TTagProp prop;
    prop.TagText = QString::fromUtf8(c.tag);
    const QString name = QString::fromUtf8(c.name);
    EXPECT_EQ(prop.Attr(name), QString::fromUtf8(c.expected)) << c.tag;
    EXPECT_EQ(prop.Attr(name), BoardXmlUnescape(TXmlParce(prop.TagText).GetAttr(name))) << c.tag;
  }
  // The parse reads a value's caption, key and exkey in one pass over its tag: each as
  // read alone.
  int values = 0;
  for (const Case &c : cases) {
    const QString tag = QString::fromUtf8(c.tag);
    qsizetype end = 1;
    while (end < tag.size() && !QStringLiteral(" >/").contains(tag[end])) ++end;
    TTagContainer tree;
    tree.KeepSource = tree.KeepKeys = true;
    try {
      tree.Parse(tag + QStringLiteral("1</") + tag.mid(1, end - 1) + u'>');
    } catch (const Exception &) {
    }
    for (int i = 0; i < tree.Count(); ++i) {
      const TTagProp &node = *tree.GetItem(i);
      if (node.Kind != tkOther) continue;
      ++values;
      EXPECT_EQ(node.Caption, node.Attr(QStringLiteral("caption"))) << c.tag;
      EXPECT_EQ(node.Key, node.Attr(QStringLiteral("key"))) << c.tag;
      EXPECT_EQ(node.ExKey, node.Attr(QStringLiteral("exkey"))) << c.tag;
    }
  }
  EXPECT_GE(values, 15);
}

TEST(BoardXmlTree, RefusesWhatDoesNotParseKeepingWhatWasRead) {
  // Closed as it should be, but with the root one level more than the tree may hold.
  const QString deep = QStringLiteral("<element>").repeated(kBoardXmlMaxDepth) +
                       QStringLiteral("</element>").repeated(kBoardXmlMaxDepth);
  struct Case {
    QString text;
    int kept;  // top-level nodes left in the container
  } cases[] = {
      {QStringLiteral("<author><id>2:1</id></tool>"), 1},      // closes another group
      {QStringLiteral("</body>"), 0},                          // closes nothing
      {QStringLiteral("<body><comment>без конца</body>"), 1},  // a value never closed
      {QStringLiteral("<body><comment>1</comment>"), 1},       // a group never closed
      {deep, 1},
      {QStringLiteral("<x>1</x>").repeated(kBoardXmlMaxNodes + 1), kBoardXmlMaxNodes},
  };
  for (const Case &c : cases) {
    TOvantBoardTagContainer tree;
    EXPECT_THROW(tree.Parse(c.text), Exception) << c.text.left(60).toStdString();
    EXPECT_EQ(tree.Count(), c.kept) << c.text.left(60).toStdString();
  }
  TTagContainer mismatched;
  try {
    mismatched.Parse(QStringLiteral("<author></tool>"));
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8(kBoardXmlFormatError));
  }
}

// The terminal's reader makes its nodes without the tree: the same nodes, the same
// refusals, for the texts where the two could part.
TEST(BoardXmlTree, TheTerminalsReaderGivesTheTreesNodes) {
  const QString deep = QStringLiteral("<element>").repeated(kBoardXmlMaxDepth) +
                       QStringLiteral("</element>").repeated(kBoardXmlMaxDepth);
  const QString texts[] = {
      kEveryKind,
      // "name" at the root, twice in a group, escaped, after the group's children
      QStringLiteral("<name>корень</name><author><name>a</name><id>2:1</id>"
                     "<name>b &amp; c</name></author>"),
      QStringLiteral("<tool><element caption=\"&lt;Регион&gt;\"><element><name>x</name>"
                     "</element><name>y</name></element></tool>"),
      QStringLiteral("<option caption='П' key=\"k&quot;1\" exkey=\"e\">3 &lt; 4</option>"
                     "<costrur>1</costrur><costusd caption=\"\">2</costusd>"
                     "<url key=\"u\">http://a.invalid</url></x>"),
      QStringLiteral("<body><comment>1</comment><comment/><body><theme>2</theme></body></body>"),
      QStringLiteral("<author><id>2:1</id></tool>"),
      QStringLiteral("<body><comment>без конца</body>"),
      QStringLiteral("<body><comment>1</comment>"),
      deep,
      // as deep as the tree may hold
      deep.mid(QStringLiteral("<element>").size()).chopped(QStringLiteral("</element>").size()),
      QStringLiteral("<x>1</x>").repeated(kBoardXmlMaxNodes + 1),
      QStringLiteral("<x>1</x>").repeated(kBoardXmlMaxNodes),
  };
  const TForumsBoardXmlReader reader;
  for (const QString &text : texts) {
    const TBoardXmlRead tree = ReadBoardXmlTree(text);
    const TBoardXmlRead read = ReadBoardXml(reader, text);
    EXPECT_TRUE(SameBoardXmlRead(read, tree)) << text.left(80).toStdString();
    EXPECT_EQ(read.Refusal.value_or(QString()), tree.Refusal.value_or(QString()));
  }
}

class StructureWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    oldSettings = SettingsFilePath();
    SetSettingsFilePath(dir.filePath(QStringLiteral("profile.ini")));
    settingsUp.emplace(ObjectSettingsUp, ControlsObjectSettings());
  }
  void TearDown() override {
    if (TFormXMLBoardStruct *open = OpenXMLBoardStruct()) delete open;
    settingsUp.reset();
    SetSettingsFilePath(oldSettings);
  }
  QTemporaryDir dir;
  QString oldSettings;
  std::optional<TWayUpInstall<TObjectSettingsStore>> settingsUp;
};

TEST_F(StructureWindow, ShowsEveryCaptionedValueAsText) {
  QWidget mainForm;
  TFormXMLBoardStruct *form =
      ShowXMLBoardStruct(&mainForm, QStringLiteral("Заявка Л123"), kEveryKind);
  ASSERT_EQ(form, OpenXMLBoardStruct());
  EXPECT_EQ(form->parentWidget(), &mainForm);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Заявка Л123"));
  EXPECT_EQ(form->CloseButton()->text(), QStringLiteral("Закрыть"));
  const QString indent = QStringLiteral("<div style=\"margin-left:10px\">");
  EXPECT_EQ(
      form->PageHtml(),
      QStringLiteral("<html><body>") + QStringLiteral("Автор: <b>Иванов &amp; сыновья</b><br>") +
          indent + QStringLiteral("Телефон: <b>+7 863 000-00-00</b><br>") +
          QStringLiteral("Организация: <b>ООО &quot;Зерно&quot;</b><br>") + indent +
          QStringLiteral("</div></div>") + QStringLiteral("Товар: <b></b><br>") + indent +
          QStringLiteral("Протеин: <b>13,5</b><br></div>") +
          QStringLiteral("Содержание: <b></b><br>") + indent +
          QStringLiteral("Ссылка: <b>http://example.invalid/?a=1&amp;b=2</b><br>") +
          QStringLiteral("E-mail: <b>trader@example.invalid</b><br>") +
          QStringLiteral("Цена в рублях: <b>9000</b><br>") +
          QStringLiteral("Комментарий: <b>&lt;b&gt;срочно&lt;/b&gt; &lt;самовывоз&gt;</b><br>") +
          QStringLiteral("</div></body></html>"));
  // The bold pair of the comment is text on the page, not bold.
  EXPECT_TRUE(form->Browser()->toPlainText().contains(QStringLiteral("<b>срочно</b> <самовывоз>")));

  // Another text replaces the window; one that does not parse leaves the page as it was.
  TFormXMLBoardStruct *second = ShowXMLBoardStruct(
      &mainForm, QStringLiteral("Другая"), QStringLiteral("<body><comment>x</comment></body>"));
  EXPECT_NE(second, form);
  const QString page = second->PageHtml();
  second->Fill(QStringLiteral("Сломанная"), QStringLiteral("<author></tool>"));
  EXPECT_EQ(second->PageHtml(), page);
  second->CloseButton()->click();
  EXPECT_TRUE(PumpUntil([] { return OpenXMLBoardStruct() == nullptr; }));
}

}  // namespace
