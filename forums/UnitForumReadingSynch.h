// TForumReadingSynch: the read marks of the user's forum notices kept in step between his
// installations, as a stream on the record-sync engine. A notice read here queues its mark
// (FORUM_READ_I, status "to send"); the queued marks go as one record 30 s after the last
// change; the other installations' records come with the stream's download and mark the
// notices read here, or wait for a notice not stored yet.
//
//   idle --Touch--> pending (each Touch restarts the 30 s) --30 s--> SendNow
//   SendNow: offline or not in step -> pending again; nothing queued -> idle;
//            sent -> idle, its marks in flight (left out of a later send) until answered:
//            confirmed -> their rows go; refused or failed -> kept, pending again
#pragma once

#include "forums/UnitForumRecords.h"
#include "messenger/UnitRecordSync.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class QTimer;
class TADOSimpleBridge;
class TNembCClient;

inline constexpr int kReadMarksSendDelayMs = 30000;

class TForumReadingSynch : public QObject, private TRecordSyncPolicy {
 public:
  explicit TForumReadingSynch(QObject *owner = nullptr);
  ~TForumReadingSynch() override;

  void SetDatabase(TADOSimpleBridge *database);
  void SetClient(TNembCClient *client);
  // Downloads the marks of the other installations; sending waits for it.
  void Fetch();
  void Reset();
  std::int32_t State() const;

  // A mark was queued: the send follows 30 s after the last one.
  void Touch();
  // The timer's tick, and at once when the program closes or goes offline.
  void SendNow();
  // Called by the timer: sends once 30 s of the clock passed since the last touch.
  void Tick();
  // Every unread notice of the forum marked read and its mark queued; the rows found.
  int MarkAllRead(std::int32_t forumId);
  // Marks a notice read here and queues its mark.
  bool MarkRead(std::int32_t serverId, std::int32_t number);

  int PendingCount() const { return pending_; }
  QTimer *Timer() const { return timer_; }
  // Milliseconds of a monotonic clock; tests drive it.
  std::function<std::int64_t()> Clock;
  // After a download changed flags: the counts are to be taken again.
  std::function<void()> OnMarksApplied;

 private:
  bool DatabaseOpen() const;
  // TRecordSyncPolicy
  bool IsRecord(const QByteArray &text) const override;
  bool ApplyRecord(const TCustomShortMsgInfo &message) override;
  void BeginDownload() override { applied_ = 0; }
  void EndDownload() override;
  void CollectRecords(TRecordBatch &batch) override;
  void RecordAnswered(const TRecordAnswer &answer) override;

  std::unique_ptr<TRecordSync> sync_;
  QTimer *timer_;  // a child
  int pending_ = 0;
  std::int64_t lastTouch_ = 0;
  int applied_ = 0;
  // The marks of sends not answered yet, by send.
  std::set<std::pair<std::int32_t, std::int32_t>> inFlight_;
};
