// Moving the proxy password between the settings file and the secret store.
#include "shell/UnitProxyPassword.h"

#include <QFileInfo>

#include "connection/UnitProxyInfo.h"
#include "connection/UnitSecretStore.h"
#include "core/SDK/IniFiles.h"
#include "core/UnitLog.h"
#include "shell/UnitSettingsKeys.h"

// The absolute path makes a relative and a full spelling of one file give one key: "a.ini" opened
// from /home/u gives "proxy@/home/u/a.ini".
QString ProxyPasswordKey(const QString &iniFileName) {
  return QStringLiteral("proxy@") + QFileInfo(iniFileName).absoluteFilePath();
}

QString LoadProxyPassword(TIniFile &ini, TSecretStore &store) {
  const QString key = ProxyPasswordKey(ini.FileName());
  QString error;
  // A value in the file is looked at before the store and wins over what the store holds.
  const QString legacy = ini.ReadString(kConnectingSection, kKeyProxyPasswd, QString());
  if (!legacy.isEmpty()) {
    if (!store.Write(key, legacy.toUtf8(), error)) {
      WriteLog(QStringLiteral("Пароль прокси сервера не перенесён в хранилище паролей: ") + error);
      return legacy;
    }
    // Deleted only after the store has taken the value; after a failed write it stays in the file,
    // and the next load tries the move again.
    ini.DeleteKey(kConnectingSection, kKeyProxyPasswd);
    WriteLog(QStringLiteral("Пароль прокси сервера перенесён в хранилище паролей"));
    return legacy;
  }
  QByteArray secret;
  bool found = false;
  if (!store.Read(key, secret, found, error)) {
    WriteLog(QStringLiteral("Пароль прокси сервера не прочитан: ") + error);
    return {};
  }
  // A missing entry and a failed read both come back empty; only the failure is logged.
  return found ? QString::fromUtf8(secret) : QString();
}

bool SaveProxyPassword(TIniFile &ini, TSecretStore &store, const QString &password,
                       QString &error) {
  const QString key = ProxyPasswordKey(ini.FileName());
  const bool stored =
      password.isEmpty() ? store.Remove(key, error) : store.Write(key, password.toUtf8(), error);
  if (!stored) return false;
  // A leftover clear value would be taken first by the next LoadProxyPassword and written over the
  // password just stored.
  if (ini.ValueExists(kConnectingSection, kKeyProxyPasswd))
    ini.DeleteKey(kConnectingSection, kKeyProxyPasswd);
  return true;
}
