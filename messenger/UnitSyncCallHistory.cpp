/*
 * Turns pending rows of SIPCALLS into one call-history message and applies such messages from
 * other installations, leaving the timing to TRecordSync. A row with SC_SYNCSTATE above 0 is
 * pending; a send claims it by writing its stamp into SC_SENDSTATE, and the answer finds the same
 * rows again by that stamp. CollectRecords claims and formats, RecordAnswered settles the claim or
 * frees it. The other way, ApplyRecord unpacks a received message and ApplyLine changes the table,
 * while changedRows_ adds up what the download altered.
 */
#include "messenger/UnitSyncCallHistory.h"

#include "connection/UnitShortMsgJobs.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"

#include <QStringList>

#include <algorithm>

namespace {

TSyncCallHistory *globalCallHistory = nullptr;

// The last seven characters before the extension: what the phone matches callers by.
QString Number7(const QString &number) {
  // "5551234567#12" is cut to "5551234567" and gives "1234567"; a number of seven characters or
  // fewer is kept whole.
  const qsizetype hash = number.indexOf(u'#');
  return (hash < 0 ? number : number.left(hash)).right(7);
}

// Serves both ways, as the parameters are the new and the old send state: {stamp, 0} claims the
// free pending rows, {0, stamp} frees the rows of one send.
const QString kReleaseSql = QStringLiteral(
    "UPDATE SIPCALLS SET SC_SENDSTATE=? WHERE SC_SYNCSTATE>0 AND SC_SENDSTATE=?");

}  // namespace

TSyncCallHistory::TSyncCallHistory(QObject *owner)
    : QObject(owner),
      sync_(std::make_unique<TRecordSync>(
          TRecordStream{rtCallHistory, QStringLiteral("callhis"), QStringLiteral("callhis"),
                        QStringLiteral("callhis"), kSendDelayMs, true},
          static_cast<TRecordSyncPolicy &>(*this))) {
  if (!globalCallHistory) globalCallHistory = this;
}

TSyncCallHistory::~TSyncCallHistory() {
  // A second instance does not move up when the first goes: GetSyncCallHistory then returns null
  // until another one is constructed.
  if (globalCallHistory == this) globalCallHistory = nullptr;
}

bool TSyncCallHistory::DatabaseOpen() const { return sync_->DatabaseOpen(); }

void TSyncCallHistory::Changed() { sync_->Changed(); }

void TSyncCallHistory::SendIfChanged() { sync_->SendIfChanged(); }

void TSyncCallHistory::Send() { sync_->Send(); }

void TSyncCallHistory::Fetch() { sync_->Fetch(); }

void TSyncCallHistory::SetResetState() { sync_->Reset(); }

std::int32_t TSyncCallHistory::State() const { return sync_->State(); }

std::uint32_t TSyncCallHistory::LastDate() const {
  return static_cast<std::uint32_t>(sync_->StartDate());
}

QTimer *TSyncCallHistory::SendTimer() const { return sync_->SendTimer(); }

void TSyncCallHistory::SetDatabase(TADOSimpleBridge *database) {
  // Setting the same database again must not reach the reset below: it would wipe the stamps of a
  // send still under way, whose confirmation would then match no row, and the calls would be sent
  // twice.
  if (database == sync_->Database()) return;
  sync_->SetDatabase(database);
  if (!DatabaseOpen()) return;
  // Rows a previous run claimed for a send that never completed go with the next one.
  database->Execute(
      QStringLiteral("UPDATE SIPCALLS SET SC_SENDSTATE=0 WHERE SC_SYNCSTATE>0 AND SC_SENDSTATE>0"),
      QStringLiteral("TSyncCallHistory.SetDatabase"));
}

void TSyncCallHistory::SetClient(TNembCClient *client) { sync_->SetClient(client); }

void TSyncCallHistory::ReleaseRows(std::int32_t stamp) {
  if (DatabaseOpen())
    sync_->Database()->Execute(kReleaseSql, QStringLiteral("TSyncCallHistory.ReleaseRows"),
                               {0, stamp});
}

void TSyncCallHistory::CollectRecords(TRecordBatch &batch) {
  TADOSimpleBridge &database = *sync_->Database();
  // Stamps only grow, so that two sends within one tick never share their rows.
  std::int32_t stamp = static_cast<std::int32_t>(JobTickCount() & 0x7FFFFFFF);
  // With lastStamp_ at 5000 and the tick still 5000 the stamp becomes 5001. As lastStamp_ starts
  // at 0, the first stamp is at least 1 and cannot be mistaken for the 0 of a free row.
  if (stamp <= lastStamp_) stamp = lastStamp_ + 1;
  lastStamp_ = stamp;
  // Claimed before they are read, so that a call added with send state 0 in the meantime stays out
  // of this message and is not settled by its answer.
  if (CountChangedRows(database, kReleaseSql, {stamp, 0}) <= 0) return;
  QStringList lines;
  std::int32_t clearId = 0;
  // An exception while reading makes the result false; the lines gathered so far are then thrown
  // away, not sent as half a message.
  const bool read = GuardBoundary("TSyncCallHistory.Send", [&] {
    TBridgeSelect rows(database);
    for (rows.Open(QStringLiteral("SELECT SC_ID, SC_ELID, SC_CATID, SC_OUT1, SC_STATUS, SC_DATE, "
                                  "SC_DURATION, SC_NUMBER, SC_SYNCSTATE FROM SIPCALLS WHERE "
                                  "SC_SENDSTATE=? ORDER BY rowid"),
                   {stamp});
         !rows.Eof(); rows.Next()) {
      TCallHistoryLine line;
      // The field indexes follow the column order of the SELECT above; index 8 is SC_SYNCSTATE,
      // which picks the kind of line.
      line.Id = rows.FieldAsInteger(0);
      switch (rows.FieldAsInteger(8)) {
        case kCallAdded:
          line.Kind = TCallHistoryLine::kAdd;
          line.ElementId = rows.FieldAsInteger(1);
          line.CatalogId = rows.FieldAsInteger(2);
          line.Out = rows.FieldAsInteger(3);
          line.Status = rows.FieldAsInteger(4);
          line.Date = rows.FieldAsInteger(5);
          line.Duration = rows.FieldAsInteger(6);
          line.Number = rows.FieldAsString(7);
          lines << FormatCallHistoryLine(line);
          break;
        case kCallDeleted:
          line.Kind = TCallHistoryLine::kDel;
          lines << FormatCallHistoryLine(line);
          break;
        case kCallCleared:
          // Cleared rows give no line of their own: ids 5, 9 and 7 end up as a single "clearall"
          // with id 9.
          clearId = std::max(clearId, line.Id);
          break;
        default:
          break;
      }
    }
  });
  // Appended last, and the receiver applies lines in order, so it also removes calls up to clearId
  // that the same message has just added there.
  if (read && clearId > 0) {
    TCallHistoryLine clearAll;
    clearAll.Kind = TCallHistoryLine::kClearAll;
    clearAll.Id = clearId;
    lines << FormatCallHistoryLine(clearAll);
  }
  // Without this release the rows would keep a stamp that no answer will ever name, and later
  // sends, which claim only send state 0, would pass them over.
  if (!read || lines.isEmpty()) {
    ReleaseRows(stamp);
    return;
  }
  // The stamp travels with the record and comes back as answer.Data, which is how RecordAnswered
  // knows the rows.
  batch.Records.push_back(TOutgoingRecord{
      0, 0, BuildCallHistoryText(WideToAnsi1251(lines.join(QStringLiteral("\r\n")))),
      std::make_shared<std::int32_t>(stamp)});
}

// Settles one send. Rows claimed under another stamp, or not claimed at all, are left alone.
void TSyncCallHistory::RecordAnswered(const TRecordAnswer &answer) {
  const std::int32_t stamp = *static_cast<const std::int32_t *>(answer.Data);
  if (!answer.Confirmed) {
    ReleaseRows(stamp);
    // An unanswered send is asked for again; a refused one is not, as the same rows would go
    // straight back. They wait, freed, for the next change.
    if (!answer.Refused) Changed();
    return;
  }
  // With the database closed the rows keep their stamp; SetDatabase frees them when a database is
  // set again, and they are sent once more. The receiver ignores a call it already holds.
  if (!DatabaseOpen()) return;
  TADOSimpleBridge &database = *sync_->Database();
  const QString context = QStringLiteral("TSyncCallHistory.Sent");
  // Cleared and deleted calls stay in the table until this point because their rows are the only
  // note that the other installations must still be told.
  database.Execute(QStringLiteral("DELETE FROM SIPCALLS WHERE SC_SYNCSTATE=3 AND SC_SENDSTATE=?"),
                   context, {stamp});
  database.Execute(QStringLiteral("DELETE FROM SIPCALLS WHERE SC_SYNCSTATE=2 AND SC_SENDSTATE=?"),
                   context, {stamp});
  // An added call is kept and becomes in step, with its send state back at 0 so that a later
  // change to it can be claimed.
  database.Execute(QStringLiteral("UPDATE SIPCALLS SET SC_SENDSTATE=0, SC_SYNCSTATE=0 WHERE "
                                  "SC_SYNCSTATE=1 AND SC_SENDSTATE=?"),
                   context, {stamp});
}

void TSyncCallHistory::EndDownload() {
  // The list is told by what changed, not by the date: a record of the newest second held
  // changes the table without moving it.
  if (changedRows_ > 0) PostAppEvent(evCallHistoryChanged, 0, 0);
  // Asked for even when the download brought nothing, so that local rows still pending get their
  // send.
  Changed();
}

bool TSyncCallHistory::IsRecord(const QByteArray &text) const {
  return ReadCallHistoryText(text).has_value();
}

// True means the text was a call-history record, not that every line took effect: a failed
// statement returns -1, which counts as 0 rows, and the lines after it are still applied.
bool TSyncCallHistory::ApplyRecord(const TCustomShortMsgInfo &message) {
  if (!DatabaseOpen()) return false;
  const std::optional<QByteArray> text = ReadCallHistoryText(message.Text);
  if (!text) return false;
  for (const TCallHistoryLine &line : ParseCallHistoryLines(AnsiToWide1251(*text)))
    changedRows_ += std::max(0, ApplyLine(line));
  return true;
}

int TSyncCallHistory::ApplyLine(const TCallHistoryLine &line) {
  TADOSimpleBridge &database = *sync_->Database();
  switch (line.Kind) {
    case TCallHistoryLine::kAdd:
      // A call the table holds already stays as it is, whatever its state; one added is in
      // step, so it leaves nothing to send.
      return CountChangedRows(
          database,
          QStringLiteral("INSERT OR IGNORE INTO SIPCALLS (SC_ID, SC_ELID, SC_CATID, SC_OUT1, "
                         "SC_STATUS, SC_DATE, SC_DURATION, SC_NAME, SC_NUMBER, SC_NUMBER7, "
                         "SC_SYNCSTATE, SC_SENDSTATE) VALUES(?, ?, ?, ?, ?, ?, ?, '', ?, ?, 0, 0)"),
          {line.Id, line.ElementId, line.CatalogId, line.Out, line.Status, line.Date,
           line.Duration, line.Number, Number7(line.Number)});
    case TCallHistoryLine::kDel:
      // Removes the call in whatever state it is, even one added here and not yet sent; an id the
      // table does not hold counts 0 rows.
      return CountChangedRows(database, QStringLiteral("DELETE FROM SIPCALLS WHERE SC_ID=?"),
                              {line.Id});
    case TCallHistoryLine::kClearAll:
      // The other installation cleared what it held. A call of this one still waiting to be
      // sent never reached it, whatever the two clocks made of the ids: it stays and goes.
      return CountChangedRows(
          database,
          QStringLiteral("DELETE FROM SIPCALLS WHERE SC_ID<=? AND SC_SYNCSTATE<>?"),
          {line.Id, kCallAdded});
  }
  return 0;
}

TSyncCallHistory *GetSyncCallHistory() { return globalCallHistory; }
