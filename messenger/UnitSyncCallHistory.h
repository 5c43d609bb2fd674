// TSyncCallHistory: keeps the soft-phone's call list (table SIPCALLS) in step between the
// user's installations, as a policy on the record-sync engine. Local additions and
// deletions are collected and sent as one self-addressed record a while after the last
// change; the other installations' records are fetched after going online and applied.
#pragma once

#include <QObject>

#include "messenger/UnitRecordSync.h"
#include "messenger/UnitSyncRecords.h"

#include <cstdint>
#include <memory>

class QTimer;
class TADOSimpleBridge;
class TNembCClient;
struct TCustomShortMsgInfo;

class TSyncCallHistory : public QObject, private TRecordSyncPolicy {
 public:
  enum TState : std::int32_t {
    kNew = TRecordSync::kNew,
    kMustFetch = TRecordSync::kMustFetch,
    kFetching = TRecordSync::kFetching,
    kInStep = TRecordSync::kInStep
  };
  static constexpr int kSendDelayMs = 30000;

  // The first one made is the global instance the phone's history finds.
  explicit TSyncCallHistory(QObject *owner = nullptr);
  ~TSyncCallHistory() override;

  // The phone's history calls it after writing rows: the send follows a while after the
  // last change.
  void Changed();
  void SendIfChanged();
  void SetDatabase(TADOSimpleBridge *database);
  // The comments controller's client; not owned.
  void SetClient(TNembCClient *client);
  void Fetch();
  void SetResetState();
  void Send();

  std::int32_t State() const;
  // The date the next download starts from.
  std::uint32_t LastDate() const;
  QTimer *SendTimer() const;

 private:
  bool DatabaseOpen() const;
  void ReleaseRows(std::int32_t stamp);
  // The rows changed, -1 (logged) when the statement failed.
  int ApplyLine(const TCallHistoryLine &line);

  // TRecordSyncPolicy
  bool IsRecord(const QByteArray &text) const override;
  bool ApplyRecord(const TCustomShortMsgInfo &message) override;
  void BeginDownload() override { changedRows_ = 0; }
  void EndDownload() override;
  void CollectRecords(TRecordBatch &batch) override;
  void RecordAnswered(const TRecordAnswer &answer) override;

  std::unique_ptr<TRecordSync> sync_;
  std::int32_t lastStamp_ = 0;
  int changedRows_ = 0;  // by the download being applied
};

TSyncCallHistory *GetSyncCallHistory();
