// The anchor of the history open: plain SQLite opens the file and reads the newest page
// of one conversation. Prints the rows read; exit code 0 when it read 50. "--floor" ends at
// once: what the process costs before its work (its start, SQLite loaded, its end).
#include <cstdio>
#include <cstring>

#include "benchmarks/programs/HistoryNewestPage.h"

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  if (std::strcmp(argv[1], "--floor") == 0) return 0;
  const int rows = PlainSqliteNewestPage(argv[1]);
  std::printf("%d\n", rows);
  return rows == 50 ? 0 : 1;
}
