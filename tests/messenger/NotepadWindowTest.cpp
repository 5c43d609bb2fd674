// The notepad window and the note search offscreen, over a real history database and the
// real notes controller: desks as tabs, notes dragged onto a tab, icon places kept across
// a restart, sorting, the five colours, the shortcut file, and the search with its stop.
#include "messenger/UnitFormNewMyNote.h"
#include "messenger/UnitFormNotepad.h"

#include "connection/UnitOnlineObjContainer.h"
#include "controls/UnitExPopupMenu.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "controls/UnitSimple.h"
#include "controls/UnitWTSpeedButton.h"
#include "controls/UnitWTSplitButton.h"
#include "controls/UnitWTButtons.h"
#include "controls/UnitWTPanels.h"
#include "controls/UnitWTTabControl.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"
#include "core/SDK/IniFiles.h"
#include "core/UnitOvantHandler.h"
#include "messenger/UnitControlNotepad.h"
#include "messenger/UnitFormSearchNotes.h"
#include "messenger/UnitNotepadItems.h"
#include "messenger/UnitSyncBlinker.h"
#include "tests/messenger/HistoryDbFixture.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <climits>
#include <map>
#include <optional>

namespace {

// Works on one history database that stays open for the whole test, while Start and Stop make and
// drop the controller and the windows above it. A Stop followed by a Start is thus a restart that
// finds only what was stored.
class NotepadWindow : public UserFolderTest {
 protected:
  void SetUp() override {
    UserFolderTest::SetUp();
    bridge = std::make_unique<TADOSimpleBridge>(HistoryFile());
    bridge->SetScriptResource(QStringLiteral("SQL_HISTORY"));
    ASSERT_TRUE(bridge->Open()) << bridge->LastError().toStdString();
    Start();
  }
  // The bridge goes last but for the base class, since the stored objects and the controller hold
  // plain pointers to it until Stop has dropped them.
  void TearDown() override {
    editorUp.reset();
    Stop();
    bridge.reset();
    UserFolderTest::TearDown();
  }
  // A controller on the database and the stored objects, as after a sign-in: the notes are
  // loaded first and the stored objects then hand them their desks, places and colours,
  // the order the sign-in hands the database over in. The other way round the loaded
  // objects find no notes yet, every note comes up without a place, and the window's
  // placing of them overwrites the kept places.
  void Start() {
    objects = std::make_unique<TOnlineObjContainer>();
    controller = std::make_unique<TControlNotepad>(objects.get());
    controller->SetBridge(bridge.get());
    objects->SetBridge(bridge.get());
  }
  // The windows go before the controller whose notes they show; deleting a window that is not open
  // does nothing. Pending deferred deletions are carried out by hand, as no event loop would do it
  // here, and also while the controller still exists.
  void Stop() {
    delete FormSearchNotes();
    delete FormNotepad();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    controller.reset();
    objects.reset();
  }
  // Opens the window if need be and waits until it is on screen, because the tests read positions
  // and sizes from it. The reference is good only until the window is freed, by Stop, Escape or a
  // change of user.
  TFormNotepad &Window() {
    ShowNotepadWindow();
    TFormNotepad *form = FormNotepad();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
    return *form;
  }
  // A saved note (state 1) with the text.
  TOneNote *AddNote(const QString &name, int colour = 0, std::int32_t desk = 0,
                    const QByteArray &content = {}, int type = kNoteContentPlain) {
    TOneNote *note = controller->CreateNote(colour, desk);
    EXPECT_NE(note, nullptr);
    // The counter adds 1, 2, 3 and so on to the current second, so notes saved within the same
    // second still get different, rising times. The order by date of change depends on it.
    EXPECT_TRUE(controller->UpdateNote(*note, NoteTimeOf(QDateTime::currentSecsSinceEpoch()) + ++clock,
                                       true, content, name, type));
    return note;
  }
  // Read from the list's rows, so the order is the one shown and not the order in the controller.
  QStringList ShownNames(TFormNotepad &form) const {
    QStringList names;
    for (int row = 0; row < form.Items()->Count(); ++row) names << form.Items()->NoteAt(row)->Name();
    return names;
  }
  // The stored link reads desk, large icon x and y, small icon x and y, joined by colons.
  // "5001:-1:-1:-1:-1" is a note on desk 5001 with no place in either size.
  QString DeskLink(const TOneNote *note) const {
    return controller->DeskLinksObject()->Tags().ReadString(QString::number(note->Id()));
  }
  // A drop of the notes, dragged out of the list, at the point of the widget.
  static bool Drop(QWidget *target, const QPoint &pos, const QObject *source,
                   std::vector<std::int32_t> ids) {
    // Sends enter, move and drop in the order Qt does, and stops after a refused move, since a
    // real drag would not end in a drop there. The source travels with the data, so the target can
    // tell whether the notes came from its own list.
    TNoteDragData data(source, std::move(ids));
    QDragEnterEvent enter(pos, Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &move);
    if (!move.isAccepted()) return false;
    QDropEvent drop(QPointF(pos), Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }
  // The notes whose editors open go into opened.
  void RecordOpenedEditors() { editorUp.emplace(NoteEditorUp, recorder); }
  // The menu items are found by object name. A wrong name is reported together with that name, but
  // null is still returned and the caller goes on to use it.
  QAction *Item(TFormNotepad &form, const char *name) const {
    auto *item = form.findChild<QAction *>(QString::fromLatin1(name));
    EXPECT_NE(item, nullptr) << name;
    return item;
  }

  std::unique_ptr<TADOSimpleBridge> bridge;
  std::unique_ptr<TOnlineObjContainer> objects;
  std::unique_ptr<TControlNotepad> controller;
  // How many notes AddNote has saved, used to keep their times apart.
  int clock = 0;
  // Declared before recorder, which keeps a reference to it.
  QList<std::int32_t> opened;
  // Takes the place of the real editors: it notes the identifier and opens no window, so a test
  // can check what would have opened.
  struct Recorder : TNoteEditorWindow {
    explicit Recorder(QList<std::int32_t> &opened) : opened(opened) {}
    QWidget *OpenNoteEditor(TOneNote &note, bool) override {
      opened << note.Id();
      return nullptr;
    }
    QList<std::int32_t> &opened;
  } recorder{opened};
  // Empty until RecordOpenedEditors is called. It comes after recorder and is therefore destroyed
  // before it.
  std::optional<TWayUpInstall<TNoteEditorWindow>> editorUp;
};

TEST_F(NotepadWindow, ShowsOneTabPerDeskAndEachDesksNotesOnItsTab) {
  TNoteDesktop *work = controller->Desks().AddDesk(5001, QStringLiteral("Работа"));
  AddNote(QStringLiteral("Пшеница"));
  AddNote(QStringLiteral("Договор"), 1, work->Id());
  AddNote(QStringLiteral("Потерянная"), 2, 7777);  // its desk is gone

  TFormNotepad &form = Window();
  // The default desk and the added one. The note on desk 7777 gets no tab and appears in neither
  // list.
  ASSERT_EQ(form.TabBar->Count(), 2);
  EXPECT_EQ(form.TabBar->GetItem(0)->Caption(), QStringLiteral("Стол заметок"));
  EXPECT_EQ(form.TabBar->GetItem(1)->Caption(), QStringLiteral("Работа"));
  EXPECT_EQ(form.TabBar->GetItem(1)->Tag, 5001);
  EXPECT_EQ(ShownNames(form), QStringList{QStringLiteral("Пшеница")});

  QTest::mouseClick(form.TabBar, Qt::LeftButton, {}, form.TabBar->ItemRect(form.TabBar->GetItem(1)).center());
  EXPECT_EQ(form.CurrentDesk(), work);
  EXPECT_EQ(ShownNames(form), QStringList{QStringLiteral("Договор")});

  controller->Desks().AddDesk(5002, QStringLiteral("Склад"));
  // The tabs are rebuilt by hand after the desk is added, and the desk shown must be found again
  // among the new tabs.
  form.RebuildDeskTabs();
  EXPECT_EQ(form.TabBar->Count(), 3);
  EXPECT_EQ(form.CurrentDesk(), work) << "a new tab keeps the desk shown";
}

TEST_F(NotepadWindow, AnotherUsersDatabaseTakesTheWindowAwayWithoutKeepingItsLayout) {
  AddNote(QStringLiteral("Цены на пшеницу"));
  // A QPointer turns null when the window is freed, which is what the test checks; a reference
  // would dangle.
  QPointer<TFormNotepad> form = &Window();
  // By now the settings are the next user's: the last one's layout must not go there.
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("45002")));
  const QString next = dir.filePath(QStringLiteral("45002/profile.ini"));
  // The path is switched before the event is sent. A layout saved while the window closes would
  // then land in the new user's file, where the check below would find it.
  SetSettingsFilePath(next);
  SendAppEvent(evUserDatabaseOpened, 45002, 0);
  // The window may be waiting for a deferred deletion, which does not happen without an event loop
  // unless it is forced.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull()) << "the window is freed";
  EXPECT_FALSE(TIniFile(next).SectionExists(QStringLiteral("FormNotepad")))
      << "nothing of it is written under the next user";
  EXPECT_EQ(controller->Notes().Count(), 0);
}

TEST_F(NotepadWindow, ANoteDroppedOnAnotherDesksTabMovesThereAndItsDeskLinkFollows) {
  TNoteDesktop *work = controller->Desks().AddDesk(5001, QStringLiteral("Работа"));
  TOneNote *note = AddNote(QStringLiteral("Перевезти"));
  TOneNote *other = AddNote(QStringLiteral("Остаётся"));
  TFormNotepad &form = Window();
  ASSERT_EQ(form.Items()->Count(), 2);
  const QPoint selectedTab = form.TabBar->ItemRect(form.TabBar->GetItem(0)).center();
  const QPoint workTab = form.TabBar->ItemRect(form.TabBar->GetItem(1)).center();

  // Two refusals come first: the tab of the desk already shown, and a right tab with data from a
  // source other than the list. The note must still be on desk 0 after both.
  EXPECT_FALSE(Drop(form.TabBar, selectedTab, form.LVNotes, {note->Id()})) << "the desk shown";
  EXPECT_FALSE(Drop(form.TabBar, workTab, &form, {note->Id()})) << "not out of the list";
  EXPECT_EQ(note->Desk(), 0);

  ASSERT_TRUE(Drop(form.TabBar, workTab, form.LVNotes, {note->Id()}));
  EXPECT_EQ(note->Desk(), work->Id());
  // The old coordinates meant something only on the old desk. They go back to -1, so the new
  // desk's list places the note afresh when it is shown.
  EXPECT_EQ(note->LargeIconPos(), QPoint(-1, -1));
  EXPECT_EQ(note->SmallIconPos(), QPoint(-1, -1));
  EXPECT_EQ(ShownNames(form), QStringList{other->Name()});
  EXPECT_EQ(DeskLink(note), QStringLiteral("5001:-1:-1:-1:-1"));

  QTest::mouseClick(form.TabBar, Qt::LeftButton, {}, workTab);
  EXPECT_EQ(ShownNames(form), QStringList{note->Name()});
  EXPECT_GE(form.IconPos(note).x(), 0) << "the list placed it and the place was kept";
  // The list shows a place at once, but storing it may wait for the event loop.
  QTRY_VERIFY(note->LargeIconPos().x() >= 0);
}

TEST_F(NotepadWindow, IconPlacesSurviveARestart) {
  TOneNote *moved = AddNote(QStringLiteral("Сдвинутая"));
  AddNote(QStringLiteral("На месте"));
  // Kept as a number, because the note object is destroyed by Stop further down.
  const std::int32_t id = moved->Id();
  {
    TFormNotepad &form = Window();
    const QPoint start = form.IconPos(moved);
    const QRect shown = form.LVNotes->visualRect(form.Items()->index(form.RowOf(moved), 0));
    // The click makes the note the focused one. The drop then lands 150 right and 90 below the
    // clicked point, and the icon must move by just that much and not jump to the drop point.
    QTest::mouseClick(form.LVNotes->viewport(), Qt::LeftButton, {}, shown.center());
    ASSERT_EQ(form.GetFocusedNote(), moved);
    ASSERT_TRUE(Drop(form.LVNotes->viewport(), shown.center() + QPoint(150, 90), form.LVNotes, {id}));
    EXPECT_EQ(form.IconPos(moved), start + QPoint(150, 90));
    EXPECT_EQ(moved->LargeIconPos(), start + QPoint(150, 90));
    // Only the large icon's place changes; the small one stays at -1, since that style was never
    // shown.
    EXPECT_EQ(DeskLink(moved), QStringLiteral("0:%1:%2:-1:-1").arg(start.x() + 150).arg(start.y() + 90));
  }
  // Copied before Stop destroys the note; after Start it is looked up again as a new object.
  const QPoint kept = controller->Notes().FindById(id)->LargeIconPos();
  Stop();
  Start();
  TOneNote *again = controller->Notes().FindById(id);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->LargeIconPos(), kept);
  TFormNotepad &form = Window();
  EXPECT_EQ(form.IconPos(again), kept);
}

// Notes without a place are placed when the list first has its real width, in rows that
// fill it; that placement is what is stored, and neither a resize nor a restart moves them.
TEST_F(NotepadWindow, UnplacedNotesFillTheRowsOfTheShownListAndKeepThosePlaces) {
  // Identifiers and not pointers, because the notes are made anew by the restart at the end.
  QList<std::int32_t> ids;
  for (int i = 0; i < 5; ++i) ids << AddNote(QStringLiteral("Заметка %1").arg(i))->Id();
  const auto note = [this](std::int32_t id) { return controller->Notes().FindById(id); };
  std::map<std::int32_t, QPoint> kept;
  {
    TFormNotepad &form = Window();
    // The row check below depends on this width, so it is asserted first.
    ASSERT_EQ(form.LVNotes->width(), 560);
    // The places are stored some time after the window appears, so the test waits until no note
    // has a negative coordinate left.
    QTRY_VERIFY(std::all_of(ids.begin(), ids.end(), [&](std::int32_t id) {
      return note(id)->LargeIconPos().x() >= 0 && note(id)->LargeIconPos().y() >= 0;
    }));
    // The first row is made up of the notes that share the smallest y. At least three of the five
    // must be there; a placement made before the list had its real width could leave fewer.
    int top = INT_MAX;
    for (std::int32_t id : ids) top = std::min(top, note(id)->LargeIconPos().y());
    int inFirstRow = 0;
    for (std::int32_t id : ids) {
      const QPoint pos = note(id)->LargeIconPos();
      EXPECT_EQ(form.IconPos(note(id)), pos) << "stored where it is shown";
      EXPECT_EQ(DeskLink(note(id)), QStringLiteral("0:%1:%2:-1:-1").arg(pos.x()).arg(pos.y()));
      if (pos.y() == top) ++inFirstRow;
      kept[id] = pos;
    }
    EXPECT_GE(inFirstRow, 3);

    // One size narrower and one wider than the 560 the notes were placed in: neither may arrange
    // them again.
    for (const QSize size : {QSize(220, 300), QSize(900, 500)}) {
      form.resize(size);
      // The list follows the window through layout events, so its new width is awaited before the
      // places are compared.
      QTRY_COMPARE(form.LVNotes->width(), size.width());
      for (std::int32_t id : ids) {
        EXPECT_EQ(form.IconPos(note(id)), kept[id]) << size.width();
        EXPECT_EQ(note(id)->LargeIconPos(), kept[id]);
      }
    }
  }
  Stop();
  Start();
  TFormNotepad &form = Window();
  for (std::int32_t id : ids) {
    ASSERT_NE(note(id), nullptr);
    EXPECT_EQ(form.IconPos(note(id)), kept[id]);
  }
}

// A window that has not been shown yet has no width of its own: what it places then is not
// kept, and its first showing places the notes in rows.
TEST_F(NotepadWindow, AHiddenWindowKeepsNoPlacesUntilItIsShown) {
  QList<TOneNote *> notes;
  for (int i = 0; i < 4; ++i) notes << AddNote(QStringLiteral("Скрытая %1").arg(i));
  // Made directly and not through ShowNotepadWindow, which would show it at once.
  TFormNotepad form;
  // Whatever the form has posted to itself is delivered now. A placement put off until then has
  // run before the places are checked.
  QCoreApplication::sendPostedEvents(&form);
  for (TOneNote *n : notes) EXPECT_EQ(n->LargeIconPos(), QPoint(-1, -1));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTRY_VERIFY(std::all_of(notes.begin(), notes.end(), [](TOneNote *n) { return n->LargeIconPos().x() >= 0; }));
  // The same y for all four means one row, which they could not form if the narrow unshown width
  // had been used.
  for (TOneNote *n : notes) EXPECT_EQ(n->LargeIconPos().y(), notes.first()->LargeIconPos().y());
}

TEST_F(NotepadWindow, TheTableSortsByEachColumnAndAClickAgainReverses) {
  // Sizes, reminders and saving times are chosen to give different orders: by reminder 5000, 7000,
  // 9000 is alpha, gamma, beta, while by change the notes stand as they were added, beta, alpha,
  // gamma.
  TOneNote *a = AddNote(QStringLiteral("бета"), 0, 0, QByteArray(300, 'x'));
  TOneNote *b = AddNote(QStringLiteral("Альфа"), 0, 0, QByteArray(10, 'x'));
  TOneNote *c = AddNote(QStringLiteral("гамма"), 0, 0, QByteArray(2000, 'x'));
  a->SetRemindTime(QDateTime::currentSecsSinceEpoch() + 9000);
  b->SetRemindTime(QDateTime::currentSecsSinceEpoch() + 5000);
  c->SetRemindTime(QDateTime::currentSecsSinceEpoch() + 7000);
  TFormNotepad &form = Window();
  Item(form, "miReportMode")->trigger();
  ASSERT_EQ(form.ViewStyle(), vsReport);
  EXPECT_EQ(controller->Desks().DefaultDesk().ViewStyle(), vsReport);
  QHeaderView *header = form.LVReport->horizontalHeader();
  // Clicks five pixels inside the section's left edge. The position is taken from the view, so a
  // scrolled header would still be hit.
  const auto click = [header](int section) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + 5, 5));
  };

  struct Case {
    int section;
    TNoteColumns column;
    QStringList ascending;
  };
  const QString alpha = b->Name(), beta = a->Name(), gamma = c->Name();
  // Identifiers carry random low bits: the order of creation is the order of identifiers.
  std::vector<TOneNote *> byId = {a, b, c};
  std::sort(byId.begin(), byId.end(), [](TOneNote *x, TOneNote *y) { return x->Id() < y->Id(); });
  const QStringList added = {byId[0]->Name(), byId[1]->Name(), byId[2]->Name()};
  for (const Case &test : {Case{0, ncCaption, {alpha, beta, gamma}},
                           Case{1, ncDateAdd, added},
                           Case{2, ncDateMod, {beta, alpha, gamma}},
                           Case{3, ncDateRemind, {alpha, gamma, beta}},
                           Case{4, ncSize, {alpha, beta, gamma}}}) {
    SCOPED_TRACE(test.section);
    click(test.section);
    // The first click may leave the order descending, for instance on the column that already
    // sorts. A second click then makes it ascending, so each case starts from the same direction.
    if (form.SortDirection() != 1) click(test.section);
    EXPECT_EQ(form.SortColumn(), test.column);
    EXPECT_EQ(ShownNames(form), test.ascending);
    click(test.section);
    EXPECT_EQ(form.SortDirection(), -1);
    QStringList descending = test.ascending;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(ShownNames(form), descending);
    EXPECT_EQ(controller->Desks().DefaultDesk().SortColumn(), test.column) << "kept in the desk";
    EXPECT_EQ(controller->Desks().DefaultDesk().SortDirection(), -1);
  }
  // A note saved later takes its place in the order at once.
  AddNote(QStringLiteral("Ёлка"), 0, 0, QByteArray(1, 'x'));
  // The last case left the table by size, descending. One byte is less than the smallest note's
  // 10, so the new note belongs at the end.
  EXPECT_EQ(ShownNames(form).last(), QStringLiteral("Ёлка"));
}

TEST_F(NotepadWindow, NotesComeInFiveColoursAndARecolourIsStored) {
  TFormNotepad &form = Window();
  // The position in this list is the colour's number, from 0 for blue to 4 for white.
  const char *const items[] = {"mibCreateBlue", "mibCreateYellow", "mibCreateGreen", "mibCreateRed",
                               "mibCreateWhite"};
  for (int colour = 0; colour < 5; ++colour) {
    SCOPED_TRACE(colour);
    Item(form, items[colour])->trigger();
    // A new note is added at the end of the collection, while its row in the list is asked for
    // separately.
    TOneNote *note = controller->Notes().GetNote(controller->Notes().Count() - 1);
    EXPECT_EQ(note->Colour(), colour);
    const int row = form.RowOf(note);
    ASSERT_GE(row, 0);
    const QImage picture = form.Items()->Picture(form.Items()->Item(row));
    ASSERT_FALSE(picture.isNull());
    // The picture has the note's own colour, the one its editor's bar takes.
    const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    // White is compared with a fixed light grey and not with the toolbar's colour; the other four
    // use the toolbar's.
    const QColor wanted = colour == 4 ? QColor(0xf4, 0xf4, 0xf4) : NoteToolbarColor(colour);
    // The differences of red, green and blue are added up and may come to 30 in total, which
    // leaves room for shading in the picture.
    EXPECT_LE(std::abs(centre.red() - wanted.red()) + std::abs(centre.green() - wanted.green()) +
                  std::abs(centre.blue() - wanted.blue()),
              30)
        << centre.name().toStdString() << " for " << wanted.name().toStdString();
  }
  // Each colour has its own picture.
  QSet<int> images;
  for (int row = 0; row < form.Items()->Count(); ++row) images << form.Items()->Item(row).ImageIndex;
  EXPECT_EQ(images.size(), 5);

  TOneNote *note = controller->Notes().GetNote(0);
  // Making the row current also selects it, and the menu item recolours the selected note. Note 0
  // was created blue, so 3 can only come from the menu.
  form.LVNotes->setCurrentIndex(form.Items()->index(form.RowOf(note), 0));
  Item(form, "miSetNoteColorRed")->trigger();
  EXPECT_EQ(note->Colour(), 3);
  EXPECT_EQ(controller->ColoursObject()->Tags().ReadInt(QString::number(note->Id())), 3);
}

TEST_F(NotepadWindow, ADoubleClickOnEmptySpaceCreatesABlueNoteThereInEveryStyle) {
  // Installed before the first note is made, so no real editor window comes up over the list and
  // takes the clicks.
  RecordOpenedEditors();
  TOneNote *first = AddNote(QStringLiteral("Первая"), 2);
  TFormNotepad &form = Window();

  struct Case {
    const char *style;
    QWidget *viewport;
    QPoint empty;
  };
  // The points have to lie clear of the note already there and, in the second round, of the one
  // made in the first.
  for (const Case &test : {Case{"miLargeImages", form.LVNotes->viewport(), QPoint(300, 250)},
                           Case{"miReportMode", form.LVReport->viewport(), QPoint(120, 200)}}) {
    SCOPED_TRACE(test.style);
    Item(form, test.style)->trigger();
    const int count = controller->Notes().Count();
    QTest::mouseDClick(test.viewport, Qt::LeftButton, {}, test.empty);
    ASSERT_EQ(controller->Notes().Count(), count + 1);
    // The count from before the double-click is also the index of the note it added.
    TOneNote *created = controller->Notes().GetNote(count);
    EXPECT_EQ(created->Colour(), 0);
    EXPECT_EQ(created->Desk(), 0);
    // The clicked point becomes the place in both icon sizes, even when the click was made in the
    // table, where icons have no free places.
    EXPECT_EQ(created->LargeIconPos(), test.empty);
    EXPECT_EQ(created->SmallIconPos(), test.empty);
    EXPECT_GE(form.RowOf(created), 0);
    EXPECT_EQ(opened.last(), created->Id()) << "its editor opens";

    // On a note the double-click opens it and creates nothing.
    opened.clear();
    const QModelIndex index = form.Items()->index(form.RowOf(first), 0);
    // The two views lay out the same row differently, so the rectangle is asked of the view under
    // test.
    const QRect rect = test.viewport == form.LVNotes->viewport() ? form.LVNotes->visualRect(index)
                                                                 : form.LVReport->visualRect(index);
    // The note is selected by a single click before it is opened. The list of opened notes must
    // hold it once, so the single click may not open it as well.
    QTest::mouseClick(test.viewport, Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(test.viewport, Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(controller->Notes().Count(), count + 1);
    EXPECT_EQ(opened, QList<std::int32_t>{first->Id()});
  }
}

TEST_F(NotepadWindow, KeysOpenTheNoteSearchAndCloseTheWindow) {
  RecordOpenedEditors();
  TOneNote *note = AddNote(QStringLiteral("Ключи"));
  TFormNotepad &form = Window();
  opened.clear();  // the new note's editor
  form.LVNotes->setFocus();
  form.LVNotes->clearSelection();
  QTest::keyClick(form.LVNotes, Qt::Key_Return);
  EXPECT_TRUE(opened.isEmpty()) << "nothing selected";
  // From here on the note is current and selected, which is what the two keys need in order to
  // open it.
  form.LVNotes->setCurrentIndex(form.Items()->index(form.RowOf(note), 0));
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
    // Emptied for each key, so the comparison shows that one press opens the note exactly once.
    opened.clear();
    QTest::keyClick(form.LVNotes, key);
    EXPECT_EQ(opened, QList<std::int32_t>{note->Id()}) << key;
  }

  QTest::keyClick(form.LVNotes, Qt::Key_F, Qt::ControlModifier);
  ASSERT_NE(FormSearchNotes(), nullptr);
  EXPECT_TRUE(FormSearchNotes()->isVisible());

  // Escape frees the window, so it is watched through a QPointer and form must not be used after
  // the key.
  QPointer<TFormNotepad> window(&form);
  QTest::keyClick(form.LVNotes, Qt::Key_Escape);
  QTRY_VERIFY(window.isNull());
}

TEST_F(NotepadWindow, ADueReminderBlinksAsSoonAsTheWindowOpens) {
  TOneNote *note = AddNote(QStringLiteral("Позвонить"));
  // A whole day in the past, so the reminder is due whatever the moment the test runs.
  note->SetRemindTime(QDateTime::currentSecsSinceEpoch() - 24 * 3600);
  // The controller's own clock is stopped: opening the window is what looks at it.
  controller->Events().StopClockTimer();
  TFormNotepad &form = Window();
  // The blinking need not start with the showing itself, so up to four seconds are allowed.
  QTRY_VERIFY_WITH_TIMEOUT(form.Blinker()->Blinking(), 4000);
}

TEST_F(NotepadWindow, TheViewMenuNamesTheSortByStyleAndOffersNoGridAlignment) {
  TFormNotepad &form = Window();
  QAction *align = Item(form, "miAlignToGrid");
  ASSERT_NE(align, nullptr);
  // The item stays in the menu with its text and is only hidden, which the loop below checks in
  // each style.
  EXPECT_TRUE(form.pMenuViewStyle->actions().contains(align));
  EXPECT_EQ(align->text(), QStringLiteral("Выровнять по сетке"));
  for (const char *style : {"miLargeImages", "miSmallImages", "miViewList", "miReportMode"}) {
    SCOPED_TRACE(style);
    Item(form, style)->trigger();
    // popup returns at once, where exec would wait for a choice. The title, the check mark and the
    // hidden item are read while the menu is up, and it is hidden again before the next style.
    form.pMenuViewStyle->popup(form.mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(Item(form, style)->isChecked());
    EXPECT_FALSE(align->isVisible());
    const bool icons = form.ViewStyle() == vsIcon || form.ViewStyle() == vsSmallIcon;
    EXPECT_EQ(form.miSortGroup->title(),
              icons ? QStringLiteral("Упорядочить по...") : QStringLiteral("Сортировать по..."));
    form.pMenuViewStyle->hide();
  }
}

TEST_F(NotepadWindow, TheShortcutRunsTheProgramWithTheNoteQuotedAsTheDesktopReadsIt) {
  TOneNote *note = AddNote(QStringLiteral("Цены: \"пшеница\""), 2);
  // The folder has a space, which calls for quotes, and a dollar sign, which needs a backslash
  // inside them. The file format escapes that backslash once more, so the line holds two before
  // $bin.
  const QString program = QStringLiteral("/opt/Ovant Center/$bin/Ovantcenter");
  const QString saved =
      TFormNotepad::CreateNoteShortcut(*note, dir.filePath(QStringLiteral("note.desktop")), program);
  ASSERT_FALSE(saved.isEmpty());
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  // The program and its argument are quoted separately, so the desktop starts one program with one
  // argument that carries the note's number.
  EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/Ovant Center/\\\\$bin/Ovantcenter\" "
                                           "\"-EDITNOTE=%1\"\n")
                                .arg(note->Id())))
      << text.toStdString();
  // Its picture is the note's, as a file the desktop can read.
  const QString icon = TFormNotepad::NoteIconFile(2);
  ASSERT_FALSE(icon.isEmpty());
  EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=%1\n").arg(icon))) << text.toStdString();
  // The picture is compared with the program's own resource for colour 2. Both are brought to the
  // same premultiplied format, because an image read from a file may come in another one and the
  // colour of fully transparent pixels does not matter.
  QIcon expected;
  LoadResIcon(expected, QStringLiteral("ZZZ_NOTE_C2"));
  const auto expectIconWritten = [&] {
    const QImage written(icon);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              expected.pixmap(written.size())
                  .toImage()
                  .convertToFormat(QImage::Format_ARGB32_Premultiplied));
  };
  expectIconWritten();
  // A picture left by a version with other artwork gives way to the program's own.
  QImage stale(16, 16, QImage::Format_ARGB32);
  stale.fill(Qt::red);
  // Saved over the very file the program wrote, so the next call finds a picture already there and
  // must replace it under the same path.
  ASSERT_TRUE(stale.save(icon, "PNG"));
  EXPECT_EQ(TFormNotepad::NoteIconFile(2), icon);
  expectIconWritten();

  // From the menu: the dialog proposes the note's name, made fit for a file, on the desktop.
  TFormNotepad &form = Window();
  QString proposed;
  // Takes the place of the file dialog: it receives the proposed path and returns the one chosen.
  form.ChooseShortcutFile = [&](const QString &name) {
    proposed = name;
    return dir.filePath(QStringLiteral("chosen.desktop"));
  };
  form.LVNotes->setCurrentIndex(form.Items()->index(form.RowOf(note), 0));
  form.miCreateOpenNoteShortCut->trigger();
  // The colon and the quotes each become a space. The colon, the space after it and the opening
  // quote make the three before "пшеница", and the closing quote makes the one before the
  // extension.
  EXPECT_EQ(proposed, TFormNotepad::DesktopFolder() + QStringLiteral("/Цены   пшеница .desktop"));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("chosen.desktop"))));
}

TEST_F(NotepadWindow, TheSearchFindsWordsInRtfTextAndNamesAndSkipsUnsavedAndDeletedNotes) {
  AddNote(QStringLiteral("Рожь"), 0, 0,
          QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\'cf\\'f0\\'e8\\'e2\\'e5\\'e7\\'f2\\'e8 "
                     "elevator\\par}"),
          kNoteContentRtf);
  AddNote(QStringLiteral("Поставка ЭЛЕВАТОР"));
  AddNote(QStringLiteral("Ячмень"), 0, 0, WideToAnsi1251(QStringLiteral("элеватор в пятницу")));
  // Created but never saved, so it must not be found although its name contains the word.
  controller->CreateNote(1, 0)->SetName(QStringLiteral("элеватор, не сохранена"));
  TOneNote *deleted = AddNote(QStringLiteral("элеватор удалённый"));
  controller->DeleteNote(*deleted, false);
  // The word stands only in a comment group of the RTF, which is no part of the text, so this note
  // must stay out of both searches.
  AddNote(QStringLiteral("Овёс"), 0, 0, QByteArray("{\\rtf1 {\\*\\comment elevator}nothing}"), kNoteContentRtf);

  TFormSearchNotes *search = OpenNoteSearch(&controller->Notes(), &controller->Desks());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(search));
  EXPECT_EQ(search->windowTitle(), QStringLiteral("Поиск по заметкам"));
  // The size is tried and must stay fixed at 365 by 205.
  search->resize(600, 400);
  EXPECT_EQ(search->size(), QSize(365, 205)) << "a dialog border does not resize";
  EXPECT_FALSE(search->bOk->isEnabled());
  // Mixed case on purpose, as the match ignores it. One note is found by its name and one by its
  // plain Windows-1251 text.
  search->eSearch->setText(QStringLiteral("ЭлеВатор"));
  QTest::keyClick(search->eSearch, Qt::Key_Return);
  QStringList found;
  for (TOneNote *note : search->Results()) found << note->Name();
  EXPECT_EQ(found, (QStringList{QStringLiteral("Поставка ЭЛЕВАТОР"), QStringLiteral("Ячмень")}));

  search->eSearch->setText(QStringLiteral("elevator"));
  search->btnSearchClick();
  // The second search replaces the earlier results and does not add to them. The Latin word is
  // found in the text of an RTF note whose name does not contain it.
  ASSERT_EQ(search->Results().size(), 1);
  EXPECT_EQ(search->Results().first()->Name(), QStringLiteral("Рожь"));
  EXPECT_EQ(search->btnSearch->text(), QStringLiteral("Поиск"));

  // Down leaves the search box for the results and chooses the first one, which enables OK. Up on
  // the first result leads back to the box.
  QTest::keyClick(search->eSearch, Qt::Key_Down);
  EXPECT_TRUE(search->vtreeResults->hasFocus());
  EXPECT_TRUE(search->bOk->isEnabled());
  EXPECT_EQ(search->ChosenNote()->Name(), QStringLiteral("Рожь"));
  QTest::keyClick(search->vtreeResults, Qt::Key_Up);
  EXPECT_TRUE(search->eSearch->hasFocus());
}

TEST_F(NotepadWindow, StopEndsTheSearchAfterTheCurrentNoteKeepingWhatWasFound) {
  for (int i = 0; i < 6; ++i) AddNote(QStringLiteral("Зерно %1").arg(i));
  TFormSearchNotes *search = OpenNoteSearch(&controller->Notes(), &controller->Desks());
  search->eSearch->setText(QStringLiteral("зерно"));
  QString captionWhileRunning;
  // Runs inside the search, before the note with that index is looked at. Clicking at index 3
  // leaves notes 0, 1 and 2 found, although six match. The same button starts and stops, so its
  // caption is read just before the click.
  search->OnNextNote = [&](int index) {
    if (index != 3) return;
    captionWhileRunning = search->btnSearch->text();
    QTest::mouseClick(search->btnSearch, Qt::LeftButton);
  };
  // This click returns only when the search is over, so the results can be checked straight after
  // it.
  QTest::mouseClick(search->btnSearch, Qt::LeftButton);
  EXPECT_EQ(captionWhileRunning, QStringLiteral("Стоп"));
  EXPECT_EQ(search->Results().size(), 3);
  EXPECT_EQ(search->btnSearch->text(), QStringLiteral("Поиск"));
  EXPECT_FALSE(search->Searching());
  EXPECT_TRUE(search->pnlProgress->isHidden());
}

// The header's buttons are drawn like its split buttons: no raised face on the gradient
// until the mouse is over them (the gradient itself may differ by a shade along a row).
TEST_F(NotepadWindow, TheHeaderButtonsLieFlatOnItsGradient) {
  TFormNotepad &form = Window();
  const QImage header = form.panelHeader->grab().toImage();
  // One grey value per point is enough here, since a raised edge would show as a lighter or darker
  // line.
  const auto shade = [&header](int x, int y) { return qGray(header.pixel(x, y)); };
  // The buttons have different classes, so they are cast to one type for the list.
  for (QWidget *button : {static_cast<QWidget *>(form.sbSearch), static_cast<QWidget *>(form.bCreate),
                          static_cast<QWidget *>(form.sbViewStyle)}) {
    SCOPED_TRACE(button->objectName().toStdString());
    const QRect rect = button->geometry();
    const int y = rect.center().y();
    // Taken two pixels to the left of the button at the same height, because the gradient changes
    // from top to bottom. The top edge has its own comparison, in its own row.
    const int panel = shade(rect.left() - 2, y);
    EXPECT_NEAR(shade(rect.left(), y), panel, 3) << "left edge";
    EXPECT_NEAR(shade(rect.right(), y), panel, 3) << "right edge";
    EXPECT_NEAR(shade(rect.center().x(), rect.top()), shade(rect.left() - 2, rect.top()), 3) << "top edge";
  }
}

TEST_F(NotepadWindow, RendersWithFixtureNotes) {
  controller->Desks().AddDesk(5001, QStringLiteral("Работа"));
  controller->Desks().AddDesk(5002, QStringLiteral("Элеватор"));
  const char *const names[] = {"Цены на пшеницу", "Позвонить в Тарск", "Договор поставки",
                               "Ячмень, 3 класс", "Вагоны на октябрь", "Список дел"};
  // The sixth note takes the first colour again, as 5 % 5 is 0. None is given a desk, so all six
  // are on the tab shown first.
  for (int i = 0; i < 6; ++i) AddNote(QString::fromUtf8(names[i]), i % 5);
  controller->Notes().GetNote(1)->SetRemindTime(QDateTime::currentSecsSinceEpoch() + 3600);
  TFormNotepad &form = Window();
  // Fixed, so that the picture has the same size each time and the check on the scroll bar is made
  // against a known height.
  form.resize(560, 360);
  const QImage picture = form.grab().toImage();
  QDir().mkpath(QStringLiteral(OVANT_TEST_OUTPUT_DIR));
  EXPECT_TRUE(picture.save(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/notepad.png")));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Заметки"));
  EXPECT_FALSE(form.LVNotes->verticalScrollBar()->isVisible()) << "two rows of notes fit the list";
  // A button narrower than this would cut its caption off, which a test that only reads the text
  // would not notice.
  for (QWidget *button : {static_cast<QWidget *>(form.bCreate), static_cast<QWidget *>(form.sbSearch),
                          static_cast<QWidget *>(form.sbViewStyle)})
    EXPECT_GT(button->width(), 40) << button->objectName().toStdString() << ": room for its caption";
}

}  // namespace
