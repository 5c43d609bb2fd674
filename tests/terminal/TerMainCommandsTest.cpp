// The market terminal's window with its commands, offscreen and signed in on a loopback
// message service: the menu bar, tool bar and pop-up menu the commands fill, a request
// command enabled by a focused own request and run against the service, the rights banner
// holding the request commands back, the export of the current view to a file read back,
// and a filter set stored from a request window and shown in the library window.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <mutex>

#include "connection/UnitOvantProtocol.h"
#include "connection/UnitRegContainer.h"
#include "controls/UnitFlatStyle.h"
#include "terminal/UnitLibraryFilters.h"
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
constexpr std::int32_t kTypeWord = (kBoard << 8) | 8;

// A grain-market terminal whose grids have a number, an author and a comment column, given
// to every request view at registration as a kind does.
class ColumnTerminal : public TarskTerminal {
 public:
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
    std::lock_guard<std::mutex> lock(mutex_);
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

std::unique_ptr<TTrader> Trader(std::int32_t id, const QString &rights) {
  auto trader = std::make_unique<TTrader>(id, QByteArray(), QStringLiteral("trader%1").arg(id));
  trader->Rights = rights;
  return trader;
}

// The workbook as openpyxl reads it: its sheets with their names and rows.
QJsonArray ReadBack(const QString &fileName) {
  QProcess reader;
  reader.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(OVANT_TEST_DATA_DIR "/read_xlsx.py"), fileName});
  if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
    ADD_FAILURE() << reader.readAllStandardError().toStdString();
    return {};
  }
  return QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
}

class TerMainCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    AddMarket(directory);
    ASSERT_TRUE(SignInAt(online, dir, peer.Port(), kUser, kPassword))
        << peer.Failures().toStdString();
    registration.SetActiveTrader(Trader(kUser, QStringLiteral("tarsk[30]")));
    window = std::make_unique<TFormTerMain>(
        QStringLiteral("tarsk"), registration, directory.client, online, [this](const QString &) {
          auto terminal = std::make_unique<ColumnTerminal>();
          terminal->Options().SetDataFolder(dir.path());
          terminal->Options().KindWord = QStringLiteral("tarsk");
          return terminal;
        });
    window->OnShowMessage = [this](const QString &, const QString &text) { told << text; };
    window->RegisterSignIn();
    ASSERT_EQ(window->Terminal().UserId(), kUser);
    Host().OnAsk = [this](const QString &text) {
      asked << text;
      return answer;
    };
    Host().ExportFolder = dir.filePath(QStringLiteral("export"));
    Host().ExportUi.OpenFile = [this](const QString &file) {
      opened << file;
      return true;
    };
  }
  void TearDown() override { window.reset(); }

  TTerMainCommands &Host() const { return window->CommandHost(); }
  QAction *Item(const char *name) const {
    return window->Commands().Item(QString::fromLatin1(name));
  }
  void Open(const char *menu) const {
    emit window->Commands().Menu(QString::fromLatin1(menu))->aboutToShow();
  }

  // A request window of the kind holding the request frame, the current one.
  TFrameViewRequests *OpenFrame(std::uint8_t kind) {
    TFormChild *child = window->OpenChildWindow(kind);
    delete child->widget();
    auto *frame = new TFrameViewRequests(window->Terminal(), kind, child);
    child->setWidget(frame);
    // Activated anew, as the window activates the frames its kind makes.
    window->MdiArea()->activatePreviousSubWindow();
    window->MdiArea()->setActiveSubWindow(child);
    return frame;
  }
  // A posted request in the database, taken into the model as the feed hands it over.
  TBaseRequest *Arrive(std::int32_t number, std::int32_t sender, std::uint8_t side) {
    TBaseTerminal &terminal = window->Terminal();
    std::unique_ptr<TBaseRequest> request = terminal.NewUnownedRequest();
    request->ServerId = 1;
    request->Number = number;
    request->SenderId = sender;
    request->Author = directory.User(sender);
    request->Operation = side;
    request->Date = std::int32_t(QDateTime::currentSecsSinceEpoch()) - 60;
    request->Lifetime = 7 * kDay;
    request->Comment = QStringLiteral("Пшеница %1").arg(number);
    request->SetStatus(rsActive);
    EXPECT_TRUE(terminal.Bridge()->StoreRequest(*request));
    TRequestBatch batch;
    batch.Generation = terminal.Generation();
    batch.Items.push_back({std::move(request), 0, 0, 0});
    terminal.TakeBatch(std::move(batch));
    return terminal.FindRequest(1, number);
  }
  static bool Shows(const TViewArea &area, const TBaseRequest *request) {
    return area.Rows().Contains(request);
  }

  QTemporaryDir dir;
  TestDirectory directory;
  TRegContainer registration{[this](std::int32_t id) { return directory.User(id); }};
  TOnlineClient online;
  BoardService service;
  MessagePeer peer{kUser, kPassword,
                   [this](PeerSecureSession &s, const PeerClientUnit &u) { service.Answer(s, u); }};
  QStringList told, asked, opened;
  bool answer = true;
  std::unique_ptr<TFormTerMain> window;
};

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
  for (QAction *item : window->WindowMenu()->actions())
    if (!item->isSeparator() && item->objectName().isEmpty()) children << item->text();
  // A user without saved windows starts on the market's posted requests.
  EXPECT_EQ(children, QStringList{QStringLiteral("Выставленные заявки")});

  auto *bar = window->findChild<QToolBar *>(QStringLiteral("ToolBar1"));
  ASSERT_NE(bar, nullptr);
  QStringList tools;
  for (QAction *item : bar->actions())
    tools << (item->isSeparator() ? QStringLiteral("-") : item->objectName());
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
  const bool shown = window->WindowBar()->Shown();
  Item("miHideShowWinToolBar")->trigger();
  EXPECT_EQ(window->WindowBar()->Shown(), !shown);
  Item("miWndAllClose")->trigger();
  EXPECT_EQ(window->ChildCount(), 0);
  EXPECT_EQ(window->CurrentFrame(), nullptr);
}

TEST_F(TerMainCommands, WithdrawIsEnabledByAFocusedOwnRequestAndSentWhenConfirmed) {
  TFrameViewRequests *frame = OpenFrame(1);
  TViewArea &buy = frame->View().BuyArea();
  TBaseRequest *own = Arrive(1, kUser, opBuy);
  TBaseRequest *strangers = Arrive(2, kStranger, opBuy);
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
  Item("tbBack")->trigger();
  EXPECT_EQ(asked, QStringList{QStringLiteral("Снять заявку?")});
  EXPECT_EQ(own->Status(), rsActive);
  answer = true;
  Item("miBackReq")->trigger();
  EXPECT_EQ(asked.size(), 2);
  EXPECT_EQ(own->Status(), rsToDelete);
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
  ASSERT_TRUE(frame->View().BuyArea().FocusRequest(own));
  struct TCase {
    const char *rights;
    int state;
    const char *banner;
  };
  const TCase cases[] = {
      {"tarsk[30]", kRightsFull, ""},
      {"tarsk[20]", kRightsLimited, "Пользователь ограничен в правах"},
      {"tarsk[10]", kRightsBlocked, "Пользователь заблокирован"},
      {"tarsk[30]", kRightsFull, ""},
  };
  const char *held[] = {"miNewReq",    "mipNewRq",      "tbNew",         "miCopyReq",
                        "miModifyReq", "tbModify",      "miBackReq",     "mipBackReq",
                        "tbBack",      "miElongateReq", "mipElongateReq"};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.rights);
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
  const QByteArray path = qgetenv("PATH");
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  qputenv("PATH", bin.path().toLocal8Bit());
  Item("sbCalc")->trigger();
  EXPECT_EQ(told, QStringList{QStringLiteral("Калькулятор не установлен")});
  // One is installed: it is started, and nothing is told. The script needs no program of
  // the search path, which it does not have.
  const QString started = bin.filePath(QStringLiteral("started"));
  QFile script(bin.filePath(QStringLiteral("xcalc")));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(QStringLiteral("#!/bin/sh\n: > '%1'\n").arg(started).toLocal8Bit());
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  Item("miDefCalc")->trigger();
  qputenv("PATH", path);
  EXPECT_TRUE(PumpUntil([&] { return QFileInfo::exists(started); }));
  EXPECT_EQ(told.size(), 1);
}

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
  EXPECT_EQ(sheets[0].toObject()["name"].toString(), QStringLiteral("Покупка1"));
  EXPECT_EQ(sheets[1].toObject()["name"].toString(), QStringLiteral("Продажа2"));
  const QJsonArray rows = sheets[0].toObject()["rows"].toArray();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].toArray()[0].toString(),
            window->Terminal().Options().Title + QStringLiteral(" предложения на покупку"));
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

TEST_F(TerMainCommands, AStoredFilterSetIsShownInTheLibraryAndOpensAWindow) {
  OpenFrame(1);
  QMdiSubWindow *child = window->MdiArea()->currentSubWindow();
  Open("miFilters");
  ASSERT_TRUE(Item("miStoreFilter")->isEnabled());
  Item("miStoreFilter")->trigger();
  TFormDialog *dialog = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (TFormDialog *d : window->findChildren<TFormDialog *>())
      if (d->isVisible() && d->Edit()) dialog = d;
    return dialog != nullptr;
  }));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Введите название фильтра"));
  dialog->Edit()->setText(QStringLiteral("Пшеница юг"));
  dialog->FirstButton()->click();
  EXPECT_EQ(child->windowTitle(), QStringLiteral("Пшеница юг"));
  TLibraryFilters &library = Host().Library();
  ASSERT_EQ(library.Count(), 1);
  EXPECT_EQ(library.Items(0)->ViewKind, 1);
  EXPECT_FALSE(library.Items(0)->StateLines.isEmpty());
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
  Open("miFilters");
  QAction *set = nullptr;
  for (QAction *item : window->Commands().Menu(QStringLiteral("miFilters"))->actions())
    if (item->text() == QStringLiteral("Пшеница юг")) set = item;
  ASSERT_NE(set, nullptr);
  const int before = window->ChildCount();
  set->trigger();
  EXPECT_EQ(window->ChildCount(), before + 1);
  EXPECT_EQ(window->MdiArea()->currentSubWindow()->windowTitle(), QStringLiteral("Пшеница юг"));
  EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

}  // namespace
