// The process-wide proxy record the message-server connections are opened through,
// and how it is read from the section "Connecting" of the settings.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

inline constexpr std::uint8_t pkSocks4 = 0;
inline constexpr std::uint8_t pkSocks5 = 1;
inline constexpr std::uint8_t pkHttp = 2;

struct TProxyInfo {
  bool Enabled = false;
  std::uint8_t Kind = pkSocks4;
  QString Host;
  std::int32_t Port = 0;
  bool Authenticate = false;
  QString User;
  QString Password;
};

inline const QString kConnectingSection = QStringLiteral("Connecting");
inline const QString kKeyUseProxy = QStringLiteral("ConnectingUseProxy");
inline const QString kKeyConnectionType = QStringLiteral("ConnectionType");
inline const QString kKeyProxyAdres = QStringLiteral("ProxyAdres");
inline const QString kKeyProxyPort = QStringLiteral("ProxyPort");
inline const QString kKeyProxyAuth = QStringLiteral("ProxyAuth");
inline const QString kKeyProxyLogin = QStringLiteral("ProxyLogin");

// A copy of the process-wide record; connection threads read it while the GUI thread
// may replace it.
TProxyInfo GetProxyInfo();
void SetProxyInfo(const TProxyInfo &info);

// "Socks4" exactly is SOCKS4, anything containing "HTTP" (any case) an HTTP proxy,
// anything else SOCKS5.
std::uint8_t ProxyKindFromText(const QString &text);

// Reads the keys of section "Connecting" through a reader (key, default) -> value.
// The proxy password is not a settings key: it comes from the secret store and is
// passed in, so it never sits in the settings file.
using TSettingReader = std::function<QString(const QString &key, const QString &def)>;
TProxyInfo ReadProxyInfo(const TSettingReader &read, const QString &password);
class TIniFileEx;
TProxyInfo ReadProxyInfo(const TIniFileEx &ini, const QString &password);
