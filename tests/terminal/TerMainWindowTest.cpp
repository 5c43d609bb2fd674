// The market terminal's window offscreen, on a loopback message service: hosted on the
// program's services and stand-alone on its own, its sign-in at every user change and the
// feed that fills its request windows, the request windows through the window bar and the
// Window menu, its placement across a restart and the rights banner.
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

#include <gmock/gmock.h>

#include "catalogs/UnitBaseCatView.h"
#include "catalogs/UnitCaseTabs.h"
#include "catalogs/UnitFrameCatalog.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitRegContainer.h"
#include "core/SDK/IniFiles.h"
#include "core/UnitOvantHandler.h"
#include "terminal/widgets/UnitFormChild.h"
#include "terminal/widgets/UnitFormTerMain.h"
#include "terminal/widgets/UnitRequestListFrame.h"
#include "terminal/widgets/UnitTerminalKindUi.h"
#include "terminal/widgets/UnitTerminalServices.h"
#include "terminal/widgets/UnitWindowBar.h"
#include "tests/messenger/MessagePeer.h"
#include "tests/terminal/TarskFixture.h"

namespace {

const QByteArray kPassword = "secret";
constexpr std::int32_t kTypeWord = (kBoard << 8) | 8;

std::unique_ptr<TTrader> Trader(std::int32_t id, const QString &rights = QStringLiteral("tarsk[30]")) {
  auto trader = std::make_unique<TTrader>(id, QByteArray(), QStringLiteral("trader%1").arg(id));
  trader->Rights = rights;
  return trader;
}

TRequestListFrame *FrameOf(QMdiSubWindow *window) {
  return window ? qobject_cast<TRequestListFrame *>(window->widget()) : nullptr;
}

class TerminalWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    AddMarket(directory);
  }
  void TearDown() override { window.reset(); }

  // Grain-market terminals in the test's data folder, their feed real.
  TFormTerMain::TTerminalFactory Factory() {
    return [this](const QString &) {
      auto terminal = std::make_unique<TarskTerminal>();
      terminal->RealLoader = true;
      terminal->Options().SetDataFolder(dir.path());
      terminal->Options().KindWord = QStringLiteral("tarsk");
      return terminal;
    };
  }
  void MakeHosted() {
    window = std::make_unique<TFormTerMain>(QStringLiteral("tarsk"), registration, directory.client,
                                            online, Factory());
    window->OnShowMessage = [this](const QString &, const QString &text) { messages << text; };
    window->RegisterSignIn();
  }
  QString ProfileOf(std::int32_t user) const {
    return TTerminalOptions::UserFolderOf(dir.path(), user) + QStringLiteral("profile.ini");
  }
  QMdiSubWindow *Active() const { return window->MdiArea()->activeSubWindow(); }
  QStringList MenuCaptions() const {
    QStringList captions;
    // The child windows' items, after the menu's own commands.
    for (QAction *item : window->WindowMenu()->actions())
      if (!item->isSeparator() && item->objectName().isEmpty()) captions << item->text();
    return captions;
  }

  QTemporaryDir dir;
  TestDirectory directory;
  TRegContainer registration{[this](std::int32_t id) { return directory.User(id); }};
  TOnlineClient online;
  std::int32_t confirmations = 0;  // the peer thread's
  MessagePeer peer{kUser, kPassword, [this](PeerSecureSession &s, const PeerClientUnit &u) {
                     if (u.Command == cmdGetInfoN || u.Command == cmdGetInfoT) {
                       s.Send(PeerUnits::Ok());
                       return;
                     }
                     AnswerPlainUnit(s, u, kStart + 100, confirmations);
                   }};
  QStringList messages;
  std::unique_ptr<TFormTerMain> window;
};

TEST_F(TerminalWindow, HostedSignsInAtEveryUserChangeAndItsFeedFillsTheRequestWindow) {
  ASSERT_TRUE(SignInAt(online, dir, peer.Port(), kUser, kPassword)) << peer.Failures().toStdString();
  MakeHosted();
  EXPECT_TRUE(window->Hosted());
  // Nobody signed in yet: the window waits hidden.
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->Terminal().UserId(), 0);

  registration.SetActiveTrader(Trader(kUser));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->Terminal().UserId(), kUser);
  EXPECT_TRUE(QFile::exists(TTerminalOptions::UserFolderOf(dir.path(), kUser) + QStringLiteral("tarskter.dat")));
  ASSERT_EQ(window->ChildCount(), 1);
  TRequestListFrame *frame = FrameOf(Active());
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return window->Terminal().IsSubscribed(); })) << peer.Failures().toStdString();

  // What the board pushes reaches the open request window.
  peer.Push({1, 7, kStranger, kTypeWord, kStart + 7, 3650 * kDay,
             PostedBody(window->Terminal(), FullContent(kStranger, QStringLiteral("Пшеница с элеватора")))});
  ASSERT_TRUE(PumpUntil([&] { return frame->RowCount() == 1; }));
  EXPECT_THAT(frame->RowText(0).toStdString(), ::testing::HasSubstr("Пшеница с элеватора"));

  // Another user: his own database, the first user's windows gone, a window of his own.
  QPointer<QMdiSubWindow> first = Active();
  registration.SetActiveTrader(Trader(kColleague));
  EXPECT_EQ(window->Terminal().UserId(), kColleague);
  EXPECT_TRUE(QFile::exists(TTerminalOptions::UserFolderOf(dir.path(), kColleague) + QStringLiteral("tarskter.dat")));
  EXPECT_TRUE(first.isNull());
  ASSERT_EQ(window->ChildCount(), 1);
  ASSERT_NE(FrameOf(Active()), nullptr);
  EXPECT_EQ(FrameOf(Active())->RowCount(), 0);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(TerminalWindow, StandAloneConnectsOnItsOwnAndStartsTheFeed) {
  TFormTerMain::TStandAloneSettings settings;
  settings.Port = peer.Port();
  settings.KeyPinsFile = dir.filePath(QStringLiteral("pins.ini"));
  settings.PasswordOf = [](const TTrader &) { return QString::fromLatin1(kPassword); };
  window = std::make_unique<TFormTerMain>(settings, Factory());
  EXPECT_FALSE(window->Hosted());
  EXPECT_EQ(window->KindName(), QStringLiteral("unknown"));
  EXPECT_NE(&window->Online(), &online);
  window->Online().Intervals.StartSubscribersMs = 10;

  window->Registration().SetActiveTrader(Trader(kUser));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->Terminal().UserId(), kUser);
  ASSERT_TRUE(PumpUntil([&] { return window->Online().IsOnline(); })) << peer.Failures().toStdString();
  EXPECT_EQ(window->Online().UserId(), kUser);
  EXPECT_TRUE(PumpUntil([&] { return window->Terminal().IsSubscribed(); }));
  EXPECT_EQ(window->ChildCount(), 1);
}

TEST_F(TerminalWindow, RequestWindowsOpenAndCloseThroughTheWindowBarAndTheWindowMenu) {
  registration.SetActiveTrader(nullptr);  // the demo user, before the terminal is opened
  MakeHosted();
  ASSERT_EQ(window->Terminal().UserId(), TBaseTerminal::kDemoUserId);
  ASSERT_EQ(window->ChildCount(), 1);
  // The only window opens maximised; a window without a size gets the bar's.
  EXPECT_TRUE(Active()->isMaximized());
  Active()->showNormal();
  TFormChild *posted = window->OpenChildWindow(1);
  TFormChild *archive = window->OpenChildWindow(2);
  EXPECT_EQ(archive->size(), QSize(400, 300));
  EXPECT_EQ(window->ChildCount(), 3);
  EXPECT_EQ(MenuCaptions(), (QStringList{QStringLiteral("Собственные заявки"),
                                         QStringLiteral("Выставленные заявки"),
                                         QStringLiteral("Архив заявок")}));

  // A new caption reaches the menu item and the bar's button at once.
  posted->setWindowTitle(QStringLiteral("Пшеница - Выставленные заявки"));
  EXPECT_EQ(posted->MenuItem()->text(), QStringLiteral("Пшеница - Выставленные заявки"));
  ASSERT_NE(window->WindowBar()->FindButton(posted), nullptr);
  EXPECT_EQ(window->WindowBar()->FindButton(posted)->Caption(), QStringLiteral("Пшеница - Выставленные заявки"));

  // Minimised while the bar shows, it leaves the area; its menu item brings it back.
  posted->showMinimized();
  ASSERT_TRUE(PumpUntil([&] { return posted->isHidden(); }));
  posted->MenuItem()->trigger();
  EXPECT_TRUE(posted->isVisible());
  EXPECT_FALSE(posted->isMinimized());
  EXPECT_EQ(Active(), posted);

  // Closed through the bar's menu: its button and its menu item go with it.
  TWindowButton *button = window->WindowBar()->FindButton(archive);
  ASSERT_NE(button, nullptr);
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(button, &event);
  ASSERT_TRUE(PumpUntil([&] { return window->WindowBar()->WindowMenu()->isVisible(); }));
  window->WindowBar()->WindowMenu()->findChild<QAction *>(QStringLiteral("misbClose"))->trigger();
  window->WindowBar()->WindowMenu()->hide();
  EXPECT_TRUE(PumpUntil([&] { return window->ChildCount() == 2; }));
  EXPECT_EQ(MenuCaptions().size(), 2);

  window->CloseAllChildren();
  EXPECT_EQ(window->ChildCount(), 0);
  EXPECT_TRUE(MenuCaptions().isEmpty());
  EXPECT_TRUE(window->MdiArea()->subWindowList().isEmpty());
}

TEST_F(TerminalWindow, PlacementIsKeptAcrossARestart) {
  registration.SetActiveTrader(Trader(kUser));
  MakeHosted();  // signed in at once: somebody is already
  ASSERT_TRUE(window->isVisible());
  window->setGeometry(QRect(120, 130, 800, 600));
  ASSERT_TRUE(PumpUntil([&] { return window->geometry() == QRect(120, 130, 800, 600); }));
  window.reset();
  {
    TIniFile ini(ProfileOf(kUser));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("TARSK_MAINFORM"), QStringLiteral("Left"), -1), 120);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("TARSK_MAINFORM"), QStringLiteral("Width"), -1), 800);
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("TARSK_MAINFORM"), QStringLiteral("maximazed"), true));
    // Keys holding their defaults are left out.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("TARSK_MAIN"), QStringLiteral("ChildMaximized")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("TARSK_MAIN"), QStringLiteral("ShowTerCapt")));
  }

  MakeHosted();
  EXPECT_EQ(window->geometry(), QRect(120, 130, 800, 600));
  // Minimised from the maximised state, it comes back maximised next time.
  window->showMaximized();
  window->showMinimized();
  ASSERT_TRUE(PumpUntil([&] { return window->isMinimized(); }));
  window.reset();
  EXPECT_TRUE(TIniFile(ProfileOf(kUser)).ReadBool(QStringLiteral("TARSK_MAINFORM"), QStringLiteral("maximazed"), false));
  MakeHosted();
  EXPECT_TRUE(window->isMaximized());
}

TEST_F(TerminalWindow, RightsBannerShowsTheRightAndHoldsBackTheRequestCommands) {
  registration.SetActiveTrader(Trader(kUser));
  MakeHosted();
  auto *submit = window->findChild<QAction *>(QStringLiteral("tbNew"));
  ASSERT_NE(submit, nullptr);
  struct Case {
    const char *rights;  // nullptr: nobody signed in
    int state;
    const char *banner;
  };
  const Case cases[] = {
      {"tarsk[30]", kRightsFull, ""},
      {"tarsk[20]", kRightsLimited, "Пользователь ограничен в правах"},
      {"tarsk[10]view", kRightsBlocked, "Пользователь заблокирован"},
      {"view", kRightsBlocked, "Пользователь заблокирован"},
      {"tarsk[30]", kRightsFull, ""},
      {nullptr, kRightsLimited, "Пользователь ограничен в правах"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rights ? c.rights : "nobody");
    if (c.rights) {
      registration.ActiveTrader()->Rights = QString::fromLatin1(c.rights);
      SendAppEvent(evRightsChanged, 0, 0);
    } else {
      registration.SetActiveTrader(nullptr);
    }
    EXPECT_EQ(window->RightsState(), c.state);
    EXPECT_EQ(window->RightsBanner()->isVisible(), c.state != kRightsFull);
    if (c.state != kRightsFull) {
      EXPECT_EQ(window->RightsBanner()->text(), QString::fromUtf8(c.banner));
    }
    EXPECT_EQ(submit->isEnabled(), c.state == kRightsFull);
    EXPECT_EQ(window->RequestCommandsAllowed(), c.state == kRightsFull);
    for (const char *name : {"tbModify", "tbDelete", "tbBack"}) {
      if (c.state != kRightsFull) {
        EXPECT_FALSE(window->findChild<QAction *>(QLatin1String(name))->isEnabled()) << name;
      }
    }
  }
}

TEST_F(TerminalWindow, ContactWindowRepliesHelpAndTheCalculatorAreToldInADialog) {
  MakeHosted();
  // No program around: nobody to send to.
  window->SendToContactWindow(UM_TER_SHOWEVENTLOG, 0, 0);
  // The plain terminal names no help file; a named one that is missing is named.
  window->ShowHelp(nullptr, nullptr);
  window->Terminal().Options().HelpFile = QStringLiteral("Help/NoSuchTerminal.chm");
  window->ShowHelp(nullptr, nullptr);
  // The calculator is a program with arguments, never a shell line.
  window->Terminal().Options().CalculatorCaption = QStringLiteral("Калькулятор");
  window->Terminal().Options().CalculatorProgram = dir.filePath(QStringLiteral("no-calculator; touch hacked"));
  window->RunCalculator(QStringLiteral("1 2"));
  EXPECT_EQ(messages, (QStringList{QStringLiteral("Ворсилон не найден"), QStringLiteral("Файл справки не установлен"),
                                   QStringLiteral("Файл справки \"Help/NoSuchTerminal.chm\" не найден"),
                                   QStringLiteral("Калькулятор \"%1\" не установлен")
                                       .arg(dir.filePath(QStringLiteral("no-calculator; touch hacked")))}));
  EXPECT_FALSE(QFile::exists(QStringLiteral("hacked")));
}

TEST_F(TerminalWindow, CatalogTabHoldsTheDirectoryPageOfTheTerminalsTabs) {
  registration.SetActiveTrader(Trader(kUser));
  MakeHosted();
  TTerminalReferenceTab products;
  products.Caption = QStringLiteral("Товары");
  products.KeyName = QStringLiteral("Products");
  products.Catalogs = {cidTarskProducts};
  products.EnabledCatalogs = {cidTarskProducts};
  products.MainCatalogId = cidTarskProducts;
  window->Terminal().ReferenceTabs() = {products, products};
  QTabWidget pages;
  window->AddCatalogTab(&pages);
  ASSERT_EQ(pages.count(), 1);
  EXPECT_EQ(pages.tabText(0), window->Terminal().Options().Title);
  EXPECT_EQ(pages.widget(0), window->CatalogSheet());
  auto *frame = pages.widget(0)->findChild<TFrameCatalog *>();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->objectName().startsWith(QStringLiteral("FrameCatalog")));
  EXPECT_EQ(frame->CaseTabs(), &window->CaseTabs());
  ASSERT_EQ(window->CaseTabs().Count(), 2);
  EXPECT_EQ(window->CaseTabs().GetTab(0)->KeyName, QStringLiteral("Products"));
  EXPECT_TRUE(window->CaseTabs().GetTab(1)->Catalogs.Contains(cidTarskProducts));
  // The directory window going takes the page with it.
  window->AddCatalogTab(nullptr);
  EXPECT_EQ(window->CatalogSheet(), nullptr);
}

TEST(TerminalServices, RequestCountTextAgreesWithTheNumber) {
  const std::pair<int, const char *> cases[] = {
      {1, "заявку"},     {2, "2 заявки"},   {5, "5 заявок"},    {11, "11 заявок"}, {12, "12 заявок"},
      {21, "21 заявку"}, {22, "22 заявки"}, {101, "101 заявку"}, {111, "111 заявок"}, {0, "0 заявок"}};
  for (const auto &[count, text] : cases) EXPECT_EQ(RequestCountText(count), QString::fromUtf8(text)) << count;
}

}  // namespace
