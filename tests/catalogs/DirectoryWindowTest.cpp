#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatSearchPanel.h"
#include "catalogs/UnitCaseTabs.h"
#include "catalogs/UnitCatTree.h"
#include "catalogs/UnitCatalogViewer.h"
#include "catalogs/UnitCatalogViewerLinks.h"
#include "catalogs/UnitCatalogViewerRules.h"
#include "catalogs/UnitFormCatalogue.h"
#include "catalogs/UnitPhoneBookLinks.h"
#include "connection/UnitShortMsgFetchJobs.h"
#include "catalogs/UnitCatalogUsers.h"
#include "controls/UnitExPopupMenu.h"
#include "controls/UnitObjectSettings.h"
#include "controls/UnitOvantManager.h"
#include "controls/UnitResImages.h"
#include "controls/UnitSimple.h"
#include "controls/UnitSmiles.h"
#include "controls/UnitWTBalloonHint.h"
#include "controls/UnitWTBrowser.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"
#include "core/widgets/UnitExActions.h"
#include "core/widgets/UnitHelpHandler.h"
#include "tests/catalogs/CatalogStoreFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTest>
#include <QTimer>
#include <QLineEdit>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <optional>

namespace {

// Takes the place of the contact list. A test fills Listed to say who is already a contact and
// reads Offered to see whom the window wanted to add.
class TRecordingContacts : public TDirectoryContacts {
 public:
  // The three reasons to refuse are no user, a user already listed and the program's own user; the
  // window's button state and messages follow from these answers.
  bool CanAddUser(const TUserElement *user) const override {
    return user && !Listed.count(user->ID()) && user->ID() != Own;
  }
  int ContactState(std::int32_t id) const override { return Listed.count(id) ? 0 : 2; }
  TDirectoryPresence KnownPresence(std::int32_t) const override { return {}; }
  bool IsOwnUser(std::int32_t id) const override { return id == Own; }
  void AddUsersToContacts(const std::vector<TUserElement *> &users, TBaseElement *,
                          QWidget *) override {
    // Nothing is added to Listed, so asking again gives the same answer. Each call replaces the
    // previous list, and the pointers are the catalog's elements, not copies.
    Offered = users;
  }
  QString StatusKey(int) const override { return QStringLiteral("OnLine"); }
  QString StatusName(int status) const override { return QStringLiteral("S%1").arg(status); }
  int StatusIndexOf(const QString &text) const override { return text.isEmpty() ? 0 : 1; }

  std::set<std::int32_t> Listed;
  std::int32_t Own = 77;
  std::vector<TUserElement *> Offered;
};

// Answers the message boxes the window opens, keeping their texts.
class MessageCatcher {
 public:
  // A modal box holds up the code that opened it in a nested event loop. The timer goes on firing
  // inside that loop, finds the box, notes its text and ends it, so the test continues. The
  // catcher therefore has to exist before the action that may open a box.
  MessageCatcher() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        Texts << box->text();
        box->done(QMessageBox::Ok);
      }
    });
    timer_.start();
  }
  // Declared before the timer and so destroyed after it: the timer's handler can never write to a
  // list that is gone.
  QStringList Texts;

 private:
  QTimer timer_;
};

// The fields take their values from a user's content by NAME. SELECT_FROM_CAT turns a reference
// such as 3:2 into the path of that element, and __ELEMENT_ID__ in the link is replaced with the
// id of the element shown.
const QString kTemplate = QStringLiteral(
    "<html><body><p>Фамилия: <INPUT TYPE=\"TEXT\" NAME=\"lastname\"></p>"
    "<p>Регион: <INPUT TYPE=\"SELECT_FROM_CAT\" NAME=\"region\"></p>"
    "<p>Код: <INPUT TYPE=\"TEXT\" NAME=\"pellmar\"></p>"
    "<p>Почта: <INPUT TYPE=\"TEXT\" EDITTYPE=\"email\" NAME=\"email\"></p>"
    "<p><a href=\"https://example.invalid/u?id=__ELEMENT_ID__\">профиль</a></p></body></html>"
    "<edit Version=\"1.0\">\r\n</edit>\r\n");

QString UserContent(const QString &lastName, const QString &region = {},
                    const QString &email = {}) {
  // The skin tags point to element 1 of catalog 50, the template stored in SetUp. The three values
  // go into one arg call, which fills the places in a single pass; with chained calls a percent
  // sign and digit inside a value could be taken for a place.
  return QStringLiteral("<skin_cat>50</skin_cat><skin_id>1</skin_id><edit Version=\"1.0\">\r\n"
                        "<lastname>%1</lastname><firstname>Иван</firstname><region>%2</region>"
                        "<email>%3</email></edit>\r\n")
      .arg(lastName, region, email);
}

class DirectoryWindow : public CatalogStoreFixture {
 protected:
  void SetUp() override {
    // The base comes first because everything below needs its client. The settings are in place
    // before the viewer exists, since panel sizes are read from them and saved to them.
    CatalogStoreFixture::SetUp();
    SetSettingsFilePath(dir.filePath(QStringLiteral("profile.ini")));
    settingsUp.emplace(ObjectSettingsUp, ControlsObjectSettings());
    // Organisation 5 holds both users and organisation 6 holds none, which the contact tests rely
    // on. User 10 has markup in his last name, a region given as catalog:id and an address; user
    // 11 has a last name and no region or address.
    Receive(B()
                .Element(B::Insert, 50, 1, QStringLiteral("skin"), kTemplate)
                .Element(B::Insert, cidRegions, 1, QStringLiteral("Ростовская область"))
                .Element(B::Insert, cidRegions, 2, QStringLiteral("Таганрог"))
                .Element(B::Insert, cidOrgs, 5, QStringLiteral("Элеватор"))
                .Element(B::Insert, cidOrgs, 6, QStringLiteral("Пустая"))
                .Element(B::Insert, cidUsers, 10, QStringLiteral("x"),
                         UserContent(QStringLiteral("\"<script>alert('x')</script>"),
                                     QStringLiteral("3:2"), QStringLiteral("ivan@elevator.ru")))
                .Element(B::Insert, cidUsers, 11, QStringLiteral("x"), UserContent(QStringLiteral("Петров")))
                .Link(B::Insert, cidRegions, 1, cidRegions, 2, 1)
                .Link(B::Insert, cidOrgs, 5, cidUsers, 10, 1)
                .Link(B::Insert, cidOrgs, 5, cidUsers, 11, 1));
    client->SetCurrentUserID(contacts.Own);
    container.SetCatalogClient(client.get());
    TCatalogViewerServices services;
    services.Catalogs = client.get();
    services.Container = &container;
    viewer = std::make_unique<TCatalogViewer>(services);
    // Installed on the viewer by reference, so it comes after the viewer and has to be taken off
    // before it.
    contactsUp.emplace(*viewer, contacts);
  }
  // The order is spelled out because the members' own order would not do: settingsUp is declared
  // last and would be destroyed first, taking the settings away while the viewer and its window
  // still exist.
  void TearDown() override {
    contactsUp.reset();
    viewer.reset();
    settingsUp.reset();
  }

  // Takes the catalog first, while FindElement takes the id first; mixing them up compiles, as
  // both are plain integers.
  TBaseElement *Element(std::int32_t catalog, std::int32_t id) {
    return client->FindElement(id, catalog);
  }
  // Null before the first showing and again once the window is closed, so a pointer kept across a
  // close must not be used.
  TFormCatalogue *Form() { return viewer->Form(); }
  void ClickLink(const QString &link) {
    // Goes the way of a link clicked in a page, without needing the link on the screen. The tests
    // read the outcome right after it, without waiting.
    SendAppEvent(evLinkClicked, 0, 0, TEventData::Of(link));
  }

  TBaseCatContainer container;
  TRecordingContacts contacts;
  std::unique_ptr<TCatalogViewer> viewer;
  std::optional<TDirectoryContactsInstall> contactsUp;
  std::optional<TWayUpInstall<TObjectSettingsStore>> settingsUp;
};

TEST_F(DirectoryWindow, NamedActionOpensTheElementWithItsValuesShownAsText) {
  TBaseElement *user = Element(cidUsers, 10);
  ASSERT_NE(user, nullptr);
  EXPECT_TRUE(RunElementInformation(user));
  ASSERT_NE(Form(), nullptr);
  // Asking for the window and having it on the screen are two moments, so visibility is waited
  // for.
  QTRY_VERIFY(Form()->isVisible());
  EXPECT_EQ(Form()->CurrentElement(), user);
  EXPECT_EQ(Form()->CatTree()->SelectedElement(), user);
  EXPECT_EQ(Form()->windowTitle(), QStringLiteral("Справочник"));

  const QString shown = Form()->Browser()->toPlainText();
  // The last name must come out letter for letter; had it been put into the page as markup, the
  // tags would be missing from the plain text.
  EXPECT_TRUE(shown.contains(QStringLiteral("\"<script>alert('x')</script>"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("Ростовская область / Таганрог"))) << shown.toStdString();
  // The user's content has no pellmar value, and the field shows his id instead.
  EXPECT_TRUE(shown.contains(QStringLiteral("Код: 10")));
  const QString link = Form()->Browser()->document()->toHtml();
  EXPECT_TRUE(link.contains(QStringLiteral("https://example.invalid/u?id=10")));
  auto *title = Form()->Title()->findChild<QLabel *>();
  ASSERT_NE(title, nullptr);
  // A QLabel guesses the format of its text by default. Plain text is set so that a name with tags
  // is not rendered as rich text.
  EXPECT_EQ(title->textFormat(), Qt::PlainText);
  EXPECT_TRUE(title->text().contains(QStringLiteral("<script>")));

  // An element that is not shown anywhere is not offered.
  TDragBaseObj nothing;
  EXPECT_FALSE(viewer->ShowElementsInPages(&nothing, true, false));
}

// F4 reaches the menu's item without the menu being shown: it writes to the element shown
// now, not to the one the menu was last opened for.
TEST_F(DirectoryWindow, SendMessageKeyActsOnTheElementShownNow) {
  // Collects the target of each run, so that both a missing run and a double one are noticed.
  std::vector<TBaseElement *> ran;
  TExActionList *list = ExActionList();
  list->EnsureAction(QString::fromLatin1(actSendMessage), false);
  // The detector is called in two ways: with execute false it sets the action's caption, key and
  // state for the target, and with execute true it does the work. Actions with other names are
  // left unhandled for their own detectors.
  list->Detectors().Add(
      this, {}, [&](TAction *action, QObject *, bool &handled, bool execute, TDragBaseObj *target) {
        if (action->objectName() != QLatin1String(actSendMessage)) return;
        handled = true;
        if (execute) {
          ran.push_back(target ? target->MainObject() : nullptr);
          return;
        }
        action->setText(QStringLiteral("Написать сообщение"));
        action->setShortcut(QKeySequence(Qt::Key_F4));
        action->setEnabled(target && target->MainObject());
        action->setVisible(true);
      });
  // The action list outlives the test, and the detector writes to the local vector. Removing it at
  // scope exit also covers the early returns of the ASSERT lines.
  const TScopeExit forget([this] { ExActionList()->Detectors().RemoveOwner(this); });

  ASSERT_TRUE(RunElementInformation(Element(cidUsers, 10)));
  ASSERT_NE(Form(), nullptr);
  Form()->activateWindow();
  // Key shortcuts are delivered to an active window, so sending the key earlier could fail for
  // reasons that have nothing to do with the menu.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form()));
  auto *menu = Form()->findChild<QMenu *>(QStringLiteral("PMenuCat"));
  ASSERT_NE(menu, nullptr);
  // Emitting the signal prepares the menu for user 10 as an opening would, but puts no popup on
  // the screen that would catch the key.
  emit menu->aboutToShow();  // opened once, for user 10
  ASSERT_TRUE(RunElementInformation(Element(cidUsers, 11)));
  ASSERT_EQ(Form()->CurrentElement(), Element(cidUsers, 11));
  QTest::keyClick(Form()->CatTree()->Tree(), Qt::Key_F4);
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0], Element(cidUsers, 11));
}

// The tree's menu shows "Поиск Ctrl+F"; the key opens the search without the menu, also
// while no element is shown (then the title offers no menu the key could come through).
TEST_F(DirectoryWindow, CtrlFInTheTreeOpensTheSearch) {
  viewer->ShowDirectory();
  ASSERT_NE(Form(), nullptr);
  Form()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form()));
  Form()->CatTree()->Tree()->setFocus(Qt::MouseFocusReason);  // a click on empty space
  QTRY_VERIFY(Form()->CatTree()->Tree()->hasFocus());
  ASSERT_EQ(Form()->CurrentElement(), nullptr);
  // The panel is looked for among the direct children of visible top-level windows, so a panel
  // that exists in a hidden window does not count as open.
  const auto searchOpen = [] {
    for (QWidget *top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      // By class: the panel has no meta-object of its own.
      for (QObject *child : top->children())
        if (dynamic_cast<TCatSearchPanel *>(child)) return true;
    }
    return false;
  };
  // Checked before the key is sent, so that the later success can only come from the key.
  ASSERT_FALSE(searchOpen());
  QTest::keyClick(Form()->CatTree()->Tree(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor(searchOpen, 2000));
}

TEST_F(DirectoryWindow, UserZeroSelectsNothingAndAHiddenUserHisParent) {
  // Zero is no user: the window still opens, but with nothing selected and an empty page.
  viewer->ShowElement(0);
  ASSERT_NE(Form(), nullptr);
  EXPECT_EQ(Form()->CatTree()->SelectedElement(), nullptr);
  EXPECT_EQ(Form()->CurrentElement(), nullptr);

  TBaseElement *hidden = Element(cidUsers, 11);
  // The flag is set on the element in memory alone. A hidden user has no place in the tree, so his
  // organisation is selected instead and its catalog becomes the active one.
  hidden->SetHidden(true);
  viewer->ShowElement(11);
  EXPECT_EQ(Form()->CatTree()->SelectedElement(), Element(cidOrgs, 5));
  ASSERT_NE(Form()->CatTree()->FindCatalogButton(cidOrgs), nullptr);
  EXPECT_TRUE(Form()->CatTree()->IsCatalogActive(cidOrgs));
}

TEST_F(DirectoryWindow, AboutLinksNameElementsByCellAndUnknownOnesAreReported) {
  // The letters give the catalog as spreadsheet columns do, so B is catalog 2, the users. Without
  // letters the users are meant, and the case of the scheme does not matter.
  for (const char *link : {"about:B10", "ABOUT:10"}) {
    // Clears the selection first, or the second link could pass on the result of the first.
    viewer->ShowElement(0);
    ClickLink(QLatin1String(link));
    EXPECT_EQ(Form()->CurrentElement(), Element(cidUsers, 10)) << link;
  }
  MessageCatcher catcher;
  ClickLink(QStringLiteral("about:B999"));
  EXPECT_EQ(catcher.Texts, QStringList{QStringLiteral("Элемент № B999 в справочнике не найден")});

  std::int32_t catalog = 0, element = 0;
  // AA counts as 1 * 26 + 1 = 27, and a leading number sign is skipped.
  EXPECT_TRUE(ParseAboutLink(QStringLiteral("№AA7"), catalog, element));
  EXPECT_EQ(catalog, 27);
  EXPECT_EQ(element, 7);
  // Letters without an element number are not a link.
  EXPECT_FALSE(ParseAboutLink(QStringLiteral("B"), catalog, element));
}

TEST_F(DirectoryWindow, AddToContactsTellsWhyNobodyIsAdded) {
  viewer->ShowDirectory();
  MessageCatcher catcher;
  contacts.Listed = {10, 11};
  Form()->ShowElementOf(5, cidOrgs, true);
  ASSERT_EQ(Form()->CatTree()->SelectedElement(), Element(cidOrgs, 5));
  EXPECT_FALSE(Form()->BAdd()->isEnabled());
  // Called directly because the button is disabled here, and a mouse click on a disabled button
  // does nothing.
  Form()->BAddClick();
  Form()->ShowElementOf(6, cidOrgs, true);
  Form()->BAddClick();
  Form()->ShowElementOf(contacts.Own, cidUsers, true);
  // The two refusals are told apart: organisation 5 has members who are all listed, organisation 6
  // has no members.
  EXPECT_EQ(catcher.Texts, (QStringList{QStringLiteral("Все участники уже есть в контактах"),
                                        QStringLiteral("Нет участников в указанной папке")}));

  // With user 10 no longer listed there is somebody to add, so the button is enabled and can be
  // clicked with the mouse. The organisation stands for the users below it who may be added.
  contacts.Listed = {11};
  Form()->ShowElementOf(5, cidOrgs, true);
  EXPECT_TRUE(Form()->BAdd()->isEnabled());
  QTest::mouseClick(Form()->BAdd(), Qt::LeftButton);
  ASSERT_EQ(contacts.Offered.size(), 1u);
  EXPECT_EQ(contacts.Offered[0]->ID(), 10);
}

TEST_F(DirectoryWindow, SplitterSizesSurviveCloseAndReopen) {
  viewer->ShowDirectory();
  TFormCatalogue *form = Form();
  form->resize(800, 600);
  // Panel sizes are set once the window is shown and laid out, as a layout still to come could
  // change them.
  QTRY_VERIFY(form->isVisible());
  form->SetLeftWidth(260);
  form->SetPhoneBookHeight(140);
  form->SetCommentHeight(120);
  // The sizes are read back instead of using 260, 140 and 120, because a splitter may settle on
  // other values to respect the limits of its widgets.
  const int left = form->LeftWidth(), phones = form->PhoneBookHeight(), comment = form->CommentHeight();
  form->close();
  // The viewer drops its window at once on closing but keeps the left width itself.
  EXPECT_EQ(viewer->Form(), nullptr);
  EXPECT_EQ(viewer->LeftPanelWidth, left);

  viewer->LeftPanelWidth = 0;  // read again from the settings
  viewer->ShowDirectory();
  ASSERT_NE(Form(), nullptr);
  QTRY_VERIFY(Form()->isVisible());
  EXPECT_EQ(Form()->LeftWidth(), left);
  EXPECT_EQ(Form()->PhoneBookHeight(), phones);
  EXPECT_EQ(Form()->CommentHeight(), comment);
}

TEST_F(DirectoryWindow, StatusAnswerForAnEarlierSelectionIsIgnored) {
  viewer->ShowElement(10);
  // Builds a finished job that carries an error. It is returned as a pointer to the base class
  // because StatusJobDone is given a named variable, and a unique_ptr to the derived class would
  // not bind there.
  auto failed = [] {
    auto job = std::make_unique<TShortMsgJobRcvStoredObjOffline>();
    job->SetError(esUser, 5, QStringLiteral("нет связи"));
    return std::unique_ptr<TCustomShortMsgJob>(std::move(job));
  };
  viewer->ShowElement(11);
  auto late = failed();
  // The second argument is the user the question was about. User 11 is shown by now, so the answer
  // for user 10 must not raise a hint beside the wrong card.
  Form()->StatusJobDone(late, 10);
  // The hint may not have been created yet; absent and invisible are both right here.
  EXPECT_TRUE(!Form()->BalloonHint() || !Form()->BalloonHint()->Visible());

  auto current = failed();
  Form()->StatusJobDone(current, 11);
  ASSERT_NE(Form()->BalloonHint(), nullptr);
  EXPECT_TRUE(Form()->BalloonHint()->Visible());
}

TEST_F(DirectoryWindow, PagesOfTerminalsComeAndGoWithTheWindow) {
  TCaseTabs tabs;
  TCaseTab *tab = tabs.AddTab(QStringLiteral("Товары"));
  // The tab's catalogs decide which page an element belongs to; later the market element is found
  // on this page for that reason.
  tab->Catalogs = {cidMarkets};
  QWidget *sheet = nullptr;
  int calls = 0;
  // The handler is called with the window's tabs when the window is made and with null when it
  // goes. The sheet belongs to the tabs once added, so on null the pointer is forgotten and not
  // deleted.
  viewer->RegisterPageHandler(&tabs, true, [&](void *, QTabWidget *pages) {
    ++calls;
    if (!pages) {
      sheet = nullptr;
      return;
    }
    sheet = new QWidget;
    auto *view = new TCatTree(sheet);
    tabs.SetView(view);
    pages->addTab(sheet, QStringLiteral("Терминал"));
  }, nullptr);
  EXPECT_EQ(calls, 0) << "no window yet";
  viewer->ShowDirectory();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(Form()->Pages()->count(), 2);

  // The element arrives while the window is open, as number 2 after the message sent in SetUp.
  Receive(B().Element(B::Insert, cidMarkets, 3, QStringLiteral("Зерновой")), 2);
  TDragBaseObj target;
  target.SetMainObject(Element(cidMarkets, 3));
  ASSERT_NE(target.MainObject(), nullptr);
  EXPECT_TRUE(viewer->ShowElementsInPages(&target, true, true));
  EXPECT_EQ(Form()->Pages()->currentIndex(), 1);
  // A link to a user leads back from the terminal's page to the first one.
  ClickLink(QStringLiteral("about:B11"));
  EXPECT_EQ(Form()->Pages()->currentIndex(), 0);

  // Closed while the locals that the handler writes to still exist. That makes the second call,
  // after the one at opening.
  Form()->close();
  EXPECT_EQ(sheet, nullptr);
  EXPECT_EQ(calls, 2);
}

// The first fragment of the document whose link begins with prefix; -1 when none.
int LinkPosition(const QTextDocument *document, const QString &prefix, QString &href) {
  // Walks the text fragment by fragment, since a link is a character format and not an object of
  // its own. The position returned counts characters from the start of the document, ready for a
  // text cursor; href is left as it was when nothing is found.
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.charFormat().anchorHref().startsWith(prefix)) continue;
      href = fragment.charFormat().anchorHref();
      return fragment.position();
    }
  }
  return -1;
}

TEST_F(DirectoryWindow, ClickingTheIconAfterAnAddressCopiesTheAddress) {
  viewer->ShowElement(10);
  TFormCatalogue *form = Form();
  form->resize(760, 520);
  QTRY_VERIFY(form->isVisible());
  TWTBrowser *browser = form->Browser();
  QString href;
  const int position = LinkPosition(browser->document(), QStringLiteral("?clipbrdcopy:"), href);
  ASSERT_GE(position, 0) << browser->document()->toHtml().toStdString();
  EXPECT_EQ(href, QStringLiteral("?clipbrdcopy:ivan@elevator.ru"));

  // Another text is put in first, so that an address left on the clipboard from before cannot pass
  // for a copy.
  QGuiApplication::clipboard()->setText(QStringLiteral("прежнее"));
  QTextCursor cursor(browser->document());
  cursor.setPosition(position);
  // A cursor rectangle is a thin line at the left edge of the character, so three pixels more
  // bring the point onto the icon. It is in viewport coordinates, which is why the click goes to
  // the viewport.
  const QPoint icon = browser->cursorRect(cursor).center() + QPoint(3, 0);
  QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, icon);
  QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ivan@elevator.ru"));
}

TEST_F(DirectoryWindow, PublicNoteStripShowsTheBulletAndTheNoteAsBBCode) {
  viewer->ShowElement(10);
  TFormCatalogue *form = Form();
  QTRY_VERIFY(form->isVisible());
  EXPECT_TRUE(form->NoteStrip()->isHidden());

  auto *user = dynamic_cast<TUserElement *>(Element(cidUsers, 10));
  ASSERT_NE(user, nullptr);
  // The presence notice brings the note to the page already shown.
  user->SetLiveMessage(QStringLiteral(
      "<dategmt>1700000000</dategmt><livemsg>Продаю [b]пшеницу[/b] 3 класса</livemsg>"));
  // The element was not shown again, so the strip has to appear from the change of the note alone.
  QTRY_VERIFY(!form->NoteStrip()->isHidden());
  ASSERT_NE(form->NoteView(), nullptr);
  const QTextDocument *note = form->NoteView()->document();
  EXPECT_TRUE(note->toPlainText().contains(QStringLiteral("Продаю пшеницу 3 класса")))
      << note->toPlainText().toStdString();

  // The bullet is an image at the very start of the note, hence the first fragment of the first
  // block.
  const QTextBlock first = note->begin();
  ASSERT_FALSE(first.begin().atEnd());
  const QTextCharFormat bullet = first.begin().fragment().charFormat();
  ASSERT_TRUE(bullet.isImageFormat());
  EXPECT_EQ(bullet.toImageFormat().name(),
            SmileImageName(GetResImageList(),
                           GetResImageIndex(QStringLiteral("LIVE_MESSAGE_MAIN"), 0)));
  bool bold = false;
  // A change of format starts a new fragment, so the word between the b tags stands by itself and
  // can be compared whole.
  for (auto it = first.begin(); !it.atEnd(); ++it)
    if (it.fragment().text() == QStringLiteral("пшеницу"))
      bold = it.fragment().charFormat().fontWeight() >= QFont::Bold;
  EXPECT_TRUE(bold);

  viewer->ShowElement(11);
  EXPECT_TRUE(form->NoteStrip()->isHidden()) << "a user without a note hides the strip";

  // Another user's note of the same second is his own, not the one shown before.
  viewer->ShowElement(10);
  QTRY_VERIFY(!form->NoteStrip()->isHidden());
  // Both notes have dategmt 1700000000. A strip that compared the time alone would take this one
  // as already shown and keep the text of user 10.
  dynamic_cast<TUserElement *>(Element(cidUsers, 11))
      ->SetLiveMessage(QStringLiteral("<dategmt>1700000000</dategmt><livemsg>Куплю ячмень</livemsg>"));
  viewer->ShowElement(11);
  EXPECT_FALSE(form->NoteStrip()->isHidden());
  // The document pointer was taken while user 10 was shown; the view fills the same document again
  // for user 11.
  EXPECT_TRUE(note->toPlainText().contains(QStringLiteral("Куплю ячмень")))
      << note->toPlainText().toStdString();
}

TEST_F(DirectoryWindow, WindowStandsAloneIsFreedOnClosingAndComesBackOnDemand) {
  AcquireHelpSystem();
  // Pairs the acquire above with a release even when an ASSERT leaves the test early.
  TScopeExit help([] { ReleaseHelpSystem(); });
  viewer->ShowDirectory();
  // A guarded pointer, which turns null when the window is destroyed and so lets the test see the
  // end of an object it does not own.
  QPointer<TFormCatalogue> first = Form();
  ASSERT_TRUE(first);
  QTRY_VERIFY(first->isVisible());
  // Its own taskbar entry: a plain top-level window, parented to nothing.
  EXPECT_EQ(first->parentWidget(), nullptr);
  EXPECT_EQ(first->windowType(), Qt::Window);
  EXPECT_EQ(first->windowHandle()->transientParent(), nullptr);
  EXPECT_TRUE(HelpSystem()->PagePath(FindHelpContext(first->MemoMark()))
                  .endsWith(QStringLiteral("004_Contact_list.htm")));

  QTest::keyClick(first->MemoMark(), Qt::Key_Escape);
  // The viewer forgets the window at once, while the object itself may be destroyed later from the
  // event loop; the next line waits for that.
  EXPECT_EQ(viewer->Form(), nullptr);
  QTRY_VERIFY(first.isNull());

  viewer->ShowDirectory();
  ASSERT_NE(Form(), nullptr);
  QTRY_VERIFY(Form()->isVisible());
}

TEST_F(DirectoryWindow, MinimumWidthKeepsTheFirstTwoButtonsInView) {
  viewer->ShowDirectory();
  EXPECT_EQ(Form()->minimumWidth(), 550) << "the form's own floor";
  Form()->close();

  // With a large font the two buttons need more than the floor.
  const QFont before = QApplication::font();
  // The font is changed while no window is open, so the next one is built and measured with it.
  QFont large = before;
  large.setPointSize(40);
  QApplication::setFont(large);
  // The application font is shared by every window of the test program, so it goes back even if an
  // ASSERT fails.
  TScopeExit restore([&] { QApplication::setFont(before); });
  viewer->ShowDirectory();
  TFormCatalogue *form = Form();
  QPushButton *status = form->BWaitStatus();
  const int needed = status->x() + form->BAdd()->width() + status->width() + 2;
  // Without this check the test could pass on the floor of 550 and say nothing about the buttons.
  ASSERT_GT(needed, 550);
  EXPECT_EQ(form->minimumWidth(), needed);

  TExVSTree *tree = form->CatTree()->Tree();
  EXPECT_EQ(tree->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(tree->HintMode, hmTooltip);
  EXPECT_TRUE(tree->HeaderAutoResize());
}

TEST_F(DirectoryWindow, CommentMemoOffersTheSharedEditMenu) {
  viewer->ShowElement(10);
  QTRY_VERIFY(Form()->isVisible());
  QPlainTextEdit *memo = Form()->MemoMark();
  ASSERT_TRUE(memo->isEnabled());
  // Copy is enabled for selected text, so the memo needs both a text and a selection before the
  // menu opens.
  memo->setPlainText(QStringLiteral("звонить после обеда"));
  memo->selectAll();
  // Stands for the right click: the signal carries the position within the memo.
  emit memo->customContextMenuRequested(QPoint(5, 5));
  TExPopupMenu *menu = GetDefEditPopupMenu();
  ASSERT_NE(menu, nullptr);
  QTRY_VERIFY(menu->isVisible());
  // One menu serves several edit boxes, so it must know which of them it was opened for, or copy
  // would act on another.
  EXPECT_EQ(GetOvantManager()->MenuControl(), memo);
  auto *copy = menu->findChild<QAction *>(QStringLiteral("miCopy"));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->isEnabled());
  menu->close();
}

// Every change of the directory shows the selected element again; what the user is typing
// into its comment stays, and goes to that element when another one is shown.
TEST_F(DirectoryWindow, ACommentBeingTypedSurvivesARefreshAndIsKeptForItsElement) {
  // Keeps comments in a map. Asking for an element without one creates an empty entry, which is
  // what user 11 gets below.
  struct : TElementCommentStore {
    std::map<std::int32_t, QString> Comments;
    QString GetElementComment(const TBaseElement &element) override { return Comments[element.ID()]; }
    void SetElementComment(const TBaseElement &element, const QString &text) override {
      Comments[element.ID()] = text;
    }
  } store;
  store.Comments[10] = QStringLiteral("old");
  // Declared after the store and so removed before it is destroyed; the window can never reach a
  // store that is gone.
  const TWayUpInstall<TElementCommentStore> installed(ElementCommentStoreUp, store);
  viewer->ShowElement(10);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form() && Form()->isVisible(); }));
  QPlainTextEdit *memo = Form()->MemoMark();
  ASSERT_EQ(memo->toPlainText(), QStringLiteral("old"));
  // New text leaves the cursor at the start, and the typed words would land in front of the old
  // comment.
  memo->moveCursor(QTextCursor::End);
  QTest::keyClicks(memo, QStringLiteral(" call after lunch"));
  // Another user's card changes: the trees refresh and show user 10 again.
  Receive(B().Element(B::Update, cidUsers, 11, QStringLiteral("x"), UserContent(QStringLiteral("Петров П."))), 2);
  // Showing the same element again must not load the stored comment over what is being typed.
  viewer->ShowElement(10);
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("old call after lunch"));
  EXPECT_EQ(store.Comments[10], QStringLiteral("old")) << "nothing stored while it is typed";
  viewer->ShowElement(11);
  // Moving to another element is the moment of saving, and the text must go under id 10, not under
  // the id now shown.
  EXPECT_EQ(store.Comments[10], QStringLiteral("old call after lunch"));
  EXPECT_EQ(memo->toPlainText(), QString());
}

TEST_F(DirectoryWindow, AddContactButtonCarriesItsCaption) {
  viewer->ShowElement(10);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form() && Form()->isVisible(); }));
  const QToolButton *add = Form()->SbAddContact();
  EXPECT_EQ(add->text(), QStringLiteral("Добавить контакт"));
  EXPECT_EQ(add->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  // The text is measured in the button's own font, so a button too narrow for its caption is
  // caught whatever font is in use.
  EXPECT_GE(add->width(), add->fontMetrics().horizontalAdvance(add->text()));
  // It stands beside the phone book's filter box and the tree's own buttons, not over them.
  const QWidget *tree = Form()->CatTreePhones();
  std::vector<const QWidget *> beside;
  for (const QLineEdit *edit : tree->findChildren<QLineEdit *>()) beside.push_back(edit);
  beside.push_back(Form()->CatTreePhones()->SearchButton());
  beside.push_back(Form()->CatTreePhones()->PickButton());
  for (const QWidget *control : beside) {
    // A control that is absent or hidden takes no room and cannot be covered.
    if (!control || !control->isVisible()) continue;
    // The control may sit deeper inside the tree, so its corner is mapped to the tree's
    // coordinates. The button's geometry is relative to its parent, so the comparison holds as
    // long as both share that origin.
    const QRect box(control->mapTo(tree, QPoint()), control->size());
    EXPECT_FALSE(box.intersects(add->geometry()))
        << control->metaObject()->className() << " " << box.x() << "+" << box.width() << " against "
        << add->x();
  }
}

TEST_F(DirectoryWindow, RendersForReview) {
  viewer->ShowElement(10);
  TFormCatalogue *form = Form();
  form->resize(760, 520);
  QTRY_VERIFY(form->isVisible());
  // Saving an image does not create folders, so the output folder is made first; one that already
  // exists is no error.
  QDir().mkpath(QStringLiteral(OVANT_TEST_OUTPUT_DIR));
  // The picture is not compared with anything: the test fails if it cannot be saved, and its looks
  // are left to a person.
  EXPECT_TRUE(form->grab().save(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/DirectoryWindow.png")));
}

}  // namespace
