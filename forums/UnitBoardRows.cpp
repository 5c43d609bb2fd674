/*
 * Builds one parameterised SELECT from the board's filters and serves its result as a table model.
 * Reload reads only the notice keys into keys_, which fixes the row order; Record fills loaded_
 * through Load the first time a row's fields are asked for. AddNewRows reuses the statement with
 * an increment bound to pick up later rows, and ApplyDeletions flags or removes rows in place.
 * keys_ and loaded_ have to change together, inside the begin and end calls that Qt views rely on.
 */
#include "forums/UnitBoardRows.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogUsers.h"
#include "core/base/Exception.h"
#include "forums/UnitForumStore.h"

#include <QDateTime>

namespace {

struct TColumnInfo {
  const char *Header;
  const char *Hint;
};
// Indexed by the kFvbCol constants, so the entries keep their numeric order:
// kColumns[kFvbColAuthor] is the fifth. The texts are UTF-8, hence fromUtf8 in headerData.
const TColumnInfo kColumns[kFvbColumnCount] = {
    {"", "Важность объявления"},
    {"*", "Сокращенный статус объявления"},
    {"Время", "Время внесения объявления"},
    {"Дата", "Дата внесения объявления"},
    {"Сотрудник", "Сотрудник"},
    {"Организация", "Организация участника, написавшего объявление"},
    {"Объявление", "Текст объявления"},
};

// Load reads these by position, 0 to 12; a column inserted in the middle shifts the indexes after
// it.
const QString kRowColumns = QStringLiteral(
    "MSG_SERID, MSG_NUMID, ROOT_SERID, ROOT_NUMID, PARENT_SERID, PARENT_NUMID, MSG_DATE_BEG, "
    "SENDER_ID, MSG_PRIORITY, MSG_FLAG_NEW, MSG_STATUS, MSG_SEBJECT, MSG_CONTENT");

QDateTime LocalTime(std::int32_t date) { return QDateTime::fromSecsSinceEpoch(date).toLocalTime(); }

}  // namespace

QString TBoardSql::Statement(const QString &columns) const {
  return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM FORUM_MESGLIST WHERE ") +
         Conditions + QStringLiteral(" ORDER BY ") + Order;
}

// A condition with question marks pushes its values in the same step, because parameters are bound
// by position. omit leaves out one filter while the rest still apply.
TBoardSql BuildBoardQuery(const TBoardFilters &f, std::int32_t lowestIncrement, TBoardOmit omit) {
  TBoardSql sql;
  const QString dir = f.NewestFirst ? QStringLiteral("DESC") : QStringLiteral("ASC");
  // One arg call replaces each %1, so the tie-breakers run in the same direction as the main key.
  // Columns without a case of their own, such as the organization, fall back to date order.
  switch (f.SortColumn) {
    case kFvbColImportance:
      sql.Order = QStringLiteral("MSG_PRIORITY %1, MSG_DATE_BEG %1, MSG_NUMID %1").arg(dir);
      break;
    case kFvbColAuthor:
      sql.Order = QStringLiteral("SENDER_ID %1, MSG_DATE_BEG %1, MSG_NUMID %1").arg(dir);
      break;
    case kFvbColNotice:
      sql.Order = QStringLiteral("MSG_SEBJECT %1, MSG_CONTENT %1").arg(dir);
      break;
    default:
      sql.Order = QStringLiteral("MSG_DATE_BEG %1, MSG_NUMID %1").arg(dir);
      break;
  }
  QStringList where{QStringLiteral("FORUM_ID=?")};
  sql.Params.push_back(f.ForumId);
  if (f.Thread && omit != TBoardOmit::Thread) {
    where << QStringLiteral("ROOT_SERID=? AND ROOT_NUMID=?");
    sql.Params.push_back(f.Thread->ServerId);
    sql.Params.push_back(f.Thread->Number);
  }
  if (!f.ShowDeleted && omit != TBoardOmit::Deleted) {
    where << QStringLiteral("MSG_STATUS=?");
    sql.Params.push_back(kNoticeLive);
  }
  // With 0 there is no bound: after a reload of an empty table AddNewRows reads all matches and
  // leaves it to FindRow to drop known ones.
  if (lowestIncrement > 0) {
    where << QStringLiteral("INCREMENT_ID>?");
    sql.Params.push_back(lowestIncrement);
  }
  if (f.SearchOn && !f.Search.isEmpty() && omit != TBoardOmit::Search) {
    const QString escape = QString::fromLatin1(kSqlLikeEscapeClause);
    where << QStringLiteral("(MSG_SEBJECT LIKE ?%1 OR MSG_CONTENT LIKE ?%1)").arg(escape);
    const QString pattern = EscapeSqlLike(f.Search, true);
    sql.Params.push_back(pattern);
    sql.Params.push_back(pattern);
  }
  if (f.AuthorOn && omit != TBoardOmit::Author) {
    if (f.AuthorIds.size() <= 1) {
      where << QStringLiteral("SENDER_ID=?");
      // An author without users binds 0 as the sender, so the filter stays in force instead of
      // falling away and showing the whole forum.
      sql.Params.push_back(f.AuthorIds.empty() ? 0 : f.AuthorIds.front());
    } else {
      // One mark per id: three ids give SENDER_ID IN (?,?,?).
      QStringList marks;
      for (const std::int32_t id : f.AuthorIds) {
        marks << QStringLiteral("?");
        sql.Params.push_back(id);
      }
      where << QStringLiteral("SENDER_ID IN (%1)").arg(marks.join(u','));
    }
  }
  sql.Conditions = where.join(QStringLiteral(" AND "));
  return sql;
}

TBoardRowsModel::TBoardRowsModel(QObject *parent) : QAbstractTableModel(parent) {}

TBoardRowsModel::~TBoardRowsModel() = default;

void TBoardRowsModel::SetDatabase(TADOSimpleBridge *database) {
  database_ = database;
  Clear();
}

void TBoardRowsModel::Clear() {
  beginResetModel();
  keys_.clear();
  loaded_.clear();
  // The pointer belongs to the users catalog, so it is not carried over to the next set of rows.
  lastAuthor_ = nullptr;
  endResetModel();
}

int TBoardRowsModel::Reload(const TBoardFilters &filters) {
  beginResetModel();
  filters_ = filters;
  keys_.clear();
  loaded_.clear();
  lastAuthor_ = nullptr;
  lastError_.clear();
  int result = -1;
  if (TADOSimpleBridge::IsOpen(database_)) {
    try {
      // Taken before the keys: a notice stored between the two statements then lies above the mark
      // and comes up again in AddNewRows, where FindRow skips it. In the other order it would be
      // missed.
      maxIncrement_ = database_->SelectInteger(
          QStringLiteral("SELECT COALESCE(MAX(INCREMENT_ID), 0) FROM FORUM_MESGLIST"), 0);
      const TBoardSql sql = BuildBoardQuery(filters_);
      TBridgeSelect rows(*database_);
      for (rows.Open(sql.Statement(QStringLiteral("MSG_SERID, MSG_NUMID")), sql.Params); !rows.Eof();
           rows.Next())
        keys_.push_back({rows.FieldAsInteger(0), rows.FieldAsInteger(1)});
      result = int(keys_.size());
    } catch (const EDbError &error) {
      lastError_ = error.Message();
      // A failure inside the loop may have left some keys; a partial list is not shown.
      keys_.clear();
    }
  } else {
    lastError_ = QStringLiteral("база данных не открыта");
  }
  endResetModel();
  return result;
}

int TBoardRowsModel::AddNewRows() {
  if (!TADOSimpleBridge::IsOpen(database_)) return 0;
  std::vector<TNoticePoint> fresh;
  std::int32_t highest = maxIncrement_;
  try {
    const TBoardSql sql = BuildBoardQuery(filters_, maxIncrement_);
    TBridgeSelect rows(*database_);
    for (rows.Open(sql.Statement(QStringLiteral("MSG_SERID, MSG_NUMID, INCREMENT_ID")), sql.Params);
         !rows.Eof(); rows.Next()) {
      const TNoticePoint id{rows.FieldAsInteger(0), rows.FieldAsInteger(1)};
      // Raised before the duplicate test, so rows already in the grid move the mark too and are
      // not read again.
      highest = std::max(highest, rows.FieldAsInteger(2));
      if (FindRow(id) >= 0) continue;
      fresh.push_back(id);
    }
  } catch (const EDbError &error) {
    lastError_ = error.Message();
    return 0;
  }
  // Moved only once the whole result was read; after an exception the old mark stays and the next
  // call asks for the same rows.
  maxIncrement_ = highest;
  if (fresh.empty()) return 0;
  // The block goes in whole, already in sort order. With 40 rows and 3 new ones it takes rows 0 to
  // 2 when newest first, otherwise 40 to 42.
  const int at = filters_.NewestFirst ? 0 : int(keys_.size());
  beginInsertRows({}, at, at + int(fresh.size()) - 1);
  keys_.insert(keys_.begin() + at, fresh.begin(), fresh.end());
  for (const TNoticePoint &id : fresh) {
    TFVBRec rec = Load(id);
    rec.Added = 1;
    loaded_[Key(id)] = std::move(rec);
  }
  endInsertRows();
  return int(fresh.size());
}

int TBoardRowsModel::ApplyDeletions(const std::vector<TNoticePoint> &deleted,
                                    const std::function<bool(const TFVBRec &)> &keep) {
  int gone = 0;
  for (const TNoticePoint &id : deleted) {
    // Looked up afresh for each id, since a removal shifts the rows below it.
    const int row = FindRow(id);
    if (row < 0) continue;
    TFVBRec &rec = RecordForChange(row);
    // An unread important notice, flags 5, becomes 6: deleted and important, no longer unread.
    rec.Flags = std::uint8_t((rec.Flags | kFvbDeleted) & ~kFvbUnread);
    rec.Subject.clear();
    rec.Preview.clear();
    if (keep && keep(rec)) {
      RefreshRow(row);
      continue;
    }
    beginRemoveRows({}, row, row);
    // rec refers into loaded_ and must not be used from here on.
    loaded_.erase(Key(id));
    keys_.erase(keys_.begin() + row);
    endRemoveRows();
    ++gone;
  }
  return gone;
}

// Answers a record with at least its key even when the database is closed or the read fails, and
// Record caches whatever comes back.
TFVBRec TBoardRowsModel::Load(TNoticePoint id) const {
  TFVBRec rec;
  rec.ServerId = std::uint16_t(id.ServerId);
  rec.Number = id.Number;
  if (!TADOSimpleBridge::IsOpen(database_)) return rec;
  try {
    TBridgeSelect rows(*database_);
    rows.Open(QStringLiteral("SELECT ") + kRowColumns +
                  QStringLiteral(" FROM FORUM_MESGLIST WHERE MSG_SERID=? AND MSG_NUMID=?"),
              {id.ServerId, id.Number});
    if (rows.Eof()) {
      // The key was read earlier; a notice gone from the table since then shows as deleted.
      rec.Flags = kFvbDeleted;
      return rec;
    }
    rec.RootServerId = std::uint16_t(rows.FieldAsInteger(2));
    rec.RootNumber = rows.FieldAsInteger(3);
    rec.ParentServerId = std::uint16_t(rows.FieldAsInteger(4));
    rec.ParentNumber = rows.FieldAsInteger(5);
    rec.Posted = rows.FieldAsInteger(6);
    rec.AuthorId = rows.FieldAsInteger(7);
    if (rows.FieldAsInteger(8) != 0) rec.Flags |= kFvbImportant;
    if (rows.FieldAsInteger(9) != 0) rec.Flags |= kFvbUnread;
    if (rows.FieldAsInteger(10) == kNoticeLive) {
      if (rec.ParentServerId == 0 && rec.ParentNumber == 0) rec.Subject = rows.FieldAsString(11);
      const QString body = rows.FieldAsString(12);
      rec.Preview = MakePreview ? MakePreview(body) : body.left(kFvbPreviewLength);
    } else {
      rec.Flags |= kFvbDeleted;
    }
  } catch (const EDbError &error) {
    lastError_ = error.Message();
  }
  // Consecutive rows are often one author's: one lookup for them.
  if (lastAuthor_ && lastAuthor_->ID() == rec.AuthorId) {
    rec.Author = lastAuthor_;
  } else if (auto *users = dynamic_cast<TCatalogUsers *>(GetUsersCatalog())) {
    rec.Author = lastAuthor_ = users->GetUser(rec.AuthorId);
  }
  return rec;
}

const TFVBRec &TBoardRowsModel::Record(int row) const {
  const TNoticePoint id = keys_.at(std::size_t(row));
  auto found = loaded_.find(Key(id));
  // References into an unordered_map survive later insertions, so the caller's record stays valid
  // until its row is removed or the model is cleared or reloaded.
  if (found == loaded_.end()) found = loaded_.emplace(Key(id), Load(id)).first;
  return found->second;
}

// The cast is sound because loaded_ holds non-const records. Changes live in the cache alone, and
// the caller has to call RefreshRow for a repaint.
TFVBRec &TBoardRowsModel::RecordForChange(int row) { return const_cast<TFVBRec &>(Record(row)); }

bool TBoardRowsModel::IsLoaded(int row) const {
  return loaded_.count(Key(keys_.at(std::size_t(row)))) != 0;
}

// A linear search, -1 when absent. Server id 65538 is compared as 2.
int TBoardRowsModel::FindRow(TNoticePoint id) const {
  // Keys hold the server id as the grid does: its low 16 bits.
  const TNoticePoint key{std::int32_t(std::uint16_t(id.ServerId)), id.Number};
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i].Number == key.Number && std::uint16_t(keys_[i].ServerId) == key.ServerId)
      return int(i);
  return -1;
}

void TBoardRowsModel::RefreshRow(int row) {
  if (row < 0 || row >= rowCount()) return;
  emit dataChanged(index(row, 0), index(row, kFvbColumnCount - 1));
}

int TBoardRowsModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(keys_.size());
}

int TBoardRowsModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : kFvbColumnCount;
}

QVariant TBoardRowsModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role != Qt::DisplayRole && role != kFvbPreviewRole) return {};
  const TFVBRec &rec = Record(index.row());
  if (role == kFvbPreviewRole)
    return rec.Deleted() ? QStringLiteral("Объявление удалено автором") : rec.Preview;
  switch (index.column()) {
    case kFvbColStatus:
      // Without the zero test an unset own id would match records whose author was not read.
      return rec.AuthorId == ownUserId_ && ownUserId_ != 0 ? QStringLiteral("=") : QString();
    case kFvbColTime:
      return LocalTime(rec.Posted).toString(QStringLiteral("hh:mm"));
    case kFvbColDate:
      return LocalTime(rec.Posted).toString(QStringLiteral("dd.MM.yy"));
    case kFvbColAuthor:
      return rec.Author ? rec.Author->GetCaption() : QString();
    case kFvbColOrganization: {
      QString text;
      if (rec.Author && rec.Author->HasOrganization()) rec.Author->GetOrganizationName(text);
      return text;
    }
    case kFvbColNotice: {
      const QString preview = rec.Deleted() ? QStringLiteral("Объявление удалено автором") : rec.Preview;
      return rec.Subject.isEmpty() ? preview : rec.Subject + QStringLiteral("  ") + preview;
    }
    default:
      return {};
  }
}

QVariant TBoardRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kFvbColumnCount) return {};
  if (role == Qt::DisplayRole) return QString::fromUtf8(kColumns[section].Header);
  if (role == Qt::ToolTipRole) return QString::fromUtf8(kColumns[section].Hint);
  return {};
}
