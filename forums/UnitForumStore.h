// TForumStore: the statements on the forum tables of the user's history database (the
// notices, the replaced versions of edited ones, the queued read marks). Both sides use it:
// the storage thread on its own connection, the controller and the views on the GUI
// thread's. Every value is bound; a failing statement is logged and answers as "nothing".
#pragma once

#include "forums/UnitForumRecords.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <utility>

class TADOSimpleBridge;

// A notice's status: live, or deleted by its author (the row stays, emptied).
inline constexpr std::int32_t kNoticeLive = 2;
inline constexpr std::int32_t kNoticeDeleted = 5;
// A queued read mark: received for a notice not stored yet, or made here and waiting to go.
inline constexpr std::int32_t kReadMarkReceived = 0;
inline constexpr std::int32_t kReadMarkToSend = 1;

struct TNoticeRow {
  std::int32_t ServerId = 0;
  std::int32_t Number = 0;
  std::int32_t DateBegin = 0;
  std::int32_t DateModified = 0;
  std::int32_t Ttl = 0;
  std::int32_t Priority = 0;
  std::int32_t FlagNew = 0;
  std::int32_t Sender = 0;
  std::int32_t ParentServerId = 0;
  std::int32_t ParentNumber = 0;
  QString Subject;
  QString Content;
  std::int32_t ForumId = 0;
  std::int32_t RootServerId = 0;
  std::int32_t RootNumber = 0;
  std::int32_t IncrementId = 0;
  std::int32_t Status = kNoticeLive;
};

class TForumStore {
 public:
  // Not owned; none or a closed bridge makes every operation answer "nothing".
  explicit TForumStore(TADOSimpleBridge *bridge = nullptr) : bridge_(bridge) {}
  void SetBridge(TADOSimpleBridge *bridge) { bridge_ = bridge; }
  TADOSimpleBridge *Bridge() const { return bridge_; }
  bool IsOpen() const;

  // Makes the three tables and their indexes where an older file lacks them.
  bool EnsureTables();

  // Status live; both root ids 0 make the notice its own root.
  bool InsertNotice(const TNoticeRow &row);
  // Archives a replaced version and points every row of its chain at the new one.
  bool InsertEditRecord(std::int32_t chainId, std::int32_t serverId, std::int32_t number,
                        std::int32_t newServerId, std::int32_t newNumber, std::int32_t sender,
                        std::int32_t date, const QString &subject, const QString &body);
  bool MarkNoticeDeleted(std::int32_t serverId, std::int32_t number, std::int32_t date);
  bool DeleteNotice(std::int32_t serverId, std::int32_t number);
  bool DeleteReadMark(std::int32_t serverId, std::int32_t number);
  bool InsertReadMark(std::int32_t serverId, std::int32_t number, std::int32_t status,
                      std::int32_t date);
  // Rows changed; 0 on failure.
  int SetNoticeNewFlag(std::int32_t serverId, std::int32_t number, std::int32_t flag);
  int CountThreadNotices(std::int32_t rootServerId, std::int32_t rootNumber);
  // The version that replaced the notice by edits, or the notice itself when none did.
  TNoticePoint CurrentVersion(TNoticePoint id);
  std::pair<QString, QString> ReadNoticeText(std::int32_t serverId, std::int32_t number);
  // The stored row; false when there is none.
  bool ReadNotice(std::int32_t serverId, std::int32_t number, TNoticeRow &row);
  std::int32_t GetLastNoticeDate(std::int32_t forumId);
  std::int32_t GetMaxIncrementId();
  // Both take the notices' read marks and archived versions with them.
  int DeleteForumNoticesBefore(std::int32_t forumId, std::int32_t time);
  int DeleteNoticesBefore(std::int32_t time);
  // Any queued read mark at all: an arriving notice need not look for its own otherwise.
  int ReadMarkCount();

  QString LastError() const { return lastError_; }

 private:
  int Count(const QString &sql, const QList<QVariant> &params);
  int DeleteBefore(const QString &where, const QList<QVariant> &params);

  TADOSimpleBridge *bridge_;  // not owned
  QString lastError_;
};
