/*
 * Keeps one update package and its installer arguments in a function-local static, from
 * HandOverInstaller until StartHandedOverInstaller takes them out and starts the package.
 */
#include "shell/UnitInstallerHandOver.h"

#include "core/widgets/UnitExDialogs.h"
#include "shell/UnitUpdatePackage.h"

#include <QDir>
#include <QWidget>

#include <utility>

namespace {

struct THandOver {
  std::unique_ptr<TUpdatePackage> Package;
  QStringList Arguments;
};
THandOver &HandOver() {
  static THandOver handOver;
  return handOver;
}

}  // namespace

// A second hand-over replaces the first package, which is destroyed by the assignment.
void HandOverInstaller(std::unique_ptr<TUpdatePackage> package, QStringList arguments) {
  HandOver().Package = std::move(package);
  HandOver().Arguments = std::move(arguments);
}

bool InstallerHandedOver() {
  return HandOver().Package != nullptr;
}

QStringList HandedOverArguments() {
  return HandOver().Arguments;
}

QStringList InstallerArguments(const QString &programFolder) {
  // cleanPath drops a trailing slash and resolves dots: "C:/Ovant/bin/../" gives "/DIR=C:/Ovant".
  QString folder = QDir::cleanPath(programFolder);
  // One argument each: what the command line quoted is the argument's own text here.
  return {QStringLiteral("/SILENT"), QStringLiteral("/DIR=") + folder};
}

void StartHandedOverInstaller(const std::function<void(const QString &)> &report) {
  // Package and arguments leave the holder before the start is tried, so a second call finds
  // nothing and returns, also after a failed start.
  std::unique_ptr<TUpdatePackage> package = std::move(HandOver().Package);
  const QStringList arguments = std::exchange(HandOver().Arguments, {});
  if (!package) return;
  if (package->Start(arguments)) return;
  const QString text = QStringLiteral("Не удалось выполнить \"open\" для \"%1\":\r\n%2")
                           .arg(package->Path(), package->Error());
  if (report) {
    report(text);
  } else {
    ExMessageDlg(nullptr, text, mtError, MsgButtons(mbOK));
  }
}
