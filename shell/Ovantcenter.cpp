// Program entry of the desktop client: the start sequence with the hidden main form,
// which owns the shared services for the whole run, or the support mail; and, once the
// run is over, the update the user chose to install.
#include "shell/UnitAutoUpdater.h"
#include "shell/UnitInstallerHandOver.h"
#include "shell/UnitOvantForm.h"
#include "shell/UnitOvantStart.h"
#include "shell/UnitSupportMail.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  TStartHandlers handlers;
  handlers.SendSupportMail = [] { SendSupportMail(); };
  handlers.CreateMainForm = [](TOvantFormMessages &messages) -> std::unique_ptr<TMainFormHost> {
    return std::make_unique<TOvantForm>(&messages);
  };
  const int exitCode = RunOvantStart(std::move(handlers));
  // Last of all, once every window has closed and the services are gone: the update
  // the user chose to install.
  StartHandedOverInstaller();
  return exitCode;
}
