// The installer the end of the run starts: the checked package of a chosen update with
// its arguments, held from the moment every window has closed until the program's last
// line, which starts it after the main form and its services are gone.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TUpdatePackage;

// The installer the end of the run starts: the package with its arguments.
void HandOverInstaller(std::unique_ptr<TUpdatePackage> package, QStringList arguments);
bool InstallerHandedOver();
QStringList HandedOverArguments();
// The installer's arguments for the program's folder.
QStringList InstallerArguments(const QString &programFolder);
// At the very end of the process: starts a handed-over installer (checked once more);
// a failure is told through report (unset: an error box).
void StartHandedOverInstaller(const std::function<void(const QString &)> &report = {});
