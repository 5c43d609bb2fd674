/*
 * Tests the catalog directory page against a real catalog database, with a fake terminal and a
 * recording comment store around it. The fixture receives a handful of elements, builds the case
 * tabs and creates the page on first use; a test then selects elements in the tree and looks at
 * the html, the comment memo, the basis style controls or the calls the terminal logged. The
 * second half builds information menus from setting text and follows their links with a recorder
 * in place of the real opener. The link tests share the process's online client, which supplies
 * the session id and has to be acquired and released in pairs.
 */
#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCaseTabs.h"
#include "catalogs/UnitCatTree.h"
#include "catalogs/UnitCatalogBasis.h"
#include "catalogs/UnitControlMenuLink.h"
#include "catalogs/UnitFrameCatalog.h"
#include "catalogs/UnitFrameCatalogTerminal.h"
#include "catalogs/UnitPhoneBookLinks.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitRegContainer.h"
#include "controls/UnitMemoKillFocus.h"
#include "controls/UnitSimple.h"
#include "controls/UnitWTPanels.h"
#include "controls/UnitShellLinks.h"
#include "controls/UnitWTBrowser.h"
#include "core/SDK/IniFiles.h"
#include "tests/catalogs/CatalogStoreFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

// Id of an extra catalog that SetUp creates for an element of the grouped class.
constexpr std::int32_t kGroupCatalog = 60;

// Stands in for the program around the page. It hands over its own container and tabs, keeps the
// panel width in memory and logs the calls whose order matters.
class FakeTerminal : public TFrameCatalogTerminal {
 public:
  QString TerminalName() const override { return QStringLiteral("grain"); }
  std::int32_t CurrentUserID() const override { return 100; }
  TBaseCatalogClient *CatalogClient() const override { return client; }
  // Setup on the page leads here. This is where the tree gets its catalogs and the page gets its
  // case tabs, so neither works before Setup has run.
  void PrepareFrame(TFrameCatalog &frame) override {
    frame.CatTree1->SetCatalogContainer(&container);
    frame.SetCaseTabs(&tabs);
  }
  int LeftPanelWidth() const override { return leftWidth; }
  void SetLeftPanelWidth(int width) override { leftWidth = width; }
  void BasisStyleChanged() override { ++basisChanges; }
  bool ShowRequestsPage() override {
    calls << QStringLiteral("page");
    return true;
  }
  // Returns a number the test can set, so that both a filter with hits and one without can be
  // played through.
  int FilterRequestsByElement(TBaseElement *element) override {
    calls << QStringLiteral("filter ") + element->GetCaption();
    return found;
  }
  void BringMainWindowToFront() override { calls << QStringLiteral("front"); }
  void SetKeepOpen(bool value) override { calls << QStringLiteral("keep %1").arg(value); }

  TBaseCatalogClient *client = nullptr;
  TBaseCatContainer container;
  TCaseTabs tabs;
  int leftWidth = 190;
  int basisChanges = 0;
  int found = 3;
  // One log for several methods, so that a test can check the order of the calls and not just that
  // they happened.
  QStringList calls;
};

// Keeps comments in memory by element id alone, without the catalog, so elements commented on in
// one test need different ids.
class RecordingComments : public TElementCommentStore {
 public:
  QString GetElementComment(const TBaseElement &element) override {
    // Asking for an unknown id adds an empty entry and returns an empty comment.
    return comments[element.ID()];
  }
  void SetElementComment(const TBaseElement &element, const QString &text) override {
    comments[element.ID()] = text;
    // Logs every write, even one that repeats the stored text, so that needless writes can be
    // counted.
    written << QStringLiteral("%1=%2").arg(element.ID()).arg(text);
  }
  std::map<std::int32_t, QString> comments;
  QStringList written;
};

// A directory on a real catalog database: a region, a hostile organisation with its
// user, a basis, a group and the terminal's information-menu setting.
class FrameCatalogTest : public CatalogStoreFixture {
 protected:
  void SetUp() override {
    CatalogStoreFixture::SetUp();
    // The standard catalogs must exist before the elements below are received into them.
    client->CreateDefaultCatalogs();
    Receive(
        B().Element(B::Insert, cidRegions, 1, QStringLiteral("Сибирь"))
            .Element(B::Insert, cidOrgs, 10, QStringLiteral("<script>alert(\"x\")</script> & Ко"))
            .Element(B::Insert, cidUsers, 100, QStringLiteral("x"),
                     QStringLiteral("<p>Фирма: <TEXT NAME=\"company_name_short\"></p>"
                                    "<p>Регион: <INPUT TYPE=\"SELECT_FROM_CAT\" NAME=\"region\"></p>"
                                    "<p>Код __CAT_ID__:__ELEMENT_ID__ для __USER_ID__</p>"
                                    "<edit ><lastname>Иванов</lastname><region>3:1</region></edit>"))
            .Element(B::Insert, cidUsers, 101, QStringLiteral("x"),
                     QStringLiteral("<lastname>Петров</lastname>"))
            .Element(B::Insert, cidTarskBasises, 5, QStringLiteral("Элеватор Юг"),
                     QStringLiteral("<bgcolor>$0000FFFF</bgcolor><fontcolor>$00FF0000</fontcolor>"
                                    "<fsBold>1</fsBold><fsItalic>1</fsItalic>")));
    // Looked up by element id and catalog; the pointers belong to the client's catalogs, not to
    // the test.
    ivanov = client->FindElement(100, cidUsers);
    petrov = client->FindElement(101, cidUsers);
    org = client->FindElement(10, cidOrgs);
    basis = dynamic_cast<TBasisElement *>(client->FindElement(5, cidTarskBasises));
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests can use
    // these pointers without checking them. The basis is also null if its element has another
    // class.
    ASSERT_TRUE(ivanov && petrov && org && basis);
    // The organisation is attached as a parent because the user's page shows its name under
    // company_name_short, a value the user's own data does not hold.
    ivanov->AddParent(org, true);
    TBaseCatalog *groups = client->GetOrCreateCatalog(kGroupCatalog);
    // The class has to be set before AddElement, since it decides which type the new element gets.
    groups->SetElementClass(&CreateElementOf<TBaseGroupedElement>);
    group = groups->AddElement(1, QStringLiteral("Группа"), 0, QString());
    client->SetCurrentUserID(100);

    terminal.client = client.get();
    terminal.container.SetCatalogClient(client.get());
    // Three case tabs, of which the first gets no button on the page. The second holds all the
    // catalogs the tests select from and is the one active after Setup.
    for (const auto &[caption, catalogs] :
         std::vector<std::pair<QString, TCatalogIDSet>>{
             {QStringLiteral("Избранное"), {cidUsers}},
             {QStringLiteral("Справочник"), {cidUsers, cidOrgs, cidRegions, cidTarskBasises}},
             {QStringLiteral("Базисы"), {cidTarskBasises}}}) {
      TCaseTab *tab = terminal.tabs.AddTab(caption);
      tab->Catalogs = tab->EnabledCatalogs = catalogs;
    }
    // Installs the recording store for as long as the optional holds a value; the comment for user
    // 100 is in place before a page can ask for it.
    commentsUp.emplace(ElementCommentStoreUp, comments);
    comments.comments[100] = QStringLiteral("надёжный");
  }
  // Takes the recording store out again while the store itself still exists.
  void TearDown() override { commentsUp.reset(); }

  // The frame set up in a window, as the terminal's page shows it.
  TFrameCatalog &Frame() {
    // Built on the first call, so a test can still change the terminal or the online client before
    // Setup reads them. Later calls return the same page.
    if (!frame) {
      frame = std::make_unique<TFrameCatalog>();
      frame->resize(760, 460);
      // Sized and shown before Setup, so that the splitter has a real width to divide when the
      // saved panel width is applied.
      frame->show();
      frame->Setup(&terminal);
    }
    return *frame;
  }

  RecordingComments comments;
  std::optional<TWayUpInstall<TElementCommentStore>> commentsUp;
  FakeTerminal terminal;
  // Declared after the terminal because the page was given a pointer to it; members are destroyed
  // in reverse order, so the page goes first.
  std::unique_ptr<TFrameCatalog> frame;
  TBaseElement *ivanov = nullptr, *petrov = nullptr, *org = nullptr, *group = nullptr;
  TBasisElement *basis = nullptr;
};

TEST_F(FrameCatalogTest, SetupBindsTheTabsAndTheTreePanelWidth) {
  TFrameCatalog &page = Frame();
  // With the first case tab left out, a button's index is one less than its case tab's: case tab 1
  // is button 0, and case tab 2 is button 1.
  ASSERT_EQ(page.TabSet->count(), 2) << "the first case tab has no button";
  EXPECT_EQ(page.TabSet->tabText(0), QStringLiteral("Справочник"));
  EXPECT_EQ(terminal.tabs.ActiveIndex(), 1);
  EXPECT_EQ(page.TabSet->currentIndex(), 0);
  EXPECT_EQ(terminal.tabs.View(), page.CatTree1);
  EXPECT_EQ(page.panelLeft->width(), 190);

  // Checks the direction from button to case tab; the activation after it checks the way back.
  QTest::mouseClick(page.TabSet, Qt::LeftButton, {}, page.TabSet->tabRect(1).center());
  EXPECT_EQ(terminal.tabs.ActiveIndex(), 2);
  terminal.tabs.ActivateTab(1);
  EXPECT_EQ(page.TabSet->currentIndex(), 0) << "the case tabs move the tab set back";

  page.Splitter1->setSizes({230, 500});
  // Setting sizes from code does not emit splitterMoved, so the signal is sent by hand, as a drag
  // would send it.
  emit page.Splitter1->splitterMoved(230, 1);
  // Compared with the width the panel really has, because the splitter may adjust the requested
  // sizes to fit its own width.
  EXPECT_EQ(terminal.leftWidth, page.panelLeft->width());
}

TEST_F(FrameCatalogTest, InformationShowsValuesAsTextWithPlaceholdersFilled) {
  TOnlineClient *online = AcquireOnlineClient();
  online->SetWebID(-294967296);  // the session id is read as unsigned
  TFrameCatalog &page = Frame();
  page.CatTree1->SelectElement(ivanov);
  // Taken before the client is released. The checks come afterwards, so a failing one cannot skip
  // the release.
  const QString html = page.ShownHtml();
  ReleaseOnlineClient();

  EXPECT_FALSE(html.contains(QStringLiteral("<script>"))) << html.toStdString();
  // The organisation's name comes from data and must reach the page escaped: angle brackets,
  // quotes and the ampersand all become entities.
  EXPECT_TRUE(html.contains(QStringLiteral("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; Ко")))
      << html.toStdString();
  // The plain text shows what the reader sees: the entities are decoded again, so the name appears
  // just as it was entered.
  const QString shown = page.Browser()->toPlainText();
  EXPECT_TRUE(shown.contains(QStringLiteral("Фирма: <script>alert(\"x\")</script> & Ко"))) << shown.toStdString();
  // The stored value 3:1 is a reference, catalog 3 and element 1, and is looked up to give the
  // region's name.
  EXPECT_TRUE(shown.contains(QStringLiteral("Регион: Сибирь"))) << "a reference shows as its caption";
  // The placeholders give catalog 2, element 100 and current user 100.
  EXPECT_TRUE(shown.contains(QStringLiteral("Код 2:100 для 100"))) << shown.toStdString();
  // The active case tab remembers the selection made in the tree.
  EXPECT_EQ(terminal.tabs.ActiveTab()->SelectedElement, ivanov);
}

TEST_F(FrameCatalogTest, GroupHidesTheCommentAndNothingShowsAnEmptyPage) {
  TFrameCatalog &page = Frame();
  page.CatTree1->SelectElement(ivanov);
  EXPECT_TRUE(page.panelMemo->isVisible());
  EXPECT_EQ(page.MemoMark->toPlainText(), QStringLiteral("надёжный"));
  EXPECT_FALSE(page.MemoMark->isReadOnly());
  // The style panel belongs to basis elements, so it stays hidden for a user.
  EXPECT_FALSE(page.pAdditional->isVisible());

  page.CatTree1->SelectElement(group);
  EXPECT_FALSE(page.panelMemo->isVisible());

  // Selecting nothing must also clear the page, or the previous element's details would stay on
  // view.
  page.CatTree1->SelectElement(nullptr);
  EXPECT_FALSE(page.panelMemo->isVisible());
  EXPECT_TRUE(page.ShownHtml().isEmpty()) << page.ShownHtml().toStdString();
  EXPECT_TRUE(page.Browser()->toPlainText().trimmed().isEmpty());
}

TEST_F(FrameCatalogTest, CommentIsStoredForTheElementItWasTypedFor) {
  TFrameCatalog &page = Frame();
  page.CatTree1->SelectElement(ivanov);
  page.MemoMark->setFocus();
  QTRY_VERIFY(page.MemoMark->hasFocus());
  // Puts the caret behind the loaded comment, so the keys add to it.
  page.MemoMark->moveCursor(QTextCursor::End);
  QTest::keyClicks(page.MemoMark, QStringLiteral(" and more  "));
  // The selection moves while the memo still holds the typed text.
  page.CatTree1->SelectElement(petrov);
  // The memo's text must be saved before it is reloaded for the new element, and under the old
  // element's id. The two trailing blanks are trimmed.
  EXPECT_EQ(comments.comments[100], QStringLiteral("надёжный and more"));
  EXPECT_TRUE(page.MemoMark->toPlainText().isEmpty());

  // The memo still has the focus here, so these keys belong to the second user.
  QTest::keyClicks(page.MemoMark, QStringLiteral("new"));
  // This time no selection changes; the loss of focus alone has to store the text.
  page.CatTree1->Tree()->setFocus();
  // Focus changes can arrive late, so the check is repeated until it holds or times out.
  QTRY_COMPARE(comments.comments[101], QStringLiteral("new"));
  page.MemoMark->setFocus();
  QTRY_VERIFY(page.MemoMark->hasFocus());
  page.CatTree1->Tree()->setFocus();
  QTRY_VERIFY(!page.MemoMark->hasFocus());
  // The two writes are one for each user; the last visit to the memo changed nothing and adds
  // none.
  EXPECT_EQ(comments.written.size(), 2) << "an unchanged memo writes nothing";
}

TEST_F(FrameCatalogTest, BasisSampleWrapsBoldInsideItalic) {
  TFrameCatalog &page = Frame();
  page.CatTree1->SelectElement(basis);
  const QString html = page.ShownHtml();
  // The stored colours are ordered blue, green, red: $0000FFFF has green and red at full and
  // becomes #FFFF00, while $00FF0000 has only blue and becomes #0000FF.
  EXPECT_TRUE(html.contains(QStringLiteral("background-color: #FFFF00; border:1px solid #000000; "
                                           "font: 12px Arial; color: #0000FF;")))
      << html.toStdString();
  // The order of the closing tags is part of the expected text, so the match is exact and any
  // change to it fails here.
  EXPECT_TRUE(html.contains(QStringLiteral("><i><b>Установка по умолчанию</b></i></div>"))) << html.toStdString();
  EXPECT_TRUE(page.pAdditional->isVisible());
  EXPECT_FALSE(page.panelMemo->isVisible() && page.pAdditional->isHidden());
  EXPECT_TRUE(page.cbBold->isChecked());
  EXPECT_TRUE(page.cbItalic->isChecked());
  EXPECT_FALSE(page.cbUnderLine->isChecked());
  EXPECT_EQ(page.pExample->font().family(), QStringLiteral("Verdana"));
  // Filling the check boxes from the element must not be taken for a user's edit, or merely
  // looking at a basis would give it a user style.
  EXPECT_EQ(terminal.basisChanges, 0) << "showing a basis changes nothing of it";
  EXPECT_FALSE(basis->HasUserStyle());
}

TEST_F(FrameCatalogTest, UnderlineMarksFontAsTheUsersButNotTheBackground) {
  TFrameCatalog &page = Frame();
  page.CatTree1->SelectElement(basis);
  // Read before the click, so that the comparison below shows the background was left alone.
  const TColor background = basis->Background();
  QTest::mouseClick(page.cbUnderLine, Qt::LeftButton);
  EXPECT_TRUE(basis->FontStyle() & TStyleRecord::kUnderline);
  EXPECT_TRUE(basis->HasUserStyle());
  EXPECT_EQ(basis->Background(), background);
  // Fills in the user's part of the style as text. A b at its end would say that the background is
  // the user's as well, and only the font was changed here.
  QString styleText;
  basis->GetUserStyleText(styleText);
  EXPECT_TRUE(styleText.startsWith(QStringLiteral("0,1,2,"))) << styleText.toStdString();
  EXPECT_FALSE(styleText.endsWith(u'b')) << "no background of the user's: " << styleText.toStdString();
  EXPECT_EQ(terminal.basisChanges, 1);
  EXPECT_TRUE(page.pExample->font().underline());

  // Drops the user's style and goes back to the received one, which has no underline. This counts
  // as a second style change for the terminal.
  QTest::mouseClick(page.sbDefault, Qt::LeftButton);
  EXPECT_FALSE(basis->HasUserStyle());
  EXPECT_FALSE(page.cbUnderLine->isChecked());
  EXPECT_EQ(terminal.basisChanges, 2);
}

TEST_F(FrameCatalogTest, ChoosingRequestsKeepsTheDialogOpenAndFiltersByTheElement) {
  TFrameCatalog &page = Frame();
  // Calls the popup handler directly, which updates the items without putting a menu on the
  // screen. Nothing is selected yet, so there is no element to filter by.
  page.pMenuCatPopup();
  EXPECT_FALSE(page.mipApplyFilterElement->isEnabled());
  EXPECT_FALSE(page.mipSendMsgToUser->isVisible()) << "no action list: the action items hide";
  page.CatTree1->SelectElement(org);
  // The handler has to run again after the selection, as the program would run it each time the
  // menu opens.
  page.pMenuCatPopup();
  // Triggering a disabled action does nothing, so the test stops here rather than report an empty
  // call log.
  ASSERT_TRUE(page.mipApplyFilterElement->isEnabled());
  page.mipApplyFilterElement->trigger();
  // The order is the point: the dialog is told to stay open before the page changes, and that is
  // taken back only after the main window has come to the front.
  EXPECT_EQ(terminal.calls, (QStringList{QStringLiteral("keep 1"), QStringLiteral("page"),
                                          QStringLiteral("filter ") + org->GetCaption(),
                                          QStringLiteral("front"), QStringLiteral("keep 0")}));
  terminal.calls.clear();
  // With no requests found, there is nothing to show, so the main window must not cover the
  // dialog.
  terminal.found = 0;
  page.mipApplyFilterElement->trigger();
  EXPECT_FALSE(terminal.calls.contains(QStringLiteral("front")));
}

TEST_F(FrameCatalogTest, RendersThePageForReview) {
  TFrameCatalog &page = Frame();
  page.CatTree1->SelectElement(ivanov);
  // Saving fails if the directory is missing; mkpath also succeeds when it already exists. Only
  // the saving is checked, the pictures' content is not.
  QDir().mkpath(QStringLiteral(OVANT_TEST_OUTPUT_DIR));
  EXPECT_TRUE(page.grab().save(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/FrameCatalog.png")));
  page.CatTree1->SelectElement(basis);
  EXPECT_TRUE(page.grab().save(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/FrameCatalogBasis.png")));
}

// ---- The information link menus

const QString kThreeItems = QStringLiteral(
    "<edit ><Count_menuitems>2</Count_menuitems>"
    "<caption_0>Карточка</caption_0><url_place_0>https://info.vorsilon.ru/c?u=__ID__&again=__ID__&s=__SESSION_ID__</url_place_0>"
    "<imgind_0>0</imgind_0>"
    "<caption_1>Цены</caption_1><url_place_1>https://prices.example.org/?u=__ID__</url_place_1>"
    "<imgind_1>-1</imgind_1><level_1>1</level_1>"
    "<caption_2>Чужой</caption_2><url_place_2>https://vorsilon.ru.evil.example/?s=__SESSION_ID__</url_place_2>"
    "<level_2>2</level_2></edit>");

// Turns a menu into lines of text, two blanks deeper for each submenu level, so that a whole
// structure can be compared at once. A line holds the object name, the caption and, unless the
// action's data is negative, that number.
QStringList Tree(const QMenu &menu, int depth = 0) {
  QStringList lines;
  for (QAction *item : menu.actions()) {
    lines << QString(depth * 2, QLatin1Char(' ')) + item->objectName() + u' ' + item->text() +
                 (item->data().toInt() >= 0 ? QStringLiteral(" #%1").arg(item->data().toInt()) : QString());
    if (item->menu()) lines << Tree(*item->menu(), depth + 1);
  }
  return lines;
}

// The count acts as the highest item number: a count of 2 builds items 0, 1 and 2, and the fourth
// caption is ignored. A missing count builds nothing.
TEST(ControlMenuLink, DefinitionsBuildTheirItemsAndLevels) {
  const struct {
    const char *name;
    QString text;
    QStringList tree;
  } cases[] = {
      {"three items for a count of two",
       QStringLiteral("<edit ><Count_menuitems>2</Count_menuitems><caption_0>А</caption_0>"
                      "<caption_1>Б</caption_1><caption_2>В</caption_2><caption_3>Г</caption_3></edit>"),
       {"miURLItem0 А #0", "miURLItem1 Б #1", "miURLItem2 В #2"}},
      {"levels nest under the last item",
       kThreeItems,
       {"miURLItem0 Карточка #0", "  miURLItem1 Цены #1", "    miURLItem2 Чужой #2"}},
      {"the lower-case count when the first is 0, values without an edit block",
       QStringLiteral("<OVANT_SETTINGS_TYPE>X</OVANT_SETTINGS_TYPE><Count_menuitems>0</Count_menuitems>"
                      "<count_menuitems>1</count_menuitems><caption_0>А</caption_0><caption_1>Б</caption_1>"),
       {"miURLItem0 А #0", "miURLItem1 Б #1"}},
      {"no count, no items", QStringLiteral("<edit ><caption_0>А</caption_0></edit>"), {}},
  };
  for (const auto &c : cases) {
    // A fresh menu and link for each case, so no items carry over. The link is declared second and
    // is therefore destroyed before the menu it filled.
    QMenu popup;
    TControlMenuLink link;
    link.BuildMenu(&popup, c.text, false);
    EXPECT_EQ(Tree(popup), c.tree) << c.name;
  }

  QMenu popup;
  TControlMenuLink link;
  link.BuildMenu(&popup, kThreeItems, false);
  link.BuildMenu(&popup, kThreeItems, false);
  // There is one action at the top because the other two items hang below it; without the
  // replacement there would be two.
  EXPECT_EQ(popup.actions().size(), 1) << "a rebuild replaces the items";
  // The tooltip keeps the placeholders unfilled, so the session id does not show up on the screen.
  EXPECT_EQ(popup.actions()[0]->toolTip(), QStringLiteral("https://info.vorsilon.ru/c?u=__ID__&again=__ID__&s=__SESSION_ID__"))
      << "where the item leads is visible before it is followed";
}

class ControlMenuLinkOpen : public FrameCatalogTest {
 protected:
  void SetUp() override {
    FrameCatalogTest::SetUp();
    // Replaces the web link opener with a recorder, so no browser starts. The function keeps a
    // pointer to this fixture and has to be removed before the fixture goes.
    SetShellLinkActions({[this](const QString &url) { opened << url; }, {}});
    online = AcquireOnlineClient();
    // Negative as a signed number; read as unsigned it is 4294967296 - 294967296 = 4000000000, the
    // session value expected in the links.
    online->SetWebID(-294967296);
  }
  void TearDown() override {
    // Undoes SetUp in reverse order, with the base fixture last because the catalogs belong to it.
    ReleaseOnlineClient();
    SetShellLinkActions({});
    FrameCatalogTest::TearDown();
  }
  // Stores an information-menu setting under one fixed id, with the values placed right after the
  // type. The type begins with the fake terminal's name in upper case.
  void Define(const QString &values) {
    Receive(B().Element(B::Insert, cidSettings, 40, QStringLiteral("info menu"),
                        QStringLiteral("<OVANT_SETTINGS_TYPE>GRAIN_INFO_MENUITEMS</OVANT_SETTINGS_TYPE>") + values),
            7);
  }

  TOnlineClient *online = nullptr;
  QStringList opened;
};

TEST_F(ControlMenuLinkOpen, OnlyServiceHostsGetTheSession) {
  // Cuts the seven characters of the opening edit tag and the seven of the closing one, hence 14
  // in all, so that more items can be added behind the three.
  QString values = kThreeItems.mid(7, kThreeItems.size() - 14) +
                   QStringLiteral("<caption_3>Почта</caption_3><url_place_3>mailto:desk@example.org?u=__ID__</url_place_3>"
                                  "<caption_4>Открытая</caption_4><url_place_4>http://vorsilon.ru/?s=__SESSION_ID__</url_place_4>");
  // Items 3 and 4 have been added, so the count must rise to 4 or they would not be built.
  Define(values.replace(QStringLiteral("<Count_menuitems>2"), QStringLiteral("<Count_menuitems>4")));
  QMenu bar;
  QAction *info = bar.addAction(QStringLiteral("Информация"));
  QMenu popup;
  QToolButton button;
  TControlMenuLink link;
  // One definition serves three kinds of target: a menu item that receives a submenu, a popup
  // filled directly and a button that is only shown or hidden.
  link.SetMenuItems({info, &popup, &button});
  // A listed host also covers its subdomains, as the first link shows. A host that merely begins
  // with the listed name is a different one.
  link.SetAllowedHosts({QStringLiteral("vorsilon.ru")});
  link.SetTerminal(&terminal);
  ASSERT_TRUE(info->menu());
  EXPECT_TRUE(info->isVisible());
  EXPECT_FALSE(button.isHidden());
  // Items 1 and 2 are nested under item 0, which leaves items 0, 3 and 4 at the top.
  ASSERT_EQ(popup.actions().size(), 3);

  QAction *card = popup.actions()[0];
  QAction *prices = card->menu()->actions()[0];
  QAction *foreign = prices->menu()->actions()[0];
  // An action that carries a submenu can still be triggered from code, so the parent items can be
  // followed too.
  card->trigger();
  prices->trigger();
  foreign->trigger();
  popup.actions()[1]->trigger();
  popup.actions()[2]->trigger();
  // Five items are triggered and three open. The second goes to an unlisted host but asks only for
  // the user id, so it is allowed; the third asks for the session on an unlisted host, and the
  // last asks for it without encryption.
  EXPECT_EQ(opened, (QStringList{
                        QStringLiteral("https://info.vorsilon.ru/c?u=100&again=100&s=4000000000"),
                        QStringLiteral("https://prices.example.org/?u=100"),
                        QStringLiteral("mailto:desk@example.org"),  // the opener keeps a mail link's address
                    }))
      << "a foreign or unencrypted address asking for the session is not followed";

  opened.clear();
  // The submenu under the menu item has actions of its own, separate from the popup's, so they
  // need their own check.
  info->menu()->actions()[0]->trigger();
  EXPECT_EQ(opened.size(), 1) << "the menu-item target works the same";
}

TEST_F(ControlMenuLinkOpen, AnEmptyOrZeroDefinitionHidesTheTargets) {
  QMenu bar;
  QAction *info = bar.addAction(QStringLiteral("Информация"));
  QToolButton button;
  TControlMenuLink link;
  link.SetMenuItems({info, &button});
  link.SetTerminal(&terminal);
  // The action's own visible flag is read, so the menu it sits in need not be on the screen.
  EXPECT_FALSE(info->isVisible()) << "no setting";
  EXPECT_TRUE(button.isHidden());

  Define(QStringLiteral("<Count_menuitems>0</Count_menuitems><caption_0>А</caption_0>"));
  // The link read the settings when it was given the terminal, so it is told to read them again
  // after the new one arrives.
  link.Rebuild();
  EXPECT_FALSE(info->isVisible()) << "a count of 0";
  // The two targets follow different rules: the menu item needs at least one item to show, while
  // the button needs only a stored setting.
  EXPECT_FALSE(button.isHidden()) << "a tool button only asks for a definition";
}

}  // namespace
