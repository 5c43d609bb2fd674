// The program's own start-up (the same start sequence and main form as the program's
// entry) to the login form, for the start-up bench.
#include "benchmarks/programs/ShownReport.h"
#include "connection/widgets/UnitLogin.h"
#include "shell/UnitOvantForm.h"
#include "shell/UnitOvantStart.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  TShownReport report(
      [](const QWidget &window) { return dynamic_cast<const TFormLogin *>(&window) != nullptr; });
  TStartHandlers handlers;
  handlers.CreateMainForm = [](TOvantFormMessages &messages) -> std::unique_ptr<TMainFormHost> {
    return std::make_unique<TOvantForm>(&messages);
  };
  return RunOvantStart(std::move(handlers));
}
