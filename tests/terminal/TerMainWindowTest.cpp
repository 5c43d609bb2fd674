// The market terminal's window offscreen, on a loopback message service: hosted on the
// program's services and stand-alone on its own, its sign-in at every user change and the
// feed that fills its request windows, the request windows through the window bar and the
// Window menu, its placement across a restart and the rights banner; the request grids in
// its request windows, their captions, the saved window set across a restart and a window
// that goes with its request windows open or its first sign-in failed.
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gmock/gmock.h>

#include "catalogs/UnitBaseCatView.h"
#include "catalogs/UnitCaseTabs.h"
#include "catalogs/UnitFrameCatalog.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitRegContainer.h"
#include "controls/UnitFontScale.h"
#include "core/SDK/IniFiles.h"
#include "core/UnitOvantHandler.h"
#include "terminal/UnitTerminalWindowsFile.h"
#include "terminal/widgets/UnitBuySaleView.h"
#include "terminal/widgets/UnitFormChild.h"
#include "terminal/widgets/UnitFormRestoreTerminalWindows.h"
#include "terminal/widgets/UnitFormTerMain.h"
#include "terminal/widgets/UnitFrameViewRequests.h"
#include "terminal/widgets/UnitRequestRows.h"
#include "terminal/widgets/UnitTerminalKindUi.h"
#include "terminal/widgets/UnitTerminalServices.h"
#include "terminal/widgets/UnitViewArea.h"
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

TFrameViewRequests *FrameOf(QMdiSubWindow *window) {
  return window ? qobject_cast<TFrameViewRequests *>(window->widget()) : nullptr;
}

constexpr int kCommentWidth = 150;

// The market's terminal with one grid column, the request's comment, given to every view
// that registers as a kind gives its columns.
class WindowTerminal : public TarskTerminal {
 public:
  void RegisterView(TTerminalView *view) override {
    TBaseTerminal::RegisterView(view);
    view->SetupColumns({{QStringLiteral("Комментарий"), QString(), kCommentWidth}}, 0, false);
  }
  QString GetCellText(const TBaseRequest *request, int) const override { return request->Comment; }
};

// The comments of the sale grid's rows, in their order.
QStringList SaleComments(const TFrameViewRequests &frame) {
  QStringList comments;
  const QAbstractItemModel *model = frame.SaleTree()->model();
  for (int row = 0; model && row < model->rowCount(); ++row)
    comments << model->index(row, 0).data().toString();
  return comments;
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
      auto terminal = std::make_unique<WindowTerminal>();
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
  EXPECT_TRUE(QFile::exists(TTerminalOptions::UserFolderOf(dir.path(), kUser) +
                            QStringLiteral("tarskter.dat")));
  // A user without saved windows gets the posted requests, in the request grids.
  ASSERT_EQ(window->ChildCount(), 1);
  TFrameViewRequests *frame = FrameOf(Active());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(window->CurrentFrame(), frame);
  EXPECT_EQ(frame->WindowKind(), 1);
  ASSERT_TRUE(PumpUntil([&] { return window->Terminal().IsSubscribed(); }))
      << peer.Failures().toStdString();

  // What the board pushes reaches the open request window.
  peer.Push({1, 7, kStranger, kTypeWord, kStart + 7, 3650 * kDay,
             PostedBody(window->Terminal(),
                        FullContent(kStranger, QStringLiteral("Пшеница с элеватора")))});
  ASSERT_TRUE(PumpUntil([&] { return SaleComments(*frame).size() == 1; }));
  EXPECT_EQ(SaleComments(*frame), QStringList{QStringLiteral("Пшеница с элеватора")});
  // The kind's width is the design font's, grown like the program's other sizes.
  EXPECT_EQ(frame->SaleTree()->header()->sectionSize(0),
            ScaledPixels(kCommentWidth, frame->SaleTree()));

  // Another user: his own database, the first user's windows gone, a window of his own.
  QPointer<QMdiSubWindow> first = Active();
  registration.SetActiveTrader(Trader(kColleague));
  EXPECT_EQ(window->Terminal().UserId(), kColleague);
  EXPECT_TRUE(QFile::exists(TTerminalOptions::UserFolderOf(dir.path(), kColleague) + QStringLiteral("tarskter.dat")));
  EXPECT_TRUE(first.isNull());
  ASSERT_EQ(window->ChildCount(), 1);
  ASSERT_NE(FrameOf(Active()), nullptr);
  EXPECT_TRUE(SaleComments(*FrameOf(Active())).isEmpty());

  // Back to the first user: what the board sent him was stored and is shown again.
  registration.SetActiveTrader(Trader(kUser));
  ASSERT_NE(FrameOf(Active()), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return SaleComments(*FrameOf(Active())).size() == 1; }));
  EXPECT_EQ(SaleComments(*FrameOf(Active())), QStringList{QStringLiteral("Пшеница с элеватора")});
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

// A window opened after the others were cascaded over the whole area is seen whole, not
// left below them with its title bar only.
TEST_F(TerminalWindow, ANewWindowOpensInsideTheAreaOverCascadedOnes) {
  registration.SetActiveTrader(nullptr);  // the demo user: his own requests open at once
  MakeHosted();
  window->show();
  ASSERT_NE(Active(), nullptr);
  Active()->showNormal();
  window->OpenChildWindow(1);
  window->OpenChildWindow(2);
  window->MdiArea()->cascadeSubWindows();
  for (int n = 0; n < 6; ++n) {
    SCOPED_TRACE(n);
    TFormChild *added = window->OpenChildWindow(1);
    QApplication::processEvents();
    EXPECT_TRUE(window->MdiArea()->viewport()->rect().contains(added->geometry()))
        << added->geometry().x() << "," << added->geometry().y() << " in "
        << window->MdiArea()->viewport()->width() << "x" << window->MdiArea()->viewport()->height();
  }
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

TEST_F(TerminalWindow, EachFrameCaptionsItsOwnRequestWindowAndAGivenCaptionStays) {
  registration.SetActiveTrader(nullptr);  // the demo user: an own-requests window
  MakeHosted();
  QMdiSubWindow *own = Active();
  ASSERT_NE(FrameOf(own), nullptr);
  // Not maximised: the main window's title is its own, without the child's.
  own->showNormal();
  const QString title = window->windowTitle();
  EXPECT_EQ(title, window->Terminal().Options().Title);
  TFormChild *posted = window->OpenChildWindow(1);
  FrameOf(posted)->ArrowDown()->click();
  EXPECT_EQ(posted->windowTitle(), QStringLiteral("Выставленные заявки на продажу"));
  EXPECT_EQ(posted->MenuItem()->text(), posted->windowTitle());
  EXPECT_EQ(own->windowTitle(), QStringLiteral("Собственные заявки"));
  EXPECT_EQ(window->windowTitle(), title);

  // A caption a window comes back with outlives the terminal's refreshes, until the user
  // changes what the caption tells.
  TFormChild *named = window->OpenChildWindow(1, QStringLiteral("Пшеница юга"), std::nullopt,
                                              std::nullopt, {QStringLiteral("ViewType=vtBuy")});
  EXPECT_EQ(FrameOf(named)->ShownSides(), kSidesBuy);
  EXPECT_EQ(named->windowTitle(), QStringLiteral("Пшеница юга"));
  window->Terminal().RefreshViews();
  EXPECT_EQ(named->windowTitle(), QStringLiteral("Пшеница юга"));
  FrameOf(named)->ArrowUp()->click();
  EXPECT_EQ(named->windowTitle(), QStringLiteral("Выставленные заявки"));
  EXPECT_EQ(window->windowTitle(), title);
}

TEST_F(TerminalWindow, ClosingEverythingKeepsTheRequestWindowsAndTheNextSignInBringsThemBack) {
  registration.SetActiveTrader(Trader(kUser));
  MakeHosted();
  ASSERT_EQ(window->ChildCount(), 1);  // no saved windows yet: the posted requests
  Active()->showNormal();
  TFormChild *own = window->OpenChildWindow(0, QString(), QSize(420, 310), QPoint(30, 20));
  FrameOf(own)->ArrowDown()->click();
  // What the view keeps of itself (sides, sorting, the kind's filters) comes back whole.
  QStringList ownState;
  FrameOf(own)->View().SaveState(ownState);
  ASSERT_FALSE(ownState.isEmpty());
  TFormChild *archive = window->OpenChildWindow(2, QString(), QSize(400, 300), QPoint(60, 40));
  archive->showMinimized();
  window->MdiArea()->setActiveSubWindow(own);
  SendAppEvent(evQueryCloseAll, 0, 0);
  const QString file = TerminalWindowsFileName(window->Terminal().Options());
  ASSERT_TRUE(QFile::exists(file));
  EXPECT_EQ(ReadTerminalWindowsFile(file).size(), 3u);

  // The program starts again with the user signed in: he is asked, and opens all three.
  window.reset();
  MakeHosted();
  auto *dialog = window->findChild<TFormRestoreTerminalWindows *>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(window->ChildCount(), 0);
  EXPECT_EQ(dialog->WTree()->topLevelItemCount(), 3);
  dialog->findChild<QPushButton *>(QStringLiteral("bOpen"))->click();
  ASSERT_EQ(window->ChildCount(), 3);
  std::vector<QMdiSubWindow *> windows;
  for (int i = 0; i < window->WindowBar()->Count(); ++i)
    windows.push_back(window->WindowBar()->GetWindow(i));
  std::vector<int> kinds;
  for (QMdiSubWindow *w : windows) kinds.push_back(FrameOf(w) ? FrameOf(w)->WindowKind() : -1);
  EXPECT_EQ(kinds, (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(windows[1]->windowTitle(), QStringLiteral("Собственные заявки на продажу"));
  EXPECT_EQ(FrameOf(windows[1])->ShownSides(), kSidesSale);
  QStringList restoredState;
  FrameOf(windows[1])->View().SaveState(restoredState);
  EXPECT_EQ(restoredState, ownState);
  EXPECT_EQ(static_cast<TFormChild *>(windows[1])->NormalGeometry(), QRect(30, 20, 420, 310));
  EXPECT_EQ(static_cast<TFormChild *>(windows[2])->NormalGeometry(), QRect(60, 40, 400, 300));
  EXPECT_TRUE(windows[2]->isMinimized());
  // The window that was active is again, in the state new windows take.
  EXPECT_EQ(window->CurrentFrame(), FrameOf(windows[1]));
  EXPECT_TRUE(windows[1]->isMaximized());
}

TEST_F(TerminalWindow, AWindowThatGoesFreesWhatWorksOnItsTerminalBeforeTheTerminal) {
  registration.SetActiveTrader(Trader(kUser));
  MakeHosted();
  window->OpenChildWindow(0);
  window->OpenChildWindow(2);
  SendAppEvent(evQueryCloseAll, 0, 0);
  // Another user and back: the restore question stays open as the window goes.
  registration.SetActiveTrader(Trader(kColleague));
  registration.SetActiveTrader(Trader(kUser));
  ASSERT_NE(window->findChild<TFormRestoreTerminalWindows *>(), nullptr);
  window->OpenChildWindow(1);
  const QPointer<TFrameViewRequests> frame = window->CurrentFrame();
  ASSERT_FALSE(frame.isNull());
  // A window the user closed waits for the event loop to be freed.
  TFormChild *closed = window->OpenChildWindow(2);
  const QPointer<TFrameViewRequests> closedFrame = FrameOf(closed);
  closed->close();
  ASSERT_FALSE(closedFrame.isNull());
  window.reset();
  EXPECT_TRUE(frame.isNull());
  EXPECT_TRUE(closedFrame.isNull());
}

TEST_F(TerminalWindow, AFirstSignInThatCannotOpenTheDatabaseClosesTheWindowAndItsHandlerGoes) {
  // The user's folder cannot be made: a file has its name.
  QString folder = TTerminalOptions::UserFolderOf(dir.path(), kUser);
  if (folder.endsWith(u'/')) folder.chop(1);
  QFile blocker(folder);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // Signed in before the window registers, and signed in after.
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "signed in before" : "signed in after");
    registration.SetActiveTrader(nullptr);
    registration.ClearTraderSet();
    messages.clear();
    if (before) registration.SetActiveTrader(Trader(kUser));
    int closedCalls = 0;
    auto *made = new TFormTerMain(QStringLiteral("tarsk"), registration, directory.client, online,
                                  Factory());
    const QPointer<TFormTerMain> alive(made);
    made->OnShowMessage = [this](const QString &, const QString &text) { messages << text; };
    made->OnTerminalClosed = [&closedCalls](TFormTerMain *) { ++closedCalls; };
    made->RegisterSignIn();
    if (!before) registration.SetActiveTrader(Trader(kUser));
    EXPECT_EQ(closedCalls, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().endsWith(QStringLiteral("Приложение закрывается.")))
        << messages.last().toStdString();
    // A later user change reaches no freed window.
    registration.SetActiveTrader(Trader(kColleague));
    registration.SetActiveTrader(nullptr);
  }
}

TEST(TerminalServices, RequestCountTextAgreesWithTheNumber) {
  const std::pair<int, const char *> cases[] = {
      {1, "заявку"},     {2, "2 заявки"},   {5, "5 заявок"},    {11, "11 заявок"}, {12, "12 заявок"},
      {21, "21 заявку"}, {22, "22 заявки"}, {101, "101 заявку"}, {111, "111 заявок"}, {0, "0 заявок"}};
  for (const auto &[count, text] : cases) EXPECT_EQ(RequestCountText(count), QString::fromUtf8(text)) << count;
}

}  // namespace
