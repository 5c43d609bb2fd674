// The program-wide connection, server and colour keys as the program reads them at
// start and after the options changed them: the message servers the online client
// connects to, the process-wide proxy record and the shared row colours.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "connection/UnitProxyInfo.h"

class TClientContainer;
class TIniFile;
class TSecretStore;
struct TRowColors;

struct TOvantServer {
  QString Host;
  std::int32_t Port = 0;
  QString Name;
  bool Actual = true;  // the user's "used" mark; server-side entries are always used

  bool Usable() const { return Actual && !Host.isEmpty() && Port != 0; }
};

struct TServerSettings {
  bool Automatic = false;  // taken from the server-side setting
  // The count the source announced, for the log line.
  std::int32_t Count = 0;
  std::vector<TOvantServer> Servers;
};

// The server-side setting that may name the servers for everyone.
inline const QString kOvantServersSetting = QStringLiteral("OVANT_SERVERS");

// Never more entries than this are read from either source, whatever count it claims.
inline constexpr std::int32_t kMaxOvantServers = 256;

// From the server-side setting OVANT_SERVERS when AutoSetOvantServers is on and the
// setting is not empty, else from the section Ovant_Servers.
TServerSettings ReadServerSettings(const TIniFile &ini, const QString &catalogServersSetting);
// The log line that names the source and its count.
QString ServerSettingsLogText(const TServerSettings &settings);
// Replaces the container's server list by the usable servers, in list order.
void ApplyServerSettings(TClientContainer &client, const TServerSettings &settings);

// The proxy keys over the previous record: with the proxy off only the flag changes;
// the password (from the secret store) is read only with authentication on.
TProxyInfo ReadProxySettings(TIniFile &ini, TSecretStore &store, const TProxyInfo &previous);

// Each colour key with the colour in force as its default.
void ReadColorSettings(const TIniFile &ini, TRowColors &colors);

// What the main form runs at start and after a change of the connection settings:
// the server list rebuilt from the settings, the process-wide proxy record replaced.
void LoadConnectionSettings(TClientContainer &client, TIniFile &ini,
                            const QString &catalogServersSetting, TSecretStore &store);
