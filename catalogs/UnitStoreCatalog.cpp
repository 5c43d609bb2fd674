#include "UnitStoreCatalog.h"

#include "UnitCatalogRecords.h"

#include <QCoreApplication>

#include <algorithm>
#include <tuple>

namespace {

const QString kDatabaseName = QStringLiteral("OvantCatalog.mdb");
const QString kScriptFileName = QStringLiteral("Catalog.sql");

std::uint16_t ReadUInt16(const QByteArray &text, qsizetype at) {
  return std::uint16_t(std::uint8_t(text[at]) | std::uint8_t(text[at + 1]) << 8);
}

// The merge order: table, the record's key, then date, arrival, number and operation.
bool MergeLess(const TCustomCatalogStoreObject *a, const TCustomCatalogStoreObject *b) {
  return std::make_tuple(a->Table, a->SortKey(), a->MsgDate, a->ArrivalIndex, a->Number,
                         a->Operation) < std::make_tuple(b->Table, b->SortKey(), b->MsgDate,
                                                         b->ArrivalIndex, b->Number, b->Operation);
}

void SetStatePending(TCustomCatalogStoreObject *record) {
  if (auto *element = dynamic_cast<TElementStoreObject *>(record)) element->State = 0;
}

}  // namespace

TStoreCatalogClient::TStoreCatalogClient(QObject *owner) : QObject(owner) {}

TStoreCatalogClient::~TStoreCatalogClient() = default;

void TStoreCatalogClient::SetDataFolder(const QString &folder) {
  dataFolder_ = folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
  if (!dataFolder_.endsWith(QLatin1Char('/'))) dataFolder_ += QLatin1Char('/');
}

void TStoreCatalogClient::Log(const QString &text) const {
  if (OnLog) OnLog(const_cast<TStoreCatalogClient *>(this), text);
}

void TStoreCatalogClient::ParseChangeMessage(std::int32_t serverID, std::int32_t number,
                                             qsizetype length, const QByteArray &text,
                                             std::int32_t msgType, std::int32_t msgDate) {
  const qsizetype end = std::min(length, text.size());
  const QByteArray header = text.left(4);
  const QString msg = QString::number(serverID) + QLatin1Char(':') + QString::number(number);
  for (qsizetype pos = 4; pos + 4 <= end;) {
    const std::uint8_t operation = std::uint8_t(text[pos]);
    const std::uint8_t table = std::uint8_t(text[pos + 1]);
    const std::uint16_t bodySize = ReadUInt16(text, pos + 2);
    auto record = CreateCatalogStoreObject(table);
    if (!record) {
      Log(QStringLiteral("MSG=%1 Class=UNKNOWN dropped Header.opTable=%2")
              .arg(msg, QString::number(table)));
      return;
    }
    const QString className = QLatin1String(record->ClassName());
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
    pos += 4 + bodySize;
    QString error;
    if (operation < coInsert || operation > coDelete) {
      error = QStringLiteral("Неизвестная операция %1").arg(operation);
    } else if (record->ParseBody(error)) {
      record->ServerID = serverID;
      record->Number = number;
      record->MsgType = msgType;
      record->MsgDate = msgDate;
      record->ArrivalIndex = int(records_.size());
      records_.push_back(std::move(record));
      continue;
    }
    Log(QStringLiteral("MSG=%1 Class=%2 dropped with message=%3").arg(msg, className, error));
  }
}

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
    if (!pending || !record->SameKey(pending)) {
      flush();
      pending = record;
      continue;
    }
    switch (record->Operation) {
      case coUpdate:
        if (pending->Operation == coDelete) break;
        if (pending->Operation == coInsert) record->Operation = coInsert;
        pending = record;
        SetStatePending(pending);
        break;
      case coDelete:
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
  flush();
  return int(applyList_.size());
}

void TStoreCatalogClient::ClearRecords() {
  applyList_.clear();
  records_.clear();
}
