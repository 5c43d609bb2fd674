#include "messenger/UnitSyncCallHistory.h"

#include "connection/UnitClientContainer.h"
#include "connection/UnitNembCClient.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"
#include "messenger/UnitControlComments.h"

#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace {

TSyncCallHistory *globalCallHistory = nullptr;

// The last seven characters before the extension: what the phone matches callers by.
QString Number7(const QString &number) {
  const qsizetype hash = number.indexOf(u'#');
  return (hash < 0 ? number : number.left(hash)).right(7);
}

const QString kReleaseSql = QStringLiteral(
    "UPDATE SIPCALLS SET SC_SENDSTATE=? WHERE SC_SYNCSTATE>0 AND SC_SENDSTATE=?");

}  // namespace

TSyncCallHistory::TSyncCallHistory(QObject *owner)
    : QObject(owner), sendTimer_(new QTimer(this)), streamTypeWord_(rtCallHistory) {
  sendTimer_->setInterval(kSendDelayMs);
  sendTimer_->setSingleShot(true);
  connect(sendTimer_, &QTimer::timeout, this, [this] {
    GuardBoundary("TSyncCallHistory.SendTimer", [this] { SendTimerFired(); }, this);
  });
  if (!globalCallHistory) globalCallHistory = this;
}

TSyncCallHistory::~TSyncCallHistory() {
  if (globalCallHistory == this) globalCallHistory = nullptr;
}

bool TSyncCallHistory::DatabaseOpen() const { return TADOSimpleBridge::IsOpen(database_); }

void TSyncCallHistory::Changed() {
  ++changeCount_;
  sendTimer_->start();
}

void TSyncCallHistory::SendIfChanged() {
  if (changeCount_ > 0) Send();
}

void TSyncCallHistory::SendTimerFired() {
  sendTimer_->stop();
  if (sendDepth_ == 0) {
    Send();
  } else {
    sendTimer_->start();
  }
}

void TSyncCallHistory::SetDatabase(TADOSimpleBridge *database) {
  if (database == database_) return;
  database_ = database;
  lastDate_ = 0;
  if (!DatabaseOpen()) return;
  // Rows a previous run claimed for a send that never completed go with the next one.
  database_->Execute(
      QStringLiteral("UPDATE SIPCALLS SET SC_SENDSTATE=0 WHERE SC_SYNCSTATE>0 AND SC_SENDSTATE>0"),
      QStringLiteral("TSyncCallHistory.SetDatabase"));
  lastDate_ = static_cast<std::uint32_t>(ReadSysDate(streamTypeWord_, database_));
}

void TSyncCallHistory::SetClient(TNembCClient *client) { client_ = client; }

void TSyncCallHistory::Fetch() {
  if (!client_) return;
  state_ = kFetching;
  QPointer<TSyncCallHistory> self(this);
  // From the newest second known, not the one after: another installation's record stored
  // within that second may not be here yet. Calls already held are skipped by their id.
  const auto start = std::max<std::int32_t>(1, static_cast<std::int32_t>(lastDate_));
  // The answer is applied on the GUI thread, where the sends use the same table.
  const bool queued = client_->GetHistoryByTime(
      streamTypeWord_, start, QStringLiteral("callhis"), {}, 0,
      [self](std::unique_ptr<TCustomShortMsgJob> &job) {
        if (self) self->ApplyFetched(job);
      });
  if (!queued) state_ = kMustFetch;
}

void TSyncCallHistory::ReleaseRows(std::int32_t stamp) {
  if (DatabaseOpen())
    database_->Execute(kReleaseSql, QStringLiteral("TSyncCallHistory.ReleaseRows"), {0, stamp});
}

void TSyncCallHistory::Send() {
  if (sendDepth_ > 0 || !client_ || !client_->IsOnline() || state_ != kInStep || !DatabaseOpen())
    return;
  sendTimer_->stop();
  changeCount_ = 0;
  ++sendDepth_;
  TScopeExit leave([this] { --sendDepth_; });
  // Stamps only grow, so that two sends within one tick never share their rows.
  std::int32_t stamp = static_cast<std::int32_t>(JobTickCount() & 0x7FFFFFFF);
  if (stamp <= lastStamp_) stamp = lastStamp_ + 1;
  lastStamp_ = stamp;
  if (CountChangedRows(*database_, kReleaseSql, {stamp, 0}) <= 0) return;
  QStringList lines;
  std::int32_t clearId = 0;
  const bool read = GuardBoundary("TSyncCallHistory.Send", [&] {
    TBridgeSelect rows(*database_);
    for (rows.Open(QStringLiteral("SELECT SC_ID, SC_ELID, SC_CATID, SC_OUT1, SC_STATUS, SC_DATE, "
                                  "SC_DURATION, SC_NUMBER, SC_SYNCSTATE FROM SIPCALLS WHERE "
                                  "SC_SENDSTATE=? ORDER BY rowid"),
                   {stamp});
         !rows.Eof(); rows.Next()) {
      TCallHistoryLine line;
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
          clearId = std::max(clearId, line.Id);
          break;
        default:
          break;
      }
    }
  });
  if (read && clearId > 0) {
    TCallHistoryLine clearAll;
    clearAll.Kind = TCallHistoryLine::kClearAll;
    clearAll.Id = clearId;
    lines << FormatCallHistoryLine(clearAll);
  }
  if (!read || lines.isEmpty()) {
    ReleaseRows(stamp);
    return;
  }
  QPointer<TSyncCallHistory> self(this);
  auto job = std::make_unique<TSNembJob>(
      0, 0, client_->UserId(), streamTypeWord_,
      BuildCallHistoryText(WideToAnsi1251(lines.join(QStringLiteral("\r\n")))), 0,
      [self](TIdJob *sent) {
        if (self) self->Sent(sent);
      });
  job->Description = QStringLiteral("callhis");
  job->Tag = stamp;
  if (!client_->AddJob(std::move(job))) ReleaseRows(stamp);
}

void TSyncCallHistory::Sent(TIdJob *job) {
  const std::int32_t stamp = job->Tag;
  if (job->Failed()) {
    ReleaseRows(stamp);
    Changed();
    return;
  }
  if (!DatabaseOpen()) return;
  const QString context = QStringLiteral("TSyncCallHistory.Sent");
  database_->Execute(
      QStringLiteral("DELETE FROM SIPCALLS WHERE SC_SYNCSTATE=3 AND SC_SENDSTATE=?"), context,
      {stamp});
  database_->Execute(
      QStringLiteral("DELETE FROM SIPCALLS WHERE SC_SYNCSTATE=2 AND SC_SENDSTATE=?"), context,
      {stamp});
  database_->Execute(QStringLiteral("UPDATE SIPCALLS SET SC_SENDSTATE=0, SC_SYNCSTATE=0 WHERE "
                                    "SC_SYNCSTATE=1 AND SC_SENDSTATE=?"),
                     context, {stamp});
  // The own message's date is no download's start: records the other installations stored
  // before it while this one did not download would be skipped for good. The own message
  // comes back with the next download and changes nothing.
}

void TSyncCallHistory::MoveLastDate(std::uint32_t date) {
  if (date <= lastDate_) return;
  lastDate_ = date;
  WriteSysDate(streamTypeWord_, static_cast<std::int32_t>(date), database_);
}

void TSyncCallHistory::ApplyFetched(std::unique_ptr<TCustomShortMsgJob> &job) {
  if (job->Failed()) {
    state_ = kMustFetch;
    return;
  }
  const std::int32_t own = client_ ? client_->UserId() : kDemoUserId;
  std::vector<std::unique_ptr<TCustomShortMsgInfo>> records;
  job->ExtractInfos(records);
  int changedRows = 0;
  std::uint32_t newest = 0;
  for (const auto &message : records) {
    if (message->Text.isEmpty()) continue;
    GuardBoundary("TSyncCallHistory.ApplyFetched",
                  [&] { changedRows += ApplyRecord(*message, own); });
    newest = std::max(newest, static_cast<std::uint32_t>(message->Date));
  }
  MoveLastDate(newest);
  // The list is told by what changed, not by the date: a record of the newest second held
  // changes the table without moving it, and the held ones that come again change nothing.
  if (changedRows > 0) PostAppEvent(evCallHistoryChanged, 0, 0);
  state_ = kInStep;
  Changed();
}

int TSyncCallHistory::ApplyRecord(const TCustomShortMsgInfo &message, std::int32_t ownUserId) {
  if (!DatabaseOpen()) return 0;
  const std::optional<QByteArray> text = ReadCallHistoryText(message.Text);
  // Only the user's own installations (or the service) may change his call list.
  if (KeepRefusedRecord(database_, message, streamTypeWord_, text.has_value(), ownUserId))
    return 0;
  int changed = 0;
  for (const TCallHistoryLine &line : ParseCallHistoryLines(AnsiToWide1251(*text)))
    changed += std::max(0, ApplyLine(line));
  return changed;
}

int TSyncCallHistory::ApplyLine(const TCallHistoryLine &line) {
  switch (line.Kind) {
    case TCallHistoryLine::kAdd:
      // A call the table holds already stays as it is, whatever its state; one added is in
      // step, so a message that comes again changes nothing and leaves nothing to send.
      return CountChangedRows(
          *database_,
          QStringLiteral("INSERT OR IGNORE INTO SIPCALLS (SC_ID, SC_ELID, SC_CATID, SC_OUT1, "
                         "SC_STATUS, SC_DATE, SC_DURATION, SC_NAME, SC_NUMBER, SC_NUMBER7, "
                         "SC_SYNCSTATE, SC_SENDSTATE) VALUES(?, ?, ?, ?, ?, ?, ?, '', ?, ?, 0, 0)"),
          {line.Id, line.ElementId, line.CatalogId, line.Out, line.Status, line.Date,
           line.Duration, line.Number, Number7(line.Number)});
    case TCallHistoryLine::kDel:
      return CountChangedRows(*database_, QStringLiteral("DELETE FROM SIPCALLS WHERE SC_ID=?"),
                              {line.Id});
    case TCallHistoryLine::kClearAll:
      return CountChangedRows(*database_, QStringLiteral("DELETE FROM SIPCALLS WHERE SC_ID<=?"),
                              {line.Id});
  }
  return 0;
}

TSyncCallHistory *GetSyncCallHistory() { return globalCallHistory; }
