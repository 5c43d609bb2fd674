/*
 * Keeps a user's read marks for forum notices in step through a record-sync engine and a database
 * table of queued marks. Reading a notice clears its new flag, stores a mark to send and restarts
 * a delay timer; when the timer runs out, the waiting marks are packed into one record. The answer
 * to that record either deletes the rows it carried or leaves them queued and starts the delay
 * again. Records that arrive take the opposite path: they clear the flag of a stored notice, or
 * leave a received mark for a notice not stored yet.
 */
#include "forums/UnitForumReadingSynch.h"

#include "connection/UnitJobs.h"
#include "connection/UnitNembCClient.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/UnitErrorGuard.h"
#include "core/base/UnitDbBridges.h"
#include "forums/UnitForumStore.h"

#include <QTimer>

namespace {

using TMarkList = std::vector<TNoticePoint>;

}  // namespace

// The engine calls back into this object through the privately inherited policy, so the cast has
// to be made inside the class. The timer is a child object and is deleted by Qt.
TForumReadingSynch::TForumReadingSynch(QObject *owner)
    : QObject(owner),
      sync_(std::make_unique<TRecordSync>(
          TRecordStream{rtBoardReadMarks, QStringLiteral("board reading"),
                        QStringLiteral("synch_brd_reading"), QStringLiteral("synch_brd_reading"),
                        0, true},
          static_cast<TRecordSyncPolicy &>(*this))),
      timer_(new QTimer(this)) {
  Clock = [] { return JobTickCount(); };
  timer_->setSingleShot(true);
  timer_->setInterval(kReadMarksSendDelayMs);
  connect(timer_, &QTimer::timeout, this,
          [this] { GuardBoundary("TForumReadingSynch.Timer", [this] { Tick(); }, this); });
}

TForumReadingSynch::~TForumReadingSynch() = default;

bool TForumReadingSynch::DatabaseOpen() const { return sync_->DatabaseOpen(); }

// Marks in flight belong to the previous database's queue, so they are forgotten here; kept, they
// could hold back equal pairs of the new one. The pending count stays.
void TForumReadingSynch::SetDatabase(TADOSimpleBridge *database) {
  sync_->SetDatabase(database);
  inFlight_.clear();
}

void TForumReadingSynch::SetClient(TNembCClient *client) { sync_->SetClient(client); }

void TForumReadingSynch::Fetch() { sync_->Fetch(); }

void TForumReadingSynch::Reset() {
  sync_->Reset();
  // What was on its way when the connection went is answered as failed, or never: the
  // marks stay queued either way and go with the next send.
  inFlight_.clear();
}

std::int32_t TForumReadingSynch::State() const { return sync_->State(); }

// pending_ counts touches, not marks: marking 40 notices read in one MarkAllRead adds 1. With
// touches at 0 and 20000 ms, the send is due at 50000 ms.
void TForumReadingSynch::Touch() {
  timer_->stop();
  ++pending_;
  lastTouch_ = Clock();
  timer_->start(kReadMarksSendDelayMs);
}

void TForumReadingSynch::Tick() {
  if (pending_ <= 0) return;
  // The clock decides, not the timer: a tick 12000 ms after the last touch re-arms for the
  // remaining 18000 ms.
  const std::int64_t waited = Clock() - lastTouch_;
  if (waited < kReadMarksSendDelayMs) {
    timer_->start(int(kReadMarksSendDelayMs - waited));
    return;
  }
  SendNow();
}

void TForumReadingSynch::SendNow() {
  if (pending_ <= 0) return;
  // Cleared before the online check, so that a postponed send leaves the count at exactly 1
  // through Touch instead of growing with each retry.
  pending_ = 0;
  timer_->stop();
  TNembCClient *client = sync_->Client();
  if (!client || !client->IsOnline() || sync_->State() != TRecordSync::kInStep) {
    // Tried again later; the download that opens sending comes with going online.
    Touch();
    return;
  }
  sync_->Send();
}

void TForumReadingSynch::CollectRecords(TRecordBatch &batch) {
  if (!DatabaseOpen()) return;
  auto carried = std::make_shared<TMarkList>();
  GuardBoundary("TForumReadingSynch.CollectRecords", [&] {
    TBridgeSelect rows(*sync_->Database());
    for (rows.Open(QStringLiteral("SELECT FRI_SERID, FRI_NUMID FROM FORUM_READ_I WHERE "
                                  "FRI_STATUS=? ORDER BY rowid"),
                   {kReadMarkToSend});
         !rows.Eof(); rows.Next()) {
      const TNoticePoint mark{rows.FieldAsInteger(0), rows.FieldAsInteger(1)};
      // Under way in a send not answered yet: not sent twice.
      if (inFlight_.count({mark.ServerId, mark.Number})) continue;
      carried->push_back(mark);
    }
  });
  if (carried->empty()) return;
  // Entered only once the whole list is read. The shared list travels with the record and comes
  // back in RecordAnswered, which releases exactly these pairs.
  for (const TNoticePoint &mark : *carried) inFlight_.insert({mark.ServerId, mark.Number});
  batch.Records.push_back(TOutgoingRecord{0, 0, BuildReadMarksBody(*carried), carried});
}

void TForumReadingSynch::RecordAnswered(const TRecordAnswer &answer) {
  const auto *carried = static_cast<const TMarkList *>(answer.Data);
  if (!carried) return;
  // Released whatever the answer, since a refused mark left in the set would be skipped by every
  // later CollectRecords until a reset or a change of database.
  for (const TNoticePoint &mark : *carried) inFlight_.erase({mark.ServerId, mark.Number});
  if (!answer.Confirmed) {
    Touch();
    return;
  }
  if (!DatabaseOpen()) return;
  // Only the marks this record carried, and only while still waiting: one queued again
  // meanwhile goes with the next send.
  for (const TNoticePoint &mark : *carried)
    CountChangedRows(*sync_->Database(),
                     QStringLiteral("DELETE FROM FORUM_READ_I WHERE FRI_SERID=? AND FRI_NUMID=? "
                                    "AND FRI_STATUS=?"),
                     {mark.ServerId, mark.Number, kReadMarkToSend});
}

bool TForumReadingSynch::IsRecord(const QByteArray &text) const {
  return ReadReadMarks(text).IsReadMarks;
}

bool TForumReadingSynch::ApplyRecord(const TCustomShortMsgInfo &message) {
  if (!DatabaseOpen()) return false;
  const TReadMarks marks = ReadReadMarks(message.Text);
  if (!marks.IsReadMarks) return false;
  TForumStore store(sync_->Database());
  TBridgeBatch batch(*sync_->Database());
  for (const TNoticePoint &mark : marks.Marks) {
    // A result of zero means no row took the flag, so the mark is stored as received, a status
    // CollectRecords never selects; it is therefore not sent back out.
    if (store.SetNoticeNewFlag(mark.ServerId, mark.Number, 0) > 0) {
      ++applied_;
      store.DeleteReadMark(mark.ServerId, mark.Number);
    } else {
      // Applied when the notice comes.
      store.InsertReadMark(mark.ServerId, mark.Number, kReadMarkReceived, message.Date);
    }
  }
  return true;
}

void TForumReadingSynch::EndDownload() {
  if (applied_ > 0 && OnMarksApplied) OnMarksApplied();
  // Marks queued while the sending waited for the download go now.
  if (pending_ > 0) Touch();
}

// False without a database, for a notice not stored, or for one already read, so a second call for
// the same notice queues nothing and does not restart the delay.
bool TForumReadingSynch::MarkRead(std::int32_t serverId, std::int32_t number) {
  if (!DatabaseOpen()) return false;
  TForumStore store(sync_->Database());
  TNoticeRow row;
  if (!store.ReadNotice(serverId, number, row) || row.FlagNew == 0) return false;
  store.SetNoticeNewFlag(serverId, number, 0);
  store.InsertReadMark(serverId, number, kReadMarkToSend, row.DateBegin);
  Touch();
  return true;
}

int TForumReadingSynch::MarkAllRead(std::int32_t forumId) {
  if (!DatabaseOpen() || forumId == 0) return 0;
  timer_->stop();
  TADOSimpleBridge &database = *sync_->Database();
  TForumStore store(&database);
  int found = 0;
  {
    // The batch spans the marks and the flag update, and the inner block ends it before Touch. The
    // unread rows are copied out first, because after the update they could no longer be told
    // apart.
    TBridgeBatch batch(database);
    std::vector<TNoticeRow> unread;
    GuardBoundary("TForumReadingSynch.MarkAllRead", [&] {
      TBridgeSelect rows(database);
      for (rows.Open(QStringLiteral("SELECT MSG_SERID, MSG_NUMID, MSG_DATE_BEG FROM "
                                    "FORUM_MESGLIST WHERE MSG_FLAG_NEW=1 AND FORUM_ID=?"),
                     {forumId});
           !rows.Eof(); rows.Next()) {
        TNoticeRow &row = unread.emplace_back();
        row.ServerId = rows.FieldAsInteger(0);
        row.Number = rows.FieldAsInteger(1);
        row.DateBegin = rows.FieldAsInteger(2);
      }
    });
    // A mark queued already stays as it is.
    for (const TNoticeRow &row : unread)
      store.InsertReadMark(row.ServerId, row.Number, kReadMarkToSend, row.DateBegin);
    found = int(unread.size());
    if (found > 0)
      CountChangedRows(database,
                       QStringLiteral("UPDATE FORUM_MESGLIST SET MSG_FLAG_NEW=0 WHERE FORUM_ID=?"),
                       {forumId});
  }
  Touch();
  return found;
}
