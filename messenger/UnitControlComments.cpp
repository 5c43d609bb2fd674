/*
 * Stores comments on catalog elements in the COMMENTS table and exchanges them with the server as
 * text records through a TRecordSync. A local change marks its row CM_STATE=1, is noted in
 * pending_ and starts a send; CollectRecords then builds the batch from the marked rows, and
 * RecordAnswered clears the mark once the server has confirmed that text. ApplyRecord takes the
 * other direction and settles by date whether an arriving record or the local row wins.
 * CM_DELSERID and CM_DELNUMID name the server's current version of a row, so that a newer one can
 * replace it.
 */
#include "messenger/UnitControlComments.h"

#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitPhoneBookLinks.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/UnitErrorGuard.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"
#include "messenger/UnitSyncCallHistory.h"

#include <QDateTime>

#include <algorithm>

namespace {

// The first TControlComments constructed takes this place and clears it when destroyed; the free
// functions at the end work through it.
TControlComments *globalComments = nullptr;

// Leaves CM_DELSERID and CM_DELNUMID untouched, because the next send needs them to delete the
// server's older version.
const QString kUpdateLocalSql = QStringLiteral(
    "UPDATE COMMENTS SET CM_STATE=1, CM_SYSID=0, CM_DATEMOD=?, CM_CONTENT=? WHERE CM_SER_ID=? "
    "AND CM_NUM_ID=? AND CM_ELID=? AND CM_CATID=?");
const QString kInsertSql = QStringLiteral(
    "INSERT INTO COMMENTS (CM_SER_ID, CM_NUM_ID, CM_ELID, CM_CATID, CM_SYSID, CM_STATE, CM_DATE, "
    "CM_DATEMOD, CM_CONTENT, CM_DELSERID, CM_DELNUMID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// What a send job carries: the row's key and the text it sent.
struct TSentComment {
  TModCmInfo Info;
  // Kept as read from the row, before the conversion to 1251, so that RecordAnswered can compare
  // it with CM_CONTENT.
  QString Content;
};

// Counts from the epoch whatever the local time zone; ApplyRecord compares these values with the
// dates of server messages.
std::int32_t NowUtc() { return static_cast<std::int32_t>(QDateTime::currentSecsSinceEpoch()); }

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

TControlComments::TControlComments(QObject *owner)
    : QObject(owner),
      sync_(std::make_unique<TRecordSync>(
          TRecordStream{rtComments, QStringLiteral("comments"), QStringLiteral("comments"),
                        QStringLiteral("comment"), 0, true},
          static_cast<TRecordSyncPolicy &>(*this))),
      elementStore_(std::make_unique<TElementCommentLink>(*this)) {
  if (!globalComments) globalComments = this;
}

TControlComments::~TControlComments() {
  if (globalComments == this) globalComments = nullptr;
}

// The sync object holds the database, client and state; these accessors read them there, so no
// second copy has to be kept in step.
bool TControlComments::DatabaseOpen() const { return sync_->DatabaseOpen(); }

TADOSimpleBridge *TControlComments::Database() const { return sync_->Database(); }

TNembCClient *TControlComments::Client() const { return sync_->Client(); }

std::int32_t TControlComments::State() const { return sync_->State(); }

// Finds only the row whose serial, number and system ids are all 0. A closed database, a failed
// read and a missing row all give an empty string, so a caller cannot tell them from an empty
// comment.
QString TControlComments::GetComment(std::int32_t elementId, std::int32_t catalogId) const {
  if (!DatabaseOpen()) return {};
  TBridgeSelect row(*Database());
  const bool found = GuardedValue("TControlComments.GetComment", false, [&] {
    row.Open(QStringLiteral("SELECT CM_CONTENT FROM COMMENTS WHERE CM_SER_ID=0 AND CM_NUM_ID=0 "
                            "AND CM_SYSID=0 AND CM_ELID=? AND CM_CATID=?"),
             {elementId, catalogId});
    return !row.Eof();
  });
  return found ? row.FieldAsString(0) : QString();
}

// The four ids together are the key of a row and of its pending entry. Gives pending_.end() when
// there is none; the iterator is invalid once pending_ grows.
std::vector<TModCmInfo>::iterator TControlComments::FindPending(std::int32_t elementId,
                                                                std::int32_t catalogId,
                                                                std::int32_t serId,
                                                                std::int32_t numId) {
  return std::find_if(pending_.begin(), pending_.end(), [&](const TModCmInfo &info) {
    return info.ElementId == elementId && info.CatalogId == catalogId && info.SerId == serId &&
           info.NumId == numId;
  });
}

// A date of 0 means a change made now: text equal to the stored one ends the call without a send,
// otherwise the current time is used. A caller's own date skips that comparison and becomes the
// modification date. True also comes back when no database is open and nothing is stored.
bool TControlComments::SetComment(std::int32_t elementId, std::int32_t catalogId,
                                  const QString &text, std::int32_t date) {
  if (!DatabaseOpen()) return true;
  // The database keeps the text as the 1251 it travels as, so both sides compare alike.
  const QString content = AnsiToWide1251(WideToAnsi1251(text));
  if (date == 0) {
    if (GetComment(elementId, catalogId) == content) return true;
    date = NowUtc();
  }
  // The update is tried first, and exactly zero changed rows means there is no row yet. The new
  // row gets state 1 and zeros for the server's date and ids, since the server holds no version of
  // it.
  if (CountChangedRows(*Database(), kUpdateLocalSql, {date, content, 0, 0, elementId, catalogId}) ==
      0) {
    StoreRow(TCommentRecord{elementId, catalogId, 0, 0, 0, {}}, 1, 0, date, content, 0, 0);
  }
  // One entry per key: a repeated edit only moves its DateMod forward to the new date, which
  // ApplyRecord weighs against arriving records.
  auto it = FindPending(elementId, catalogId, 0, 0);
  if (it == pending_.end()) {
    pending_.push_back(TModCmInfo{elementId, catalogId, 0, 0, date});
  } else {
    it->DateMod = date;
  }
  // Comes last because CollectRecords gives up on an empty pending_ and reads the texts from the
  // table, so both must already hold the change.
  SendPending();
  return true;
}

// The values follow the column order of kInsertSql. The text comes from content; key.Text is not
// used.
void TControlComments::StoreRow(const TCommentRecord &key, std::int32_t state, std::int32_t date,
                                std::int32_t dateMod, const QString &content,
                                std::int32_t delSerId, std::int32_t delNumId) {
  Database()->Execute(kInsertSql, QStringLiteral("TControlComments.StoreRow"),
                     {key.SerId, key.NumId, key.ElementId, key.CatalogId, key.SysId, state, date,
                      dateMod, content, delSerId, delNumId});
}

// Setting the same database again returns at once and keeps pending_. For another one, pending_ is
// rebuilt from the rows with CM_STATE=1, so changes left unsent in an earlier run are still known.
void TControlComments::SetDatabase(TADOSimpleBridge *database) {
  if (database == Database()) return;
  sync_->SetDatabase(database);
  if (callHistory_) callHistory_->SetDatabase(database);
  pending_.clear();
  if (!DatabaseOpen()) return;
  const bool read = GuardBoundary("TControlComments.SetDatabase", [&] {
    TBridgeSelect rows(*database);
    for (rows.Open(QStringLiteral("SELECT CM_SER_ID, CM_NUM_ID, CM_ELID, CM_CATID, CM_DATEMOD "
                                  "FROM COMMENTS WHERE CM_STATE=1"));
         !rows.Eof(); rows.Next()) {
      pending_.push_back(TModCmInfo{rows.FieldAsInteger(2), rows.FieldAsInteger(3),
                                    rows.FieldAsInteger(0), rows.FieldAsInteger(1),
                                    rows.FieldAsInteger(4)});
    }
  });
  // A partly read list is not kept: the entries are dropped and the sync is left without a
  // database.
  if (!read) {
    pending_.clear();
    sync_->SetDatabase(nullptr);
  }
}

void TControlComments::SetClient(TNembCClient *client) {
  sync_->SetClient(client);
  if (callHistory_) callHistory_->SetClient(client);
}

// A call history attached late is given the current database and client here; later changes reach
// it through SetDatabase and SetClient.
void TControlComments::SetCallHistory(TSyncCallHistory *callHistory) {
  callHistory_ = callHistory;
  if (!callHistory) return;
  callHistory->SetDatabase(Database());
  callHistory->SetClient(Client());
}

void TControlComments::Fetch() {
  if (!Client()) return;
  sync_->Fetch();
  if (callHistory_) callHistory_->Fetch();
}

void TControlComments::Reset() {
  sync_->Reset();
  if (callHistory_) callHistory_->SetResetState();
}

void TControlComments::SendPending() { sync_->Send(); }

void TControlComments::CollectRecords(TRecordBatch &batch) {
  // pending_ only decides whether there is anything to do; the records themselves come from the
  // marked rows.
  if (pending_.empty()) return;
  TBridgeSelect rows(*Database());
  const bool read = GuardBoundary("TControlComments.SendPending", [&] {
    for (rows.Open(QStringLiteral("SELECT CM_SER_ID, CM_NUM_ID, CM_ELID, CM_CATID, CM_SYSID, "
                                  "CM_CONTENT, CM_DELSERID, CM_DELNUMID, CM_DATEMOD FROM COMMENTS "
                                  "WHERE CM_STATE=1"));
         !rows.Eof(); rows.Next()) {
      const TCommentRecord record{rows.FieldAsInteger(2), rows.FieldAsInteger(3),
                                  rows.FieldAsInteger(0), rows.FieldAsInteger(1),
                                  rows.FieldAsInteger(4), WideToAnsi1251(rows.FieldAsString(5))};
      // The attached TSentComment comes back as the answer's Data and tells RecordAnswered which
      // row and which text were sent.
      batch.Records.push_back(TOutgoingRecord{
          0, 0, BuildCommentRecord(record),
          std::make_shared<TSentComment>(
              TSentComment{TModCmInfo{record.ElementId, record.CatalogId, record.SerId,
                                      record.NumId, rows.FieldAsInteger(8)},
                           rows.FieldAsString(5)})});
      // The version the server holds goes once the new one is there.
      const std::int32_t delSerId = rows.FieldAsInteger(6);
      const std::int32_t delNumId = rows.FieldAsInteger(7);
      // Both ids 0 mean the server has no earlier version; one non-zero id is enough to ask for a
      // deletion.
      if (delSerId != 0 || delNumId != 0) batch.Deletions.emplace_back(delSerId, delNumId);
    }
  });
  // A half-read list sends nothing; the rows stay changed for a later attempt.
  if (!read) batch = TRecordBatch{};
}

void TControlComments::RecordAnswered(const TRecordAnswer &answer) {
  // A failed or refused send leaves its row changed and its entry pending.
  if (!answer.Confirmed || !answer.Data || !DatabaseOpen()) return;
  // The cast relies on CollectRecords having attached a TSentComment to the record.
  const auto *sentComment = static_cast<const TSentComment *>(answer.Data);
  const TModCmInfo *info = &sentComment->Info;
  // A change made here while the send travelled stays changed: only the version that was
  // sent is confirmed.
  const int confirmed = CountChangedRows(
      *Database(),
      QStringLiteral("UPDATE COMMENTS SET CM_STATE=0, CM_DATE=?, CM_DELSERID=?, CM_DELNUMID=? "
                     "WHERE CM_SER_ID=? AND CM_NUM_ID=? AND CM_ELID=? AND CM_CATID=? AND "
                     "CM_CONTENT=?"),
      {answer.Date, answer.ServerId, answer.Number, info->SerId, info->NumId, info->ElementId,
       info->CatalogId, sentComment->Content});
  // Say "A" was sent and stored as 5/12 while the user changed the row to "B". The update above
  // matches no row, so 5/12 is noted here, and CM_STATE=1 and the pending entry both remain. The
  // next batch then carries "B" and the deletion of 5/12.
  if (confirmed <= 0) {
    // The newer version must still delete the one the server now holds.
    Database()->Execute(QStringLiteral("UPDATE COMMENTS SET CM_DATE=?, CM_DELSERID=?, "
                                       "CM_DELNUMID=? WHERE CM_SER_ID=? AND CM_NUM_ID=? AND "
                                       "CM_ELID=? AND CM_CATID=?"),
                        QStringLiteral("TControlComments.CommentsSent"),
                        {answer.Date, answer.ServerId, answer.Number, info->SerId, info->NumId,
                         info->ElementId, info->CatalogId});
    return;
  }
  auto it = FindPending(info->ElementId, info->CatalogId, info->SerId, info->NumId);
  if (it != pending_.end()) pending_.erase(it);
}

bool TControlComments::IsRecord(const QByteArray &text) const {
  return ReadCommentRecord(text).has_value();
}

// False means that no database is open or that the text is not a comment record. A record that is
// recognised but ignored as known or outdated still gives true.
bool TControlComments::ApplyRecord(const TCustomShortMsgInfo &message) {
  if (!DatabaseOpen()) return false;
  const std::optional<TCommentRecord> record = ReadCommentRecord(message.Text);
  if (!record) return false;
  TADOSimpleBridge &database = *Database();
  // The row's own server record changes nothing, whether or not its key was kept (applied
  // again it would drop a local change made within that second), and neither does one older
  // than the version the row holds: the newest record on the server is the comment.
  if (database.SelectInteger(QStringLiteral("SELECT count(*) FROM COMMENTS WHERE CM_SER_ID=? "
                                            "AND CM_NUM_ID=? AND CM_ELID=? AND CM_CATID=? AND "
                                            "((CM_DELSERID=? AND CM_DELNUMID=?) OR "
                                            "(CM_STATE=0 AND CM_DATE>?))"),
                             0,
                             {record->SerId, record->NumId, record->ElementId, record->CatalogId,
                              message.ServerId, message.Number, message.Date}) > 0)
    return true;
  // The date test above covers rows in state 0; a changed row is judged here by its DateMod. With
  // a local change at 600, a message dated 500 is ignored, while one dated 600 or later removes
  // the entry and overwrites the local text.
  auto it = FindPending(record->ElementId, record->CatalogId, record->SerId, record->NumId);
  if (it != pending_.end()) {
    if (it->DateMod > message.Date) return true;  // the local change is newer and will be sent
    pending_.erase(it);
  }
  const QString content = AnsiToWide1251(record->Text);
  // Saves the message's ids as the server's current version, so the next local change will delete
  // it. If no row has this key, one is inserted already in state 0 and is therefore not sent back.
  if (CountChangedRows(database,
                       QStringLiteral("UPDATE COMMENTS SET CM_STATE=0, CM_DELSERID=?, "
                                      "CM_DELNUMID=?, CM_DATE=?, CM_SYSID=?, CM_CONTENT=? WHERE "
                                      "CM_SER_ID=? AND CM_NUM_ID=? AND CM_ELID=? AND CM_CATID=?"),
                       {message.ServerId, message.Number, message.Date, record->SysId, content,
                        record->SerId, record->NumId, record->ElementId, record->CatalogId}) == 0)
    StoreRow(*record, 0, message.Date, 0, content, message.ServerId, message.Number);
  return true;
}

TControlComments *GetControlComments() { return globalComments; }

QString GetElementComment(std::int32_t elementId, std::int32_t catalogId) {
  return globalComments ? globalComments->GetComment(elementId, catalogId) : QString();
}

// Without a TControlComments the text is dropped silently, just as reading then gives an empty
// string.
void SetElementComment(std::int32_t elementId, std::int32_t catalogId, const QString &text) {
  if (globalComments) globalComments->SetComment(elementId, catalogId, text);
}
