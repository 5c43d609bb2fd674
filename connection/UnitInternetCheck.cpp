#include "connection/UnitInternetCheck.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QFile>

#include <mutex>

namespace {

constexpr const char *kNetInfoModule = "libovant-netinfo.so";

// Qt Network, with what it brings along, is loaded when a reconnection first asks whether
// the machine is on a network, not with the program. The module lies beside the program;
// a build's tests run from other folders and find it where the build made it.
using TReachability = int (*)();
TReachability NetworkReachability() {
  static TReachability entry = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    QStringList places{QCoreApplication::applicationDirPath() + u'/' + QLatin1String(kNetInfoModule)};
#ifdef OVANT_NETINFO_MODULE
    places << QStringLiteral(OVANT_NETINFO_MODULE);
#endif
    for (const QString &place : places) {
      if (!QFile::exists(place)) continue;
      void *handle = ::dlopen(QFile::encodeName(place).constData(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) continue;
      // POSIX guarantees that a symbol address from dlsym converts to a function pointer.
      entry = reinterpret_cast<TReachability>(::dlsym(handle, "OvantNetworkReachability"));
      if (entry) return;
      ::dlclose(handle);
    }
  });
  return entry;
}

}  // namespace

TInternetCheck::TInternetCheck(QObject *owner) : QObject(owner) {
  timer_.setInterval(kInternetCheckIntervalMs);
  connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
}

int TInternetCheck::IsConnected() {
  if (!SystemState && !bound_) {
    bound_ = true;
    if (const TReachability reachability = NetworkReachability()) SystemState = reachability;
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
