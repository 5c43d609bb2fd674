/*
 * Keeps the phone's call history in the SIPCALLS table and shows it as a Qt table model. While the
 * model is active, rows_ is a snapshot of the table, newest id first, which Refresh rereads as a
 * whole after a change. Deleting and clearing only move rows to a hidden state, and the call
 * history sync is told about it. The selection is held by call id, not by row, so it survives a
 * reread. New ids come from the clock and always rise above the highest one known.
 */
#include "phone/UnitHistoryCalls.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <set>

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogPhones.h"
#include "core/UnitErrorGuard.h"
#include "core/base/UnitDbBridges.h"
#include "messenger/UnitRecordSync.h"
#include "messenger/UnitSyncCallHistory.h"
#include "phone/UnitSipStrings.h"

namespace {

// Values of SC_SYNCSTATE. The list shows rows below kStateDeleted, so a new state's number also
// decides whether its rows are visible.
constexpr int kStateNew = 1;
constexpr int kStateDeleted = 2;
constexpr int kStateCleared = 3;

// Null when the phone book is absent or of another catalog type, so callers test the result.
TPhoneCntCatalog *PhoneBook() { return dynamic_cast<TPhoneCntCatalog *>(GetPhoneBookCatalog()); }

QDateTime LocalTimeOf(std::int64_t utcSeconds) {
  return QDateTime::fromSecsSinceEpoch(utcSeconds).toLocalTime();
}

// The frames of "PHONE_TUBES": incoming missed, taken; outgoing taken, not taken.
int KindImage(const THistoryCalls::TCallRow &row) {
  // A duration above zero is what marks a call as taken; the status plays no part in the image.
  if (row.Out == 0) return row.Duration > 0 ? 3 : 2;
  return row.Duration > 0 ? 4 : 5;
}

}  // namespace

QString CallNumber7(const QString &number) {
  // Drops everything from the first '#' and keeps the last seven characters: "12345678#90" gives
  // "2345678". A shorter number comes back whole.
  const qsizetype hash = number.indexOf(u'#');
  return (hash < 0 ? number : number.left(hash)).right(7);
}

THistoryCalls::THistoryCalls(QObject *parent) : QAbstractTableModel(parent) {}

THistoryCalls::~THistoryCalls() { SetActive(false); }

bool THistoryCalls::DatabaseOpen() const { return TADOSimpleBridge::IsOpen(database_); }

std::int64_t THistoryCalls::NowUtc() const {
  return Clock ? Clock() : QDateTime::currentSecsSinceEpoch();
}

void THistoryCalls::SetDatabase(TADOSimpleBridge *database) {
  if (database == database_) return;
  // Rows and selection belong to the old database, so they go before the pointer changes. The
  // model stays inactive afterwards until SetActive(true) is called again.
  SetActive(false);
  database_ = database;
  // lastId_ is only ever raised, so ids given out here do not fall back when the new database
  // holds lower ones.
  if (DatabaseOpen()) lastId_ = std::max(lastId_, ReadMaxId());
}

void THistoryCalls::SetActive(bool active) {
  // Activating without an open database is ignored and leaves active_ false, so the call can be
  // repeated once it is open.
  if (active == active_ || (active && !DatabaseOpen())) return;
  ClearSelection();
  // Set before Refresh, which does nothing on an inactive model.
  active_ = active;
  if (active) {
    Refresh();
    return;
  }
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void THistoryCalls::ClearSelection() {
  selectedId_ = -1;
  selectedElementId_ = selectedCatalogId_ = 0;
  selectedNumber_.clear();
  selectedElement_ = nullptr;
}

void THistoryCalls::Refresh() {
  if (!active_) return;
  // The reset has to be closed on every path, so the reading runs inside the guard and
  // endResetModel follows it whether or not it succeeded.
  beginResetModel();
  rows_.clear();
  const bool read = GuardBoundary("THistoryCalls.Refresh", [this] {
    if (!DatabaseOpen()) return;
    TBridgeSelect select(*database_);
    for (select.Open(QStringLiteral("SELECT SC_ID, SC_ELID, SC_CATID, SC_OUT1, SC_STATUS, SC_DATE, "
                                    "SC_DURATION, SC_NAME, SC_NUMBER FROM SIPCALLS WHERE "
                                    "SC_SYNCSTATE<? ORDER BY SC_ID DESC"),
                     {kStateDeleted});
         !select.Eof(); select.Next()) {
      // Fields are read by position: the order of the SELECT list, these indexes and the members
      // of TCallRow must change together.
      rows_.push_back(TCallRow{select.FieldAsInteger(0), select.FieldAsInteger(1), select.FieldAsInteger(2),
                               select.FieldAsInteger(3), select.FieldAsInteger(4), select.FieldAsInteger(5),
                               select.FieldAsInteger(6), select.FieldAsString(7), select.FieldAsString(8)});
    }
  });
  // A read that broke off midway shows an empty list, not part of the history.
  if (!read) rows_.clear();
  endResetModel();
  // The selection stays on its call while that still shows.
  if (FocusedRow() < 0) ClearSelection();
  // Rows may have come in from other installations since the last read, so the next id has to
  // clear their maximum too.
  lastId_ = std::max(lastId_, ReadMaxId());
}

std::int32_t THistoryCalls::ReadMaxId() const {
  if (!DatabaseOpen()) return 0;
  return database_->SelectInteger(QStringLiteral("SELECT MAX(SC_ID) FROM SIPCALLS"), 0);
}

std::int32_t THistoryCalls::NewCallId() {
  const std::int64_t utc = NowUtc();
  // Ids count local seconds, not UTC: at an offset of three hours, 10800 is added.
  const std::int64_t local = utc + LocalTimeOf(utc).offsetFromUtc();
  return NewCallIdAt(local, QRandomGenerator::system()->bounded(256u));
}

std::int32_t THistoryCalls::NewCallIdAt(std::int64_t localSeconds, std::uint32_t randomPart) {
  // The id stays the time of the call, as the other installations read it; the random
  // part keeps two of them from giving calls of the same minutes one id, and the lookup
  // steps over an id that a row received from another installation already holds.
  std::int64_t base = localSeconds > kIdEpoch ? localSeconds - kIdEpoch : localSeconds;
  base += randomPart & 0xFFu;
  // With lastId_ at 1000, a base of 990 gives 1001 and a base of 1200 gives 1200, so ids keep
  // rising even when the clock is set back.
  std::int32_t id = base > lastId_ ? static_cast<std::int32_t>(base) : lastId_ + 1;
  if (DatabaseOpen()) {
    while (database_->SelectInteger(QStringLiteral("SELECT COUNT(*) FROM SIPCALLS WHERE SC_ID=?"), 0, {id}) > 0)
      ++id;
  }
  lastId_ = id;
  return id;
}

void THistoryCalls::Changed() {
  if (TSyncCallHistory *sync = GetSyncCallHistory()) sync->Changed();
}

bool THistoryCalls::AddCall(const QString &remoteAddress, int status, std::int64_t endTime,
                            std::int64_t answerTime, bool outgoing, TBaseElement *element) {
  // The id is taken before the checks below, so a call that is not stored still uses one up.
  const std::int32_t id = NewCallId();
  TPhoneCntCatalog *book = PhoneBook();
  bool inserted = false;
  if (book && DatabaseOpen()) {
    QString displayName;
    // The address is searched only when the caller brought no element. Without a match both ids
    // are stored as 0, the mark by which ResolveNames later finds the row.
    if (!element) element = book->FindElementBySipUri(remoteAddress, displayName);
    const QString number = ExtractUserPart(ExtractUri(remoteAddress));
    inserted = CountChangedRows(
                   *database_,
                   QStringLiteral("INSERT INTO SIPCALLS (SC_ID, SC_ELID, SC_CATID, SC_OUT1, SC_STATUS, "
                                  "SC_DATE, SC_DURATION, SC_NAME, SC_NUMBER, SC_NUMBER7, SC_SYNCSTATE, "
                                  "SC_SENDSTATE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                   {id, element ? element->ID() : 0, element ? element->GetCatalogID() : 0, outgoing ? 1 : 0,
                    status, static_cast<qint64>(answerTime), static_cast<qint64>(endTime - answerTime),
                    displayName, number, CallNumber7(number), kStateNew}) > 0;
    if (inserted) Refresh();
  }
  // Sent whether or not the row was stored.
  Changed();
  return inserted;
}

int THistoryCalls::ResolveNames() {
  if (!DatabaseOpen()) return 0;
  TPhoneCntCatalog *book = PhoneBook();
  std::set<QString> handled;
  std::vector<QString> numbers;
  GuardBoundary("THistoryCalls.ResolveNames", [&] {
    TBridgeSelect select(*database_);
    for (select.Open(QStringLiteral("SELECT SC_NUMBER FROM SIPCALLS WHERE SC_ELID=0 AND SC_CATID=0"));
         !select.Eof(); select.Next()) {
      const QString number = select.FieldAsString(0);
      // Each distinct number is kept once, since the update below binds all its unbound rows
      // together. The updates start only after the select has finished.
      if (handled.insert(number).second) numbers.push_back(number);
    }
  });
  int changed = 0;
  for (const QString &number : numbers) {
    if (!book) break;
    TBaseElement *element = book->FindElementByPhone(number);
    if (!element) continue;
    // Only rows not yet bound: a call of a number that another contact shares keeps the
    // party it was made with.
    changed += std::max(0, CountChangedRows(*database_,
                                            QStringLiteral("UPDATE SIPCALLS SET SC_NAME=?, SC_ELID=?, SC_CATID=? "
                                                           "WHERE SC_NUMBER=? AND SC_ELID=0 AND SC_CATID=0"),
                                            {element->GetCaption(), element->ID(), element->GetCatalogID(), number}));
  }
  if (active_ && changed > 0) Refresh();
  return changed;
}

bool THistoryCalls::DeleteSelected() {
  // Works on the loaded list: an inactive model has no rows, so nothing is focused and nothing is
  // deleted.
  const int row = FocusedRow();
  if (row < 0 || !DatabaseOpen()) return false;
  // The row stays in the table and merely drops out of the list, whose query stops below
  // kStateDeleted.
  const int changed = CountChangedRows(*database_, QStringLiteral("UPDATE SIPCALLS SET SC_SYNCSTATE=? WHERE SC_ID=?"),
                                       {kStateDeleted, selectedId_});
  Changed();
  if (changed <= 0) return false;
  // The focus moves on to the next call, or back to the one before the last.
  const int next = row + 1 < static_cast<int>(rows_.size()) ? row + 1 : row - 1;
  // Taken before Refresh, which rebuilds rows_. Of five rows, deleting row 2 moves the focus to
  // the call of row 3, deleting row 4 to that of row 3; a sole row leaves -1 and no focus.
  const std::int32_t nextId = next >= 0 ? rows_[static_cast<std::size_t>(next)].Id : -1;
  Refresh();
  SetFocusedRow(-1);
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
    if (rows_[static_cast<std::size_t>(i)].Id == nextId) SetFocusedRow(i);
  return true;
}

int THistoryCalls::ClearHistory() {
  if (!DatabaseOpen()) return 0;
  // Without a WHERE clause this also takes in rows already marked deleted, and they count in the
  // result.
  const int changed = std::max(0, CountChangedRows(*database_, QStringLiteral("UPDATE SIPCALLS SET SC_SYNCSTATE=?"),
                                                   {kStateCleared}));
  Changed();
  if (changed > 0) {
    ClearSelection();
    Refresh();
  }
  return changed;
}

int THistoryCalls::FocusedRow() const {
  if (selectedId_ < 0) return -1;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].Id == selectedId_) return static_cast<int>(i);
  return -1;
}

void THistoryCalls::SetFocusedRow(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) {
    ClearSelection();
    return;
  }
  // The call's fields are copied, as the reference into rows_ does not outlive the next Refresh.
  const TCallRow &call = rows_[static_cast<std::size_t>(row)];
  selectedId_ = call.Id;
  selectedElementId_ = call.ElementId;
  selectedCatalogId_ = call.CatalogId;
  selectedNumber_ = call.Number;
  selectedElement_ = catalogClient_ && call.CatalogId != 0
                         ? catalogClient_->FindElement(call.ElementId, call.CatalogId)
                         : nullptr;
}

// ---- the list -------------------------------------------------------------------------

int THistoryCalls::rowCount(const QModelIndex &parent) const {
  // A table has no child rows, so any valid parent gets 0, as Qt expects of a flat model.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int THistoryCalls::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant THistoryCalls::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kKind:
      return QStringLiteral("i");
    case kTime:
      return QStringLiteral("Время");
    case kDate:
      return QStringLiteral("Дата");
    case kParty:
      return QStringLiteral("Собеседник");
    case kNumber:
      return QStringLiteral("Номер");
    case kDuration:
      return QStringLiteral("Продолжительность");
    default:
      return QString();
  }
}

QVariant THistoryCalls::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const TCallRow &row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return CellText(row, index.column());
    case ImageIndexRole:
      return index.column() == kKind ? QVariant(KindImage(row)) : QVariant();
    case BoldRole:
      return index.column() == kParty;
    case CallIdRole:
      return row.Id;
    default:
      return {};
  }
}

QString THistoryCalls::DurationText(const TCallRow &row) {
  if (row.Duration > 0) {
    // 3725 seconds show as "01:02:05" and 65 as "01:05"; the hours appear only from 3600 on.
    const int hours = row.Duration / 3600, minutes = row.Duration / 60 % 60, seconds = row.Duration % 60;
    if (hours > 0)
      return QStringLiteral("%1:%2:%3").arg(hours, 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0'))
          .arg(seconds, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
  }
  // An untaken incoming call is told apart only by whether its status is zero; the codes below
  // apply to outgoing calls.
  if (row.Out == 0) return row.Status != 0 ? QStringLiteral("Отказ") : QStringLiteral("Упущен");
  switch (row.Status) {
    case -10:
      return QStringLiteral("Отмена");
    case 404:
      return QStringLiteral("Не в сети");
    case 408:
      return QStringLiteral("Timeout");
    // SIP's 486 (busy here) and 487 (request terminated) share one text. A status not listed
    // leaves the cell empty.
    case 486:
    case 487:
      return QStringLiteral("Занят");
    default:
      return QString();
  }
}

QString THistoryCalls::CellText(const TCallRow &row, int column) const {
  const QDateTime date = LocalTimeOf(row.Date);
  switch (column) {
    case kTime:
      return date.toString(QStringLiteral("hh:mm"));
    case kDate:
      // Today comes from NowUtc, so a Clock that has been set decides this as well as the ids.
      return date.date() == LocalTimeOf(NowUtc()).date() ? QStringLiteral("Сегодня")
                                                         : date.toString(QStringLiteral("dd.MM.yy"));
    case kParty:
      // The contact's present caption wins over the name stored with the call, so a renamed
      // contact shows its new name; the stored one serves when the contact cannot be found.
      if (row.CatalogId != 0 && catalogClient_) {
        if (const TBaseElement *element = catalogClient_->FindElement(row.ElementId, row.CatalogId))
          return element->GetCaption();
      }
      return row.Name;
    case kNumber:
      return row.Number;
    case kDuration:
      return DurationText(row);
    default:
      return QString();
  }
}
