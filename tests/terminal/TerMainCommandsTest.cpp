// The market terminal's window with its commands, offscreen and signed in on a loopback
// message service: the menu bar, tool bar and pop-up menu the commands fill, a request
// command enabled by a focused own request and run against the service, the rights banner
// holding the request commands back, the export of the current view to a file read back,
// a filter set stored from a request window and shown in the library window, and the
// market's own filters in its request windows, stored and reopened.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatCaptionPanel.h"
#include "catalogs/UnitCatPanel.h"
#include "catalogs/UnitCatTree.h"
#include "catalogs/UnitComboFilter.h"
#include "catalogs/UnitFrameCatalog.h"
#include "catalogs/UnitFrameMultiFilter.h"
#include "catalogs/UnitGroupOfFilters.h"
#include "catalogs/UnitMultiFilter.h"
#include "catalogs/UnitPopupTreeView.h"
#include "catalogs/UnitSearchFilter.h"
#include "catalogs/UnitSpinFilter.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitRegContainer.h"
#include "controls/UnitDropBox.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitWTCheckBox.h"
#include "controls/UnitWTSpeedButton.h"
#include "controls/UnitWTSpinEdit.h"
#include "terminal/UnitLibraryFilters.h"
#include "terminal/UnitTarskCatalogs.h"
#include "terminal/UnitTarskTerminal.h"
#include "terminal/widgets/UnitBuySaleView.h"
#include "terminal/widgets/UnitFormChild.h"
#include "terminal/widgets/UnitFormDialog.h"
#include "terminal/widgets/UnitFormNotMDI.h"
#include "terminal/widgets/UnitFormTerMain.h"
#include "terminal/widgets/UnitFrameLibrary.h"
#include "terminal/widgets/UnitFrameViewRequests.h"
#include "terminal/widgets/UnitRequestRows.h"
#include "terminal/widgets/UnitTerMainCommands.h"
#include "terminal/widgets/UnitTerminalCommands.h"
#include "terminal/widgets/UnitViewArea.h"
#include "terminal/widgets/UnitWindowBar.h"
#include "tests/messenger/MessagePeer.h"
#include "tests/terminal/TarskFixture.h"

namespace {

const QByteArray kPassword = "secret";
// The board number sits above the low byte of the word. BoardService compares a received unit's
// type word with this one, so bodies of another board or another type are answered without being
// counted.
constexpr std::int32_t kTypeWord = (kBoard << 8) | 8;

// A grain-market terminal whose grids have a number, an author and a comment column, given
// to every request view at registration as a kind does.
class ColumnTerminal : public TarskTerminal {
 public:
  // The base class takes the view in first and the columns are set afterwards. The order of the
  // captions fixes the column numbers that GetCellText switches on, so a column added here needs a
  // case there.
  void RegisterView(TTerminalView *view) override {
    TBaseTerminal::RegisterView(view);
    std::vector<TRequestColumnDef> columns;
    for (const char *caption : {"Номер", "Автор", "Комментарий"})
      columns.push_back({QString::fromUtf8(caption), QString(), 80, false, true});
    view->SetupColumns(columns, 0, false);
  }
  QString GetCellText(const TBaseRequest *request, int column) const override {
    switch (column) {
      case 0:
        return request->GetNumberText();
      case 1:
        // A request whose sender the directory does not know may carry no author, and its cell is
        // then empty.
        return request->Author ? request->Author->GetCaption() : QString();
      case 2:
        return request->Comment;
      default:
        return {};
    }
  }
};

// The board's bodies the service received, confirmed as it confirms them.
class BoardService {
 public:
  void Answer(PeerSecureSession &s, const PeerClientUnit &u) {
    // The lock is held over the answer as well as the count, since number_ belongs to the shared
    // state. Bodies() therefore waits while a unit is being answered.
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the answer goes out: once the client sees its confirmation, the body is
    // already in the count.
    if (u.Command == cmdSNemb && u.Sent.TypeWord == kTypeWord) ++bodies_;
    AnswerPlainUnit(s, u, kStart, number_);
  }
  int Bodies() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bodies_;
  }

 private:
  std::mutex mutex_;  // guards both
  int bodies_ = 0;
  std::int32_t number_ = 9000;
};

// The rights text has the form "tarsk[30]", a word with a level in brackets. The rights test
// rewrites it in place to move the user between full, limited and blocked.
std::unique_ptr<TTrader> Trader(std::int32_t id, const QString &rights) {
  auto trader = std::make_unique<TTrader>(id, QByteArray(), QStringLiteral("trader%1").arg(id));
  trader->Rights = rights;
  return trader;
}

// The workbook as openpyxl reads it: its sheets with their names and rows.
QJsonArray ReadBack(const QString &fileName) {
  QProcess reader;
  // The script prints the workbook as JSON: an array of sheets, each an object with a "name" and
  // its "rows" of cells. Cell types survive, so a test can tell a number from a text.
  reader.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(OVANT_TEST_DATA_DIR "/read_xlsx.py"), fileName});
  // A reader that does not start, runs longer than a minute or exits with an error is reported
  // with its error output. The empty array returned then stops the callers at their check of the
  // sheet count.
  if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
    ADD_FAILURE() << reader.readAllStandardError().toStdString();
    return {};
  }
  return QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
}

// The tests drive the real window object through its named commands. Whatever would need a person
// or another program is replaced by hooks: messages go to told, questions to asked with answer as
// the reply, and files to open to opened.
class TerMainCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    AddMarket(directory);
    // Signing in goes through the loopback peer and has to succeed before the window is built,
    // because RegisterSignIn below takes the user over from the connection.
    ASSERT_TRUE(SignInAt(online, dir, peer.Port(), kUser, kPassword))
        << peer.Failures().toStdString();
    // The active trader is set before the window exists, so its first evaluation of the rights
    // already finds the full level.
    registration.SetActiveTrader(Trader(kUser, QStringLiteral("tarsk[30]")));
    // The terminal is made through a callback to the virtual MakeTerminal. SetUp runs after the
    // fixture is fully constructed, so a derived fixture's override is the one called.
    window =
        std::make_unique<TFormTerMain>(QStringLiteral("tarsk"), registration, directory.client,
                                       online, [this](const QString &) { return MakeTerminal(); });
    window->OnShowMessage = [this](const QString &, const QString &text) { told << text; };
    window->RegisterSignIn();
    ASSERT_EQ(window->Terminal().UserId(), kUser);
    // Stands in for the question box: the text is recorded and the current value of answer is
    // returned, so a test can refuse by setting answer to false before it triggers a command.
    Host().OnAsk = [this](const QString &text) {
      asked << text;
      return answer;
    };
    Host().ExportFolder = dir.filePath(QStringLiteral("export"));
    // Returning true reports the file as opened, while nothing is started on the desktop. The
    // recorded path is what the export tests read back.
    Host().ExportUi.OpenFile = [this](const QString &file) {
      opened << file;
      return true;
    };
  }
  // The window goes first, while the directory, the connection and the peer it refers to are still
  // alive.
  void TearDown() override { window.reset(); }
  // Overridden by the fixture that needs the market's own terminal. The data folder is set before
  // the window takes the terminal, which keeps everything the terminal stores inside the test's
  // temporary folder.
  virtual std::unique_ptr<TBaseTerminal> MakeTerminal() {
    auto terminal = std::make_unique<ColumnTerminal>();
    terminal->Options().SetDataFolder(dir.path());
    terminal->Options().KindWord = QStringLiteral("tarsk");
    return terminal;
  }

  TTerMainCommands &Host() const { return window->CommandHost(); }
  QAction *Item(const char *name) const {
    return window->Commands().Item(QString::fromLatin1(name));
  }
  void Open(const char *menu) const {
    // Emits the signal a menu gives before it opens, without showing it. The commands refresh
    // their enabled and checked states, texts and generated items on that signal, so a test opens
    // a menu before reading them.
    emit window->Commands().Menu(QString::fromLatin1(menu))->aboutToShow();
  }

  // A request window of the kind holding the request frame, the current one.
  TFrameViewRequests *OpenFrame(std::uint8_t kind) {
    TFormChild *child = window->OpenChildWindow(kind);
    // The widget made by the window's kind is dropped and a bare request frame takes its place, so
    // these tests do not depend on what the kind adds, such as filter groups.
    delete child->widget();
    auto *frame = new TFrameViewRequests(window->Terminal(), kind, child);
    child->setWidget(frame);
    // Activated anew, as the window activates the frames its kind makes.
    window->MdiArea()->activatePreviousSubWindow();
    // Qt signals an activation only when the active window changes. Without the step to the
    // previous window, this call could name the window that is already active and the new frame
    // would not become the current one.
    window->MdiArea()->setActiveSubWindow(child);
    return frame;
  }
  // A posted request in the database, taken into the model as the feed hands it over.
  TBaseRequest *Arrive(std::int32_t number, std::int32_t sender, std::uint8_t side,
                       double rouble = 0, double currency = 0) {
    TBaseTerminal &terminal = window->Terminal();
    std::unique_ptr<TBaseRequest> request = terminal.NewUnownedRequest();
    // The prices are set only on a request of the market's type. Zero stands for a price that is
    // not named, so a request made with the defaults carries none.
    if (auto *tarsk = dynamic_cast<TTarskRequest *>(request.get())) {
      tarsk->Price = rouble;
      tarsk->CurrencyPrice = currency;
    }
    // The number is part of the comment, so request 2 reads "Пшеница 2" and an exported row can be
    // traced to its request.
    return Take(std::move(request), number, sender, side, QStringLiteral("Пшеница %1").arg(number));
  }
  // The request, posted age seconds ago, as the feed hands it over.
  TBaseRequest *Take(std::unique_ptr<TBaseRequest> request, std::int32_t number,
                     std::int32_t sender, std::uint8_t side, const QString &comment,
                     std::int32_t age = 60) {
    TBaseTerminal &terminal = window->Terminal();
    // Server 1 together with the number is the key under which the request is looked up again at
    // the end.
    request->ServerId = 1;
    request->Number = number;
    request->SenderId = sender;
    request->Author = directory.User(sender);
    request->Operation = side;
    // The age places the request in time for the period filter. With the default of 60 seconds it
    // falls within the last hour, and a lifetime of seven days keeps it from expiring during the
    // test.
    request->Date = std::int32_t(QDateTime::currentSecsSinceEpoch()) - age;
    request->Lifetime = 7 * kDay;
    request->Comment = comment;
    request->SetStatus(rsActive);
    // Stored before it is handed to the model, as a request from the feed is in the database by
    // the time its batch arrives.
    EXPECT_TRUE(terminal.Bridge()->StoreRequest(*request));
    TRequestBatch batch;
    // The batch carries the terminal's current generation, which marks it as belonging to the
    // present set of data.
    batch.Generation = terminal.Generation();
    // Ownership moves into the batch here, so request is empty from this line on and must not be
    // read again.
    batch.Items.push_back({std::move(request), 0, 0, 0});
    terminal.TakeBatch(std::move(batch));
    // The pointer returned is the model's own, found by server and number. The terminal keeps
    // ownership, and the tests compare this pointer with the rows and the focused request.
    return terminal.FindRequest(1, number);
  }
  // "Запомнить фильтры..." of the filters menu, with the name typed into its dialog.
  bool StoreFilterAs(const QString &name) {
    // Opening the menu brings the command's enabled state up to date. A store command that is
    // disabled makes the helper return false instead of waiting for a dialog that will not come.
    Open("miFilters");
    if (!Item("miStoreFilter")->isEnabled()) return false;
    Item("miStoreFilter")->trigger();
    TFormDialog *dialog = nullptr;
    // Triggering the command returns before the dialog is answered, so the dialog is found by
    // running events until a visible one with an edit field exists. If none appears in time, the
    // result is false.
    if (!PumpUntil([&] {
          for (TFormDialog *d : window->findChildren<TFormDialog *>())
            if (d->isVisible() && d->Edit()) dialog = d;
          return dialog != nullptr;
        }))
      return false;
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Введите название фильтра"));
    dialog->Edit()->setText(name);
    dialog->FirstButton()->click();
    return true;
  }
  // The item of the filters menu that opens the stored set of that name.
  QAction *StoredSetItem(const QString &name) {
    // The stored sets are listed by their names among the menu's fixed commands, so the menu is
    // refreshed first and the item is found by its text. The result is null when no set has that
    // name.
    Open("miFilters");
    for (QAction *item : window->Commands().Menu(QStringLiteral("miFilters"))->actions())
      if (item->text() == name) return item;
    return nullptr;
  }
  static bool Shows(const TViewArea &area, const TBaseRequest *request) {
    return area.Rows().Contains(request);
  }
  // The requests the area shows, by number.
  static std::set<std::int32_t> Shown(const TViewArea &area) {
    // A set ignores the order of the rows and counts a repeated number once, so the comparisons
    // state which requests are shown and not how they are sorted.
    std::set<std::int32_t> numbers;
    for (const TBaseRequest *r : area.Rows().Rows()) numbers.insert(r->Number);
    return numbers;
  }
  // A request window as the market's kind makes it, the current one.
  TFrameViewRequests *OpenKindFrame() {
    // Unlike OpenFrame, this keeps the widget the kind makes, with its filters and groups. It
    // returns null if the window did not open or holds another widget.
    TFormChild *child = window->OpenChildWindow(kViewKindPosted);
    return child ? qobject_cast<TFrameViewRequests *>(child->widget()) : nullptr;
  }
  static TSpinFilter *Spin(TViewArea &area, const char *name) {
    // Null comes back when the area has no group, when the group has no filter of that name, or
    // when the filter is not a spin filter.
    TGroupOfFilters *group = area.FilterGroup();
    return group ? dynamic_cast<TSpinFilter *>(group->FindFilter(QString::fromLatin1(name)))
                 : nullptr;
  }

  // The order of the members is the order of their lifetimes. The directory precedes the
  // registration that looks users up in it, and the service precedes the peer whose handler calls
  // it, so on destruction the peer ends before the service.
  QTemporaryDir dir;
  TestDirectory directory;
  TRegContainer registration{[this](std::int32_t id) { return directory.User(id); }};
  TOnlineClient online;
  BoardService service;
  MessagePeer peer{kUser, kPassword,
                   [this](PeerSecureSession &s, const PeerClientUnit &u) { service.Answer(s, u); }};
  // These lists grow over the whole test, which is why tests check their size after a step or end
  // by requiring that told is empty.
  QStringList told, asked, opened;
  bool answer = true;
  std::unique_ptr<TFormTerMain> window;
};

// Checks the visible structure against the fixed lists of captions and object names, then opens
// the pop-up from both grids and uses the Window menu's commands on the open windows.
TEST_F(TerMainCommands, TheMenuBarToolBarAndPopUpMenuAreTheCommands) {
  QStringList menus;
  for (QAction *item : window->menuBar()->actions())
    if (item->isVisible()) menus << item->text();
  EXPECT_EQ(menus, (QStringList{QStringLiteral("С&истема"), QStringLiteral("О&ткрыть"),
                                QStringLiteral("&Вид"), QStringLiteral("&Заявки"),
                                QStringLiteral("&Фильтры"), QStringLiteral("С&ервис"),
                                QStringLiteral("&Окно"), QStringLiteral("&Справка")}));
  // One Window menu: the commands' own, which the child windows add their items to.
  EXPECT_EQ(window->findChildren<QMenu *>(QStringLiteral("miWindow")).size(), 1);
  EXPECT_EQ(window->WindowMenu(), window->Commands().Menu(QStringLiteral("miWindow")));
  QStringList children;
  // The items the child windows add have no object name, which tells them apart from the named
  // commands in the same menu.
  for (QAction *item : window->WindowMenu()->actions())
    if (!item->isSeparator() && item->objectName().isEmpty()) children << item->text();
  // A user without saved windows starts on the market's posted requests.
  EXPECT_EQ(children, QStringList{QStringLiteral("Выставленные заявки")});

  auto *bar = window->findChild<QToolBar *>(QStringLiteral("ToolBar1"));
  ASSERT_NE(bar, nullptr);
  QStringList tools;
  // Separators are written as "-", so their places are compared along with the buttons.
  for (QAction *item : bar->actions())
    tools << (item->isSeparator() ? QStringLiteral("-") : item->objectName());
  // The last entry is the forum bar, which is a widget and not a command. It is taken off the list
  // here and checked by its own name below.
  tools.removeLast();
  EXPECT_EQ(tools, (QStringList{"tbNew", "tbModify", "tbDelete", "tbBack", "-", "sbOpenCatalog",
                                "sbViewArhib", "sbViewForums", "sbCalc", "tbExCalc", "-"}));
  // The forum bar stays at the bar's end.
  QWidget *last = bar->widgetForAction(bar->actions().last());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->objectName(), QStringLiteral("ForumBarPanel"));
  EXPECT_EQ(Item("tbNew")->toolTip(), QStringLiteral("Добавить заявку"));

  // The request grids open the pop-up menu.
  TFrameViewRequests *frame = OpenFrame(1);
  EXPECT_EQ(window->CurrentFrame(), frame);
  EXPECT_EQ(window->RequestPopupMenu()->objectName(), QStringLiteral("pMenuRq"));
  QMenu *popup = window->RequestPopupMenu();
  for (QTreeView *tree : {frame->BuyTree(), frame->SaleTree()}) {
    bool shown = false;
    // The menu runs its own event loop inside the signal emitted below, so the check has to be
    // queued beforehand. The timer fires in that loop, notes that the menu is visible and closes
    // it, which lets the emit return.
    QTimer::singleShot(0, popup, [&] {
      shown = PumpUntil([&] { return popup->isVisible(); });
      popup->close();
    });
    emit tree->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(shown) << tree->objectName().toStdString();
    EXPECT_EQ(Item("miOpenWLikeThis")->text(),
              QStringLiteral("Новое окно \"Выставленные заявки\""));
  }
  // The Window menu's commands work on the MDI area and the window bar.
  Open("miWindow");
  EXPECT_TRUE(Item("miWndAllOrder")->isEnabled());
  // Minimised while the window bar shows, they leave the area for the bar.
  Item("miWndAllMinimize")->trigger();
  EXPECT_TRUE(PumpUntil([&] {
    for (QMdiSubWindow *child : window->MdiArea()->subWindowList())
      if (!child->isHidden()) return false;
    return true;
  }));
  // The command is a switch, so the expectation is the opposite of the state found and not a fixed
  // one.
  const bool shown = window->WindowBar()->Shown();
  Item("miHideShowWinToolBar")->trigger();
  EXPECT_EQ(window->WindowBar()->Shown(), !shown);
  Item("miWndAllClose")->trigger();
  EXPECT_EQ(window->ChildCount(), 0);
  EXPECT_EQ(window->CurrentFrame(), nullptr);
}

// Two active buys that differ in their sender are focused in turn. Withdrawing has to depend on
// whose request is focused, and it has to reach the service only after the question is confirmed.
TEST_F(TerMainCommands, WithdrawIsEnabledByAFocusedOwnRequestAndSentWhenConfirmed) {
  TFrameViewRequests *frame = OpenFrame(1);
  TViewArea &buy = frame->View().BuyArea();
  TBaseRequest *own = Arrive(1, kUser, opBuy);
  TBaseRequest *strangers = Arrive(2, kStranger, opBuy);
  // The grids take new requests in while events run, so the rows are awaited before one of them is
  // focused.
  ASSERT_TRUE(PumpUntil([&] { return Shows(buy, own) && Shows(buy, strangers); }));

  ASSERT_TRUE(buy.FocusRequest(strangers));
  EXPECT_EQ(Host().CurrentRequest(), strangers);
  EXPECT_FALSE(Item("miBackReq")->isEnabled());
  EXPECT_FALSE(Item("tbBack")->isEnabled());

  ASSERT_TRUE(buy.FocusRequest(own));
  EXPECT_EQ(Host().CurrentRequest(), own);
  ASSERT_TRUE(Item("miBackReq")->isEnabled());
  EXPECT_TRUE(Item("tbBack")->isEnabled());
  EXPECT_TRUE(Item("mipBackReq")->isEnabled());

  // Refused: nothing goes out.
  answer = false;
  // The question is asked, but the refusal leaves the request active. The next trigger asks again,
  // which makes two questions in all.
  Item("tbBack")->trigger();
  EXPECT_EQ(asked, QStringList{QStringLiteral("Снять заявку?")});
  EXPECT_EQ(own->Status(), rsActive);
  answer = true;
  Item("miBackReq")->trigger();
  EXPECT_EQ(asked.size(), 2);
  // The request is marked at once, before the service has confirmed anything. The body reaches the
  // service later and is awaited below.
  EXPECT_EQ(own->Status(), rsToDelete);
  // The count covers the whole test, so a body sent by the refused attempt would show up in it
  // too.
  ASSERT_TRUE(PumpUntil([&] { return service.Bodies() == 1; })) << service.Bodies();
  // Marked, it can no longer be withdrawn.
  window->OnInvalidateCommands();
  EXPECT_FALSE(Item("miBackReq")->isEnabled());
  EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

TEST_F(TerMainCommands, TheRightsBannerHoldsBackPostingChangingProlongingAndWithdrawing) {
  TFrameViewRequests *frame = OpenFrame(1);
  TBaseRequest *own = Arrive(1, kUser, opBuy);
  ASSERT_TRUE(PumpUntil([&] { return Shows(frame->View().BuyArea(), own); }));
  // Changing, prolonging and withdrawing need a focused own request in any case. With one focused,
  // the rights are the only thing that can disable these commands in the cases below.
  ASSERT_TRUE(frame->View().BuyArea().FocusRequest(own));
  struct TCase {
    const char *rights;
    int state;
    const char *banner;
  };
  // The last case returns to full rights, which checks that the banner goes away and the commands
  // come back after a block.
  const TCase cases[] = {
      {"tarsk[30]", kRightsFull, ""},
      {"tarsk[20]", kRightsLimited, "Пользователь ограничен в правах"},
      {"tarsk[10]", kRightsBlocked, "Пользователь заблокирован"},
      {"tarsk[30]", kRightsFull, ""},
  };
  // The same actions appear in the main menu, the pop-up and the tool bar under different names.
  // All the variants are listed, because each is an action with its own enabled state.
  const char *held[] = {"miNewReq",    "mipNewRq",      "tbNew",         "miCopyReq",
                        "miModifyReq", "tbModify",      "miBackReq",     "mipBackReq",
                        "tbBack",      "miElongateReq", "mipElongateReq"};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.rights);
    // The rights are changed on the trader in place, which signals nothing by itself. The update
    // call on the next line is what makes the window read them again.
    registration.ActiveTrader()->Rights = QString::fromLatin1(c.rights);
    window->UpdateRightsState(true);
    EXPECT_EQ(window->RightsState(), c.state);
    EXPECT_EQ(window->RightsBanner()->isVisible(), c.state != kRightsFull);
    if (c.state != kRightsFull) {
      EXPECT_EQ(window->RightsBanner()->text(), QString::fromUtf8(c.banner));
    }
    // The Requests menu's own opening re-evaluates them and keeps the rule.
    Open("miRequests");
    for (const char *name : held)
      EXPECT_EQ(Item(name)->isEnabled(), c.state == kRightsFull) << name;
    EXPECT_TRUE(Item("miEditNote")->isEnabled()) << "the note is the user's own";
  }
}

TEST_F(TerMainCommands, TheCalculatorButtonStartsTheDesktopsCalculatorOrTellsThereIsNone) {
  // The search path belongs to the whole process, so it is kept here and put back once both
  // commands have been triggered.
  const QByteArray path = qgetenv("PATH");
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  // The path is now one empty folder, so no calculator installed on the machine can be found.
  qputenv("PATH", bin.path().toLocal8Bit());
  Item("sbCalc")->trigger();
  EXPECT_EQ(told, QStringList{QStringLiteral("Калькулятор не установлен")});
  // One is installed: it is started, and nothing is told. The script needs no program of
  // the search path, which it does not have.
  const QString started = bin.filePath(QStringLiteral("started"));
  QFile script(bin.filePath(QStringLiteral("xcalc")));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // The script leaves a trace by creating the file "started" with a redirection, which the shell
  // does itself.
  script.write(QStringLiteral("#!/bin/sh\n: > '%1'\n").arg(started).toLocal8Bit());
  script.close();
  // Without the execute permission the file would not count as a program on the search path.
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  Item("miDefCalc")->trigger();
  qputenv("PATH", path);
  // The calculator runs as a separate process, so its trace may appear some time after the command
  // returns.
  EXPECT_TRUE(PumpUntil([&] { return QFileInfo::exists(started); }));
  // The one message is still that of the first attempt, so the second attempt told nothing.
  EXPECT_EQ(told.size(), 1);
}

// Buys at 5000, 6000 and 4000 roubles; sales at 4500, 5500, 6500 and one at 4800 roubles
// that also names a dollar price.
class TerMainMatching : public TerMainCommands {
 protected:
  void SetUp() override {
    TerMainCommands::SetUp();
    frame = OpenKindFrame();
    ASSERT_NE(frame, nullptr);
    // A zero in either price column means that the request does not name that price.
    const struct {
      std::int32_t number;
      std::uint8_t side;
      double rouble, currency;
    } rows[] = {{1, opBuy, 5000, 0},   {2, opBuy, 6000, 0},   {3, opBuy, 4000, 0},
                {11, opSale, 4500, 0}, {12, opSale, 5500, 0}, {13, opSale, 6500, 0},
                {14, opSale, 4800, 70}};
    for (const auto &row : rows)
      requests[row.number] = Arrive(row.number, kStranger, row.side, row.rouble, row.currency);
    // Waits until three buys and four sales are shown, so each test starts from complete grids
    // without limits.
    ASSERT_TRUE(PumpUntil([&] { return Shown(Buy()).size() == 3 && Shown(Sale()).size() == 4; }));
  }
  TViewArea &Buy() const { return frame->View().BuyArea(); }
  TViewArea &Sale() const { return frame->View().SaleArea(); }
  // The request focused in its area, which becomes the current one.
  void Focus(std::int32_t number) {
    // The matching commands work from the current area and its focused request. The area is
    // therefore chosen by the request's side and made current before the row is focused.
    TViewArea &area = requests[number]->Operation == opSale ? Sale() : Buy();
    frame->View().SetCurrentArea(&area);
    ASSERT_TRUE(area.FocusRequest(requests[number]));
    ASSERT_EQ(Host().CurrentRequest(), requests[number]);
  }
  void Popup() const { emit window->RequestPopupMenu()->aboutToShow(); }

  TFrameViewRequests *frame = nullptr;
  std::map<std::int32_t, TBaseRequest *> requests;
};

// One window is taken through a chain of matchings, and each step relies on the limits and
// switches the one before it left. The buy group's limit of 4500, for example, has to outlast the
// work on the sale group.
TEST_F(TerMainMatching, MatchingShowsTheOtherSidesRequestsWithinTheRequestsPrice) {
  using Numbers = std::set<std::int32_t>;
  ASSERT_NE(Buy().FilterGroup(), nullptr) << "the market's window gives each area its group";
  EXPECT_EQ(Buy().FilterGroup()->ToolBar(), frame->AdditionalBuy());
  EXPECT_TRUE(frame->AdditionalSale()->isHidden());

  // From the buy at 5000: the sales up to 5000. The one that also names dollars stays, as
  // the buy names none.
  Focus(1);
  Open("miFilters");
  ASSERT_TRUE(Item("miExFilterSale")->isEnabled());
  Item("miExFilterSale")->trigger();
  // With a limit of 5000, the sales at 4500 and 4800 stay while those at 5500 and 6500 go.
  EXPECT_EQ(Shown(Sale()), (Numbers{11, 14}));
  EXPECT_EQ(Shown(Buy()), (Numbers{1, 2, 3})) << "the request's own side is left alone";
  EXPECT_FALSE(frame->AdditionalSale()->isHidden()) << "the group's bar shows its limits";
  EXPECT_TRUE(frame->SaleGroupButton()->isChecked());
  EXPECT_EQ(Spin(Sale(), "SaleSpinCost")->GetValue(), 5000);
  EXPECT_FALSE(Spin(Sale(), "SaleSpinProfit")->IsActive());

  // From the sale at 4500, with only the sale side shown: both sides again, and the buys
  // from 4500.
  Focus(11);
  Item("miViewOnlySale")->trigger();
  ASSERT_EQ(frame->ShownSides(), kSidesSale);
  Item("miExFilterBuy")->trigger();
  EXPECT_EQ(frame->ShownSides(), kSidesBoth);
  // For buys the limit is a lower bound: 5000 and 6000 reach 4500 and 4000 does not.
  EXPECT_EQ(Shown(Buy()), (Numbers{1, 2}));

  // Better offers on a sale's own side; a dollar price the request names is a limit too.
  Focus(14);
  Popup();
  Item("miExFilterToActive")->trigger();
  EXPECT_EQ(Spin(Sale(), "SaleSpinCost")->GetValue(), 4800);
  EXPECT_EQ(Spin(Sale(), "SaleSpinProfit")->GetValue(), 70);
  // The limits are 4800 roubles and 70 dollars. Request 11 costs 4500 and names no dollar price,
  // yet the dollar limit does not hide it.
  EXPECT_EQ(Shown(Sale()), (Numbers{11, 14}));
  // From the sale at 4500 the dollar limit goes off again: the sales up to 4500.
  Focus(11);
  Item("miExFilterToActive")->trigger();
  EXPECT_FALSE(Spin(Sale(), "SaleSpinProfit")->IsActive());
  // Request 14 at 4800 now exceeds the rouble limit of 4500, so only the request the matching
  // started from remains.
  EXPECT_EQ(Shown(Sale()), (Numbers{11}));

  // The group off brings every request of its side back; the other group stays on.
  Open("miView");
  EXPECT_TRUE(Item("miTogleGroupFilterSale")->isChecked());
  Item("miTogleGroupFilterSale")->trigger();
  EXPECT_EQ(Shown(Sale()), (Numbers{11, 12, 13, 14}));
  EXPECT_TRUE(frame->AdditionalSale()->isHidden());
  // Still limited to 4500 and above by the earlier matching, since the toggle touched the sale
  // group only.
  EXPECT_EQ(Shown(Buy()), (Numbers{1, 2}));
  // All filters cancelled: every buy is back too.
  Item("miCancelFilters")->trigger();
  EXPECT_EQ(Shown(Buy()), (Numbers{1, 2, 3}));
  Open("miView");
  EXPECT_FALSE(Item("miTogleGroupFilterBuy")->isChecked());

  // The matching from the other area: from the buy at 6000, the sales up to 6000.
  Focus(2);
  Popup();
  EXPECT_EQ(Item("miExFilterToInActive")->text(), QStringLiteral("Подбор заявок на продажу"));
  Item("miExFilterToInActive")->trigger();
  // The limit is 6000, so 4500, 5500 and 4800 pass and 6500 does not.
  EXPECT_EQ(Shown(Sale()), (Numbers{11, 12, 14}));
  EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

// F6 and F7 are keys of the grid's pop-up alone: pressed in a focused grid they act
// without the menu being opened.
TEST_F(TerMainMatching, ThePopupsOwnKeysWorkInAFocusedGrid) {
  window->show();
  window->activateWindow();
  // Qt delivers shortcuts only in an active window, so the window has to be really shown and
  // active here, unlike in the tests that trigger the actions directly.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  Focus(1);
  frame->BuyTree()->setFocus();
  // Focus may arrive only after events have run, and a key pressed before that would miss the
  // grid's shortcuts.
  ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == frame->BuyTree(); }));
  ASSERT_FALSE(frame->BuyGroupButton()->isChecked());
  QTest::keyClick(frame->BuyTree(), Qt::Key_F7);
  EXPECT_TRUE(frame->BuyGroupButton()->isChecked());
  QTest::keyClick(frame->BuyTree(), Qt::Key_F7);
  EXPECT_FALSE(frame->BuyGroupButton()->isChecked());
  // F6 leaves the current area's side alone on screen, here the buys, and a second press brings
  // both back.
  QTest::keyClick(frame->BuyTree(), Qt::Key_F6);
  EXPECT_EQ(frame->ShownSides(), kSidesBuy);
  QTest::keyClick(frame->BuyTree(), Qt::Key_F6);
  EXPECT_EQ(frame->ShownSides(), kSidesBoth);
}

// The menu toggle, the pop-up command and the header button must agree on a single state per
// group. The test changes it through one of them and reads it through the others, then copies
// limits between the groups.
TEST_F(TerMainMatching, TogglesF7AndTheSynchroniseButtonsWorkOnTheGroups) {
  using Numbers = std::set<std::int32_t>;
  // The View menu's toggle shows the buy group's bar and is checked while it is on.
  Open("miView");
  EXPECT_FALSE(Item("miTogleGroupFilterBuy")->isChecked());
  Item("miViewOnlySale")->trigger();
  Item("miTogleGroupFilterBuy")->trigger();
  EXPECT_EQ(frame->ShownSides(), kSidesBoth) << "the toggle shows both sides first";
  EXPECT_TRUE(frame->BuyGroupButton()->isChecked());
  EXPECT_FALSE(frame->AdditionalBuy()->isHidden());
  Open("miView");
  EXPECT_TRUE(Item("miTogleGroupFilterBuy")->isChecked());
  EXPECT_FALSE(Item("miTogleGroupFilterSale")->isChecked());
  EXPECT_EQ(Shown(Buy()), (Numbers{1, 2, 3})) << "a group without limits hides nothing";

  // F7 on the pop-up, for the current area, with its caption.
  EXPECT_EQ(Item("mipShowHideExFilters")->shortcut(), QKeySequence(Qt::Key_F7));
  // Focusing a buy makes the buy area current. Its group is on from the menu toggle above, so the
  // pop-up offers to hide the panel.
  Focus(3);
  Popup();
  EXPECT_EQ(Item("mipShowHideExFilters")->text(),
            QStringLiteral("Скрыть панель \"Дополнительные фильтры\""));
  Item("mipShowHideExFilters")->trigger();
  EXPECT_FALSE(frame->BuyGroupButton()->isChecked());
  EXPECT_TRUE(frame->AdditionalBuy()->isHidden());
  // The caption is worked out when the pop-up opens, so it has to be refreshed before it is read
  // again.
  Popup();
  EXPECT_EQ(Item("mipShowHideExFilters")->text(),
            QStringLiteral("Показать панель \"Дополнительные фильтры\""));

  // The header bar's own toggle is the same switch.
  Focus(11);
  Item("miExFilterBuy")->trigger();
  EXPECT_EQ(Shown(Buy()), (Numbers{1, 2}));
  // Switching the group off keeps its limit: all three buys return, and the next click applies
  // 4500 again without a new matching.
  frame->BuyGroupButton()->click();
  EXPECT_EQ(Shown(Buy()), (Numbers{1, 2, 3}));
  frame->BuyGroupButton()->click();
  EXPECT_EQ(Shown(Buy()), (Numbers{1, 2}));

  // The buy bar's synchronise button gives the sale group the buy group's limits and
  // switch: the sales up to 4500.
  frame->TopSynch()->click();
  EXPECT_TRUE(frame->SaleGroupButton()->isChecked());
  EXPECT_EQ(Spin(Sale(), "SaleSpinCost")->GetValue(), 4500);
  // The same number works in the opposite direction on this side. The buys had to reach 4500,
  // while the sales may not exceed it, which leaves request 11.
  EXPECT_EQ(Shown(Sale()), (Numbers{11}));
  // And the sale bar's back: the buy group takes the sale group's, here its own again
  // after a change of the sale limit.
  Spin(Sale(), "SaleSpinCost")->SetValue(6000);
  EXPECT_EQ(Shown(Sale()), (Numbers{11, 12, 14}));
  frame->BottomSynch()->click();
  EXPECT_EQ(Spin(Buy(), "BuySpinCost")->GetValue(), 6000);
  // Of the buys at 5000, 6000 and 4000, only the second reaches 6000.
  EXPECT_EQ(Shown(Buy()), (Numbers{2}));

  // The window's saved state holds both groups once, and a window opened from it filters
  // as this one.
  QStringList lines;
  frame->View().SaveState(lines);
  // The state is a list of lines of the form name=value. A second BuyGroup line would mean that
  // the group had been saved twice.
  EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^BuyGroup="))).size(), 1);
  TFormChild *copy =
      window->OpenChildWindow(kViewKindPosted, QString(), std::nullopt, std::nullopt, lines);
  auto *again = qobject_cast<TFrameViewRequests *>(copy->widget());
  ASSERT_NE(again, nullptr);
  // Both groups come back with their limits of 6000 and switched on, since the new window is
  // filtered without any click.
  EXPECT_EQ(Shown(again->View().BuyArea()), (Numbers{2}));
  EXPECT_EQ(Shown(again->View().SaleArea()), (Numbers{11, 12, 14}));
  EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

TEST_F(TerMainMatching, ARequestDraggedOntoALimitGivesItItsPrice) {
  using Numbers = std::set<std::int32_t>;
  // Request 14 names both prices, 4800 roubles and 70 dollars, so one focused request can feed
  // both limits.
  Focus(14);
  // The drag itself holds just the grid it started from. The handlers are called directly, without
  // moving the mouse.
  const TFilterDrag fromGrid{frame->SaleTree(), nullptr, {}};
  TSpinFilter *roubles = Spin(Buy(), "BuySpinCost");
  TSpinFilter *dollars = Spin(Buy(), "BuySpinProfit");
  bool accept = false;
  roubles->OnDragOver(roubles, TFilterDrag{frame->ToolBarTop(), nullptr, {}}, accept);
  EXPECT_FALSE(accept) << "only a grid's request gives a price";
  roubles->OnDragOver(roubles, fromGrid, accept);
  EXPECT_TRUE(accept);
  roubles->OnDragDrop(roubles, fromGrid);
  dollars->OnDragDrop(dollars, fromGrid);
  EXPECT_EQ(roubles->GetValue(), 4800);
  EXPECT_EQ(dollars->GetValue(), 70);
  EXPECT_TRUE(roubles->IsActive());
  // The limits wait for their group's switch.
  EXPECT_EQ(Shown(Buy()), (Numbers{1, 2, 3}));
  // With the dollar limit off, the rouble limit acts alone: the buys at 5000 and 6000 reach 4800
  // and the one at 4000 does not.
  dollars->CheckBox()->setChecked(false);
  frame->BuyGroupButton()->click();
  EXPECT_EQ(Shown(Buy()), (Numbers{1, 2}));
}

// The written workbook is read back by a separate program, so the test checks the file's content
// and not the calls that made it.
TEST_F(TerMainCommands, TheExportWritesTheShownGridsOfTheCurrentView) {
  TFrameViewRequests *frame = OpenFrame(1);
  TBaseRequest *wheat = Arrive(1, kUser, opBuy);
  TBaseRequest *barley = Arrive(2, kStranger, opSale);
  ASSERT_TRUE(PumpUntil([&] {
    return Shows(frame->View().BuyArea(), wheat) && Shows(frame->View().SaleArea(), barley);
  }));
  Open("miService");
  ASSERT_TRUE(Item("miPutToExcel")->isEnabled());
  Item("miPutToExcel")->trigger();
  ASSERT_EQ(opened.size(), 1) << told.join('\n').toStdString();
  EXPECT_TRUE(QFileInfo(opened[0]).absolutePath() == QDir(dir.filePath("export")).absolutePath());
  QJsonArray sheets = ReadBack(opened[0]);
  ASSERT_EQ(sheets.size(), 2);
  // A sheet is named after its side and its position in the workbook. The sales are "Продажа2"
  // next to the buys, but "Продажа1" when exported alone.
  EXPECT_EQ(sheets[0].toObject()["name"].toString(), QStringLiteral("Покупка1"));
  EXPECT_EQ(sheets[1].toObject()["name"].toString(), QStringLiteral("Продажа2"));
  const QJsonArray rows = sheets[0].toObject()["rows"].toArray();
  // The rows are the title, the column captions and the single buy request.
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].toArray()[0].toString(),
            window->Terminal().Options().Title + QStringLiteral(" предложения на покупку"));
  // The captions are those ColumnTerminal gave the view, in the same order.
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(rows[1].toArray()[c].toString(), (QStringList{"Номер", "Автор", "Комментарий"}[c]));
  EXPECT_EQ(rows[2].toArray()[1].toString(), QStringLiteral("Иванов"));
  EXPECT_EQ(rows[2].toArray()[2].toString(), QStringLiteral("Пшеница 1"));

  // The sale side alone: one sheet, with the stranger's request.
  Item("miViewOnlySale")->trigger();
  EXPECT_EQ(frame->ShownSides(), kSidesSale);
  Item("miPutToExcel")->trigger();
  ASSERT_EQ(opened.size(), 2) << told.join('\n').toStdString();
  sheets = ReadBack(opened[1]);
  ASSERT_EQ(sheets.size(), 1);
  EXPECT_EQ(sheets[0].toObject()["name"].toString(), QStringLiteral("Продажа1"));
  EXPECT_EQ(sheets[0].toObject()["rows"].toArray()[2].toArray()[2].toString(),
            QStringLiteral("Пшеница 2"));
  EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

// Follows a set from the request window into the library in memory, its file, the library window
// and the menu, and finally into a new request window.
TEST_F(TerMainCommands, AStoredFilterSetIsShownInTheLibraryAndOpensAWindow) {
  OpenFrame(1);
  QMdiSubWindow *child = window->MdiArea()->currentSubWindow();
  ASSERT_TRUE(StoreFilterAs(QStringLiteral("Пшеница юг")));
  EXPECT_EQ(child->windowTitle(), QStringLiteral("Пшеница юг"));
  TLibraryFilters &library = Host().Library();
  ASSERT_EQ(library.Count(), 1);
  EXPECT_EQ(library.Items(0)->ViewKind, 1);
  EXPECT_FALSE(library.Items(0)->StateLines.isEmpty());
  // The file exists as soon as the set is stored, without closing the window first.
  EXPECT_TRUE(QFileInfo::exists(FilterLibraryFile(window->Terminal().Options())));

  Item("miLibGroupFilters")->trigger();
  ASSERT_NE(Host().LibraryWindow(), nullptr);
  EXPECT_TRUE(Host().LibraryWindow()->isVisible());
  EXPECT_EQ(Host().LibraryWindow()->windowTitle(), QStringLiteral("Библиотека фильтров"));
  auto *frame = dynamic_cast<TFrameLibrary *>(Host().LibraryWindow()->Frame());
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->TreeLib->topLevelItemCount(), 1);
  EXPECT_EQ(frame->TreeLib->topLevelItem(0)->text(0), QStringLiteral("Пшеница юг"));
  // A second call brings the same window forward.
  TFormNotMDI *first = Host().LibraryWindow();
  Item("miLibGroupFilters")->trigger();
  EXPECT_EQ(Host().LibraryWindow(), first);

  // The filters menu lists the set; choosing it opens a window of its kind and name.
  QAction *set = StoredSetItem(QStringLiteral("Пшеница юг"));
  ASSERT_NE(set, nullptr);
  const int before = window->ChildCount();
  set->trigger();
  EXPECT_EQ(window->ChildCount(), before + 1);
  EXPECT_EQ(window->MdiArea()->currentSubWindow()->windowTitle(), QStringLiteral("Пшеница юг"));
  EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

// The grain market's own terminal, as the program makes it, on the fixture's database: the
// requests come from the tests, not from a loader.
class MarketTerminal : public TTarskTerminal {
 public:
  // The reader is installed from a member of this class, so reader_ is declared before readerUp_.
  // That way it is constructed before it is installed and destroyed after the installation has
  // ended.
  MarketTerminal() : readerUp_(BoardXml, reader_) {}

 protected:
  // Without a loader, the grids hold just the requests a test hands over, which keeps the expected
  // numbers exact.
  std::unique_ptr<TProgressThread> CreateLoader() override { return nullptr; }

 private:
  TForumsBoardXmlReader reader_;
  TWayUpInstall<TBoardXmlReader> readerUp_;
};

// An identifier for a second product. SetUp adds it to the catalog, since a filter by product
// needs two products to tell apart.
constexpr std::int32_t kBarley = 4002;

// A window of the market's kind with four requests of two products, two firms, two
// regions and two ages.
class TerMainFilters : public TerMainCommands {
 protected:
  // The catalogs are registered in the constructor, before SetUp builds the window whose filters
  // draw on them.
  TerMainFilters() { RegisterTarskCatalogs(directory.client); }
  std::unique_ptr<TBaseTerminal> MakeTerminal() override {
    auto terminal = std::make_unique<MarketTerminal>();
    terminal->Options().SetDataFolder(dir.path());
    return terminal;
  }
  void SetUp() override {
    TerMainCommands::SetUp();
    // Added before the requests are posted, so their references to barley find an element in the
    // catalog.
    directory.client.GetCatalog(cidTarskProducts)
        ->AddElement(kBarley, QStringLiteral("Ячмень"), 0, QString());
    frame = OpenKindFrame();
    ASSERT_NE(frame, nullptr);
    Post(1, kStranger, opBuy, kWheat, kRostov, "Пшеница на элеваторе", 60);
    Post(2, kColleague, opBuy, kBarley, kTaganrog, "Ячмень фуражный", 60);
    Post(3, kStranger, opSale, kBarley, kRostov, "Ячмень пивной", 3 * 3600);
    Post(4, kColleague, opSale, kWheat, kRostov, "Пшеница мягкая", 60);
    // Requests 1 and 2 are the buys, 3 and 4 the sales. Any two of the four differ in product,
    // firm, region or age, so each filter case leaves a recognisable set.
    ASSERT_TRUE(PumpUntil([&] { return Shown(Buy()).size() == 2 && Shown(Sale()).size() == 2; }));
  }
  void Post(std::int32_t number, std::int32_t sender, std::uint8_t side, std::int32_t product,
            std::int32_t region, const char *comment, std::int32_t age) {
    // Starts from the fixture's full content and replaces what the filters look at. The prices and
    // the volume stay as they are, which is why the export test finds the same numbers in both
    // buys.
    TTarskContent content = FullContent(sender, QString::fromUtf8(comment));
    content.Side = side;
    content.ToolRef = Ref(cidTarskProducts, product);
    content.RegionRef = Ref(cidRegions, region);
    content.OriginRef.clear();
    content.OriginName.clear();
    std::unique_ptr<TBaseRequest> request = window->Terminal().NewUnownedRequest();
    auto &tarsk = static_cast<TTarskRequest &>(*request);
    tarsk.SenderId = sender;
    tarsk.SetContent(content);
    // The content is set first and then read, which fills the request's own fields from it. Take
    // afterwards sets the common fields, such as number, sender and status.
    tarsk.ReadContent();
    requests[number] = Take(std::move(request), number, sender, side, content.Comment, age);
  }
  TViewArea &Buy() const { return frame->View().BuyArea(); }
  TViewArea &Sale() const { return frame->View().SaleArea(); }
  // Looks a filter up by name in the fixture's window, or in another one if given. The result is
  // null for an unknown name as well as for a filter of another type.
  template <class T>
  T *Filter(const char *name, TFrameViewRequests *of = nullptr) const {
    return dynamic_cast<T *>((of ? of : frame)->View().FindFilter(QString::fromLatin1(name)));
  }
  void Focus(std::int32_t number) {
    TViewArea &area = requests[number]->Operation == opSale ? Sale() : Buy();
    frame->View().SetCurrentArea(&area);
    ASSERT_TRUE(area.FocusRequest(requests[number]));
  }
  TBaseElement *Element(std::int32_t catalog, std::int32_t id) {
    return directory.client.GetOrCreateCatalog(catalog)->FindByID(id);
  }

  TFrameViewRequests *frame = nullptr;
  std::map<std::int32_t, TBaseRequest *> requests;
};

// The names of the filters whose controls the top bar holds, in its order, "|" for a
// separator.
QStringList BarText(const TFrameViewRequests &frame) {
  const TCustomView &view = frame.View();
  QStringList text;
  QLayout *row = frame.ToolBarTop()->layout();
  for (int i = 0; i < row->count(); ++i) {
    QWidget *widget = row->itemAt(i)->widget();
    // The search's spacer belongs to it.
    if (!widget || (qobject_cast<QLabel *>(widget) && text.back() == "Search")) continue;
    // A separator is recognised by its fixed width of 4. A widget that matches neither a separator
    // nor a filter stays "?", which makes the comparison fail instead of passing over it.
    QString name = widget->minimumWidth() == 4 && widget->maximumWidth() == 4 ? "|" : "?";
    for (int f = 0; f < view.FilterCount(); ++f) {
      const TBaseFilter *filter = view.GetFilter(f);
      QWidget *controls[] = {nullptr, nullptr};
      if (auto *search = dynamic_cast<const TSearchFilter *>(filter)) {
        controls[0] = search->Edit();
        controls[1] = search->CheckBox();
      } else if (auto *elements = dynamic_cast<const TMultiFilter *>(filter)) {
        controls[0] = elements->Panel();
      } else if (auto *combo = dynamic_cast<const TComboFilter *>(filter)) {
        controls[0] = combo->Box();
        controls[1] = combo->CheckBox();
      }
      // A control may sit directly in the row or inside a container, so the row's widget matches
      // when it is the control or an ancestor of it.
      for (QWidget *control : controls)
        if (control && (control == widget || widget->isAncestorOf(control)))
          name = filter->FilterName();
    }
    // A filter can have its edit or list and its check box as separate widgets in the row.
    // Neighbours with the same name are therefore written once.
    if (text.isEmpty() || text.back() != name) text << name;
  }
  return text;
}

TEST_F(TerMainFilters, EachFilterNarrowsBothGridsAndCancellingBringsEveryRequestBack) {
  using Numbers = std::set<std::int32_t>;
  QStringList names;
  for (int i = 0; i < frame->View().FilterCount(); ++i)
    names << frame->View().GetFilter(i)->FilterName();
  // This is the order in which the view holds its filters. The order on the bar, compared next,
  // puts the period at the end.
  EXPECT_EQ(names, (QStringList{"DateFrom", "Search", "Basis", "Emitent", "User", "Region"}))
      << "the period first: the caption tells it last";
  EXPECT_EQ(BarText(*frame), (QStringList{"Search", "|", "Basis", "|", "Emitent", "|", "User", "|",
                                          "Region", "|", "DateFrom"}));
  auto *products = Filter<TMultiFilter>("Emitent");
  ASSERT_NE(products, nullptr);
  EXPECT_TRUE(products->Panel()->Down()) << "the products' list opens with the window";
  EXPECT_TRUE(frame->FilterHost()->isAncestorOf(products->Frame()));
  EXPECT_FALSE(Filter<TMultiFilter>("User")->Panel()->Down());

  auto *search = Filter<TSearchFilter>("Search");
  auto *age = Filter<TComboFilter>("DateFrom");
  auto *regions = Filter<TMultiFilter>("Region");
  ASSERT_TRUE(search && age && regions);
  const struct {
    const char *what;
    std::function<void()> set;
    Numbers buy, sale;
  } cases[] = {
      {"a text typed and switched on",
       [&] {
         // Typed in lower case while the comments begin with a capital, so the match must ignore
         // case. Requests 2 and 3 have barley in their comments.
         search->Edit()->setText(QStringLiteral("ячмень"));
         search->CheckBox()->click();
       },
       {2},
       {3}},
      {"the focused request's product",
       [&] {
         // Request 2 offers barley, and the one other barley request is sale 3.
         Focus(2);
         Item("miOpenReqByEmitent")->trigger();
       },
       {2},
       {3}},
      {"the focused request's firm",
       [&] {
         // Request 2 comes from the colleague's firm, which also posted sale 4.
         Focus(2);
         Item("miOpenReqByOrg")->trigger();
       },
       {2},
       {4}},
      {"a region picked in its list",
       [&] {
         // Taganrog is the region of request 2 alone. Both sales are in Rostov, so their grid
         // becomes empty.
         regions->Frame()->CatTreeFilter->SelectElement(Element(cidRegions, kTaganrog));
         regions->Frame()->cbVisible->click();
       },
       {2},
       {}},
      {"the last hour",
       [&] {
         // Sale 3 was posted three hours ago and drops out, while the other three are a minute
         // old.
         age->Box()->SetItemIndex(0);
         age->CheckBox()->setChecked(true);
       },
       {1, 2},
       {4}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    EXPECT_EQ(Shown(Buy()), c.buy);
    EXPECT_EQ(Shown(Sale()), c.sale);
    EXPECT_NE(window->MdiArea()->currentSubWindow()->windowTitle(),
              QStringLiteral("Выставленные заявки"))
        << "the caption names the filter";
    // All cases share one window, so cancelling must clear the values and switches completely, or
    // the next case would start narrowed.
    Item("miCancelFilters")->trigger();
    EXPECT_EQ(Shown(Buy()), (Numbers{1, 2}));
    EXPECT_EQ(Shown(Sale()), (Numbers{3, 4}));
    EXPECT_EQ(window->MdiArea()->currentSubWindow()->windowTitle(),
              QStringLiteral("Выставленные заявки"));
  }
  EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

// What a trader sees of the filters on the window's top bar: every control shown, in the
// bar's order, each at least as wide as its text, and each element filter's picker and
// side frame a click away.
TEST_F(TerMainFilters, TheTopBarShowsEveryFilterWholeAndInOrder) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QWidget *bar = frame->ToolBarTop();
  // Positions and widths mean something only after the layout has run on a shown window.
  ASSERT_TRUE(PumpUntil([&] { return bar->isVisible() && bar->width() > 0; }));
  auto *search = Filter<TSearchFilter>("Search");
  auto *age = Filter<TComboFilter>("DateFrom");
  ASSERT_TRUE(search && age);
  // The room a text takes in the control that paints it, frame included.
  const auto fits = [](const QWidget *holder, const QString &text) {
    return holder->width() >= holder->fontMetrics().horizontalAdvance(text) + 2;
  };

  std::vector<QWidget *> inOrder{search->Edit(), search->CheckBox()};
  EXPECT_TRUE(fits(search->Edit(), search->Edit()->placeholderText()));
  const struct {
    const char *name, *caption, *hint;
  } elements[] = {
      {"Basis", "Признаки", "Показать заявки по признаку"},
      {"Emitent", "Товары", "Показать заявки по товару"},
      {"User", "Организации", "Показать заявки от организации"},
      {"Region", "Регион", "Показать заявки по региону"},
  };
  for (const auto &e : elements) {
    SCOPED_TRACE(e.name);
    auto *filter = Filter<TMultiFilter>(e.name);
    ASSERT_NE(filter, nullptr);
    TCatPanel *panel = filter->Panel();
    inOrder.push_back(panel);
    EXPECT_EQ(panel->Caption(), QLatin1Char(' ') + QString::fromUtf8(e.caption));
    EXPECT_EQ(panel->toolTip(), QString::fromUtf8(e.hint));
    EXPECT_TRUE(fits(panel->CaptionPanel(), panel->Caption())) << panel->CaptionPanel()->width();
    for (QWidget *part : {panel->CheckBox(), static_cast<QWidget *>(panel->PickButton())}) {
      EXPECT_TRUE(part->isVisible());
      // The part's position is mapped to the panel before the comparison, because its own
      // coordinates may be relative to a widget in between.
      EXPECT_TRUE(panel->rect().contains(QRect(part->mapTo(panel, QPoint(0, 0)), part->size())))
          << "the switch and the pick button";
    }
    QTest::mouseClick(panel->PickButton(), Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([&] {
      return panel->GetOwnPopupTree() && panel->GetOwnPopupTree()->isVisible();
    })) << "the pick list opens";
    // Closed again so the click on the caption below reaches the panel and not the open list.
    panel->ClosePopup(false);
    // The products' list is already open with the window and the others are not, so the
    // expectation is a change of state.
    const bool down = panel->Down();
    QTest::mouseClick(panel->CaptionPanel(), Qt::LeftButton);
    EXPECT_NE(panel->Down(), down);
    EXPECT_EQ(filter->Frame()->isVisible(), !down) << "the caption opens and closes the list";
  }
  inOrder.push_back(age->Box());
  inOrder.push_back(age->CheckBox());
  // The room is checked for each choice and for the text shown when nothing is chosen, since any
  // of them may be painted. The leading space is counted in the width.
  for (const QString &text : age->Box()->Items() + QStringList{age->Box()->EmptyText()})
    EXPECT_TRUE(fits(age->Box()->TextPanel(), QLatin1Char(' ') + text)) << text.toStdString();

  int right = 0;
  for (QWidget *control : inOrder) {
    SCOPED_TRACE(control->toolTip().toStdString());
    EXPECT_TRUE(control->isVisible());
    const QRect place(control->mapTo(bar, QPoint(0, 0)), control->size());
    EXPECT_GE(place.left(), right) << "after the one before";
    EXPECT_LE(place.right(), bar->width()) << "on the bar";
    EXPECT_GE(place.width(), 14);
    // QRect's right edge is the last pixel inside. A control at 10 with a width of 20 ends at 29,
    // so the next one may start at 30 without overlapping.
    right = place.right() + 1;
  }
  EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

// A spreadsheet sums prices and volumes: they go out as numbers, not as the grid's texts.
TEST_F(TerMainFilters, TheExportGivesPricesAndVolumesAsNumbers) {
  Open("miService");
  Item("miPutToExcel")->trigger();
  ASSERT_EQ(opened.size(), 1) << told.join('\n').toStdString();
  const QJsonArray sheets = ReadBack(opened[0]);
  ASSERT_EQ(sheets.size(), 2);
  const QJsonArray rows = sheets[0].toObject()["rows"].toArray();
  ASSERT_EQ(rows.size(), 4) << "the title, the captions and the two buy requests";
  const QJsonArray captions = rows[1].toArray();
  const struct {
    const char *caption;
    double value;
  } cases[] = {{"Цена (р)", 9000.5}, {"Цена ($)", 100.25}, {"Объем", 500}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.caption);
    // The column is found by its caption, so the test does not depend on where the market's
    // terminal places it.
    int column = -1;
    for (int i = 0; i < captions.size(); ++i)
      if (captions[i].toString() == QString::fromUtf8(c.caption)) column = i;
    ASSERT_GE(column, 0);
    // Rows 0 and 1 are the title and the captions, so the requests begin at 2.
    for (int r = 2; r < rows.size(); ++r) {
      EXPECT_TRUE(rows[r].toArray()[column].isDouble())
          << rows[r].toArray()[column].toString().toStdString();
      EXPECT_EQ(rows[r].toArray()[column].toDouble(), c.value);
    }
  }
  EXPECT_EQ(rows[2].toArray()[captions.size() - 1].isString(), true) << "other cells stay texts";
}

TEST_F(TerMainFilters, AStoredSetAndANewWindowLikeThisOpenWithTheFilters) {
  using Numbers = std::set<std::int32_t>;
  Focus(3);
  Item("miOpenReqByEmitent")->trigger();
  Filter<TComboFilter>("DateFrom")->Box()->SetItemIndex(4);
  Filter<TComboFilter>("DateFrom")->CheckBox()->setChecked(true);
  auto *search = Filter<TSearchFilter>("Search");
  search->Edit()->setText(QStringLiteral("фураж"));
  search->CheckBox()->click();
  // Barley leaves requests 2 and 3, and the text then keeps only "Ячмень фуражный", which is
  // request 2. The sale side is empty because request 3 reads "Ячмень пивной".
  ASSERT_EQ(Shown(Buy()), (Numbers{2}));
  ASSERT_EQ(Shown(Sale()), (Numbers{}));
  ASSERT_TRUE(StoreFilterAs(QStringLiteral("Ячмень фураж")));

  // Both windows carry the barley, the period of today and the text.
  QAction *set = StoredSetItem(QStringLiteral("Ячмень фураж"));
  ASSERT_NE(set, nullptr);
  set->trigger();
  auto *stored = qobject_cast<TFrameViewRequests *>(window->CurrentFrame());
  ASSERT_NE(stored, nullptr);
  ASSERT_NE(stored, frame);
  // The command acts on the current window, which is the new one. The original must keep its
  // filters, so the two cannot share filter state.
  Item("miCancelFilters")->trigger();
  ASSERT_EQ(Shown(stored->View().BuyArea()), (Numbers{1, 2})) << "cleared in the new one only";
  EXPECT_EQ(Shown(Buy()), (Numbers{2}));
  // The original window is made current again, because the command that opens a similar window
  // copies the one that is current.
  window->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(frame->parentWidget()));
  ASSERT_EQ(window->CurrentFrame(), frame);
  Item("miOpenWLikeThis")->trigger();
  auto *like = window->CurrentFrame();
  ASSERT_NE(like, frame);

  // The set is opened a second time after its first window was cleared, which checks that
  // cancelling there did not change what is stored.
  set->trigger();
  stored = window->CurrentFrame();
  for (TFrameViewRequests *opened : {stored, like}) {
    SCOPED_TRACE(opened == like ? "like this" : "stored");
    EXPECT_EQ(Shown(opened->View().BuyArea()), (Numbers{2}));
    EXPECT_EQ(Shown(opened->View().SaleArea()), (Numbers{}));
    // The catalog holds one object per element, so comparing pointers is enough to show that the
    // stored reference was resolved to barley.
    EXPECT_EQ(Filter<TMultiFilter>("Emitent", opened)->Panel()->SelectedElement(),
              Element(cidTarskProducts, kBarley));
    EXPECT_EQ(Filter<TComboFilter>("DateFrom", opened)->Box()->ItemIndex(), 4);
    EXPECT_EQ(Filter<TSearchFilter>("Search", opened)->Text(), QStringLiteral("фураж"));
  }
  EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

TEST_F(TerMainFilters, TheDirectorysChooseRequestsAndThePanelMenuActOnTheWindow) {
  using Numbers = std::set<std::int32_t>;
  QTabWidget pages;
  window->AddCatalogTab(&pages);
  TFrameCatalog *catalog = nullptr;
  // The tab's contents are searched by type, since the page may lie at any depth inside the tab
  // widget.
  for (QWidget *widget : pages.findChildren<QWidget *>())
    if (auto *page = dynamic_cast<TFrameCatalog *>(widget)) catalog = page;
  ASSERT_NE(catalog, nullptr);
  catalog->CatTree1->SelectElement(Element(cidTarskProducts, kWheat));
  ASSERT_EQ(catalog->CatTree1->SelectedElement(), Element(cidTarskProducts, kWheat));
  // The directory's action applies the selected element to the current request window. With wheat
  // chosen, buy 1 and sale 4 remain.
  catalog->findChild<QAction *>(QStringLiteral("mipApplyFilterElement"))->trigger();
  EXPECT_EQ(Shown(Buy()), (Numbers{1}));
  EXPECT_EQ(Shown(Sale()), (Numbers{4}));

  // "Панель Справочника": one item per element filter from the last, the products' checked.
  Open("miView");
  // The submenu is filled when its parent menu opens, so its items are read after that. A star
  // marks the checked ones in the comparison.
  QMenu *panels = window->Commands().Menu(QStringLiteral("miViewCatalogFilter"));
  QStringList captions;
  for (QAction *item : panels->actions()) captions << item->text() + (item->isChecked() ? "*" : "");
  EXPECT_EQ(captions, (QStringList{"Регион", "Организации", "Товары*", "Признаки"}));
  // Item 1 is "Организации", the panel of the User filter, which was closed when the window
  // opened.
  panels->actions()[1]->trigger();
  EXPECT_TRUE(Filter<TMultiFilter>("User")->Panel()->Down());
  EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

}  // namespace
