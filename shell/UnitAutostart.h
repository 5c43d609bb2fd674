// The program's start with the desktop session: an XDG autostart entry
// "OvantCenterTarskRun.desktop" in $XDG_CONFIG_HOME/autostart that runs the program.
// The entry is the only state; the settings key that switches it shows what the entry
// says, not what the file last held.
#pragma once

#include <QString>
#include <QStringList>

inline const QString kAutostartEntryName = QStringLiteral("OvantCenterTarskRun");

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when the variable is unset or not
// an absolute path.
QString AutostartFolder();
QString AutostartFilePath();

// The arguments quoted and escaped for an Exec= line, so that the desktop runs exactly
// this program with these arguments whatever characters their paths hold.
QString DesktopExecLine(const QStringList &arguments);

// True when our entry exists and is not hidden.
bool IsAutostartEnabled();
// Writes the entry for the program (the running program when empty) or removes it.
// False, with error set, when the file could not be written or removed.
bool SetAutostartEnabled(bool on, QString &error, const QString &programPath = {});
