/*
 * Builds the bound SELECT statements on MSGS for the history view and turns their results into
 * rows. The filter becomes a WHERE clause that the statements share, and values are appended in
 * the order in which their placeholders stand in the text, so the clause must be built before
 * later values are added. Paging goes by key and not by offset: a page starts at the sort values
 * of a given row, so rows stored or removed elsewhere in the meantime do not shift it.
 */
#include "messenger/UnitMsgHistoryQuery.h"

#include "core/base/UnitDbBridges.h"

#include <QStringList>

#include <algorithm>

namespace {

// Select reads these columns by position, so both must change together. Nulls become 0 or an empty
// text, as in the key expressions, so that a row read here compares equal to its own place in the
// order.
const QString kColumns = QStringLiteral(
    "SELECT MSG_SER_ID, MSG_NUM_ID, IFNULL(USER_ID,0), MSG_DIRECTION, IFNULL(MSG_DATE,0), "
    "IFNULL(MSG_CONTENT,'') FROM MSGS");

// The sort key ends in the primary key, so that rows of one date (or one user, one
// text) still have one place each and a page boundary neither repeats nor skips a row.
QStringList KeyExpressions(int sortColumn) {
  QStringList key;
  if (sortColumn == kFvmSortUser) key << QStringLiteral("IFNULL(USER_ID,0)");
  if (sortColumn == kFvmSortContent) key << QStringLiteral("IFNULL(MSG_CONTENT,'')");
  key << QStringLiteral("IFNULL(MSG_DATE,0)") << QStringLiteral("MSG_NUM_ID")
      << QStringLiteral("MSG_SER_ID");
  return key;
}

// The values must follow the order of KeyExpressions, as the two lists are compared item by item.
TSqlParams KeyValues(int sortColumn, const TMsgRow &row) {
  TSqlParams values;
  if (sortColumn == kFvmSortUser) values << row.UserId;
  if (sortColumn == kFvmSortContent) values << row.Content;
  values << row.Date << row.Number << row.ServerId;
  return values;
}

}  // namespace

void TMsgHistoryQuery::SetSort(int column, bool descending) {
  sortColumn_ = (column == kFvmSortUser || column == kFvmSortContent) ? column : kFvmSortDate;
  descending_ = descending;
}

QString TMsgHistoryQuery::WhereClause(TSqlParams &params, bool withUsers) const {
  QStringList conditions{QStringLiteral("MSG_DIRECTION<?")};
  params << kMsgDeletedHere;
  if (!filter_.SearchText.isEmpty()) {
    // The escape clause belongs to the escaping done by EscapeSqlLike; without it, wildcards in
    // the search text would not be matched literally.
    conditions << QStringLiteral("MSG_CONTENT LIKE ?") + QLatin1String(kSqlLikeEscapeClause);
    params << EscapeSqlLike(filter_.SearchText, true);
  }
  // DistinctUsers leaves this condition out, so the users it lists do not shrink to those already
  // chosen.
  if (withUsers && filter_.UserIds) {
    const auto &ids = *filter_.UserIds;
    if (ids.empty()) {
      // An organisation without users shows nothing, as user 0 has no rows.
      conditions << QStringLiteral("USER_ID=?");
      params << 0;
    } else {
      QStringList marks;
      // One placeholder per user: three ids give "USER_ID IN (?,?,?)".
      for (std::int32_t id : ids) {
        marks << QStringLiteral("?");
        params << id;
      }
      conditions << QStringLiteral("USER_ID IN (") + marks.join(u',') + u')';
    }
  }
  return QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

std::vector<TMsgRow> TMsgHistoryQuery::Select(const QString &sql, const TSqlParams &params) const {
  std::vector<TMsgRow> rows;
  TBridgeSelect select(database_);
  for (select.Open(sql, params); !select.Eof(); select.Next())
    rows.push_back({select.FieldAsInteger(0), select.FieldAsInteger(1), select.FieldAsInteger(2),
                    select.FieldAsInteger(3), select.FieldAsInteger(4), select.FieldAsString(5)});
  return rows;
}

std::vector<TMsgRow> TMsgHistoryQuery::FetchPage(const TMsgRow *after, bool backward,
                                                 int limit) const {
  TSqlParams params;
  QString sql = kColumns + WhereClause(params, true);
  const QStringList key = KeyExpressions(sortColumn_);
  // Reading backward walks the order the other way round and turns the page over after.
  const bool descending = descending_ != backward;
  if (after) {
    // Compares the whole key at once, the first differing item deciding. The comparison is strict,
    // so the given row itself is not repeated.
    sql += QStringLiteral(" AND (") + key.join(u',') + (descending ? ") < (" : ") > (");
    const TSqlParams values = KeyValues(sortColumn_, *after);
    sql += QStringList(values.size(), QStringLiteral("?")).join(u',') + u')';
    params << values;
  }
  // A direction applies to one ORDER BY term only, so the word is repeated after each; otherwise
  // the tie-breaking columns would run against the comparison above.
  const QString word = descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
  sql += QStringLiteral(" ORDER BY ") + key.join(word + QStringLiteral(", ")) + word +
         QStringLiteral(" LIMIT ?");
  params << std::max(limit, 0);
  std::vector<TMsgRow> rows = Select(sql, params);
  // With rows 1 to 10 ascending, reading 3 backward from 8 selects 7, 6, 5, the nearest ones, and
  // turns them into 5, 6, 7.
  if (backward) std::reverse(rows.begin(), rows.end());
  return rows;
}

std::optional<TMsgRow> TMsgHistoryQuery::FetchOne(std::int32_t serverId,
                                                  std::int32_t number) const {
  TSqlParams params;
  const QString sql =
      kColumns + WhereClause(params, true) + QStringLiteral(" AND MSG_SER_ID=? AND MSG_NUM_ID=?");
  params << serverId << number;
  std::vector<TMsgRow> rows = Select(sql, params);
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

// The date itself is included, so rows already seen at that second come again and the caller must
// sort them out with its mark. The order is by date whatever sort is set.
std::vector<TMsgRow> TMsgHistoryQuery::FetchSince(std::int32_t date) const {
  TSqlParams params;
  const QString sql = kColumns + WhereClause(params, true) +
                      QStringLiteral(" AND IFNULL(MSG_DATE,0)>=? ORDER BY MSG_DATE, MSG_NUM_ID, "
                                     "MSG_SER_ID");
  params << date;
  return Select(sql, params);
}

// Rows without a user are reported together as user 0.
std::vector<std::int32_t> TMsgHistoryQuery::DistinctUsers() const {
  TSqlParams params;
  const QString sql =
      QStringLiteral("SELECT DISTINCT IFNULL(USER_ID,0) FROM MSGS") + WhereClause(params, false);
  std::vector<std::int32_t> ids;
  TBridgeSelect select(database_);
  for (select.Open(sql, params); !select.Eof(); select.Next())
    ids.push_back(select.FieldAsInteger(0));
  return ids;
}
