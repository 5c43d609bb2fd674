// TForumThread, the forum storage worker: takes the fetched, pushed and sent notices the
// controller queues, reads each body and applies it to the forum tables on a connection
// of its own to the user's history database, one transaction a pass, and hands what the
// pass changed back to the GUI thread. It never touches the catalog or a view.
//
// Per pass:  wait for jobs -> BEGIN -> each item (a savepoint around an edit) -> the
//            highest numbers seen -> COMMIT -> OnPassDone posted to the GUI thread.
// An item that cannot be read is logged and skipped; the pass goes on. An edit or a
// deletion whose sender is neither the notice's author nor the service is kept in the
// unknown-messages table instead.
#pragma once

#include "connection/UnitProgressThread.h"
#include "core/UnitCatalogShortMsgStore.h"
#include "connection/UnitShortMsgJobs.h"
#include "forums/UnitForumRecords.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TADOSimpleBridge;
class TForumStore;
struct TNoticeRow;

// What one pass changed, handed to the GUI thread once it is committed.
struct TForumPassResult {
  int Items = 0;
  int Stored = 0;   // notices written, edits included
  int Refused = 0;  // kept unapplied
  int Skipped = 0;  // could not be read
  bool Committed = true;
  std::vector<TNoticePoint> Deleted;
  // The replaced version and the chain it belongs to, as the views follow an edit.
  std::vector<TShortMsgTimePoint> Edits;
};

class TForumThread : public TProgressThread {
 public:
  // The file of the user's history database (opened here on a connection of the worker's
  // own) and the signed-in user, whose own notices are stored read.
  TForumThread(QString databaseFile, std::int32_t ownUserId);
  ~TForumThread() override;

  // Before start: notices posted before it (UTC seconds) are deleted once; 0 keeps all.
  void SetDeleteCutoff(std::int32_t cutoff) { deleteCutoff_ = cutoff; }
  // Runs on the GUI thread after each pass, with what it changed.
  std::function<void(const TForumPassResult &result)> OnPassDone;
  // False until the worker's connection is open; then whether it opened.
  bool Opened() const { return opened_; }

 protected:
  void Execute() override;

 private:
  // A received notice, whichever way it came.
  using TItem = TCustomShortMsgInfo;

  void RunPass();
  void TakeItem(TProgressItem &item);
  void ProcessNotice(const TItem &item);
  void StoreNotice(const TItem &item, const TNoticeBody &notice);
  // The new version's row as the item and its body give it.
  static void FillRow(TNoticeRow &row, const TItem &item, const TNoticeBody &notice,
                      const QString &subject, const QString &body, std::int32_t flagNew);
  // True when the edit was applied; false when it does not apply (no such notice). An
  // edit that fails midway leaves the old version and answers true with nothing stored.
  bool ApplyEdit(const TItem &item, const TNoticeBody &notice, const QString &subject,
                 const QString &body, std::int32_t flagNew);
  void ApplyDeletion(const TItem &item, const TNoticePoint &target);
  // The author himself or the service may change a notice.
  bool MayChange(std::int32_t sender, std::int32_t author) const;
  void Refuse(const TItem &item, const char *what, std::int32_t author);
  std::int32_t NewFlagFor(const TItem &item);
  void PostResult();

  const QString databaseFile_;
  const std::int32_t ownUserId_;
  std::int32_t deleteCutoff_ = 0;
  // The worker's own: the connection and what lives on it.
  std::unique_ptr<TADOSimpleBridge> bridge_;
  std::unique_ptr<TForumStore> store_;
  TMsgsIDStorage numbers_;
  TMaxShortMsgCnt maxima_;
  TShortMsgPointContainer ownSent_;
  std::int32_t nextIncrement_ = 0;
  int pendingMarks_ = 0;  // rows of FORUM_READ_I when the pass began
  TForumPassResult pass_;
  std::atomic<bool> opened_{false};
};
