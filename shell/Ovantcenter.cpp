// Program entry of the desktop client. The start sequence is the real one; the main form
// it makes is, for now, what exists of it: the data folder and the shared log with the
// run's first line. With no window to show and no sign-in yet, the run then ends.
#include "core/UnitLog.h"
#include "core/base/UnitOvantSystem.h"
#include "shell/UnitDownloaderWiring.h"
#include "shell/UnitOvantStart.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace {

class TLogOnlyMainForm : public TMainFormHost {
 public:
  TLogOnlyMainForm() {
    const QString dataFolder = GetDataFolder();
    const QString logName = dataFolder + QString::fromLatin1(LogFile);
    QDir().mkpath(dataFolder);
    constexpr int kLogCapKB = 600;
    opened_ = AcquireLog()->Open(logName, kLogCapKB, QString());
    if (!opened_) {
      std::fprintf(stderr, "%s\n",
                   qUtf8Printable(QStringLiteral("Нет доступа к файлу \"%1\"").arg(logName)));
      return;
    }
    WriteLog(GetSystemInfoText() + ' ' +
             GetFileVersionText(QCoreApplication::applicationFilePath()));
  }
  ~TLogOnlyMainForm() override { ReleaseLog(); }
  TLogOnlyMainForm(const TLogOnlyMainForm &) = delete;
  TLogOnlyMainForm &operator=(const TLogOnlyMainForm &) = delete;

  bool EventListenerExists() const override { return opened_; }
  void StartLogin() override {
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  }

 private:
  bool opened_ = false;
};

}  // namespace

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  const TDownloaderWiring downloads;
  TStartHandlers handlers;
  handlers.CreateMainForm = [](TOvantFormMessages &) {
    return std::make_unique<TLogOnlyMainForm>();
  };
  return RunOvantStart(std::move(handlers));
}
