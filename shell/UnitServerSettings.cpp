/*
 * Turns the settings file and the server-side setting into the online client's server list and the
 * process-wide proxy record. LoadServerSettings empties the client's list, adds a client for each
 * entry ReadServerEntries lets through, then puts the proxy settings over the record in effect and
 * sets the build. The two list sources have their own readers but share one final filter on host
 * and port.
 */
#include "shell/UnitServerSettings.h"

#include "catalogs/UnitTagText.h"
#include "connection/UnitIdBaseClient.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitProxyInfo.h"
#include "connection/UnitSecretStore.h"
#include "core/SDK/IniFiles.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"

#include <algorithm>

namespace {

// Blanks around the number are allowed; empty text, "80a" or a number too large for int gives
// false.
bool ReadInt(const QString &text, int &value) {
  bool ok = false;
  value = text.trimmed().toInt(&ok);
  return ok;
}

// Reads tags numbered from 1: Count, then ip_1, name_1, port_1 and so on. Count is the number of
// slots, not of usable entries: with Count 3 and port_2 "abc", entries 1 and 3 are returned.
std::vector<TServerEntry> FromSetting(const QString &setting) {
  std::vector<TServerEntry> list;
  int count = 0;
  // A count that is no number ends the list before it starts.
  if (!ReadInt(GetTagValue(QStringLiteral("Count"), setting), count)) return list;
  WriteLog(QStringLiteral("Применяем автоматические настройки серверов. Количество %1").arg(count));
  // The log above shows the count as received; the loop gets it bounded, so 100 becomes 64 and -3
  // becomes 0, which reads nothing.
  count = std::clamp(count, 0, kMaxServerEntries);
  for (int i = 1; i <= count; ++i) {
    const QString n = QString::number(i);
    TServerEntry entry;
    entry.Host = GetTagValue(QStringLiteral("ip_") + n, setting).trimmed();
    entry.Name = GetTagValue(QStringLiteral("name_") + n, setting);
    if (!ReadInt(GetTagValue(QStringLiteral("port_") + n, setting), entry.Port)) continue;
    list.push_back(entry);
  }
  return list;
}

// Reads the Server_N_ keys that TServersOptions writes. An entry without an Actual key counts as
// in use, and a missing port reads as 0, which ReadServerEntries then drops. The host doubles as
// the display name.
std::vector<TServerEntry> FromUserList(const TIniFile &ini) {
  const QString section = QStringLiteral("Ovant_Servers");
  const int count = ini.ReadInteger(section, QStringLiteral("ServersNumber"), 0);
  WriteLog(QStringLiteral("Применяем пользовательские настройки серверов. Количество %1").arg(count));
  std::vector<TServerEntry> list;
  for (int i = 1; i <= std::clamp(count, 0, kMaxServerEntries); ++i) {
    const QString key = QStringLiteral("Server_%1_").arg(i);
    if (!ini.ReadBool(section, key + QStringLiteral("Actual"), true)) continue;
    TServerEntry entry;
    entry.Host = ini.ReadString(section, key + QStringLiteral("Host"), QString()).trimmed();
    entry.Port = ini.ReadInteger(section, key + QStringLiteral("Port"), 0);
    entry.Name = entry.Host;
    list.push_back(entry);
  }
  return list;
}

}  // namespace

std::vector<TServerEntry> ReadServerEntries(const TIniFile &ini, const QString &serversSetting) {
  const bool autoSet = ini.ReadBool(QStringLiteral("Ovant_Settings"),
                                    QStringLiteral("AutoSetOvantServers"), true);
  // The choice rests on the setting being non-blank, not on what it yields: a setting without a
  // readable Count gives an empty list, with no return to the user's own.
  std::vector<TServerEntry> list = autoSet && !serversSetting.trimmed().isEmpty()
                                       ? FromSetting(serversSetting)
                                       : FromUserList(ini);
  // Applied to both sources: ports 1 and 65535 stay, 0 and 65536 go.
  std::erase_if(list, [](const TServerEntry &e) {
    return e.Host.isEmpty() || e.Port <= 0 || e.Port > 65535;
  });
  return list;
}

// Starts from a copy of the current record, so a field that is not read keeps its value: User and
// Password when authentication is off, Password also when the store gives none.
TProxyInfo ReadProxySettings(const TIniFile &ini, const TProxyInfo &current) {
  TProxyInfo proxy = current;
  proxy.Enabled = ini.ReadBool(kConnectingSection, kKeyUseProxy, false);
  if (!proxy.Enabled) return proxy;
  proxy.Kind = ProxyKindFromText(ini.ReadString(kConnectingSection, kKeyConnectionType,
                                                QStringLiteral("Socks4")));
  proxy.Host = ini.ReadString(kConnectingSection, kKeyProxyAdres, QString());
  proxy.Port = ini.ReadInteger(kConnectingSection, kKeyProxyPort, 0);
  proxy.Authenticate = ini.ReadBool(kConnectingSection, kKeyProxyAuth, false);
  if (proxy.Authenticate) {
    proxy.User = ini.ReadString(kConnectingSection, kKeyProxyLogin, QString());
    QByteArray secret;
    bool found = false;
    QString error;
    if (SecretStore().Read(kProxyPasswordSecret, secret, found, error) && found)
      proxy.Password = QString::fromUtf8(secret);
    else if (!error.isEmpty())
      WriteLog(QStringLiteral("Пароль прокси не прочитан: ") + error);
  }
  return proxy;
}

void LoadServerSettings(TOnlineClient &client, const QString &iniFileName,
                        const QString &serversSetting, int build) {
  // Emptied first, so a repeated call replaces the servers instead of adding them a second time.
  client.ClearClientList();
  const TIniFile ini(iniFileName);
  for (const TServerEntry &entry : ReadServerEntries(ini, serversSetting)) {
    // A server that cannot be added (no crypto library) costs only itself.
    GuardBoundary("TOvantForm.LoadServerSettings", [&] {
      TIdBaseClient *server = client.AddClient();
      server->SetHost(entry.Host);
      server->SetPort(entry.Port);
      server->SetDisplayName(entry.Name);
      WriteLog(QStringLiteral("AddClient %1:%2").arg(entry.Host).arg(entry.Port));
    });
  }
  SetProxyInfo(ReadProxySettings(ini, GetProxyInfo()));
  client.SetClientBuild(build);
}
