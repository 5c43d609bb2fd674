// Program entry of the desktop client. For now the start-up goes as far as the services
// that exist: the data folder, the shared log with the run's first line, and the
// downloads of the HTML view.
#include "core/UnitLog.h"
#include "core/base/UnitOvantSystem.h"
#include "shell/UnitDownloaderWiring.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  const TDownloaderWiring downloads;
  const QString dataFolder = GetDataFolder();
  const QString logName = dataFolder + QString::fromLatin1(LogFile);
  QDir().mkpath(dataFolder);
  TLogObject *log = AcquireLog();
  constexpr int kLogCapKB = 600;
  if (!log->Open(logName, kLogCapKB, QString())) {
    std::fprintf(stderr, "%s\n",
                 qUtf8Printable(QStringLiteral("Нет доступа к файлу \"%1\"").arg(logName)));
    ReleaseLog();
    return 1;
  }
  WriteLog(GetSystemInfoText() + ' ' + GetFileVersionText(QCoreApplication::applicationFilePath()));
  ReleaseLog();
  return 0;
}
