/*
 * Keeps one user's trading requests in an SQLite table and runs the statements that store, change,
 * count, age out and read them. A request is addressed by its server id and number, and its
 * columns are known by position, so the enum, the name list and the inserted values must agree in
 * order. Open comes first: it attaches the message-number store to this connection and sets up
 * locking. Most methods turn a database exception into 0, false or an empty result, so their
 * callers can't tell a failure from finding nothing.
 */
#include "terminal/UnitTerminalBridge.h"

#include <QStringList>

#include "core/UnitCatalogShortMsgStore.h"
#include "terminal/UnitBaseRequest.h"

namespace {

const QString kDeleteContext = QStringLiteral("Не удалось удалить заявку");
const QString kUpdateFieldContext = QStringLiteral("Не удалось изменить заметку заявки");

// Builds one mark per column, 19 at present, and names no columns. The values therefore bind
// purely by position in the table.
QString InsertStatement() {
  QStringList marks;
  for (int i = 0; i < rcColumnCount; ++i) marks << QStringLiteral("?");
  return QStringLiteral("INSERT INTO REQUESTS VALUES(") + marks.join(QStringLiteral(", ")) + u')';
}

}  // namespace

// The order must follow TRequestColumn. The list also decides which names UpdateField and
// SelectField may put into SQL text.
const QStringList &RequestColumnNames() {
  static const QStringList names{
      QStringLiteral("RQ_SERID"),     QStringLiteral("RQ_NUMID"),
      QStringLiteral("RQ_SENDERID"),  QStringLiteral("RQ_OPERATION"),
      QStringLiteral("RQ_AUTOCALCULATE"), QStringLiteral("RQ_RESERVED"),
      QStringLiteral("RQ_TOOLID"),    QStringLiteral("RQ_TAGSSTR"),
      QStringLiteral("RQ_DATE_BEG"),  QStringLiteral("RQ_REGION"),
      QStringLiteral("RQ_TTL"),       QStringLiteral("RQ_STATUS"),
      QStringLiteral("RQ_ERROR_STR"), QStringLiteral("RQ_PRICE"),
      QStringLiteral("RQ_PRICE_IN_VALUTE"), QStringLiteral("RQ_TARSK_VOLUME"),
      QStringLiteral("RQ_COMMENT"),   QStringLiteral("RQ_NOTE"),
      QStringLiteral("RQ_CONTENT"),
  };
  return names;
}

TTerminalBridge::TTerminalBridge(const QString &fileName)
    : TADOSimpleBridge(fileName), msgsIds_(std::make_unique<TMsgsIDStorage>()) {
  SetOneThread(true);
}

TTerminalBridge::~TTerminalBridge() {
  msgsIds_.reset();
}

// The store is attached even when the inherited open failed, while the log and the lock timeout
// are set only on an open file. The timeout, 10000 ms, belongs to the connection, so each bridge
// on the file has to set its own.
bool TTerminalBridge::Open() {
  const bool opened = TADOSimpleBridge::Open();
  // Attached anew, so that a file made before INFOMSG existed gets it.
  msgsIds_->SetBridge(nullptr);
  msgsIds_->SetBridge(this);
  if (opened) {
    UseWriteAheadLog(*this);
    // The loader's pass and the window's writes take turns at the file's one write lock.
    Execute(QStringLiteral("PRAGMA busy_timeout=10000"), QString());
  }
  return opened;
}

// The match is exact and case-sensitive: "RQ_NOTE" passes, "rq_note" does not.
bool TTerminalBridge::IsRequestColumn(const QString &column) const {
  return RequestColumnNames().contains(column);
}

bool TTerminalBridge::DeleteRequest(const TBaseRequest &request) {
  return Execute(QStringLiteral("DELETE FROM REQUESTS WHERE RQ_SERID=? AND RQ_NUMID=?"),
                 kDeleteContext, {request.ServerId, request.Number});
}

// Writes one mark per status, so three statuses give "IN (?, ?, ?)". An empty list returns 0
// without touching the database.
std::int32_t TTerminalBridge::GetLastTime(const std::vector<std::int32_t> &statuses) {
  if (statuses.empty()) return 0;
  QStringList marks;
  TSqlParams params;
  for (const std::int32_t status : statuses) {
    marks << QStringLiteral("?");
    params << status;
  }
  return SelectInteger(QStringLiteral("SELECT MAX(RQ_DATE_BEG) AS LASTTIME FROM REQUESTS "
                                      "WHERE RQ_STATUS IN (") +
                           marks.join(QStringLiteral(", ")) + u')',
                       0, params);
}

int TTerminalBridge::MarkExpired(std::int64_t now, std::int32_t oldStatus, std::int32_t newStatus) {
  try {
    // The comparison is strict: a request entered at 1000 with a lifetime of 600 is still current
    // at 1600 and expires at 1601. The values follow the marks, so the new status comes first and
    // the old one last.
    return ExecuteCount(QStringLiteral("UPDATE REQUESTS SET RQ_STATUS=? "
                                       "WHERE (RQ_DATE_BEG+RQ_TTL) < ? AND RQ_STATUS=?"),
                        {newStatus, qint64(now), oldStatus});
  } catch (const EDbError &) {
    return 0;
  }
}

int TTerminalBridge::DeleteOldRequests(std::int64_t cutOff) {
  try {
    return ExecuteCount(
        QStringLiteral("DELETE FROM REQUESTS WHERE RQ_STATUS=? AND RQ_DATE_BEG < ?"),
        {rsDeleted, qint64(cutOff)});
  } catch (const EDbError &) {
    return 0;
  }
}

int TTerminalBridge::DeleteRequestsWithStatus(std::int32_t status) {
  try {
    return ExecuteCount(QStringLiteral("DELETE FROM REQUESTS WHERE RQ_STATUS=?"), {status});
  } catch (const EDbError &) {
    return 0;
  }
}

bool TTerminalBridge::UpdateField(const TBaseRequest &request, const QString &value,
                                  const QString &column) {
  // The column names a statement's identifier: only the table's own columns pass.
  if (!IsRequestColumn(column)) {
    SetLastError(kUpdateFieldContext + QStringLiteral(" Error нет столбца ") + column);
    return false;
  }
  // An identifier can't be bound as a parameter, so the column name is pasted in after the check
  // above, while the value and the identity are bound.
  return Execute(QStringLiteral("UPDATE REQUESTS SET %1=? WHERE RQ_SERID=? AND RQ_NUMID=?")
                     .arg(column),
                 kUpdateFieldContext, {value, request.ServerId, request.Number});
}

// The new status is read from the request itself, so the caller sets it there before calling.
bool TTerminalBridge::UpdateStatus(const TBaseRequest &request) {
  try {
    return ExecuteCount(
               QStringLiteral("UPDATE REQUESTS SET RQ_STATUS=? WHERE RQ_SERID=? AND RQ_NUMID=?"),
               {request.Status(), request.ServerId, request.Number}) > 0;
  } catch (const EDbError &) {
    return false;
  }
}

bool TTerminalBridge::SelectField(std::int32_t serverId, std::int32_t number, QString &text,
                                  const QString &column) {
  if (!IsRequestColumn(column)) return false;
  try {
    TBridgeSelect select(*this);
    select.Open(QStringLiteral("SELECT %1 FROM REQUESTS WHERE RQ_SERID=? AND RQ_NUMID=?").arg(column),
                {serverId, number});
    if (select.Eof()) return false;
    // Text is assigned only once a row is found, which keeps the caller's value on the failure
    // paths above.
    text = select.FieldAsString(0);
    return true;
  } catch (const EDbError &) {
    return false;
  }
}

// The result of SelectField is dropped: a missing row, a failed read and empty content all come
// back as an empty string.
QString TTerminalBridge::GetContent(std::int32_t serverId, std::int32_t number) {
  QString content;
  SelectField(serverId, number, content, QStringLiteral("RQ_CONTENT"));
  return content;
}

int TTerminalBridge::CountRequests() {
  return SelectInteger(QStringLiteral("SELECT COUNT(*) AS TOTALCOUNT FROM REQUESTS"), 0);
}

bool TTerminalBridge::StoreRequest(const TBaseRequest &request) {
  static const QString insert = InsertStatement();
  TSqlParams values;
  // The request must supply exactly one value per column, in TRequestColumn order, because the
  // statement names no columns.
  request.GetInsertValues(values);
  try {
    return ExecuteCount(insert, values) > 0;
  } catch (const EDbError &) {
    return false;
  }
}

// The callback receives the live cursor, not a copy, and Next moves it on, so it must take what it
// needs before returning. Rows handed over before an error are not taken back.
bool TTerminalBridge::ReadRequests(const std::function<bool(const TBridgeSelect &row)> &each) {
  try {
    TBridgeSelect select(*this);
    select.Open(QStringLiteral("SELECT * FROM REQUESTS"));
    for (; !select.Eof(); select.Next())
      if (!each(select)) break;
    return true;
  } catch (const EDbError &e) {
    SetLastError(QStringLiteral("Не удалось прочитать заявки Error ") + e.Message());
    return false;
  }
}

// An entry time equal to since is not counted.
int TTerminalBridge::CountRequestsSince(std::int32_t status, std::int64_t since) {
  return SelectInteger(
      QStringLiteral("SELECT COUNT(*) FROM REQUESTS WHERE RQ_STATUS=? AND RQ_DATE_BEG>?"), 0,
      {status, qint64(since)});
}

std::vector<std::pair<std::int32_t, int>> TTerminalBridge::CountSendersSince(std::int32_t status,
                                                                            std::int64_t since) {
  std::vector<std::pair<std::int32_t, int>> senders;
  try {
    TBridgeSelect select(*this);
    select.Open(QStringLiteral("SELECT * FROM (SELECT RQ_SENDERID, Count(RQ_SENDERID) AS gCount "
                               "FROM REQUESTS WHERE RQ_STATUS=? AND RQ_DATE_BEG>? "
                               "GROUP BY RQ_SENDERID) ORDER BY gCount DESC"),
                {status, qint64(since)});
    for (; !select.Eof(); select.Next())
      senders.emplace_back(select.FieldAsInteger(0), select.FieldAsInteger(1));
  } catch (const EDbError &) {
    // Drops the senders gathered before the error, so the caller gets a complete list or an empty
    // one.
    senders.clear();
  }
  return senders;
}
