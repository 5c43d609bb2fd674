// The message history view on the history window, against a real history file with a
// few thousand rows: paging along the sort key, the filters, deleting, exporting and
// copying, the preview and the picture of the window.
#include "messenger/UnitFrameViewMsg.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatEdit.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitOneElementFilter.h"
#include "catalogs/UnitSearchFilter.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitWTRichView.h"
#include "core/SDK/UnitIniFile.h"
#include "core/base/UnitDbBridges.h"
#include "core/UnitProgressReport.h"
#include "core/base/UnitStrUtils.h"
#include "core/widgets/UnitExActions.h"
#include "core/widgets/UnitProgressDisplay.h"
#include "messenger/UnitHistory.h"
#include "messenger/UnitMsgController.h"
#include "messenger/UnitMsgHistoryModel.h"
#include "messenger/UnitUserHistoryDatabase.h"
#include "tests/messenger/HistoryDbFixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <set>

namespace {

// Drives the message history view inside a real history window, over a database in a temporary
// user folder. The fixture signs one user in, builds a small contact catalog and opens the
// database. The tests write rows straight into MSGS by SQL, show the messages page with a chosen
// page size and compare what the model holds with a direct count of the table. An insert goes past
// the view, so rows are written before the page opens or are brought in by LoadNewRows or a
// reload. Server id and number together identify a message.
constexpr std::int32_t kOwn = 45001;
constexpr std::int32_t kPetrov = 7001;
constexpr std::int32_t kSidorov = 7002;
constexpr std::int32_t kBase = 1700000000;
constexpr int kRows = 3000;

using TKey = std::pair<std::int32_t, std::int32_t>;

class FrameViewMsg : public UserFolderTest {
 protected:
  void SetUp() override {
    UserFolderTest::SetUp();
    {
      TIniFileHolder ini;
      ini->SetBool(QStringLiteral("ChShowWarningDelMsg"), false);
    }
    users = dynamic_cast<TCatalogUsers *>(catalogs.GetOrCreateCatalog(cidUsers));
    TBaseCatalog *orgs = catalogs.GetOrCreateCatalog(cidOrgs);
    ASSERT_TRUE(users && orgs);
    kolos = orgs->AddElement(501, QStringLiteral("ООО Колос"), 0, QString());
    empty = orgs->AddElement(503, QStringLiteral("ООО Пусто"), 0, QString());
    for (const auto &[id, name] : {std::pair{kOwn, "Я"}, {kPetrov, "Петров"}, {kSidorov, "Сидоров"}})
      users->AddElement(id, QString::fromUtf8(name), 0,
                        QStringLiteral("<lastname>%1</lastname>").arg(QString::fromUtf8(name)));
    users->GetUser(kPetrov)->AddParent(kolos, true);
    catalogs.SetCurrentUserID(kOwn);
    SetUsersCatalog(users);
    form = std::make_unique<TFormHistory>();
    ASSERT_TRUE(form->OpenUserDatabase(kOwn));
  }
  void TearDown() override {
    // The window goes first, while the user catalog is still set and the settings path still
    // points into the temporary folder. The catalog pointer is global, so it is cleared before the
    // catalogs member dies with the fixture.
    form.reset();
    SetUsersCatalog(nullptr);
    UserFolderTest::TearDown();
  }

  TADOSimpleBridge &Db() { return form->Database().Bridge(); }

  // Seven rows share each date, so that pages end inside a run of equal dates; every
  // tenth row is deleted and must never show.
  void FillRows(int count = kRows) {
    TBridgeBatch batch(Db());
    for (int i = 0; i < count; ++i) {
      // Deletion is tested first, so i = 9 is deleted although it divides by 3. Thirty rows give 3
      // deleted, 9 outgoing and 18 incoming. A deleted row has an odd i, so it belongs to Sidorov,
      // and Petrov loses none.
      const int direction = i % 10 == 9 ? kMsgDeletedHere : (i % 3 == 0 ? kMsgOutgoing : kMsgIncomingRead);
      Insert(1 + i % 2, 1000 + i, i % 2 ? kSidorov : kPetrov, direction, kBase + i / 7,
             QStringLiteral("сообщение %1").arg(i));
    }
  }
  void Insert(int server, int number, std::int32_t user, int direction, std::int32_t date,
              const QString &text) {
    ASSERT_TRUE(Db().Execute(QStringLiteral("INSERT INTO MSGS VALUES (?, ?, ?, ?, ?, ?)"), QString(),
                             {server, number, user, direction, date, text}))
        << Db().LastError().toStdString();
  }
  // The yardstick for the view's row counts, taken from the table without the model. The condition
  // is pasted into the SQL as text, so values belong in params. The fallback -1 can match no row
  // count.
  int Visible(const QString &where = QStringLiteral("1"), const TSqlParams &params = {}) {
    return Db().SelectInteger(QStringLiteral("SELECT count(*) FROM MSGS WHERE MSG_DIRECTION<6 AND ") +
                                  where,
                              -1, params);
  }

  TFrameViewMsg *Open(int pageSize = 100) {
    form->ShowMessagesPage(nullptr, false, QString());
    TFrameViewMsg *view = form->MessageView();
    EXPECT_NE(view, nullptr);
    if (!view) return nullptr;
    // The page is already open when the size changes, so the reload is what gives a first page of
    // the wanted size.
    view->Model()->SetPageSize(pageSize);
    view->ReloadAll();
    return view;
  }

  // Pages through the whole query from the first page: forward with fetchMore and back
  // with the front pages; the keys in grid order.
  static std::vector<TKey> ReadAll(TFrameViewMsg &view) {
    TMsgHistoryModel &model = *view.Model();
    while (model.CanFetchFront()) model.FetchFront();
    while (model.canFetchMore({})) model.fetchMore({});
    // The keys are collected only after both ends are exhausted, since front pages are inserted
    // above the rows already there and shift their numbers. Both directions are tried because a
    // view opened around a focused message may have unread rows on either side.
    std::vector<TKey> keys;
    for (int row = 0; row < model.rowCount(); ++row)
      keys.emplace_back(model.Record(row).ServerId, model.Record(row).Number);
    return keys;
  }

  // The list must name at least one row, as its first entry becomes the current row. NoUpdate
  // moves the current index without touching the selection just made, so several rows can stay
  // selected.
  void Select(TFrameViewMsg &view, std::initializer_list<int> rows) {
    view.VTree->clearSelection();
    for (int row : rows)
      view.VTree->selectionModel()->select(view.Model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.VTree->selectionModel()->setCurrentIndex(view.Model()->index(*rows.begin(), 0),
                                                  QItemSelectionModel::NoUpdate);
  }

  TBaseCatalogClient catalogs;
  TCatalogUsers *users = nullptr;
  TBaseElement *kolos = nullptr;
  TBaseElement *empty = nullptr;
  std::unique_ptr<TFormHistory> form;
};

TEST_F(FrameViewMsg, EmptyHistoryShowsTheEmptyTextAndDisabledButtons) {
  TFrameViewMsg *view = Open();
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->IsActive());
  EXPECT_EQ(view->Model()->rowCount(), 0);
  auto *label = view->VTree->viewport()->findChild<QLabel *>(QStringLiteral("EmptyText"));
  ASSERT_TRUE(label);
  EXPECT_FALSE(label->isHidden());
  EXPECT_EQ(label->text(), QStringLiteral("Нет объектов для отображения"));
  EXPECT_FALSE(view->tbtnSendMsg->isEnabled());
  EXPECT_FALSE(view->tbtnDelMsg->isEnabled());
}

// Count, uniqueness and sorted dates together prove the paging: resuming by date alone would lose
// or repeat part of a run. Counting 100 shown rows back from i = 2998 ends at i = 2888, while i =
// 2884 to 2887 have the same date, kBase + 412, and fall on the next page.
TEST_F(FrameViewMsg, FirstPageIsTheNewestAndPagingReadsEveryShownRowOnce) {
  FillRows();
  TFrameViewMsg *view = Open(100);
  ASSERT_TRUE(view);
  // Opening reads one page, not the table.
  EXPECT_EQ(view->Model()->rowCount(), 100);
  const TFVMRec &last = view->Model()->Record(99);
  EXPECT_EQ(last.Number, 1000 + kRows - 2) << "the newest shown row ends the oldest-first order";

  for (int order : {0, 1}) {
    SCOPED_TRACE(order);
    view->SetOrder(order);
    const std::vector<TKey> keys = ReadAll(*view);
    EXPECT_EQ(int(keys.size()), Visible());
    EXPECT_EQ(int(std::set<TKey>(keys.begin(), keys.end()).size()), int(keys.size())) << "no row twice";
    // Grid order is the date order, newest last in the default order.
    std::vector<std::int32_t> dates;
    for (int row = 0; row < view->Model()->rowCount(); ++row) {
      EXPECT_LT(view->Model()->Record(row).Direction, kMsgDeletedHere);
      dates.push_back(view->Model()->Record(row).Date);
    }
    EXPECT_TRUE(order ? std::is_sorted(dates.rbegin(), dates.rend())
                      : std::is_sorted(dates.begin(), dates.end()));
  }
}

// Emitting sectionClicked stands in for a click on the header. Of the 630 shown rows 350 are
// Petrov's and 280 Sidorov's, so a sort on the contact has runs far longer than a page of 50, and
// paging needs a tie-break inside them.
TEST_F(FrameViewMsg, SortingOnUserOrTextStillPagesWithoutGapsAndColumnFourDoesNotSort) {
  FillRows(700);
  TFrameViewMsg *view = Open(50);
  ASSERT_TRUE(view);
  for (int column : {3, 5}) {
    SCOPED_TRACE(column);
    view->VTree->header()->sectionClicked(column);
    const std::vector<TKey> keys = ReadAll(*view);
    EXPECT_EQ(int(std::set<TKey>(keys.begin(), keys.end()).size()), Visible());
    EXPECT_EQ(int(keys.size()), Visible());
  }
  const std::vector<TKey> before = ReadAll(*view);
  // Column 4 shows the organisation. The click must change neither the row order nor the sort
  // arrow, which stays on column 5 from the loop's last round.
  view->VTree->header()->sectionClicked(4);
  EXPECT_EQ(ReadAll(*view), before);
  EXPECT_EQ(view->VTree->header()->sortIndicatorSection(), 5);
}

TEST_F(FrameViewMsg, FiltersByContactOrganisationAndLiteralSearchText) {
  FillRows(400);
  // Both search texts have a decoy that matches if % or _ is taken as a LIKE wildcard: 50% would
  // also find 500, and a_b would also find axb. Only 9001 and 9003 match literally.
  Insert(1, 9001, kSidorov, kMsgIncomingRead, kBase + 900, QStringLiteral("скидка 50% на ячмень"));
  Insert(1, 9002, kSidorov, kMsgIncomingRead, kBase + 901, QStringLiteral("скидка 500 на ячмень"));
  Insert(1, 9003, kPetrov, kMsgIncomingRead, kBase + 902, QStringLiteral("файл a_b.txt"));
  Insert(1, 9004, kPetrov, kMsgIncomingRead, kBase + 903, QStringLiteral("файл axb.txt"));
  TFrameViewMsg *view = Open(40);
  ASSERT_TRUE(view);

  view->ShowElement(users->GetUser(kPetrov));
  EXPECT_TRUE(view->chCatMsgUser->isChecked());
  std::vector<TKey> keys = ReadAll(*view);
  EXPECT_EQ(int(keys.size()), Visible(QStringLiteral("USER_ID=?"), {kPetrov}));
  for (int row = 0; row < view->Model()->rowCount(); ++row)
    EXPECT_EQ(view->Model()->Record(row).UserId, kPetrov);
  EXPECT_TRUE(view->tbtnSendMsg->isEnabled()) << "a contact is picked";

  view->ShowElement(kolos);  // Petrov works there
  EXPECT_EQ(int(ReadAll(*view).size()), Visible(QStringLiteral("USER_ID=?"), {kPetrov}));
  // An organisation without people and no element at all are opposite cases: the first must give
  // an empty grid, while null removes the filter and gives the whole history.
  view->ShowElement(empty);
  EXPECT_EQ(view->Model()->rowCount(), 0) << "an organisation without people shows nothing";
  view->ShowElement(nullptr);
  EXPECT_EQ(int(ReadAll(*view).size()), Visible());

  const struct {
    const char *text;
    std::int32_t number;
  } searches[] = {{"50%", 9001}, {"a_b", 9003}};
  for (const auto &search : searches) {
    SCOPED_TRACE(search.text);
    view->ShowSearch(QString::fromUtf8(search.text));
    keys = ReadAll(*view);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].second, search.number);
  }
  view->CancelFilters();
  EXPECT_FALSE(view->SearchFilter()->IsActive());
  EXPECT_EQ(int(ReadAll(*view).size()), Visible());
}

// The newest shown row is i = 298, dated kBase + 42, and number 5001 shares that second. Reading
// only later dates would miss it, and reading from that date on without comparing keys would add i
// = 294 to 298 a second time.
TEST_F(FrameViewMsg, NewRowsJoinAtTheNewestEndOnce) {
  FillRows(300);
  TFrameViewMsg *view = Open(50);
  ASSERT_TRUE(view);
  const std::int32_t newest = view->Model()->Record(view->Model()->rowCount() - 1).Date;
  // One more in the newest second and two later ones.
  Insert(2, 5001, kPetrov, kMsgIncomingUnread, newest, QStringLiteral("в ту же секунду"));
  Insert(2, 5002, kPetrov, kMsgIncomingUnread, newest + 5, QStringLiteral("старшее"));
  Insert(2, 5003, kSidorov, kMsgOutgoing, newest + 6, QStringLiteral("новейшее"));
  // The inserts bypass the model, so this is still the count from before them. The second call
  // finds nothing new, so the total grows by three, not six.
  const int before = view->Model()->rowCount();
  view->LoadNewRows();
  view->LoadNewRows();
  ASSERT_EQ(view->Model()->rowCount(), before + 3);
  EXPECT_EQ(view->Model()->Record(before + 2).Number, 5003);

  view->SetOrder(1);
  Insert(2, 5004, kPetrov, kMsgIncomingRead, newest + 10, QStringLiteral("a"));
  Insert(2, 5005, kPetrov, kMsgIncomingRead, newest + 11, QStringLiteral("b"));
  view->LoadNewRows();
  EXPECT_EQ(view->Model()->Record(0).Number, 5005) << "the newer above the older";
  EXPECT_EQ(view->Model()->Record(1).Number, 5004);
  EXPECT_EQ(view->Model()->Record(2).Number, 5003);
}

// The 54 shown rows fit in one page of 100. Deleting two through the button leaves 52, deleting
// the last one leaves 51, and the reload has to find the same 51 in the store.
TEST_F(FrameViewMsg, DeleteRemovesTheRowsAndMarksThemInTheStore) {
  FillRows(60);
  TFrameViewMsg *view = Open();
  ASSERT_TRUE(view);
  const int count = view->Model()->rowCount();
  // Copies, not references: the rows are removed from the model below, but their keys are still
  // needed for the query.
  const TFVMRec first = view->Model()->Record(0);
  const TFVMRec second = view->Model()->Record(1);
  Select(*view, {0, 1});
  EXPECT_TRUE(view->tbtnDelMsg->isEnabled());
  QTest::mouseClick(view->tbtnDelMsg, Qt::LeftButton);
  EXPECT_EQ(view->Model()->rowCount(), count - 2);
  EXPECT_EQ(view->Model()->FindRow(first.ServerId, first.Number), -1);
  for (const TFVMRec &rec : {first, second})
    EXPECT_EQ(Db().SelectInteger(QStringLiteral("SELECT MSG_DIRECTION FROM MSGS WHERE MSG_SER_ID=? "
                                                "AND MSG_NUM_ID=?"),
                                 -1, {rec.ServerId, rec.Number}),
              kMsgDeletedHere);
  EXPECT_TRUE(GetMsgController()->DeletionTimer().isActive()) << "the report goes out later";

  // The last row deleted: the focus goes to the one before it.
  const int last = view->Model()->rowCount() - 1;
  Select(*view, {last});
  view->DeleteSelected();
  ASSERT_TRUE(view->VTree->currentIndex().isValid());
  EXPECT_EQ(view->VTree->currentIndex().row(), last - 1);
  view->ReloadAll();
  EXPECT_EQ(view->Model()->rowCount(), count - 3) << "what was deleted stays away";
}

// The rows are inserted newest first, yet the lines follow the grid, oldest first. A message of
// today gets only its time, an older one its day and month too. The sender stands before the
// arrow, and the markup is kept as written.
TEST_F(FrameViewMsg, ExportWritesCp1251LinesAndCopyPutsThemOnTheClipboard) {
  const std::int32_t now = std::int32_t(QDateTime::currentSecsSinceEpoch());
  Insert(1, 1, kPetrov, kMsgOutgoing, now, QStringLiteral("[b]Привет[/b]"));
  Insert(1, 2, kPetrov, kMsgIncomingRead, kBase, QStringLiteral("Ответ"));
  TFrameViewMsg *view = Open();
  ASSERT_TRUE(view);
  ASSERT_EQ(view->Model()->rowCount(), 2);
  Select(*view, {0, 1});
  const QDateTime older = QDateTime::fromSecsSinceEpoch(kBase).toLocalTime();
  const QString lines =
      older.toString(QStringLiteral("dd.MM hh:mm")) + QStringLiteral(" Петров > Я: Ответ\r\n") +
      QDateTime::fromSecsSinceEpoch(now).toLocalTime().toString(QStringLiteral("hh:mm")) +
      QStringLiteral(" Я > Петров: [b]Привет[/b]");
  const QString file = dir.filePath(QStringLiteral("export.txt"));
  ASSERT_TRUE(view->ExportToFile(file));
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // The file is read without text mode, so the line ends are compared byte for byte. It has a line
  // break after the last line, while the clipboard text has none there.
  EXPECT_EQ(written.readAll(), WideToAnsi1251(lines + QStringLiteral("\r\n")));

  view->VTree->setFocus();
  view->CopySelectedToClipboard();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), lines);

  view->ShowElement(users->GetUser(kPetrov));
  EXPECT_EQ(view->SuggestedExportName(), QStringLiteral("переписка_с_Петров.txt"));
  EXPECT_FALSE(view->ExportToFile(dir.filePath(QStringLiteral("no/such/folder/x.txt"))));
}

TEST_F(FrameViewMsg, ClickingARowShowsItsTextAndTheWindowRendersWithIt) {
  FillRows(120);
  Insert(1, 8000, kPetrov, kMsgIncomingRead, kBase + 200, QStringLiteral("Куплю [b]ячмень[/b] 20 т"));
  TFrameViewMsg *view = Open();
  ASSERT_TRUE(view);
  form->resize(900, 600);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  const int row = view->Model()->FindRow(1, 8000);
  ASSERT_GE(row, 0);
  // visualRect gives viewport coordinates, so the row is scrolled into view first; otherwise the
  // click could land outside the visible area.
  view->VTree->scrollTo(view->Model()->index(row, 0));
  const QRect cell = view->VTree->visualRect(view->Model()->index(row, 5));
  QTest::mouseClick(view->VTree->viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->VTree->currentIndex().row() == row; }));
  EXPECT_TRUE(view->Preview->toPlainText().contains(QStringLiteral("Куплю ячмень 20 т")));
  EXPECT_TRUE(view->tbtnDelMsg->isEnabled());
  EXPECT_EQ(view->Model()->data(view->Model()->index(row, 3), Qt::DisplayRole).toString(),
            QStringLiteral("Петров"));
  EXPECT_EQ(view->Model()->data(view->Model()->index(row, 4), Qt::DisplayRole).toString(),
            QStringLiteral("ООО Колос"));

  const QImage shot = form->grab().toImage();
  QDir().mkpath(QStringLiteral(OVANT_TEST_OUTPUT_DIR));
  EXPECT_TRUE(shot.save(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/history_messages.png")));
}

// Four rows leave blank space in a window 600 pixels high, and a point five pixels above the
// bottom edge of the viewport lies in it. The current index and the selection are separate states,
// so both are checked.
TEST_F(FrameViewMsg, AClickBelowTheRowsDropsSelectionAndFocus) {
  FillRows(4);
  TFrameViewMsg *view = Open();
  ASSERT_TRUE(view);
  form->resize(900, 600);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  ASSERT_GT(view->Model()->rowCount(), 0);
  Select(*view, {0});
  ASSERT_TRUE(view->VTree->currentIndex().isValid());
  QTest::mouseClick(view->VTree->viewport(), Qt::LeftButton, {},
                    QPoint(10, view->VTree->viewport()->height() - 5));
  EXPECT_FALSE(view->VTree->currentIndex().isValid());
  EXPECT_TRUE(view->SelectedRows().empty());
  EXPECT_FALSE(view->tbtnDelMsg->isEnabled());
}

TEST_F(FrameViewMsg, ScrollingToTheTopReadsTheOlderPageAndKeepsTheRowsInPlace) {
  FillRows(400);
  TFrameViewMsg *view = Open(50);
  ASSERT_TRUE(view);
  form->resize(900, 600);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  const TFVMRec top = view->Model()->Record(0);
  // The older page takes rows 0 to 49 and pushes the old top row to 50. The check follows with no
  // wait, so the page must be read within this call.
  view->VTree->verticalScrollBar()->setValue(view->VTree->verticalScrollBar()->minimum());
  ASSERT_EQ(view->Model()->rowCount(), 100);
  EXPECT_EQ(view->Model()->FindRow(top.ServerId, top.Number), 50);
  // The first page starts at i = 344 and the older one ends at i = 343, both dated kBase + 49.
  // Equal dates are therefore right here, and the + 1 lets them pass.
  EXPECT_LT(view->Model()->Record(49).Date, top.Date + 1);
  EXPECT_GT(view->VTree->verticalScrollBar()->value(), 0) << "the old top row stays in view";
}

TEST_F(FrameViewMsg, HintsStatusLineAndActionTargetFollowTheRowUnderTheMouse) {
  const std::int32_t date = kBase + 3600;
  Insert(1, 1, kPetrov, kMsgOutgoing, date, QStringLiteral("короткое"));
  TFrameViewMsg *view = Open();
  ASSERT_TRUE(view);
  form->resize(900, 600);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  const QPoint own = view->VTree->visualRect(view->Model()->index(0, 0)).center();
  const QPoint time = view->VTree->visualRect(view->Model()->index(0, 1)).center();
  const QPoint text = view->VTree->visualRect(view->Model()->index(0, 5)).center();
  EXPECT_EQ(view->HintAt(own), QStringLiteral("сообщение от Вас"));
  EXPECT_EQ(view->HintAt(text), QString()) << "a text that fits has no hint";

  QTest::mouseMove(view->VTree->viewport(), time);
  TProgressReport *status = form->StatusBar->Container()->GetReport(TFormHistory::kMsgPage);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !status->Caption().isEmpty(); }));
  EXPECT_EQ(status->Caption(),
            QStringLiteral("Отправлено в ") + QDateTime::fromSecsSinceEpoch(date).toLocalTime().toString(
                                                  QStringLiteral("hh:mm:ss dd.MM.yy")));

  // The row's user is what the shared actions act on, its organisation beside it.
  Select(*view, {0});
  TExActionList *actions = AcquireExActionList(this);
  std::unique_ptr<TDragBaseObj> target;
  // EXPECT instead of ASSERT lets the test go on to the release when detection fails; the null
  // check that may leave the test comes after it. The unique_ptr owns the target, so it can still
  // be read then.
  EXPECT_TRUE(actions->Detectors().DetectTarget(nullptr, view->VTree, target));
  ReleaseExActionList(this);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->MainObject(), users->GetUser(kPetrov));
  EXPECT_GE(target->IndexOf(kolos), 0);
}

// The front fetch makes 120 rows, and row 20 is i = 888 with 99 newer rows after it. That is
// outside the newest 60, so reading just the first page again would drop it; the view has to read
// around the focused message.
TEST_F(FrameViewMsg, TheFocusedMessageStaysFocusedAcrossReloadsAndOrderChanges) {
  FillRows(1000);
  TFrameViewMsg *view = Open(60);
  ASSERT_TRUE(view);
  view->Model()->FetchFront();
  const TFVMRec chosen = view->Model()->Record(20);
  Select(*view, {20});
  for (int order : {1, 0}) {
    SCOPED_TRACE(order);
    view->SetOrder(order);
    ASSERT_TRUE(view->VTree->currentIndex().isValid());
    const TFVMRec &focused = view->Model()->Record(view->VTree->currentIndex().row());
    EXPECT_EQ(focused.Number, chosen.Number);
    // The rows around it are read too, and paging on from there still misses nothing.
    EXPECT_EQ(int(ReadAll(*view).size()), Visible());
  }
}

TEST_F(FrameViewMsg, KeepsItsColumnsAndPreviewHeightInTheUserSettings) {
  TFrameViewMsg *view = Open();
  ASSERT_TRUE(view);
  view->VTree->header()->resizeSection(3, 150);
  view->SaveSettings();
  TIniFileHolder ini;
  EXPECT_FALSE(ini->GetString(QStringLiteral("TLVMsgs"), QString()).isEmpty());
  EXPECT_GT(ini->GetInteger(QStringLiteral("cntMsgMemoMsgHeight"), -1), 0);
  // A different width in between proves that 150 comes back from the settings and is not just left
  // over.
  view->VTree->header()->resizeSection(3, 87);
  view->LoadSettings();
  EXPECT_EQ(view->VTree->header()->sectionSize(3), 150);
}

}  // namespace
