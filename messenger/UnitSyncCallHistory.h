// TSyncCallHistory: keeps the soft-phone's call list (table SIPCALLS) in step between the
// user's installations. Local additions and deletions are collected and sent as one
// self-addressed record message a while after the last change; the other installations'
// messages are fetched after going online and applied to the table.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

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

// SC_SYNCSTATE of a call row.
inline constexpr std::int32_t kCallInStep = 0;
inline constexpr std::int32_t kCallAdded = 1;
inline constexpr std::int32_t kCallDeleted = 2;
inline constexpr std::int32_t kCallCleared = 3;

// One line of a call-history message.
struct TCallHistoryLine {
  enum TKind { kAdd, kDel, kClearAll } Kind = kAdd;
  std::int32_t Id = 0;  // SC_ID; for "clearall" every call up to it
  std::int32_t ElementId = 0, CatalogId = 0, Out = 0, Status = 0, Date = 0, Duration = 0;
  QString Number;
};

// The header and the length-bounded lines of a message text; none when it is not one.
std::optional<QByteArray> ReadCallHistoryText(const QByteArray &text);
// The lines a message carries; unknown elements and "add" lines whose numbers are not
// decimal integers are left out.
std::vector<TCallHistoryLine> ParseCallHistoryLines(const QString &lines);
QString FormatCallHistoryLine(const TCallHistoryLine &line);
QByteArray BuildCallHistoryText(const QByteArray &lines);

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
  void ApplyRecord(const TCustomShortMsgInfo &message, std::int32_t ownUserId);
  void ApplyLine(const TCallHistoryLine &line);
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
