#include "connection/UnitInternetCheck.h"

#include <dlfcn.h>

#include <QNetworkInformation>

#include <mutex>
#include <string>

#include "core/MySSL.h"

namespace {

// Qt Network, with what it brings along (Kerberos, the proxy resolver), is loaded when a
// reconnection first asks whether the machine is on a network, not with the program: a
// start to the login form and a history open need none of it. It is taken from the
// folder of the Qt Core this process runs on, so that both come from one build of Qt.
struct TNetworkInformationApi {
  decltype(&QNetworkInformation::loadBackendByFeatures) loadBackendByFeatures = nullptr;
  decltype(&QNetworkInformation::loadDefaultBackend) loadDefaultBackend = nullptr;
  decltype(&QNetworkInformation::instance) instance = nullptr;
  // A non-virtual member: called with the object as its first argument.
  QNetworkInformation::Reachability (*reachability)(const QNetworkInformation *) = nullptr;
};

constexpr const char *kQtNetworkName = "libQt6Network.so.6";

std::string QtNetworkPath() {
  Dl_info info{};
  // Any function of Qt Core names the file it was loaded from.
  if (::dladdr(reinterpret_cast<void *>(&qVersion), &info) != 0 && info.dli_fname) {
    std::string folder(info.dli_fname);
    const std::size_t slash = folder.rfind('/');
    if (slash != std::string::npos) return folder.substr(0, slash + 1) + kQtNetworkName;
  }
  return SystemLibraryPath(kQtNetworkName);
}

// Null when Qt Network cannot be loaded or lacks an entry point; it then stays unloaded
// for the rest of the run, and the system is taken to be unable to tell.
const TNetworkInformationApi *NetworkInformationApi() {
  static TNetworkInformationApi api;
  static bool bound = false;
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string path = QtNetworkPath();
    void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    TNetworkInformationApi entries;
    bool all = true;
    all &= BindLibraryEntry(handle,
                            "_ZN19QNetworkInformation21loadBackendByFeaturesE6QFlagsINS_7FeatureEE",
                            entries.loadBackendByFeatures);
    all &= BindLibraryEntry(handle, "_ZN19QNetworkInformation18loadDefaultBackendEv",
                            entries.loadDefaultBackend);
    all &= BindLibraryEntry(handle, "_ZN19QNetworkInformation8instanceEv", entries.instance);
    all &=
        BindLibraryEntry(handle, "_ZNK19QNetworkInformation12reachabilityEv", entries.reachability);
    if (!all) {
      ::dlclose(handle);
      return;
    }
    api = entries;
    bound = true;
  });
  return bound ? &api : nullptr;
}

}  // namespace

TInternetCheck::TInternetCheck(QObject *owner) : QObject(owner) {
  timer_.setInterval(kInternetCheckIntervalMs);
  connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
}

int TInternetCheck::IsConnected() {
  if (!SystemState && !bound_) {
    bound_ = true;
    const TNetworkInformationApi *api = NetworkInformationApi();
    if (api && (api->loadBackendByFeatures(QNetworkInformation::Feature::Reachability) ||
                api->loadDefaultBackend())) {
      SystemState = [api] {
        const QNetworkInformation *info = api->instance();
        if (!info) return -1;
        switch (api->reachability(info)) {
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
