// TControlComments: the user's private comments on directory elements, kept in table
// COMMENTS of his history database and in step with his other installations through one
// self-addressed record message per comment. It also owns the two operations on SYSTEMDB,
// the last server date received per record stream.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "messenger/UnitSyncRecords.h"

class TADOSimpleBridge;
class TCustomShortMsgJob;
class TElementCommentStore;
class TIdJob;
class TNembCClient;
class TSyncCallHistory;
struct TCustomShortMsgInfo;

// Rows the statement changed; -1 (logged) when it failed.
int CountChangedRows(TADOSimpleBridge &database, const QString &sql, const QList<QVariant> &params);

// The SYS_Date of the stream's row; 0 without a row, a database or on any error.
std::int32_t ReadSysDate(std::int32_t id, TADOSimpleBridge *database);
// Updates the stream's row, or adds it; errors are ignored.
void WriteSysDate(std::int32_t id, std::int32_t date, TADOSimpleBridge *database);

// Keeps a received record in UNKNOWNMSGS, under its stream's type, when it is not readable
// or its sender may not change the user's data; true when it was kept.
bool KeepRefusedRecord(TADOSimpleBridge *database, const TCustomShortMsgInfo &message,
                       std::int32_t streamTypeWord, bool readable, std::int32_t ownUserId);

// A locally changed comment that the server has not confirmed yet.
struct TModCmInfo {
  std::int32_t ElementId = 0;
  std::int32_t CatalogId = 0;
  std::int32_t SerId = 0;
  std::int32_t NumId = 0;
  std::int32_t DateMod = 0;
};

class TControlComments : public QObject {
 public:
  enum TState : std::int32_t { kNew = 0, kMustFetch = 1, kFetching = 2, kInStep = 4 };

  // The first one made is the global instance.
  explicit TControlComments(QObject *owner = nullptr);
  ~TControlComments() override;
  // These comments as the directory's windows reach them; the program installs it.
  TElementCommentStore &ElementStore() const { return *elementStore_; }

  // Stores the user's own comment and sends it when in step; an empty text is a comment
  // too (the way a comment is removed everywhere). date 0 means now.
  bool SetComment(std::int32_t elementId, std::int32_t catalogId, const QString &text,
                  std::int32_t date = 0);
  QString GetComment(std::int32_t elementId, std::int32_t catalogId) const;

  void SetDatabase(TADOSimpleBridge *database);
  TADOSimpleBridge *Database() const { return database_; }
  void SetClient(TNembCClient *client);
  TNembCClient *Client() const { return client_; }
  // Not owned; gets the database and the client, and its fetch follows this one.
  void SetCallHistory(TSyncCallHistory *callHistory);

  void Fetch();
  void Reset();
  void SendPending();

  std::int32_t State() const { return state_; }
  const std::vector<TModCmInfo> &Pending() const { return pending_; }

 private:
  bool DatabaseOpen() const;
  void CommentsSent(TIdJob *group);
  void CommentsFetched(std::unique_ptr<TCustomShortMsgJob> &job);
  void ApplyMessage(const TCustomShortMsgInfo &message, std::int32_t ownUserId);
  void StoreRow(const TCommentRecord &key, std::int32_t state, std::int32_t date,
                std::int32_t dateMod, const QString &content, std::int32_t delSerId,
                std::int32_t delNumId);
  std::vector<TModCmInfo>::iterator FindPending(std::int32_t elementId, std::int32_t catalogId,
                                                std::int32_t serId, std::int32_t numId);

  std::vector<TModCmInfo> pending_;
  std::int32_t state_ = kNew;
  std::int32_t sendDepth_ = 0;
  TADOSimpleBridge *database_ = nullptr;  // not owned
  QPointer<TNembCClient> client_;         // not owned; cleared when it goes
  QPointer<TSyncCallHistory> callHistory_;
  const std::int32_t streamTypeWord_ = rtComments;
  std::unique_ptr<TElementCommentStore> elementStore_;
};

TControlComments *GetControlComments();
// The own comment on the element; empty without the global instance or an open database.
QString GetElementComment(std::int32_t elementId, std::int32_t catalogId);
void SetElementComment(std::int32_t elementId, std::int32_t catalogId, const QString &text);
