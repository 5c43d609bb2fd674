#include "connection/UnitInternetCheck.h"

#include <QNetworkInformation>

TInternetCheck::TInternetCheck(QObject *owner) : QObject(owner) {
  timer_.setInterval(kInternetCheckIntervalMs);
  connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
}

int TInternetCheck::IsConnected() {
  if (!SystemState && !bound_) {
    bound_ = true;
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability) ||
        QNetworkInformation::loadDefaultBackend()) {
      SystemState = [] {
        const QNetworkInformation *info = QNetworkInformation::instance();
        if (!info) return -1;
        switch (info->reachability()) {
          case QNetworkInformation::Reachability::Online:
            return 1;
          case QNetworkInformation::Reachability::Unknown:
            return -1;
          default:
            return 0;
        }
      };
    }
  }
  return SystemState ? SystemState() : -1;
}

void TInternetCheck::SetActive(bool on) {
  if (on == active_) return;
  if (on && IsConnected() != 0) return;
  active_ = on;
  if (on) {
    timer_.start();
  } else {
    timer_.stop();
  }
}

void TInternetCheck::Poll() {
  if (IsConnected() != 1) return;
  SetActive(false);
  if (OnConnected) OnConnected(this);
}
