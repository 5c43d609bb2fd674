// The forum windows: the texts of answers and checks, the board view's statement and
// rows over a real history database (offscreen), the reading rule on an injected clock,
// rows of later passes, the link rule of the notice text, and notices posted, answered,
// changed, deleted and renewed through the test message service.
#include "tests/forums/ForumServiceFixture.h"

#include "catalogs/UnitCatEdit.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitElementList.h"
#include "connection/UnitOnlineObjContainer.h"
#include "connection/UnitShortMsgJobs.h"
#include "controls/UnitObjectSettings.h"
#include "controls/UnitOvantManager.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTRichEdit.h"
#include "controls/UnitWTRichView.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitDbBridges.h"
#include "core/widgets/UnitExActions.h"
#include "core/widgets/UnitShellAPI.h"
#include "forums/UnitBoardRows.h"
#include "forums/UnitForumStore.h"
#include "forums/UnitForumThread.h"
#include "forums/widgets/UnitFormComment.h"
#include "forums/widgets/UnitFrameBoardSubscription.h"
#include "forums/widgets/UnitFrameViewBoard.h"
#include "forums/widgets/UnitNewNotice.h"
#include "forums/widgets/UnitNoticeTexts.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>
#include "controls/UnitFlatStyle.h"

#include <gtest/gtest.h>

namespace {

// ---- texts ---------------------------------------------------------------------------------

TEST(NoticeTexts, ReplySubjectsQuoteHeadersAndCountPhrases) {
  // Pairs of input and expected subject. An existing prefix is recognised in either case and
  // rewritten as "Re:" instead of being doubled, outer blanks are dropped, and a blank subject
  // stays empty rather than becoming a bare prefix.
  const std::pair<const char *, const char *> subjects[] = {{"Пшеница", "Re: Пшеница"},
                                                            {"re:пшеница", "Re: пшеница"},
                                                            {"Re: Пшеница", "Re: Пшеница"},
                                                            {"   ", ""},
                                                            {"RE:", "Re:"},
                                                            {"  Овёс", "Re: Овёс"}};
  for (const auto &[in, out] : subjects)
    EXPECT_EQ(MakeReplySubject(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;

  // The header is cut up to its closing bracket together with the line break after it, also behind
  // a leading "Re:" and in either case. Without the closing bracket the text comes back unchanged.
  const std::pair<const char *, const char *> bodies[] = {
      {"<To: Иван Петров 10:15>\r\nСогласен", "Согласен"},
      {"Re: <TO: Иван 10:15>\r\nДа", "Re: Да"},
      {"<To: без конца", "<To: без конца"},
      {"Обычный текст", "Обычный текст"},
      {"<To:", "<To:"}};
  for (const auto &[in, out] : bodies)
    EXPECT_EQ(StripQuoteHeader(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;

  // One reading serves as both the notice's time and the current time, so the first header is of
  // the same day and carries the time alone. Three days back, the date is added.
  const QDateTime now = QDateTime::currentDateTime();
  EXPECT_EQ(ReplyQuoteHeader(QStringLiteral("Иван"), QStringLiteral("Петров"), now, now),
            QStringLiteral("<To: Иван Петров %1>").arg(now.toString(QStringLiteral("hh:mm"))));
  const QDateTime older = now.addDays(-3);
  EXPECT_EQ(
      ReplyQuoteHeader(QStringLiteral("Иван"), QStringLiteral("Петров"), older, now),
      QStringLiteral("<To: Иван Петров %1>").arg(older.toString(QStringLiteral("hh:mm dd.MM.yy"))));

  // The noun follows the last digit: 21 takes the form of 1 and 104 that of 3. Numbers ending in
  // 11 or 12 take the plural instead, as 111 shows. A count of exactly one is written without its
  // number.
  const std::pair<int, const char *> counts[] = {
      {1, "объявление"},     {21, "21 объявление"},   {3, "3 объявления"}, {11, "11 объявлений"},
      {12, "12 объявлений"}, {104, "104 объявления"}, {5, "5 объявлений"}, {111, "111 объявлений"}};
  for (const auto &[n, phrase] : counts)
    EXPECT_EQ(NoticeCountPhrase(n), QString::fromUtf8(phrase)) << n;
}

TEST(NoticeTexts, ChecksBeforeSending) {
  // The header an answer starts with. CheckNotice gets it separately, so it can tell an untouched
  // quote from text the user typed.
  const QString quote = QStringLiteral("<To: Иван Петров 10:15>\r\n");
  // Both limits are inclusive: 255 characters of subject and 4000 of body pass, and one more fails
  // and names the field at fault.
  struct Case {
    TNoticeMode mode;
    QString subject, body;
    TNoticeCheck::TField field;
    const char *text;
  } cases[] = {
      {nmNew, QString(255, u'т'), QStringLiteral("x"), TNoticeCheck::fNone, ""},
      {nmNew, QString(256, u'т'), QStringLiteral("x"), TNoticeCheck::fSubject,
       "Тема объявления не может превышать\r\n255 символов."},
      {nmNew, QString(), QString(4000, u'т'), TNoticeCheck::fNone, ""},
      {nmNew, QString(), QString(4001, u'т'), TNoticeCheck::fBody,
       "Текст объявления не может \r\nпревышать 4000 символов."},
      {nmNew, QStringLiteral("  "), QStringLiteral("[b][/b]"), TNoticeCheck::fBody,
       "Необходимо заполнить тему или тело сообщения."},
      {nmReply, QStringLiteral("Re: Тема"), quote, TNoticeCheck::fBody,
       "Укажите текст объявления."},
      {nmReply, QStringLiteral("Re: Тема"), quote + QStringLiteral("Согласен"), TNoticeCheck::fNone,
       ""},
  };
  // A new notice needs a subject or a body, and blanks or tags without text count as neither. An
  // answer needs text of its own: its ready-made subject does not make up for a body that holds
  // nothing but the quote.
  for (const Case &c : cases) {
    const TNoticeCheck check = CheckNotice(c.mode, c.subject, c.body, quote);
    EXPECT_EQ(check.Field, c.field) << c.text;
    EXPECT_EQ(check.Text, QString::fromUtf8(c.text));
  }
}

// ---- the board over a real database --------------------------------------------------------

struct BoardRow {
  std::int32_t number, sender, date;
  const char *subject, *body;
  // The defaults from here on describe a live, unread, ordinary notice of the test forum with no
  // root or parent, that is, the start of a thread.
  std::int32_t forum = kForumId;
  std::int32_t status = kNoticeLive;
  std::int32_t flagNew = 1;
  std::int32_t priority = 0;
  TNoticePoint root{};
  TNoticePoint parent{};
};

// Puts notices directly into the history database through the store, without the service or the
// storage thread, so a test controls exactly which rows exist.
class Board : public ForumDb {
 protected:
  void Add(const BoardRow &r) {
    TNoticeRow row;
    // All rows share server id 1, so the tests name a notice as {1, number}.
    row.ServerId = 1;
    row.Number = r.number;
    row.DateBegin = row.DateModified = r.date;
    row.Sender = r.sender;
    row.Subject = QString::fromUtf8(r.subject);
    row.Content = QString::fromUtf8(r.body);
    row.ForumId = r.forum;
    row.FlagNew = r.flagNew;
    row.Priority = r.priority;
    row.RootServerId = r.root.ServerId;
    row.RootNumber = r.root.Number;
    row.ParentServerId = r.parent.ServerId;
    row.ParentNumber = r.parent.Number;
    // Grows with each Add, so a row added later has the higher increment.
    row.IncrementId = ++increment_;
    ASSERT_TRUE(store.InsertNotice(row)) << store.LastError().toStdString();
    // InsertNotice is not given the status, so any status other than live is set by this update.
    // It finds the row by number alone, which means a test must not reuse a number.
    if (r.status != kNoticeLive)
      db.ExecuteCount(QStringLiteral("UPDATE FORUM_MESGLIST SET MSG_STATUS=? WHERE MSG_NUMID=?"),
                      {r.status, r.number});
  }
  std::int32_t increment_ = 0;
};

TEST_F(Board, FiltersSelectTheirRowsAndSearchTextMatchesItself) {
  // Notice 2 holds "100", a near miss for the search for "10%". Notice 5 holds "10%" itself but in
  // forum 9, so it would turn up if the forum filter were lost. Notice 3 belongs to the thread of
  // notice 1.
  const BoardRow rows[] = {
      {1, 700, kDay + 1, "Пшеница", "скидка 10% на всё"},
      {2, 701, kDay + 2, "Ячмень", "скидка 100 руб"},
      {3, 700, kDay + 3, "", "код a_b", kForumId, kNoticeLive, 0, 1, {1, 1}},
      {4, 702, kDay + 4, "Рожь", "код axb", kForumId, kNoticeDeleted},
      {5, 700, kDay + 5, "Чужой форум", "10%", 9},
      {6, 703, kDay + 6, "[скобки]", "текст", kForumId, kNoticeLive, 1, 1},
  };
  for (const BoardRow &r : rows) Add(r);
  TBoardRowsModel model;
  model.SetDatabase(&db);
  const auto numbers = [&](const TBoardFilters &f) {
    std::vector<std::int32_t> got;
    // Reload returns the number of rows, or a negative value on failure, with the reason in
    // LastError.
    EXPECT_GE(model.Reload(f), 0) << model.LastError().toStdString();
    for (int i = 0; i < model.rowCount(); ++i) got.push_back(model.KeyAt(i).Number);
    return got;
  };
  TBoardFilters base;
  base.ForumId = kForumId;
  struct Case {
    const char *name;
    std::function<void(TBoardFilters &)> set;
    std::vector<std::int32_t> expected;
  } cases[] = {
      {"forum", [](TBoardFilters &) {}, {1, 2, 3, 6}},
      {"deleted shown", [](TBoardFilters &f) { f.ShowDeleted = true; }, {1, 2, 3, 4, 6}},
      {"author",
       [](TBoardFilters &f) {
         f.AuthorOn = true;
         f.AuthorIds = {700};
       },
       {1, 3}},
      {"organisation",
       [](TBoardFilters &f) {
         f.AuthorOn = true;
         f.AuthorIds = {701, 703};
       },
       {2, 6}},
      {"organisation without users", [](TBoardFilters &f) { f.AuthorOn = true; }, {}},
      {"text with %",
       [](TBoardFilters &f) {
         f.SearchOn = true;
         // The percent sign has to match itself. As a LIKE wildcard it would also find the "100"
         // of notice 2.
         f.Search = QStringLiteral("10%");
       },
       {1}},
      {"text with _",
       [](TBoardFilters &f) {
         f.SearchOn = true;
         f.Search = QStringLiteral("a_b");
       },
       {3}},
      {"text with [",
       [](TBoardFilters &f) {
         f.SearchOn = true;
         // In some SQL dialects an opening bracket starts a character set in a LIKE pattern; here
         // it is plain text.
         f.Search = QStringLiteral("[ско");
       },
       {6}},
      {"thread",
       [](TBoardFilters &f) {
         // The start of a thread has no root stored, so the filter has to match the notice with
         // this key as well as the rows whose root is this key: 1 and 3.
         f.Thread = TNoticePoint{1, 1};
       },
       {1, 3}},
      {"newest first", [](TBoardFilters &f) { f.NewestFirst = true; }, {6, 3, 2, 1}},
      {"importance", [](TBoardFilters &f) { f.SortColumn = kFvbColImportance; }, {1, 2, 3, 6}},
  };
  for (const Case &c : cases) {
    // A fresh copy for each case, so no filter carries over. An author filter that is on but has
    // no ids selects nothing, not everybody. Sorting by importance puts the ordinary notices 1 and
    // 2 before the important 3 and 6.
    TBoardFilters f = base;
    c.set(f);
    EXPECT_EQ(numbers(f), c.expected) << c.name;
  }
  // Unread and important as the rows read them.
  TBoardFilters all = base;
  ASSERT_EQ(model.Reload(all), 4);
  // The four rows are notices 1, 2, 3 and 6 by date. Index 2 is therefore notice 3, stored as
  // read, and index 3 is notice 6 with priority 1.
  EXPECT_TRUE(model.Record(0).Unread());
  EXPECT_FALSE(model.Record(2).Unread());
  EXPECT_TRUE(model.Record(3).Important());
  EXPECT_EQ(model.Record(0).Subject, QStringLiteral("Пшеница"));
}

// The program's controller on the test database, and the board view on it offscreen.
class BoardView : public Board {
 protected:
  // The test forum is the board of a right: the user has it.
  BoardView() : installation(service, QStringLiteral("analytics"), db.FileName(), true) {
    // The view's settings go to a profile of the test's own.
    oldSettings = SettingsFilePath();
    // The path is global to the program, so the old one is remembered and the destructor puts it
    // back.
    SetSettingsFilePath(dir.filePath(QStringLiteral("profile.ini")));
  }
  ~BoardView() override {
    // The view goes before the members, because it works on the controller and the database that
    // they hold. A test that has already deleted it leaves a null pointer, which delete ignores.
    delete view;
    // Drops an opener that a test installed, which may refer to that test's local variables.
    SetShellOpener(nullptr);
    SetSettingsFilePath(oldSettings);
  }
  // The view made and shown on the forum, not active yet.
  void Make() {
    installation.controller.SetDatabase(&installation.db);
    view = new TFrameViewBoard();
    view->resize(900, 600);
    // The view takes its time from the fixture's member, so a test moves the clock by adding to
    // now.
    view->Clock = [this] { return now; };
    view->show();
    view->ForumList().SetForum(kForumId);
  }
  void Open() {
    // A test that has to prepare something between building and activating the view calls Make
    // itself; Open then uses that view.
    if (!view) Make();
    view->SetActive(true);
    ASSERT_TRUE(view->IsActive());
  }
  // The settings saved and the view made anew on them, as the next start does.
  void Reopen() {
    // The settings are saved while the old view still exists and is active. The new view loads
    // them before it is activated.
    view->SaveSettings();
    view->SetActive(false);
    delete view;
    view = nullptr;
    Make();
    view->LoadSettings(false);
    Open();
  }
  // Counts the rows whose cell in column 6 touches the viewport, so a row that is partly visible
  // counts too. It goes through all rows of the model but reads none of their records.
  int Shown() const {
    int rows = 0;
    const QTableView &grid = *view->VTree;
    for (int row = 0; row < view->Model()->rowCount(); ++row)
      if (!grid.isRowHidden(row) &&
          grid.visualRect(view->Model()->index(row, 6)).intersects(grid.viewport()->rect()))
        ++rows;
    return rows;
  }

  ForumService service;
  ForumInstallation installation;
  TFrameViewBoard *view = nullptr;
  // The view's clock in milliseconds. It stands still unless a test advances it.
  std::int64_t now = 0;
  QString oldSettings;
};

TEST_F(BoardView, OpensAHundredThousandNoticesReadingOnlyTheRowsItShows) {
  {
    // The batch covers the inserts alone: it ends with this block, before the view is made.
    TBridgeBatch batch(db);
    for (int i = 1; i <= 100000; ++i)
      Add({i, 700 + i % 7, kDay + i, i % 10 == 0 ? "Тема" : "", "Текст [b]объявления[/b]"});
  }
  Make();
  QApplication::processEvents();
  QElapsedTimer took;
  // Started after Make and one round of events, so building the window is not part of the measured
  // time.
  took.start();
  Open();
  // Painted: the first screen's rows are read while the grid paints them.
  view->VTree->viewport()->repaint();
  const qint64 ms = took.elapsed();
  ASSERT_EQ(view->Model()->rowCount(), 100000) << view->Model()->LastError().toStdString();
  // The grid shows its end: the newest rows; only those were read.
  const int shown = Shown();
  // Makes sure the grid really laid out some rows; with none visible the next limit would prove
  // little.
  EXPECT_GT(shown, 5);
  // Up to 40 rows beyond the visible ones may have been read, which is still far from the whole
  // board of 100000.
  EXPECT_LE(view->Model()->LoadedCount(), shown + 40) << "shown " << shown;
  // Index 99999 is the last row, the newest notice, and must have been read. A row from the middle
  // must not have been.
  EXPECT_TRUE(view->Model()->IsLoaded(99999));
  EXPECT_FALSE(view->Model()->IsLoaded(50000));
  std::cout << "[ BENCH ] board of 100000 opened to its first screen in " << ms << " ms, rows read "
            << view->Model()->LoadedCount() << "\n";
}

TEST_F(BoardView, ANoticeShownForTwoSecondsIsReadAndItsMarkQueued) {
  Add({1, 700, kDay + 1, "Первое", "текст"});
  Add({2, 700, kDay + 2, "Второе", "текст"});
  Add({3, 700, kDay + 3, "Третье", "текст"});
  Open();
  view->FocusRow(0);
  // The time counts from the moment the row was focused. At 1999 ms a tick changes nothing; at
  // 2000 ms the next one clears the unread flag and stores a mark to be sent.
  now += 1999;
  view->ReadTick();
  EXPECT_EQ(Count(QStringLiteral("SELECT MSG_FLAG_NEW FROM FORUM_MESGLIST WHERE MSG_NUMID=1")), 1);
  now += 1;
  view->ReadTick();
  EXPECT_EQ(Count(QStringLiteral("SELECT MSG_FLAG_NEW FROM FORUM_MESGLIST WHERE MSG_NUMID=1")), 0);
  EXPECT_EQ(Count(QStringLiteral("SELECT FRI_STATUS FROM FORUM_READ_I WHERE FRI_NUMID=1")),
            kReadMarkToSend);
  // The row in the model follows the database without a reload.
  EXPECT_FALSE(view->Model()->Record(0).Unread());
  // Shown briefly and left: read as well, when the next one is shown.
  view->FocusRow(1);
  now += 300;
  view->FocusRow(2);
  EXPECT_EQ(Count(QStringLiteral("SELECT MSG_FLAG_NEW FROM FORUM_MESGLIST WHERE MSG_NUMID=2")), 0);
  // Notice 3 has only just been focused, so it is still unread, and the queue holds two marks,
  // those of notices 1 and 2.
  EXPECT_EQ(Count(QStringLiteral("SELECT MSG_FLAG_NEW FROM FORUM_MESGLIST WHERE MSG_NUMID=3")), 1);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FORUM_READ_I WHERE FRI_STATUS=1")), 2);
}

TEST_F(BoardView, RowsOfALaterPassJoinWithoutAReloadAndTheFocusStays) {
  for (int i = 1; i <= 5; ++i) Add({i, 700, kDay + i, "Тема", "текст"});
  Open();
  view->FocusRow(2);
  // Remembered by its key, since row numbers shift when rows join or leave.
  const TNoticePoint focused = view->Model()->KeyAt(2);
  const int loaded = view->Model()->LoadedCount();
  Add({6, 701, kDay + 6, "Новое", "пришло позже"});
  Add({7, 701, kDay + 7, "Ещё", "пришло позже"});
  // The argument lists the notices taken off. The added ones are not passed: the view finds them
  // in the database itself.
  view->ApplyChanges({{1, 4}});
  EXPECT_EQ(view->Model()->rowCount(), 6) << "two came, notice 4 was taken off";
  EXPECT_EQ(view->Model()->KeyAt(view->FocusedRow()), focused);
  // The rows are now 1, 2, 3, 5, 6 and 7, so index 5 holds the newest notice.
  EXPECT_EQ(view->Model()->KeyAt(5).Number, 7);
  EXPECT_TRUE(view->Model()->Record(5).Added);
  // The rows read earlier stay loaded, which a reload would not ensure.
  EXPECT_GE(view->Model()->LoadedCount(), loaded);
  // Newest first: a later row becomes the first.
  view->SetNewestFirst(true);
  Add({8, 701, kDay + 8, "Сверху", "самое новое"});
  // Nothing is taken off this time, yet the call still brings in notice 8.
  view->ApplyChanges({});
  EXPECT_EQ(view->Model()->KeyAt(0).Number, 8);
}

// An answer that arrives in the thread being read offers the thread at once, and an answer
// taken off withdraws the offer, without the focus leaving the thread first.
TEST_F(BoardView, TheThreadButtonFollowsAnswersOfALaterPass) {
  Add({1, 700, kDay + 1, "Начало", "ветки"});
  Add({2, 701, kDay + 2, "Другая", "ветка"});
  Open();
  view->FocusRow(view->Model()->FindRow({1, 1}));
  // The button's state is worked out when the toolbar is refreshed, so the test refreshes after
  // each change before it looks.
  view->RefreshToolbar();
  EXPECT_FALSE(view->sbTopicFilter->isEnabled()) << "a thread of one notice";
  // A direct answer: its root and its parent are both notice 1.
  Add({3, kOwnUser, kDay + 3, "", "ответ", kForumId, kNoticeLive, 0, 0, {1, 1}, {1, 1}});
  view->ApplyChanges({});
  view->RefreshToolbar();
  EXPECT_TRUE(view->sbTopicFilter->isEnabled()) << "the answer just came";
  // The row is marked deleted in the table first, and then its key is passed to the view.
  // FORUM_MESGLIST keeps the row; only its status changes.
  db.ExecuteCount(QStringLiteral("UPDATE FORUM_MESGLIST SET MSG_STATUS=? WHERE MSG_NUMID=3"),
                  {kNoticeDeleted});
  view->ApplyChanges({{1, 3}});
  view->RefreshToolbar();
  EXPECT_FALSE(view->sbTopicFilter->isEnabled()) << "the answer was taken off";
}

TEST_F(BoardView, APassOfTheStorageThreadReachesTheOpenBoard) {
  for (int i = 1; i <= 3; ++i) Add({i, 700, kDay + i, "Тема", "текст"});
  Open();
  view->FocusRow(0);
  TForumThread *thread = installation.controller.Thread();
  ASSERT_NE(thread, nullptr);
  // A pushed notice, and its author taking off notice 2.
  thread->AddJob(PushedJob(Msg(50, 701, NoticeText("Пришло", "по подписке"), kDay + 10)));
  // The deletion travels as a message of its own whose body names server 1 and notice 2. It
  // changes that notice and does not become a row.
  thread->AddJob(PushedJob(Msg(51, 700, BuildNoticeDeletionBody(1, 2), kDay + 11)));
  // The jobs run on the storage thread, so events are pumped until both effects show up in the
  // view.
  ASSERT_TRUE(PumpUntil([&] {
    return view->Model()->FindRow({1, 50}) >= 0 && view->Model()->FindRow({1, 2}) < 0;
  })) << view->Model()->rowCount();
  EXPECT_EQ(view->Model()->KeyAt(view->FocusedRow()).Number, 1) << "the focus stays";
  // Three rows at the start, plus notice 50, minus notice 2.
  EXPECT_EQ(view->Model()->rowCount(), 3);
}

// Opens nothing; records what it was asked to open.
struct RecordingOpener : TShellOpener {
  // Holds a reference, so nothing may be opened through it once the list is gone. The fixture's
  // destructor replaces the opener.
  explicit RecordingOpener(QStringList &opened) : opened(opened) {}
  bool OpenUrl(const QUrl &url, QString &) override {
    opened << url.toString();
    return true;
  }
  bool ShowItem(const QString &folder, const QString &item, QString &) override {
    opened << folder + item;
    return true;
  }
  QStringList &opened;
};

TEST_F(BoardView, LinksOfANoticeFollowTheProgramsRule) {
  Add({1, 700, kDay + 1, "Ссылки",
       "[url=file:///etc/passwd]файл[/url] [url=javascript:alert(1)]скрипт[/url] "
       "[url=https://example.org/x]сайт[/url]"});
  Open();
  QStringList opened;
  SetShellOpener(std::make_unique<RecordingOpener>(opened));
  view->FocusRow(0);
  // Every link of the pane followed as a click follows it.
  QStringList links;
  // Goes through the pane's text by blocks and fragments. One link can be split over several
  // fragments, so an address already collected is skipped.
  for (QTextBlock block = view->NoticeText->document()->begin(); block.isValid();
       block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (const QString href = it.fragment().charFormat().anchorHref();
          !href.isEmpty() && !links.contains(href))
        links << href;
  // All three addresses are kept as links in the pane. What may be opened is decided when a link
  // is followed, not when the text is shown.
  ASSERT_EQ(links.size(), 3) << links.join(u' ').toStdString();
  for (const QString &link : links) GetOvantManager()->OpenLink(view->NoticeText, link);
  EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org/x")});
}

TEST_F(BoardView, CommandsFollowTheSelectionAndExportItInOrder) {
  Add({1, kOwnUser, kDay + 1, "Своё", "первое"});
  Add({2, kOwnUser, kDay + 2, "", "ответ", kForumId, kNoticeLive, 1, 0, {1, 1}});
  Add({3, 700, kDay + 3, "Чужое", "третье"});
  Add({4, kOwnUser, kDay + 4, "Ещё своё", "четвёртое"});
  Open();
  // Replaces the selection with the given rows, picked one by one in that order, and refreshes the
  // toolbar, whose buttons depend on the selection.
  const auto select = [&](std::initializer_list<int> rows) {
    view->VTree->clearSelection();
    for (const int row : rows)
      view->VTree->selectionModel()->select(
          view->Model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->RefreshToolbar();
  };
  view->FocusRow(0);
  select({0, 3});
  EXPECT_TRUE(view->sbDelNotice->isEnabled()) << "own live notices";
  EXPECT_FALSE(view->miModFocusedNotice->isEnabled()) << "one notice at a time";
  select({0, 2});
  EXPECT_FALSE(view->sbDelNotice->isEnabled()) << "one foreign row in the selection";
  select({3});
  EXPECT_TRUE(view->miModFocusedNotice->isEnabled());

  // Three rows in the order they were picked: each block the header line, the body, a break.
  select({3, 0, 2});
  const QString file = dir.filePath(QStringLiteral("export.txt"));
  ASSERT_TRUE(view->ExportToFile(file));
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  // The file is written in code page 1251, so it is decoded before the texts are compared.
  const QString text = AnsiToWide1251(in.readAll());
  const QStringList blocks = text.split(QStringLiteral("\r\n"));
  // Three notices give a header line and a body line each, and the break after the last body
  // leaves an empty seventh part: 3 * 2 + 1.
  ASSERT_EQ(blocks.size(), 7) << text.toStdString();
  EXPECT_TRUE(blocks[0].endsWith(QStringLiteral(": Ещё своё")));
  EXPECT_EQ(blocks[1], QStringLiteral("четвёртое"));
  EXPECT_TRUE(blocks[2].endsWith(QStringLiteral(": Своё")));
  EXPECT_TRUE(blocks[4].endsWith(QStringLiteral(": Чужое")));
  EXPECT_EQ(blocks[6], QString());

  // The thread of the focused answer, and nothing else; the search is switched off.
  view->SetSearch(QStringLiteral("третье"), true);
  ASSERT_EQ(view->Model()->rowCount(), 1);
  // The search has left notice 3 alone on the board. Without lifting it, FindRow below would not
  // find notice 2.
  view->CancelFilters();
  view->FocusRow(view->Model()->FindRow({1, 2}));
  view->RefreshToolbar();
  EXPECT_TRUE(view->sbTopicFilter->isEnabled()) << "the thread has two live notices";
  // This search leaves just the start of the thread, since the answer does not contain the word.
  view->SetSearch(QStringLiteral("первое"), true);
  view->FocusRow(0);
  view->SetThreadFilter(true);
  // The thread filter has to untick the search, or the answer would stay hidden and the list below
  // would be {1} instead of {1, 2}.
  EXPECT_FALSE(view->chBrdSearch->isChecked());
  std::vector<std::int32_t> shown;
  for (int i = 0; i < view->Model()->rowCount(); ++i)
    shown.push_back(view->Model()->KeyAt(i).Number);
  EXPECT_EQ(shown, (std::vector<std::int32_t>{1, 2}));
}

TEST_F(BoardView, ThePointerTellsOfTheCellAndWithHoverDisplayShowsItsRow) {
  Add({1, kOwnUser, kDay + 1, "Своё", "первое"});
  Add({2, 700, kDay + 2, "Чужое", "второе"});
  Open();
  const TBoardRowsModel &model = *view->Model();
  // The status column has a text for the user's own notice and an empty one for somebody else's.
  EXPECT_EQ(view->CellStatus(model.index(0, kFvbColStatus)), QStringLiteral("объявление от Вас"));
  EXPECT_EQ(view->CellStatus(model.index(1, kFvbColStatus)), QString());
  // The date is stored in seconds since the epoch and shown in local time, so the expected text is
  // converted the same way.
  EXPECT_EQ(view->CellStatus(model.index(1, kFvbColDate)),
            QDateTime::fromSecsSinceEpoch(kDay + 2).toLocalTime().toString(
                QStringLiteral("hh:mm:ss dd.MM.yy")));

  // Switched on in the options: the row under the pointer is shown while the focus is
  // off the text column.
  {
    TIniFileHolder ini;
    ini->SetBool(QStringLiteral("ChLetUnderMouseFocus"), true);
  }
  // The view takes up changed options on this event, so the value has to be in the settings file
  // before it is sent.
  SendAppEvent(evOptionsApplied, 1, 0);
  ASSERT_TRUE(view->HoverDisplay());
  // The focus is put on the author column, since hovering over rows has no effect while the text
  // column has the focus.
  view->VTree->selectionModel()->setCurrentIndex(model.index(0, kFvbColAuthor),
                                                 QItemSelectionModel::ClearAndSelect);
  const QPoint over = view->VTree->visualRect(model.index(1, kFvbColAuthor)).center();
  // The move is built by hand and sent to the viewport, the widget on which an item view receives
  // its mouse events.
  QMouseEvent move(QEvent::MouseMove, over, view->VTree->viewport()->mapToGlobal(over),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view->VTree->viewport(), &move);
  ASSERT_TRUE(view->ShownNotice());
  EXPECT_EQ(view->ShownNotice()->Number, 2);
  EXPECT_EQ(Count(QStringLiteral("SELECT MSG_FLAG_NEW FROM FORUM_MESGLIST WHERE MSG_NUMID=1")), 0)
      << "the row it left is read";
  const auto background = [&](int row) {
    return model.index(row, kFvbColAuthor).data(Qt::BackgroundRole).value<QColor>();
  };
  EXPECT_EQ(background(1), QColor(217, 226, 253)) << "the hovered row in its colour";
  // Off every row: the focused one is shown, and no row is hovered.
  const QPoint below(over.x(), view->VTree->viewport()->height() - 2);
  // Two rows leave the lower part of the grid empty, so a point two pixels above its bottom edge
  // is off all rows.
  QMouseEvent away(QEvent::MouseMove, below, view->VTree->viewport()->mapToGlobal(below),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view->VTree->viewport(), &away);
  EXPECT_EQ(view->ShownNotice()->Number, 1);
  EXPECT_NE(background(1), QColor(217, 226, 253));
}

// A cell's hint tells its text only where the column cuts it off.
TEST_F(BoardView, ACellsHintIsItsTextOnlyWhenTheColumnCutsItOff) {
  Add({1, 700, kDay + 1, "Тема", "длинный текст объявления, который в узкий столбец не войдёт"});
  Open();
  const QModelIndex notice = view->Model()->index(0, kFvbColNotice);
  const auto hint = [&] {
    // A tip left over from an earlier call could be taken for a new one, so it is hidden and
    // waited out before the cell is asked again.
    QToolTip::hideText();
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
    const QRect cell = view->VTree->visualRect(notice);
    const QPoint at(cell.left() + 10, cell.center().y());
    // Asks for the hint directly, without resting a pointer on the cell until the tip delay has
    // passed.
    QHelpEvent help(QEvent::ToolTip, at, view->VTree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->VTree->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  // Stretching is switched off so that the column keeps the widths set below: 60 pixels cut the
  // text off and 2000 show it whole.
  view->VTree->horizontalHeader()->setStretchLastSection(false);
  view->VTree->setColumnWidth(kFvbColNotice, 60);
  EXPECT_EQ(hint(), notice.data(Qt::DisplayRole).toString()) << "cut off";
  view->VTree->setColumnWidth(kFvbColNotice, 2000);
  EXPECT_EQ(hint(), QString()) << "shown whole";
  QToolTip::hideText();
}

// Users 700 and 701 of "ООО Колос", 702 of no organisation, and "ООО Пусто" without users.
class BoardOfOrganisations : public BoardView {
 protected:
  void SetUp() override {
    TBaseCatalog *orgs = installation.catalogs.GetOrCreateCatalog(cidOrgs);
    users = dynamic_cast<TCatalogUsers *>(installation.catalogs.GetOrCreateCatalog(cidUsers));
    ASSERT_TRUE(orgs && users);
    kolos = orgs->AddElement(501, QStringLiteral("ООО Колос"), 0, QString());
    empty = orgs->AddElement(502, QStringLiteral("ООО Пусто"), 0, QString());
    for (const std::int32_t id : {700, 701, 702})
      users->AddElement(id, QStringLiteral("Трейдер %1").arg(id), 0, QString());
    users->GetUser(700)->AddParent(kolos, true);
    users->GetUser(701)->AddParent(kolos, true);
    // Makes the catalog known to the code under test. TearDown withdraws it again.
    SetUsersCatalog(users);
  }
  void TearDown() override {
    // The grid's rows point at the catalog's users: the view goes first.
    delete view;
    // The base fixture's destructor deletes the view as well, so the pointer must not keep the old
    // address.
    view = nullptr;
    SetUsersCatalog(nullptr);
  }
  TCatalogUsers *users = nullptr;
  TBaseElement *kolos = nullptr;
  TBaseElement *empty = nullptr;
};

TEST_F(BoardOfOrganisations,
       AnOrganisationsNoticesAreItsUsersAndThePickerOffersOnlyAuthorsOfTheBoard) {
  Add({1, 700, kDay + 1, "Колос", "раз"});
  Add({2, 701, kDay + 2, "Колос", "два"});
  Add({3, 702, kDay + 3, "Другой", "три"});
  Open();
  // Choosing an organisation filters by the ids of its users, here 700 and 701.
  view->ResetFiltersForAuthor(kolos);
  EXPECT_EQ(view->Model()->rowCount(), 2) << "both users of the organisation";
  view->ResetFiltersForAuthor(empty);
  EXPECT_EQ(view->Model()->rowCount(), 0) << "an organisation without users shows nothing";
  // A null element lifts the author filter, unlike an organisation without users, which matches no
  // notice.
  view->ResetFiltersForAuthor(nullptr);
  EXPECT_EQ(view->Model()->rowCount(), 3);
  // The picker's candidates: the board's authors only.
  TElementList candidates;
  // The list handed to the filter holds 700, 702 and 703. The handler has to do two things: take
  // out 703, who has written nothing, and put in 701, who has written but is missing.
  for (const std::int32_t id : {700, 702}) candidates.Add(users->GetUser(id));
  candidates.Add(users->AddElement(703, QStringLiteral("Без объявлений"), 0, QString()));
  ASSERT_TRUE(view->CatBrdUser->OnFilterElementList);
  view->CatBrdUser->OnFilterElementList(view->CatBrdUser, candidates);
  std::vector<std::int32_t> offered;
  for (int i = 0; i < candidates.Count(); ++i) offered.push_back(candidates.GetItem(i)->ID());
  // The handler's order does not matter here, so the ids are sorted before they are compared.
  std::sort(offered.begin(), offered.end());
  EXPECT_EQ(offered, (std::vector<std::int32_t>{700, 701, 702})) << "the board's authors, not 703";
}

TEST_F(BoardView, TheTrayLeavesOutTheImportantNoticeBeingRead) {
  Add({1, 700, kDay + 1, "Важное", "срочно", kForumId, kNoticeLive, 1, 1});
  Add({2, 700, kDay + 2, "Обычное", "текст"});
  Make();
  // The board exists but is not active yet, so nobody is reading the notice and the tray has to
  // announce it. The counts are brought up to date before the informer looks at them.
  installation.controller.RecountUnread();
  installation.controller.UpdateImportantInformer(kForumId);
  ASSERT_EQ(installation.tray.shown.count(kForumId), 1u);
  // Opened, the board shows its oldest unread important notice first.
  Open();
  EXPECT_EQ(view->FocusedRow(), 0);
  EXPECT_EQ(installation.tray.shown.count(kForumId), 0u) << "the one important notice is on screen";
}

// The notice a reload focuses is brought into view by the rows only: a grid wider than its
// window keeps showing its first columns (the importance and unread marks).
TEST_F(BoardView, AReloadScrollsToTheFocusedNoticeWithoutScrollingSideways) {
  // Forty unread notices, of which only number 30 is important: the comparison gives priority 1
  // for it and 0 for the others.
  for (int i = 1; i <= 40; ++i)
    Add({i, 700, kDay + i, "Тема", "текст", kForumId, kNoticeLive, 1, i == 30});
  Make();
  installation.controller.RecountUnread();
  // A single column of 1500 pixels is wider than the 900-pixel window, so the grid gets room to
  // scroll sideways.
  view->VTree->setColumnWidth(kFvbColAuthor, 1500);
  Open();
  ASSERT_EQ(view->Model()->KeyAt(view->FocusedRow()).Number, 30) << "the unread important one";
  EXPECT_GT(view->VTree->horizontalScrollBar()->maximum(), 0) << "wider than the window";
  EXPECT_EQ(view->VTree->horizontalScrollBar()->value(), 0);
  const QRect focused = view->VTree->visualRect(view->Model()->index(view->FocusedRow(), 0));
  EXPECT_TRUE(focused.top() >= 0 && focused.bottom() < view->VTree->viewport()->height())
      << "the row is in view";
  // The user's own sideways position stays across a reload.
  view->VTree->horizontalScrollBar()->setValue(1);
  // The position was set to 1, which is enough to tell a kept position from one put back to 0.
  view->ReloadAll();
  EXPECT_EQ(view->VTree->horizontalScrollBar()->value(), 1);
}

// Down, the thread button wears the thread's tint; up, the toolbar's face.
TEST_F(BoardView, TheThreadButtonDownIsFilledWithTheThreadsTint) {
  // A thread of two live notices, the least for which the button can be pressed.
  Add({1, 700, kDay + 1, "Начало", "ветки"});
  Add({2, 701, kDay + 2, "", "ответ", kForumId, kNoticeLive, 0, 0, {1, 1}, {1, 1}});
  Open();
  view->FocusRow(view->Model()->FindRow({1, 2}));
  const QColor tint(194, 207, 252);
  const auto face = [&] {
    const QImage grab = view->sbTopicFilter->grab().toImage();
    // Two pixels in from the corner, past the one-pixel inset that is checked at (0, 0) below.
    return grab.pixelColor(2, 2);
  };
  EXPECT_NE(face(), tint);
  view->SetThreadFilter(true);
  EXPECT_EQ(face(), tint);
  EXPECT_NE(view->sbTopicFilter->grab().toImage().pixelColor(0, 0), tint)
      << "inside a one-pixel inset";
  view->SetThreadFilter(false);
  EXPECT_NE(face(), tint);
}

// The importance column shows up on the board of important notices, its header a flag.
TEST_F(BoardView, TheImportanceColumnHasItsFlagForAHeader) {
  AcquireResourceImages();
  // Gives the images back when the test ends, whichever way it ends.
  TScopeExit release([] { ReleaseResourceImages(); });
  // The notice goes to board 1, not to the test forum, which is why the view is switched to that
  // board below and then back.
  Add({1, 700, kDay + 1, "Важное", "срочно", 1, kNoticeLive, 1, 1});
  Open();
  view->ForumList().SetForum(1);
  EXPECT_FALSE(view->VTree->isColumnHidden(kFvbColImportance));
  const QIcon header = view->Model()
                           ->headerData(kFvbColImportance, Qt::Horizontal, Qt::DecorationRole)
                           .value<QIcon>();
  EXPECT_FALSE(header.isNull()) << "the flag stands in the header";
  view->ForumList().SetForum(kForumId);
  EXPECT_TRUE(view->VTree->isColumnHidden(kFvbColImportance))
      << "a board without important notices";
}

TEST_F(BoardView, TheGridsLayoutAndThePaneHeightOutliveTheWindow) {
  // The program's own store of layouts, as its start-up installs it.
  const TWayUpInstall<TObjectSettingsStore> layouts(ObjectSettingsUp, ControlsObjectSettings());
  Add({1, 700, kDay + 1, "Тема", "текст"});
  Open();
  QHeaderView &header = *view->VTree->horizontalHeader();
  // Narrower than its text too: the user's width beats the fitting of the people's columns.
  header.resizeSection(kFvbColAuthor, 31);
  header.resizeSection(kFvbColOrganization, 217);
  // moveSection expects positions on screen, not column numbers, so both columns are translated
  // first.
  header.moveSection(header.visualIndex(kFvbColDate), header.visualIndex(kFvbColTime));
  view->SplitterNotices->setSizes({300, 190});
  // The height is read back because the splitter spreads the asked sizes over the space it really
  // has, and the result can differ from 190.
  const int pane = view->NoticeText->height();
  ASSERT_GE(pane, 150);
  // The settings are saved, the view is deleted, and a new one is built from what was saved.
  Reopen();
  const QHeaderView &again = *view->VTree->horizontalHeader();
  EXPECT_EQ(again.sectionSize(kFvbColAuthor), 31);
  EXPECT_EQ(again.sectionSize(kFvbColOrganization), 217);
  EXPECT_LT(again.visualIndex(kFvbColDate), again.visualIndex(kFvbColTime)) << "the moved column";
  // The new pane gets its height while layout events are processed, so the old value is waited
  // for.
  EXPECT_TRUE(PumpUntil([&] { return view->NoticeText->height() == pane; }))
      << view->NoticeText->height();
  // The forum decides the importance column, whatever the layout says.
  EXPECT_TRUE(view->VTree->isColumnHidden(kFvbColImportance) !=
              installation.Forum(kForumId).Important());
}

// The notice column takes what the others leave: a layout saved in a wide window gives it
// no width that would push a narrower window's grid sideways.
TEST_F(BoardView, ALayoutFromAWiderWindowFitsTheNarrowerOne) {
  const TWayUpInstall<TObjectSettingsStore> layouts(ObjectSettingsUp, ControlsObjectSettings());
  // Stored on board 1, to which the view is switched later.
  Add({1, 700, kDay + 1, "Тема", "текст", 1});
  Make();
  view->resize(1600, 600);
  Open();
  QApplication::processEvents();
  // The saved layout has to hold a really wide notice column, or the checks after reopening would
  // prove nothing.
  ASSERT_GT(view->VTree->horizontalHeader()->sectionSize(kFvbColNotice), 900);
  // Make gives the new view 900 pixels, so the layout saved at 1600 now meets a narrower window.
  Reopen();
  view->ForumList().SetForum(1);  // its importance column too
  QApplication::processEvents();
  const QHeaderView &header = *view->VTree->horizontalHeader();
  // A maximum of 0 means that all the columns together fit into the viewport.
  EXPECT_EQ(view->VTree->horizontalScrollBar()->maximum(), 0) << "no scrolling sideways";
  EXPECT_EQ(header.sectionViewportPosition(kFvbColNotice) + header.sectionSize(kFvbColNotice),
            view->VTree->viewport()->width())
      << "the notice column ends at the grid's edge";
}

TEST_F(BoardOfOrganisations, TheGridOffersTheFocusedColumnsPersonWithTheRowsAuthorAndOrganisation) {
  TUserElement *ivan = users->GetUser(700), *lone = users->GetUser(702);
  Add({1, 700, kDay + 1, "Колос", "раз"});
  Add({2, 702, kDay + 2, "Сам по себе", "два"});
  Open();
  const TBoardRowsModel &model = *view->Model();
  // The target as the grid's menu finds it.
  const auto target = [&](int row, int column) {
    // A row of -1 leaves the selection and the focus as they are.
    if (row >= 0)
      view->VTree->selectionModel()->setCurrentIndex(
          model.index(row, column),
          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Sends the signal that a right click would cause. The handler sets the action target before
    // the menu opens, so the menu can be hidden at once and the target read.
    emit view->VTree->customContextMenuRequested(QPoint(2, 2));
    view->PMenuAll->hide();
    return GetActionTarget();
  };
  const int ivansRow = model.FindRow({1, 1}), lonesRow = model.FindRow({1, 2});
  struct Case {
    const char *name;
    int row, column;
    TBaseElement *main;
    std::vector<TBaseElement *> objects;
  } cases[] = {
      {"the organisation's column", ivansRow, kFvbColOrganization, kolos, {kolos, ivan}},
      {"the author's column", ivansRow, kFvbColAuthor, ivan, {ivan, kolos}},
      {"the text's column", ivansRow, kFvbColNotice, ivan, {ivan, kolos}},
      {"an author without an organisation", lonesRow, kFvbColOrganization, lone, {lone}},
  };
  // The main object also comes first in the list. In the organisation's column that is the
  // organisation, in the others the author. Author 702 has no organisation, so he is offered alone
  // even in that column.
  for (const Case &c : cases) {
    const TDragBaseObj *found = target(c.row, c.column);
    ASSERT_NE(found, nullptr) << c.name;
    EXPECT_EQ(found->MainObject(), c.main) << c.name;
    std::vector<TBaseElement *> objects;
    for (int i = 0; i < found->Count(); ++i) objects.push_back(found->GetObject(i));
    EXPECT_EQ(objects, c.objects) << c.name;
  }
  // No row to focus: the author filter's element.
  view->ResetFiltersForAuthor(empty);
  // The filter on an organisation without users has emptied the board, so there is no row to
  // focus.
  ASSERT_EQ(view->FocusedRow(), -1);
  const TDragBaseObj *found = target(-1, 0);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->MainObject(), empty);
}

TEST_F(BoardView, TheFocusedThreadRunsFromTheRowsColourIntoItsTint) {
  // Notices 2 and 5 answer notice 1, and 3 answers 2. With 3 focused, 2 is its parent, 1 and 5 are
  // further members of the same thread, and 4 stands outside it.
  Add({1, 700, kDay + 1, "Начало", "ветки"});
  Add({2, 701, kDay + 2, "", "ответ", kForumId, kNoticeLive, 1, 0, {1, 1}, {1, 1}});
  Add({3, 702, kDay + 3, "", "ответ на ответ", kForumId, kNoticeLive, 1, 0, {1, 1}, {1, 2}});
  Add({4, 703, kDay + 4, "Другая", "ветка"});
  Add({5, 704, kDay + 5, "", "ещё ответ", kForumId, kNoticeLive, 1, 0, {1, 1}, {1, 1}});
  Open();
  const TBoardRowsModel &model = *view->Model();
  const QColor tint(194, 207, 252);
  // The row's own colour as the model gives it, without the tint, which is added during painting.
  const auto background = [&](int row) {
    return model.index(row, kFvbColNotice).data(Qt::BackgroundRole).value<QColor>();
  };
  // The row's colour strength/255 of the way to the tint.
  const auto towards = [&](int row, int strength) {
    const QColor from = background(row);
    // Linear mixing per channel. From 255 towards a red of 194, strength 33 gives 255 - 8 = 247
    // and strength 200 gives 255 - 48 = 207.
    const auto mix = [&](int a, int b) { return a + qRound((b - a) * strength / 255.0); };
    return QColor(mix(from.red(), tint.red()), mix(from.green(), tint.green()),
                  mix(from.blue(), tint.blue()))
        .rgb();
  };
  struct Cells {
    QRgb people, textStart, textEnd;
  };
  const auto cells = [&](const QImage &grab, int row) {
    const QRect person = view->VTree->visualRect(model.index(row, kFvbColOrganization));
    const QRect text = view->VTree->visualRect(model.index(row, kFvbColNotice));
    // One line under the cell's top: above the glyphs, inside the grid lines.
    const int y = text.top() + 1;
    // The organisation's cell is filled evenly, so one pixel is enough for it. The text cell
    // changes along its width and is read near both ends.
    return Cells{grab.pixel(person.right() - 2, y), grab.pixel(text.left(), y),
                 grab.pixel(text.right() - 1, y)};
  };

  view->FocusRow(model.FindRow({1, 3}));
  // Taken after the focus was set, since the tint depends on the focused row. One picture serves
  // all the cases.
  QImage grab = view->VTree->viewport()->grab().toImage();
  const int parent = model.FindRow({1, 2}), start = model.FindRow({1, 1}),
            other = model.FindRow({1, 4});
  const int sibling = model.FindRow({1, 5});
  struct Case {
    const char *name;
    int row, strength;
  } cases[] = {{"the parent", parent, 200},
               {"the thread's start", start, 33},
               {"another answer", sibling, 33},
               {"another thread", other, 0}};
  // The parent is tinted with 200 of 255, the rest of the thread with 33. Another thread gets 0,
  // so all three of its samples must equal the row's own colour.
  for (const Case &c : cases) {
    const Cells got = cells(grab, c.row);
    EXPECT_EQ(got.people, towards(c.row, c.strength)) << c.name;
    EXPECT_EQ(got.textStart, background(c.row).rgb())
        << c.name << ": the run starts at the row's colour";
    EXPECT_EQ(got.textEnd, towards(c.row, c.strength)) << c.name << ": and ends at the tint";
  }
  // Along the run the colour moves one way only, from the row's colour to the tint.
  const QRect text = view->VTree->visualRect(model.index(parent, kFvbColNotice));
  // Every seventh pixel is compared with its left neighbour. Blue may stay the same or rise, but
  // not fall, on the way to the tint's 252.
  for (int x = text.left() + 1; x < text.right() - 1; x += 7) {
    const int blue = qBlue(grab.pixel(x, text.top() + 1)),
              before = qBlue(grab.pixel(x - 1, text.top() + 1));
    ASSERT_GE(blue, before) << x;
  }
  EXPECT_NE(cells(grab, parent).people, cells(grab, sibling).people) << "the parent stands out";

  // Focused on the thread's start: no parent, the answers faintly.
  view->FocusRow(start);
  grab = view->VTree->viewport()->grab().toImage();
  // Seen from the start of the thread, notice 2 is an answer like any other, so it drops from 200
  // to the faint 33.
  EXPECT_EQ(cells(grab, parent).people, towards(parent, 33));
  EXPECT_EQ(cells(grab, other).people, background(other).rgb());
}

// Of a thread start only the subject stands out: the preview after it reads as a reply's.
TEST_F(BoardView, TheSubjectIsBoldAndGreyAndThePreviewAfterItPlain) {
  const char *preview = "Ставки перевозки выросли";
  // Notice 1 has a subject and a preview, 2 only the preview and 3 only the subject, so the last
  // two measure the parts of the first. All three are stored as read, so the read state cannot
  // explain a difference in looks.
  Add({1, 700, kDay + 1, "Логистика", preview, kForumId, kNoticeLive, 0});
  Add({2, 701, kDay + 2, "", preview, kForumId, kNoticeLive, 0, 0, {1, 1}, {1, 1}});
  Add({3, 702, kDay + 3, "Логистика", "", kForumId, kNoticeLive, 0});
  Open();
  // Clears the current row along with the selection, so that neither its colours nor a thread tint
  // get into the pixels measured.
  view->VTree->selectionModel()->clear();
  QApplication::processEvents();
  const QImage grab = view->VTree->viewport()->grab().toImage();
  const TBoardRowsModel &model = *view->Model();
  // The cell's glyphs: how many pixels stand off its background right of x, and the
  // darkest of them.
  struct Ink {
    int pixels = 0, darkest = 255, right = -1;
  };
  const auto ink = [&](std::int32_t number, int fromX) {
    // The cell is trimmed at its edges to keep the grid lines out, and cut to the picture so that
    // no pixel outside it is read.
    const QRect cell =
        view->VTree->visualRect(model.index(model.FindRow({1, number}), kFvbColNotice))
            .adjusted(1, 1, -2, -2)
            .intersected(grab.rect());
    const QColor background = grab.pixelColor(cell.topLeft());
    Ink got;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = std::max(cell.left(), fromX); x <= cell.right(); ++x) {
        const QColor c = grab.pixelColor(x, y);
        // A pixel counts as ink when its three channel differences add up to at least 120. Fainter
        // ones, such as soft glyph edges, are treated as background.
        if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                std::abs(c.blue() - background.blue()) <
            120)
          continue;
        ++got.pixels;
        got.darkest = std::min(got.darkest, qGray(c.rgb()));
        got.right = std::max(got.right, x);
      }
    return got;
  };
  const Ink subject = ink(3, 0), reply = ink(2, 0);
  ASSERT_GT(subject.pixels, 0);
  ASSERT_GT(reply.pixels, 0);
  EXPECT_NEAR(subject.darkest, 79, 12) << "the subject in dark grey";
  // Both subjects are the same text in the same column, so the one in notice 1 ends at the same x.
  // What lies to the right of it is the preview.
  const Ink after = ink(1, subject.right + 2);
  EXPECT_LT(after.darkest, 40) << "the preview in the grid's own colour";
  // Bold glyphs would cover clearly more pixels than the plain answer's, so the two counts may
  // differ by a tenth at most.
  EXPECT_NEAR(after.pixels, reply.pixels, reply.pixels / 10) << "and in its own weight";
}

TEST_F(BoardView, TheToolbarScalesItsControlsByOneFactorAndEndsAtTheThreadButton) {
  Open();
  QWidget &bar = *view->pBarNotices;
  const std::vector<QWidget *> scaled = {
      view->sbNewNotice,     view->sbReplyNotice,           view->sbDelNotice, view->sbDoSubscribe,
      view->sbForumSettings, view->sbTogleDelViewInNotices, view->CatBrdUser,  view->sbTopicFilter};
  // The author picker counts with a fixed 160 pixels; the other controls count with their size
  // hints.
  const auto natural = [&](QWidget *control) {
    return control == view->CatBrdUser ? 160 : control->sizeHint().width();
  };
  // The picker's own check box is inside it.
  const int checks = view->chBrdSearch->sizeHint().width();
  // The search edit's 120, the check box at its full width and the gap of 6 before the thread
  // button. The scaled controls are added next.
  int nominal = 120 + checks + 6;
  for (QWidget *control : scaled) nominal += natural(control);
  const int listWidth = view->PnlForumList->width();
  // The part of the window's width that lies outside the bar. Adding it to the wanted width gives
  // the bar exactly that width.
  const int around = view->width() - bar.width();
  // One width with room to spare, one that fits exactly, and two that are too narrow.
  for (const int wanted : {nominal + 60, nominal, nominal - 150, nominal / 2}) {
    view->resize(wanted + around, 600);
    QApplication::processEvents();
    const int available = bar.width();
    ASSERT_EQ(available, wanted);
    // The check box and the gap do not shrink, so the others share the whole shortage. With a
    // nominal width of 1000, of which 100 are fixed, and 550 available, the factor is 1 - 450 /
    // 900 = 0.5.
    const double factor =
        available >= nominal ? 1.0 : 1.0 - double(nominal - available) / (nominal - checks - 6);
    // Widths are whole pixels, so a control may be half a pixel off its exact share. The tiny
    // addition absorbs floating-point error.
    for (QWidget *control : scaled)
      EXPECT_NEAR(control->width(), natural(control) * factor, 0.5 + 1e-9)
          << control->objectName().toStdString() << " at " << available;
    EXPECT_EQ(view->chBrdSearch->width(), checks) << "the check box stays whole";
    // Left to right without overlaps, the thread button at the right end, the edit up to 6
    // pixels before it.
    int x = 0;
    for (QWidget *control :
         {static_cast<QWidget *>(view->sbNewNotice), static_cast<QWidget *>(view->sbReplyNotice),
          static_cast<QWidget *>(view->sbDelNotice), static_cast<QWidget *>(view->sbDoSubscribe),
          static_cast<QWidget *>(view->sbForumSettings),
          static_cast<QWidget *>(view->sbTogleDelViewInNotices),
          static_cast<QWidget *>(view->CatBrdUser), static_cast<QWidget *>(view->chBrdSearch),
          static_cast<QWidget *>(view->eBrdSearch)}) {
      EXPECT_EQ(control->x(), x) << control->objectName().toStdString() << " at " << available;
      // The next control has to start exactly where this one ends, so both a gap and an overlap
      // fail.
      x += control->width();
    }
    // QRect::right() is the last column inside the rectangle, hence the + 1.
    EXPECT_EQ(view->sbTopicFilter->geometry().right() + 1, available);
    EXPECT_EQ(view->eBrdSearch->geometry().right() + 1 + 6, view->sbTopicFilter->x()) << available;
    // The edit takes what the others leave, so it stretches when there is room. When there is not,
    // it collects the rounding of the eight scaled controls, and a pixel for each of them is
    // allowed.
    if (factor == 1.0)
      EXPECT_GE(view->eBrdSearch->width(), 120) << "stretched";
    else
      EXPECT_NEAR(view->eBrdSearch->width(), 120 * factor, double(scaled.size()))
          << "its share, give or take the rounding";
    EXPECT_EQ(view->PnlForumList->width(), listWidth)
        << "the forum list keeps its width at " << available;
  }
}

// The comment window as the controller reaches it.
struct FakeComments : TForumCommentWindow {
  // Keeps the last caption and text instead of showing them.
  void ShowComment(const QString &c, const QString &t) override {
    caption = c;
    text = t;
  }
  QString caption, text;
};

TEST_F(BoardView, ANoticeLinkShowsEveryStoredVersion) {
  Add({12345, kOwnUser, kDay + 50, "Новая тема", "третья версия"});
  // Add writes server id 1. The row is moved to server 3, the one under which the link's C12345
  // finds it.
  db.ExecuteCount(QStringLiteral("UPDATE FORUM_MESGLIST SET MSG_SERID=3 WHERE MSG_NUMID=12345"));
  // Two older versions of the same notice. The first has neither subject nor body and has to
  // appear as an "empty" placeholder instead of being left out.
  for (const auto &[number, date, subject, body] :
       {std::tuple{100, kDay + 10, "", ""}, std::tuple{101, kDay + 20, "Тема", "вторая версия"}})
    ASSERT_TRUE(store.InsertEditRecord(7, 3, number, 3, 12345, kOwnUser, date,
                                       QString::fromUtf8(subject), QString::fromUtf8(body)));
  installation.controller.SetDatabase(&installation.db);
  FakeComments comments;
  // Puts the fake in the comment window's place while this object lives. It is declared after the
  // fake and so is removed before it.
  TWayUpInstall<TForumCommentWindow> up(installation.controller.CommentWindow, comments);
  const QString link = QStringLiteral("ABOUT.BOARDMSG:C12345");
  SendAppEvent(evLinkClicked, 0, 0, TEventData::Of(link));
  EXPECT_EQ(comments.caption, QStringLiteral("Объявление №C12345"));
  const qsizetype empty = comments.text.indexOf(QStringLiteral("<пусто>"));
  const qsizetype second = comments.text.indexOf(QStringLiteral("[b]Тема[/b]\r\nвторая версия"));
  const qsizetype current =
      comments.text.indexOf(QStringLiteral("[b]Новая тема[/b]\r\nтретья версия"));
  // The versions are listed from the oldest to the current one, whose text comes from the notice's
  // own row and not from an edit record.
  EXPECT_TRUE(empty >= 0 && empty < second && second < current) << comments.text.toStdString();
}

TEST_F(BoardView, TheSubscriptionListWritesEveryForumAndKeepsAnUnticketDefaultOff) {
  Make();
  TForumSubscriberFrame frame(installation.controller);
  frame.Fill();
  ASSERT_EQ(frame.vtForums->topLevelItemCount(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(frame.vtForums->topLevelItem(i)->checkState(0), Qt::Checked)
        << "each forum's default";
  frame.vtForums->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  // Remembered by caption, so the check below does not depend on the list having the same order as
  // kBoards.
  const QString unticked = frame.vtForums->topLevelItem(0)->text(0);
  frame.BOkClick();
  TOnlineObjInfo *object = installation.controller.SubscriptionObject();
  ASSERT_NE(object, nullptr);
  for (const TBoard &b : kBoards) {
    const bool off = QString::fromUtf8(b.Caption) == unticked;
    // The ticked forums are written as well, as 1, although ticked is their default, so each board
    // has an explicit value.
    EXPECT_EQ(object->Tags().ReadString(QString::number(b.Id)),
              off ? QStringLiteral("0") : QStringLiteral("1"))
        << b.Caption;
  }
}

// A click ticks or unticks the row once, on its box as on its caption or its description.
TEST_F(BoardView, TheSubscriptionRowTogglesOnceWhereverItIsClicked) {
  Make();
  TForumSubscriberFrame frame(installation.controller);
  frame.Fill();
  frame.resize(420, 300);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  QTreeWidget &list = *frame.vtForums;
  QTreeWidgetItem *row = list.topLevelItem(1);
  // The item's rectangle is cut down to the first column, where the box and the caption are.
  const QRect caption = list.visualItemRect(row).intersected(
      QRect(0, 0, list.columnWidth(0), list.viewport()->height()));
  QStyleOptionViewItem option;
  option.initFrom(&list);
  option.rect = caption;
  // Without this feature flag the style would assume an item with no check box and would not give
  // its place.
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  const QRect box =
      list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list);
  const struct {
    const char *where;
    QPoint at;
  } clicks[] = {{"the box", box.center()},
                {"the caption", QPoint(caption.right() - 8, caption.center().y())},
                {"the description", QPoint(list.columnWidth(0) + 20, caption.center().y())}};
  // If one click toggled the row twice, it would end in the state it began with, so comparing with
  // the state before catches that too.
  for (const auto &click : clicks) {
    const Qt::CheckState before = row->checkState(0);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, click.at);
    EXPECT_NE(row->checkState(0), before) << click.where;
    QTest::qWait(QApplication::doubleClickInterval() + 50);  // the next click is no double click
  }
}

TEST(CommentWindow, ShowsHidesAndKeepsTheCaptionOfAnEmptyText) {
  TFormComment *window =
      ShowFormComment(QStringLiteral("Комментарий"), QStringLiteral("[b]жирный[/b]"), true);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->View()->toPlainText().trimmed(), QStringLiteral("жирный"));
  // The last argument says whether the window is shown. With false the same window takes the new
  // caption and text and is hidden.
  EXPECT_EQ(ShowFormComment(QStringLiteral("Пусто"), QString(), false), window) << "one window";
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Пусто"));
  EXPECT_TRUE(window->View()->toPlainText().trimmed().isEmpty());
  window->close();
  // Closing only schedules the window's deletion. The pending deletion is carried out here, or the
  // old instance would still be found.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(FormCommentInstance(), nullptr) << "the next call makes a new one";
}

// ---- posting through the service -------------------------------------------------------------

class Posting : public ::testing::Test {
 protected:
  Posting() : installation(service, {}, {}, true) {}
  // The tests of this fixture send through the service, so they stop here if the connection fails.
  void SetUp() override { ASSERT_TRUE(installation.Connect()); }
  // The sent copies stored, and the service's list of what came.
  bool WaitSent(std::size_t n) {
    // The number is the running total since the start of the test, not the number of new messages.
    return PumpUntil([&] { return service.SentNotices().size() >= n; });
  }
  // A notice of the second board, as the fixture builds it.
  static QByteArray Notice(const char *subject, const char *body, MsgRef ref, TNoticePoint root,
                           TNoticePoint parent) {
    return NoticeText(subject, body, false, ref, root, parent, 2);
  }
  // Reads a notice as it is stored now, through a new model each time and with deleted ones
  // included. A missing notice fails the test and gives an empty record.
  TFVBRec Row(std::int32_t number) {
    TBoardRowsModel model;
    model.SetDatabase(&installation.db);
    TBoardFilters f;
    f.ForumId = 2;
    f.ShowDeleted = true;
    model.Reload(f);
    const int row = model.FindRow({1, number});
    EXPECT_GE(row, 0) << number;
    return row >= 0 ? model.Record(row) : TFVBRec{};
  }

  ForumService service;
  ForumInstallation installation;
};

TEST_F(Posting, NewAnswerEditDeletionAndRenewalGoAsTheirBodies) {
  TForumElement &forum = installation.Forum(2);
  // A new notice.
  TFormNewNotice *editor = OpenNoticeEditor(nmNew, forum, nullptr);
  editor->eSubject->setText(QStringLiteral("Куплю ячмень"));
  editor->Body->setPlainText(QStringLiteral("500 т\nсамовывоз"));
  ASSERT_TRUE(editor->Save());
  ASSERT_TRUE(WaitSent(1));
  std::vector<PeerSentMessage> sent = service.SentNotices();
  // The message is addressed to the user's own id; the board it belongs to is given by the type
  // word.
  EXPECT_EQ(sent[0].Recipient, kOwnUser);
  EXPECT_EQ(sent[0].TypeWord, BoardWord(2));
  EXPECT_EQ(sent[0].Value, -1);
  EXPECT_EQ(sent[0].WordA, 0);
  EXPECT_EQ(sent[0].Option, 0);
  // The editor's plain line break goes out as a carriage return and a line feed.
  EXPECT_EQ(sent[0].Text, Notice("Куплю ячмень", "500 т\r\nсамовывоз", {}, {}, {}));
  // The row appears some time after the message was sent, so it is waited for before its number is
  // read.
  ASSERT_TRUE(PumpUntil([&] {
    return installation.Count(
               QStringLiteral("SELECT COUNT(*) FROM FORUM_MESGLIST WHERE FORUM_ID=2")) == 1;
  }));
  const std::int32_t first =
      installation.Count(QStringLiteral("SELECT MSG_NUMID FROM FORUM_MESGLIST"));
  EXPECT_EQ(installation.Count(QStringLiteral("SELECT MSG_FLAG_NEW FROM FORUM_MESGLIST")), 0)
      << "own: read";

  // An answer: its subject, its quote, the thread's root and the answered notice.
  TFVBRec row = Row(first);
  TFormNewNotice *reply = OpenNoticeEditor(nmReply, forum, &row);
  EXPECT_EQ(OpenNoticeEditor(nmReply, forum, &row), reply) << "the same answer comes back";
  EXPECT_EQ(reply->eSubject->text(), QStringLiteral("Re: Куплю ячмень"));
  EXPECT_FALSE(reply->eSubject->isEnabled());
  EXPECT_TRUE(reply->BodyText().startsWith(QStringLiteral("<To: ")));
  // The new text goes behind the quote header, which stays at the start of the body.
  reply->Body->moveCursor(QTextCursor::End);
  reply->Body->insertPlainText(QStringLiteral("Есть 300 т"));
  // The quote contains names and a time, so the expected message is built from the editor's text
  // and not from a fixed one.
  const QString quoted = reply->BodyText();
  ASSERT_TRUE(reply->Save());
  ASSERT_TRUE(WaitSent(2));
  sent = service.SentNotices();
  TNoticeBody expected;
  expected.ForumId = 2;
  // The answered notice is itself the start of the thread, so it is both the root and the parent.
  expected.RootServerId = 1;
  expected.RootNumber = first;
  expected.ParentServerId = 1;
  expected.ParentNumber = first;
  expected.Subject = Cp("Re: Куплю ячмень");
  expected.Body = WideToAnsi1251(quoted);
  EXPECT_EQ(sent[1].Text, BuildNoticeBody(expected));

  // An edit: the new version with reference 3, then the deletion of the old one.
  TFormNewNotice *edit = OpenNoticeEditor(nmEdit, forum, &row);
  EXPECT_EQ(edit->eSubject->text(), QStringLiteral("Куплю ячмень"));
  edit->Body->setPlainText(QStringLiteral("600 т"));
  ASSERT_TRUE(edit->Save());
  // An edit sends two messages, so the total goes from 2 to 4.
  ASSERT_TRUE(WaitSent(4));
  sent = service.SentNotices();
  // The new version refers to the old one with 3 and names it as its root, the same root that the
  // answer carries.
  EXPECT_EQ(sent[2].Text, Notice("Куплю ячмень", "600 т", {3, 1, first}, {1, first}, {}));
  EXPECT_EQ(sent[3].Text, BuildNoticeDeletionBody(1, first));
  // The new version and the record of the old one may be stored at different moments, so both are
  // waited for.
  ASSERT_TRUE(PumpUntil([&] {
    return installation.Count(
               QStringLiteral("SELECT COUNT(*) FROM FORUM_MESGLIST WHERE MSG_CONTENT=?"),
               {QStringLiteral("600 т")}) == 1 &&
           installation.Count(QStringLiteral("SELECT COUNT(*) FROM FORUM_EDITEDMESG")) >= 1;
  }));
  // The new version has a number of its own, and the removal below needs that one instead of the
  // first.
  const std::int32_t edited =
      installation.Count(QStringLiteral("SELECT MSG_NUMID FROM FORUM_MESGLIST WHERE MSG_CONTENT=?"),
                         {QStringLiteral("600 т")});

  // A renewal of the edited notice, then a deletion of the answer.
  QString error;
  // With true as the last argument the notice is sent again before it is removed, so one notice
  // gives two messages and the total becomes 6.
  ASSERT_TRUE(installation.controller.SendNoticeRemovals({Row(edited)}, &forum, error, true))
      << error.toStdString();
  ASSERT_TRUE(WaitSent(6));
  sent = service.SentNotices();
  // The renewal refers to the edited notice with 2, while its root is still the first notice.
  EXPECT_EQ(sent[4].Text, Notice("Куплю ячмень", "600 т", {2, 1, edited}, {1, first}, {}));
  EXPECT_EQ(sent[5].Text, BuildNoticeDeletionBody(1, edited));
  // The answer is found through its parent's number, which still names the first version after the
  // edit and the renewal.
  const std::int32_t answer = installation.Count(
      QStringLiteral("SELECT MSG_NUMID FROM FORUM_MESGLIST WHERE PARENT_NUMID=?"), {first});
  ASSERT_GT(answer, 0);
  // With false the notice is only removed, which takes a single message, the seventh.
  ASSERT_TRUE(installation.controller.SendNoticeRemovals({Row(answer)}, &forum, error, false));
  ASSERT_TRUE(WaitSent(7));
  EXPECT_EQ(service.SentNotices()[6].Text, BuildNoticeDeletionBody(1, answer));
  // Both effects are waited for together: the answer marked as deleted, and exactly one row left
  // with the renewed text in the status asked for.
  EXPECT_TRUE(PumpUntil([&] {
    return installation.Count(
               QStringLiteral("SELECT MSG_STATUS FROM FORUM_MESGLIST WHERE MSG_NUMID=?"),
               {answer}) == kNoticeDeleted &&
           installation.Count(
               QStringLiteral("SELECT COUNT(*) FROM FORUM_MESGLIST WHERE MSG_STATUS=2 AND "
                              "MSG_CONTENT=?"),
               {QStringLiteral("600 т")}) == 1;
  })) << "the renewed copy lives, the answer is gone";
  // The editors are windows outside the fixture, so they are closed before the installation they
  // post through is destroyed.
  CloseAllNoticeEditors();
}

TEST_F(Posting, AForumWithoutItsTypeIsNotSentTo) {
  TForumElement &forum = installation.Forum(2);
  QString error;
  TCatalogForums &forums =
      *dynamic_cast<TCatalogForums *>(installation.catalogs.GetOrCreateCatalog(cidForums));
  // The element gets an id and a name but no type.
  forums.AddElement(9, QStringLiteral("Без типа"), 0, QString());
  // The list of notices is empty, and still the call fails: the forum is checked even when there
  // is nothing to send.
  EXPECT_FALSE(installation.controller.SendNoticeRemovals(
      {},
      installation.catalogs.FindElement(9, cidForums)
          ? dynamic_cast<TForumElement *>(installation.catalogs.FindElement(9, cidForums))
          : nullptr,
      error, false));
  EXPECT_EQ(error, QStringLiteral("Внутренняя ошибка структуры форумов. Объявление не отправлено"));
  // The same empty list succeeds for a forum that has its type.
  EXPECT_TRUE(installation.controller.SendNoticeRemovals({}, &forum, error, false))
      << "nothing to send";
}

}  // namespace
