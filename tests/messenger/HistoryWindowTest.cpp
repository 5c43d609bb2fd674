// The history window offscreen: its pages, its tab placement through the tab menu and
// the settings file, and its closing.
#include "messenger/UnitHistory.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitNembCClient.h"
#include "controls/UnitResImages.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"
#include "core/base/UnitDbBridges.h"
#include "core/widgets/UnitHelpHandler.h"
#include "core/widgets/UnitProgressDisplay.h"
#include "messenger/UnitControlComments.h"
#include "messenger/UnitControlNotepad.h"
#include "messenger/UnitFrameViewMsg.h"
#include "messenger/UnitUserHistoryDatabase.h"
#include "tests/messenger/HistoryDbFixture.h"

#include <QAction>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

// Runs the history window offscreen, with its settings file and history database in a temporary
// user folder. The tests build the window on the stack, take it through its pages, tab placements,
// settings and sign-in, and look at the state it shows. Signing in closes the window, so a test
// that needs the message view opens the database first and shows the page afterwards. Closing only
// hides the window. Shared services such as the user catalog, the help system and the images are
// set up before the window and released after it.
class HistoryWindow : public UserFolderTest {};

TEST_F(HistoryWindow, HasItsTwoPagesAndNamesTheActiveOneInItsCaption) {
  TFormHistory form;
  EXPECT_EQ(form.size(), QSize(812, 606));
  EXPECT_EQ(form.minimumSize(), QSize(500, 500));
  ASSERT_EQ(form.PageControl->count(), 2);
  EXPECT_EQ(form.PageControl->tabText(TFormHistory::kMsgPage), QStringLiteral("Сообщения"));
  EXPECT_EQ(form.PageControl->tabText(TFormHistory::kNoticePage), QStringLiteral("Форумы"));
  EXPECT_FALSE(form.PageControl->tabIcon(TFormHistory::kMsgPage).isNull());
  EXPECT_FALSE(form.PageControl->tabIcon(TFormHistory::kNoticePage).isNull());
  EXPECT_EQ(form.PageControl->font().pixelSize(), 12);

  form.ShowForumsPage(0, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Ворсилон - Форумы"));
  QTest::mouseClick(form.PageControl->tabBar(), Qt::LeftButton, {},
                    form.PageControl->tabBar()->tabRect(TFormHistory::kMsgPage).center());
  EXPECT_EQ(form.PageControl->currentIndex(), TFormHistory::kMsgPage);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Ворсилон - Сообщения"));

  // The window lives on the stack, so closing may hide it but must not delete it.
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  form.ShowMessagesPage(nullptr, false, QString());
  EXPECT_TRUE(form.isVisible()) << "closing only hid it";
}

// F1 on either page opens that page's topic of the main help.
TEST_F(HistoryWindow, EachPageNamesItsHelpTopic) {
  AcquireHelpSystem();
  // Declared before the window and so destroyed after it, which keeps the help system alive for as
  // long as the form.
  struct TRelease {
    ~TRelease() { ReleaseHelpSystem(); }
  } release;
  TFormHistory form;
  form.ShowForumsPage(0, nullptr);
  EXPECT_TRUE(HelpSystem()
                  ->PagePath(FindHelpContext(form.tabNotice))
                  .endsWith(QStringLiteral("/007_Forum_connection.htm")));
  form.ShowMessagesPage(nullptr, false, QString());
  EXPECT_TRUE(HelpSystem()
                  ->PagePath(FindHelpContext(form.tabMsg))
                  .endsWith(QStringLiteral("/005_Text_mesage.htm")));
}

// Tabs at the sides are painted by the window: the tab's face shows the button colour
// where the style would draw its own frame.
TEST_F(HistoryWindow, TheTabMenuPlacesTheTabsAndOwnerDrawsThemAtTheSides) {
  TFormHistory form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTabBar *tabs = form.PageControl->tabBar();
  // The menu opens on the release of the right button, so no press is sent.
  QTest::mouseRelease(tabs, Qt::RightButton, {}, tabs->tabRect(1).center());
  ASSERT_TRUE(form.PMenuTabs->isVisible());
  EXPECT_TRUE(form.NtpTop->isChecked());
  form.PMenuTabs->hide();

  struct Case {
    QAction *item;
    int position;
    QTabWidget::TabPosition qt;
    bool ownerDraw;
  };
  // With Top last, the tabs stand at the right by then and the choice really has to move them. The
  // numbers are the ones kept under HistTabPosition, where 3 is read back as tpRight.
  for (const Case &c : {Case{form.NtpLeft, 2, QTabWidget::West, true},
                        Case{form.NtpBottom, 1, QTabWidget::South, false},
                        Case{form.NtpRight, 3, QTabWidget::East, true},
                        Case{form.NtpTop, 0, QTabWidget::North, false}}) {
    SCOPED_TRACE(c.position);
    c.item->trigger();
    EXPECT_EQ(form.GetTabPosition(), c.position);
    EXPECT_EQ(form.PageControl->tabPosition(), c.qt);
    EXPECT_EQ(form.OwnerDrawTabs(), c.ownerDraw);
    if (c.ownerDraw) {
      const QImage painted = tabs->grab().toImage();
      // The rectangle is in tab bar coordinates and the picture is of the tab bar, so its corner
      // serves directly as a pixel position.
      const QRect r = tabs->tabRect(0);
      EXPECT_GT(r.height(), r.width()) << "upright tabs";
      EXPECT_EQ(painted.pixelColor(r.topLeft() + QPoint(1, 1)), tabs->palette().button().color());
    }
    // The signal stands in for opening the menu, so the check marks are examined as they would be
    // when it appears.
    emit form.PMenuTabs->aboutToShow();
    EXPECT_TRUE(c.item->isChecked());
  }
}

TEST_F(HistoryWindow, TabPositionAndViewFlagsComeFromTheSettingsFile) {
  {
    // The holder is gone before the window loads the file. The key names, odd spelling included,
    // must match those LoadSettings reads.
    TIniFileHolder ini;
    ini->SetInteger(QStringLiteral("HistTabPosition"), 3);
    ini->SetBool(QStringLiteral("ShowStstusBar"), false);
    ini->SetBool(QStringLiteral("DefaultSortDirectionIsDescended"), true);
    ini->SetBool(QStringLiteral("ShowElipsisInView"), true);
  }
  TFormHistory form;
  form.LoadSettings();
  EXPECT_EQ(form.GetTabPosition(), TFormHistory::tpRight);
  EXPECT_TRUE(form.OwnerDrawTabs());
  EXPECT_TRUE(form.StatusBar->isHidden());
  EXPECT_TRUE(form.SortDescending());
  EXPECT_TRUE(form.ShowEllipsis());

  // The way back: the 3 in the file is replaced by tpBottom, which is 1, so neither the old value
  // nor the fallback -1 can pass.
  form.SetTabPosition(TFormHistory::tpBottom);
  form.SaveSettings();
  TIniFileHolder ini;
  EXPECT_EQ(ini->GetInteger(QStringLiteral("HistTabPosition"), -1), TFormHistory::tpBottom);
}

TEST_F(HistoryWindow, OwnsTheDatabaseItOpensAtSignIn) {
  TFormHistory form;
  EXPECT_FALSE(form.Database().Bridge().IsOpen()) << "no user signed in yet";
  form.show();
  // The id must be 45001, since the fixture made the folder of that name. No history file is put
  // there beforehand, so opening has to succeed without one.
  ASSERT_TRUE(form.OpenUserDatabase(45001));
  EXPECT_FALSE(form.isVisible()) << "a new user's sign-in closes the window";
  EXPECT_EQ(form.Database().Bridge().FileName(), HistoryFile());
  EXPECT_TRUE(form.Database().Bridge().IsOpen());
}

TEST_F(HistoryWindow, HandsTheUserDatabaseToTheNotesAtEverySignIn) {
  TFormHistory form;
  EXPECT_EQ(ControlNotepad(), &form.Notepad());
  ASSERT_TRUE(form.OpenUserDatabase(45001));
  TADOSimpleBridge &bridge = form.Database().Bridge();
  EXPECT_EQ(form.Notepad().Bridge(), &bridge);
  EXPECT_EQ(form.Notepad().Comments().Database(), &bridge);
  ASSERT_TRUE(form.Notepad().CreateNote(0, 0));
  // The same bridge object opened again (the next sign-in) loads the notes anew.
  ASSERT_TRUE(form.OpenUserDatabase(45001));
  ASSERT_EQ(form.Notepad().Notes().Count(), 1);
  EXPECT_EQ(form.Notepad().Notes().GetNote(0)->Name(), QStringLiteral("Новая заметка 1"));
}

// The recent and favourite elements of the window's pickers come back in the next run;
// closing the window switches its message view off until it shows again.
TEST_F(HistoryWindow, KeepsItsPickersElementsAndClosingSwitchesItsViewOff) {
  TBaseCatalogClient catalogs;
  auto *users = dynamic_cast<TCatalogUsers *>(catalogs.GetOrCreateCatalog(cidUsers));
  ASSERT_NE(users, nullptr);
  users->AddElement(7001, QStringLiteral("Петров"), 0,
                    QStringLiteral("<lastname>Петров</lastname>"));
  users->AddElement(7002, QStringLiteral("Сидоров"), 0,
                    QStringLiteral("<lastname>Сидоров</lastname>"));
  SetUsersCatalog(users);
  // The guard is declared after the catalogs and before the forms, so on leaving the forms go
  // first, then the global pointer is cleared, then the catalogs die.
  TScopeExit unset([] { SetUsersCatalog(nullptr); });
  {
    // This window is destroyed before the next one loads, so the elements can only come from the
    // settings file. Different users in the two lists would reveal a mix-up.
    TFormHistory form;
    form.ElementContainer()->AddRecent(users->GetUser(7001));
    form.ElementContainer()->AddFavorite(users->GetUser(7002));
    form.SaveSettings();
  }
  TFormHistory form;
  form.LoadSettings();
  TBaseCatContainer *elements = form.ElementContainer();
  ASSERT_EQ(elements->Recent().Count(), 1);
  EXPECT_EQ(elements->Recent().GetItem(0), users->GetUser(7001));
  ASSERT_EQ(elements->Favorites().Count(), 1);
  EXPECT_EQ(elements->Favorites().GetItem(0), users->GetUser(7002));

  ASSERT_TRUE(form.OpenUserDatabase(45001));
  form.ShowMessagesPage(nullptr, false, QString());
  ASSERT_NE(form.MessageView(), nullptr);
  ASSERT_TRUE(form.MessageView()->IsActive());
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.MessageView()->IsActive());
  form.ShowWindow();
  EXPECT_TRUE(form.MessageView()->IsActive()) << "the messages page is shown again";
}

// The pickers of its pages (the author of the messages and of the notices) show the pick
// and search buttons' pictures, not two blank buttons.
TEST_F(HistoryWindow, ItsPickersButtonsHaveTheirPictures) {
  AcquireResourceImages();
  // Runs after the form is destroyed, so the image list outlives the window that uses it.
  TScopeExit release([] { ReleaseResourceImages(); });
  TFormHistory form;
  TBaseCatContainer *elements = form.ElementContainer();
  ASSERT_NE(GetResImageList(), nullptr);
  EXPECT_EQ(elements->Images(), GetResImageList());
  // The same negative index on both sides would pass the comparison below, so it is ruled out
  // first.
  EXPECT_GE(elements->PickImageIndex, 0);
  EXPECT_EQ(elements->PickImageIndex, GetResImageIndex(QStringLiteral("BTN_CATVIEW"), 2));
  EXPECT_EQ(elements->SearchImageIndex, GetResImageIndex(QStringLiteral("BTN_CATVIEW"), 1));
}

}  // namespace
