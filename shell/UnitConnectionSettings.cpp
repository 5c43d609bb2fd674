// Reading the connection, server and colour keys of the program-wide settings.
#include "shell/UnitConnectionSettings.h"

#include <algorithm>

#include "catalogs/UnitTagText.h"
#include "connection/UnitClientContainer.h"
#include "connection/UnitIdBaseClient.h"
#include "core/SDK/IniFiles.h"
#include "core/UnitColorNotation.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "messenger/UnitMessengerDefaults.h"
#include "shell/UnitProxyPassword.h"
#include "shell/UnitSettingsKeys.h"

namespace {

// Blanks around the number are allowed. On failure value is overwritten with 0, so callers have to
// look at the result and not at the value.
bool ReadNumber(const QString &text, std::int32_t &value) {
  bool ok = false;
  value = text.trimmed().toInt(&ok);
  return ok;
}

// Entries are numbered from 1: port_1, ip_1, name_1 and so on. One whose port is missing or no
// number is skipped, so Servers can end up shorter than Count.
void ReadAutomatic(const QString &setting, TServerSettings &settings) {
  // A count that is no number gives no servers at all.
  if (!ReadNumber(GetTagValue(QStringLiteral("Count"), setting), settings.Count)) return;
  // Just the loop is capped: an announced 300 reads 256 entries while Count stays 300 for the log
  // line. A zero or negative count reads none.
  const std::int32_t count = std::min(settings.Count, kMaxOvantServers);
  for (std::int32_t i = 1; i <= count; ++i) {
    TOvantServer server;
    if (!ReadNumber(GetTagValue(QStringLiteral("port_%1").arg(i), setting), server.Port))
      continue;
    server.Host = GetTagValue(QStringLiteral("ip_%1").arg(i), setting).trimmed();
    server.Name = GetTagValue(QStringLiteral("name_%1").arg(i), setting);
    settings.Servers.push_back(server);
  }
}

// Unlike the automatic list, an entry without a port is kept here with port 0; Usable() drops it
// when the list is applied.
void ReadUserList(const TIniFile &ini, TServerSettings &settings) {
  const QString &section = kOvantServersSection;
  settings.Count = ini.ReadInteger(section, QStringLiteral("ServersNumber"), 0);
  const std::int32_t count = std::min(settings.Count, kMaxOvantServers);
  for (std::int32_t i = 1; i <= count; ++i) {
    TOvantServer server;
    server.Host = ini.ReadString(section, QStringLiteral("Server_%1_Host").arg(i), {}).trimmed();
    server.Port = ini.ReadInteger(section, QStringLiteral("Server_%1_Port").arg(i), 0);
    // A missing mark counts as used.
    server.Actual = SettingsBool(
        ini.ReadString(section, QStringLiteral("Server_%1_Actual").arg(i), QStringLiteral("1")),
        true);
    // The user's list has no names of its own, so the host serves as the display name.
    server.Name = server.Host;
    settings.Servers.push_back(server);
  }
}

}  // namespace

// A blank server-side setting falls back to the user's list even with the automatic mode on. A
// setting that is not blank but yields no entries does not fall back: the list then stays empty.
TServerSettings ReadServerSettings(const TIniFile &ini, const QString &catalogServersSetting) {
  TServerSettings settings;
  const bool automatic = SettingsBool(
      ini.ReadString(kOvantSettingsSection, kKeyAutoSetOvantServers, QStringLiteral("1")), true);
  settings.Automatic = automatic && !catalogServersSetting.trimmed().isEmpty();
  if (settings.Automatic)
    ReadAutomatic(catalogServersSetting, settings);
  else
    ReadUserList(ini, settings);
  return settings;
}

QString ServerSettingsLogText(const TServerSettings &settings) {
  return (settings.Automatic
              ? QStringLiteral("Применяем автоматические настройки серверов. Количество %1")
              : QStringLiteral("Применяем пользовательские настройки серверов. Количество %1"))
      .arg(settings.Count);
}

// The old list goes first, so settings without a usable server leave the container empty.
void ApplyServerSettings(TClientContainer &client, const TServerSettings &settings) {
  client.ClearClientList();
  for (const TOvantServer &server : settings.Servers) {
    if (!server.Usable()) continue;
    // A server that cannot be added (no crypto library) costs only itself.
    GuardBoundary("ApplyServerSettings", [&] {
      // The guard is inside the loop, so a failure here moves on to the next server instead of
      // ending the list.
      TIdBaseClient *added = client.AddClient();
      added->SetHost(server.Host);
      added->SetPort(server.Port);
      added->SetDisplayName(server.Name);
      WriteLog(QStringLiteral("AddClient %1:%2").arg(server.Host).arg(server.Port));
    });
  }
}

// Starts from a copy of the previous record, so whatever is not read again keeps its value. With
// the proxy off that covers host, port and credentials; with it on but authentication off, user
// and password stay as they were.
TProxyInfo ReadProxySettings(TIniFile &ini, TSecretStore &store, const TProxyInfo &previous) {
  TProxyInfo info = previous;
  const TSettingReader read = [&ini](const QString &key, const QString &def) {
    return ini.ReadString(kConnectingSection, key, def);
  };
  info.Enabled = SettingsBool(read(kKeyUseProxy, QStringLiteral("0")), false);
  if (!info.Enabled) return info;
  // The password is asked of the store only when it is needed.
  const bool authenticate = SettingsBool(read(kKeyProxyAuth, QStringLiteral("0")), false);
  // Read into a record of its own so that its user and password can be left out below; assigning
  // it whole would wipe the previous ones when authentication is off.
  const TProxyInfo fresh =
      ReadProxyInfo(read, authenticate ? LoadProxyPassword(ini, store) : QString());
  info.Kind = fresh.Kind;
  info.Host = fresh.Host.trimmed();
  info.Port = fresh.Port;
  info.Authenticate = authenticate;
  if (authenticate) {
    info.User = fresh.User;
    info.Password = fresh.Password;
  }
  return info;
}

void ReadColorSettings(const TIniFile &ini, TRowColors &colors) {
  const auto read = [&ini](const char *key, TColor &colour) {
    const QString text =
        ini.ReadString(QString::fromLatin1(kColorsSection), QString::fromLatin1(key), QString());
    // Parsed into a temporary: an absent, empty or unreadable key leaves the caller's colour as it
    // is.
    TColor value = 0;
    if (!text.isEmpty() && StringToColor(text.trimmed(), value)) colour = value;
  };
  read(kColorEvenLineKey, colors.EvenLine);
  read(kColorOddLineKey, colors.OddLine);
  read(kColorMsg1HourKey, colors.Msg1Hour);
  read(kColorMsg2HourKey, colors.Msg2Hour);
  read(kColorMsg4HourKey, colors.Msg4Hour);
  read(kColorMsg8HourKey, colors.Msg8Hour);
}

// The current process-wide proxy record goes in as the previous one, so its values survive for the
// keys that ReadProxySettings passes over.
void LoadConnectionSettings(TClientContainer &client, TIniFile &ini,
                            const QString &catalogServersSetting, TSecretStore &store) {
  const TServerSettings servers = ReadServerSettings(ini, catalogServersSetting);
  WriteLog(ServerSettingsLogText(servers));
  ApplyServerSettings(client, servers);
  SetProxyInfo(ReadProxySettings(ini, store, GetProxyInfo()));
}
