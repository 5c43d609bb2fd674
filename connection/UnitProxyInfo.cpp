// The one proxy record of the process, behind a lock.
#include "connection/UnitProxyInfo.h"

#include <mutex>

#include "core/SDK/UnitIniFile.h"

namespace {

// Keeps one proxy record for the process and builds such records from settings text. ReadProxyInfo
// only returns a record; it takes effect for GetProxyInfo callers once it is passed to
// SetProxyInfo. Both accessors copy the whole record under the lock, so a reader does not see
// fields of two different settings mixed.
std::mutex g_proxyLock;  // guards g_proxy
TProxyInfo g_proxy;

// "true" in any case and any non-zero number count as on, so " 1 " and "-1" are true while "0" and
// "yes" are false.
bool SettingBool(const QString &value) {
  if (value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
  bool ok = false;
  const int n = value.trimmed().toInt(&ok);
  return ok && n != 0;
}

}  // namespace

TProxyInfo GetProxyInfo() {
  std::lock_guard<std::mutex> lock(g_proxyLock);
  return g_proxy;
}

void SetProxyInfo(const TProxyInfo &info) {
  std::lock_guard<std::mutex> lock(g_proxyLock);
  g_proxy = info;
}

std::uint8_t ProxyKindFromText(const QString &text) {
  if (text == QLatin1String("Socks4")) return pkSocks4;
  if (text.contains(QLatin1String("HTTP"), Qt::CaseInsensitive)) return pkHttp;
  return pkSocks5;
}

TProxyInfo ReadProxyInfo(const TSettingReader &read, const QString &password) {
  TProxyInfo info;
  info.Enabled = SettingBool(read(kKeyUseProxy, QStringLiteral("0")));
  info.Kind = ProxyKindFromText(read(kKeyConnectionType, QStringLiteral("Socks4")));
  info.Host = read(kKeyProxyAdres, QString());
  // Text that is not a number gives port 0.
  info.Port = read(kKeyProxyPort, QStringLiteral("0")).trimmed().toInt();
  info.Authenticate = SettingBool(read(kKeyProxyAuth, QStringLiteral("0")));
  if (info.Authenticate) {
    info.User = read(kKeyProxyLogin, QString());
    info.Password = password;
  }
  return info;
}

TProxyInfo ReadProxyInfo(const TIniFileEx &ini, const QString &password) {
  return ReadProxyInfo(
      [&ini](const QString &key, const QString &def) {
        return ini.ReadString(kConnectingSection, key, def);
      },
      password);
}
