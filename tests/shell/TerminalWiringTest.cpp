// The market terminal in the program: the main form's own start-up makes the contact
// window, whose "Открыть" item opens the grain market's terminal once and brings it up
// afterwards, with the program's services and the board dialect's reader; its database
// goes through the program's check, which repairs a damaged file when the user agrees,
// and a terminal whose database cannot be opened closes alone; its statistics key shows
// the counts of active requests in the program's comment window, and its "Информация"
// items follow the links the settings catalog defines for the market.
#include "shell/UnitOvantForm.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogViewer.h"
#include "catalogs/UnitFormCatalogue.h"
#include "connection/UnitRegContainer.h"
#include "controls/UnitShellLinks.h"
#include "controls/UnitWTButtons.h"
#include "controls/UnitWTRichView.h"
#include "core/UnitErrorGuard.h"
#include "core/widgets/UnitHelpHandler.h"
#include "forums/widgets/UnitFormComment.h"
#include "shell/UnitFormAbout.h"
#include "shell/UnitFormContact.h"
#include "shell/UnitOvantFormMessages.h"
#include "shell/UnitTerminalWiring.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitBaseRequest.h"
#include "terminal/UnitTerminalBridge.h"
#include "terminal/UnitTerminalOptions.h"
#include "terminal/widgets/UnitFormTerMain.h"
#include "terminal/widgets/UnitFrameViewRequests.h"
#include "terminal/widgets/UnitTerminalCommands.h"
#include "tests/catalogs/CatalogChanges.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTreeView>

namespace {

// Starts a whole TOvantForm on a temporary folder and reaches the terminal by the contact window's
// menu, as a user would. SetUp makes the form, signs in no trader, and then puts recording
// callbacks in place of the wiring's messages and questions; Open triggers the menu item and asks
// the wiring for the window. A test steers the database check by what it leaves on the disk before
// Open and by agree_, the answer given to the repair question. The wiring is fetched once the form
// exists, and the callbacks must be set before the first Open, which may already ask.
class TerminalWiring : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    TOvantFormOptions options;
    options.DataFolder = dir_.path() + QStringLiteral("/data/");
    options.IniFileName = dir_.path() + QStringLiteral("/data/ovant-center.ini");
    options.ShowError = [this](const QString &text) { errors_ << text; };
    options.OnTerminate = [this] { ++terminated_; };
    form_ = std::make_unique<TOvantForm>(&messages_, std::move(options));
    // A form that failed its own start still exists as an object, so this is asked before anything
    // else is taken from it; the collected errors tell why.
    ASSERT_TRUE(form_->EventListenerExists()) << errors_.join('\n').toStdString();
    form_->RegContainer()->SetActiveTrader(nullptr);  // the demo user: the contact window
    ASSERT_NE(form_->ContactWindow(), nullptr);
    wiring_ = GetTerminalWiring();
    ASSERT_NE(wiring_, nullptr);
    wiring_->DatabaseUi.ShowError = [this](const QString &text) { told_ << text; };
    wiring_->DatabaseUi.AskYesNo = [this](const QString &text) {
      asked_ << text;
      return agree_;
    };
  }
  // Reset here and not left to the fixture's destructor: the lists and the counter its callbacks
  // write to are declared after form_ and would be destroyed before it.
  void TearDown() override { form_.reset(); }

  QString DatabaseFile() const { return dir_.path() + QStringLiteral("/data/DemoUser/tarskter.dat"); }
  void Damage() {
    // The file is laid down before the terminal has run, so its folder may not exist yet.
    QDir().mkpath(QFileInfo(DatabaseFile()).absolutePath());
    QFile file(DatabaseFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Filler that is no database, so that the check on opening finds the file damaged.
    file.write(QByteArray(8192, 'x'));
  }
  // The settings catalog's item of the market's information links, as the service's
  // change records bring it.
  void DefineInfoLinks(CatalogMessageBuilder::Op op, const QString &values, std::int32_t number) {
    // The element number 40 stays the same in each call, so a later Update changes the item that
    // the Insert made. The callers count the record number up from 1.
    const CatalogMessageBuilder record = CatalogMessageBuilder().Element(
        op, cidSettings, 40, QStringLiteral("Информация"),
        QStringLiteral("<OVANT_SETTINGS_TYPE>TARSK_INFO_MENUITEMS</OVANT_SETTINGS_TYPE>") + values);
    ReceiveCatalogChanges(*form_->CatalogClient(), record, number);
  }
  TFormTerMain *Open() {
    QAction *item = form_->ContactWindow()->FindMenuItem(QStringLiteral("miTerTarsk"));
    // ASSERT macros return without a value and cannot be used in a function that returns one,
    // hence the expectation followed by an explicit return.
    EXPECT_NE(item, nullptr);
    if (!item) return nullptr;
    EXPECT_TRUE(item->isVisible());
    item->trigger();
    // Null when the terminal could not open its database and closed again; the tests of damaged
    // files rely on that.
    return wiring_->Find(QStringLiteral("tarsk"));
  }

  QTemporaryDir dir_;
  // Declared before form_, which keeps a pointer to it, and so destroyed after it.
  TOvantFormMessages messages_;
  std::unique_ptr<TOvantForm> form_;
  TTerminalWiring *wiring_ = nullptr;
  QStringList errors_, told_, asked_;
  // Read at the moment the question is asked, so a test may change it between two openings.
  bool agree_ = true;
  // Counts requests to end the whole program; it has to stay 0 when just a terminal closes.
  int terminated_ = 0;
};

TEST_F(TerminalWiring, ContactMenuOpensOneTerminalPerKindSignedInWithTheProgramsServices) {
  QAction *item = form_->ContactWindow()->FindMenuItem(QStringLiteral("miTerTarsk"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), QString::fromUtf8(kTarskTerminalTitle));
  TFormTerMain *window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->Hosted());
  EXPECT_TRUE(window->isVisible());
  // Addresses are compared, here and below, to show that the terminal shares the program's own
  // objects and has no copies.
  EXPECT_EQ(&window->Online(), form_->OnlineClient());
  EXPECT_EQ(&window->Registration(), form_->RegContainer());
  EXPECT_EQ(window->Terminal().UserId(), TBaseTerminal::kDemoUserId);
  EXPECT_NE(window->Terminal().BoardXml.Get(), nullptr);
  EXPECT_EQ(window->Terminal().CatalogClient(), form_->CatalogClient());
  // The demo user's database lies in the program's data folder.
  EXPECT_TRUE(QFile::exists(DatabaseFile()));
  EXPECT_EQ(window->ChildCount(), 1);
  EXPECT_TRUE(told_.isEmpty()) << told_.join('\n').toStdString();
  // Its bottom row carries the contact window's "Открыть" menu.
  const auto openButtons = [window] {
    // Searched afresh at each call, so that the last check of this test would notice a second
    // button added when the window is brought up again.
    return window->findChild<QWidget *>(QStringLiteral("PanelBarBottom"))
        ->findChildren<TWTButton *>(QStringLiteral("bOpenTerminals"));
  };
  ASSERT_EQ(openButtons().size(), 1);
  EXPECT_TRUE(openButtons().first()->isVisible());
  QMenu *menu = form_->ContactWindow()->PopupMenuOpen();
  openButtons().first()->Click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
  menu->close();

  // Closed, it only hides; the menu brings the same window back.
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(Open(), window);
  EXPECT_TRUE(window->isVisible());
  // Opening by the kind's name leads to the same window as the menu item does.
  EXPECT_EQ(OpenTerminal(QStringLiteral("tarsk")), window);
  EXPECT_EQ(openButtons().size(), 1) << "brought up, the window keeps its one button";
}

// The terminal's "Справочник" opens the directory window on a page of the market's
// catalogs, which the window carries from then on.
TEST_F(TerminalWiring, CatalogCommandOpensTheDirectoryOnTheMarketsPage) {
  TFormTerMain *window = Open();
  ASSERT_NE(window, nullptr);
  TCatalogViewer *viewer = form_->ContactWindow()->CatalogViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(window->CatalogSheet(), nullptr) << "no directory window yet";
  window->Commands().Item(QStringLiteral("sbOpenCatalog"))->trigger();
  TFormCatalogue *directory = viewer->Form();
  ASSERT_NE(directory, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return directory->isVisible(); }, 5000));
  ASSERT_NE(window->CatalogSheet(), nullptr);
  QTabWidget *pages = directory->Pages();
  // indexOf gives -1 for a widget that is not among the pages, which the next line rules out
  // before the index is used.
  const int page = pages->indexOf(window->CatalogSheet());
  ASSERT_GE(page, 0);
  EXPECT_EQ(pages->tabText(page), window->Terminal().Options().Title);
  EXPECT_EQ(pages->currentIndex(), page);
}

// The terminal's About is the program's box with the terminal's title, logo and version.
TEST_F(TerminalWiring, AboutShowsTheProgramsBoxWithTheTerminalsTitleAndLogo) {
  TFormTerMain *window = Open();
  ASSERT_NE(window, nullptr);
  window->Commands().Item(QStringLiteral("miAbout"))->trigger();
  TFormAbout *about = GetAboutForm();
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->isVisible());
  EXPECT_EQ(about->windowTitle(), QStringLiteral("О программе - Ворсилон Терминал"));
  EXPECT_EQ(about->PictureName(), QStringLiteral("JPG_LOGO"));
  QLabel *logo = about->findChild<QLabel *>(QStringLiteral("ImageAbout"));
  ASSERT_NE(logo, nullptr);
  EXPECT_FALSE(logo->pixmap().isNull());
  // Just the start is compared, as the version follows it and changes from build to build.
  EXPECT_TRUE(about->Label("lAppNameWithVer")->text().startsWith(QStringLiteral("Терминал ")))
      << about->Label("lAppNameWithVer")->text().toStdString();
  about->close();
}

TEST_F(TerminalWiring, DamagedDatabaseIsRepairedWhenTheUserAgreesAndHeIsTold) {
  // Must come before Open, since the file is checked while the terminal opens.
  Damage();
  TFormTerMain *window = Open();
  ASSERT_EQ(asked_.size(), 1);
  EXPECT_TRUE(asked_[0].endsWith(QStringLiteral("База данных терминала повреждена. Пробовать отремонтировать?")))
      << asked_[0].toStdString();
  ASSERT_NE(window, nullptr);
  ASSERT_FALSE(told_.isEmpty());
  EXPECT_TRUE(told_.last().startsWith(QStringLiteral(
      "Отремонтировать не удалось. Все выставленные заявки будут восстановлены автоматически, Архив заявок утерян")))
      << told_.last().toStdString();
  // A failed repair does not stop the opening: the terminal comes up with a database that is open,
  // and what was lost is told in the message above.
  ASSERT_NE(window->Terminal().Bridge(), nullptr);
  EXPECT_TRUE(window->Terminal().Bridge()->IsOpen());
  EXPECT_EQ(window->ChildCount(), 1);
  EXPECT_EQ(terminated_, 0);
}

TEST_F(TerminalWiring, DatabaseThatCannotBeOpenedClosesThatTerminalAlone) {
  struct Case {
    const char *name;
    std::function<void()> prepare;
    const char *told;  // the start of the last message; empty: only logged
  };
  const Case cases[] = {
      {"repair refused", [this] { agree_ = false; Damage(); }, ""},
      {"folder cannot be made",
       [this] {
         QDir().mkpath(dir_.path() + QStringLiteral("/data"));
         // A plain file under the folder's name keeps the folder from being made.
         QFile blocker(dir_.path() + QStringLiteral("/data/DemoUser"));
         ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
       },
       "Нет возможности создать папку"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A round may leave either a folder or a plain file under this name, and each needs its own
    // kind of removal; the call for the wrong kind just fails.
    QDir(dir_.path() + QStringLiteral("/data/DemoUser")).removeRecursively();
    QFile::remove(dir_.path() + QStringLiteral("/data/DemoUser"));
    told_.clear();
    c.prepare();
    // QPointer turns null if the window is deleted, where a plain pointer would be left dangling.
    QPointer<TFormTerMain> window = Open();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(wiring_->Find(QStringLiteral("tarsk")), nullptr);
    // The refused repair has no expected text, so its messages are not looked at.
    if (*c.told) {
      ASSERT_FALSE(told_.isEmpty());
      EXPECT_TRUE(told_.last().startsWith(QString::fromUtf8(c.told))) << told_.last().toStdString();
      EXPECT_TRUE(told_.last().endsWith(QStringLiteral("Приложение закрывается.")));
    }
    // The program goes on: its contact window is there and nothing ended the run.
    EXPECT_NE(form_->ContactWindow(), nullptr);
    EXPECT_EQ(terminated_, 0);
  }
  // Once the cause is gone, the menu opens a new terminal.
  QFile::remove(dir_.path() + QStringLiteral("/data/DemoUser"));
  QDir(dir_.path() + QStringLiteral("/data/DemoUser")).removeRecursively();
  // The first case set this to false and nothing has set it back since.
  agree_ = true;
  QPointer<TFormTerMain> again = Open();
  ASSERT_FALSE(again.isNull());
  EXPECT_TRUE(again->isVisible());
}

TEST_F(TerminalWiring, StatisticsKeyOverARequestWindowShowsTheActiveRequestsInTheCommentWindow) {
  TFormTerMain *window = Open();
  ASSERT_NE(window, nullptr);
  TBaseTerminal &terminal = window->Terminal();
  const std::int32_t now = std::int32_t(QDateTime::currentSecsSinceEpoch());
  // Puts a request straight into the terminal's database. ServerId is the same throughout, so the
  // number has to differ from call to call to keep the requests apart.
  auto store = [&terminal](std::int32_t number, std::int32_t sender, std::int32_t status,
                           std::int32_t date) {
    std::unique_ptr<TBaseRequest> request = terminal.NewUnownedRequest();
    request->ServerId = 1;
    request->Number = number;
    request->SenderId = sender;
    request->Date = date;
    // Thirty days in seconds, so that the requests dated four days back have not run out.
    request->Lifetime = 30 * 86400;
    request->SetStatus(status);
    return terminal.Bridge()->StoreRequest(*request);
  };
  // Three active requests follow from these: one of today and two of four days ago. Sender 70001
  // has two of them and 70002 has one, which gives the lines checked below: today 1 from one
  // participant, in total 3 from two.
  ASSERT_TRUE(store(1, 70001, rsActive, now));
  ASSERT_TRUE(store(2, 70001, rsActive, now - 4 * 86400));
  ASSERT_TRUE(store(3, 70002, rsActive, now - 4 * 86400));
  ASSERT_TRUE(store(4, 70002, rsDeleted, now));  // not active: not counted

  // The key works from the request window that has the focus, not only from the frame.
  window->ShowAndActivate();
  // A widget gets the keyboard focus only in the active window, so the key press has to wait for
  // this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  auto *frame = qobject_cast<TFrameViewRequests *>(window->MdiArea()->activeSubWindow()->widget());
  ASSERT_NE(frame, nullptr);
  // Takes whichever of the two trees is on view, since a hidden one cannot get the focus.
  QWidget *grid = frame->BuyTree()->isVisible() ? frame->BuyTree() : frame->SaleTree();
  grid->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([grid] { return grid->hasFocus(); }));
  QTest::keyClick(grid, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);

  TFormComment *comment = FormCommentInstance();
  ASSERT_NE(comment, nullptr);
  EXPECT_TRUE(comment->isVisible());
  EXPECT_EQ(comment->windowTitle(), QStringLiteral("Статистика"));
  const QString text = comment->View()->toPlainText();
  for (const char *line : {"Активных заявок:", "Сегодня\t1", "Всего\t3",
                           "Сегодня 1 участников:", "Всего 2 участников:", "70001\t2", "70002\t1"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << " in " << text.toStdString();
  // Markup left in the plain text would mean that it was put in without being read as BBCode.
  EXPECT_FALSE(text.contains(QStringLiteral("[b]"))) << "the text is shown as BBCode";

  // Pressed again it shows the counts of now, in the same window.
  ASSERT_TRUE(store(5, 70002, rsActive, now));
  // The request just stored is active and brings the total from 3 to 4; the key goes to the same
  // grid as before.
  QTest::keyClick(grid, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(FormCommentInstance(), comment);
  EXPECT_TRUE(comment->View()->toPlainText().contains(QStringLiteral("Всего\t4")));
  comment->close();
}

// Each item as "caption", nested ones indented under their parent.
QStringList LinkTree(const QMenu *menu, int depth = 0) {
  QStringList lines;
  // A missing menu counts as one without items, so a comparison fails with an empty list and does
  // not crash.
  for (QAction *item : menu ? menu->actions() : QList<QAction *>()) {
    lines << QString(depth * 2, QLatin1Char(' ')) + item->text();
    // An item's own line comes before those of its submenu, and each level adds two blanks, so the
    // list shows both order and nesting.
    if (item->menu()) lines << LinkTree(item->menu(), depth + 1);
  }
  return lines;
}

TEST_F(TerminalWiring, InformationItemsShowTheLinksTheSettingsDefineAndFollowEveryChange) {
  QStringList opened;
  // Takes the place of the real opener, so that a followed link is written down and no browser or
  // mail program starts.
  SetShellLinkActions({[&opened](const QString &url) { opened << url; }, {}});
  // Tied to the scope, because an ASSERT that fails leaves the test early and the replaced opener
  // refers to a local list.
  const TScopeExit restoreOpener([] { SetShellLinkActions({}); });
  TFormTerMain *window = Open();
  ASSERT_NE(window, nullptr);
  QAction *bar = window->Commands().Item(QStringLiteral("pMainInfo"));
  QAction *popup = window->Commands().Item(QStringLiteral("miInfoLink"));
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(window->menuBar()->actions().contains(bar));
  EXPECT_TRUE(window->RequestPopupMenu()->actions().contains(popup));
  EXPECT_FALSE(bar->isVisible()) << "no definition, no menu";
  EXPECT_FALSE(popup->isVisible());

  // Count_menuitems goes with the last index, not with the number of captions: 2 stands here
  // beside caption_0 to caption_2, and 1 further down beside two captions. level_1 puts the second
  // item under the first, while items without a level stay at the top.
  DefineInfoLinks(
      CatalogMessageBuilder::Insert,
      QStringLiteral("<Count_menuitems>2</Count_menuitems>"
                     "<caption_0>Рынок</caption_0>"
                     "<caption_1>Мои заявки</caption_1><level_1>1</level_1>"
                     "<url_place_1>http://127.0.0.1:8080/my?u=__ID__&again=__ID__</url_place_1>"
                     "<caption_2>Поддержка</caption_2>"
                     "<url_place_2>mailto:desk@example.org</url_place_2>"),
      1);
  const QStringList tree{QStringLiteral("Рынок"), QStringLiteral("  Мои заявки"),
                         QStringLiteral("Поддержка")};
  for (QAction *item : {bar, popup}) {
    EXPECT_TRUE(item->isVisible()) << item->objectName().toStdString();
    EXPECT_EQ(LinkTree(item->menu()), tree) << item->objectName().toStdString();
  }
  // The lines below index into the nested menus directly, so a missing level has to end the test
  // here.
  ASSERT_TRUE(bar->menu() && !bar->menu()->actions().isEmpty() &&
              bar->menu()->actions()[0]->menu());
  bar->menu()->actions()[0]->menu()->actions()[0]->trigger();
  popup->menu()->actions()[1]->trigger();
  // __ID__ is filled in at both places of the address, with 10000 as the id while no trader is
  // signed in; the mail link has no such mark and passes unchanged.
  EXPECT_EQ(opened, (QStringList{QStringLiteral("http://127.0.0.1:8080/my?u=10000&again=10000"),
                                 QStringLiteral("mailto:desk@example.org")}))
      << opened.join(' ').toStdString();
  // The id is the one signed in when the link is followed.
  form_->RegContainer()->SetActiveTrader(
      std::make_unique<TTrader>(70001, QByteArray(), QStringLiteral("trader")));
  // The open window takes over the new trader without being opened again.
  ASSERT_EQ(window->Terminal().UserId(), 70001);
  opened.clear();
  popup->menu()->actions()[0]->menu()->actions()[0]->trigger();
  EXPECT_EQ(opened, QStringList{QStringLiteral("http://127.0.0.1:8080/my?u=70001&again=70001")});

  // A changed definition replaces the items; one of no items hides both.
  DefineInfoLinks(CatalogMessageBuilder::Update,
                  QStringLiteral("<Count_menuitems>1</Count_menuitems><caption_0>Цены</caption_0>"
                                 "<caption_1>Новости</caption_1>"),
                  2);
  // Without a level both items now stand at the top. The two actions found at the start are still
  // the ones in use, but their menu is asked for anew, since a change may replace it.
  EXPECT_EQ(LinkTree(bar->menu()),
            (QStringList{QStringLiteral("Цены"), QStringLiteral("Новости")}));
  EXPECT_EQ(LinkTree(popup->menu()), LinkTree(bar->menu()));
  // A count of 0 without captions is the definition of no items.
  DefineInfoLinks(CatalogMessageBuilder::Update,
                  QStringLiteral("<Count_menuitems>0</Count_menuitems>"), 3);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(popup->isVisible());
}

// The grain terminal's help: the window's topics for no control, its request journal, a
// check box and anything else are pages of its help beside the program.
TEST_F(TerminalWiring, GrainTerminalsHelpShowsItsPagesBesideTheProgram) {
  ASSERT_NE(HelpSystem(), nullptr);
  // Help pages are looked for relative to this folder, and they lie beside the program, not beside
  // the test.
  HelpSystem()->SetBaseFolder(QFileInfo(QStringLiteral(OVANT_PROGRAM)).absolutePath());
  TFormTerMain *window = Open();
  ASSERT_NE(window, nullptr);
  QStringList told;
  // Collects what the window would tell the user; the list has to be empty at the end, and
  // explains a viewer that did not come up.
  window->OnShowMessage = [&told](const QString &, const QString &text) { told << text; };
  auto *journal = window->findChild<QAbstractItemView *>();
  ASSERT_NE(journal, nullptr);
  // Made a child of the window so that the help can place it. It is destroyed when the test body
  // ends, before TearDown removes the window, so the parent does not delete it a second time.
  QCheckBox box(window);
  const struct {
    QObject *control, *object;
    const char *page;
  } cases[] = {{nullptr, nullptr, "About Vorsilon.htm"},
               {window, journal, "Claim Journal.htm"},
               {window, &box, "Claim Filter Switch.htm"},
               {window, window, "index.htm"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.page);
    window->ShowHelp(c.control, c.object);
    QTextBrowser *viewer = HelpSystem()->Viewer();
    ASSERT_NE(viewer, nullptr) << told.join('\n').toStdString();
    EXPECT_TRUE(viewer->source().toLocalFile().endsWith(QStringLiteral("/Help/TARSKTerminal/") +
                                                        QLatin1String(c.page)))
        << viewer->source().toString().toStdString();
    // The address alone would not show that the page was loaded; a page that is not found leaves
    // no text.
    EXPECT_FALSE(viewer->toPlainText().trimmed().isEmpty());
    viewer->close();
  }
  EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

}  // namespace
