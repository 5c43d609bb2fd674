/*
 * Checks store files one at a time on its own thread and reports each result through the callback.
 * Add puts names in a queue, Run takes them out, and Check opens the file, runs the check and
 * calls back. The lock covers the queue, the stop flag and the pointer to the running connection;
 * files still queued at destruction are dropped.
 */
#include "core/base/UnitStoreCheck.h"

#include <QFile>

#include <sqlite3.h>

namespace {

constexpr int kBusyWaitMs = 30000;

QString ErrorText(sqlite3 *connection, int rc) {
  // An open that fails for lack of memory leaves no connection to ask, only the code.
  return connection ? QString::fromUtf8(sqlite3_errmsg(connection))
                    : QString::fromUtf8(sqlite3_errstr(rc));
}

bool IsDamage(int rc) {
  // The low byte of an extended code is the primary one: 267 is 11 + 256 and so counts as
  // SQLITE_CORRUPT.
  const int primary = rc & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace

TStoreCheck::TStoreCheck(TOnResult onResult)
    : onResult_(std::move(onResult)), thread_([this] { Run(); }) {}

TStoreCheck::~TStoreCheck() {
  {
    const std::lock_guard guard(lock_);
    stopping_ = true;
    if (running_) sqlite3_interrupt(running_);
  }
  wake_.notify_all();
  thread_.join();
}

void TStoreCheck::Add(const QString &fileName) {
  {
    const std::lock_guard guard(lock_);
    queue_.push_back(fileName);
  }
  wake_.notify_all();
}

void TStoreCheck::Run() {
  for (;;) {
    QString fileName;
    {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      fileName = queue_.front();
      queue_.pop_front();
    }
    Check(fileName);
  }
}

void TStoreCheck::Check(const QString &fileName) {
  sqlite3 *connection = nullptr;
  int rc = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &connection,
                           SQLITE_OPEN_READONLY, nullptr);
  TStoreCheckResult result = TStoreCheckResult::NotChecked;
  QString detail;
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(connection, 1);
    // A writer of the program holds the file now and then; the check waits its turn.
    sqlite3_busy_timeout(connection, kBusyWaitMs);
    bool started = false;
    {
      const std::lock_guard guard(lock_);
      // Flag and pointer are handled under one lock, so either the check sees the stop or the
      // destructor sees the connection.
      started = !stopping_;
      if (started) running_ = connection;
    }
    sqlite3_stmt *check = nullptr;
    rc = started ? sqlite3_prepare_v2(connection, "PRAGMA quick_check(1)", -1, &check, nullptr)
                 : SQLITE_INTERRUPT;
    if (rc == SQLITE_OK) rc = sqlite3_step(check);
    if (rc == SQLITE_ROW) {
      detail = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)));
      result =
          detail == QLatin1String("ok") ? TStoreCheckResult::Sound : TStoreCheckResult::Damaged;
    } else {
      detail = ErrorText(connection, rc);
      if (IsDamage(rc)) result = TStoreCheckResult::Damaged;
    }
    sqlite3_finalize(check);
    {
      const std::lock_guard guard(lock_);
      // Cleared before the connection is closed, so the destructor cannot interrupt a closed one.
      running_ = nullptr;
    }
  } else {
    detail = ErrorText(connection, rc);
    if (IsDamage(rc)) result = TStoreCheckResult::Damaged;
  }
  // Reached after a failed open as well, since SQLite usually hands out a connection even then;
  // null is accepted.
  sqlite3_close_v2(connection);
  bool stopping = false;
  {
    const std::lock_guard guard(lock_);
    stopping = stopping_;
  }
  // An interrupted check found nothing: it is not told.
  if (!stopping && onResult_) onResult_(fileName, result, detail);
}
