// The system's network information as a small module of its own: it is the one part of
// the program that needs Qt Network (with Kerberos and the proxy resolver behind it), and
// the connectivity check loads it only when a reconnection first asks, so that a start to
// the login form carries none of that. Its one entry point speaks plain C, so the loader
// needs no C++ names.
#include <QNetworkInformation>

extern "C" __attribute__((visibility("default"))) int OvantNetworkReachability() {
  static const bool loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability) ||
                             QNetworkInformation::loadDefaultBackend();
  const QNetworkInformation *info = loaded ? QNetworkInformation::instance() : nullptr;
  if (!info) return -1;
  switch (info->reachability()) {
    case QNetworkInformation::Reachability::Online:
      return 1;
    case QNetworkInformation::Reachability::Unknown:
      return -1;
    default:
      return 0;
  }
}
