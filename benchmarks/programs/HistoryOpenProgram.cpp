// The program's history open, as a process of its own: the user's database opened the way
// the sign-in opens it (the check of the start, the write-ahead log, the migration), then
// the newest page of one conversation. "--whole" reads the file whole at the open, as
// after a start without a clean end; otherwise the open reads the schema only. "--floor"
// ends once the application object is made: what the process costs before its open.
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

#include "benchmarks/programs/HistoryNewestPage.h"
#include "core/SDK/UnitIniFile.h"
#include "core/base/UnitDbBridges.h"
#include "messenger/UnitUserHistoryDatabase.h"

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  QCoreApplication app(argc, argv);
  if (std::strcmp(argv[1], "--floor") == 0) return 0;
  const bool whole = argc > 2 && std::strcmp(argv[2], "--whole") == 0;
  SetSettingsFilePath(QFileInfo(QString::fromLocal8Bit(argv[1])).absolutePath() +
                      QStringLiteral("/profile.ini"));
  UserHistoryDatabase history;
  history.OnTerminate = nullptr;
  history.SetOpenDatabaseChecked([whole](TADOSimpleBridge &bridge, const QString &) {
    bridge.SetWholeFileCheck(whole);
    return bridge.Open();
  });
  if (!history.OpenUserDatabase(45001)) return 3;
  TBridgeSelect page(history.Bridge());
  page.Open(QString::fromLatin1(kNewestPageSql), {kNewestPageContact});
  int rows = 0;
  for (; !page.Eof(); page.Next()) ++rows;
  std::printf("%d\n", rows);
  return rows == 50 ? 0 : 1;
}
