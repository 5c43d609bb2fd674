// The anchor of the history open: plain SQLite opens the file and reads the newest page
// of one conversation. Prints the rows read; exit code 0 when it read 50.
#include <sqlite3.h>

#include <cstdio>

#include "benchmarks/programs/HistoryNewestPage.h"

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 3;
  sqlite3_stmt *page = nullptr;
  int rows = 0;
  if (sqlite3_prepare_v2(db, kNewestPageSql, -1, &page, nullptr) == SQLITE_OK) {
    sqlite3_bind_int(page, 1, kNewestPageContact);
    while (sqlite3_step(page) == SQLITE_ROW) ++rows;
  }
  sqlite3_finalize(page);
  sqlite3_close(db);
  std::printf("%d\n", rows);
  return rows == 50 ? 0 : 1;
}
