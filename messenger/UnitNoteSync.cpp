// The synchronisation half of TControlNotepad, its policy on the record-sync engine: the
// notes that wait in states 1, 3 and 5 as self-addressed note records, their confirmation,
// the other installations' records applied, and the notes' rows of SYNCHISTORY, which say
// which record holds each note's text on the server and which ones go.
#include "messenger/UnitControlNotepad.h"

#include "connection/UnitClientContainer.h"
#include "connection/UnitConnectionJobs.h"
#include "connection/UnitNembCClient.h"
#include "connection/UnitOnlineObjContainer.h"
#include "connection/UnitOvantMsgStream.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"
#include "messenger/UnitControlComments.h"
#include "messenger/UnitNoteRecords.h"
#include "messenger/UnitRemindDropDown.h"

#include <QPointer>

namespace {

constexpr int kBaseType = rtNotes & 0xFF;  // 4
constexpr int kRecordType = rtNotes >> 8;  // 61

// What one send job of a group carries, to confirm or restore its note.
struct TSentNote {
  std::int32_t Id = 0;
  std::uint8_t SentState = 0;  // the state the note had when it was sent
  std::uint8_t Kind = 0;
  std::uint64_t Send = 0;  // the send's number: a note's highest carries its newest save
};

// The server's records a delete-history job removes.
struct TDeletedRecords {
  std::vector<std::pair<std::int32_t, std::int32_t>> Pairs;
};

}  // namespace

void TControlNotepad::RequestSync() {
  sync_->Fetch();
  comments_->Fetch();
}

void TControlNotepad::SetOffline() {
  sync_->Reset();
  comments_->Reset();
}

std::uint8_t TControlNotepad::SyncState() const {
  return static_cast<std::uint8_t>(sync_->State());
}

void TControlNotepad::SendPendingChanges() {
  if (updateCount_ > 0) {
    ++pendingSend_;
    return;
  }
  sync_->Send();
}

void TControlNotepad::CollectRecords(TRecordBatch &batch) {
  for (TOneNote *note : notes_->Items()) {
    const std::uint8_t state = note->State();
    if (state != kNoteAdded && state != kNoteChanged && state != kNoteDeleted) continue;
    TNoteRecord record;
    record.Id = note->Id();
    if (state == kNoteDeleted) {
      record.Kind = bkRecordDeleted;
    } else {
      int contentType = 0;
      if (!LoadNoteContent(note->Id(), contentType, record.Content)) continue;
      record.Kind = state == kNoteAdded ? bkRecordAdded : bkRecordChanged;
      record.ModTime = note->ModTime();
      record.Name = WideToAnsi1251(note->Name());
      record.ContentType = static_cast<std::uint8_t>(contentType);
    }
    const QByteArray body = GuardedValue("TControlNotepad.SendPendingChanges", QByteArray(),
                                         [&] { return BuildNoteRecord(record); });
    if (body.isEmpty()) continue;
    const TSentNote info{note->Id(), state, record.Kind, ++sendCount_};
    newestSend_[note->Id()] = info.Send;
    batch.Records.push_back(
        TOutgoingRecord{state, note->Id(), body, std::make_shared<TSentNote>(info)});
    note->SetState(state == kNoteDeleted ? kNoteDeleteSent : kNoteSending);
  }
}

void TControlNotepad::RecordAnswered(const TRecordAnswer &answer) {
  const auto *info = static_cast<const TSentNote *>(answer.Data);
  TOneNote *note = info ? notes_->FindById(info->Id) : nullptr;
  if (!note) return;
  if (answer.Refused) {
    // Nothing travelled: the note waits in the state it had, for the next send.
    note->SetState(info->SentState);
    return;
  }
  const std::uint8_t state = note->State();
  const bool deletion = info->Kind == bkRecordDeleted;
  // An older send of the note answered while a newer one travels decides nothing about
  // the note's state: only the newest send carries what the server must end up with.
  const auto newest = newestSend_.find(info->Id);
  const bool isNewest = newest == newestSend_.end() || newest->second == info->Send;
  if (!answer.Confirmed) {
    // Sent again with the next send. A note saved or deleted since keeps that newer state:
    // going back would lose the save or undo the deletion.
    if (isNewest && state == (deletion ? kNoteDeleteSent : kNoteSending))
      note->SetState(info->SentState);
    return;
  }
  AddSyncHistory(answer.ServerId, answer.Number, 0, 1, info->Kind, answer.Date, rtNotes, info->Id);
  if (deletion) {
    DeleteNoteRow(info->Id);
    note->SetState(kNoteDeleteSent);
  } else if (isNewest && (state == kNoteAdded || state == kNoteSending)) {
    SetNoteRowState(info->Id, kNoteInStep);
    note->SetState(kNoteInStep);
  }
  // A note deleted while its text travelled keeps its deletion, sent or still to be sent;
  // one saved again keeps its change.
}

void TControlNotepad::SendAnswered() {
  TNembCClient *client = sync_->Client();
  if (!BridgeOpen() || !client || !client->IsOnline()) return;
  // The records the confirmed ones superseded go from the server.
  QPointer<TControlNotepad> self(this);
  auto deletion = std::make_unique<TDelHistoryJob>([self](TIdJob *done) {
    if (self) self->DeletionDone(done);
  });
  deletion->Description = QStringLiteral("notes");
  auto records = std::make_shared<TDeletedRecords>();
  GuardBoundary("TControlNotepad.SendDone", [&] {
    TBridgeSelect rows(*bridge_);
    for (rows.Open(QStringLiteral("SELECT SH_SER_ID, SH_NUM_ID FROM SYNCHISTORY WHERE "
                                  "SH_MSGBASETYPE=? AND SH_MSGTYPE=? AND SH_TAG=1"),
                   {kBaseType, kRecordType});
         !rows.Eof(); rows.Next()) {
      deletion->AddItem(rows.FieldAsInteger(0), rows.FieldAsInteger(1));
      records->Pairs.emplace_back(rows.FieldAsInteger(0), rows.FieldAsInteger(1));
    }
  });
  deletion->Data = records;
  if (deletion->Count() > 0) client->AddJob(std::move(deletion));
}

void TControlNotepad::DeletionDone(TIdJob *job) {
  auto *deletion = dynamic_cast<TDelHistoryJob *>(job);
  if (!deletion || deletion->Failed() || !BridgeOpen() || !deletion->Data) return;
  // Only the records this job removed: others superseded meanwhile still wait for theirs.
  const auto *records = static_cast<const TDeletedRecords *>(deletion->Data.get());
  for (const auto &[serverId, number] : records->Pairs)
    CountChangedRows(*bridge_,
                     QStringLiteral("UPDATE SYNCHISTORY SET SH_TAG=2 WHERE SH_SER_ID=? AND "
                                    "SH_NUM_ID=? AND SH_MSGBASETYPE=? AND SH_MSGTYPE=? AND "
                                    "SH_TAG=1"),
                     {serverId, number, kBaseType, kRecordType});
}

bool TControlNotepad::AddSyncHistory(std::int32_t serverId, std::int32_t number, int tag, int own,
                                     int kind, std::int32_t date, std::int32_t fullType,
                                     std::int32_t noteId) {
  if (!BridgeOpen()) return false;
  // Every earlier current record of the note is superseded, to be deleted on the server.
  CountChangedRows(*bridge_,
                   QStringLiteral("UPDATE SYNCHISTORY SET SH_TAG=1 WHERE SH_LOCID=? AND "
                                  "SH_MSGBASETYPE=? AND SH_MSGTYPE=? AND SH_TAG=0"),
                   {noteId, fullType & 0xFF, fullType >> 8});
  return InsertSyncHistory(serverId, number, tag, own, kind, date, fullType, noteId);
}

bool TControlNotepad::InsertSyncHistory(std::int32_t serverId, std::int32_t number, int tag,
                                        int own, int kind, std::int32_t date,
                                        std::int32_t fullType, std::int32_t noteId) {
  if (!BridgeOpen()) return false;
  const int baseType = fullType & 0xFF;
  const int type = fullType >> 8;
  return CountChangedRows(*bridge_,
                          QStringLiteral("INSERT INTO SYNCHISTORY (SH_SER_ID, SH_NUM_ID, "
                                         "SH_LOCID, SH_MSGBASETYPE, SH_MSGTYPE, SH_QTTYPE, "
                                         "SH_DATE, SH_OWN, SH_TAG) VALUES (?, ?, ?, ?, ?, ?, ?, "
                                         "?, ?)"),
                          {serverId, number, noteId, baseType, type, kind, date, own, tag}) > 0;
}

std::int32_t TControlNotepad::GetLastSyncDate() const { return sync_->StartDate(); }

std::int32_t TControlNotepad::EarlierStart() const {
  if (!BridgeOpen()) return 0;
  // Before the engine kept the stream's date, the newest record received stood for it.
  return bridge_->SelectInteger(QStringLiteral("SELECT MAX(SH_DATE) FROM SYNCHISTORY WHERE "
                                               "SH_MSGBASETYPE=? AND SH_MSGTYPE=? AND SH_OWN=0"),
                                0, {kBaseType, kRecordType});
}

void TControlNotepad::EndDownload() {
  EndUpdate();
  events_->StartClockTimer(10);
  SendPendingChanges();
  if (deferredAttentionOpen_ > 0) {
    deferredAttentionOpen_ = 0;
    events_->SendEvent(evOpenAttentionItems, 0, 0);
  }
}

bool TControlNotepad::ApplyRecord(const TCustomShortMsgInfo &message) {
  if (!BridgeOpen()) return false;
  return ApplyNoteRecord(message.ServerId, message.Number, message.Text, message.Date);
}

bool TControlNotepad::ApplyNoteRecord(std::int32_t serverId, std::int32_t number,
                                      const QByteArray &body, std::int32_t date) {
  TNoteRecord record;
  const TNoteRecordRead read = ReadNoteRecord(body, record);
  if (read == TNoteRecordRead::Ignored) return false;
  bool applied = false;
  if (read == TNoteRecordRead::Malformed) {
    // Recorded all the same, so that it is not fetched again.
    WriteLog(QStringLiteral("Note: запись заметки %1 неполна").arg(record.Id));
  } else {
    BeginUpdate();
    TScopeExit end([this] { EndUpdate(); });
    GuardBoundary("Note", [&] {
      TOneNote *note = notes_->FindById(record.Id);
      if (record.Kind == bkRecordDeleted) {
        applied = true;
        DeleteNoteRow(record.Id);
        if (note) {
          note->SetState(kNoteDeleteSent);
          NoteChanged(note);
        }
        return;
      }
      const QString name = AnsiToWide1251(record.Name);
      if (!note) {
        auto made = std::make_unique<TOneNote>(record.Id);
        made->SetName(name);
        made->SetModTime(record.ModTime);
        made->SetSize(static_cast<std::int32_t>(record.Content.size()));
        made->SetState(kNoteInStep);
        const QString tag = QString::number(record.Id);
        if (attentionObj_)
          made->SetAttention(
              TAttentionOnCmp::ParseMarkLevel(attentionObj_->Tags().ReadString(tag)));
        if (remindersObj_) made->SetRemindTime(remindersObj_->Tags().ReadInt(tag));
        if (coloursObj_) made->SetColour(coloursObj_->Tags().ReadInt(tag));
        if (!InsertNote(*made, record.ContentType, record.Content)) return;
        applied = true;
        NoteChanged(notes_->Add(std::move(made)));
      } else if (note->ModTime() < record.ModTime) {
        applied = true;
        UpdateNote(*note, record.ModTime, false, record.Content, name, record.ContentType);
      }
    });
  }
  // A record that changed nothing (an older save of a note edited on two installations)
  // supersedes nothing: the record it lost to holds the note's text on the server and must
  // not be deleted there. It stays current beside it until the note's next change.
  if (applied) {
    AddSyncHistory(serverId, number, 0, 0, record.Kind, date, rtNotes, record.Id);
  } else {
    InsertSyncHistory(serverId, number, 0, 0, record.Kind, date, rtNotes, record.Id);
  }
  return true;
}
