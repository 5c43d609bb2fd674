// The contact window offscreen over a real users catalog and settings file: its rows,
// the items its menus show from the button and from the tray, its placement kept and
// restored, its options, the answers of its message table and the close button.
#include "shell/UnitFormContact.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitCatalogUsers.h"
#include "controls/UnitFormAppearance.h"
#include "core/SDK/UnitIniFile.h"
#include "messenger/UnitContactListService.h"
#include "messenger/UnitContactTreeView.h"
#include "messenger/UnitFormMsg.h"
#include "shell/UnitOvantFormMessages.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QWindow>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

namespace {

constexpr std::int32_t kOwn = 20000, kPetrov = 20001, kSidorov = 20002, kKovalenko = 20003;

class FormContact : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    SetSettingsFilePath(dir_.filePath(QStringLiteral("profile.ini")));
    catalogs_ = std::make_unique<TBaseCatalogClient>();
    users_ = dynamic_cast<TCatalogUsers *>(catalogs_->GetOrCreateCatalog(cidUsers));
    const char *names[] = {"Я", "Петров", "Сидоров", "Коваленко"};
    for (int i = 0; i < 4; ++i)
      users_->AddElement(kOwn + i, QString::fromUtf8(names[i]), 0,
                         QStringLiteral("<lastname>%1</lastname>").arg(QString::fromUtf8(names[i])));
    users_->GetUser(kPetrov)->SetStatus(usOnline);
    users_->GetUser(kSidorov)->SetStatus(usOffline);
    users_->GetUser(kKovalenko)->SetStatus(usAway);
    catalogs_->SetCurrentUserID(kOwn);
  }
  void TearDown() override {
    form_.reset();
    catalogs_.reset();
  }

  TFormContact &Make() {
    TFormContact::TServices services;
    services.Catalogs = catalogs_.get();
    services.Users = users_;
    services.CloseAll = [this](bool keep) {
      closeAlls_ << keep;
      return closeAllResult_;
    };
    services.Terminate = [this] { ++terminated_; };
    services.RunSignIn = [this] { ++signIns_; };
    form_ = std::make_unique<TFormContact>(std::move(services));
    return *form_;
  }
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
  QStringList Rows() const {
    TContactTreeView *tree = form_->ContactsTree();
    QStringList lines;
    for (PVirtualNode node = tree->GetFirst(); node; node = tree->GetNext(node)) {
      const bool child = node->Parent != tree->Nodes()->RootNode();
      lines << (child ? QStringLiteral("  ") : QString()) + tree->Text(node, 0);
    }
    return lines;
  }
  bool Shown(const char *item) const { return form_->FindMenuItem(QString::fromLatin1(item))->isVisible(); }
  bool Enabled(const char *item) const { return form_->FindMenuItem(QString::fromLatin1(item))->isEnabled(); }

  QTemporaryDir dir_;
  std::unique_ptr<TBaseCatalogClient> catalogs_;
  TCatalogUsers *users_ = nullptr;
  std::unique_ptr<TFormContact> form_;
  QList<bool> closeAlls_;
  bool closeAllResult_ = true;
  int terminated_ = 0;
  int signIns_ = 0;
};

TEST_F(FormContact, IsAToolWindowNamedForTheEndToEndTestsWithTheContactRows) {
  TFormContact &form = Make();
  EXPECT_EQ(form.objectName(), QStringLiteral("FormContact"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Ворсилон Контакты"));
  EXPECT_EQ(form.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  FillList(form.ContactList());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QStringList rows = Rows();
  EXPECT_TRUE(rows.contains(QStringLiteral("  Петя с элеватора"))) << rows.join('|').toStdString();
  EXPECT_TRUE(rows.contains(QStringLiteral("  Сидоров")));
  EXPECT_TRUE(rows.contains(QStringLiteral("Трейдеры Ростова")));
  EXPECT_TRUE(rows.contains(QStringLiteral("  Коваленко")));
  EXPECT_FALSE(rows.join('|').contains(QStringLiteral("Я")));
  form.UpdateOwnStatus();
  EXPECT_EQ(form.findChild<QToolButton *>(QStringLiteral("spbStatus"))->text(), QStringLiteral("Не в Сети"));
}

TEST(FormContactStatus, CaptionsAndColoursFollowThePresenceIndex) {
  const std::pair<int, const char *> cases[] = {{0, "Не в Сети"}, {1, "В Сети"},         {2, "Не в Сети"},
                                                {3, "Отошел"},    {4, "Отошел надолго"}, {5, "Не беспокоить"}};
  for (const auto &[index, caption] : cases) {
    EXPECT_EQ(StatusButtonCaption(index), QString::fromUtf8(caption)) << index;
    EXPECT_EQ(StatusButtonIsRed(index), index == 0 || index == 2) << index;
  }
}

TEST_F(FormContact, MainMenuFromTheButtonAndFromTheTrayShowsTheirOwnItems) {
  TFormContact &form = Make();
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
  // Windows that this build does not have yet: present, not offered.
  for (const char *later : {"MINewContact", "MIParams", "MIAbout"}) EXPECT_FALSE(Enabled(later)) << later;
  // The copies of the "Открыть" menu carry the source's name, where it opened and the count.
  const QList<QAction *> open = form.FindMenuItem(QStringLiteral("MIMainOpen"))->menu()->actions();
  ASSERT_FALSE(open.isEmpty());
  EXPECT_TRUE(open.first()->objectName().contains(QRegularExpression(QStringLiteral("Main_\\d+$"))))
      << open.first()->objectName().toStdString();

  form.PopupMenuMainPopup(false);
  EXPECT_TRUE(Shown("MIContacts2"));
  EXPECT_FALSE(Shown("MISearchContacts"));
  EXPECT_TRUE(Shown("MIStatus"));
  QStringList statuses;
  for (QAction *copy : form.FindMenuItem(QStringLiteral("MIStatus"))->menu()->actions())
    if (!copy->isSeparator() && copy->isVisible()) statuses << copy->text();
  EXPECT_EQ(statuses, QStringList({"В Сети", "Не в сети", "Отошел", "Отошел надолго", "Не беспокоить"}));
  EXPECT_TRUE(form.FindMenuItem(QStringLiteral("MIStatus"))->menu()->actions().first()->objectName().contains(
      QStringLiteral("Tray_")));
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
  for (const char *later : {"MIOpenBoard", "miShowSipPhone", "miMyNotepad"}) {
    EXPECT_TRUE(Shown(later)) << later;
    EXPECT_FALSE(Enabled(later)) << later;
  }
  form.PopupMenuOpenPopup(false);
  EXPECT_TRUE(Shown("MIContacts"));
}

TEST_F(FormContact, ButtonOpensTheMainMenuAboveItWithTheButtonsItems) {
  TFormContact &form = Make();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto *button = form.findChild<QToolButton *>(QStringLiteral("BMenu"));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  QMenu *menu = form.PopupMenuMain();
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 3000));
  EXPECT_TRUE(Shown("MISearchContacts"));
  EXPECT_FALSE(Shown("MIContacts2"));
  EXPECT_LE(menu->geometry().bottom(), button->mapToGlobal(QPoint(0, 0)).y());
  menu->hide();
}

TEST_F(FormContact, ContextMenuOfAUserAndOfAGroup) {
  TFormContact &form = Make();
  FillList(form.ContactList());
  TContactTreeView *tree = form.ContactsTree();
  const auto focus = [&](const TBaseContact *entry) {
    tree->setCurrentIndex(tree->Nodes()->IndexOf(tree->GetNode(entry)));
  };
  focus(form.ContactList().FindUser(kPetrov));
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

// The road from the contact list to a conversation.
TEST_F(FormContact, EnterOnAUserOpensHisChatWindowAndOnAGroupNone) {
  TFormContact &form = Make();
  FillList(form.ContactList());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  TContactTreeView *tree = form.ContactsTree();
  const auto rowOf = [&](const TBaseContact *entry) { return tree->Nodes()->IndexOf(tree->GetNode(entry)); };
  const auto chatsWith = [] {
    QList<std::int32_t> ids;
    for (QWidget *top : QApplication::topLevelWidgets())
      if (auto *chat = dynamic_cast<TFormMsg *>(top); chat && chat->isVisible() && chat->CurrentContact())
        ids << chat->CurrentContact()->ID();
    return ids;
  };

  tree->setCurrentIndex(rowOf(form.ContactList().FindGroupByName(QStringLiteral("Трейдеры Ростова"))));
  QTest::keyClick(tree, Qt::Key_Return);
  EXPECT_TRUE(chatsWith().isEmpty()) << "a group has no chat";

  tree->setCurrentIndex(rowOf(form.ContactList().FindUser(kSidorov)));
  QTest::keyClick(tree, Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return chatsWith() == QList<std::int32_t>{kSidorov}; }, 5000));
}

TEST(FormContactPlacement, DefaultIsSixtyPercentHighCentredAtTheRightEdge) {
  EXPECT_EQ(ContactDefaultPlacement(QRect(0, 0, 1600, 1000), 176), QRect(1424, 200, 176, 600));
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
  form_.reset();
  TFormContact &again = Make();
  EXPECT_FALSE(again.IsShown());
  again.LoadWindowSettings();
  EXPECT_TRUE(again.IsShown());
  EXPECT_EQ(again.geometry(), QRect(100, 120, 190, 420));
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
    TIniFileHolder ini;
    ini->SetBool(QStringLiteral("ContactFormVisibility"), true);
    ini->SetBool(QStringLiteral("ChDontShowFormAtStart"), true);
    ini->SetBool(QStringLiteral("ContactFormOnTop"), false);
    ini->SetBool(QStringLiteral("ContactMinimizeBtn"), true);
    ini->SetBool(QStringLiteral("ChMenuByOneClick"), true);
  }
  TFormContact &form = Make();
  form.LoadWindowSettings();
  EXPECT_FALSE(form.IsShown());
  EXPECT_FALSE(form.IsStayOnTop());
  EXPECT_TRUE(form.MinimizeButton());
  EXPECT_TRUE(form.MenuByOneClick());
}

TEST_F(FormContact, ShowAndHideAnswerZeroAndTheOtherCommandsOneOnceTheirWindowExists) {
  TFormContact &form = Make();
  TFormContactMessages &table = form.Messages();
  const auto send = [&](std::uint32_t msg, std::int32_t wParam = 0) {
    TInstanceMessage message;
    message.Msg = msg;
    message.WParam = wParam;
    return table.Dispatch(message);
  };
  EXPECT_EQ(send(UM_SHOWCONTACTS), 0);
  EXPECT_TRUE(form.IsShown());
  EXPECT_EQ(send(UM_HIDECONTACTS), 0);
  EXPECT_FALSE(form.IsShown());
  EXPECT_EQ(send(UM_RUNSIGNIN), 1);
  EXPECT_EQ(signIns_, 1);
  EXPECT_EQ(send(UM_OPENFORUM, 7), 1);
  // The event log, options, About box, notepad and support mail come with their windows.
  for (std::uint32_t later : {UM_SHOWEVENTLOG, UM_SHOWOPTIONS, UM_SHOWABOUT, UM_SHOWNOTEPAD, UM_SENDSUPPORTMAIL})
    EXPECT_EQ(send(later), 0) << later;
  int page = -1, argument = -1;
  table.OnShowOptions = [&](int p, std::int32_t a) { page = p, argument = a; };
  TInstanceMessage options;
  options.Msg = UM_SHOWOPTIONS;
  options.WParam = 0x1201;
  options.LParam = 16;
  EXPECT_EQ(table.Dispatch(options), 1);
  EXPECT_EQ(page, 1);
  EXPECT_EQ(argument, 16);
  EXPECT_EQ(send(4321), 0);
}

TEST(FormContactMessages, PlatformQueryFindsAnyPartOfTheListWhateverTheCase) {
  TFormContactMessages table;
  table.PlatformList = [] { return TFormContact::GetPlatformList(); };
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
  EXPECT_TRUE(form.IsShown());
  ASSERT_TRUE(QTest::qWaitFor([&] { return terminated_ == 1; }, 3000));
  EXPECT_EQ(closeAlls_, QList<bool>({false}));
  // The close-all's own close of the window only hides it.
  form.close();
  EXPECT_FALSE(form.IsShown());
  EXPECT_EQ(closeAlls_.size(), 1);
}

TEST_F(FormContact, ExitRunsTheCloseAllAndEndsOnlyWhenItSucceeded) {
  TFormContact &form = Make();
  closeAllResult_ = false;
  form.OnMenuItemClick(form.FindMenuItem(QStringLiteral("MIExit")));
  EXPECT_EQ(terminated_, 0);
  closeAllResult_ = true;
  form.OnMenuItemClick(form.FindMenuItem(QStringLiteral("MIExit")));
  EXPECT_EQ(terminated_, 1);
  EXPECT_EQ(closeAlls_, QList<bool>({false, false}));
}

}  // namespace
