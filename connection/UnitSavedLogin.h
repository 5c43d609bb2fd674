// The remembered sign-in: the last login and user id in the program-wide settings file,
// in a section of the local account ("U-" and the numeric user id), and the
// message-server password in the desktop's secret store under that section and login.
// The settings file only marks that a secret exists.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

inline const QString kSavedLoginMarker = QStringLiteral("secret-store");

// "U-<uid>" of the account the program runs under.
QString LoginSectionName();
// The settings file the saved login lives in; empty restores the program-wide one.
void SetLoginIniFileName(const QString &fileName);
QString LoginIniFileName();
// The secret store's key for a login.
QString SavedPasswordKey(const QString &login);

bool HasSavedPassword(const QString &login);
// True when a password was found (in the store, or a plain-hex one of an earlier
// version, which is moved into the store and removed from the file).
bool LoadSavedLogin(QString &login, QByteArray &password, std::int32_t &userId);
// False when remembering was asked for and the store could not keep the password: the
// login is saved without it, and error (when given) says what the store lacks.
bool SaveLogin(const QString &login, const QByteArray &password, std::int32_t userId,
               bool remember, QString *error = nullptr);
