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

class TInternetCheck;
class TOnlineSubscriber;

// The flags of the state byte (State()); none set is offline.
//
//   offline --SetOnlineKey--> GoingOnline --status confirmed--> Online <------+
//                                  |                            |   |         | confirmed
//                    status failed |      connection lost, or   |   | new key |
//                                  v      status failed         |   v         |
//                               Failed <------------------------+  Online + StatusChange
//                                  |
//    reconnect timer or network up v
//                            Reconnecting --status confirmed--> Online
//                                         --status failed-----> Failed
//
//   Disconnect, from any state: Disconnecting while the connections close, then offline.
enum TOnlineStateFlag : std::uint8_t {
  kOnlineGoingOnline = 2,   // the first status is on its way
  kOnlineReconnecting = 4,  // a status is on its way after a failure
  kOnlineOnline = 8,        // the server confirmed the status
  kOnlineDisconnecting = 0x10,
  kOnlineStatusChange = 0x20,  // a changed key is on its way while online
  kOnlineFailed = 0x40,        // the last attempt failed; a reconnection may follow
};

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

  void AddScrObject(TOnlineSubscriber *subscriber);
  void RemoveScrObject(TOnlineSubscriber *subscriber);
  void ClearScrObjects();
  void StartScrObjects();
  const std::vector<TOnlineSubscriber *> &ScrObjects() const { return subscribers_; }
  // Every subscriber that names this client, registered or not, is told when the client
  // goes; one that goes first (or names another client) forgets it here.
  void WatchScrObject(TOnlineSubscriber *subscriber);
  void ForgetScrObject(TOnlineSubscriber *subscriber);

  std::int32_t WebID() const { return webId_; }
  void SetWebID(std::int32_t id);

  bool IsOnline() const override { return HasState(kOnlineOnline); }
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
  bool HasState(std::uint8_t flags) const { return (state_ & flags) != 0; }
  void RaiseState(std::uint8_t flags) { state_ |= flags; }
  void DropState(std::uint8_t flags) { state_ &= static_cast<std::uint8_t>(~flags); }

  bool SendStatus();
  void StatusJobDone(TIdJob *job, const QString &key);
  void GoOffline();
  void WentOnline();
  // text: what a job failing with (kind, code) tells the user.
  void ScheduleReconnect(bool wasOnline, TErrorSource kind, int interval, std::int32_t code,
                         const QString &text = {});
  void Reconnect();
  // A failed connection while online or connecting.
  void MarkFailed();
  void SetState(std::uint8_t state);
  void Post(std::uint32_t event, std::intptr_t wParam, std::intptr_t lParam) const;

  std::vector<TOnlineSubscriber *> subscribers_;  // registered, not owned
  std::vector<TOnlineSubscriber *> watchers_;     // every one that names this client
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
