// TSyncCallHistory: keeps the soft-phone's call list (table SIPCALLS) in step between the
// user's installations. Local additions and deletions are collected and sent as one
// self-addressed record message a while after the last change; the other installations'
// messages are fetched after going online and applied to the table.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include "messenger/UnitSyncRecords.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class TADOSimpleBridge;
class TCustomShortMsgJob;
class TIdJob;
class TNembCClient;
struct TCustomShortMsgInfo;

class TSyncCallHistory : public QObject {
 public:
  enum TState : std::int32_t { kNew = 0, kMustFetch = 1, kFetching = 2, kInStep = 4 };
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
  void SetResetState() { state_ = kMustFetch; }
  void Send();

  std::int32_t State() const { return state_; }
  std::uint32_t LastDate() const { return lastDate_; }
  QTimer *SendTimer() const { return sendTimer_; }

 private:
  bool DatabaseOpen() const;
  void SendTimerFired();
  void ReleaseRows(std::int32_t stamp);
  void Sent(TIdJob *job);
  void ApplyFetched(std::unique_ptr<TCustomShortMsgJob> &job);
  // The rows changed; a call already held is not added again.
  int ApplyRecord(const TCustomShortMsgInfo &message, std::int32_t ownUserId);
  // The rows changed, -1 (logged) when the statement failed.
  int ApplyLine(const TCallHistoryLine &line);
  void MoveLastDate(std::uint32_t date);

  std::int32_t changeCount_ = 0;
  QTimer *sendTimer_ = nullptr;  // owned by this object
  std::int32_t state_ = kNew;
  TADOSimpleBridge *database_ = nullptr;  // not owned
  const std::int32_t streamTypeWord_;
  std::uint32_t lastDate_ = 0;
  std::int32_t sendDepth_ = 0;
  std::int32_t lastStamp_ = 0;
  QPointer<TNembCClient> client_;
};

TSyncCallHistory *GetSyncCallHistory();
