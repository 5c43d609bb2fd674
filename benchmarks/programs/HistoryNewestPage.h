// The work both history-open programs do once their store is open: the newest page of
// one conversation, as the chat window reads it; and the anchor's whole work in plain
// SQLite.
#pragma once

#include <sqlite3.h>

inline constexpr char kNewestPageSql[] =
    "SELECT MSG_SER_ID, MSG_NUM_ID, USER_ID, MSG_DIRECTION, MSG_DATE, MSG_CONTENT FROM MSGS "
    "WHERE USER_ID=? AND MSG_DIRECTION<6 ORDER BY MSG_DATE DESC, MSG_NUM_ID DESC LIMIT 50";
inline constexpr int kNewestPageContact = 1000;

// Opens the file, reads the page and closes it: the rows read, -1 when it did not open.
inline int PlainSqliteNewestPage(const char *fileName) {
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(fileName, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  sqlite3_stmt *page = nullptr;
  int rows = 0;
  if (sqlite3_prepare_v2(db, kNewestPageSql, -1, &page, nullptr) == SQLITE_OK) {
    sqlite3_bind_int(page, 1, kNewestPageContact);
    while (sqlite3_step(page) == SQLITE_ROW) ++rows;
  }
  sqlite3_finalize(page);
  sqlite3_close(db);
  return rows;
}
