// Whether the machine is on a network, as the system tells it, polled while a
// reconnection waits so that the client goes back online as soon as the network does.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

inline constexpr int kInternetCheckIntervalMs = 3000;

class TInternetCheck : public QObject {
 public:
  explicit TInternetCheck(QObject *owner = nullptr);

  // 1 connected, 0 not connected, -1 when the system cannot tell.
  int IsConnected();
  // Activating while the system reports connected (or cannot tell) stays inactive.
  void SetActive(bool on);
  bool Active() const { return active_; }
  QTimer &Timer() { return timer_; }

  std::function<void(TInternetCheck *sender)> OnConnected;
  // The system's answer (1, 0, -1). Empty: bound on first use to the system's network
  // information (NetworkManager where it runs); absent when nothing can tell.
  std::function<int()> SystemState;

 private:
  void Poll();

  bool bound_ = false;
  bool active_ = false;
  QTimer timer_;
};
