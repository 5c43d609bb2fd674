// TStoreCheck: the whole-file check of stores that were opened without it, run one after
// another on a thread of its own, each over a read-only connection of its own. Opening a
// store then costs no read of every page (on a long-used history, most of the open),
// while damage in it is still found, only later.
//
//   idle --Add--> checking (the files one at a time, in the order added) --none left--> idle
//   any --destruction--> the check that runs is interrupted, the thread joined
#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

struct sqlite3;

enum class TStoreCheckResult {
  Sound,
  Damaged,
  NotChecked,  // the file could not be read now (gone, locked, not readable)
};

class TStoreCheck {
 public:
  // Told on the checking thread when a file's check ended, with SQLite's first finding
  // or its error; it must not throw (it hands the result on, as a queued call).
  using TOnResult =
      std::function<void(const QString &fileName, TStoreCheckResult result, const QString &detail)>;

  explicit TStoreCheck(TOnResult onResult);
  ~TStoreCheck();
  TStoreCheck(const TStoreCheck &) = delete;
  TStoreCheck &operator=(const TStoreCheck &) = delete;

  void Add(const QString &fileName);

 private:
  void Run();
  void Check(const QString &fileName);

  const TOnResult onResult_;
  std::mutex lock_;  // guards queue_, stopping_ and running_
  std::condition_variable wake_;
  std::deque<QString> queue_;
  bool stopping_ = false;
  sqlite3 *running_ = nullptr;  // the connection of the check that runs, to interrupt it
  std::thread thread_;          // last: it starts once the rest exists
};
