/*
 * Turns the server's binary change messages into rows of the local catalog database and answers
 * queries on it. ParseChangeMessage collects records, MergeRecords reduces them to one per key in
 * the apply list, and WriteMergedRecords stores that list as one batch. ClearRecords then drops
 * both lists. The apply list only points into the records, so the records must outlive it.
 * Statements on the bridge run under bridgeLock_, because its own locking is turned off.
 */
#include "catalogs/UnitStoreCatalog.h"

#include "catalogs/UnitCatalogRecords.h"
#include "connection/UnitProgressThread.h"
#include "core/base/UnitDbBridges.h"

#include <QCoreApplication>

#include <algorithm>
#include <tuple>

namespace {

const QString kDatabaseName = QStringLiteral("OvantCatalog.mdb");
const QString kScriptFileName = QStringLiteral("Catalog.sql");

std::uint16_t ReadUInt16(const QByteArray &text, qsizetype at) {
  // Low byte first: 0x34 0x12 gives 0x1234. The casts keep bytes above 0x7F from being
  // sign-extended. The caller must make sure that two bytes are there.
  return std::uint16_t(std::uint8_t(text[at]) | std::uint8_t(text[at + 1]) << 8);
}

// The merge order: table, the record's key, then date, arrival, number and operation.
bool MergeLess(const TCustomCatalogStoreObject *a, const TCustomCatalogStoreObject *b) {
  return std::make_tuple(a->Table, a->SortKey(), a->MsgDate, a->ArrivalIndex, a->Number,
                         a->Operation) < std::make_tuple(b->Table, b->SortKey(), b->MsgDate,
                                                         b->ArrivalIndex, b->Number, b->Operation);
}

void SetStatePending(TCustomCatalogStoreObject *record) {
  // Records of other classes have no State and are left as they are.
  if (auto *element = dynamic_cast<TElementStoreObject *>(record)) element->State = 0;
}

// The indexes of the phone table, for stores made before the creation script had them.
const char *const kPhoneIndexes[] = {
    "CREATE INDEX IF NOT EXISTS PHONESELEMENT ON PHONES (PH_ELID, PH_CATID)",
    "CREATE INDEX IF NOT EXISTS PHONESNUMB7 ON PHONES (PH_NUMB7, PH_DELST)",
};

// The catalog database's bridge: every open brings an older file's indexes up to date.
class TCatalogBridge final : public TADOSimpleBridge {
 public:
  explicit TCatalogBridge(const TStoreCatalogClient &store)
      : TADOSimpleBridge(QString()), store_(store) {}

  bool Open() override {
    // Read before the base call, which changes it. A repeated Open skips the index statements.
    const bool wasOpen = Opened();
    if (!TADOSimpleBridge::Open()) return false;
    if (wasOpen) return true;
    for (const char *sql : kPhoneIndexes) {
      // Without the index the lookups still answer, only slower: the open stands.
      if (!Execute(QLatin1String(sql), QStringLiteral("Индекс телефонов"))) store_.Log(LastError());
    }
    return true;
  }

 private:
  // The store owns this bridge, so the reference stays valid for the bridge's life; it is used
  // only for logging.
  const TStoreCatalogClient &store_;
};

}  // namespace

TStoreCatalogClient::TStoreCatalogClient(QObject *owner)
    : QObject(owner), bridge_(std::make_unique<TCatalogBridge>(*this)) {
  bridge_->SetScriptResource(QStringLiteral("SQL_CATALOG"));
  // Every statement on this connection runs under bridgeLock_ (the stores that share the
  // file reach it through WithBridge), so SQLite's own lock around each call, some tenth
  // of a whole load, is left out.
  bridge_->SetOneThread(true);
}

TStoreCatalogClient::~TStoreCatalogClient() = default;

void TStoreCatalogClient::SetDataFolder(const QString &folder) {
  dataFolder_ = folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
  // "C:/data" becomes "C:/data/", so file names can simply be appended.
  if (!dataFolder_.endsWith(QLatin1Char('/'))) dataFolder_ += QLatin1Char('/');
  const TStoreLock lock(bridgeLock_);
  bridge_->SetFileName(dataFolder_ + kDatabaseName);
  bridge_->SetScriptFile(dataFolder_ + kScriptFileName);
}

// Ids 3 and 5 give "(?, ?)" and append 3 and 5 to the params. Values are bound by position, so the
// caller must add its other params in the order of their marks. An empty list gives "()", which
// callers have to rule out.
QString TStoreCatalogClient::InList(const std::vector<int> &ids, QList<QVariant> &params) {
  QStringList marks;
  for (const int id : ids) {
    marks << QStringLiteral("?");
    params << id;
  }
  return QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

void TStoreCatalogClient::Log(const QString &text) const {
  // The handler takes a non-const sender, hence the cast. Without a handler the text is dropped.
  if (OnLog) OnLog(const_cast<TStoreCatalogClient *>(this), text);
}

// A message is a 4-byte header followed by records, each made of an operation byte, a table byte,
// a 2-byte body size and the body. Records parsed before a broken one stay in the list.
void TStoreCatalogClient::ParseChangeMessage(std::int32_t serverID, std::int32_t number,
                                             qsizetype length, const QByteArray &text,
                                             std::int32_t msgType, std::int32_t msgDate) {
  // The stated length is capped by the bytes really present, so no read passes the end of the
  // buffer.
  const qsizetype end = std::min(length, text.size());
  const QByteArray header = text.left(4);
  const QString msg = QString::number(serverID) + QLatin1Char(':') + QString::number(number);
  for (qsizetype pos = 4; pos + 4 <= end;) {
    const std::uint8_t operation = std::uint8_t(text[pos]);
    const std::uint8_t table = std::uint8_t(text[pos + 1]);
    const std::uint16_t bodySize = ReadUInt16(text, pos + 2);
    auto record = CreateCatalogStoreObject(table);
    if (!record) {
      // An unknown table ends the whole message, and the records after it are dropped too.
      Log(QStringLiteral("MSG=%1 Class=UNKNOWN dropped Header.opTable=%2")
              .arg(msg, QString::number(table)));
      return;
    }
    const QString className = QLatin1String(record->ClassName());
    // With pos 4, a body of 10 and end 16, the record would reach 18 and is cut.
    if (pos + 4 + bodySize > end) {
      // A cut message: what is left cannot be told apart from garbage.
      Log(QStringLiteral("MSG=%1 Class=%2 dropped with message=%3")
              .arg(msg, className, QStringLiteral("Запись каталога обрезана")));
      return;
    }
    record->Header = header;
    record->Operation = operation;
    record->Table = table;
    record->BodySize = bodySize;
    record->Body = text.mid(pos + 4, bodySize);
    // Moved on before the checks below, so a bad operation or body costs only this record and the
    // loop goes on with the next.
    pos += 4 + bodySize;
    QString error;
    if (operation < coInsert || operation > coDelete) {
      error = QStringLiteral("Неизвестная операция %1").arg(operation);
    } else if (record->ParseBody(error)) {
      record->ServerID = serverID;
      record->Number = number;
      record->MsgType = msgType;
      record->MsgDate = msgDate;
      // The position in the records list breaks ties between records of the same key and date when
      // they are merged.
      record->ArrivalIndex = int(records_.size());
      records_.push_back(std::move(record));
      continue;
    }
    Log(QStringLiteral("MSG=%1 Class=%2 dropped with message=%3").arg(msg, className, error));
  }
}

// After sorting, records of one key stand together, oldest first, and are folded into a single
// pending record. For an element, insert, update and delete end as one insert with the update's
// body and State 1. The folding changes Operation and State in the records themselves.
int TStoreCatalogClient::MergeRecords() {
  std::vector<TCustomCatalogStoreObject *> sorted;
  sorted.reserve(records_.size());
  for (const auto &record : records_) sorted.push_back(record.get());
  std::stable_sort(sorted.begin(), sorted.end(), MergeLess);

  applyList_.clear();
  TCustomCatalogStoreObject *pending = nullptr;
  auto flush = [&] {
    if (pending) applyList_.push_back(pending);
  };
  for (TCustomCatalogStoreObject *record : sorted) {
    if (!record->IsApplicable()) continue;
    // A new key closes the previous one, whose result goes to the apply list.
    if (!pending || !record->SameKey(pending)) {
      flush();
      pending = record;
      continue;
    }
    switch (record->Operation) {
      case coUpdate:
        // An update that follows a delete is ignored; only a new insert brings the key back.
        if (pending->Operation == coDelete) break;
        // The insert has not been written yet, so the newer body must go in as an insert.
        if (pending->Operation == coInsert) record->Operation = coInsert;
        pending = record;
        SetStatePending(pending);
        break;
      case coDelete:
        // A deleted element keeps its operation and body and is only marked by State, while other
        // records turn into deletes.
        if (auto *element = dynamic_cast<TElementStoreObject *>(pending)) {
          element->State = 1;
        } else {
          pending->Operation = coDelete;
        }
        break;
      case coInsert:
        pending = record;
        SetStatePending(pending);
        break;
      default:
        break;
    }
  }
  // The last key has no successor to close it.
  flush();
  return int(applyList_.size());
}

void TStoreCatalogClient::ClearRecords() {
  // The list holds plain pointers into records_, so both are emptied together.
  applyList_.clear();
  records_.clear();
}

void TStoreCatalogClient::WriteRecord(int index, bool &success, QString &error) {
  success = false;
  error.clear();
  // An index out of range reports failure with an empty error and leaves the list alone.
  if (index < 0 || index >= int(applyList_.size())) return;
  TCustomCatalogStoreObject *record = applyList_[std::size_t(index)];
  {
    const TStoreLock lock(bridgeLock_);
    if (!TADOSimpleBridge::IsOpen(bridge_.get())) {
      error = QStringLiteral("База данных каталога не открыта");
    } else {
      try {
        success = record->Write(*bridge_);
      } catch (const std::exception &e) {
        // An exception from Write is turned into the bridge's last error, so both kinds of failure
        // are reported the same way below.
        bridge_->SetLastError(QString::fromUtf8(e.what()));
      }
      if (!success) error = bridge_->LastError();
    }
  }
  if (!success) {
    error = record->GetDebugText() + QLatin1Char(' ') + error;
    // The next record moves to this index, so a caller walking the list must not step forward
    // after a failure. The record itself stays in records_.
    applyList_.erase(applyList_.begin() + index);
  }
}

bool TStoreCatalogClient::WriteMergedRecords(int &written, QStringList &errors) {
  written = 0;
  // A write may turn an insert into an update; a batch that is rolled back must be
  // retried as it was merged.
  std::vector<std::pair<TCustomCatalogStoreObject *, std::uint8_t>> operations;
  // Taken before the loop, because WriteRecord removes failed records from the list and their
  // operations must be restored as well.
  for (TCustomCatalogStoreObject *record : applyList_)
    operations.emplace_back(record, record->Operation);
  auto abandon = [&](const QString &error) {
    errors << error;
    for (const auto &[record, operation] : operations) record->Operation = operation;
    applyList_.clear();
    written = 0;
    return false;
  };
  {
    // The lock covers only the start of the batch. WriteRecord takes it again for each record, so
    // reads of other threads can come between two writes.
    const TStoreLock lock(bridgeLock_);
    if (!TADOSimpleBridge::IsOpen(bridge_.get()))
      return abandon(QStringLiteral("База данных каталога не открыта"));
    if (!bridge_->BeginBatch()) return abandon(bridge_->GetErrorsText());
  }
  // The index moves only on success. If the second of three records fails, the third moves to
  // index 1 and is written there, which gives two written, one error and still a true result.
  for (int i = 0; i < int(applyList_.size());) {
    bool success = false;
    QString error;
    WriteRecord(i, success, error);
    if (success) {
      ++written;
      ++i;
    } else {
      errors << error;
    }
  }
  const TStoreLock lock(bridgeLock_);
  if (!bridge_->EndBatch())
    return abandon(QStringLiteral("Изменения каталога не сохранены: ") + bridge_->GetErrorsText());
  return true;
}

bool TStoreCatalogClient::SelectRows(const QString &sql, const QList<QVariant> &params,
                                     const std::function<void(const TBridgeSelect &row)> &onRow) {
  // Held for the whole walk, so other threads wait until the last row has been handled.
  const TStoreLock lock(bridgeLock_);
  if (!TADOSimpleBridge::IsOpen(bridge_.get())) return false;
  try {
    TBridgeSelect select(*bridge_);
    for (select.Open(sql, params); !select.Eof(); select.Next()) onRow(select);
    return true;
  } catch (const EDbError &e) {
    bridge_->SetLastError(e.Message());
    return false;
  }
}

// The work runs even when the database is closed, so it has to check that itself.
void TStoreCatalogClient::WithBridge(const std::function<void(TADOSimpleBridge &bridge)> &work) {
  const TStoreLock lock(bridgeLock_);
  work(*bridge_);
}

bool TStoreCatalogClient::IsDatabaseOpen() {
  const TStoreLock lock(bridgeLock_);
  return TADOSimpleBridge::IsOpen(bridge_.get());
}

// An empty result can mean a closed database, a missing row, a failed statement or an empty
// content. The state is not checked, unlike in FindElementContaining.
QString TStoreCatalogClient::ReadElementContent(std::int32_t elementID, std::int32_t catalogID) {
  const TStoreLock lock(bridgeLock_);
  if (!TADOSimpleBridge::IsOpen(bridge_.get())) return {};
  try {
    TBridgeSelect select(*bridge_);
    select.Open(QStringLiteral("SELECT EL_CONTENT FROM ELEMENTS WHERE EL_CAT_ID=? AND EL_ID=?"),
                {catalogID, elementID});
    return select.Eof() ? QString() : select.FieldAsString(0);
  } catch (const EDbError &e) {
    bridge_->SetLastError(e.Message());
    return {};
  }
}

QString TStoreCatalogClient::FindElementContaining(const std::vector<int> &catalogIDs,
                                                   std::int32_t &catalogID, std::int32_t &elementID,
                                                   const QString &text) {
  // Both ids are cleared first, so they are 0 whenever nothing is found.
  catalogID = 0;
  elementID = 0;
  const TStoreLock lock(bridgeLock_);
  if (catalogIDs.empty() || !TADOSimpleBridge::IsOpen(bridge_.get())) return {};
  try {
    TSqlParams params;
    const QString in = InList(catalogIDs, params);
    // Added after the ids because its mark follows the IN list. Ids 3 and 5 with "abc" bind as 3,
    // 5, "abc".
    params << text;
    TBridgeSelect select(*bridge_);
    // instr() is the case-sensitive "contains" of the content.
    select.Open(QStringLiteral("SELECT EL_CAT_ID, EL_ID, EL_CONTENT FROM ELEMENTS WHERE "
                               "EL_STATE=0 AND EL_CAT_ID IN ") +
                    in + QStringLiteral(" AND instr(EL_CONTENT, ?) > 0"),
                params);
    // Only the first row is used. The statement sets no order, so with several matches any of them
    // may come back.
    if (select.Eof()) return {};
    catalogID = select.FieldAsInteger(0);
    elementID = select.FieldAsInteger(1);
    return select.FieldAsString(2);
  } catch (const EDbError &e) {
    bridge_->SetLastError(e.Message());
    return {};
  }
}
