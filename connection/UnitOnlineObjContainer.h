// The signed-in user's server-stored objects: small bags of named tags kept in memory,
// mirrored in table SEROBJ of the user's database, fetched after login, merged with
// local changes by tag date, and uploaded as short messages to the user's own id.
//
// States of one object, from the moment a database is set:
//   created --LoadFromStore--> loaded --RequestObjects--> requested
//   requested --fetch answer--> received     requested --fetch failed/refused--> loaded
//   received --ResetSyncState (offline)--> loaded
// "upload pending" is set by local changes and merges and cleared by an accepted upload.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TADOSimpleBridge;
class TCustomShortMsgJob;
class TIdJob;
class TOnlineClient;
class TOnlineObjContainer;

inline constexpr std::uint32_t okContactList = 24;
inline constexpr std::uint32_t okForumSubscriptions = 31;
inline constexpr std::uint32_t okInformWhenOnline = 34;
inline constexpr std::uint32_t okUserReminders = 36;
inline constexpr std::uint32_t okUserAttention = 37;
inline constexpr std::uint32_t okLiveMessageSeen = 39;
inline constexpr std::uint32_t okPhoneBook = 40;
inline constexpr std::uint32_t okUnreadMarks = 41;
inline constexpr std::uint32_t okNoteAttention = 65;
inline constexpr std::uint32_t okNoteColours = 66;
inline constexpr std::uint32_t okNoteReminders = 67;
inline constexpr std::uint32_t okNoteDesks = 68;
inline constexpr std::uint32_t okNoteDeskLinks = 69;
inline constexpr std::uint32_t okPhoneFavourites = 70;

// (kind shl 8) or 3: the stored-object base type.
constexpr std::uint32_t OnlineObjId(std::uint32_t kind) {
  return (kind << 8) | 3u;
}
// The value of a fetch record that says the server's copy did not change.
inline constexpr std::int32_t kOnlineObjNotChanged = 40;

struct TSyncTag {
  QString Name;
  std::uint32_t Date = 0;  // UTC seconds of the last local change; 0: as on the server
  QString Value;           // empty: no value (deleted, or a false flag)
};

class TSyncTags {
 public:
  TSyncTags() = default;
  TSyncTags(const TSyncTags &) = delete;
  TSyncTags &operator=(const TSyncTags &) = delete;

  int GetCount() const { return static_cast<int>(tags_.size()); }
  TSyncTag *GetTag(int index) const { return tags_.at(static_cast<std::size_t>(index)).get(); }
  TSyncTag *FindTag(const QString &name) const;

  QString ReadString(const QString &name) const;
  QString ReadText(const QString &name) const;
  int ReadInt(const QString &name) const;
  bool ReadBool(const QString &name) const;
  bool ReadBoolDef(const QString &name, bool defaultValue) const;

  void WriteString(const QString &name, const QString &value);
  void WriteText(const QString &name, const QString &text);
  void WriteInt(const QString &name, int n);
  void WriteBool(const QString &name, bool b);

  // Replaces the list by the elements of the text; fires nothing.
  void LoadFromXml(const QString &text, bool ignoreDates);
  // Creates the tag when missing and sets value and date; fires nothing.
  void AddTag(const QString &name, const QString &value, std::uint32_t date);
  void RemoveTag(int index);
  void Clear();

  std::function<void(TSyncTags *sender)> OnChange;
  bool DropEmptyValues = true;

 private:
  TSyncTag *Ensure(const QString &name);

  std::vector<std::unique_ptr<TSyncTag>> tags_;  // in insertion order, owned
  std::map<QString, TSyncTag *> index_;          // by name, ordinal
};

class TOnlineObjInfo {
 public:
  TOnlineObjInfo(TOnlineObjContainer *container, std::uint32_t objectId);
  virtual ~TOnlineObjInfo();
  TOnlineObjInfo(const TOnlineObjInfo &) = delete;
  TOnlineObjInfo &operator=(const TOnlineObjInfo &) = delete;

  std::uint32_t ObjectId() const { return objectId_; }
  std::uint32_t Kind() const { return objectId_ >> 8; }
  std::uint32_t LocalModTime() const { return localModTime_; }
  std::uint32_t ServerVersion() const { return serverVersion_; }
  TSyncTags &Tags() { return *tags_; }
  const TSyncTags &Tags() const { return *tags_; }

  void BeginUpdate();
  void EndUpdate();
  void ClearChangeCount() { changeCount_ = 0; }
  bool IsSyncPending() const;
  QString GetStoreText() const;
  QString GetUploadText() const;
  void LoadFromStore();
  void SaveToStore();

  bool Loaded() const { return loaded_; }
  bool Received() const { return received_; }
  bool Requested() const { return requested_; }
  bool UploadPending() const { return uploadPending_; }
  // True while the server's copy is being applied: the changes it makes are not local.
  bool Applying() const { return applying_; }
  bool HighPriority = false;

  std::function<void(TOnlineObjInfo *sender)> OnChange;

  virtual void DoChanged();
  virtual void LoadStored(std::uint32_t serverVersion, std::uint32_t localTime,
                          const QString &text);
  virtual void AcceptUploaded(std::uint32_t serverDate);
  virtual void ApplyServerCopy(std::uint32_t version, const QString &text);

 private:
  friend class TOnlineObjContainer;

  void TagsChanged();
  void AttachTags();
  void Signal();

  TOnlineObjContainer *container_;  // not owned
  std::uint32_t localModTime_ = 0;
  std::uint32_t serverVersion_ = 0;
  std::uint32_t objectId_;
  const TIdJob *pendingJob_ = nullptr;  // compared only
  int updateLock_ = 0;
  int changeCount_ = 0;
  std::unique_ptr<TSyncTags> tags_;
  // Activity.
  bool loading_ = false;
  bool applying_ = false;
  bool accepting_ = false;
  bool uploadPending_ = false;
  // Sync state.
  bool loaded_ = false;
  bool rowMissing_ = false;
  bool received_ = false;
  bool requested_ = false;
  // Local changes since the last upload went out; an upload accepted after more
  // changes is sent again with them.
  std::uint32_t changeSerial_ = 0;
  std::uint32_t lastSentSerial_ = 0;
};

class TOnlineObjContainer : public QObject {
 public:
  explicit TOnlineObjContainer(QObject *owner = nullptr);
  ~TOnlineObjContainer() override;

  TOnlineObjInfo *GetObjInfo(std::uint32_t objectId);
  int ObjectCount() const { return static_cast<int>(objects_.size()); }

  // Not owned. The table SEROBJ is made in the database when it is missing.
  void SetBridge(TADOSimpleBridge *database);
  TADOSimpleBridge *Database() const { return database_; }
  void SetClient(TOnlineClient *client);
  TOnlineClient *Client() const { return client_; }
  void RequestObjects(bool highOnly);
  void ResetSyncState();
  bool UserChanging() const { return userChanging_; }
  void SetUserChanging(bool on) { userChanging_ = on; }
  int FetchCounter() const { return fetchCounter_; }

  void FetchDone(TCustomShortMsgJob *job);
  void UploadDone(TIdJob *job, std::uint32_t serial);

 private:
  friend class TOnlineObjInfo;

  void ObjectChanged(TOnlineObjInfo *object);
  void Upload(TOnlineObjInfo &object);
  TOnlineObjInfo *Find(std::uint32_t objectId) const;
  void EnsureTable();

  int fetchCounter_ = 0;
  TADOSimpleBridge *database_ = nullptr;  // not owned
  TOnlineClient *client_ = nullptr;       // not owned
  bool userChanging_ = false;
  std::vector<std::unique_ptr<TOnlineObjInfo>> objects_;
};
