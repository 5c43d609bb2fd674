#include "installhelper/UnitCompactDatabase.h"

#include <sqlite3.h>

#include "installhelper/Lodrel.h"
#include "installhelper/UnitInstallFolder.h"

namespace {

// A program that holds a database between two statements lets go of it at once; one
// that holds it longer is running, and the install step must not wait for it.
constexpr int kLockWaitMs = 500;

constexpr const char *kHistoryIndexes[] = {
    "CREATE INDEX MSGS_USER_INDEX ON MSGS (USER_ID ASC)",
    "CREATE INDEX MSGS_DATE_INDEX ON MSGS (MSG_DATE ASC)",
};

bool IsBusy(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool Exec(sqlite3 *connection, const char *sql) {
  return sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

TSqliteConnection Open(const TInstallFolder &folder, const QByteArray &name, int *code) {
  *code = SQLITE_OK;
  TSqliteConnection connection =
      OpenDatabaseConnection(folder.PathOf(name), false, code, nullptr, SQLITE_OPEN_NOFOLLOW);
  if (connection) sqlite3_busy_timeout(connection.get(), kLockWaitMs);
  return connection;
}

// The index statements of an older history database, on its copy. Either may fail (the
// index exists already, the table is missing): that ends this step and nothing else, and
// a failing first statement also skips the second, as the indexes come as a pair.
void AddHistoryIndexes(sqlite3 *connection) {
  for (const char *sql : kHistoryIndexes) {
    if (!Exec(connection, sql)) return;
  }
}

// The copy must open as a database before it may take the original's place.
bool OpensAsDatabase(sqlite3 *connection) {
  return Exec(connection, "SELECT count(*) FROM sqlite_schema");
}

bool VacuumInto(sqlite3 *connection, const QString &target, int *code) {
  sqlite3_stmt *raw = nullptr;
  *code = sqlite3_prepare_v2(connection, "VACUUM INTO ?", -1, &raw, nullptr);
  const TSqliteStatement statement(raw);
  if (*code != SQLITE_OK) return false;
  const QByteArray path = target.toUtf8();
  sqlite3_bind_text(raw, 1, path.constData(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
  *code = sqlite3_step(raw);
  if (*code == SQLITE_DONE) return true;
  *code = sqlite3_extended_errcode(connection);
  return false;
}

}  // namespace

TSqliteConnection LockDatabaseExclusively(const TInstallFolder &folder, const QByteArray &name,
                                          std::int32_t *result) {
  struct stat info {};
  if (folder.Kind(name, &info) != TInstallFolder::TEntryKind::File) {
    *result = kLodrelDatabaseFailed;
    return nullptr;
  }
  // A file without write permission is marked read-only, which an installer running as
  // root (whom the permission does not stop) must respect too.
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    *result = kLodrelDatabaseReadOnly;
    return nullptr;
  }
  int code = SQLITE_OK;
  TSqliteConnection connection = Open(folder, name, &code);
  if (!connection) {
    *result = kLodrelDatabaseFailed;
    return nullptr;
  }
  if (sqlite3_db_readonly(connection.get(), "main") == 1) {
    *result = kLodrelDatabaseReadOnly;
    return nullptr;
  }
  // In exclusive locking mode the lock a transaction takes outlives the transaction: it is
  // held from here until the connection closes.
  if (!Exec(connection.get(), "PRAGMA locking_mode=EXCLUSIVE") ||
      !Exec(connection.get(), "BEGIN EXCLUSIVE") || !Exec(connection.get(), "COMMIT")) {
    *result = IsBusy(sqlite3_extended_errcode(connection.get())) ? kLodrelDatabaseLocked
                                                                  : kLodrelDatabaseFailed;
    return nullptr;
  }
  // The engine opened the file by its path; it must be the file the walk looked at.
  struct stat now {};
  if (folder.Kind(name, &now) != TInstallFolder::TEntryKind::File || !SameFile(info, now)) {
    *result = kLodrelDatabaseFailed;
    return nullptr;
  }
  *result = kLodrelOk;
  return connection;
}

std::int32_t FinalizeDatabaseFile(const TInstallFolder &folder, const QByteArray &name) {
  return CompactJetDatabase(folder, name, name == kHistoryDatabaseName);
}

std::int32_t CompactJetDatabase(const TInstallFolder &folder, const QByteArray &name,
                                bool addHistoryIndexes) {
  struct stat original {};
  switch (folder.Kind(name, &original)) {
    case TInstallFolder::TEntryKind::File:
      break;
    case TInstallFolder::TEntryKind::Link:
    case TInstallFolder::TEntryKind::LinkToFolder:
      return kLodrelLinkRefused;
    default:
      return kLodrelDatabaseFailed;
  }
  // A journal left beside an old work file would be played into the new one.
  const QByteArray work = name + '~';
  const QByteArray workJournal = work + "-journal";
  if (!folder.Remove(work) || !folder.Remove(workJournal)) return kLodrelDatabaseFailed;

  std::int32_t result = kLodrelOk;
  const TSqliteConnection held = LockDatabaseExclusively(folder, name, &result);
  if (!held) return result;
  int code = SQLITE_OK;
  if (!VacuumInto(held.get(), folder.PathOf(work), &code)) {
    folder.Remove(work);
    return IsBusy(code) ? kLodrelDatabaseLocked : kLodrelDatabaseFailed;
  }
  {
    const TSqliteConnection copy = Open(folder, work, &code);
    if (!copy || !OpensAsDatabase(copy.get())) {
      folder.Remove(work);
      return kLodrelDatabaseFailed;
    }
    if (addHistoryIndexes) AddHistoryIndexes(copy.get());
  }
  // Nothing may have taken the original's name meanwhile, and the copy must be on the
  // disk, as the original's owner left it, before the rename makes it the database.
  struct stat now {};
  if (!folder.CopyModeAndOwner(work, original) || !folder.SyncFile(work) ||
      folder.Kind(name, &now) != TInstallFolder::TEntryKind::File || !SameFile(original, now) ||
      !folder.Rename(work, name)) {
    folder.Remove(work);
    return kLodrelDatabaseFailed;
  }
  if (!folder.Sync()) return kLodrelDatabaseFailed;
  return kLodrelOk;
}
