/*
 * Turns forum operations into parameterised SQL over three tables that identify a notice by its
 * server id and number. Row changes go through Count, which reduces a database error to zero rows,
 * so a failure and "nothing matched" look alike; LastError keeps the last recorded error and a
 * later success does not clear it. An edit is a sequence driven by the caller: InsertEditRecord
 * archives the old version, InsertNotice adds the new one, DeleteNotice drops the old row.
 * INCREMENT_ID ties a notice to its archived versions. On a new database EnsureTables must succeed
 * first.
 */
#include "forums/UnitForumStore.h"

#include "core/UnitLog.h"
#include "core/base/UnitDbBridges.h"

namespace {

// Run from top to bottom, so the tables must stay ahead of the indexes built on them. IF NOT
// EXISTS looks at the name alone: a column added here does not reach a table that already exists.
const char *const kTables[] = {
    "CREATE TABLE IF NOT EXISTS FORUM_MESGLIST (MSG_SERID INTEGER NOT NULL, MSG_NUMID INTEGER NOT "
    "NULL, MSG_DATE_BEG INTEGER, MSG_DATE_MOD INTEGER, MSG_TTL INTEGER, MSG_STATUS INTEGER, "
    "MSG_ERROR_STR VARCHAR(255), MSG_PRIORITY INTEGER, MSG_FLAG_NEW INTEGER, SENDER_ID INTEGER, "
    "PARENT_SERID INTEGER, PARENT_NUMID INTEGER, MSG_SEBJECT VARCHAR(255) NOT NULL, MSG_CONTENT "
    "TEXT, FORUM_ID INTEGER, ROOT_SERID INTEGER, ROOT_NUMID INTEGER, INCREMENT_ID INTEGER, "
    "CONSTRAINT FORUM_MESGLISTKEYS PRIMARY KEY (MSG_SERID, MSG_NUMID))",
    "CREATE TABLE IF NOT EXISTS FORUM_EDITEDMESG (INCREMENT_ID INTEGER NOT NULL, MSG_SERID "
    "INTEGER NOT NULL, MSG_NUMID INTEGER NOT NULL, MSG_NEWSERID INTEGER NOT NULL, MSG_NEWNUMID "
    "INTEGER NOT NULL, MSG_CURRSERID INTEGER, MSG_CURRNUMID INTEGER, SENDER_ID INTEGER, MSG_DATE "
    "INTEGER, MSG_SUBJ VARCHAR(255) NOT NULL, MSG_TEXT TEXT, CONSTRAINT FORUM_MESGLISTKEYS "
    "PRIMARY KEY (INCREMENT_ID, MSG_SERID, MSG_NUMID))",
    "CREATE TABLE IF NOT EXISTS FORUM_READ_I (FRI_SERID INTEGER NOT NULL, FRI_NUMID INTEGER NOT "
    "NULL, FRI_STATUS INTEGER, FRI_DATE INTEGER, CONSTRAINT FORUM_READ_IKEYS PRIMARY KEY "
    "(FRI_SERID, FRI_NUMID))",
    // The unread counts are taken per forum; an edit finds its chain by the arrival order.
    ("CREATE INDEX IF NOT EXISTS FORUM_MESGLIST_UNREAD_INDEX ON FORUM_MESGLIST (FORUM_ID, "
     "MSG_FLAG_NEW)"),
    "CREATE INDEX IF NOT EXISTS FORUM_MESGLIST_INCREMENT_INDEX ON FORUM_MESGLIST (INCREMENT_ID)",
    // A board opens in posting order: its keys come off this index without a sort.
    ("CREATE INDEX IF NOT EXISTS FORUM_MESGLIST_BOARD_INDEX ON FORUM_MESGLIST (FORUM_ID, "
     "MSG_DATE_BEG, MSG_NUMID)"),
};

}  // namespace

bool TForumStore::IsOpen() const {
  return TADOSimpleBridge::IsOpen(bridge_);
}

bool TForumStore::EnsureTables() {
  if (!IsOpen()) return false;
  for (const char *sql : kTables) {
    // The first failure ends the loop, since a later index may depend on the table that could not
    // be made.
    if (!bridge_->Execute(QString::fromLatin1(sql), QStringLiteral("TForumStore.EnsureTables"))) {
      lastError_ = bridge_->LastError();
      WriteLog(lastError_);
      return false;
    }
  }
  return true;
}

// Returns the number of rows the statement changed. The exception stops here, which lets callers
// test for > 0 without a try block of their own.
int TForumStore::Count(const QString &sql, const TSqlParams &params) {
  if (!IsOpen()) return 0;
  try {
    return bridge_->ExecuteCount(sql, params);
  } catch (const EDbError &error) {
    lastError_ = error.Message();
    return 0;
  }
}

bool TForumStore::InsertNotice(const TNoticeRow &row) {
  // A notice that starts a thread arrives with root 0:0. Stored as it is, 3:120 gets root 3:120,
  // so a search by root finds the opening notice together with its replies.
  const bool ownRoot = row.RootServerId == 0 && row.RootNumber == 0;
  // The status is written as live whatever row.Status holds. The primary key refuses a second
  // notice with the same server id and number, and the answer is then false.
  return Count(QStringLiteral(
                   "INSERT INTO FORUM_MESGLIST (MSG_SERID, MSG_NUMID, MSG_DATE_BEG, MSG_DATE_MOD, "
                   "MSG_TTL, MSG_STATUS, MSG_PRIORITY, MSG_FLAG_NEW, SENDER_ID, PARENT_SERID, "
                   "PARENT_NUMID, MSG_SEBJECT, MSG_CONTENT, FORUM_ID, ROOT_SERID, ROOT_NUMID, "
                   "INCREMENT_ID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {row.ServerId, row.Number, row.DateBegin, row.DateModified, row.Ttl, kNoticeLive,
                row.Priority, row.FlagNew, row.Sender, row.ParentServerId, row.ParentNumber,
                row.Subject, row.Content, row.ForumId, ownRoot ? row.ServerId : row.RootServerId,
                ownRoot ? row.Number : row.RootNumber, row.IncrementId}) > 0;
}

bool TForumStore::InsertEditRecord(std::int32_t chainId, std::int32_t serverId, std::int32_t number,
                                   std::int32_t newServerId, std::int32_t newNumber,
                                   std::int32_t sender, std::int32_t date, const QString &subject,
                                   const QString &body) {
  // The archive row comes first: if it cannot be written, the rest of the chain keeps pointing at
  // the version it had.
  if (Count(
          QStringLiteral("INSERT INTO FORUM_EDITEDMESG (INCREMENT_ID, MSG_SERID, MSG_NUMID, "
                         "MSG_NEWSERID, MSG_NEWNUMID, MSG_CURRSERID, MSG_CURRNUMID, SENDER_ID, "
                         "MSG_DATE, MSG_SUBJ, MSG_TEXT) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          {chainId, serverId, number, newServerId, newNumber, newServerId, newNumber, sender, date,
           subject, body}) <= 0)
    return false;
  // Moves the older rows of the chain along too. With 3:10 edited to 3:15 and that to 3:22, the
  // row of 3:10 keeps 3:15 as its direct successor but now has 3:22 as current.
  Count(QStringLiteral(
            "UPDATE FORUM_EDITEDMESG SET MSG_CURRSERID=?, MSG_CURRNUMID=? WHERE INCREMENT_ID=?"),
        {newServerId, newNumber, chainId});
  return true;
}

bool TForumStore::MarkNoticeDeleted(std::int32_t serverId, std::int32_t number, std::int32_t date) {
  // Only a live notice matches, so a repeated deletion answers false and leaves the first deletion
  // date. The subject is emptied rather than set to NULL because its column is NOT NULL.
  const bool marked =
      Count(QStringLiteral("UPDATE FORUM_MESGLIST SET MSG_FLAG_NEW=0, MSG_STATUS=?, "
                           "MSG_SEBJECT='', MSG_CONTENT='', MSG_DATE_MOD=? WHERE MSG_SERID=? AND "
                           "MSG_NUMID=? AND MSG_STATUS=?"),
            {kNoticeDeleted, date, serverId, number, kNoticeLive}) > 0;
  DeleteReadMark(serverId, number);
  return marked;
}

// Removes the row itself, unlike MarkNoticeDeleted, and leaves the archive alone: during an edit
// the old version has just been put there.
bool TForumStore::DeleteNotice(std::int32_t serverId, std::int32_t number) {
  const bool deleted =
      Count(QStringLiteral("DELETE FROM FORUM_MESGLIST WHERE MSG_SERID=? AND MSG_NUMID=?"),
            {serverId, number}) > 0;
  DeleteReadMark(serverId, number);
  return deleted;
}

// True means a mark was really waiting. The storage thread relies on this to store an arriving
// notice as read and to lower its count of pending marks.
bool TForumStore::DeleteReadMark(std::int32_t serverId, std::int32_t number) {
  return Count(QStringLiteral("DELETE FROM FORUM_READ_I WHERE FRI_SERID=? AND FRI_NUMID=?"),
               {serverId, number}) > 0;
}

// One mark fits per notice, whatever its status; a second insert fails on the primary key and the
// first mark stays.
bool TForumStore::InsertReadMark(std::int32_t serverId, std::int32_t number, std::int32_t status,
                                 std::int32_t date) {
  return Count(QStringLiteral("INSERT INTO FORUM_READ_I (FRI_SERID, FRI_NUMID, FRI_STATUS, "
                              "FRI_DATE) VALUES (?, ?, ?, ?)"),
               {serverId, number, status, date}) > 0;
}

int TForumStore::SetNoticeNewFlag(std::int32_t serverId, std::int32_t number, std::int32_t flag) {
  return Count(
      QStringLiteral("UPDATE FORUM_MESGLIST SET MSG_FLAG_NEW=? WHERE MSG_SERID=? AND MSG_NUMID=?"),
      {flag, serverId, number});
}

int TForumStore::CountThreadNotices(std::int32_t rootServerId, std::int32_t rootNumber) {
  // 0:0 stands for "no root given" and is not a thread. For a real root the count includes the
  // opening notice while it is live.
  if (!IsOpen() || (rootServerId == 0 && rootNumber == 0)) return 0;
  return bridge_->SelectInteger(QStringLiteral("SELECT COUNT(*) FROM FORUM_MESGLIST WHERE "
                                               "ROOT_SERID=? AND ROOT_NUMID=? AND MSG_STATUS=?"),
                                0, {rootServerId, rootNumber, kNoticeLive});
}

TNoticePoint TForumStore::CurrentVersion(TNoticePoint id) {
  if (!IsOpen()) return id;
  try {
    TBridgeSelect current(*bridge_);
    current.Open(QStringLiteral("SELECT MSG_CURRSERID, MSG_CURRNUMID FROM FORUM_EDITEDMESG WHERE "
                                "MSG_SERID=? AND MSG_NUMID=?"),
                 {id.ServerId, id.Number});
    // One lookup is enough, however long the chain, because InsertEditRecord keeps the current
    // version up to date in its older rows. The newest version has no archive row and comes back
    // as itself.
    if (current.Eof()) return id;
    return {current.FieldAsInteger(0), current.FieldAsInteger(1)};
  } catch (const EDbError &error) {
    lastError_ = error.Message();
    return id;
  }
}

std::pair<QString, QString> TForumStore::ReadNoticeText(std::int32_t serverId,
                                                        std::int32_t number) {
  TNoticeRow row;
  // A missing notice and one emptied by MarkNoticeDeleted both give two empty strings.
  if (!ReadNotice(serverId, number, row)) return {};
  return {row.Subject, row.Content};
}

// Deleted notices are returned as well, so a caller that cares must look at row.Status.
bool TForumStore::ReadNotice(std::int32_t serverId, std::int32_t number, TNoticeRow &row) {
  if (!IsOpen()) return false;
  try {
    TBridgeSelect rows(*bridge_);
    rows.Open(QStringLiteral("SELECT MSG_SERID, MSG_NUMID, MSG_DATE_BEG, MSG_DATE_MOD, MSG_TTL, "
                             "MSG_STATUS, MSG_PRIORITY, MSG_FLAG_NEW, SENDER_ID, PARENT_SERID, "
                             "PARENT_NUMID, MSG_SEBJECT, MSG_CONTENT, FORUM_ID, ROOT_SERID, "
                             "ROOT_NUMID, INCREMENT_ID FROM FORUM_MESGLIST WHERE MSG_SERID=? AND "
                             "MSG_NUMID=?"),
              {serverId, number});
    if (rows.Eof()) return false;
    // The indexes follow the column order of the SELECT above; change the two together. When no
    // row is found, the caller's row is left untouched.
    row.ServerId = rows.FieldAsInteger(0);
    row.Number = rows.FieldAsInteger(1);
    row.DateBegin = rows.FieldAsInteger(2);
    row.DateModified = rows.FieldAsInteger(3);
    row.Ttl = rows.FieldAsInteger(4);
    row.Status = rows.FieldAsInteger(5);
    row.Priority = rows.FieldAsInteger(6);
    row.FlagNew = rows.FieldAsInteger(7);
    row.Sender = rows.FieldAsInteger(8);
    row.ParentServerId = rows.FieldAsInteger(9);
    row.ParentNumber = rows.FieldAsInteger(10);
    row.Subject = rows.FieldAsString(11);
    row.Content = rows.FieldAsString(12);
    row.ForumId = rows.FieldAsInteger(13);
    row.RootServerId = rows.FieldAsInteger(14);
    row.RootNumber = rows.FieldAsInteger(15);
    row.IncrementId = rows.FieldAsInteger(16);
    return true;
  } catch (const EDbError &error) {
    lastError_ = error.Message();
    return false;
  }
}

std::int32_t TForumStore::GetLastNoticeDate(std::int32_t forumId) {
  if (!IsOpen()) return 0;
  // MAX over no rows is NULL, which COALESCE turns into 0. Deleted notices do not count.
  return bridge_->SelectInteger(
      QStringLiteral(
          "SELECT COALESCE(MAX(MSG_DATE_BEG), 0) FROM FORUM_MESGLIST WHERE FORUM_ID=? AND "
          "MSG_STATUS=?"),
      0, {forumId, kNoticeLive});
}

// The storage thread numbers new notices upwards from this value. Deleted but kept rows count too,
// so their numbers are not given out again while they exist.
std::int32_t TForumStore::GetMaxIncrementId() {
  if (!IsOpen()) return 0;
  return bridge_->SelectInteger(
      QStringLiteral("SELECT COALESCE(MAX(INCREMENT_ID), 0) FROM FORUM_MESGLIST"), 0);
}

int TForumStore::ReadMarkCount() {
  if (!IsOpen()) return 0;
  return bridge_->SelectInteger(QStringLiteral("SELECT COUNT(*) FROM FORUM_READ_I"), 0);
}

int TForumStore::DeleteBefore(const QString &where, const TSqlParams &params) {
  if (!IsOpen()) return 0;
  // The marks and the archived versions of the notices go with them, all or nothing.
  TBridgeBatch batch(*bridge_);
  // Marks and archived versions are found through the notices they belong to, so the notices must
  // be deleted last. The condition is spliced into the SQL text and occurs once per statement,
  // which is why the same params fit all three; pass values through params, not in the text.
  Count(QStringLiteral("DELETE FROM FORUM_READ_I WHERE EXISTS (SELECT 1 FROM FORUM_MESGLIST "
                       "WHERE MSG_SERID=FRI_SERID AND MSG_NUMID=FRI_NUMID AND ") +
            where + u')',
        params);
  // Archive rows left behind could join a stranger's chain: once the highest notices are gone,
  // GetMaxIncrementId falls and their numbers are used again. Number 0 marks a notice without a
  // chain.
  Count(QStringLiteral("DELETE FROM FORUM_EDITEDMESG WHERE INCREMENT_ID IN (SELECT INCREMENT_ID "
                       "FROM FORUM_MESGLIST WHERE INCREMENT_ID<>0 AND ") +
            where + u')',
        params);
  return Count(QStringLiteral("DELETE FROM FORUM_MESGLIST WHERE ") + where, params);
}

int TForumStore::DeleteForumNoticesBefore(std::int32_t forumId, std::int32_t time) {
  // The comparison is strict, so a notice posted exactly at the given time stays. An edited notice
  // keeps its first posting date and ages from that.
  return DeleteBefore(QStringLiteral("FORUM_ID=? AND MSG_DATE_BEG<?"), {forumId, time});
}

int TForumStore::DeleteNoticesBefore(std::int32_t time) {
  // 0 means that no cutoff is set and everything is kept.
  if (time == 0) return 0;
  // A mark received for a notice that never came by then will not find it any more.
  Count(QStringLiteral("DELETE FROM FORUM_READ_I WHERE FRI_STATUS=? AND FRI_DATE<?"),
        {kReadMarkReceived, time});
  // The result counts notices only, not the marks or archived versions removed with them.
  const int rows = DeleteBefore(QStringLiteral("MSG_DATE_BEG<?"), {time});
  if (rows > 0) WriteLog(QStringLiteral("Уничтожили %1 устаревших объявлений").arg(rows));
  return rows;
}
