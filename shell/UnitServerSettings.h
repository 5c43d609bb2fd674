// Which message servers the program connects to and through which proxy: the server-side
// list when the settings let it be used, else the user's own list, and the proxy record,
// all read from the program-wide settings file.
#pragma once

#include <QString>

#include <vector>

class TIniFile;
class TOnlineClient;
struct TProxyInfo;

struct TServerEntry {
  QString Host;
  int Port = 0;
  QString Name;
};

inline const QString kOvantServersSetting = QStringLiteral("OVANT_SERVERS");
// A list longer than this is no list of ours.
inline constexpr int kMaxServerEntries = 64;

// The usable entries in list order: the server-side setting's when autoSet is on and the
// setting is not empty, else the section Ovant_Servers. Entries that fail to read, have
// no host or no port, or are not marked actual are left out.
std::vector<TServerEntry> ReadServerEntries(const TIniFile &ini, const QString &serversSetting);

// The secret store's key of the proxy password, which never sits in the settings file.
inline const QString kProxyPasswordSecret = QStringLiteral("Connecting/ProxyPasswd");

// The proxy record from section Connecting over the one in effect: with the proxy off
// only the use flag changes.
TProxyInfo ReadProxySettings(const TIniFile &ini, const TProxyInfo &current);

// Rebuilds the client's server list and the process-wide proxy record, and sets the
// program version the client reports.
void LoadServerSettings(TOnlineClient &client, const QString &iniFileName,
                        const QString &serversSetting, int build);
