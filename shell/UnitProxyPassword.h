// The proxy password of the program-wide settings: kept in the desktop's secret store
// under a key named after the settings file, never in the file itself. A password an
// earlier installation left in the clear in the file is moved to the store once.
#pragma once

#include <QString>

class TIniFile;
class TSecretStore;

QString ProxyPasswordKey(const QString &iniFileName);

// The stored password, empty when none. A clear value still in the file is written to
// the store and then deleted from the file; while the store refuses it, the value stays
// in the file (so nothing is lost) and is used as it is.
QString LoadProxyPassword(TIniFile &ini, TSecretStore &store);
// Stores the password (an empty one removes it) and drops any clear value left in the
// file. False, with error set, when the store refused; the file is never written with it.
bool SaveProxyPassword(TIniFile &ini, TSecretStore &store, const QString &password,
                       QString &error);
