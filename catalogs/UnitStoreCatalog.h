// The local copy of the directory: every change record the server sent, kept in
// OvantCatalog.mdb so that the program starts with the whole directory and can read
// element contents (which the model does not hold) on demand.
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TADOSimpleBridge;
class TBridgeSelect;
class TCustomCatalogStoreObject;

class TStoreCatalogClient : public QObject {
 public:
  using TOnLog = std::function<void(QObject *sender, const QString &text)>;
  using TApplyList = std::vector<TCustomCatalogStoreObject *>;

  explicit TStoreCatalogClient(QObject *owner = nullptr);
  ~TStoreCatalogClient() override;

  // The folder ends with "/"; an empty text means the program's own folder.
  void SetDataFolder(const QString &folder);
  const QString &DataFolder() const { return dataFolder_; }
  TADOSimpleBridge &Bridge() { return *bridge_; }

  // Appends the records of one catalog message to the records list.
  void ParseChangeMessage(std::int32_t serverID, std::int32_t number, qsizetype length,
                          const QByteArray &text, std::int32_t msgType, std::int32_t msgDate);
  // Sorts and coalesces the records into the apply list; returns its count.
  int MergeRecords();
  // Writes one record of the apply list; a failed one leaves the list.
  void WriteRecord(int index, bool &success, QString &error);
  // Writes the whole apply list as one transaction, record after record as WriteRecord
  // does. When the transaction cannot be committed nothing of the batch stays in the
  // store, the apply list is emptied and the records stay for the next batch.
  bool WriteMergedRecords(int &written, QStringList &errors);
  void ClearRecords();

  QString ReadElementContent(std::int32_t elementID, std::int32_t catalogID);
  QString FindElementContaining(const std::vector<int> &catalogIDs, std::int32_t &catalogID,
                                std::int32_t &elementID, const QString &text);
  void Log(const QString &text) const;
  // Walks the rows of one statement under the bridge lock. False when the database is not
  // open or the statement failed (the failure is left in the bridge's last-error text).
  bool SelectRows(const QString &sql, const QList<QVariant> &params,
                  const std::function<void(const TBridgeSelect &row)> &onRow);
  bool IsDatabaseOpen();
  // Runs the work on the bridge under its lock, for the stores that live in the same
  // database (the last message numbers), whichever thread asks.
  void WithBridge(const std::function<void(TADOSimpleBridge &bridge)> &work);

  const TApplyList &ApplyList() const { return applyList_; }
  int RecordCount() const { return int(records_.size()); }

  TOnLog OnLog;

 protected:
  // Serialises the worker's writes with the GUI thread's reads: one statement (or one
  // walk over a result) at a time. A walk may read again on its own thread (an element
  // filled while the store is loaded reads its template), so the lock is recursive.
  QRecursiveMutex &BridgeLock() { return bridgeLock_; }
  // "(?, ?, ?)" with the ids as its values.
  static QString InList(const std::vector<int> &ids, QList<QVariant> &params);

 private:
  std::vector<std::unique_ptr<TCustomCatalogStoreObject>> records_;  // arrival order
  TApplyList applyList_;  // merged, in apply order; the records list owns them
  QString dataFolder_;
  std::unique_ptr<TADOSimpleBridge> bridge_;
  QRecursiveMutex bridgeLock_;  // guards bridge_ statements
};
