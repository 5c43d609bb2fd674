// The record-sync engine and the per-stream sync tables it keeps (SYSTEMDB's last dates,
// SYNCHISTORY's keys, UNKNOWNMSGS for what is refused).
#include "messenger/UnitRecordSync.h"

#include "connection/UnitClientContainer.h"
#include "connection/UnitConnectionJobs.h"
#include "connection/UnitNembCClient.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/base/UnitDbBridges.h"
#include "messenger/UnitUnknownMsgStore.h"

#include <QTimer>

#include <algorithm>

// Failures end here as -1, so a caller can tell a failed statement from one that matched no row.
int CountChangedRows(TADOSimpleBridge &database, const QString &sql, const TSqlParams &params) {
  try {
    return database.ExecuteCount(sql, params);
  } catch (const EDbError &error) {
    WriteLog(QStringLiteral("История пользователя: ") + error.Message());
    return -1;
  }
}

std::int32_t ReadSysDate(std::int32_t id, TADOSimpleBridge *database) {
  if (!TADOSimpleBridge::IsOpen(database)) return 0;
  return database->SelectInteger(QStringLiteral("SELECT SYS_Date FROM SYSTEMDB WHERE SYS_ID=?"),
                                 0, {id});
}

void WriteSysDate(std::int32_t id, std::int32_t date, TADOSimpleBridge *database) {
  if (!TADOSimpleBridge::IsOpen(database)) return;
  // Only exactly 0 changed rows means that the stream has no row yet. A failed UPDATE gives -1 and
  // must not lead to the INSERT.
  if (CountChangedRows(*database, QStringLiteral("UPDATE SYSTEMDB SET SYS_Date=? WHERE SYS_ID=?"),
                       {date, id}) == 0)
    database->Execute(QStringLiteral("INSERT INTO SYSTEMDB VALUES(?, 0, ?, NULL)"),
                      QStringLiteral("WriteSysDate"), {id, date});
}

void RaiseSysDate(std::int32_t id, std::int32_t newest, TADOSimpleBridge *database) {
  // A download without dated records passes 0, which is never above the stored date. With 500
  // stored, 480 changes nothing and 520 is written.
  if (newest > ReadSysDate(id, database)) WriteSysDate(id, newest, database);
}

bool KeepRefusedRecord(TADOSimpleBridge *database, const TCustomShortMsgInfo &message,
                       std::int32_t streamTypeWord, bool readable, std::int32_t ownUserId) {
  // Both conditions are needed to let a record through: an unreadable one is kept aside even when
  // the user himself sent it.
  if (readable && IsOwnDataSender(message.Sender, ownUserId)) return false;
  // The copy is filed under the stream's type word, whatever type the message itself carries; the
  // caller's message stays untouched.
  TCustomShortMsgInfo kept = message;
  kept.TypeWord = streamTypeWord;
  StoreUnknownMessage(database, kept);
  return true;
}

bool TRecordSyncPolicy::IsRecord(const QByteArray &) const { return true; }

// The parameter is moved into stream_ first, so the body must read stream_ and not the emptied
// parameter.
TRecordSync::TRecordSync(TRecordStream stream, TRecordSyncPolicy &policy, QObject *owner)
    : QObject(owner), stream_(std::move(stream)), policy_(policy), sendTimer_(new QTimer(this)) {
  sendTimer_->setSingleShot(true);
  sendTimer_->setInterval(stream_.SendDelayMs);
  connect(sendTimer_, &QTimer::timeout, this, [this] {
    GuardBoundary("TRecordSync.SendTimer", [this] { SendTimerFired(); }, this);
  });
}

TRecordSync::~TRecordSync() = default;

bool TRecordSync::DatabaseOpen() const { return TADOSimpleBridge::IsOpen(database_); }

void TRecordSync::SetClient(TNembCClient *client) { client_ = client; }

TNembCClient *TRecordSync::Client() const { return client_.data(); }

// ---- download ----------------------------------------------------------------------------

std::int32_t TRecordSync::StartDate() const {
  // The policy's date counts only while it is the later one: with nothing stored and an earlier
  // start of 1000, the download starts from 1000.
  return std::max(ReadSysDate(stream_.TypeWord, database_), policy_.EarlierStart());
}

void TRecordSync::Fetch() {
  if (!client_) {
    state_ = kMustFetch;
    return;
  }
  // Set before the request goes out, so it cannot overwrite the state that an answer sets. Send()
  // refuses to work until kInStep comes back.
  state_ = kFetching;
  // The answer may arrive after the engine is destroyed; the guarded pointer is null then and the
  // answer is dropped.
  QPointer<TRecordSync> self(this);
  // The answer is applied on the GUI thread, where the sends use the same tables.
  const bool queued = client_->GetHistoryByTime(
      stream_.TypeWord, std::max<std::int32_t>(1, StartDate()), stream_.FetchJobName, {}, 0,
      [self](std::unique_ptr<TCustomShortMsgJob> &job) {
        if (self) self->Downloaded(job);
      });
  if (!queued) state_ = kMustFetch;
}

void TRecordSync::Downloaded(std::unique_ptr<TCustomShortMsgJob> &job) {
  // A failed download changes neither dates nor keys, so the next Fetch() asks from the same
  // start.
  if (job->Failed()) {
    state_ = kMustFetch;
    return;
  }
  const std::int32_t own = client_ ? client_->UserId() : kDemoUserId;
  std::vector<std::unique_ptr<TCustomShortMsgInfo>> records;
  job->ExtractInfos(records);
  std::int32_t newest = 0;
  policy_.BeginDownload();
  for (const auto &message : records) {
    // A record without text is passed over entirely: it gets no key and does not raise the newest
    // date.
    if (message->Text.isEmpty()) continue;
    // Taken before the record is judged, so seen and refused records count too. Dates 100, 130 and
    // 120 give 130.
    newest = std::max(newest, message->Date);
    GuardBoundary("TRecordSync.Downloaded", [&] { Take(*message, own); });
  }
  // Whatever happens to the date, the policy's bracket closes.
  GuardBoundary("TRecordSync.MoveStart", [&] { MoveStart(newest); });
  // Must come before EndDownload(): a policy that sends from there would otherwise be turned away
  // by the state check in Send().
  state_ = kInStep;
  policy_.EndDownload();
}

void TRecordSync::Take(const TCustomShortMsgInfo &message, std::int32_t ownUserId) {
  // With the database closed the record is dropped, but MoveStart() leaves the date alone as well,
  // so a later download can bring it again.
  if (!DatabaseOpen() || Seen(message.ServerId, message.Number)) return;
  // Only the user's own installations (and the service) may change his data; what anybody
  // else sends is kept aside, and like every record it comes only once.
  if (KeepRefusedRecord(database_, message, stream_.TypeWord, policy_.IsRecord(message.Text),
                        ownUserId)) {
    Keep(message.ServerId, message.Number, message.Text, message.Date, false);
    return;
  }
  // The policy may keep its own SYNCHISTORY row for the record; the engine's comes after
  // and leaves that one as it is.
  if (policy_.ApplyRecord(message))
    Keep(message.ServerId, message.Number, message.Text, message.Date, false);
}

// Reads database_ unchecked; Take() makes sure that it is open before asking.
bool TRecordSync::Seen(std::int32_t serverId, std::int32_t number) const {
  // Keys are the server's, one per record whatever its stream.
  return database_->SelectInteger(
             QStringLiteral("SELECT count(*) FROM SYNCHISTORY WHERE SH_SER_ID=? AND SH_NUM_ID=?"),
             0, {serverId, number}) > 0;
}

void TRecordSync::Keep(std::int32_t serverId, std::int32_t number, const QByteArray &text,
                       std::int32_t date, bool own) {
  // The fourth byte of the text, read as unsigned so that 0xFF is stored as 255 and not -1. A text
  // of three bytes or fewer gives 0.
  const int kind = text.size() > 3 ? int(static_cast<std::uint8_t>(text.at(3))) : 0;
  // The type word is split into its low byte and the rest: 0x0203 is stored as base type 3 and
  // type 2. MoveStart() selects rows by the same split, so the two must change together.
  CountChangedRows(*database_,
                   QStringLiteral("INSERT OR IGNORE INTO SYNCHISTORY (SH_SER_ID, SH_NUM_ID, "
                                  "SH_LOCID, SH_MSGBASETYPE, SH_MSGTYPE, SH_QTTYPE, SH_DATE, "
                                  "SH_OWN, SH_TAG) VALUES (?, ?, 0, ?, ?, ?, ?, ?, 0)"),
                   {serverId, number, stream_.TypeWord & 0xFF, stream_.TypeWord >> 8, kind, date,
                    own ? 1 : 0});
}

void TRecordSync::MoveStart(std::int32_t newest) {
  if (!DatabaseOpen()) return;
  // Raised before the old keys are dropped, because StartDate() below reads the stored date back.
  RaiseSysDate(stream_.TypeWord, newest, database_);
  if (!stream_.DropsOldKeys) return;
  // No download asks for anything older than its start again.
  CountChangedRows(*database_,
                   QStringLiteral("DELETE FROM SYNCHISTORY WHERE SH_MSGBASETYPE=? AND "
                                  "SH_MSGTYPE=? AND SH_DATE<?"),
                   {stream_.TypeWord & 0xFF, stream_.TypeWord >> 8, StartDate()});
}

// ---- send --------------------------------------------------------------------------------

void TRecordSync::Changed() {
  ++changeCount_;
  // Starting a running timer restarts it, so a burst of changes ends in one send.
  if (stream_.SendDelayMs > 0)
    sendTimer_->start();
  else
    Send();
}

void TRecordSync::SendIfChanged() {
  // The count is cleared only by a send that passes its checks, so changes made offline or during
  // a download are still waiting here.
  if (changeCount_ > 0) Send();
}

void TRecordSync::SendTimerFired() {
  sendTimer_->stop();
  // A timeout can arrive inside a send only if an event loop runs there; it is then put off by
  // another interval rather than lost.
  if (sendDepth_ == 0)
    Send();
  else
    sendTimer_->start();
}

void TRecordSync::Send() {
  if (sendDepth_ > 0 || !client_ || !client_->IsOnline() || state_ != kInStep || !DatabaseOpen())
    return;
  sendTimer_->stop();
  // Cleared before the policy collects, so a change reported during collecting counts towards the
  // next send.
  changeCount_ = 0;
  ++sendDepth_;
  // Lowers the depth on each way out, the early return for an empty batch included; a depth left
  // above 0 would block all later sends.
  const TScopeExit leave([this] { --sendDepth_; });
  TRecordBatch batch;
  policy_.CollectRecords(batch);
  // Deletions alone do not travel: they only accompany the records that replace them.
  if (batch.Records.empty()) return;
  const std::int32_t own = client_->UserId();
  QPointer<TRecordSync> self(this);
  auto group = std::make_unique<TGroupOfJobs>([self](TIdJob *job) {
    if (self) self->Answered(job);
  });
  // One record that fails must not hold back the others.
  group->StopAtFirstFailure = false;
  group->Description = stream_.SendJobName;
  for (const TOutgoingRecord &record : batch.Records) {
    auto job = std::make_unique<TSNembJob>(record.WordA, record.Option, own, stream_.TypeWord,
                                           record.Body, 0);
    job->Description = stream_.RecordJobName;
    // The job shares the data with the batch, so it is still alive for the refused answers below,
    // after the group has been freed.
    job->Data = record.Data;
    group->AddJob(std::move(job));
  }
  if (!batch.Deletions.empty()) {
    auto deletion = std::make_unique<TDelHistoryJob>();
    deletion->Description = stream_.RecordJobName;
    for (const auto &[serverId, number] : batch.Deletions) deletion->AddItem(serverId, number);
    group->AddJob(std::move(deletion));
  }
  // A refused group is freed by the client.
  if (client_->AddJob(std::move(group))) return;
  // These answers come from within Send(), with the depth still raised, so a policy that calls
  // Send() here gets nothing sent.
  for (const TOutgoingRecord &record : batch.Records) {
    TRecordAnswer answer;
    answer.Refused = true;
    answer.Data = record.Data.get();
    policy_.RecordAnswered(answer);
  }
}

void TRecordSync::Answered(TIdJob *job) {
  auto *group = dynamic_cast<TGroupOfJobs *>(job);
  if (!group) return;
  for (int i = 0; i < group->GetCount(); ++i) {
    auto *sent = dynamic_cast<TSNembJob *>(group->GetJob(i));
    // Jobs of another type in the group have no record to report to the policy.
    if (!sent) continue;
    GuardBoundary("TRecordSync.Answered", [&] {
      TRecordAnswer answer;
      answer.Confirmed = !sent->Failed();
      answer.ServerId = sent->ServerId;
      answer.Number = sent->Number;
      answer.Date = sent->Date;
      answer.Data = sent->Data.get();
      // The policy goes first: a SYNCHISTORY row that it writes for this key is left as it is by
      // the INSERT OR IGNORE in Keep().
      policy_.RecordAnswered(answer);
      // The own record comes back with a later download and must change nothing then.
      if (answer.Confirmed && DatabaseOpen())
        Keep(sent->ServerId, sent->Number, sent->Text, sent->Date, true);
    });
  }
  GuardBoundary("TRecordSync.SendAnswered", [&] { policy_.SendAnswered(); });
}
