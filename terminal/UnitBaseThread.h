// TBaseThread, a terminal's loader: the one worker thread that fills the terminal. At its
// start it reads the user's stored requests; then it takes what the feed brings - the
// records of a fetch of what was posted meanwhile, pushed board messages, the user's own
// completed sends - writes each to the request database on a connection of its own, and
// hands the requests and withdrawals to the GUI thread in batches (TRequestBatch), where
// the terminal takes them into its lists.
//
//   made (not running) --start--> initial load: old deleted requests purged, every row
//     read, batches of 1000, the last one ending the load (the terminal starts its feed)
//   --> passes: wait for items -> one transaction -> each item -> the highest numbers
//       seen -> commit -> the pass's last batch
//   --Stop (the terminal goes or the user changes)--> ended
//
// A withdrawal is checked against the sender stored with the request and written in the
// pass, so that the GUI thread never waits for the pass's transaction. An item that
// cannot be read is logged and skipped; the pass goes on.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "connection/UnitProgressThread.h"
#include "core/UnitCatalogShortMsgStore.h"
#include "terminal/UnitBaseElements.h"

class TTerminalBridge;

// Requests and withdrawals handed over at a time.
inline constexpr int kLoaderBatchItems = 1000;

class TBaseThread : public TProgressThread {
 public:
  // On the GUI thread: what the loader needs of the terminal is taken now (its user,
  // kind and database file); the terminal outlives it.
  TBaseThread(TBaseTerminal &terminal, TProgressReport *report);
  ~TBaseThread() override;

  // Before start: deleted requests entered before it (UTC seconds) are removed first.
  void SetDeleteCutoff(std::int64_t cutoff) { deleteCutoff_ = cutoff; }
  // The feed messages processed, for the tests and the statistics.
  int Processed() const { return processed_; }
  // From the GUI thread: what its placed requests no longer need, freed by this thread
  // (the thread whose heap it came from) a few at a time between the messages it reads,
  // the rest once its pass is done.
  void FreeOnLoader(TLoaderLeftovers leftovers);

  // One message of the board, whichever way it came.
  struct TFeedMessage {
    std::int32_t ServerId = 0;
    std::int32_t Number = 0;
    std::int32_t Date = 0;
    std::int32_t Value = 0;  // the lifetime, seconds
    std::int32_t Sender = 0;
    QByteArray Body;
  };

 protected:
  void Execute() override;

 private:
  // False when the load was stopped.
  bool LoadAll();
  void RunPass();
  void TakeItem(TProgressItem &item);
  void ProcessMessage(const TFeedMessage &message);
  void AddIncomingRequest(const TFeedMessage &message, std::uint8_t kind);
  // Hands over what was gathered (nothing when empty and ending nothing).
  void Post(bool initialLoad, bool endsInitialLoad);
  // Takes what the GUI thread handed back into freeing_.
  void TakeReturned();
  // Frees that many of freeing_ (all with -1).
  void FreeSome(int count);

  TBaseTerminal &terminal_;
  const std::uint64_t generation_;
  const std::int32_t userId_;
  const QString kindName_;
  const QString fileName_;
  const std::uint8_t buyKind_;
  const std::uint8_t saleKind_;
  std::int64_t deleteCutoff_ = 0;

  // The worker's own.
  std::unique_ptr<TTerminalBridge> bridge_;
  TMaxShortMsgCnt maxima_;
  TShortMsgPointContainer ownSent_;
  TRequestBatch batch_;
  std::atomic<int> processed_{0};

  std::mutex returnedLock_;
  TLoaderLeftovers returned_;  // guarded by returnedLock_
  TLoaderLeftovers freeing_;   // the worker's, taken from returned_
};
