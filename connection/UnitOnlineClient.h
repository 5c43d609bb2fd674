// The user's online presence on top of the connection owner: going online is sending
// the user's status key to his own id, the status job's completion decides between
// online and offline, failures arm a reconnection, and the components that follow
// pushed data are started and reset with the online state.
#pragma once

#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "connection/UnitNembCClient.h"

class TBaseSendOvantScrObject;
class TInternetCheck;

// State flags.
inline constexpr std::uint8_t kOnlineGoingOnline = 2;
inline constexpr std::uint8_t kOnlineReconnecting = 4;
inline constexpr std::uint8_t kOnlineOnline = 8;
inline constexpr std::uint8_t kOnlineDisconnecting = 0x10;
inline constexpr std::uint8_t kOnlineStatusChange = 0x20;
inline constexpr std::uint8_t kOnlineFailed = 0x40;

inline constexpr int kReconnectAfterLossMs = 3000;
inline constexpr int kReconnectAfterFailureMs = 13000;
inline constexpr int kStartSubscribersMs = 20000;
inline constexpr int kDefaultReconnectIntervalMs = 60000;

// The waits of the reconnection and the subscriber start; tests shorten them.
struct TOnlineIntervals {
  int AfterLossMs = kReconnectAfterLossMs;
  int AfterFailureMs = kReconnectAfterFailureMs;
  int StartSubscribersMs = kStartSubscribersMs;
};

class TOnlineClient : public TNembCClient {
 public:
  explicit TOnlineClient(QObject *owner = nullptr);
  ~TOnlineClient() override;

  void SetOnlineKey(const QString &key);
  void ChangeOnlineKey(const QString &key);
  QString GetOnlineKey() const;
  const QString &WantedKey() const { return wantedKey_; }
  const QString &SentKey() const { return sentKey_; }
  void ResendStatus();
  std::uint8_t State() const { return state_; }

  bool AutoReconnect() const { return autoReconnect_; }
  void SetAutoReconnect(bool on) { autoReconnect_ = on; }
  int ReconnectInterval() const { return reconnectIntervalMs_ / 1000; }  // seconds
  void SetReconnectInterval(int seconds);
  TOnlineIntervals Intervals;

  void AddScrObject(TBaseSendOvantScrObject *subscriber);
  void RemoveScrObject(TBaseSendOvantScrObject *subscriber);
  void ClearScrObjects();
  void StartScrObjects();
  const std::vector<TBaseSendOvantScrObject *> &ScrObjects() const { return subscribers_; }

  std::int32_t WebID() const { return webId_; }
  void SetWebID(std::int32_t id);

  bool IsOnline() const override { return (state_ & kOnlineOnline) != 0; }
  void Disconnect() override;
  void ClientDisconnected(TIdBaseClient *client) override;
  void ClientError(TIdBaseClient *client, TErrorSource kind, std::int32_t code) override;
  void DispatchPushedMessage(std::unique_ptr<TRNembJob> &job) override;

  std::function<void(TOnlineClient *sender, QString &text)> OnGetStatusText;
  std::function<void(TOnlineClient *sender)> OnGoingOnline;

  QTimer &ReconnectTimer() { return reconnectTimer_; }
  QTimer &SubscriberTimer() { return subscriberTimer_; }
  TInternetCheck &InternetCheck() { return *checker_; }

 private:
  friend class TBaseSendOvantScrObject;
  void WatchScrObject(TBaseSendOvantScrObject *subscriber);
  void ForgetScrObject(TBaseSendOvantScrObject *subscriber);

  bool SendStatus();
  void StatusJobDone(TIdJob *job, const QString &key);
  void GoOffline();
  void WentOnline();
  void ScheduleReconnect(bool wasOnline, TErrorSource kind, int interval, std::int32_t code);
  void Reconnect();
  // A failed connection while online or connecting.
  void MarkFailed();
  void SetState(std::uint8_t state);
  void Post(std::uint32_t event, std::intptr_t wParam, std::intptr_t lParam) const;

  std::vector<TBaseSendOvantScrObject *> subscribers_;  // registered, not owned
  std::vector<TBaseSendOvantScrObject *> watchers_;     // every one that names this client
  std::uint8_t state_ = 0;
  QString wantedKey_;
  QString sentKey_;
  bool autoReconnect_ = false;
  int reconnectIntervalMs_ = kDefaultReconnectIntervalMs;
  QTimer reconnectTimer_;
  QTimer subscriberTimer_;
  std::unique_ptr<TInternetCheck> checker_;
  std::int32_t webId_ = 0;
  bool destroying_ = false;
};
