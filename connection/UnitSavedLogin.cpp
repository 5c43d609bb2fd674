// Saved login in the settings file and the secret store.
#include "connection/UnitSavedLogin.h"

#include <unistd.h>

#include "connection/UnitSecretStore.h"
#include "core/SDK/IniFiles.h"
#include "core/UnitLog.h"
#include "core/base/UnitOvantSystem.h"

namespace {

// Loads, saves and forgets the last sign-in by keeping two places in step: a per-account section
// of the settings file and the secret store. Saving puts the password in the store first and
// writes the marker into the file only once the store has accepted it. Loading reads the file
// first and asks the store only when the marker is there. Both sides build their names from the
// same section name, so a login is found again only under the same local account.
const QString kMain = QStringLiteral("Main");
const QString kULast = QStringLiteral("ULast");
const QString kULastID = QStringLiteral("ULastID");
const QString kSLast = QStringLiteral("SLast");

QString gIniFileName;

}  // namespace

QString LoginSectionName() {
  return QStringLiteral("U-%1").arg(::getuid());
}

void SetLoginIniFileName(const QString &fileName) {
  // Looked up anew on each load or save, so a change applies from the next call.
  gIniFileName = fileName;
}

QString LoginIniFileName() {
  return gIniFileName.isEmpty() ? GetIniFileName() : gIniFileName;
}

QString SavedPasswordKey(const QString &login) {
  // For uid 1000 and login "anna" the key is "U-1000/anna", so two accounts never share an entry.
  return LoginSectionName() + u'/' + login;
}

bool HasSavedPassword(const QString &login) {
  const TIniFile ini(LoginIniFileName());
  const QString section = LoginSectionName();
  // Answers from the settings file alone: the marker and an old hex value both count, and the
  // store is not asked.
  return ini.ReadString(section, kULast, QString()) == login &&
         !ini.ReadString(section, kSLast, QString()).isEmpty();
}

bool LoadSavedLogin(QString &login, QByteArray &password, std::int32_t &userId) {
  TIniFile ini(LoginIniFileName());
  const QString section = LoginSectionName();
  // The account's own section wins; the login in the shared "Main" section is only the fallback.
  login = ini.ReadString(section, kULast, ini.ReadString(kMain, kULast, QString()));
  userId = ini.ReadInteger(section, kULastID, 0);
  password.clear();
  const QString stored = ini.ReadString(section, kSLast, QString());
  if (stored.isEmpty()) return false;
  QString error;
  if (stored == kSavedLoginMarker) {
    bool found = false;
    if (!SecretStore().Read(SavedPasswordKey(login), password, found, error)) {
      WriteLog(QStringLiteral("Saved password not read: ") + error);
    }
    // Judged by the bytes, not by found: a missing entry and a failed read both leave the password
    // empty.
    return !password.isEmpty();
  }
  // Written by an earlier version as plain hex: taken once, then kept only in the store.
  if (!HexToStr(stored, password) || password.isEmpty()) {
    // Not ours to throw away: a value this version cannot read may be a later version's.
    WriteLog(QStringLiteral("Saved password not readable, left as it is"));
    return false;
  }
  if (SecretStore().Write(SavedPasswordKey(login), password, error)) {
    ini.WriteString(section, kSLast, kSavedLoginMarker);
  } else {
    if (!error.isEmpty()) WriteLog(QStringLiteral("Saved password not moved: ") + error);
    // The hex form leaves the file even when the store refuses it; this call still hands the
    // password to the caller.
    ini.DeleteKey(section, kSLast);
  }
  return !password.isEmpty();
}

bool SaveLogin(const QString &login, const QByteArray &password, std::int32_t userId,
               bool remember, QString *why) {
  TIniFile ini(LoginIniFileName());
  const QString section = LoginSectionName();
  ini.WriteString(section, kULast, login);
  QString error;
  if (!remember) {
    ini.DeleteKey(section, kULastID);
    ini.DeleteKey(section, kSLast);
    if (!SecretStore().Remove(SavedPasswordKey(login), error)) {
      WriteLog(QStringLiteral("Saved password not removed: ") + error);
    }
    // Still a success if the store kept its entry: with no marker in the file, LoadSavedLogin does
    // not ask for it.
    return true;
  }
  ini.WriteInteger(section, kULastID, userId);
  ini.DeleteKey(kMain, kULastID);
  ini.DeleteKey(kMain, kSLast);
  if (SecretStore().Write(SavedPasswordKey(login), password, error)) {
    ini.WriteString(section, kSLast, kSavedLoginMarker);
    return true;
  }
  WriteLog(QStringLiteral("Password not saved: ") + error);
  // Drops a marker left by an earlier save, so that an older password in the store is not loaded
  // for this login.
  ini.DeleteKey(section, kSLast);
  if (why != nullptr) *why = error;
  return false;
}
