#include "messenger/UnitControlComments.h"

#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitPhoneBookLinks.h"
#include "catalogs/UnitCatalogThread.h"
#include "connection/UnitClientContainer.h"
#include "connection/UnitConnectionJobs.h"
#include "connection/UnitNembCClient.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"
#include "messenger/UnitSyncCallHistory.h"
#include "messenger/UnitUnknownMsgStore.h"

#include <QDateTime>

#include <algorithm>

namespace {

TControlComments *globalComments = nullptr;

const QString kUpdateLocalSql = QStringLiteral(
    "UPDATE COMMENTS SET CM_STATE=1, CM_SYSID=0, CM_DATEMOD=?, CM_CONTENT=? WHERE CM_SER_ID=? "
    "AND CM_NUM_ID=? AND CM_ELID=? AND CM_CATID=?");
const QString kInsertSql = QStringLiteral(
    "INSERT INTO COMMENTS (CM_SER_ID, CM_NUM_ID, CM_ELID, CM_CATID, CM_SYSID, CM_STATE, CM_DATE, "
    "CM_DATEMOD, CM_CONTENT, CM_DELSERID, CM_DELNUMID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// What a send job carries: the row's key and the text it sent.
struct TSentComment {
  TModCmInfo Info;
  QString Content;
};

std::int32_t NowUtc() { return static_cast<std::int32_t>(QDateTime::currentSecsSinceEpoch()); }

// The directory's comment panels reach the global instance through the phone book's link.
// The comments as the directory's windows read and write them.
class TElementCommentLink : public TElementCommentStore {
 public:
  explicit TElementCommentLink(TControlComments &comments) : comments_(comments) {}
  QString GetElementComment(const TBaseElement &element) override {
    return comments_.GetComment(element.ID(), element.GetCatalogID());
  }
  void SetElementComment(const TBaseElement &element, const QString &text) override {
    comments_.SetComment(element.ID(), element.GetCatalogID(), text);
  }

 private:
  TControlComments &comments_;
};

}  // namespace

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
  if (CountChangedRows(*database, QStringLiteral("UPDATE SYSTEMDB SET SYS_Date=? WHERE SYS_ID=?"),
                       {date, id}) == 0)
    database->Execute(QStringLiteral("INSERT INTO SYSTEMDB VALUES(?, 0, ?, NULL)"),
                      QStringLiteral("WriteSysDate"), {id, date});
}

bool KeepRefusedRecord(TADOSimpleBridge *database, const TCustomShortMsgInfo &message,
                       std::int32_t streamTypeWord, bool readable, std::int32_t ownUserId) {
  if (readable && IsOwnDataSender(message.Sender, ownUserId)) return false;
  TCustomShortMsgInfo kept = message;
  kept.TypeWord = streamTypeWord;
  StoreUnknownMessage(database, kept);
  return true;
}

TControlComments::TControlComments(QObject *owner)
    : QObject(owner), elementStore_(std::make_unique<TElementCommentLink>(*this)) {
  if (!globalComments) globalComments = this;
}

TControlComments::~TControlComments() {
  if (globalComments == this) globalComments = nullptr;
}

bool TControlComments::DatabaseOpen() const { return TADOSimpleBridge::IsOpen(database_); }

QString TControlComments::GetComment(std::int32_t elementId, std::int32_t catalogId) const {
  if (!DatabaseOpen()) return {};
  TBridgeSelect row(*database_);
  const bool found = GuardedValue("TControlComments.GetComment", false, [&] {
    row.Open(QStringLiteral("SELECT CM_CONTENT FROM COMMENTS WHERE CM_SER_ID=0 AND CM_NUM_ID=0 "
                            "AND CM_SYSID=0 AND CM_ELID=? AND CM_CATID=?"),
             {elementId, catalogId});
    return !row.Eof();
  });
  return found ? row.FieldAsString(0) : QString();
}

std::vector<TModCmInfo>::iterator TControlComments::FindPending(std::int32_t elementId,
                                                                std::int32_t catalogId,
                                                                std::int32_t serId,
                                                                std::int32_t numId) {
  return std::find_if(pending_.begin(), pending_.end(), [&](const TModCmInfo &info) {
    return info.ElementId == elementId && info.CatalogId == catalogId && info.SerId == serId &&
           info.NumId == numId;
  });
}

bool TControlComments::SetComment(std::int32_t elementId, std::int32_t catalogId,
                                  const QString &text, std::int32_t date) {
  if (!DatabaseOpen()) return true;
  // The database keeps the text as the 1251 it travels as, so both sides compare alike.
  const QString content = AnsiToWide1251(WideToAnsi1251(text));
  if (date == 0) {
    if (GetComment(elementId, catalogId) == content) return true;
    date = NowUtc();
  }
  if (CountChangedRows(*database_, kUpdateLocalSql, {date, content, 0, 0, elementId, catalogId}) ==
      0) {
    StoreRow(TCommentRecord{elementId, catalogId, 0, 0, 0, {}}, 1, 0, date, content, 0, 0);
  }
  auto it = FindPending(elementId, catalogId, 0, 0);
  if (it == pending_.end()) {
    pending_.push_back(TModCmInfo{elementId, catalogId, 0, 0, date});
  } else {
    it->DateMod = date;
  }
  SendPending();
  return true;
}

void TControlComments::StoreRow(const TCommentRecord &key, std::int32_t state, std::int32_t date,
                                std::int32_t dateMod, const QString &content,
                                std::int32_t delSerId, std::int32_t delNumId) {
  database_->Execute(kInsertSql, QStringLiteral("TControlComments.StoreRow"),
                     {key.SerId, key.NumId, key.ElementId, key.CatalogId, key.SysId, state, date,
                      dateMod, content, delSerId, delNumId});
}

void TControlComments::SetDatabase(TADOSimpleBridge *database) {
  if (database == database_) return;
  database_ = database;
  if (callHistory_) callHistory_->SetDatabase(database);
  pending_.clear();
  if (!DatabaseOpen()) return;
  const bool read = GuardBoundary("TControlComments.SetDatabase", [&] {
    TBridgeSelect rows(*database_);
    for (rows.Open(QStringLiteral("SELECT CM_SER_ID, CM_NUM_ID, CM_ELID, CM_CATID, CM_DATEMOD "
                                  "FROM COMMENTS WHERE CM_STATE=1"));
         !rows.Eof(); rows.Next()) {
      pending_.push_back(TModCmInfo{rows.FieldAsInteger(2), rows.FieldAsInteger(3),
                                    rows.FieldAsInteger(0), rows.FieldAsInteger(1),
                                    rows.FieldAsInteger(4)});
    }
  });
  if (!read) {
    pending_.clear();
    database_ = nullptr;
  }
}

void TControlComments::SetClient(TNembCClient *client) {
  client_ = client;
  if (callHistory_) callHistory_->SetClient(client);
}

void TControlComments::SetCallHistory(TSyncCallHistory *callHistory) {
  callHistory_ = callHistory;
  if (!callHistory) return;
  callHistory->SetDatabase(database_);
  callHistory->SetClient(client_);
}

void TControlComments::Fetch() {
  if (!client_) return;
  state_ = kFetching;
  // From the newest second downloaded, not the one after: another installation's comment
  // stored within that second may not be here yet. Not from the rows' dates: those of own
  // sends say nothing of what the others stored before them while this one did not
  // download. What is held already is skipped by its key.
  const std::int32_t start = std::max<std::int32_t>(1, ReadSysDate(streamTypeWord_, database_));
  QPointer<TControlComments> self(this);
  const bool queued = client_->GetHistoryByTime(
      streamTypeWord_, start, QStringLiteral("comments"), {}, 0,
      [self](std::unique_ptr<TCustomShortMsgJob> &job) {
        if (self) self->CommentsFetched(job);
      });
  if (!queued) state_ = kMustFetch;
  if (callHistory_) callHistory_->Fetch();
}

void TControlComments::Reset() {
  state_ = kMustFetch;
  if (callHistory_) callHistory_->SetResetState();
}

void TControlComments::SendPending() {
  if (sendDepth_ > 0 || !client_ || !client_->IsOnline() || state_ != kInStep ||
      pending_.empty() || !DatabaseOpen())
    return;
  ++sendDepth_;
  TScopeExit leave([this] { --sendDepth_; });
  const std::int32_t own = client_->UserId();
  QPointer<TControlComments> self(this);
  auto group = std::make_unique<TGroupOfJobs>([self](TIdJob *job) {
    if (self) self->CommentsSent(job);
  });
  // A failed send must not keep the rest of the comments from the server.
  group->StopAtFirstFailure = false;
  group->Description = QStringLiteral("comments");
  auto deletion = std::make_unique<TDelHistoryJob>();
  deletion->Description = QStringLiteral("comment");
  TBridgeSelect rows(*database_);
  const bool read = GuardBoundary("TControlComments.SendPending", [&] {
    for (rows.Open(QStringLiteral("SELECT CM_SER_ID, CM_NUM_ID, CM_ELID, CM_CATID, CM_SYSID, "
                                  "CM_CONTENT, CM_DELSERID, CM_DELNUMID, CM_DATEMOD FROM COMMENTS "
                                  "WHERE CM_STATE=1"));
         !rows.Eof(); rows.Next()) {
      const TCommentRecord record{rows.FieldAsInteger(2), rows.FieldAsInteger(3),
                                  rows.FieldAsInteger(0), rows.FieldAsInteger(1),
                                  rows.FieldAsInteger(4), WideToAnsi1251(rows.FieldAsString(5))};
      auto job = std::make_unique<TSNembJob>(0, 0, own, streamTypeWord_,
                                             BuildCommentRecord(record), 0);
      job->Description = QStringLiteral("comment");
      job->Data = std::make_shared<TSentComment>(
          TSentComment{TModCmInfo{record.ElementId, record.CatalogId, record.SerId, record.NumId,
                                  rows.FieldAsInteger(8)},
                       rows.FieldAsString(5)});
      group->AddJob(std::move(job));
      const std::int32_t delSerId = rows.FieldAsInteger(6);
      const std::int32_t delNumId = rows.FieldAsInteger(7);
      if (delSerId != 0 || delNumId != 0) deletion->AddItem(delSerId, delNumId);
    }
  });
  if (!read || group->GetCount() == 0) return;
  if (deletion->Count() > 0) group->AddJob(std::move(deletion));
  // A refused group is freed by the client; the rows stay changed for a later attempt.
  client_->AddJob(std::move(group));
}

void TControlComments::CommentsSent(TIdJob *job) {
  auto *group = dynamic_cast<TGroupOfJobs *>(job);
  if (!group || !DatabaseOpen()) return;
  for (int i = 0; i < group->GetCount(); ++i) {
    auto *sent = dynamic_cast<TSNembJob *>(group->GetJob(i));
    if (!sent || sent->Failed() || !sent->Data) continue;
    const auto *sentComment = static_cast<const TSentComment *>(sent->Data.get());
    const TModCmInfo *info = &sentComment->Info;
    // A change made here while the send travelled stays changed: only the version that
    // was sent is confirmed.
    const int confirmed = CountChangedRows(
        *database_,
        QStringLiteral("UPDATE COMMENTS SET CM_STATE=0, CM_DATE=?, CM_DELSERID=?, CM_DELNUMID=? "
                       "WHERE CM_SER_ID=? AND CM_NUM_ID=? AND CM_ELID=? AND CM_CATID=? AND "
                       "CM_CONTENT=?"),
        {sent->Date, sent->ServerId, sent->Number, info->SerId, info->NumId, info->ElementId,
         info->CatalogId, sentComment->Content});
    if (confirmed <= 0) {
      // The newer version must still delete the one the server now holds.
      database_->Execute(QStringLiteral("UPDATE COMMENTS SET CM_DATE=?, CM_DELSERID=?, "
                                        "CM_DELNUMID=? WHERE CM_SER_ID=? AND CM_NUM_ID=? AND "
                                        "CM_ELID=? AND CM_CATID=?"),
                         QStringLiteral("TControlComments.CommentsSent"),
                         {sent->Date, sent->ServerId, sent->Number, info->SerId, info->NumId,
                          info->ElementId, info->CatalogId});
      continue;
    }
    auto it = FindPending(info->ElementId, info->CatalogId, info->SerId, info->NumId);
    if (it != pending_.end()) pending_.erase(it);
  }
}

void TControlComments::CommentsFetched(std::unique_ptr<TCustomShortMsgJob> &job) {
  if (job->Failed()) {
    state_ = kMustFetch;
    return;
  }
  const std::int32_t own = client_ ? client_->UserId() : kDemoUserId;
  std::vector<std::unique_ptr<TCustomShortMsgInfo>> records;
  job->ExtractInfos(records);
  std::int32_t newest = 0;
  for (const auto &message : records) {
    if (message->Text.isEmpty()) continue;
    GuardBoundary("TControlComments.CommentsFetched", [&] { ApplyMessage(*message, own); });
    newest = std::max(newest, message->Date);
  }
  if (newest > ReadSysDate(streamTypeWord_, database_))
    WriteSysDate(streamTypeWord_, newest, database_);
  state_ = kInStep;
  SendPending();
}

void TControlComments::ApplyMessage(const TCustomShortMsgInfo &message, std::int32_t ownUserId) {
  if (!DatabaseOpen()) return;
  const std::optional<TCommentRecord> record = ReadCommentRecord(message.Text);
  // A record from anybody else must not change the user's comments: it is kept unapplied.
  if (KeepRefusedRecord(database_, message, streamTypeWord_, record.has_value(), ownUserId))
    return;
  // The newest second downloaded comes again with every fetch, and so do own records sent
  // since. The row's own server record is skipped: applied again it would drop a local
  // change made within that second.
  if (database_->SelectInteger(QStringLiteral("SELECT count(*) FROM COMMENTS WHERE CM_SER_ID=? "
                                              "AND CM_NUM_ID=? AND CM_ELID=? AND CM_CATID=? AND "
                                              "CM_DELSERID=? AND CM_DELNUMID=?"),
                               0,
                               {record->SerId, record->NumId, record->ElementId,
                                record->CatalogId, message.ServerId, message.Number}) > 0)
    return;
  auto it = FindPending(record->ElementId, record->CatalogId, record->SerId, record->NumId);
  if (it != pending_.end()) {
    if (it->DateMod > message.Date) return;  // the local change is newer and will be sent
    pending_.erase(it);
  }
  const QString content = AnsiToWide1251(record->Text);
  if (CountChangedRows(*database_,
                       QStringLiteral("UPDATE COMMENTS SET CM_STATE=0, CM_DELSERID=?, "
                                      "CM_DELNUMID=?, CM_DATE=?, CM_SYSID=?, CM_CONTENT=? WHERE "
                                      "CM_SER_ID=? AND CM_NUM_ID=? AND CM_ELID=? AND CM_CATID=?"),
                       {message.ServerId, message.Number, message.Date, record->SysId, content,
                        record->SerId, record->NumId, record->ElementId, record->CatalogId}) == 0)
    StoreRow(*record, 0, message.Date, 0, content, message.ServerId, message.Number);
}

TControlComments *GetControlComments() { return globalComments; }

QString GetElementComment(std::int32_t elementId, std::int32_t catalogId) {
  return globalComments ? globalComments->GetComment(elementId, catalogId) : QString();
}

void SetElementComment(std::int32_t elementId, std::int32_t catalogId, const QString &text) {
  if (globalComments) globalComments->SetComment(elementId, catalogId, text);
}
