/*
 * Keeps the user's notes in memory and in table NOTES, while their colour, mark, reminder and desk
 * place live in tags of online objects. SetBridge fills the owning list from the table. A note's
 * colour, mark and reminder setters then report through that list to NoteChanged, which gathers
 * changed notes until the outermost EndUpdate and announces them in one signal. Incoming events do
 * the rest: changed objects are read back into the notes, and the alarm query raises due
 * reminders. Edits and deletions are written as a row state first and sent afterwards.
 */
#include "messenger/UnitControlNotepad.h"

#include "connection/UnitNembCClient.h"
#include "connection/UnitOnlineObjContainer.h"
#include "controls/UnitResImages.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitOvantSystem.h"
#include "core/base/UnitStrUtils.h"
#include "core/widgets/UnitHelpHandler.h"
#include "messenger/UnitControlComments.h"
#include "messenger/UnitInformer.h"
#include "messenger/UnitMsgManager.h"
#include "messenger/UnitRemindDropDown.h"
#include "messenger/UnitSyncBlinker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

namespace {

// Set by the first notepad constructed and cleared by that one's destructor, so the module
// routines at the end have to cope with null.
TControlNotepad *globalNotepad = nullptr;

const char kOldNotesFile[] = "MyNotes.rtf";
const char kNewNoteHelpTopic[] = "::/3.Application_Notes/5.New_note_number_window.htm";

QString TagOf(std::int32_t id) {
  return QString::number(id);
}
// The text shares an object with the reminder's time, so it needs a key of its own: note 500 has
// its time under "500" and its text under "xmsg500".
QString ReminderTextTag(std::int32_t id) {
  return QStringLiteral("xmsg") + TagOf(id);
}

// Null when there is no editor window to ask; callers have to check before they use the result.
QWidget *OpenEditor(TOneNote &note, bool background) {
  TNoteEditorWindow *editor = NoteEditorUp.Get();
  return editor ? editor->OpenNoteEditor(note, background) : nullptr;
}

// "%d:%d:%d:%d:%d": desk, large x, large y, small x, small y; what is missing or not a
// number reads as 0 for the desk and -1 for a coordinate.
void ReadDeskLink(const QString &value, std::int32_t &desk, QPoint &large, QPoint &small) {
  // "3:10:20" gives desk 3, large (10, 20) and small (-1, -1). An empty value splits into one
  // empty part, which is no number, so an emptied tag reads as desk 0 with both places at (-1,
  // -1).
  const QStringList parts = value.split(u':');
  const auto number = [&parts](int index, int fallback) {
    bool ok = false;
    const int n = index < parts.size() ? parts.at(index).toInt(&ok) : 0;
    return ok ? n : fallback;
  };
  desk = number(0, 0);
  large = QPoint(number(1, -1), number(2, -1));
  small = QPoint(number(3, -1), number(4, -1));
}

}  // namespace

// Only level 1 has an icon of its own: colour 3 gives "ZZZ_NOTE_CA3" at level 1 and "ZZZ_NOTE_C3"
// at every other level.
QString NoteIconName(const TOneNote &note) {
  return (note.Attention() == 1 ? QStringLiteral("ZZZ_NOTE_CA") : QStringLiteral("ZZZ_NOTE_C")) +
         QString::number(note.Colour());
}

// Note times are 32-bit seconds counted from kNoteTimeEpoch, so the difference has to fit in 32
// bits before it is narrowed here.
std::int32_t NoteTimeOf(std::int64_t localUnixSeconds) {
  return static_cast<std::int32_t>(localUnixSeconds - kNoteTimeEpoch);
}

// Widened before the addition, so that the sum is made in 64 bits.
std::int64_t LocalUnixSecondsOfNoteTime(std::int32_t noteTime) {
  return std::int64_t(noteTime) + kNoteTimeEpoch;
}

// ---- TOneNote ------------------------------------------------------------------------

TOneNote::TOneNote(std::int32_t id, TNoteList *owner) : owner_(owner), id_(id) {}

// A note without an owner stays silent. That lets a new note be filled in before it is added to
// the owning list without the views hearing of it.
void TOneNote::Changed() {
  if (owner_) owner_->NoteChanged(this);
}

// The comparison is made after narrowing to a byte, so 256 counts as 0. An equal value returns
// early, which is what makes reading a note's own tags back harmless.
void TOneNote::SetColour(int colour) {
  const auto value = static_cast<std::uint8_t>(colour);
  if (value == colour_) return;
  colour_ = value;
  Changed();
}

void TOneNote::SetAttention(int level) {
  const auto value = static_cast<std::uint8_t>(level);
  if (value == attention_) return;
  attention_ = value;
  Changed();
}

// 0 means no reminder. An unchanged time has to return early: going on would clear reminded_ and
// raise the same reminder a second time.
void TOneNote::SetRemindTime(std::int64_t time) {
  if (time == remindTime_) return;
  remindTime_ = time;
  // A reminder moved is a new reminder: it is raised again when it comes.
  reminded_ = false;
  Changed();
}

// Moves are counted, not reported through Changed. SaveDeskLinks writes just the notes with a
// positive count, and ApplyDeskLinkTags compares the count before and after to see whether
// anything moved.
void TOneNote::SetSmallIconPos(const QPoint &pos) {
  if (pos == smallIconPos_) return;
  smallIconPos_ = pos;
  ++posChangeCount_;
}

void TOneNote::SetLargeIconPos(const QPoint &pos) {
  if (pos == largeIconPos_) return;
  largeIconPos_ = pos;
  ++posChangeCount_;
}

void TOneNote::SetDesk(std::int32_t desk) {
  if (desk == desk_) return;
  desk_ = desk;
  ++posChangeCount_;
}

// ---- TNoteList -----------------------------------------------------------------------

TNoteList::TNoteList(bool ownsNotes, TControlNotepad *controller)
    : ownsNotes_(ownsNotes), controller_(controller) {}

TNoteList::~TNoteList() = default;

// items_ holds the order and the plain pointers, owned_ the lifetime. The returned pointer is good
// until Delete or Clear takes the note out of this list.
TOneNote *TNoteList::Add(std::unique_ptr<TOneNote> note) {
  TOneNote *raw = note.get();
  if (!raw) return nullptr;
  items_.push_back(raw);
  // A note handed over is kept, but only the owning list reports its changes.
  if (ownsNotes_) raw->SetOwner(this);
  owned_.push_back(std::move(note));
  return raw;
}

// Adds without taking ownership: the caller keeps the note alive for as long as it is listed.
// Duplicates are not checked here; NoteChanged does that for the list of changed notes.
void TNoteList::Add(TOneNote *note) {
  if (note) items_.push_back(note);
}

// Takes the note out of the list and destroys it if this list owns it; a note that was only listed
// lives on. An index out of range does nothing.
void TNoteList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  TOneNote *note = items_.at(std::size_t(index));
  items_.erase(items_.begin() + index);
  owned_.erase(std::remove_if(owned_.begin(), owned_.end(),
                              [note](const auto &item) { return item.get() == note; }),
               owned_.end());
}

void TNoteList::Clear() {
  items_.clear();
  owned_.clear();
}

int TNoteList::IndexOfId(std::int32_t id) const {
  for (int i = 0; i < Count(); ++i)
    if (items_.at(std::size_t(i))->Id() == id) return i;
  return -1;
}

TOneNote *TNoteList::FindById(std::int32_t id) const {
  const int index = IndexOfId(id);
  return index < 0 ? nullptr : items_.at(std::size_t(index));
}

// Deleted notes are passed over although they are still listed, so NewNoteName can give their
// names out again.
TOneNote *TNoteList::FindByName(const QString &name) const {
  for (TOneNote *note : items_)
    if (TControlNotepad::IsLive(*note) && note->Name() == name) return note;
  return nullptr;
}

int TNoteList::CountInDesk(std::int32_t desk) const {
  return static_cast<int>(std::count_if(items_.begin(), items_.end(), [desk](TOneNote *note) {
    return note->Desk() == desk && note->State() != kNoteDeleted &&
           note->State() != kNoteDeleteSent;
  }));
}

// Only a list made with a controller passes changes on; the list of changed notes has none, so it
// cannot report back into itself.
void TNoteList::NoteChanged(TOneNote *note) {
  if (controller_) controller_->NoteChanged(note);
}

// ---- TControlNotepad -----------------------------------------------------------------

TControlNotepad::TControlNotepad(TOnlineObjContainer *objects, QObject *owner)
    : QObject(owner),
      changed_(std::make_unique<TNoteList>(false)),
      notes_(std::make_unique<TNoteList>(true, this)),
      events_(std::make_unique<TOvantEventsEx>()),
      desks_(std::make_unique<TNoteDeskTops>()),
      comments_(std::make_unique<TControlComments>()),
      sync_(std::make_unique<TRecordSync>(
          TRecordStream{kNotesMsgType, QStringLiteral("заметки"), QStringLiteral("notes"),
                        QStringLiteral("note"), 0, false},
          static_cast<TRecordSyncPolicy &>(*this))) {
  if (!globalNotepad) globalNotepad = this;
  AcquireResourceImages();
  holdsImages_ = true;
  // The handler captures this, so the destructor takes it away before anything else is torn down.
  events_->OnEvent = [this](QObject *sender, TMessage &message) { EventReceived(sender, message); };
  SetObjContainer(objects);
}

// Events are cut off first, so none can reach a half-destroyed notepad. changed_ is emptied before
// notes_ because it holds plain pointers to notes that notes_ owns.
TControlNotepad::~TControlNotepad() {
  events_->OnEvent = {};
  events_.reset();
  changed_->Clear();
  notes_->Clear();
  comments_.reset();
  if (holdsImages_) ReleaseResourceImages();
  if (globalNotepad == this) globalNotepad = nullptr;
}

TControlNotepad *ControlNotepad() {
  return globalNotepad;
}

// The comments run a sync of their own, so they need the client as well.
void TControlNotepad::SetClient(TNembCClient *client) {
  sync_->SetClient(client);
  comments_->SetClient(client);
}

TNembCClient *TControlNotepad::Client() const {
  return sync_->Client();
}

void TControlNotepad::SetObjContainer(TOnlineObjContainer *objects) {
  objects_ = objects;
  LookUpObjects();
}

// Without a container all five pointers become null. Code that uses them either tests them first
// or is reached only after a match with a real object.
void TControlNotepad::LookUpObjects() {
  const auto find = [this](std::uint32_t kind) {
    return objects_ ? objects_->GetObjInfo(OnlineObjId(kind)) : nullptr;
  };
  attentionObj_ = find(okNoteAttention);
  remindersObj_ = find(okNoteReminders);
  coloursObj_ = find(okNoteColours);
  desksObj_ = find(okNoteDesks);
  deskLinksObj_ = find(okNoteDeskLinks);
}

// Each object gets its own guard, so that trouble with one does not keep the action from the
// others.
void TControlNotepad::ForEachObject(const std::function<void(TOnlineObjInfo &)> &action) const {
  for (TOnlineObjInfo *object :
       {attentionObj_, remindersObj_, coloursObj_, desksObj_, deskLinksObj_})
    if (object) GuardBoundary("TControlNotepad.ForEachObject", [&] { action(*object); });
}

// Relies on the order of the state constants: everything up to kNoteSending is live, so a new
// state has to be placed with this comparison in mind.
bool TControlNotepad::IsLive(const TOneNote &note) {
  return note.State() <= kNoteSending;
}

bool TControlNotepad::BridgeOpen() const {
  return TADOSimpleBridge::IsOpen(bridge_);
}

// ---- updates and views ---------------------------------------------------------------

void TControlNotepad::BeginUpdate() {
  // Updates nest. Every level is passed on to the online objects too, and EndUpdate gives each of
  // them one matching call back.
  ++updateCount_;
  ForEachObject([](TOnlineObjInfo &object) { object.BeginUpdate(); });
}

void TControlNotepad::EndUpdate() {
  // Only the outermost end announces and sends. A count that falls below zero is put back to 0, so
  // that an extra call does not upset the next update.
  if (--updateCount_ <= 0) {
    updateCount_ = 0;
    if (changed_->Count() > 0) {
      // The list is copied and emptied before the signal, because a receiver may change notes
      // again and so start a new round through NoteChanged.
      const QList<TOneNote *> notes(changed_->Items().begin(), changed_->Items().end());
      changed_->Clear();
      NotifyViews(notes);
    }
    // However large the count, it leads to one send. It is zeroed first, so that an update ending
    // inside the send does not start another.
    if (pendingSend_ > 0) {
      pendingSend_ = 0;
      SendPendingChanges();
    }
  }
  // Outside the condition, since the objects were begun once per level and not only at the
  // outermost one.
  ForEachObject([](TOnlineObjInfo &object) { object.EndUpdate(); });
}

// A note is listed once however often it changes: a new colour and a new mark within one update
// reach the views as one entry. Outside an update the notice goes out at once.
void TControlNotepad::NoteChanged(TOneNote *note) {
  if (!note) return;
  const std::vector<TOneNote *> &waiting = changed_->Items();
  if (std::find(waiting.begin(), waiting.end(), note) == waiting.end()) changed_->Add(note);
  if (updateCount_ > 0) return;
  const QList<TOneNote *> notes(changed_->Items().begin(), changed_->Items().end());
  changed_->Clear();
  NotifyViews(notes);
}

void TControlNotepad::NotifyViews(const QList<TOneNote *> &notes) {
  emit NotesChanged(notes);
}

// ---- loading ---------------------------------------------------------------------------

void TControlNotepad::ClearNotes() {
  // The waiting list goes first, as its pointers would dangle once notes_ is cleared. When
  // NotesCleared is emitted the notes are already destroyed, so a receiver may drop its pointers
  // but must not read through them.
  changed_->Clear();
  notes_->Clear();
  newestSend_.clear();
  emit NotesCleared();
}

void TControlNotepad::SetBridge(TADOSimpleBridge *bridge) {
  comments_->SetDatabase(bridge);
  // The same object means nothing to load, which is why EventReceived sets bridge_ to null when a
  // user's database is opened. The comments are given the bridge before this test, so they get it
  // in every case.
  if (bridge == bridge_) return;
  deferredAttentionOpen_ = 0;
  events_->StopClockTimer();
  SetRemindersDue(false);
  bridge_ = bridge;
  sync_->SetDatabase(bridge);
  // Has to come before the load, which only appends to the list.
  ClearNotes();
  if (BridgeOpen()) LoadNotes();
  // The old notes file is looked for only when no note was loaded; ImportOldNotes announces the
  // note it makes by itself.
  if (notes_->Count() == 0) {
    ImportOldNotes();
  } else {
    NotifyViews(QList<TOneNote *>(notes_->Items().begin(), notes_->Items().end()));
  }
  events_->StartClockTimer(15);
}

// Reads the list data only; the text stays in the table until LoadNoteContent asks for it. The
// fields are set before Add, while the note has no owner to report to.
void TControlNotepad::LoadNotes() {
  const bool read = GuardBoundary("TControlNotepad.LoadNotes", [&] {
    TBridgeSelect rows(*bridge_);
    for (rows.Open(QStringLiteral("SELECT NT_ID, NT_DATEMOD, NT_STATE, NT_SIZE, NT_NAME FROM "
                                  "NOTES ORDER BY NT_ID"));
         !rows.Eof(); rows.Next()) {
      auto note = std::make_unique<TOneNote>(rows.FieldAsInteger(0));
      note->SetModTime(rows.FieldAsInteger(1));
      note->SetState(static_cast<std::uint8_t>(rows.FieldAsInteger(2)));
      note->SetSize(rows.FieldAsInteger(3));
      note->SetName(rows.FieldAsString(4));
      notes_->Add(std::move(note));
    }
  });
  // A read that breaks off leaves no notes instead of a part that would pass for the whole list.
  if (!read) notes_->Clear();
}

// The file is expected in the folder of the database file, so a bridge without a file name has
// nothing to import.
void TControlNotepad::ImportOldNotes() {
  if (!BridgeOpen() || bridge_->FileName().isEmpty()) return;
  const QString path =
      QFileInfo(bridge_->FileName()).absoluteDir().filePath(QLatin1String(kOldNotesFile));
  QFile file(path);
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return;
  QList<QByteArray> lines = file.readAll().split('\n');
  file.close();
  // A final line break ends the last line; it does not start another.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  QByteArray text;
  // Each line ends in CR LF, however the file ended its lines.
  for (QByteArray &line : lines) {
    // Splitting at LF leaves the CR of a CR LF pair on the line; without the chop it would be
    // doubled. "a", CR LF, "b", LF comes out as "a", CR LF, "b", CR LF.
    if (line.endsWith('\r')) line.chop(1);
    text += line + "\r\n";
  }
  // A made id, not a fixed one: each of the user's installations imports its own file, and
  // one shared id would let the second import replace the first everywhere.
  auto note = std::make_unique<TOneNote>(NewNoteId());
  note->SetName(QStringLiteral("Мои заметки (из старой версии)"));
  note->SetState(kNoteAdded);
  note->SetSize(static_cast<std::int32_t>(text.size()));
  if (!InsertNote(*note, kNoteContentRtf, text)) {
    // The file stays for the next start: it is the only copy of these notes.
    WriteLog(QStringLiteral("Заметки: не удалось перенести %1").arg(path));
    return;
  }
  // Reached only once the row is stored, and the file is removed after that. If the removal fails,
  // the text is not imported again as long as the table still gives a note at loading.
  TOneNote *added = notes_->Add(std::move(note));
  NoteChanged(added);
  if (!QFile::remove(path)) WriteLog(QStringLiteral("Заметки: не удалось удалить %1").arg(path));
}

// ---- storage ---------------------------------------------------------------------------

bool TControlNotepad::InsertNote(const TOneNote &note, int contentType, const QByteArray &content) {
  // The id goes into NT_DATEADD as well, because it is the creation time. NT_SIZE counts the bytes
  // of the content before it is widened for the text column.
  if (!BridgeOpen()) return false;
  return CountChangedRows(
             *bridge_,
             QStringLiteral("INSERT INTO NOTES (NT_ID, NT_DATEADD, NT_DATEMOD, "
                            "NT_STATE, NT_CNTTYPE, NT_SIZE, NT_NAME, "
                            "NT_LOC_SETTINGS, NT_CONTENT) VALUES (?, ?, ?, ?, ?, ?, "
                            "?, ?, ?)"),
             {note.Id(), note.Id(), note.ModTime(), int(note.State()), contentType,
              int(content.size()), note.Name(), QStringLiteral(""), AnsiToWide1251(content)}) > 0;
}

bool TControlNotepad::UpdateNote(TOneNote &note, std::int32_t modTime, bool sync,
                                 const QByteArray &content, const QString &name, int contentType) {
  // With sync false the row is stored as in step and nothing is sent. With sync true the state
  // becomes kNoteAdded for a note not saved before and kNoteChanged for any other.
  if (!BridgeOpen()) return false;
  std::uint8_t state = kNoteInStep;
  if (sync) {
    state = note.State() == kNoteUnsaved ? kNoteAdded : kNoteChanged;
    // A note saved for the first time takes its desk and place to the other installations.
    if (state == kNoteAdded && note.PosChangeCount() > 0) SaveDeskLinks();
  }
  // The guard ends the update on every way out, so the views hear of the note only after all its
  // fields are set.
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  const int rows = CountChangedRows(
      *bridge_,
      QStringLiteral("UPDATE NOTES SET NT_DATEMOD=?, NT_STATE=?, NT_CNTTYPE=?, NT_SIZE=?, "
                     "NT_NAME=?, NT_CONTENT=? WHERE NT_ID=?"),
      {modTime, int(state), contentType, int(content.size()), name, AnsiToWide1251(content),
       note.Id()});
  // The note in memory is touched only after its row was updated, so on failure its name, size,
  // time and state stay as they were.
  if (rows <= 0) return false;
  note.SetState(state);
  note.SetModTime(modTime);
  note.SetName(name);
  note.SetSize(static_cast<std::int32_t>(content.size()));
  NoteChanged(&note);
  if (sync) SendPendingChanges();
  return true;
}

// False when the database is closed, the read fails or the row does not exist; contentType and
// content are to be used only when it returns true.
bool TControlNotepad::LoadNoteContent(std::int32_t id, int &contentType,
                                      QByteArray &content) const {
  if (!BridgeOpen()) return false;
  return GuardedValue("TControlNotepad.LoadNoteContent", false, [&] {
    TBridgeSelect row(*bridge_);
    row.Open(QStringLiteral("SELECT NT_CNTTYPE, NT_CONTENT FROM NOTES WHERE NT_ID=?"), {id});
    if (row.Eof()) return false;
    contentType = row.FieldAsInteger(0);
    content = WideToAnsi1251(row.FieldAsString(1));
    return true;
  });
}

// -1 tells a closed database apart from 0, a row that was not there.
int TControlNotepad::DeleteNoteRow(std::int32_t id) {
  if (!BridgeOpen()) return -1;
  return CountChangedRows(*bridge_, QStringLiteral("DELETE FROM NOTES WHERE NT_ID=?"), {id});
}

int TControlNotepad::SetNoteRowState(std::int32_t id, int state) {
  if (!BridgeOpen()) return -1;
  return CountChangedRows(*bridge_, QStringLiteral("UPDATE NOTES SET NT_STATE=? WHERE NT_ID=?"),
                          {state, id});
}

bool TControlNotepad::DeleteNote(TOneNote &note, bool ask) {
  // Without a ConfirmDelete handler, asking counts as a refusal and the note stays.
  if (ask && !(ConfirmDelete && ConfirmDelete(note))) return false;
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  // A saved note keeps its row, marked as deleted, so that the deletion can still be sent. An
  // unsaved one has nothing to withdraw elsewhere, so its row goes at once. Either way the note
  // object stays listed with state kNoteDeleted, and pointers to it remain good.
  if (note.State() != kNoteUnsaved) {
    SetNoteRowState(note.Id(), kNoteDeleted);
    note.SetState(kNoteDeleted);
    SendPendingChanges();
  } else {
    DeleteNoteRow(note.Id());
    note.SetState(kNoteDeleted);
  }
  EmptyNoteTags(note.Id());
  NoteChanged(&note);
  return true;
}

// Tags are emptied by writing an empty string under the note's key. The time and text of the
// reminder are written within one update of their object, since they belong together.
void TControlNotepad::EmptyNoteTags(std::int32_t id) {
  const QString tag = TagOf(id);
  if (attentionObj_) attentionObj_->Tags().WriteString(tag, QString());
  if (remindersObj_) {
    remindersObj_->BeginUpdate();
    TScopeExit end([this] { remindersObj_->EndUpdate(); });
    remindersObj_->Tags().WriteString(tag, QString());
    remindersObj_->Tags().WriteString(ReminderTextTag(id), QString());
  }
  if (coloursObj_) coloursObj_->Tags().WriteString(tag, QString());
  if (deskLinksObj_) deskLinksObj_->Tags().WriteString(tag, QString());
}

TOneNote *TControlNotepad::CreateNote(int colour, std::int32_t desk,
                                      std::optional<QPoint> smallIconPos,
                                      std::optional<QPoint> largeIconPos) {
  // The whole creation is one update, so the views hear of the note after the editor was opened
  // and the colour tag written.
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  auto note = std::make_unique<TOneNote>(NewNoteId());
  note->SetColour(colour);
  note->SetName(NewNoteName());
  note->SetDesk(desk);
  if (smallIconPos) note->SetSmallIconPos(*smallIconPos);
  if (largeIconPos) note->SetLargeIconPos(*largeIconPos);
  // The setters above counted the first desk and place as moves. The count starts again at 0 and
  // is raised by one at the end, so a note left at the default desk and place gets a positive
  // count as well.
  note->ClearPosChangeCount();
  // The row comes before the list entry, so a failed insert leaves no trace in memory and the
  // caller gets null.
  if (!InsertNote(*note, kNoteContentPlain, QByteArray())) return nullptr;
  TOneNote *added = notes_->Add(std::move(note));
  if (QWidget *editor = OpenEditor(*added, false))
    SetHelpContext(editor, RegisterHelpTopic(QLatin1String(kNewNoteHelpTopic)));
  if (added->Colour() != 0 && coloursObj_)
    coloursObj_->Tags().WriteInt(TagOf(added->Id()), added->Colour());
  NoteChanged(added);
  // Its desk and place go to the desk links with the next save of them.
  added->IncPosChangeCount();
  return added;
}

std::int32_t TControlNotepad::NewNoteId() const {
  return NewNoteIdAt(BlinkerNowSeconds(), QRandomGenerator::system()->bounded(256u));
}

// Only the low byte of randomPart counts, so the id moves back by at most 255 seconds. At note
// time 1000 with randomPart 300 the offset is 44 and the id 956, or 957 if 956 is taken. Deleted
// notes that are still listed count as taken too.
std::int32_t TControlNotepad::NewNoteIdAt(std::int64_t localUnixSeconds,
                                          std::uint32_t randomPart) const {
  // The id is the creation time and is shown as such, so the random part that keeps two
  // installations from making one id in the same second moves it back by minutes at most:
  // moved ahead, a new note would read "Создана" in the future, after its "Изменена".
  std::int32_t id = NoteTimeOf(localUnixSeconds) - std::int32_t(randomPart & 0xFFu);
  while (notes_->IndexOfId(id) >= 0) ++id;
  return id;
}

// Gives the lowest free number: with 1 and 3 in use by live notes the new one is 2. The loop ends
// because the list is finite.
QString TControlNotepad::NewNoteName() const {
  for (int n = 1;; ++n) {
    const QString name = QStringLiteral("Новая заметка %1").arg(n);
    if (!notes_->FindByName(name)) return name;
  }
}

QString TControlNotepad::GetColumnText(const TOneNote *note, int column) const {
  if (!note) return {};
  switch (column) {
    case 1:
      return note->Name();
    case 2:
      // The id doubles as the creation time, so this column needs no field of its own.
      return FormatRelativeDateTime(LocalDateTimeOf(LocalUnixSecondsOfNoteTime(note->Id())),
                                    BlinkerNow());
    case 3:
      if (note->ModTime() == 0) return {};
      return FormatRelativeDateTime(LocalDateTimeOf(LocalUnixSecondsOfNoteTime(note->ModTime())),
                                    BlinkerNow());
    case 4:
      // The reminder time is already in local Unix seconds, unlike the id and the change time, so
      // it is not converted. 0 shows as an empty cell.
      if (note->RemindTime() == 0) return {};
      return FormatRelativeDateTime(LocalDateTimeOf(note->RemindTime()), BlinkerNow());
    case 5:
      return FormatByteSize(note->Size());
    default:
      return {};
  }
}

int TControlNotepad::GetNoteIconIndex(const TOneNote *note) const {
  return note ? GetResIconIndex(NoteIconName(*note)) : -1;
}

// Writes only notes that moved since their last save and then clears their count, so calling it
// again writes nothing new.
void TControlNotepad::SaveDeskLinks() {
  if (!deskLinksObj_) return;
  deskLinksObj_->BeginUpdate();
  TScopeExit end([this] { deskLinksObj_->EndUpdate(); });
  for (TOneNote *note : notes_->Items()) {
    if (note->PosChangeCount() <= 0) continue;
    // The order has to match ReadDeskLink: desk 2, large (10, 20) and small (-1, -1) give
    // "2:10:20:-1:-1".
    deskLinksObj_->Tags().WriteString(TagOf(note->Id()), QStringLiteral("%1:%2:%3:%4:%5")
                                                             .arg(note->Desk())
                                                             .arg(note->LargeIconPos().x())
                                                             .arg(note->LargeIconPos().y())
                                                             .arg(note->SmallIconPos().x())
                                                             .arg(note->SmallIconPos().y()));
    note->ClearPosChangeCount();
  }
}

void TControlNotepad::SaveDesk(const TNoteDesktop *desk) {
  desks_->WriteTags(desksObj_, desk);
}

void TControlNotepad::RemoveDesk(TNoteDesktop *desk) {
  if (!desk || desk->IsDefault()) return;
  // Taken before the removal, after which the desk may no longer be read. Its tag is then emptied
  // under the same id.
  const std::int32_t id = desk->Id();
  desks_->RemoveDesk(desk);
  if (desksObj_) desksObj_->Tags().WriteString(TagOf(id), QString());
}

// ---- events ----------------------------------------------------------------------------

void TControlNotepad::EventReceived(QObject *, TMessage &m) {
  switch (m.Msg) {
    case evUserDatabaseOpened:
      // Emitted before the notes are cleared, so receivers can still read the old ones while they
      // handle it.
      emit UserDatabaseChanged();
      ClearNotes();
      // The one bridge now stands for another file: the next SetBridge must load it even
      // though it is the same object, and nothing of the last user's goes into it before.
      bridge_ = nullptr;
      sync_->SetDatabase(nullptr);
      break;
    // All three leave the client offline and are treated alike: the sync starts over.
    case evWentOffline:
    case evConnectionLost:
    case evGoOnlineFailed:
      sync_->Reset();
      events_->StartClockTimer(1);
      break;
    case evOnlineObjLoaded:
    case evOnlineObjChanged:
      OnlineObjChanged(m);
      break;
    case evQueryNextAlarm:
      // NextAlarm uses the reminders object without a test of its own, so this one has to stay.
      if (remindersObj_) m.Result = static_cast<std::intptr_t>(NextAlarm(m.WParam));
      break;
    // The answer is the lowest level above 0, as 0 stands for no mark: levels 3, 0 and 2 give 2. A
    // result already in the message takes part in the comparison.
    case evQueryAttentionLevel:
      for (TOneNote *note : notes_->Items()) {
        const int level = note->Attention();
        if (level == 0 || note->State() == kNoteDeleted || note->State() == kNoteDeleteSent)
          continue;
        if (m.Result == 0 || level < m.Result) m.Result = level;
      }
      break;
    case evOpenAttentionItems:
      OpenAttentionItems(m.WParam);
      break;
    // Only note reminders are answered here. Key is the note id that NextAlarm handed to
    // AddInformer, and the result is set even when no such note is found.
    case evInformerClicked:
      if (const auto *informer = m.Data.As<const TOneInformer>();
          informer && m.WParam == ikNoteReminder) {
        GuardBoundary("TControlNotepad.InformerClicked",
                      [&] { OpenNoteById(std::int32_t(informer->Key), false); });
        m.Result = 1;
      }
      break;
    default:
      break;
  }
}

void TControlNotepad::OnlineObjChanged(TMessage &m) {
  auto *object = m.Data.As<TOnlineObjInfo>();
  if (!object) return;
  // One update around the whole pass, so that many changed notes reach the views in a single
  // signal.
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  // Local writers have set the note already; reading their tags back changes nothing, so
  // every change is read as if it came from the server.
  if (object == attentionObj_) {
    ApplyAttentionTags();
  } else if (object == coloursObj_) {
    ApplyColourTags();
  } else if (object == remindersObj_) {
    ApplyReminderTags();
  } else if (object == desksObj_) {
    ApplyDeskTags();
  } else if (object == deskLinksObj_) {
    ApplyDeskLinkTags();
  }
}

// Goes over all notes because the event names the object and not the tag. SetAttention skips equal
// levels, but AttentionChanged is emitted even if nothing differed.
void TControlNotepad::ApplyAttentionTags() {
  for (TOneNote *note : notes_->Items())
    note->SetAttention(
        TAttentionOnCmp::ParseMarkLevel(attentionObj_->Tags().ReadString(TagOf(note->Id()))));
  emit AttentionChanged();
}

void TControlNotepad::ApplyColourTags() {
  for (TOneNote *note : notes_->Items())
    note->SetColour(coloursObj_->Tags().ReadInt(TagOf(note->Id())));
}

void TControlNotepad::ApplyReminderTags() {
  const std::int64_t now = BlinkerNowSeconds();
  for (TOneNote *note : notes_->Items()) {
    const std::int64_t time = remindersObj_->Tags().ReadInt(TagOf(note->Id()));
    // Unchanged times are skipped here, so that the notice of a reminder that is already showing
    // is left alone.
    if (time == note->RemindTime()) continue;
    note->SetRemindTime(time);
    // A reminder cancelled or moved ahead takes its notice away; one moved to another past time
    // keeps it. With now at 1000, a change from 900 to 1500 removes the notice and one from 900 to
    // 950 does not.
    if (time == 0 || time > now) RemoveNoteReminderNotice(note->Id());
  }
  emit RemindersChanged();
  events_->StartClockTimer(1);
}

void TControlNotepad::ApplyDeskTags() {
  int changes = 0;
  desks_->LoadFromTags(desksObj_->Tags(), changes);
  if (changes > 0) emit DesksChanged();
}

void TControlNotepad::ApplyDeskLinkTags() {
  bool grew = false;
  for (TOneNote *note : notes_->Items()) {
    std::int32_t desk = 0;
    QPoint large, small;
    ReadDeskLink(deskLinksObj_->Tags().ReadString(TagOf(note->Id())), desk, large, small);
    // Each setter raises the count only on a real difference, so comparing the count covers desk
    // and both places at once.
    const std::int32_t before = note->PosChangeCount();
    note->SetDesk(desk);
    note->SetLargeIconPos(large);
    note->SetSmallIconPos(small);
    if (note->PosChangeCount() > before) grew = true;
  }
  if (grew) emit DeskLinksChanged();
}

// ---- reminders and attention -----------------------------------------------------------

std::int64_t TControlNotepad::NextAlarm(std::int64_t now) {
  // Until the server's copy of the reminders is in, what is stored may be stale.
  if (remindersObj_->Requested() && !remindersObj_->Received()) return now + 20;
  // The answer is the earliest coming reminder, but at most 7200 seconds ahead. With now at 1000,
  // reminders at 5000 and 9000 give 5000; one at 9000 alone gives 8200.
  std::int64_t answer = now + 7200;
  bool anyDue = false;
  std::vector<std::int32_t> toOpen;
  for (TOneNote *note : notes_->Items()) {
    const std::int64_t time = note->RemindTime();
    // A deleted note no longer reminds.
    if (time == 0 || !IsLive(*note)) continue;
    if (time > now) {
      answer = std::min(answer, time);
      continue;
    }
    // Set before the test for notes already reminded, so RemindersDue stays on as long as a past
    // reminder exists and not only when it is first raised.
    anyDue = true;
    if (note->Reminded()) continue;
    // Marked before the notice is made, so that trouble while making it does not raise the same
    // reminder at every query.
    note->SetReminded(true);
    const QString text = remindersObj_->Tags().ReadText(ReminderTextTag(note->Id()));
    GuardBoundary("TControlNotepad.AddInformer",
                  [&] { AddInformer(0, ikNoteReminder, note->Id(), text); });
    const TMsgManager *manager = GetMsgManager();
    if (!manager || manager->EnsureNewMsgFormExsist) toOpen.push_back(note->Id());
  }
  // Opened after the loop and looked up again by id, because opening an editor may change the list
  // that was being walked.
  for (std::int32_t id : toOpen)
    GuardBoundary("TControlNotepad.OpenReminded", [&] {
      if (TOneNote *note = notes_->FindById(id)) OpenEditor(*note, true);
    });
  SetRemindersDue(anyDue);
  return answer;
}

// Signals only when the answer changes, although NextAlarm calls it at each full pass.
void TControlNotepad::SetRemindersDue(bool due) {
  if (due == remindersDue_) return;
  remindersDue_ = due;
  emit RemindersDue(due);
}

void TControlNotepad::OpenAttentionItems(std::intptr_t reason) {
  // At start-up the marks are opened only once the notes are in step.
  if (reason == 1 && SyncState() != kSyncInStep) {
    ++deferredAttentionOpen_;
    return;
  }
  // Any other reason opens the notes now, so requests put off from start-up are dropped.
  if (reason != 1) deferredAttentionOpen_ = 0;
  // Ids are gathered first and looked up again below, since an editor may alter the list while it
  // opens.
  std::vector<std::int32_t> ids;
  for (TOneNote *note : notes_->Items())
    if (note->Attention() == 1 && note->State() != kNoteDeleted && note->State() != kNoteDeleteSent)
      ids.push_back(note->Id());
  for (std::int32_t id : ids)
    GuardBoundary("TControlNotepad.OpenAttentionItems", [&] {
      if (TOneNote *note = notes_->FindById(id)) OpenEditor(*note, false);
    });
}

// ---- what the hot bar's note menus list ----------------------------------------------

std::vector<TOneNote *> TControlNotepad::MarkedNotes(int level) const {
  // Works on the order of the states, like IsLive: everything below kNoteDeleted is listed, in the
  // order of the notes list.
  std::vector<TOneNote *> marked;
  for (TOneNote *note : notes_->Items())
    if (note->State() < kNoteDeleted && note->Attention() == level) marked.push_back(note);
  return marked;
}

// Oldest change first, equal times by id: change times 50, 40 and 50 for ids 7, 9 and 3 give 9, 3,
// 7.
std::vector<TOneNote *> TControlNotepad::DeskNotes(std::int32_t desk) const {
  std::vector<TOneNote *> notes;
  for (TOneNote *note : notes_->Items())
    if (note->Desk() == desk && note->State() < kNoteDeleted) notes.push_back(note);
  std::stable_sort(notes.begin(), notes.end(), [](const TOneNote *a, const TOneNote *b) {
    return a->ModTime() != b->ModTime() ? a->ModTime() < b->ModTime() : a->Id() < b->Id();
  });
  return notes;
}

// A desk that no longer exists falls back to desk 0, so the note does not land where no view shows
// it.
TOneNote *TControlNotepad::CreateNoteInDesk(std::int32_t desk) {
  return CreateNote(0, desks_->FindById(desk) ? desk : 0);
}

// ---- module routines -------------------------------------------------------------------

TWayUp<TNoteEditorWindow> NoteEditorUp("NoteEditor");
TWayUp<TNotepadWindow> NotepadWindowUp("NotepadWindow");

// Also finds deleted notes that are still listed; a caller that wants live ones has to check the
// state.
TOneNote *NoteById(std::int32_t id) {
  return globalNotepad ? globalNotepad->Notes().FindById(id) : nullptr;
}

QWidget *OpenNoteById(std::int32_t id, bool background) {
  TOneNote *note = NoteById(id);
  return note ? OpenEditor(*note, background) : nullptr;
}

void ShowNotepad() {
  if (TNotepadWindow *window = NotepadWindowUp.Get()) window->ShowNotepad();
}

// The three values have to match those NextAlarm gives to AddInformer, or the notice would not be
// found.
void RemoveNoteReminderNotice(std::int32_t noteId) {
  RemoveInformer(0, ikNoteReminder, noteId);
}
