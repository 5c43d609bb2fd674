// TControlComments: the user's private comments on directory elements, kept in table
// COMMENTS of his history database and in step with his other installations through one
// self-addressed record message per comment, a policy on the record-sync engine. It drives
// the call history's sync as well: same database, same client, its fetch after this one.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "messenger/UnitRecordSync.h"
#include "messenger/UnitSyncRecords.h"

class TADOSimpleBridge;
class TElementCommentStore;
class TNembCClient;
class TSyncCallHistory;
struct TCustomShortMsgInfo;

// A locally changed comment that the server has not confirmed yet.
struct TModCmInfo {
  std::int32_t ElementId = 0;
  std::int32_t CatalogId = 0;
  std::int32_t SerId = 0;
  std::int32_t NumId = 0;
  std::int32_t DateMod = 0;
};

class TControlComments : public QObject, private TRecordSyncPolicy {
 public:
  enum TState : std::int32_t {
    kNew = TRecordSync::kNew,
    kMustFetch = TRecordSync::kMustFetch,
    kFetching = TRecordSync::kFetching,
    kInStep = TRecordSync::kInStep
  };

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
  TADOSimpleBridge *Database() const;
  void SetClient(TNembCClient *client);
  TNembCClient *Client() const;
  // Not owned; gets the database and the client, and its fetch follows this one.
  void SetCallHistory(TSyncCallHistory *callHistory);

  void Fetch();
  void Reset();
  void SendPending();

  std::int32_t State() const;
  const std::vector<TModCmInfo> &Pending() const { return pending_; }

 private:
  bool DatabaseOpen() const;
  void StoreRow(const TCommentRecord &key, std::int32_t state, std::int32_t date,
                std::int32_t dateMod, const QString &content, std::int32_t delSerId,
                std::int32_t delNumId);
  std::vector<TModCmInfo>::iterator FindPending(std::int32_t elementId, std::int32_t catalogId,
                                                std::int32_t serId, std::int32_t numId);

  // TRecordSyncPolicy
  bool IsRecord(const QByteArray &text) const override;
  bool ApplyRecord(const TCustomShortMsgInfo &message) override;
  void EndDownload() override { SendPending(); }
  void CollectRecords(TRecordBatch &batch) override;
  void RecordAnswered(const TRecordAnswer &answer) override;

  std::vector<TModCmInfo> pending_;
  std::unique_ptr<TRecordSync> sync_;
  QPointer<TSyncCallHistory> callHistory_;
  std::unique_ptr<TElementCommentStore> elementStore_;
};

TControlComments *GetControlComments();
// The own comment on the element; empty without the global instance or an open database.
QString GetElementComment(std::int32_t elementId, std::int32_t catalogId);
void SetElementComment(std::int32_t elementId, std::int32_t catalogId, const QString &text);
