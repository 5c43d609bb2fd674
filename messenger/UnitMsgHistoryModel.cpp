/*
 * Holds a window of message rows for the history grid and formats them as cells and export lines.
 * Open creates the query that the fetches go through, Reload fills the window, and FetchFront and
 * fetchMore widen it at its two ends, going on from the outermost row held. Two flags tell whether
 * an end may have more rows, and a date mark separates new arrivals from rows already accounted
 * for. Changes to the rows are wrapped in the item model's begin and end calls, so attached views
 * stay in step.
 */
#include "messenger/UnitMsgHistoryModel.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogUsers.h"
#include "controls/UnitBBCodeEx.h"
#include "controls/UnitColors.h"
#include "core/base/UnitDbBridges.h"
#include "messenger/UnitMessengerDefaults.h"

#include <QColor>

namespace {

constexpr TColor kOutgoingTextColor = 0x00872013;

struct TColumnInfo {
  const char *Header;
  const char *Hint;
};
// Indexed by column number: the order must match the cases of FvmCellText and the column tests in
// data. The texts are read as UTF-8.
const TColumnInfo kColumns[kFvmColumnCount] = {
    {"=", "Принадлежность сообщения"},
    {"Время", "Время написания сообщения"},
    {"Дата", "Дата написания сообщения"},
    {"Сотрудник", "Сотрудник"},
    {"Организация", "Организация сотрудника, пославшего сообщение"},
    {"Сообщение", "Текст сообщения"},
};

QDateTime LocalTime(std::int32_t date) {
  return QDateTime::fromSecsSinceEpoch(date).toLocalTime();
}

QString UserCaption(const TUserElement *user) {
  return user ? user->GetCaption() : QString();
}

}  // namespace

QString FvmCellText(const TFVMRec &rec, int column) {
  switch (column) {
    case 0:
      return rec.Outgoing() ? QStringLiteral("=") : QString();
    case 1:
      return LocalTime(rec.Date).toString(QStringLiteral("hh:mm"));
    case 2:
      return LocalTime(rec.Date).toString(QStringLiteral("dd.MM.yy"));
    case 3:
      // The user is the other party of the message, so on a sent one the arrow marks him as the
      // recipient.
      return (rec.Outgoing() ? QStringLiteral("> ") : QString()) + UserCaption(rec.User);
    case 4: {
      QString text;
      if (rec.User) rec.User->GetOrganizationName(text);
      return text;
    }
    case 5:
      return rec.Preview;
    default:
      return {};
  }
}

// A message of the current local day gets the time alone, such as "14:05 sender > recipient:
// text"; an older one gets day and month in front, as in "03.02 14:05". A user that was not found
// leaves an empty name.
QString FvmExportLine(const TFVMRec &rec, const QString &ownCaption, const QString &content,
                      const QDateTime &now) {
  const QDateTime time = LocalTime(rec.Date);
  const QString when = time.date() == now.toLocalTime().date()
                           ? time.toString(QStringLiteral("hh:mm"))
                           : time.toString(QStringLiteral("dd.MM hh:mm"));
  const QString user = UserCaption(rec.User);
  const QString &sender = rec.Outgoing() ? ownCaption : user;
  const QString &recipient = rec.Outgoing() ? user : ownCaption;
  return when + u' ' + sender + QStringLiteral(" > ") + recipient + QStringLiteral(": ") + content;
}

TMsgHistoryModel::TMsgHistoryModel(QObject *parent) : QAbstractTableModel(parent) {}

TMsgHistoryModel::~TMsgHistoryModel() = default;

void TMsgHistoryModel::Open(TADOSimpleBridge &database) {
  // Rows of the previous query go first. The new query starts with its default filter and sort,
  // and no row appears until Reload.
  Clear();
  query_ = std::make_unique<TMsgHistoryQuery>(database);
}

void TMsgHistoryModel::Close() {
  Clear();
  query_.reset();
}

void TMsgHistoryModel::Clear() {
  beginResetModel();
  rows_.clear();
  moreBefore_ = moreAfter_ = false;
  // The cached pointer belongs to the users catalog, so it is not carried over into the next
  // filling.
  lastUser_ = nullptr;
  endResetModel();
}

TFVMRec TMsgHistoryModel::MakeRecord(const TMsgRow &row) {
  TFVMRec rec;
  rec.Direction = std::uint8_t(row.Direction);
  rec.Loaded = true;
  rec.ServerId = std::uint16_t(row.ServerId);
  rec.Number = row.Number;
  rec.Date = row.Date;
  rec.UserId = row.UserId;
  // Neighbouring rows often share a user, and this saves a catalog lookup for each of them.
  if (lastUser_ && lastUser_->ID() == row.UserId) {
    rec.User = lastUser_;
  } else if (auto *users = dynamic_cast<TCatalogUsers *>(GetUsersCatalog())) {
    rec.User = lastUser_ = users->GetUser(row.UserId);
  }
  QString flat = row.Content;
  flat.replace(u'\r', u' ');
  rec.Preview = BBCodeToPlainText(flat, kFvmPreviewLength, true);
  // Paging under the text sort needs the full text as key, because the preview is shortened and
  // stripped of markup. Under other sorts the copy would only cost memory.
  if (query_ && query_->SortColumn() == kFvmSortContent) rec.SortText = row.Content;
  return rec;
}

// Rebuilds as much of the table row as the query needs to page on from it. The content is empty
// unless the text is the sort key, and the other sorts do not use it.
TMsgRow TMsgHistoryModel::KeyRow(const TFVMRec &rec) const {
  return {rec.ServerId, rec.Number, rec.UserId, rec.Direction, rec.Date, rec.SortText};
}

std::vector<TMsgRow> TMsgHistoryModel::Fetch(const TFVMRec *from, bool backward) const {
  if (!query_) return {};
  if (!from) return query_->FetchPage(nullptr, backward, pageSize_);
  const TMsgRow key = KeyRow(*from);
  return query_->FetchPage(&key, backward, pageSize_);
}

void TMsgHistoryModel::ResetMark() {
  // Arrivals are the rows after the newest date held; the rows of that date already
  // held are taken into the mark so that they do not come again.
  mark_.Reset();
  if (!query_) return;
  std::int32_t newest = 0;
  // Every row is looked at, because under a sort by user or text the newest one can stand anywhere
  // in the window.
  for (const TFVMRec &rec : rows_) newest = std::max(newest, rec.Date);
  mark_.Reset(newest);
  // After a reload around an old row this also returns later rows outside the window. They are
  // marked as taken too, so they come by paging and not as arrivals.
  for (const TMsgRow &row : query_->FetchSince(newest)) mark_.Take(row);
}

int TMsgHistoryModel::Reload(std::optional<std::pair<std::int32_t, std::int32_t>> around) {
  beginResetModel();
  rows_.clear();
  moreBefore_ = moreAfter_ = false;
  lastUser_ = nullptr;
  int found = -1;
  std::optional<TMsgRow> centre;
  // The lookup applies the filters, so a row they hide gives no centre; the newest page is loaded
  // then and -1 returned.
  if (query_ && around) centre = query_->FetchOne(around->first, around->second);
  if (centre) {
    const TFVMRec middle = MakeRecord(*centre);
    const std::vector<TMsgRow> before = Fetch(&middle, true);
    const std::vector<TMsgRow> after = Fetch(&middle, false);
    for (const TMsgRow &row : before) rows_.push_back(MakeRecord(row));
    // The centre's index equals the number of rows read before it: with 35 earlier rows it is 35.
    found = int(rows_.size());
    rows_.push_back(middle);
    for (const TMsgRow &row : after) rows_.push_back(MakeRecord(row));
    // A full page only suggests that more rows follow. If the order ended exactly there, the next
    // fetch comes back empty and clears the flag.
    moreBefore_ = int(before.size()) == pageSize_;
    moreAfter_ = int(after.size()) == pageSize_;
  } else if (query_) {
    // The first page is the newest one: at the end of the oldest-first order.
    const bool descending = query_->Descending();
    const bool fromEnd = !descending;
    for (const TMsgRow &row : Fetch(nullptr, fromEnd)) rows_.push_back(MakeRecord(row));
    // Only the side away from the end just read can have more: the front in an ascending order,
    // the back in a descending one.
    const bool full = int(rows_.size()) == pageSize_;
    (fromEnd ? moreBefore_ : moreAfter_) = full;
  }
  // Must follow the filling, since the mark takes its newest date from the rows held.
  ResetMark();
  endResetModel();
  return found;
}

int TMsgHistoryModel::FetchFront() {
  if (!moreBefore_ || rows_.empty()) return 0;
  const std::vector<TMsgRow> page = Fetch(&rows_.front(), true);
  moreBefore_ = int(page.size()) == pageSize_;
  // An empty page has to leave before beginInsertRows, which would otherwise get the range 0 to
  // -1.
  if (page.empty()) return 0;
  beginInsertRows({}, 0, int(page.size()) - 1);
  // The page is in sort order, so it is pushed from its last row to its first: C, B, A at the
  // front gives A, B, C.
  for (auto it = page.rbegin(); it != page.rend(); ++it) rows_.push_front(MakeRecord(*it));
  endInsertRows();
  return int(page.size());
}

bool TMsgHistoryModel::canFetchMore(const QModelIndex &parent) const {
  // A table has rows under the root only, and fetchMore needs a last row to go on from.
  return !parent.isValid() && moreAfter_ && !rows_.empty();
}

void TMsgHistoryModel::fetchMore(const QModelIndex &parent) {
  if (!canFetchMore(parent)) return;
  const std::vector<TMsgRow> page = Fetch(&rows_.back(), false);
  moreAfter_ = int(page.size()) == pageSize_;
  if (page.empty()) return;
  const int first = int(rows_.size());
  beginInsertRows({}, first, first + int(page.size()) - 1);
  for (const TMsgRow &row : page) rows_.push_back(MakeRecord(row));
  endInsertRows();
}

int TMsgHistoryModel::AddNewRows() {
  if (!query_) return 0;
  // Arrivals enter the mark even when the function then returns 0 because that end is not fully
  // paged in; they are not offered here again.
  std::vector<TMsgRow> arrived;
  for (TMsgRow &row : query_->FetchSince(mark_.NewestDate()))
    if (mark_.Take(row)) arrived.push_back(std::move(row));
  if (arrived.empty()) return 0;
  const bool atEnd = !query_->Descending();
  // While the newest end is not held yet, paging there brings the arrivals in turn.
  if (atEnd ? moreAfter_ : moreBefore_) return 0;
  const int count = int(arrived.size());
  if (atEnd) {
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + count - 1);
    for (const TMsgRow &row : arrived) rows_.push_back(MakeRecord(row));
  } else {
    beginInsertRows({}, 0, count - 1);
    // Arrivals come oldest first, so pushing each to the front leaves the newest on top.
    for (const TMsgRow &row : arrived) rows_.push_front(MakeRecord(row));
  }
  endInsertRows();
  return count;
}

// Searches the window only: -1 can also mean that the row has not been paged in.
int TMsgHistoryModel::FindRow(std::int32_t serverId, std::int32_t number) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].ServerId == serverId && rows_[i].Number == number) return int(i);
  return -1;
}

// Takes the row out of the window only; the table, the paging flags and the mark stay as they are.
// An index out of range is ignored.
void TMsgHistoryModel::RemoveRowAt(int row) {
  if (row < 0 || row >= int(rows_.size())) return;
  beginRemoveRows({}, row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
}

int TMsgHistoryModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int TMsgHistoryModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : kFvmColumnCount;
}

QVariant TMsgHistoryModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const TFVMRec &rec = rows_[std::size_t(index.row())];
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return FvmCellText(rec, column);
    case Qt::TextAlignmentRole:
      return column == 0 ? QVariant(Qt::AlignCenter) : QVariant();
    // The same tint as the background of the time cell, but without falling back to the line
    // colour, so a caller can tell that there is none.
    case kFvmAgeColorRole: {
      TColor age = 0;
      if (column == 1 && GetAgeColor(age, LocalTime(rec.Date))) return ColorToQColor(age);
      return {};
    }
    case Qt::BackgroundRole: {
      // The age tint takes precedence over the alternating line colours.
      if (column == 1) {
        TColor age = 0;
        if (GetAgeColor(age, LocalTime(rec.Date))) return ColorToQColor(age);
      }
      // The first row counts as an odd line.
      const TRowColors &colors = RowColors();
      return ColorToQColor(index.row() % 2 ? colors.EvenLine : colors.OddLine);
    }
    case Qt::ForegroundRole:
      if (column == 3 || column == 4)
        return rec.Outgoing() ? QColor(Qt::blue) : QColor(Qt::red);
      if (rec.Outgoing()) return ColorToQColor(kOutgoingTextColor);
      return {};
    default:
      return {};
  }
}

QVariant TMsgHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kFvmColumnCount) return {};
  if (role == Qt::DisplayRole) return QString::fromUtf8(kColumns[section].Header);
  if (role == Qt::ToolTipRole) return QString::fromUtf8(kColumns[section].Hint);
  if (role == Qt::TextAlignmentRole && section == 0) return int(Qt::AlignCenter);
  return {};
}
