// The contact window offscreen over a real users catalog and settings file: its rows,
// the items its menus show from the button and from the tray, its placement kept and
// restored, its options, the answers of its message table and the close button.
#include "shell/UnitCoreWiring.h"
#include "shell/UnitFormAbout.h"
#include "shell/UnitFormContact.h"
#include "shell/UnitLogForm.h"
#include "shell/UnitSupportMail.h"
#include "terminal/UnitTarskTerminal.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitCatalogViewer.h"
#include "catalogs/UnitFormCatalogue.h"
#include "controls/UnitFormAppearance.h"
#include "controls/UnitExPopupMenu.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTSpeedButton.h"
#include "core/UnitOvantHandler.h"
#include "core/SDK/UnitIniFile.h"
#include "core/widgets/UnitHelpHandler.h"
#include "messenger/UnitContactListService.h"
#include "messenger/UnitContactTreeView.h"
#include "messenger/UnitFormMsg.h"
#include "messenger/UnitGetFolderName.h"
#include "messenger/UnitHotBar.h"
#include "messenger/UnitRemindDropDown.h"
#include "messenger/UnitSetFolderStyle.h"
#include "phone/widgets/UnitCatChoosePhone.h"
#include "shell/UnitFormContactHotBar.h"
#include "shell/UnitOvantFormMessages.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QLabel>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QTimer>
#include <QWindow>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

namespace {

// The ids run without a gap because SetUp adds the users as kOwn + i, in the order of its names
// array: i = 1 gives 20001, kPetrov.
constexpr std::int32_t kOwn = 20000, kPetrov = 20001, kSidorov = 20002, kKovalenko = 20003;

// Holds a users catalog of four people and, once Make is called, the contact window over it. The
// services given to the window only record their calls, so a test can see that the program would
// close or sign in without either happening.
class FormContact : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Set before the catalogs and the window exist, so that the settings they use come from the
    // temporary folder and not from a real profile.
    SetSettingsFilePath(dir_.filePath(QStringLiteral("profile.ini")));
    catalogs_ = std::make_unique<TBaseCatalogClient>();
    // The catalog belongs to catalogs_; users_ is a plain pointer into it and is valid only as
    // long as catalogs_ lives.
    users_ = dynamic_cast<TCatalogUsers *>(catalogs_->GetOrCreateCatalog(cidUsers));
    const char *names[] = {"Я", "Петров", "Сидоров", "Коваленко"};
    for (int i = 0; i < 4; ++i)
      users_->AddElement(kOwn + i, QString::fromUtf8(names[i]), 0,
                         QStringLiteral("<lastname>%1</lastname>").arg(QString::fromUtf8(names[i])));
    // Three different known presences: kSidorov is the one the offline filter drops, and none is
    // usUnknown, so the loss of the connection makes a visible change. The own user gets no status
    // here.
    users_->GetUser(kPetrov)->SetStatus(usOnline);
    users_->GetUser(kSidorov)->SetStatus(usOffline);
    users_->GetUser(kKovalenko)->SetStatus(usAway);
    catalogs_->SetCurrentUserID(kOwn);
  }
  // The window goes first because its services hold plain pointers to the catalogs and the users.
  void TearDown() override {
    form_.reset();
    catalogs_.reset();
  }

  // Builds a window over the fixture's catalogs and keeps it in form_. The new window is
  // constructed before the assignment destroys an old one, so a test that wants a second window
  // resets form_ first; otherwise the two would exist side by side for a moment.
  TFormContact &Make() {
    TFormContact::TServices services;
    services.Catalogs = catalogs_.get();
    services.Users = users_;
    // Stands in for the program's close-all: it notes the flag it was called with and answers
    // closeAllResult_, which a test sets to false to play a refused close.
    services.CloseAll = [this](bool keep) {
      closeAlls_ << keep;
      return closeAllResult_;
    };
    services.Terminate = [this] { ++terminated_; };
    services.RunSignIn = [this] { ++signIns_; };
    form_ = std::make_unique<TFormContact>(std::move(services));
    return *form_;
  }
  // Puts kPetrov and kSidorov into the default group and kKovalenko into a new one. A name given
  // here is shown in place of the catalog's, as for kPetrov; an empty one lets the catalog's name
  // through, as for the other two. BeginUpdate and EndUpdate bracket the additions and must stay
  // paired.
  void FillList(TContactList &list) {
    list.SetOwnUser(kOwn);
    list.BeginUpdate();
    TBaseGroup *staff = list.GetDefaultGroup();
    list.AddUser(kPetrov, QStringLiteral("Петя с элеватора"), staff);
    list.AddUser(kSidorov, QString(), staff);
    TBaseGroup *traders = list.AddGroup(QStringLiteral("Трейдеры Ростова"), 0);
    list.AddUser(kKovalenko, QString(), traders);
    list.EndUpdate();
  }
  // Walks the tree in its own order and returns the first column's texts. A row whose parent is
  // not the invisible root gets two leading spaces, so a test must look for "  Сидоров" as a
  // contact but for "Трейдеры Ростова" as a group.
  QStringList Rows() const {
    TContactTreeView *tree = form_->ContactsTree();
    QStringList lines;
    for (PVirtualNode node = tree->GetFirst(); node; node = tree->GetNext(node)) {
      const bool child = node->Parent != tree->Nodes()->RootNode();
      lines << (child ? QStringLiteral("  ") : QString()) + tree->Text(node, 0);
    }
    return lines;
  }
  // The item must exist: the result of FindMenuItem is used at once. For a name that may be
  // absent, check the pointer first.
  bool Shown(const char *item) const { return form_->FindMenuItem(QString::fromLatin1(item))->isVisible(); }
  bool Enabled(const char *item) const { return form_->FindMenuItem(QString::fromLatin1(item))->isEnabled(); }

  QTemporaryDir dir_;
  std::unique_ptr<TBaseCatalogClient> catalogs_;
  TCatalogUsers *users_ = nullptr;
  // Windows keep their placement and named actions see catalogs as the program's start-up
  // lets them.
  TCoreWiring coreWiring_;
  // Declared after the catalogs and the wiring, so it is destroyed before them even without
  // TearDown's reset.
  std::unique_ptr<TFormContact> form_;
  // One entry for each call of CloseAll, holding the flag it was given; its length is the number
  // of calls.
  QList<bool> closeAlls_;
  bool closeAllResult_ = true;
  int terminated_ = 0;
  int signIns_ = 0;
};

TEST_F(FormContact, IsAToolWindowNamedForTheEndToEndTestsWithTheContactRows) {
  TFormContact &form = Make();
  EXPECT_EQ(form.objectName(), QStringLiteral("FormContact"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Ворсилон Контакты"));
  // The mask leaves only the window type, so hints such as stay-on-top do not disturb the
  // comparison.
  EXPECT_EQ(form.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  FillList(form.ContactList());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QStringList rows = Rows();
  EXPECT_TRUE(rows.contains(QStringLiteral("  Петя с элеватора"))) << rows.join('|').toStdString();
  EXPECT_TRUE(rows.contains(QStringLiteral("  Сидоров")));
  EXPECT_TRUE(rows.contains(QStringLiteral("Трейдеры Ростова")));
  EXPECT_TRUE(rows.contains(QStringLiteral("  Коваленко")));
  // The search is case-sensitive and covers the joined text of all rows: the small "я" inside
  // "Петя" does not match, while a row of the own user would.
  EXPECT_FALSE(rows.join('|').contains(QStringLiteral("Я")));
  form.UpdateOwnStatus();
  // SetUp gave the own user no status, and the button words that as being offline.
  EXPECT_EQ(form.findChild<QToolButton *>(QStringLiteral("spbStatus"))->text(), QStringLiteral("Не в Сети"));
}

TEST(FormContactStatus, CaptionsAndColoursFollowThePresenceIndex) {
  const std::pair<int, const char *> cases[] = {{0, "Не в Сети"}, {1, "В Сети"},         {2, "Не в Сети"},
                                                {3, "Отошел"},    {4, "Отошел надолго"}, {5, "Не беспокоить"}};
  // Indexes 0 and 2 share both the caption and the red colour; the other four captions are shown
  // without red.
  for (const auto &[index, caption] : cases) {
    EXPECT_EQ(StatusButtonCaption(index), QString::fromUtf8(caption)) << index;
    EXPECT_EQ(StatusButtonIsRed(index), index == 0 || index == 2) << index;
  }
}

TEST_F(FormContact, MainMenuFromTheButtonAndFromTheTrayShowsTheirOwnItems) {
  TFormContact &form = Make();
  // The argument tells where the menu opens: true for the window's button, false for the tray.
  // Each call sets the visibility of the items anew, so the checks belong to the call just before
  // them.
  form.PopupMenuMainPopup(true);
  EXPECT_FALSE(Shown("MIContacts2"));
  EXPECT_TRUE(Shown("MISearchContacts"));
  EXPECT_FALSE(Shown("MIStatus"));
  EXPECT_FALSE(Shown("NChUsr"));
  EXPECT_FALSE(Shown("MIImageLists"));
  for (const char *always : {"MINewContact", "MIRegistration", "MiChangeUser", "MIMainOpen", "MIParams",
                             "MIAbout", "MIExit"})
    EXPECT_TRUE(Shown(always)) << always;
  EXPECT_TRUE(Enabled("MiChangeUser"));
  EXPECT_TRUE(Enabled("MIExit"));
  EXPECT_TRUE(Enabled("MIParams"));
  EXPECT_TRUE(Enabled("MIAbout"));
  EXPECT_TRUE(Enabled("MINewContact"));
  EXPECT_FALSE(Enabled("MIRegistration")) << "no portfolio address among the settings";
  // The copies of the "Открыть" menu carry the source's name, where it opened and the count.
  const QList<QAction *> open = form.FindMenuItem(QStringLiteral("MIMainOpen"))->menu()->actions();
  // Asserted because first() below may not be called on an empty list.
  ASSERT_FALSE(open.isEmpty());
  EXPECT_TRUE(open.first()->objectName().contains(QRegularExpression(QStringLiteral("Main_\\d+$"))))
      << open.first()->objectName().toStdString();

  form.PopupMenuMainPopup(false);
  EXPECT_TRUE(Shown("MIContacts2"));
  EXPECT_FALSE(Shown("MISearchContacts"));
  EXPECT_TRUE(Shown("MIStatus"));
  QStringList statuses;
  // Separators and hidden copies are left out, so that the list holds just the captions a user
  // would see, in their order.
  for (QAction *copy : form.FindMenuItem(QStringLiteral("MIStatus"))->menu()->actions())
    if (!copy->isSeparator() && copy->isVisible()) statuses << copy->text();
  // The menu writes "Не в сети" with a small letter where the status button has "Не в Сети"; the
  // two texts are separate and are compared exactly.
  EXPECT_EQ(statuses, QStringList({"В Сети", "Не в сети", "Отошел", "Отошел надолго", "Не беспокоить"}));
  EXPECT_TRUE(form.FindMenuItem(QStringLiteral("MIStatus"))->menu()->actions().first()->objectName().contains(
      QStringLiteral("Tray_")));
}

// The menus' items that have a picture of their own show it, their copies too.
TEST_F(FormContact, MenuItemsShowTheirPictures) {
  TFormContact &form = Make();
  for (const char *item :
       {"NGoOnline", "NGoOffline", "NGoAway", "NGoNotA", "NGoDnd", "MINewContact",
        "MISearchContacts", "MIRegistration", "MiChangeUser", "MIParams", "MIHelp", "NOpenCat",
        "miMyNotepad", "NOpenMsgs", "NAddContact", "NDelContact"}) {
    EXPECT_FALSE(form.FindMenuItem(QString::fromLatin1(item))->icon().isNull()) << item;
  }
  // Opened as from the tray, since that is where the status submenu is shown; its copies are then
  // examined below.
  form.PopupMenuMainPopup(false);
  for (QAction *copy : form.FindMenuItem(QStringLiteral("MIStatus"))->menu()->actions()) {
    if (copy->isSeparator() || !copy->isVisible()) continue;
    EXPECT_FALSE(copy->icon().isNull()) << copy->text().toStdString();
  }
}

// The connection broke: nobody's presence is known any more, so no contact keeps the
// colour of a presence he may have left since.
TEST_F(FormContact, ALostConnectionLeavesNoContactWithAPresence) {
  Make();
  // Makes sure that each presence is known beforehand; otherwise the check after the event could
  // pass without the event having done anything.
  for (const std::int32_t id : {kPetrov, kSidorov, kKovalenko}) ASSERT_NE(users_->GetUser(id)->Status(), usUnknown);
  // The statuses are checked right after this call with no event loop in between, so they have to
  // be reset before SendAppEvent returns.
  SendAppEvent(evConnectionLost, 1, 4);
  for (const std::int32_t id : {kPetrov, kSidorov, kKovalenko})
    EXPECT_EQ(users_->GetUser(id)->Status(), usUnknown) << id;
}

TEST_F(FormContact, OpenMenuOffersWhatExistsAndItsContactsItemOnlyAwayFromTheButton) {
  TFormContact &form = Make();
  form.PopupMenuOpenPopup(true);
  EXPECT_FALSE(Shown("MIContacts"));
  EXPECT_TRUE(Shown("NOpenMsgs"));
  EXPECT_TRUE(Enabled("NOpenMsgs"));
  EXPECT_FALSE(Shown("NOpenWeb"));  // no web profile address among the settings
  for (const char *hidden : {"miBillsCalc", "miBondCalc", "NOpenTasks", "miOpenOwnReqActTer"})
    EXPECT_FALSE(Shown(hidden)) << hidden;
  EXPECT_TRUE(Shown("NOpenCat"));
  EXPECT_TRUE(Enabled("NOpenCat"));
  EXPECT_TRUE(Enabled("miMyNotepad"));
  // The phone's item follows the soft-phone's action: with no soft-phone it is not shown.
  EXPECT_FALSE(Shown("miShowSipPhone"));
  // The boards' item follows the forums' menu: with no forums set up it is not shown.
  EXPECT_FALSE(Shown("MIOpenBoard"));
  // The same menu opened away from the button: the item hidden above has to come back, which shows
  // that visibility is set again on each opening.
  form.PopupMenuOpenPopup(false);
  EXPECT_TRUE(Shown("MIContacts"));
}

TEST_F(FormContact, NewContactOpensTheDirectoryToFindContactsIn) {
  TFormContact &form = Make();
  ASSERT_NE(form.CatalogViewer(), nullptr);
  // The viewer exists from the start, but its form is made only when the directory is first asked
  // for.
  EXPECT_EQ(form.CatalogViewer()->Form(), nullptr);
  form.OnMenuItemClick(form.FindMenuItem(QStringLiteral("MINewContact")));
  TFormCatalogue *directory = form.CatalogViewer()->Form();
  ASSERT_NE(directory, nullptr);
  EXPECT_TRUE(directory->isVisible());
  EXPECT_EQ(directory->windowTitle(), QStringLiteral("Справочник"));
  // The directory is a window of its own, so it is closed here and not left on the screen for the
  // tests that follow.
  directory->close();
}

TEST_F(FormContact, ButtonOpensTheMainMenuAboveItWithTheButtonsItems) {
  TFormContact &form = Make();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto *button = form.findChild<QToolButton *>(QStringLiteral("BMenu"));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  QMenu *menu = form.PopupMenuMain();
  // The menu need not be up when the click returns, so its visibility is waited for with a
  // generous limit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 30000));
  EXPECT_TRUE(Shown("MISearchContacts"));
  EXPECT_FALSE(Shown("MIContacts2"));
  // Both sides are screen coordinates. QRect's bottom is top + height - 1, so a menu at y = 100
  // that is 50 high ends at 149 and fits above a button whose top is at 149 or lower.
  EXPECT_LE(menu->geometry().bottom(), button->mapToGlobal(QPoint(0, 0)).y());
  menu->hide();
}

TEST_F(FormContact, ContextMenuOfAUserAndOfAGroup) {
  TFormContact &form = Make();
  FillList(form.ContactList());
  TContactTreeView *tree = form.ContactsTree();
  // Makes a contact or a group the current row: the entry gives its node and the node its model
  // index. The context menu and its commands act on that row, so this has to come before the popup
  // call.
  const auto focus = [&](const TBaseContact *entry) {
    tree->setCurrentIndex(tree->Nodes()->IndexOf(tree->GetNode(entry)));
  };
  focus(form.ContactList().FindUser(kPetrov));
  // False opens the menu for the tree's current row; true, used in a later test, opens it for the
  // own name.
  form.PopupMenuInfoUserPopup(false);
  EXPECT_TRUE(Shown("NRenameContact"));
  EXPECT_TRUE(Shown("NDelContact"));
  EXPECT_FALSE(Shown("miSetFolderStyle"));
  EXPECT_FALSE(Shown("NAddContact"));
  focus(form.ContactList().FindGroupByName(QStringLiteral("Трейдеры Ростова")));
  form.PopupMenuInfoUserPopup(false);
  EXPECT_TRUE(Shown("miSetFolderStyle"));
  EXPECT_FALSE(Shown("miInformWhenGoOnline"));
  EXPECT_TRUE(form.FindMenuItem(QStringLiteral("NShowGroups"))->isChecked());

  // Removing with the warning switched off asks nothing.
  TIniFileHolder()->SetBool(QStringLiteral("ChShowWarningDelContact"), false);
  focus(form.ContactList().FindUser(kSidorov));
  form.OnMenuItemClick(form.FindMenuItem(QStringLiteral("NDelContact")));
  EXPECT_FALSE(Rows().contains(QStringLiteral("  Сидоров")));
}

// The commands of a contact and of the own name come from the named actions; a chosen one
// runs on the contact the menu was opened for.
TEST_F(FormContact, ContextMenusCarryTheCommandsOfTheContactAndOfTheOwnName) {
  // The signed-in user's element is found through the main client's users.
  SetUsersCatalog(users_);
  catalogs_->SetCurrentUserID(kOwn);
  TFormContact &form = Make();
  FillList(form.ContactList());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  TContactTreeView *tree = form.ContactsTree();
  const auto text = [&](const char *item) {
    return form.FindMenuItem(QString::fromLatin1(item))->text();
  };

  tree->setCurrentIndex(
      tree->Nodes()->IndexOf(tree->GetNode(form.ContactList().FindUser(kPetrov))));
  // Existence is asserted for the whole set first, because the helpers below use the found item
  // without a check.
  for (const char *item : {"miMyLiveMessage", "NSendMsg", "NViewHisMes", "NShowInfo", "NCallToUser",
                           "NSendEmail", "NCopyEmail", "NCancelUserRename", "NContact_"})
    ASSERT_NE(form.FindMenuItem(QString::fromLatin1(item)), nullptr) << item;
  form.PopupMenuInfoUserPopup(false);
  for (const char *item :
       {"NSendMsg", "NViewHisMes", "NShowInfo", "NSendEmail", "NCopyEmail", "NContact_"})
    EXPECT_TRUE(Shown(item)) << item;
  EXPECT_FALSE(Shown("miMyLiveMessage"));
  // Only the beginning is compared, as the caption continues after the fixed words.
  EXPECT_TRUE(text("NSendMsg").startsWith(QStringLiteral("Послать сообщение ")))
      << text("NSendMsg").toStdString();
  EXPECT_TRUE(text("NViewHisMes").startsWith(QStringLiteral("История переписки c ")));
  EXPECT_FALSE(text("NShowInfo").isEmpty());
  EXPECT_EQ(text("NSendEmail"), QStringLiteral("Послать E-mail"));
  EXPECT_FALSE(Enabled("NSendEmail")) << "Петров has no address";

  // Opened for the own name, although the tree's current row is still kPetrov: the argument and
  // not the row decides which captions and items appear.
  form.PopupMenuInfoUserPopup(true);
  EXPECT_TRUE(Shown("miMyLiveMessage"));
  EXPECT_EQ(text("miMyLiveMessage"), QStringLiteral("Моя публичная заметка"));
  EXPECT_EQ(text("NSendMsg"), QStringLiteral("Послать себе сообщение "));

  // A group is no one to write to.
  tree->setCurrentIndex(tree->Nodes()->IndexOf(
      tree->GetNode(form.ContactList().FindGroupByName(QStringLiteral("Трейдеры Ростова")))));
  // The items shown for kPetrov a moment ago have to disappear again, so the popup must recompute
  // them for the group and not keep the earlier state.
  form.PopupMenuInfoUserPopup(false);
  for (const char *item : {"NSendMsg", "NViewHisMes", "NSendEmail", "NContact_"})
    EXPECT_FALSE(Shown(item)) << item;

  // Back on the user, the chosen command opens the conversation with that contact.
  tree->setCurrentIndex(
      tree->Nodes()->IndexOf(tree->GetNode(form.ContactList().FindUser(kPetrov))));
  form.PopupMenuInfoUserPopup(false);
  form.FindMenuItem(QStringLiteral("NSendMsg"))->trigger();
  // The conversation is a top-level window and not a child of this one, so it is sought among all
  // of the application's windows, for up to five seconds. The first visible one that has a contact
  // decides the answer.
  EXPECT_TRUE(QTest::qWaitFor(
      [] {
        for (QWidget *top : QApplication::topLevelWidgets())
          if (auto *chat = dynamic_cast<TFormMsg *>(top);
              chat && chat->isVisible() && chat->CurrentContact())
            return chat->CurrentContact()->ID() == kPetrov;
        return false;
      },
      5000));
}

// The road from the contact list to a conversation.
TEST_F(FormContact, EnterOnAUserOpensHisChatWindowAndOnAGroupNone) {
  TFormContact &form = Make();
  FillList(form.ContactList());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  TContactTreeView *tree = form.ContactsTree();
  const auto rowOf = [&](const TBaseContact *entry) { return tree->Nodes()->IndexOf(tree->GetNode(entry)); };
  // Collects the contact ids of all visible chat windows, so that comparing the list also shows a
  // window too many.
  const auto chatsWith = [] {
    QList<std::int32_t> ids;
    for (QWidget *top : QApplication::topLevelWidgets())
      if (auto *chat = dynamic_cast<TFormMsg *>(top); chat && chat->isVisible() && chat->CurrentContact())
        ids << chat->CurrentContact()->ID();
    return ids;
  };

  // The group is tried first: once a user's chat is open, an empty list could no longer prove that
  // a group opens none.
  tree->setCurrentIndex(rowOf(form.ContactList().FindGroupByName(QStringLiteral("Трейдеры Ростова"))));
  QTest::keyClick(tree, Qt::Key_Return);
  EXPECT_TRUE(chatsWith().isEmpty()) << "a group has no chat";

  tree->setCurrentIndex(rowOf(form.ContactList().FindUser(kSidorov)));
  QTest::keyClick(tree, Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return chatsWith() == QList<std::int32_t>{kSidorov}; }, 5000));
}

TEST(FormContactPlacement, DefaultIsSixtyPercentHighCentredAtTheRightEdge) {
  // Height 60% of 1000 = 600, x = 1600 - 176 = 1424, y = (1000 - 600) / 2 = 200.
  EXPECT_EQ(ContactDefaultPlacement(QRect(0, 0, 1600, 1000), 176), QRect(1424, 200, 176, 600));
  // A screen area that does not start at zero: height 60% of 995 = 597, x = 1920 + 1280 - 200 =
  // 3000, y = 30 + (995 - 597) / 2 = 229. Leaving out the area's own origin would put the window
  // on another screen.
  EXPECT_EQ(ContactDefaultPlacement(QRect(1920, 30, 1280, 995), 200), QRect(3000, 229, 200, 597));
}

TEST_F(FormContact, PlacementAndVisibilityAreSavedAndRestored) {
  {
    TFormContact &form = Make();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.setGeometry(100, 120, 190, 420);
    form.ContactList().SetOwnUser(kOwn);
    form.SaveWindowSettings();
  }
  // The first window is destroyed before the next is made, so what the second one knows can only
  // come from the saved settings.
  form_.reset();
  TFormContact &again = Make();
  EXPECT_FALSE(again.IsShown());
  again.LoadWindowSettings();
  // Loading the settings is what shows the window: just before, the new one was still hidden.
  EXPECT_TRUE(again.IsShown());
  EXPECT_EQ(again.geometry(), QRect(100, 120, 190, 420));
  // Nothing in this test sets the option, so this is the default after a save and a load.
  EXPECT_TRUE(again.IsStayOnTop());

  again.close();
  again.SaveWindowSettings();
  form_.reset();
  TFormContact &hidden = Make();
  hidden.LoadWindowSettings();
  EXPECT_FALSE(hidden.IsShown());
}

TEST_F(FormContact, DontShowAtStartKeepsTheWindowHiddenThoughItWasVisible) {
  {
    // The block ends the holder's life before the window is made and reads the settings.
    TIniFileHolder ini;
    ini->SetBool(QStringLiteral("ContactFormVisibility"), true);
    ini->SetBool(QStringLiteral("ChDontShowFormAtStart"), true);
    ini->SetBool(QStringLiteral("ContactFormOnTop"), false);
    ini->SetBool(QStringLiteral("ContactMinimizeBtn"), true);
    ini->SetBool(QStringLiteral("ChMenuByOneClick"), true);
  }
  TFormContact &form = Make();
  form.LoadWindowSettings();
  // The saved visibility is true, but the option not to show the window at the start overrides it.
  EXPECT_FALSE(form.IsShown());
  EXPECT_FALSE(form.IsStayOnTop());
  EXPECT_TRUE(form.MinimizeButton());
  EXPECT_TRUE(form.MenuByOneClick());
}

TEST_F(FormContact, ShowAndHideAnswerZeroAndTheOtherCommandsOneOnceTheirWindowExists) {
  TFormContact &form = Make();
  TFormContactMessages &table = form.Messages();
  // Puts a command straight into the window's message table and returns its answer; LParam and
  // Data keep their defaults.
  const auto send = [&](std::uint32_t msg, std::int32_t wParam = 0) {
    TInstanceMessage message;
    message.Msg = msg;
    message.WParam = wParam;
    return table.Dispatch(message);
  };
  // A command nobody knows answers 0 too, as the last check of this test shows, so the window's
  // visibility is what proves that this one was carried out.
  EXPECT_EQ(send(UM_SHOWCONTACTS), 0);
  EXPECT_TRUE(form.IsShown());
  EXPECT_EQ(send(UM_HIDECONTACTS), 0);
  EXPECT_FALSE(form.IsShown());
  EXPECT_EQ(send(UM_RUNSIGNIN), 1);
  EXPECT_EQ(signIns_, 1);
  EXPECT_EQ(send(UM_OPENFORUM, 7), 1);
  EXPECT_EQ(send(UM_SHOWNOTEPAD), 1);
  EXPECT_EQ(send(UM_SHOWEVENTLOG), 1);
  // The log window is made on demand and reached through a global accessor, so the pointer is
  // asserted before it is used.
  ASSERT_NE(GetLogForm(), nullptr);
  EXPECT_TRUE(GetLogForm()->isVisible());
  GetLogForm()->close();
  EXPECT_EQ(send(UM_SHOWABOUT), 1);
  ASSERT_NE(GetAboutForm(), nullptr);
  EXPECT_TRUE(GetAboutForm()->isVisible());
  EXPECT_EQ(GetAboutForm()->windowTitle(), QStringLiteral("О программе - Ворсилон"));
  GetAboutForm()->close();
  // The menu's "О программе" is the same command.
  form.FindMenuItem(QStringLiteral("MIAbout"))->trigger();
  // The box opened by the message was closed above, so the one found here was made by the menu
  // item.
  ASSERT_NE(GetAboutForm(), nullptr);
  EXPECT_TRUE(GetAboutForm()->isVisible());
  EXPECT_TRUE(GetAboutForm()->Label("lAppCode")->text().startsWith(QStringLiteral("Код приложения: ")));
  // The version line names the grain terminal's product.
  EXPECT_TRUE(GetAboutForm()
                  ->Label("lAppNameWithVer")
                  ->text()
                  .startsWith(QString::fromUtf8(kTarskTerminalTitle) + QStringLiteral("  (v.")))
      << GetAboutForm()->Label("lAppNameWithVer")->text().toStdString();
  // The product's logo heads the box, the panel starts under it and the box is as wide
  // as the logo at least.
  {
    const auto *logo = GetAboutForm()->findChild<QLabel *>(QStringLiteral("ImageAbout"));
    ASSERT_NE(logo, nullptr);
    const QPixmap shown = logo->pixmap();
    ASSERT_FALSE(shown.isNull());
    // The label starts in the corner and has exactly the picture's size, so the logo is neither
    // scaled nor cut.
    EXPECT_EQ(logo->geometry(), QRect(QPoint(0, 0), shown.size()));
    EXPECT_EQ(GetAboutForm()->findChild<QWidget *>(QStringLiteral("pMain"))->y(), shown.height());
    EXPECT_GE(GetAboutForm()->width(), shown.width());
    // Drawn, not blank: the name's ink differs from the ground.
    const QImage picture = shown.toImage();
    // Counts the pixels with a grey value under 128. A blank light picture gives 0, so more than
    // 100 dark ones mean that something was drawn.
    int ink = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) ink += qGray(picture.pixel(x, y)) < 128;
    EXPECT_GT(ink, 100);
  }
  // Asked again while it is open, the box keeps its picture.
  TFormAbout *about = GetAboutForm();
  EXPECT_EQ(send(UM_SHOWABOUT), 1);
  // The same object means that the open box was brought up again and not replaced; its single
  // picture load confirms that it was not filled twice.
  EXPECT_EQ(GetAboutForm(), about);
  EXPECT_EQ(about->PictureLoads(), 1);
  about->close();
  // Closing also clears the global pointer, so the local one must not be used from here on.
  EXPECT_EQ(GetAboutForm(), nullptr);
  // The support mail is a second copy of the program, to the service's address or the
  // program's own.
  QStringList started;
  // Replaces the start of a process, so that no second program runs; returning true reports a
  // successful start. Program and arguments go into one flat list: index 0 is the program, the
  // arguments follow.
  SetSupportMailStarter([&](const QString &program, const QStringList &arguments) {
    started << program << arguments;
    return true;
  });
  EXPECT_EQ(send(UM_SENDSUPPORTMAIL), 1);
  // Taken out at once, because the function refers to the local list and must not outlive it.
  SetSupportMailStarter(nullptr);
  ASSERT_GE(started.size(), 3);
  EXPECT_EQ(started[0], QCoreApplication::applicationFilePath());
  EXPECT_EQ(started[1], QStringLiteral("-SUPPORTMAIL"));
  EXPECT_EQ(started[2], QStringLiteral("-EMAIL=support@ovant.example"));
  // Both start at -1, which no expected value equals, so a handler that was never called is
  // noticed.
  int page = -1, argument = -1;
  table.OnShowOptions = [&](int p, std::int32_t a) { page = p, argument = a; };
  TInstanceMessage options;
  options.Msg = UM_SHOWOPTIONS;
  options.WParam = 0x1201;
  options.LParam = 16;
  EXPECT_EQ(table.Dispatch(options), 1);
  // From 0x1201 the handler gets page 1: the 0x12 in the higher bits does not reach it. The second
  // argument comes unchanged from LParam.
  EXPECT_EQ(page, 1);
  EXPECT_EQ(argument, 16);
  EXPECT_EQ(send(4321), 0);
}

TEST(FormContactMessages, PlatformQueryFindsAnyPartOfTheListWhateverTheCase) {
  // The table works without a window; it needs only the function that supplies the list.
  TFormContactMessages table;
  table.PlatformList = [] { return TFormContact::GetPlatformList(); };
  // The text ends at its first zero byte, so "tar\0junk" asks for "tar" and is found. The explicit
  // lengths keep the zero bytes in the arrays. Empty text must answer 0, although an empty string
  // would count as part of any list.
  const std::pair<QByteArray, std::int32_t> cases[] = {
      {QByteArray("tarsk\0", 6), 1}, {"TARSK", 1}, {"ars", 1}, {"bond", 0}, {QByteArray("\0", 1), 0}, {"", 0},
      {QByteArray("tar\0junk", 8), 1}};
  for (const auto &[text, answer] : cases) {
    TInstanceMessage query;
    query.Msg = WM_COPYDATA;
    query.WParam = 99;
    query.Data = text;
    EXPECT_EQ(table.Dispatch(query), answer) << text.toStdString();
  }
  // The return type is written out because a body that only throws would be deduced as void. The
  // exception must not leave Dispatch; it becomes an answer of its own.
  table.PlatformList = []() -> QString { throw std::runtime_error("broken"); };
  TInstanceMessage query;
  query.Msg = WM_COPYDATA;
  query.Data = "tarsk";
  EXPECT_EQ(table.Dispatch(query), kPlatformQueryFailed);
}

TEST_F(FormContact, CaptionCloseEndsTheProgramOnlyWithTheMinimiseButton) {
  TFormContact &form = Make();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The window system's close, as from the caption's button.
  const auto captionClose = [&] {
    QCloseEvent close;
    QApplication::sendEvent(form.windowHandle(), &close);
  };
  captionClose();
  EXPECT_FALSE(form.IsShown());
  EXPECT_TRUE(closeAlls_.isEmpty());

  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.SetMinimizeButton(true);
  captionClose();
  // The window is still there when the event returns; the close-all and the end of the program
  // come later from the event loop, hence the wait below.
  EXPECT_TRUE(form.IsShown());
  ASSERT_TRUE(QTest::qWaitFor([&] { return terminated_ == 1; }, 30000));
  EXPECT_EQ(closeAlls_, QList<bool>({false}));
  // The close-all's own close of the window only hides it.
  form.close();
  EXPECT_FALSE(form.IsShown());
  EXPECT_EQ(closeAlls_.size(), 1);
}

TEST_F(FormContact, ExitRunsTheCloseAllAndEndsOnlyWhenItSucceeded) {
  TFormContact &form = Make();
  closeAllResult_ = false;
  // The refused close-all must not reach Terminate. The second attempt runs the close-all again,
  // so two calls are recorded but one termination.
  form.OnMenuItemClick(form.FindMenuItem(QStringLiteral("MIExit")));
  EXPECT_EQ(terminated_, 0);
  closeAllResult_ = true;
  form.OnMenuItemClick(form.FindMenuItem(QStringLiteral("MIExit")));
  EXPECT_EQ(terminated_, 1);
  EXPECT_EQ(closeAlls_, QList<bool>({false, false}));
}

// Finds a hot bar button by its kind number, not by its position. Null when there is no bar or no
// button of that kind, so callers assert the result before clicking.
TWTSpeedButton *HotButton(int kind) {
  THotButtonInfo *info = GetHotBar() ? GetHotBar()->FindByKind(std::uint8_t(kind)) : nullptr;
  return info ? info->Button() : nullptr;
}

// The hot bar's "?" opens the contact window's own page of the help the build carries
// beside the program.
TEST_F(FormContact, HelpButtonOpensTheWindowsPageOfTheHelpBesideTheProgram) {
  TFormContact &form = Make();
  ASSERT_NE(HelpSystem(), nullptr) << "the window holds the help system";
  // Points the help at the folder of the real program, since the test's own binary need not have
  // the pages beside it. It has to happen before the click that looks the page up.
  HelpSystem()->SetBaseFolder(QFileInfo(QStringLiteral(OVANT_PROGRAM)).absolutePath());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_NE(HotButton(8), nullptr);
  QTest::mouseClick(HotButton(8), Qt::LeftButton);
  QTextBrowser *viewer = HelpSystem()->Viewer();
  ASSERT_NE(viewer, nullptr) << "no page shown";
  EXPECT_TRUE(viewer->source().toLocalFile().endsWith(QStringLiteral("/Help/Dodo_didizovuvudi/004_Contact_list.htm")))
      << viewer->source().toString().toStdString();
  EXPECT_TRUE(viewer->toPlainText().contains(QStringLiteral("Окно контактов"))) << viewer->toPlainText().toStdString();
  viewer->close();
}

TEST_F(FormContact, HotButtonsRunTheirCommandsAndFollowTheTreesFilters) {
  TFormContact &form = Make();
  FillList(form.ContactList());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_NE(HotButton(3), nullptr);
  EXPECT_EQ(HotButton(3)->parentWidget()->objectName(), QStringLiteral("pHotBar"));
  // The index for the switched-off state is remembered from the button itself and compared again
  // after the menu has switched the filter back.
  const int offImage = HotButton(3)->ImageIndex();

  QTest::mouseClick(HotButton(3), Qt::LeftButton);
  EXPECT_TRUE(form.ContactList().HideOffline);
  EXPECT_FALSE(Rows().contains(QStringLiteral("  Сидоров")));
  EXPECT_EQ(HotButton(3)->ImageIndex(), GetResImageIndex(QStringLiteral("BTN_HOT_COMMANDS"), 1));
  // The menu's toggle and the button show one state.
  form.OnMenuItemClick(form.FindMenuItem(QStringLiteral("NHideOffline")));
  EXPECT_FALSE(form.ContactList().HideOffline);
  EXPECT_TRUE(Rows().contains(QStringLiteral("  Сидоров")));
  EXPECT_EQ(HotButton(3)->ImageIndex(), offImage);

  QTest::mouseClick(HotButton(4), Qt::LeftButton);
  EXPECT_FALSE(form.ContactList().ShowGroups);
  EXPECT_FALSE(Rows().contains(QStringLiteral("Трейдеры Ростова")));
  EXPECT_EQ(HotButton(4)->ImageIndex(), GetResImageIndex(QStringLiteral("BTN_HOT_COMMANDS"), 3));
  form.OnMenuItemClick(form.FindMenuItem(QStringLiteral("NShowGroups")));
  EXPECT_TRUE(Rows().contains(QStringLiteral("Трейдеры Ростова")));

  // New contact opens the directory; the notes button opens the notepad.
  EXPECT_TRUE(HotButton(2)->isEnabled());
  int newContacts = 0, notepads = 0;
  // Puts a counter in place of the button's command, so that the click is counted and no directory
  // window opens.
  form.HotBar().SetOnNewContact([&] { ++newContacts; });
  EXPECT_TRUE(HotButton(2)->isEnabled());
  QTest::mouseClick(HotButton(2), Qt::LeftButton);
  // The notes button goes through the window's message table, so the counter is put there and not
  // on the bar.
  form.Messages().OnShowNotepad = [&] { ++notepads; };
  QTest::mouseClick(HotButton(14), Qt::LeftButton);
  EXPECT_EQ(newContacts, 1);
  EXPECT_EQ(notepads, 1);

  // The forums' and notes' menus are whoever answers evFillHotMenu with their kind.
  std::vector<std::intptr_t> asked;
  // Answers the event that asks for a menu's content: WParam is the button's kind, the item goes
  // to the bar, and raising Result reports that something was added. Other events are left alone.
  TOvantEvents filler;
  filler.OnEvent = [&](QObject *, TMessage &m) {
    if (m.Msg != evFillHotMenu) return;
    asked.push_back(m.WParam);
    GetHotBar()->AddMenuItem(QStringLiteral("miDesk"), QStringLiteral("Рабочий стол"), nullptr, {}, -1);
    ++m.Result;
  };
  TExPopupMenu *menu = GetHotBar()->PopupMenu();
  for (int kind : {10, 14}) {
    GetHotBar()->PopupFor(GetHotBar()->FindByKind(std::uint8_t(kind)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 30000)) << kind;
    // The notes controller adds its own items to the notes menu.
    const QList<QAction *> items = menu->actions();
    // Counts the one item and not the whole menu, as others may add theirs. Both kinds use the
    // same menu object, so exactly 1 on the second pass also shows that the first pass's items
    // were cleared.
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [](QAction *a) { return a->objectName() == QLatin1String("miDesk"); }),
              1)
        << kind;
    menu->hide();
  }
  // Each opening asks exactly once, with its own kind.
  EXPECT_EQ(asked, (std::vector<std::intptr_t>{10, 14}));
}

TEST_F(FormContact, AttentionButtonListsTheMarkedItemsOfItsFillers) {
  TFormContact &form = Make();
  FillList(form.ContactList());
  // A fixture in place of the notes: level 2 marks, one item at the root, one important.
  TOvantEvents marks;
  marks.OnEvent = [](QObject *, TMessage &m) {
    // Fillers share one Result in which the lowest level above zero wins: 0 becomes 2, 3 becomes
    // 2, but a 1 set by another filler stays.
    if (m.Msg == evQueryAttentionLevel && (m.Result == 0 || m.Result > 2)) m.Result = 2;
    if (m.Msg != evFillHotMenu || m.WParam != 1) return;
    ++m.Result;
    auto *root = m.Data.As<QMenu>();
    THotBar *bar = GetHotBar();
    bar->AddMenuItem(QStringLiteral("miOpenNoteByID_11"), QStringLiteral("Позвонить на элеватор"), nullptr, {}, -1);
    bar->AddMenuSeparator(nullptr);
    // Gives the submenu item for marks of level 2 under the root menu; passing it as the parent
    // puts the next entry inside that submenu.
    QAction *important = TAttentionOnCmp::GetMarkFolderMenuItem(root, 2);
    bar->AddMenuItem(QStringLiteral("miOpenNoteByID_12"), QStringLiteral("Цена на пшеницу"), important, {}, -1);
    bar->AddMenuSeparator(important);
  };
  // The state is worked out on request, so this call has to follow the installation of the filler.
  RequestHotButtonState(1);
  EXPECT_TRUE(GetHotBar()->FindByKind(1)->Active());
  EXPECT_EQ(HotButton(1)->ImageIndex(), GetResImageIndex(QStringLiteral("BTN_ATTENTION_ON"), 4));
  EXPECT_EQ(HotButton(1)->toolTip(), QStringLiteral("Открыть события с пометками"));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  // A left click opens the list; it is read while open.
  TExPopupMenu *menu = GetHotBar()->PopupMenu();
  QStringList shown;
  QStringList inFolder;
  QImage picture;
  // The list has to be read while it is open, so a timer polls for it every 20 ms. On the first
  // sight of the menu it stops itself, reads the items, takes the picture and closes the menu.
  QTimer reader;
  reader.setInterval(20);
  QObject::connect(&reader, &QTimer::timeout, [&] {
    if (!menu->isVisible()) return;
    reader.stop();
    for (QAction *item : menu->actions())
      if (item->isVisible() && !item->isSeparator()) shown << item->text();
    if (QAction *folder = TAttentionOnCmp::GetMarkFolderMenuItem(menu, 2); folder->menu())
      for (QAction *item : folder->menu()->actions())
        if (!item->isSeparator()) inFolder << item->objectName();
    picture = form.grab().toImage();
    menu->close();
  });
  reader.start();
  QTest::mouseClick(HotButton(1), Qt::LeftButton);
  // The timer stops only after it has seen the open menu, so this waits until the list was really
  // read.
  QTRY_VERIFY(!reader.isActive());
  // The folder comes first although the filler added the plain item before it: the menu places
  // marked folders ahead of root items.
  EXPECT_EQ(shown, QStringList({"Важные", "Позвонить на элеватор"})) << shown.join('|').toStdString();
  EXPECT_EQ(inFolder, QStringList({"miOpenNoteByID_12"}));

  ASSERT_FALSE(picture.isNull());
  // save() does not create folders, so the output folder has to be there beforehand.
  QDir().mkpath(QStringLiteral(OVANT_TEST_OUTPUT_DIR));
  EXPECT_TRUE(picture.save(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/ContactWindowHotBar.png")));
}

TEST_F(FormContact, GroupCommandsOpenTheChooserAndTheStyleDialog) {
  TFormContact &form = Make();
  FillList(form.ContactList());
  // A user known to the catalog but not put into any group by FillList. EnsureUser then brings him
  // into the list, where he lands in the group for outsiders that the chooser works on.
  users_->AddElement(kOwn + 9, QStringLiteral("Новиков"), 0, QStringLiteral("<lastname>Новиков</lastname>"));
  form.ContactList().EnsureUser(kOwn + 9, true);
  TContactTreeView *tree = form.ContactsTree();
  const auto focus = [&](const TBaseContact *entry) {
    tree->setCurrentIndex(tree->Nodes()->IndexOf(tree->GetNode(entry)));
  };
  focus(form.ContactList().OutsideGroup());
  form.PopupMenuInfoUserPopup(false);
  ASSERT_TRUE(Shown("NAddContact"));
  form.OnMenuItemClick(form.FindMenuItem(QStringLiteral("NAddContact")));
  // The dialogs carry no meta-object of their own; their classes tell them apart.
  const auto childOf = [&form]<class T>(T *) -> T * {
    for (QObject *child : form.children())
      if (auto *found = dynamic_cast<T *>(child); found && found->isVisible()) return found;
    return nullptr;
  };
  auto *chooser = childOf(static_cast<TFormGetFolder *>(nullptr));
  ASSERT_NE(chooser, nullptr);
  // The size is asserted before front(), and exactly one user shows that the members of the
  // ordinary groups were not offered.
  ASSERT_EQ(chooser->Users().size(), 1u);
  EXPECT_EQ(chooser->Users().front()->ID(), kOwn + 9);
  chooser->close();

  focus(form.ContactList().FindGroupByName(QStringLiteral("Трейдеры Ростова")));
  // Run without opening the menu first: the command takes its group from the focused row.
  form.OnMenuItemClick(form.FindMenuItem(QStringLiteral("miSetFolderStyle")));
  auto *style = childOf(static_cast<TFormSetStyleForGroup *>(nullptr));
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->GroupId(), form.ContactList().FindGroupByName(QStringLiteral("Трейдеры Ростова"))->ID());
}

}  // namespace

// "Поиск контактов": a panel between the status row and the list, searching the list's
// own users; the one picked gets the list's focus, Escape closes the panel.
TEST_F(FormContact, ContactSearchFindsAUserOfTheListAndFocusesHim) {
  TFormContact &form = Make();
  FillList(form.ContactList());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_TRUE(Enabled("MISearchContacts"));
  form.FindMenuItem(QStringLiteral("MISearchContacts"))->trigger();
  TFindContacts *search = form.ContactSearch();
  ASSERT_NE(search, nullptr);
  // Both conditions are waited for, because the focus may arrive later than the panel's
  // visibility.
  ASSERT_TRUE(QTest::qWaitFor([&] { return search->isVisible() && search->Edit()->hasFocus(); }, 5000));
  const QWidget *top = form.findChild<QWidget *>(QStringLiteral("gpTop"));
  ASSERT_NE(top, nullptr);
  // The widgets need not share a parent, so all edges are mapped to the window's coordinates: the
  // panel may not start above the lower edge of the top row nor reach below the upper edge of the
  // tree.
  EXPECT_GE(search->mapTo(&form, QPoint(0, 0)).y(), top->mapTo(&form, QPoint(0, top->height())).y());
  EXPECT_LE(search->mapTo(&form, QPoint(0, search->height())).y(), form.ContactsTree()->mapTo(&form, QPoint(0, 0)).y());

  QStringList lines;
  std::vector<TBaseElement *> found;
  // The query is all lower case while the name starts with a capital, so a match shows that case
  // is ignored.
  search->FindLines(QStringLiteral("коваленко"), lines, found);
  ASSERT_EQ(found.size(), 1u);
  // An entry can be null, for a line that stands for no user, so it is checked before use.
  ASSERT_NE(found[0], nullptr);
  EXPECT_EQ(found[0]->ID(), kKovalenko);
  search->FindLines(QStringLiteral("Я"), lines, found);
  EXPECT_TRUE(found.empty() || found[0] == nullptr) << "the own user is no entry of the list";

  // The edit's drop-down applies the picked line.
  QStringList items;
  search->Edit()->setText(QStringLiteral("коваленко"));
  search->Edit()->OnGetItems(items);
  ASSERT_EQ(items.size(), 1);
  search->Edit()->OnApplyItem(search->Edit(), 0, items);
  EXPECT_EQ(form.ContactsTree()->GetFocusedItem(), form.ContactList().FindUser(kKovalenko));

  QTest::keyClick(search->Edit(), Qt::Key_Escape);
  EXPECT_FALSE(search->isVisible());
  // Closing the panel must also drop the element picked through the search, or the list would keep
  // treating it as selected.
  EXPECT_EQ(form.ContactList().SelectedElement, nullptr);
}
