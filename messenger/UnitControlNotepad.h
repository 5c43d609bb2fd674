// TControlNotepad: the one controller of the signed-in user's notes. It owns the notes in
// memory (TNoteList of TOneNote) and their desks, keeps their text in table NOTES of the
// history database, their small properties in five stored objects, and keeps them in step
// with the user's other installations through self-addressed note records (SYNCHISTORY).
// It raises the notes' reminders, gives the hot bar's note menus their notes and tells the
// views which notes changed; it shows no window of its own. It also owns the global
// comments controller.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/UnitWayUp.h"
#include "messenger/UnitMessengerLinks.h"
#include "messenger/UnitNoteDesks.h"
#include "messenger/UnitRecordSync.h"

class QWidget;
class TADOSimpleBridge;
class TBaseCatContainer;
class TControlComments;
class TControlNotepad;
class TIdJob;
class TNembCClient;
class TNoteList;
class TOnlineObjContainer;
class TOnlineObjInfo;
class TOvantEventsEx;
struct TCustomShortMsgInfo;
struct TMessage;

// Note states (NT_STATE and in memory); 4 and 6 live only in memory.
//   0 unsaved --save--> 1 added --send--> 4 sending --confirmed--> 2 in step
//   2 --save--> 3 changed --send--> 4;  the answer of a note's newest send decides: confirmed
//   it goes to 2, failed back to the state it was sent in (an older send's answer: no change)
//   1..3 --delete--> 5 deleted --send--> 6 deletion sent (row gone once confirmed)
//   0 --delete--> 5 in memory only (its row goes at once)
inline constexpr std::uint8_t kNoteUnsaved = 0;
inline constexpr std::uint8_t kNoteAdded = 1;
inline constexpr std::uint8_t kNoteInStep = 2;
inline constexpr std::uint8_t kNoteChanged = 3;
inline constexpr std::uint8_t kNoteSending = 4;
inline constexpr std::uint8_t kNoteDeleted = 5;
inline constexpr std::uint8_t kNoteDeleteSent = 6;

// NT_CNTTYPE.
inline constexpr int kNoteContentRtf = 0;
inline constexpr int kNoteContentPlain = 1;

// Note time: seconds of the local clock since 2010-01-01 00:00.
inline constexpr std::int64_t kNoteTimeEpoch = 1262304000;
std::int32_t NoteTimeOf(std::int64_t localUnixSeconds);
std::int64_t LocalUnixSecondsOfNoteTime(std::int32_t noteTime);

// One note. Owned by its list (the controller's main list) and freed when removed from it.
class TOneNote {
 public:
  static constexpr int kColourCount = 5;  // 0 blue, 1 yellow, 2 green, 3 red, 4 white

  explicit TOneNote(std::int32_t id = 0, TNoteList *owner = nullptr);

  TNoteList *Owner() const { return owner_; }
  void SetOwner(TNoteList *owner) { owner_ = owner; }

  std::int32_t Id() const { return id_; }
  void SetId(std::int32_t id) { id_ = id; }
  // Any value out of 0..4 reads as 0.
  std::uint8_t Colour() const { return colour_ < kColourCount ? colour_ : 0; }
  // The three setters below report the note changed to its list when the value changes.
  void SetColour(int colour);
  std::int32_t ModTime() const { return modTime_; }
  void SetModTime(std::int32_t time) { modTime_ = time; }
  const QString &Name() const { return name_; }
  void SetName(const QString &name) { name_ = name; }
  std::int32_t Size() const { return size_; }
  void SetSize(std::int32_t size) { size_ = size; }
  std::uint8_t State() const { return state_; }
  void SetState(std::uint8_t state) { state_ = state; }
  std::uint8_t Attention() const { return attention_; }
  void SetAttention(int level);
  // Local Unix seconds; 0 none.
  std::int64_t RemindTime() const { return remindTime_; }
  void SetRemindTime(std::int64_t time);
  bool Reminded() const { return reminded_; }
  void SetReminded(bool reminded) { reminded_ = reminded; }

  // (-1, -1) none. These and the desk only count in PosChangeCount, which SaveDeskLinks
  // writes and clears.
  QPoint SmallIconPos() const { return smallIconPos_; }
  void SetSmallIconPos(const QPoint &pos);
  QPoint LargeIconPos() const { return largeIconPos_; }
  void SetLargeIconPos(const QPoint &pos);
  std::int32_t Desk() const { return desk_; }
  void SetDesk(std::int32_t desk);
  std::int32_t PosChangeCount() const { return posChangeCount_; }
  void IncPosChangeCount() { ++posChangeCount_; }
  void ClearPosChangeCount() { posChangeCount_ = 0; }

 private:
  void Changed();

  TNoteList *owner_;  // not owned
  std::int32_t id_;
  std::uint8_t colour_ = 0;
  std::int32_t modTime_ = 0;
  QString name_;
  std::int32_t size_ = 0;
  std::uint8_t state_ = kNoteUnsaved;
  std::uint8_t attention_ = 0;
  std::int64_t remindTime_ = 0;
  bool reminded_ = false;
  QPoint smallIconPos_{-1, -1};
  QPoint largeIconPos_{-1, -1};
  std::int32_t desk_ = 0;
  std::int32_t posChangeCount_ = 0;
};

// A list of notes; the owning one frees what it removes.
class TNoteList {
 public:
  // controller: set on the controller's main list, whose changed notes it hears of.
  explicit TNoteList(bool ownsNotes, TControlNotepad *controller = nullptr);
  ~TNoteList();
  TNoteList(const TNoteList &) = delete;
  TNoteList &operator=(const TNoteList &) = delete;

  bool OwnsNotes() const { return ownsNotes_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TOneNote *GetNote(int index) const { return items_.at(std::size_t(index)); }
  const std::vector<TOneNote *> &Items() const { return items_; }

  // Takes the note; the owning list becomes its owner, whose changes it reports.
  TOneNote *Add(std::unique_ptr<TOneNote> note);
  // Keeps a reference only.
  void Add(TOneNote *note);
  // Removes the note at index, freeing it when it was handed over.
  void Delete(int index);
  void Clear();

  int IndexOfId(std::int32_t id) const;  // -1 when absent
  TOneNote *FindById(std::int32_t id) const;
  // The first live note whose name is exactly that text.
  TOneNote *FindByName(const QString &name) const;
  // Notes of the desk in states other than 5 and 6.
  int CountInDesk(std::int32_t desk) const;
  void NoteChanged(TOneNote *note);

 private:
  bool ownsNotes_;
  TControlNotepad *controller_;  // not owned
  std::vector<TOneNote *> items_;
  std::vector<std::unique_ptr<TOneNote>> owned_;  // the notes handed over, among items_
};

class TControlNotepad : public QObject, public TNotepadLink, private TRecordSyncPolicy {
  Q_OBJECT

 public:
  // Sync states, the record-sync engine's; only kSyncInStep sends.
  //   kSyncNew --RequestSync--> kSyncRequested --downloaded--> kSyncInStep
  //   kSyncRequested --download failed--> kSyncOffline;  any --offline--> kSyncOffline
  enum TSyncState : std::uint8_t {
    kSyncNew = TRecordSync::kNew,
    kSyncOffline = TRecordSync::kMustFetch,
    kSyncRequested = TRecordSync::kFetching,
    kSyncInStep = TRecordSync::kInStep
  };
  static constexpr std::int32_t kNotesMsgType = 15620;  // record type 61, base 4

  // The first one made is the global instance (ControlNotepad()). objects: the user's
  // stored objects (not owned), where the five note objects are looked up.
  explicit TControlNotepad(TOnlineObjContainer *objects = nullptr, QObject *owner = nullptr);
  ~TControlNotepad() override;

  // Not owned; cleared when it goes. Handed on to the comments controller.
  void SetClient(TNembCClient *client);
  TNembCClient *Client() const;
  // Not owned; the five objects are looked up again.
  void SetObjContainer(TOnlineObjContainer *objects);
  TOnlineObjContainer *ObjContainer() const { return objects_; }
  // The directory's element container the editors open with; not owned.
  void SetElementContainer(TBaseCatContainer *container) { elementContainer_ = container; }
  TBaseCatContainer *ElementContainer() const { return elementContainer_; }

  // Loads the notes of the bridge (not owned); the one-time import runs on an empty table.
  void SetBridge(TADOSimpleBridge *bridge);
  TADOSimpleBridge *Bridge() const { return bridge_; }
  TControlComments &Comments() const { return *comments_; }

  TNoteList &Notes() const { return *notes_; }
  TNoteDeskTops &Desks() const { return *desks_; }
  // The stored objects of kinds 65, 67, 66, 68 and 69; none without the container.
  TOnlineObjInfo *AttentionObject() const { return attentionObj_; }
  TOnlineObjInfo *RemindersObject() const { return remindersObj_; }
  TOnlineObjInfo *ColoursObject() const { return coloursObj_; }
  TOnlineObjInfo *DesksObject() const { return desksObj_; }
  TOnlineObjInfo *DeskLinksObject() const { return deskLinksObj_; }
  TOvantEventsEx &Events() const { return *events_; }

  // States 0 to 4: shown in the notepad and the menus.
  static bool IsLive(const TOneNote &note);

  // Nested; the changed notes reach the views once, at the end of the outer update, and a
  // send asked for inside it runs then.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  void NoteChanged(TOneNote *note);
  // Emits NotesChanged.
  void NotifyViews(const QList<TOneNote *> &notes);

  // A new unsaved note (state 0) with an empty plain content; its editor opens in the
  // foreground. None when its row could not be stored.
  TOneNote *CreateNote(int colour, std::int32_t desk,
                       std::optional<QPoint> smallIconPos = std::nullopt,
                       std::optional<QPoint> largeIconPos = std::nullopt);
  // content: the stored bytes (RTF, or plain text in code page 1251).
  bool InsertNote(const TOneNote &note, int contentType, const QByteArray &content);
  // Stores the note's new text. sync: a save of the user's (state 1 or 3, sent); without it
  // a version received from elsewhere (state 2). False when no row changed.
  bool UpdateNote(TOneNote &note, std::int32_t modTime, bool sync, const QByteArray &content,
                  const QString &name, int contentType);
  bool LoadNoteContent(std::int32_t id, int &contentType, QByteArray &content) const;
  // ask: the user confirms first. False when not confirmed.
  bool DeleteNote(TOneNote &note, bool ask);
  // Affected rows; -1 on error.
  int DeleteNoteRow(std::int32_t id);
  int SetNoteRowState(std::int32_t id, int state);

  std::int32_t NewNoteId() const;
  std::int32_t NewNoteIdAt(std::int64_t localUnixSeconds, std::uint32_t randomPart) const;
  QString NewNoteName() const;
  // The notes of one attention level, in states below 5, in list order.
  std::vector<TOneNote *> MarkedNotes(int level) const;
  // The notes of one desk, in states below 5, oldest change first (ties by id).
  std::vector<TOneNote *> DeskNotes(std::int32_t desk) const;
  // A blue note in the desk, or in the default desk when the desk is gone.
  TOneNote *CreateNoteInDesk(std::int32_t desk);

  // 1 name, 2 created, 3 modified, 4 reminder, 5 size; others empty.
  QString GetColumnText(const TOneNote *note, int column) const;
  // The image-registry index of the note's icon; -1 for no note.
  int GetNoteIconIndex(const TOneNote *note) const;

  void SaveDeskLinks();
  void SaveDesk(const TNoteDesktop *desk);
  void RemoveDesk(TNoteDesktop *desk);

  // The synchronisation with the user's other installations.
  std::uint8_t SyncState() const;
  void RequestSync();
  void SetOffline();
  void SendPendingChanges();
  bool AddSyncHistory(std::int32_t serverId, std::int32_t number, int tag, int own, int kind,
                      std::int32_t date, std::int32_t fullType, std::int32_t noteId);
  // The date the next download starts from.
  std::int32_t GetLastSyncDate() const;
  // One received record of the user's own; who sent it was checked before. False for a
  // record the notes do not read at all (a later format, another kind): it leaves no trace.
  bool ApplyNoteRecord(std::int32_t serverId, std::int32_t number, const QByteArray &body,
                       std::int32_t date);

  // TNotepadLink
  void AfterLoginSync() override { RequestSync(); }
  void WentOffline() override { SetOffline(); }

  // Set by the notepad window's blink steps.
  bool AlarmPhase() const { return alarmPhase_; }
  void SetAlarmPhase(bool phase) { alarmPhase_ = phase; }
  // Some reminder is due: the notepad blinks while it is.
  bool RemindersDueNow() const { return remindersDue_; }

  // Asked by DeleteNote(note, true), set by the view that owns the question; without it
  // nothing can ask, and a deletion that must be confirmed is not made.
  std::function<bool(const TOneNote &note)> ConfirmDelete;

 signals:
  // The notes that changed: the notepad refreshes them, open editors refresh their note
  // (a note whose ModTime moved on came from elsewhere).
  void NotesChanged(const QList<TOneNote *> &notes);
  // The list was emptied (another user's database): views drop every note they show.
  void NotesCleared();
  // Another user's database was opened: windows made for the last user go.
  void UserDatabaseChanged();
  // The desks changed: the notepad rebuilds its tabs.
  void DesksChanged();
  // Desks or positions of notes came from elsewhere: the notepad refills its list.
  void DeskLinksChanged();
  // Attention marks came from elsewhere: editors refresh their mark, the hot bar its button.
  void AttentionChanged();
  // Reminders came from elsewhere: editors refresh their reminder control.
  void RemindersChanged();
  // A reminder is due (true) or none is any more (false).
  void RemindersDue(bool due);

 private:
  friend class TNoteList;

  void EventReceived(QObject *sender, TMessage &message);
  void LookUpObjects();
  void ClearNotes();
  void LoadNotes();
  void ImportOldNotes();
  void OnlineObjChanged(TMessage &message);
  void ApplyAttentionTags();
  void ApplyColourTags();
  void ApplyReminderTags();
  void ApplyDeskTags();
  void ApplyDeskLinkTags();
  std::int64_t NextAlarm(std::int64_t now);
  void OpenAttentionItems(std::intptr_t reason);
  void SetRemindersDue(bool due);
  void ForEachObject(const std::function<void(TOnlineObjInfo &)> &action) const;
  bool BridgeOpen() const;
  void EmptyNoteTags(std::int32_t id);

  void DeletionDone(TIdJob *job);
  // The row alone, superseding none.
  bool InsertSyncHistory(std::int32_t serverId, std::int32_t number, int tag, int own, int kind,
                         std::int32_t date, std::int32_t fullType, std::int32_t noteId);

  // TRecordSyncPolicy
  bool ApplyRecord(const TCustomShortMsgInfo &message) override;
  void BeginDownload() override { BeginUpdate(); }
  void EndDownload() override;
  void CollectRecords(TRecordBatch &batch) override;
  void RecordAnswered(const TRecordAnswer &answer) override;
  void SendAnswered() override;
  std::int32_t EarlierStart() const override;

  std::int32_t updateCount_ = 0;
  std::int32_t pendingSend_ = 0;
  std::unique_ptr<TNoteList> changed_;  // not owning
  std::unique_ptr<TNoteList> notes_;    // owning
  TADOSimpleBridge *bridge_ = nullptr;  // not owned
  std::unique_ptr<TOvantEventsEx> events_;
  TBaseCatContainer *elementContainer_ = nullptr;  // not owned
  TOnlineObjContainer *objects_ = nullptr;         // not owned
  TOnlineObjInfo *attentionObj_ = nullptr;         // the five: the container's
  TOnlineObjInfo *remindersObj_ = nullptr;
  TOnlineObjInfo *coloursObj_ = nullptr;
  TOnlineObjInfo *desksObj_ = nullptr;
  TOnlineObjInfo *deskLinksObj_ = nullptr;
  std::unique_ptr<TNoteDeskTops> desks_;
  std::unique_ptr<TControlComments> comments_;
  std::unique_ptr<TRecordSync> sync_;
  bool holdsImages_ = false;
  std::int32_t deferredAttentionOpen_ = 0;
  bool alarmPhase_ = false;
  bool remindersDue_ = false;
  std::uint64_t sendCount_ = 0;
  // The number of each note's newest send; kept across sends, emptied with the list.
  std::unordered_map<std::int32_t, std::uint64_t> newestSend_;
};

// The global controller; none outside the history window's life.
TControlNotepad *ControlNotepad();

// The note editor's window, which the program installs.
class TNoteEditorWindow {
 public:
  virtual ~TNoteEditorWindow() = default;
  // Opens (or raises) the note's editor; background opens it minimised without the
  // focus. Returns the editor, or none.
  virtual QWidget *OpenNoteEditor(TOneNote &note, bool background) = 0;
};
extern TWayUp<TNoteEditorWindow> NoteEditorUp;
// The icon resource of a note: its colour, marked when its attention level is 1.
QString NoteIconName(const TOneNote &note);

// The notepad window, which the program installs.
class TNotepadWindow {
 public:
  virtual ~TNotepadWindow() = default;
  virtual void ShowNotepad() = 0;
};
extern TWayUp<TNotepadWindow> NotepadWindowUp;

// The note's editor, through the installed window. None when the note is unknown or no
// editor is installed (a view that must tell the user of a missing note asks NoteById).
QWidget *OpenNoteById(std::int32_t id, bool background);
// The global controller's note; none without it or the note.
TOneNote *NoteById(std::int32_t id);
void ShowNotepad();

// A due reminder's tray notice: kind 7 with the note's id as its key.
void RemoveNoteReminderNotice(std::int32_t noteId);
