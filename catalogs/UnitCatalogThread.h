// TOvantCatThread, the catalog receiver's worker: takes the catalog messages the server
// sent or pushed, parses, merges and writes their change records into the catalog
// database, and hands the end of each pass to the GUI thread, which applies the records
// to the model and stores the highest message numbers. It never touches the model
// itself.
#pragma once

#include "connection/UnitProgressThread.h"
#include "core/UnitCatalogShortMsgStore.h"
#include "core/UnitWayUp.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

class TBaseCatalogClient;
class TMsgsIDStorage;
class TRefusedCatalogMsgSink;
struct TCustomShortMsgInfo;

// Senders up to this id are the service's own accounts; only they change the directory.
inline constexpr std::int32_t kLastSystemSenderID = 200;
inline constexpr std::int32_t kRegistrationMsgType = 1010;

class TOvantCatThread : public TProgressThread {
 public:
  // Created not running, without a catalog client; the receiver starts it.
  explicit TOvantCatThread(TMsgsIDStorage *msgNumbers);
  ~TOvantCatThread() override;

  void SetCatalogClient(TBaseCatalogClient *client) { catalogClient_ = client; }
  TBaseCatalogClient *CatalogClient() const { return catalogClient_; }
  // Where refused messages are kept; used on the GUI thread only, when a pass ends.
  // Empty: they go to the log alone.
  TWayUp<TRefusedCatalogMsgSink> RefusedMsgs{"TOvantCatThread.RefusedMsgs"};

  // What the pass did; valid on the GUI thread while OnFinish runs.
  int RecordsWritten() const { return recordsWritten_; }
  int CatalogMessages() const { return catalogMessages_; }
  int RefusedMessages() const { return refusedMessages_; }

 protected:
  void Execute() override;
  void Finish() override;

 private:
  void RunPass();
  // Runs Finish on the GUI thread and waits for it, or for the end of the thread: a
  // receiver freed while a pass ends must not wait on a worker that waits on it.
  void HandBack();
  void ProcessMessage(std::int32_t typeWord, std::int32_t serverID, std::int32_t number,
                      std::int32_t sender, const QByteArray &text, std::int32_t date,
                      std::int32_t value);
  void WriteRecords(TBaseCatalogClient &client);
  void ApplyRecords(TBaseCatalogClient &client);
  void StoreRefused();

  TMsgsIDStorage *msgNumbers_;  // the receiver's; used on the GUI thread only
  std::atomic<TBaseCatalogClient *> catalogClient_{nullptr};
  // The pass counters and maxima: written by the worker during a pass and read by Finish
  // on the GUI thread while the worker waits for it.
  int processedCount_ = 0;
  int catalogMessages_ = 0;
  int registrationMessages_ = 0;
  int recordsWritten_ = 0;
  int refusedMessages_ = 0;
  std::vector<TCustomShortMsgInfo> refused_;  // kept for the sink until the pass ends
  // False when the pass's records could not be committed: its numbers are not stored, so
  // that the messages are asked for again, and its records stay queued in the store.
  bool passCommitted_ = true;
  TMaxShortMsgCnt maxima_;

  std::mutex handBackLock_;  // guards handBackDone_
  std::condition_variable handBackSignal_;
  bool handBackDone_ = false;
};
