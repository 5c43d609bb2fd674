// TRecordSync: the one engine behind every stream of self-addressed records that keeps the
// user's own data in step between his installations (notes, element comments, the call
// history; the forum read marks next). It owns what the streams do alike: when a download
// starts and what it skips, when a send goes, and what a confirmation means. What a record
// says, and what waits to be sent, is the stream's TRecordSyncPolicy.
//
// State (the numbers the streams always had):
//   kNew --Fetch--> kFetching --downloaded--> kInStep (the only state that sends)
//   kFetching --download refused or failed--> kMustFetch
//   any --Reset (offline)--> kMustFetch --Fetch--> kFetching
//
// Start: a download asks from the newest server date that an earlier download brought,
//   own records and refused ones included, and from that second itself: another
//   installation's record stored within it may not have been there yet. A confirmation
//   moves nothing: the other installations may have stored records before it that this
//   one never downloaded.
// Once: every record is applied at most once. The key (server id, number) of each record
//   downloaded and of each own record confirmed is kept in SYNCHISTORY; a record whose key
//   is kept is skipped, so the newest second and own records coming back change nothing.
// Send: Changed() sends the stream's delay after the last change (no delay: at once); a
//   send asked for while one is being built waits for the timer.
// Confirmation: each record of a send is answered on its own, confirmed or not; a refused
//   send answers each record as refused (nothing travelled).
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QTimer;
class TADOSimpleBridge;
class TCustomShortMsgJob;
class TIdJob;
class TNembCClient;
struct TCustomShortMsgInfo;

// Rows the statement changed; -1 (logged) when it failed.
int CountChangedRows(TADOSimpleBridge &database, const QString &sql, const QList<QVariant> &params);

// The last server date received per record stream, SYSTEMDB's row of the stream's type
// word: 0 without a row, a database or on any error.
std::int32_t ReadSysDate(std::int32_t id, TADOSimpleBridge *database);
// Updates the stream's row, or adds it; errors are ignored.
void WriteSysDate(std::int32_t id, std::int32_t date, TADOSimpleBridge *database);
// The start rule below, for the engine and for the message history, whose download keeps
// its records elsewhere: the stream's date moves to the newest a download brought, never
// back.
void RaiseSysDate(std::int32_t id, std::int32_t newest, TADOSimpleBridge *database);

// Keeps a received record in UNKNOWNMSGS, under its stream's type, when it is not readable
// or its sender may not change the user's data; true when it was kept.
bool KeepRefusedRecord(TADOSimpleBridge *database, const TCustomShortMsgInfo &message,
                       std::int32_t streamTypeWord, bool readable, std::int32_t ownUserId);

// What a stream is called and how long its changes wait before they go.
struct TRecordStream {
  std::int32_t TypeWord = 0;
  QString FetchJobName;   // the download
  QString SendJobName;    // a send of several records
  QString RecordJobName;  // one record of it (and the deletions it carries)
  int SendDelayMs = 0;    // 0: a change goes at once
  // Kept keys older than the start can never come again; a stream whose keys mean nothing
  // else lets the engine drop them.
  bool DropsOldKeys = false;
};

// One record a send carries, as the policy builds it.
struct TOutgoingRecord {
  std::int32_t WordA = 0;   // the header words the server repeats in its confirmation
  std::int32_t Option = 0;
  QByteArray Body;
  std::shared_ptr<void> Data;  // the policy's own, handed back with the answer
};

struct TRecordBatch {
  std::vector<TOutgoingRecord> Records;
  // Server records the new ones replace, deleted after them in the same exchange.
  std::vector<std::pair<std::int32_t, std::int32_t>> Deletions;
};

// The answer to one record sent.
struct TRecordAnswer {
  bool Confirmed = false;
  bool Refused = false;  // the client took no send: nothing travelled
  std::int32_t ServerId = 0;
  std::int32_t Number = 0;
  std::int32_t Date = 0;  // the server's
  const void *Data = nullptr;  // the record's TOutgoingRecord::Data
};

class TRecordSyncPolicy {
 public:
  virtual ~TRecordSyncPolicy() = default;
  // Whether the text is a record of the stream at all; one that is not is kept unapplied.
  virtual bool IsRecord(const QByteArray &text) const;
  // Applies one record of the user's own whose key was never seen. False for a record the
  // stream does not take at all: its key is not kept.
  virtual bool ApplyRecord(const TCustomShortMsgInfo &message) = 0;
  // Around the records of one download; EndDownload comes once the state is kInStep.
  virtual void BeginDownload() {}
  virtual void EndDownload() {}
  // What waits to be sent; nothing goes when the batch stays empty.
  virtual void CollectRecords(TRecordBatch &batch) = 0;
  // Each record of a send, in the order collected; then SendAnswered once, unless refused.
  virtual void RecordAnswered(const TRecordAnswer &answer) = 0;
  virtual void SendAnswered() {}
  // The newest date a database from before the engine knew; 0 none.
  virtual std::int32_t EarlierStart() const { return 0; }
};

class TRecordSync : public QObject {
 public:
  enum TState : std::int32_t { kNew = 0, kMustFetch = 1, kFetching = 2, kInStep = 4 };

  // The policy outlives the engine (it is usually its owner).
  TRecordSync(TRecordStream stream, TRecordSyncPolicy &policy, QObject *owner = nullptr);
  ~TRecordSync() override;

  // Not owned.
  void SetDatabase(TADOSimpleBridge *database) { database_ = database; }
  TADOSimpleBridge *Database() const { return database_; }
  bool DatabaseOpen() const;
  // Not owned; cleared when it goes.
  void SetClient(TNembCClient *client);
  TNembCClient *Client() const;

  std::int32_t State() const { return state_; }
  void Reset() { state_ = kMustFetch; }
  // The date the next download starts from; 0 before the first.
  std::int32_t StartDate() const;
  void Fetch();

  void Changed();
  void SendIfChanged();
  // Sends what the policy collects, when online, in step and not inside a send already.
  void Send();
  QTimer *SendTimer() const { return sendTimer_; }

 private:
  void Downloaded(std::unique_ptr<TCustomShortMsgJob> &job);
  void Take(const TCustomShortMsgInfo &message, std::int32_t ownUserId);
  bool Seen(std::int32_t serverId, std::int32_t number) const;
  void Keep(std::int32_t serverId, std::int32_t number, const QByteArray &text, std::int32_t date,
            bool own);
  void MoveStart(std::int32_t newest);
  void Answered(TIdJob *job);
  void SendTimerFired();

  const TRecordStream stream_;
  TRecordSyncPolicy &policy_;
  TADOSimpleBridge *database_ = nullptr;  // not owned
  QPointer<TNembCClient> client_;
  std::int32_t state_ = kNew;
  std::int32_t changeCount_ = 0;
  std::int32_t sendDepth_ = 0;
  QTimer *sendTimer_;  // a child
};
