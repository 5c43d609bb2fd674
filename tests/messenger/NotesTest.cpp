// The notes controller on real history databases: notes created, saved and deleted with
// their rows and states, the one-time import, desks and their tags, reminders on the
// clock, and two installations of one user kept in step through a test message service
// on loopback that stores the note records as the real one does.
#include "messenger/UnitControlNotepad.h"
#include "messenger/UnitNoteDesks.h"
#include "messenger/UnitNoteRecords.h"

#include "connection/UnitOnlineObjContainer.h"
#include "controls/UnitExPopupMenu.h"
#include "controls/UnitResImages.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"
#include "messenger/UnitHotBar.h"
#include "messenger/UnitInformer.h"
#include "messenger/UnitNoteHotMenus.h"
#include "messenger/UnitSyncBlinker.h"
#include "tests/messenger/SyncServiceFixture.h"

#include <QAction>
#include <QFile>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using PeerUnits::Message;

constexpr std::int32_t kStranger = kSyncStranger;
constexpr std::int32_t T = kSyncStart;

// The history database, with the notes' questions and the old version's notes file.
struct NotesDb : SyncHistoryDb {
  int RowState(std::int32_t id) {
    return Count(QStringLiteral("SELECT NT_STATE FROM NOTES WHERE NT_ID=?"), {id});
  }
  // The old version's notes file beside the database; its path.
  QString WriteOldNotes(const QByteArray &text) {
    const QString path = dir.filePath(QStringLiteral("MyNotes.rtf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
  }
};

// The five stored objects and the controller on that database, without a connection.
struct LocalNotes : NotesDb {
  LocalNotes() : notepad(&objects) {
    objects.SetBridge(&database);
    notepad.SetBridge(&database);
    QObject::connect(&notepad, &TControlNotepad::NotesChanged,
                     [this](const QList<TOneNote *> &notes) { told.push_back(notes); });
  }
  TOnlineObjContainer objects;
  TControlNotepad notepad;
  std::vector<QList<TOneNote *>> told;
};

// Opened editors, as the note editor would open them.
struct EditorHook : TNoteEditorWindow {
  QWidget *OpenNoteEditor(TOneNote &note, bool background) override {
    opened.push_back({note.Id(), background});
    return nullptr;
  }
  std::vector<std::pair<std::int32_t, bool>> opened;
  TWayUpInstall<TNoteEditorWindow> installed{NoteEditorUp, *this};
};

QString TagValue(TOnlineObjInfo *object, std::int32_t id) {
  return object->Tags().ReadString(QString::number(id));
}

TEST(NotesModel, NotesAreCreatedSavedAndDeletedWithTheirRowsStatesAndTags) {
  EditorHook editors;
  LocalNotes here;
  ASSERT_EQ(here.notepad.Notes().Count(), 0);

  TOneNote *first = here.notepad.CreateNote(2, 0, QPoint(10, 20), std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Name(), QStringLiteral("Новая заметка 1"));
  EXPECT_EQ(first->State(), kNoteUnsaved);
  EXPECT_EQ(here.RowState(first->Id()), kNoteUnsaved);
  EXPECT_EQ(first->SmallIconPos(), QPoint(10, 20));
  EXPECT_EQ(first->LargeIconPos(), QPoint(-1, -1));
  EXPECT_EQ(first->PosChangeCount(), 1);
  ASSERT_EQ(editors.opened.size(), 1u);
  EXPECT_EQ(editors.opened[0], std::make_pair(first->Id(), false));
  EXPECT_EQ(TagValue(here.notepad.ColoursObject(), first->Id()), QStringLiteral("2"));
  ASSERT_FALSE(here.told.empty());
  EXPECT_EQ(here.told.back(), QList<TOneNote *>{first});

  // Names count upwards past those in use, whatever their numbers.
  TOneNote *second = here.notepad.CreateNote(0, 0);
  ASSERT_TRUE(second);
  EXPECT_NE(second->Id(), first->Id());
  EXPECT_EQ(TagValue(here.notepad.ColoursObject(), second->Id()), QString());
  first->SetName(QStringLiteral("Новая заметка 2"));
  second->SetName(QStringLiteral("Новая заметка 1"));
  EXPECT_EQ(here.notepad.NewNoteName(), QStringLiteral("Новая заметка 3"));

  // Saving a never-saved note makes it an addition and writes its desk link.
  const QByteArray rtf = "{\\rtf1 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}";
  ASSERT_TRUE(
      here.notepad.UpdateNote(*first, 5000, true, rtf, QStringLiteral("Привет"), kNoteContentRtf));
  EXPECT_EQ(first->State(), kNoteAdded);
  EXPECT_EQ(here.RowState(first->Id()), kNoteAdded);
  EXPECT_EQ(first->Size(), rtf.size());
  EXPECT_EQ(first->PosChangeCount(), 0);
  EXPECT_EQ(TagValue(here.notepad.DeskLinksObject(), first->Id()), QStringLiteral("0:-1:-1:10:20"));
  int type = -1;
  QByteArray content;
  ASSERT_TRUE(here.notepad.LoadNoteContent(first->Id(), type, content));
  EXPECT_EQ(type, kNoteContentRtf);
  EXPECT_EQ(content, rtf);
  // Any later save is a change.
  ASSERT_TRUE(
      here.notepad.UpdateNote(*first, 5001, true, rtf, QStringLiteral("Привет"), kNoteContentRtf));
  EXPECT_EQ(here.RowState(first->Id()), kNoteChanged);

  // A note the server never had loses its row at once and stays in memory as deleted.
  ASSERT_TRUE(here.notepad.DeleteNote(*second, false));
  EXPECT_EQ(second->State(), kNoteDeleted);
  EXPECT_EQ(here.RowState(second->Id()), -1);
  EXPECT_FALSE(TControlNotepad::IsLive(*second));
  EXPECT_EQ(here.notepad.Notes().CountInDesk(0), 1);
  // A saved one keeps its row until the deletion is confirmed; its tags are emptied.
  here.notepad.AttentionObject()->Tags().WriteString(QString::number(first->Id()),
                                                     QStringLiteral("1;важно"));
  EXPECT_EQ(first->Attention(), 1);
  // The question is the view's: with nobody to ask, a deletion to be confirmed is not made.
  EXPECT_FALSE(here.notepad.DeleteNote(*first, true));
  here.notepad.ConfirmDelete = [](const TOneNote &) { return false; };
  EXPECT_FALSE(here.notepad.DeleteNote(*first, true));
  EXPECT_EQ(first->State(), kNoteChanged);
  here.notepad.ConfirmDelete = [](const TOneNote &) { return true; };
  ASSERT_TRUE(here.notepad.DeleteNote(*first, true));
  EXPECT_EQ(here.RowState(first->Id()), kNoteDeleted);
  EXPECT_EQ(TagValue(here.notepad.AttentionObject(), first->Id()), QString());
  EXPECT_EQ(TagValue(here.notepad.ColoursObject(), first->Id()), QString());
  EXPECT_EQ(TagValue(here.notepad.DeskLinksObject(), first->Id()), QString());
  EXPECT_EQ(first->Attention(), 0);
  EXPECT_EQ(here.notepad.Events().SendEvent(evQueryAttentionLevel, 0, 0), 0);

  // What is stored comes back on the next sign-in, the deleted-to-be note with it.
  TControlNotepad again(&here.objects);
  again.SetBridge(&here.database);
  ASSERT_EQ(again.Notes().Count(), 1);
  EXPECT_EQ(again.Notes().GetNote(0)->Id(), first->Id());
  EXPECT_EQ(again.Notes().GetNote(0)->State(), kNoteDeleted);
  EXPECT_EQ(again.Notes().GetNote(0)->Name(), QStringLiteral("Привет"));
  EXPECT_EQ(again.Notes().GetNote(0)->ModTime(), 5001);
}

TEST(NotesModel, ChangesInsideAnUpdateReachTheViewsOnce) {
  LocalNotes here;
  TOneNote *a = here.notepad.CreateNote(0, 0);
  TOneNote *b = here.notepad.CreateNote(0, 0);
  ASSERT_TRUE(a && b);
  here.told.clear();
  here.notepad.BeginUpdate();
  here.notepad.BeginUpdate();
  a->SetColour(3);
  b->SetAttention(2);
  a->SetRemindTime(T);
  here.notepad.EndUpdate();
  EXPECT_TRUE(here.told.empty());
  here.notepad.EndUpdate();
  ASSERT_EQ(here.told.size(), 1u);
  EXPECT_EQ(here.told[0], (QList<TOneNote *>{a, b}));
  // Desk and places only count, for the desk links.
  a->SetDesk(7);
  a->SetLargeIconPos(QPoint(1, 2));
  EXPECT_EQ(here.told.size(), 1u);
  EXPECT_EQ(a->PosChangeCount(), 3);
  EXPECT_EQ(a->Colour(), 3);
  a->SetColour(9);
  EXPECT_EQ(a->Colour(), 0);
}

TEST(NotesModel, IdsFromOneSecondDifferAndStayUniqueInTheList) {
  LocalNotes here;
  const std::int64_t now = 1700000005LL;
  const std::int32_t base = NoteTimeOf(now);
  // The random low bits move the id back by minutes at most (never after the moment it
  // was made, which it shows as its creation), and a taken id moves on.
  EXPECT_EQ(here.notepad.NewNoteIdAt(now, 0), base);
  EXPECT_EQ(here.notepad.NewNoteIdAt(now, 0x1FF), base - 0xFF);
  here.notepad.Notes().Add(std::make_unique<TOneNote>(base - 8));
  here.notepad.Notes().Add(std::make_unique<TOneNote>(base - 7));
  EXPECT_EQ(here.notepad.NewNoteIdAt(now, 8), base - 6);
  EXPECT_NE(here.notepad.NewNoteIdAt(now, 3), here.notepad.NewNoteIdAt(now, 4));
  EXPECT_EQ(LocalUnixSecondsOfNoteTime(base), now);
}

TEST(NotesModel, OldNotesFileIsImportedOnceAndRemovedOnlyWhenStored) {
  {
    NotesDb db;
    const QString file = db.WriteOldNotes("{\\rtf1 first\nsecond}\n");
    TOnlineObjContainer objects;
    TControlNotepad notepad(&objects);
    notepad.SetBridge(&db.database);
    ASSERT_EQ(notepad.Notes().Count(), 1);
    const TOneNote *note = notepad.Notes().GetNote(0);
    // Made like any new note's: two installations importing their files keep two notes.
    const std::int64_t created = LocalUnixSecondsOfNoteTime(note->Id());
    const std::int64_t now = BlinkerNowSeconds();
    EXPECT_GE(created, now - 256);
    EXPECT_LE(created, now);
    EXPECT_EQ(note->Name(), QStringLiteral("Мои заметки (из старой версии)"));
    EXPECT_EQ(note->State(), kNoteAdded);
    int type = -1;
    QByteArray content;
    ASSERT_TRUE(notepad.LoadNoteContent(note->Id(), type, content));
    EXPECT_EQ(content, QByteArray("{\\rtf1 first\r\nsecond}\r\n"));
    EXPECT_EQ(note->Size(), content.size());
    EXPECT_EQ(type, kNoteContentRtf);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(db.RowState(note->Id()), kNoteAdded);
    // Once there are notes, a file that turns up again is left alone.
    db.WriteOldNotes("{\\rtf1 again}");
    TControlNotepad next(&objects);
    next.SetBridge(&db.database);
    EXPECT_EQ(next.Notes().Count(), 1);
    EXPECT_TRUE(QFile::exists(file));
  }
  {
    // A database that cannot take the note keeps the file for the next start.
    NotesDb db;
    ASSERT_TRUE(db.database.Execute(QStringLiteral("DROP TABLE NOTES"), QStringLiteral("test")));
    const QString file = db.WriteOldNotes("{\\rtf1 keep me}");
    TOnlineObjContainer objects;
    TControlNotepad notepad(&objects);
    notepad.SetBridge(&db.database);
    EXPECT_EQ(notepad.Notes().Count(), 0);
    EXPECT_TRUE(QFile::exists(file));
  }
}

TEST(NotesModel, DueReminderRaisesItsNoticeOnceOnTheClock) {
  EditorHook editors;
  AcquireInformers();
  const QDateTime now(QDate(2026, 3, 2), QTime(9, 0));
  SetAppEventClock([now] { return now; });
  SetBlinkerClock([now] { return now; });
  {
    LocalNotes here;
    TOneNote *note = here.notepad.CreateNote(0, 0);
    TOneNote *later = here.notepad.CreateNote(0, 0);
    ASSERT_TRUE(note && later);
    editors.opened.clear();
    bool dueTold = false;
    QObject::connect(&here.notepad, &TControlNotepad::RemindersDue,
                     [&](bool due) { dueTold = due; });
    const std::int64_t local = LocalSecondsOf(now);
    TOnlineObjInfo *reminders = here.notepad.RemindersObject();
    reminders->BeginUpdate();
    reminders->Tags().WriteInt(QString::number(note->Id()), int(local - 60));
    reminders->Tags().WriteText(QStringLiteral("xmsg") + QString::number(note->Id()),
                                QStringLiteral("Позвонить <в банк>"));
    reminders->Tags().WriteInt(QString::number(later->Id()), int(local + 600));
    reminders->EndUpdate();
    EXPECT_EQ(note->RemindTime(), local - 60);
    // The reminders' change starts the clock at once; its tick raises the notice.
    ASSERT_TRUE(PumpUntil([] { return GetInformers()->Count() == 1; }, 5000));
    const TOneInformer &informer = GetInformers()->Item(0);
    EXPECT_EQ(informer.Kind, ikNoteReminder);
    EXPECT_EQ(informer.Key, note->Id());
    EXPECT_EQ(informer.Text, QStringLiteral("Позвонить <в банк>"));
    EXPECT_TRUE(note->Reminded());
    EXPECT_TRUE(dueTold);
    ASSERT_EQ(editors.opened.size(), 1u);
    EXPECT_EQ(editors.opened[0], std::make_pair(note->Id(), true));
    // Further ticks ask for the later reminder and raise nothing new.
    EXPECT_EQ(here.notepad.Events().SendEvent(evQueryNextAlarm, local, 0), local + 600);
    EXPECT_EQ(GetInformers()->Count(), 1);
    EXPECT_EQ(editors.opened.size(), 1u);
    EXPECT_EQ(here.notepad.GetColumnText(note, 4), QStringLiteral("08:59"));

    // Clicking the notice opens the note in front.
    editors.opened.clear();
    GetInformers()->Open(0);
    ASSERT_EQ(editors.opened.size(), 1u);
    EXPECT_EQ(editors.opened[0], std::make_pair(note->Id(), false));
    // Moving it into the future clears the mark, so it reminds again when it comes.
    reminders->Tags().WriteInt(QString::number(note->Id()), int(local + 30));
    EXPECT_FALSE(note->Reminded());
    EXPECT_EQ(here.notepad.Events().SendEvent(evQueryNextAlarm, local, 0), local + 30);
    EXPECT_FALSE(dueTold);
  }
  SetBlinkerClock({});
  SetAppEventClock({});
  ClearInformers();
  ReleaseInformers();
}

TEST(NotesModel, AttentionItemsWaitForTheDownload) {
  EditorHook editors;
  AcquireResourceImages();
  LocalNotes here;
  TOneNote *marked = here.notepad.CreateNote(1, 0);
  TOneNote *important = here.notepad.CreateNote(0, 0);
  TOneNote *gone = here.notepad.CreateNote(0, 0);
  ASSERT_TRUE(marked && important && gone);
  TSyncTags &marks = here.notepad.AttentionObject()->Tags();
  marks.WriteString(QString::number(marked->Id()), QStringLiteral("1;"));
  marks.WriteString(QString::number(important->Id()), QStringLiteral("2;"));
  marks.WriteString(QString::number(gone->Id()), QStringLiteral("1;"));
  here.notepad.DeleteNote(*gone, false);
  EXPECT_EQ(here.notepad.Events().SendEvent(evQueryAttentionLevel, 0, 0), 1);
  editors.opened.clear();

  // At start-up the marked notes wait until the notes are in step.
  SendAppEvent(evOpenAttentionItems, 1, 0);
  EXPECT_TRUE(editors.opened.empty());
  SendAppEvent(evOpenAttentionItems, 2, 0);
  ASSERT_EQ(editors.opened.size(), 1u);
  EXPECT_EQ(editors.opened[0].first, marked->Id());

  ReleaseResourceImages();
}

// Each action of the menu as "name|text", and "|hint" where the hint is not the text.
QStringList Items(const QMenu *menu) {
  QStringList items;
  for (const QAction *item : menu->actions()) {
    QString line = item->objectName() + u'|' + item->text();
    if (item->toolTip() != item->text()) line += u'|' + item->toolTip();
    items << line;
  }
  return items;
}

TEST(NoteHotMenus, ListLiveNotesAsTheBarsOwnItems) {
  EditorHook editors;
  AcquireResourceImages();
  LocalNotes here;
  THotBar bar;
  const TNoteHotMenus menus;
  const QString longName =
      QStringLiteral("Элеватор в Каменке: приёмка, сушка и отгрузка зерна до конца октября");
  ASSERT_GE(longName.size(), kHotMenuCaptionLimit);
  const QString cut = longName.left(60) + QStringLiteral("...");
  TOneNote *marked = here.notepad.CreateNote(1, 0);
  TOneNote *important = here.notepad.CreateNote(0, 0);
  TOneNote *gone = here.notepad.CreateNote(0, 0);
  ASSERT_TRUE(marked && important && gone);
  marked->SetName(longName);
  TNoteDesktop *desk = here.notepad.Desks().AddDesk(here.notepad.Desks().NewDeskId(), longName);
  important->SetDesk(desk->Id());
  TSyncTags &marks = here.notepad.AttentionObject()->Tags();
  marks.WriteString(QString::number(marked->Id()), QStringLiteral("1;"));
  marks.WriteString(QString::number(important->Id()), QStringLiteral("2;"));
  marks.WriteString(QString::number(gone->Id()), QStringLiteral("1;"));
  here.notepad.DeleteNote(*gone, false);
  editors.opened.clear();

  // One filler; level 1 at the root, level 2 in its folder, each level closed by a line.
  TExPopupMenu *root = bar.PopupMenu();
  EXPECT_EQ(SendAppEvent(evFillHotMenu, 1, 0, TEventData::Of(static_cast<QMenu &>(*root))), 1);
  QStringList items = Items(root);
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items.at(0),
            QStringLiteral("miOpenNoteByID_%1|%2|%3").arg(marked->Id()).arg(cut, longName));
  EXPECT_TRUE(root->actions().at(1)->isSeparator());
  EXPECT_TRUE(items.at(2).startsWith(QStringLiteral("miAOFolder2|")));
  QMenu *folder = root->actions().at(2)->menu();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->actions().at(0)->objectName(),
            QStringLiteral("miOpenNoteByID_%1").arg(important->Id()));
  root->actions().at(0)->trigger();
  ASSERT_EQ(editors.opened.size(), 1u);
  EXPECT_EQ(editors.opened[0].first, marked->Id());

  // The default desk at the root, the other one in a submenu named as the bar cuts it.
  root->clear();
  EXPECT_EQ(SendAppEvent(evFillHotMenu, 14, 0, TEventData::Of(static_cast<QMenu &>(*root))), 1);
  items = Items(root);
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items.at(0), QStringLiteral("miCreateNoteInDesc_0|Создать заметку"));
  EXPECT_TRUE(root->actions().at(1)->isSeparator());
  EXPECT_EQ(items.at(2),
            QStringLiteral("miOpenNoteByID_%1|%2|%3").arg(marked->Id()).arg(cut, longName));
  EXPECT_EQ(items.at(3), QStringLiteral("|%1|%2").arg(cut, longName));
  // Creating from the desk's menu puts the note on that desk.
  QMenu *deskMenu = root->actions().at(3)->menu();
  ASSERT_TRUE(deskMenu);
  deskMenu->actions().at(0)->trigger();
  EXPECT_EQ(here.notepad.Notes().CountInDesk(desk->Id()), 2);

  ReleaseResourceImages();
}

TEST(NoteDesks, TagsMakeTheDesksAndDesksWriteTheirTags) {
  TNoteDeskTops desks;
  TSyncTags tags;
  const auto name64 = [](const QString &name) {
    return QString::fromLatin1(WideToAnsi1251(name).toBase64());
  };
  tags.AddTag(QStringLiteral("0"), QStringLiteral("txt="), 0);
  tags.AddTag(QStringLiteral("5001"),
              QStringLiteral("stl=vsReport;srtc=ncSize;srtd=-1;txt=%1;own=keep")
                  .arg(name64(QStringLiteral("Сделки"))),
              0);
  tags.AddTag(QStringLiteral("5002"),
              QStringLiteral("stl=vsNothing;srtd=x;txt=%1").arg(name64(QStringLiteral("Склад"))),
              0);
  tags.AddTag(QStringLiteral("x5003"), QStringLiteral("txt=%1").arg(name64(QStringLiteral("нет"))),
              0);
  tags.AddTag(QStringLiteral("abc"), QStringLiteral("txt=AAAA"), 0);
  tags.AddTag(QStringLiteral("5004"), QString(), 0);
  int changes = 0;
  desks.LoadFromTags(tags, changes);
  ASSERT_EQ(desks.Count(), 3);
  EXPECT_EQ(desks.DefaultDesk().Name(), QStringLiteral("Стол заметок"));
  const TNoteDesktop *deals = desks.FindById(5001);
  ASSERT_TRUE(deals);
  EXPECT_EQ(deals->Name(), QStringLiteral("Сделки"));
  EXPECT_EQ(deals->ViewStyle(), vsReport);
  EXPECT_EQ(deals->SortColumn(), ncSize);
  EXPECT_EQ(deals->SortDirection(), -1);
  const TNoteDesktop *store = desks.FindById(5002);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->ViewStyle(), vsIcon);
  EXPECT_EQ(store->SortDirection(), 1);
  EXPECT_EQ(changes, 5);  // two desks made, two names, one view

  // The same tags again change nothing; a desk whose tag went is removed.
  changes = 0;
  desks.LoadFromTags(tags, changes);
  EXPECT_EQ(changes, 0);
  tags.RemoveTag(2);
  desks.LoadFromTags(tags, changes);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(desks.FindById(5002));
  EXPECT_EQ(desks.RemovedCount(), 1);

  // Written tags: defaults leave only "txt", other keys stay, the default name is empty.
  TNoteDesktop plain(6000, QStringLiteral("Склад"));
  EXPECT_EQ(TNoteDeskTops::DeskTagValue(plain, QString()),
            QStringLiteral("txt=%1").arg(name64(QStringLiteral("Склад"))));
  EXPECT_EQ(TNoteDeskTops::DeskTagValue(*deals, tags.ReadString(QStringLiteral("5001"))),
            QStringLiteral("stl=vsReport;srtc=ncSize;srtd=-1;txt=%1;own=keep")
                .arg(name64(QStringLiteral("Сделки"))));
  EXPECT_EQ(TNoteDeskTops::DeskTagValue(desks.DefaultDesk(), QString()), QStringLiteral("txt="));
  desks.DefaultDesk().SetName(QStringLiteral("Мой стол"));
  desks.DefaultDesk().SetSortColumn(ncCaption);
  EXPECT_EQ(TNoteDeskTops::DeskTagValue(desks.DefaultDesk(), QStringLiteral("stl=vsList")),
            QStringLiteral("srtc=ncCaption;txt=%1").arg(name64(QStringLiteral("Мой стол"))));

  // New ids lie above 1000 and skip the desks in use.
  EXPECT_EQ(desks.NewDeskIdAt(1257022800 + 500, 0), 1001);
  EXPECT_EQ(desks.NewDeskIdAt(1257022800 + 5001, 0), 5002);
  EXPECT_EQ(desks.NewDeskIdAt(1257022800 + 4000, 1001), 5002);
}

TEST(NoteRecords, BodiesReadBackAndCutOrForeignOnesAreTold) {
  TNoteRecord added{bkRecordAdded,     42, 777, WideToAnsi1251(QStringLiteral("Имя")), 1,
                    QByteArray("text")};
  const QByteArray body = BuildNoteRecord(added);
  EXPECT_EQ(body.left(4), QByteArray("\x01\x01\x00\x7a", 4));
  EXPECT_EQ(body.size(), 4 + 4 + 4 + 4 + 3 + 1 + 4 + 4);
  TNoteRecord read;
  ASSERT_EQ(ReadNoteRecord(body, read), TNoteRecordRead::Record);
  EXPECT_EQ(read.Id, 42);
  EXPECT_EQ(read.ModTime, 777);
  EXPECT_EQ(read.Name, added.Name);
  EXPECT_EQ(read.ContentType, 1);
  EXPECT_EQ(read.Content, QByteArray("text"));
  const QByteArray deletion = BuildNoteRecord(TNoteRecord{bkRecordDeleted, 42, 0, {}, 0, {}});
  EXPECT_EQ(deletion.size(), 8);
  ASSERT_EQ(ReadNoteRecord(deletion, read), TNoteRecordRead::Record);
  EXPECT_EQ(read.Kind, bkRecordDeleted);

  const auto with = [&body](int offset, const QByteArray &bytes) {
    QByteArray text = body;
    text.replace(offset, bytes.size(), bytes);
    return text;
  };
  const struct {
    const char *why;
    QByteArray body;
    TNoteRecordRead expected;
  } cases[] = {
      {"format 0", with(0, QByteArray(1, 0)), TNoteRecordRead::Record},
      {"format 2", with(0, QByteArray(1, 2)), TNoteRecordRead::Ignored},
      {"other kind", with(3, QByteArray(1, 27)), TNoteRecordRead::Ignored},
      {"header only", body.left(4), TNoteRecordRead::Malformed},
      {"content cut", body.left(body.size() - 1), TNoteRecordRead::Malformed},
      {"no content type", body.left(19), TNoteRecordRead::Malformed},
      {"negative name", with(12, QByteArray("\xff\xff\xff\xff", 4)), TNoteRecordRead::Malformed},
      {"huge content", with(20, QByteArray("\xff\xff\xff\x7f", 4)), TNoteRecordRead::Malformed},
  };
  for (const auto &c : cases) {
    TNoteRecord record;
    EXPECT_EQ(ReadNoteRecord(c.body, record), c.expected) << c.why;
  }
}

// ---- two installations against one service ---------------------------------------------

QByteArray ContentOf(TControlNotepad &notepad, std::int32_t id) {
  int type = -1;
  QByteArray content;
  return notepad.LoadNoteContent(id, type, content) ? content : QByteArray("<none>");
}

TEST(NoteSync, NoteAddedChangedAndDeletedOnOneInstallationFollowsOnTheOther) {
  SyncService service;
  Installation a(service);
  Installation b(service);
  ASSERT_TRUE(a.Sync());
  ASSERT_TRUE(b.Sync());
  // A first download asks from the start of time.
  EXPECT_EQ(service.Starts(rtNotes), (std::vector<std::int32_t>{1, 1}));

  TOneNote *note = a.notepad.CreateNote(1, 0);
  ASSERT_TRUE(note);
  const std::int32_t id = note->Id();
  // Unsaved notes stay here.
  EXPECT_EQ(service.RecordCount(rtNotes), 0u);
  ASSERT_TRUE(a.notepad.UpdateNote(*note, 9000, true, "{\\rtf1 one}", QStringLiteral("Сделка"),
                                   kNoteContentRtf));
  ASSERT_TRUE(PumpUntil([&] { return note->State() == kNoteInStep; }));
  EXPECT_EQ(a.RowState(id), kNoteInStep);
  EXPECT_EQ(
      a.History(QStringLiteral("SH_LOCID=? AND SH_OWN=1 AND SH_TAG=0 AND SH_QTTYPE=122"), {id}), 1);

  ASSERT_TRUE(b.Sync());
  TOneNote *there = b.Note(id);
  ASSERT_TRUE(there);
  EXPECT_EQ(there->Name(), QStringLiteral("Сделка"));
  EXPECT_EQ(there->ModTime(), 9000);
  EXPECT_EQ(there->State(), kNoteInStep);
  EXPECT_EQ(ContentOf(b.notepad, id), QByteArray("{\\rtf1 one}"));
  EXPECT_EQ(b.History(QStringLiteral("SH_LOCID=? AND SH_OWN=0 AND SH_TAG=0"), {id}), 1);
  // The download starts at the newest second known; what was stored already is skipped.
  ASSERT_TRUE(b.Sync());
  EXPECT_EQ(service.Starts(rtNotes).back(), service.LastDate());
  EXPECT_EQ(b.History(QStringLiteral("1=1")), 1);
  EXPECT_EQ(b.History(QStringLiteral("SH_TAG=0")), 1);

  // Changed there: the older record is superseded and goes from the server after the send.
  QList<TOneNote *> told;
  QObject::connect(&a.notepad, &TControlNotepad::NotesChanged,
                   [&](const QList<TOneNote *> &notes) { told += notes; });
  ASSERT_TRUE(b.notepad.UpdateNote(*there, 9100, true, "{\\rtf1 two}", QStringLiteral("Сделка 2"),
                                   kNoteContentRtf));
  ASSERT_TRUE(
      PumpUntil([&] { return there->State() == kNoteInStep && !service.Deleted().empty(); }));
  EXPECT_EQ(service.Deleted(), (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 101}}));
  ASSERT_TRUE(PumpUntil([&] { return b.History(QStringLiteral("SH_TAG=2")) == 1; }));
  EXPECT_EQ(b.History(QStringLiteral("SH_NUM_ID=101 AND SH_TAG=2")), 1);
  EXPECT_EQ(service.RecordCount(rtNotes), 1u);

  ASSERT_TRUE(a.Sync());
  EXPECT_EQ(note->Name(), QStringLiteral("Сделка 2"));
  EXPECT_EQ(note->ModTime(), 9100);
  EXPECT_EQ(ContentOf(a.notepad, id), QByteArray("{\\rtf1 two}"));
  // The open editor hears of it with the newer time and decides about its own typing.
  EXPECT_TRUE(told.contains(note));
  EXPECT_EQ(a.History(QStringLiteral("SH_NUM_ID=101 AND SH_TAG=1")), 1);

  // Deleted here: gone there too, row and all.
  ASSERT_TRUE(a.notepad.DeleteNote(*note, false));
  ASSERT_TRUE(PumpUntil([&] { return a.RowState(id) == -1; }));
  EXPECT_EQ(note->State(), kNoteDeleteSent);
  ASSERT_TRUE(b.Sync());
  EXPECT_EQ(there->State(), kNoteDeleteSent);
  EXPECT_EQ(b.RowState(id), -1);
  EXPECT_FALSE(TControlNotepad::IsLive(*there));
  EXPECT_TRUE(a.peer.Failures().isEmpty()) << a.peer.Failures().toStdString();
  EXPECT_TRUE(b.peer.Failures().isEmpty()) << b.peer.Failures().toStdString();
}

TEST(NoteSync, DesksFollowThroughTheirStoredObject) {
  SyncService service;
  Installation a(service);
  Installation b(service);
  ASSERT_TRUE(a.SyncObjects());
  ASSERT_TRUE(b.SyncObjects());
  TOnlineObjInfo *here = a.notepad.DesksObject();
  const std::uint32_t objectId = here->ObjectId();
  // Saved here, uploaded, and brought there by its next sign-in.
  const auto savedHereThenThere = [&](const std::function<void()> &change) {
    const std::int32_t before = service.ObjectDate(objectId);
    change();
    if (!PumpUntil([&] { return service.ObjectDate(objectId) != before && !here->UploadPending(); }))
      return false;
    bool rebuilt = false;
    const QMetaObject::Connection watch =
        QObject::connect(&b.notepad, &TControlNotepad::DesksChanged, [&] { rebuilt = true; });
    const bool synced = b.SyncObjects() && PumpUntil([&] { return rebuilt; });
    QObject::disconnect(watch);
    return synced;
  };

  TNoteDesktop *desk = nullptr;
  ASSERT_TRUE(savedHereThenThere([&] {
    desk = a.notepad.Desks().AddDesk(a.notepad.Desks().NewDeskId(), QStringLiteral("Элеватор"));
    desk->SetViewStyle(vsList);
    a.notepad.SaveDesk(desk);
  })) << a.peer.Failures().toStdString();
  const TNoteDesktop *copy = b.notepad.Desks().FindById(desk->Id());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Name(), QStringLiteral("Элеватор"));
  EXPECT_EQ(copy->ViewStyle(), vsList);

  const std::int32_t id = desk->Id();
  ASSERT_TRUE(savedHereThenThere([&] { a.notepad.RemoveDesk(desk); }))
      << a.peer.Failures().toStdString();
  EXPECT_FALSE(b.notepad.Desks().FindById(id));
  EXPECT_EQ(b.notepad.Desks().Count(), 1);
  EXPECT_TRUE(a.peer.Failures().isEmpty()) << a.peer.Failures().toStdString();
}

TEST(NoteSync, AnotherUsersRecordIsKeptUnappliedAndAFailedSendIsSentAgain) {
  SyncService service;
  const QByteArray foreign =
      BuildNoteRecord(TNoteRecord{bkRecordAdded, 4242, 100, "evil", 1, "text"});
  service.AddRecord(Message{1, 50, kStranger, rtNotes, T - 5, 0, foreign});
  Installation a(service);
  ASSERT_TRUE(a.Sync());
  EXPECT_FALSE(a.Note(4242));
  EXPECT_EQ(a.Count(QStringLiteral("SELECT count(*) FROM NOTES")), 0);
  EXPECT_EQ(a.Count(QStringLiteral("SELECT count(*) FROM UNKNOWNMSGS WHERE UN_SENDER=? AND "
                                   "UN_TYPE=? AND UN_QTTYPE=122"),
                    {kStranger, rtNotes}),
            1);

  TOneNote *note = a.notepad.CreateNote(0, 0);
  ASSERT_TRUE(note);
  service.RefuseNext(rtNotes);
  ASSERT_TRUE(
      a.notepad.UpdateNote(*note, 7000, true, "plain", QStringLiteral("n"), kNoteContentPlain));
  // Refused by the server: back to the state it was sent in, its row untouched.
  ASSERT_TRUE(PumpUntil([&] { return note->State() == kNoteAdded; }));
  EXPECT_EQ(a.RowState(note->Id()), kNoteAdded);
  EXPECT_EQ(a.History(QStringLiteral("SH_LOCID=?"), {note->Id()}), 0);
  a.notepad.SendPendingChanges();
  ASSERT_TRUE(PumpUntil([&] { return note->State() == kNoteInStep; }));
  EXPECT_EQ(a.RowState(note->Id()), kNoteInStep);

  // Offline nothing is sent and nothing is lost.
  a.notepad.SetOffline();
  ASSERT_TRUE(
      a.notepad.UpdateNote(*note, 7001, true, "plain 2", QStringLiteral("n"), kNoteContentPlain));
  EXPECT_EQ(note->State(), kNoteChanged);
  EXPECT_EQ(service.RecordCount(rtNotes), 2u);
  ASSERT_TRUE(a.Sync());
  ASSERT_TRUE(PumpUntil([&] { return note->State() == kNoteInStep; }));
  // The newer text went out; the one it supersedes is deleted on the server after the group.
  ASSERT_TRUE(PumpUntil(
      [&] { return a.History(QStringLiteral("SH_LOCID=? AND SH_TAG=2"), {note->Id()}) == 1; }));
  EXPECT_EQ(a.History(QStringLiteral("SH_LOCID=? AND SH_TAG=0"), {note->Id()}), 1);
  EXPECT_EQ(service.RecordCount(rtNotes), 2u);

  // Deleted while its text travels: the confirmation of the text keeps the deletion, which
  // goes out when it can.
  TOneNote *brief = a.notepad.CreateNote(0, 0);
  ASSERT_TRUE(brief);
  ASSERT_TRUE(
      a.notepad.UpdateNote(*brief, 7100, true, "x", QStringLiteral("b"), kNoteContentPlain));
  EXPECT_EQ(brief->State(), kNoteSending);
  a.notepad.BeginUpdate();
  a.notepad.DeleteNote(*brief, false);
  ASSERT_TRUE(
      PumpUntil([&] { return a.History(QStringLiteral("SH_LOCID=?"), {brief->Id()}) == 1; }));
  EXPECT_EQ(brief->State(), kNoteDeleted);
  a.notepad.EndUpdate();
  ASSERT_TRUE(PumpUntil([&] { return a.RowState(brief->Id()) == -1; }));
  EXPECT_EQ(a.History(QStringLiteral("SH_LOCID=? AND SH_QTTYPE=124 AND SH_TAG=0"), {brief->Id()}),
            1);
  EXPECT_TRUE(a.peer.Failures().isEmpty()) << a.peer.Failures().toStdString();
}

// Saved and confirmed: the note's newest send was answered.
TOneNote *SavedNote(Installation &at, std::int32_t modTime, const QByteArray &text) {
  TOneNote *note = at.notepad.CreateNote(0, 0);
  if (!note || !at.notepad.UpdateNote(*note, modTime, true, text, QStringLiteral("n"),
                                      kNoteContentPlain))
    return nullptr;
  return PumpUntil([&] { return note->State() == kNoteInStep; }) ? note : nullptr;
}

TEST(NoteSync, RecordStoredThereBeforeOneSentHereIsFetchedOnceAndTheOwnOneChangesNothing) {
  SyncService service;
  Installation a(service);
  Installation b(service);
  ASSERT_TRUE(a.Sync());
  ASSERT_TRUE(b.Sync());
  // Both online; here the download waits for the next sign-in.
  const TOneNote *there = SavedNote(b, 8000, "from b");
  ASSERT_TRUE(there) << b.peer.Failures().toStdString();
  const std::int32_t storedThere = service.LastDate();
  const TOneNote *own = SavedNote(a, 8100, "from a");
  ASSERT_TRUE(own) << a.peer.Failures().toStdString();
  const std::int32_t sentHere = service.LastDate();
  ASSERT_GT(sentHere, storedThere);

  ASSERT_TRUE(a.Sync());
  EXPECT_EQ(service.Starts(rtNotes).back(), 1);
  ASSERT_TRUE(a.Note(there->Id()));
  EXPECT_EQ(ContentOf(a.notepad, there->Id()), QByteArray("from b"));
  // Its own record came back and was skipped; the next download starts at the newest that
  // came, the own one included.
  ASSERT_TRUE(a.Sync());
  EXPECT_EQ(service.Starts(rtNotes).back(), sentHere);
  EXPECT_EQ(own->State(), kNoteInStep);
  EXPECT_EQ(a.RowState(own->Id()), kNoteInStep);
  EXPECT_EQ(ContentOf(a.notepad, own->Id()), QByteArray("from a"));
  EXPECT_EQ(a.History(QStringLiteral("SH_TAG=0 AND SH_OWN=1 AND SH_LOCID=?"), {own->Id()}), 1);
  EXPECT_EQ(a.History(QStringLiteral("SH_TAG=0 AND SH_OWN=0 AND SH_LOCID=?"), {there->Id()}), 1);
  EXPECT_EQ(a.History(QStringLiteral("1=1")), 2);
  EXPECT_EQ(a.notepad.Notes().Count(), 2);
  EXPECT_EQ(service.RecordCount(rtNotes), 2u);
  EXPECT_TRUE(service.Deleted().empty());
  EXPECT_TRUE(a.peer.Failures().isEmpty()) << a.peer.Failures().toStdString();
}

TEST(NoteSync, OlderSaveFetchedAfterANewerOneHereLeavesTheNewerOnTheServer) {
  SyncService service;
  Installation a(service);
  Installation b(service);
  ASSERT_TRUE(a.Sync());
  TOneNote *note = SavedNote(a, 9000, "first");
  ASSERT_TRUE(note) << a.peer.Failures().toStdString();
  ASSERT_TRUE(b.Sync());
  TOneNote *there = b.Note(note->Id());
  ASSERT_TRUE(there);
  // Saved on both while both are online, here last.
  ASSERT_TRUE(b.notepad.UpdateNote(*there, 9100, true, "there", QStringLiteral("n"),
                                   kNoteContentPlain));
  ASSERT_TRUE(PumpUntil([&] { return there->State() == kNoteInStep; }));
  ASSERT_TRUE(
      a.notepad.UpdateNote(*note, 9200, true, "here", QStringLiteral("n"), kNoteContentPlain));
  ASSERT_TRUE(PumpUntil([&] { return note->State() == kNoteInStep; }));

  // The older save that comes here changes nothing, and the next send here deletes no
  // record the note's newest text lives in.
  ASSERT_TRUE(a.Sync());
  EXPECT_EQ(ContentOf(a.notepad, note->Id()), QByteArray("here"));
  ASSERT_TRUE(SavedNote(a, 9300, "another")) << a.peer.Failures().toStdString();
  ASSERT_TRUE(PumpUntil([&] { return a.History(QStringLiteral("SH_TAG=1")) == 0; }));
  ASSERT_TRUE(b.Sync());
  EXPECT_EQ(there->ModTime(), 9200);
  EXPECT_EQ(ContentOf(b.notepad, note->Id()), QByteArray("here"));
  EXPECT_TRUE(a.peer.Failures().isEmpty()) << a.peer.Failures().toStdString();
  EXPECT_TRUE(b.peer.Failures().isEmpty()) << b.peer.Failures().toStdString();
}

TEST(NoteSync, SaveWhoseSendFailsAfterTheEarlierSendWasConfirmedIsSentAgain) {
  SyncService service;
  Installation a(service);
  Installation b(service);
  ASSERT_TRUE(a.Sync());
  ASSERT_TRUE(b.Sync());
  TOneNote *note = a.notepad.CreateNote(0, 0);
  ASSERT_TRUE(note);
  // The first save is stored, the second one, sent while the first travels, refused.
  service.RefuseNext(rtNotes, 1);
  ASSERT_TRUE(
      a.notepad.UpdateNote(*note, 7000, true, "first", QStringLiteral("n"), kNoteContentPlain));
  ASSERT_TRUE(
      a.notepad.UpdateNote(*note, 7001, true, "second", QStringLiteral("n"), kNoteContentPlain));
  EXPECT_EQ(note->State(), kNoteSending);
  ASSERT_TRUE(PumpUntil([&] { return note->State() != kNoteSending; }));
  EXPECT_EQ(note->State(), kNoteChanged);
  EXPECT_EQ(a.RowState(note->Id()), kNoteChanged);
  EXPECT_EQ(service.RecordCount(rtNotes), 1u);

  a.notepad.SendPendingChanges();
  ASSERT_TRUE(PumpUntil([&] { return note->State() == kNoteInStep; }));
  ASSERT_TRUE(b.Sync());
  ASSERT_TRUE(b.Note(note->Id()));
  EXPECT_EQ(b.Note(note->Id())->ModTime(), 7001);
  EXPECT_EQ(ContentOf(b.notepad, note->Id()), QByteArray("second"));
  EXPECT_TRUE(a.peer.Failures().isEmpty()) << a.peer.Failures().toStdString();
}

}  // namespace
