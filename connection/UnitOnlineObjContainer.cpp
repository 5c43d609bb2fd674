// Stored objects: the tag lists, their table mirror, and the fetch and upload jobs.
#include "connection/UnitOnlineObjContainer.h"

#include <sqlite3.h>
#include <QPointer>

#include "connection/UnitOnlineClient.h"
#include "connection/UnitShortMsgFetchJobs.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/UnitLog.h"
#include "core/UnitOvantHandler.h"
#include "core/UnitXMLParcer.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitOvantSystem.h"
#include "core/base/UnitStrUtils.h"

namespace {

// Seconds since 1970 cut to 32 bits, the width of a tag's Date and of the server version.
// ApplyServerCopy compares these two directly, so both must stay in the same unit.
std::uint32_t NowUtc() {
  return static_cast<std::uint32_t>(GetUtcUnixTime());
}

void Send(std::uint32_t event, TOnlineObjInfo *object) {
  SendAppEvent(event, static_cast<std::intptr_t>(object->ObjectId()), 0, TEventData::Of(*object));
}

// The table's columns hold signed 32-bit numbers, as the other readers of the file
// expect.
QVariant Signed(std::uint32_t value) {
  // Values above 2147483647 turn negative in the row: 3000000000 is stored as -1294967296.
  // LoadFromStore casts the number back to unsigned and gets 3000000000 again.
  return static_cast<qint32>(value);
}

// NoRow tells SaveToStore to try the other statement: the update matched no row, or the insert
// found one already there. Failed is any other error, where a second statement would not help.
enum class TWrite { Done, NoRow, Failed };

}  // namespace

// ---- TSyncTags

TSyncTag *TSyncTags::FindTag(const QString &name) const {
  const auto it = index_.find(name);
  return it == index_.end() ? nullptr : it->second;
}

QString TSyncTags::ReadString(const QString &name) const {
  const TSyncTag *tag = FindTag(name);
  return tag ? tag->Value : QString();
}

QString TSyncTags::ReadText(const QString &name) const {
  return XmlUnescape(ReadString(name));
}

int TSyncTags::ReadInt(const QString &name) const {
  bool ok = false;
  const int n = ReadString(name).toInt(&ok);
  return ok ? n : 0;
}

bool TSyncTags::ReadBool(const QString &name) const {
  const QString value = ReadString(name);
  return !value.isEmpty() && value != u'0';
}

// The default counts only when the tag is missing. A tag that is present with an empty value is a
// cleared flag and reads as false, whatever the default is.
bool TSyncTags::ReadBoolDef(const QString &name, bool defaultValue) const {
  return FindTag(name) ? ReadBool(name) : defaultValue;
}

// A missing tag reads as empty, so writing an empty value to one creates nothing and signals
// nothing. Emptying an existing tag keeps it with a fresh date, which lets the deletion win over
// an older server copy until the upload is accepted. Writing the same value again leaves the date
// alone.
void TSyncTags::WriteString(const QString &name, const QString &value) {
  if (ReadString(name) == value) return;
  TSyncTag *tag = Ensure(name);
  tag->Value = value;
  tag->Date = NowUtc();
  if (OnChange) OnChange(this);
}

void TSyncTags::WriteText(const QString &name, const QString &text) {
  WriteString(name, XmlEscape(text));
}

// With DropEmptyValues set, zero is stored as an empty value. ReadInt gives 0 for text that is not
// a number, so it still reads back as 0, and GetUploadText leaves the tag out.
void TSyncTags::WriteInt(const QString &name, int n) {
  WriteString(name, n == 0 && DropEmptyValues ? QString() : QString::number(n));
}

void TSyncTags::WriteBool(const QString &name, bool b) {
  WriteString(name, b ? QStringLiteral("1") : DropEmptyValues ? QString() : QStringLiteral("0"));
}

// The list owns the tags and the index holds plain pointers to them. Each tag is a separate
// allocation, so its pointer stays valid when the vector grows.
TSyncTag *TSyncTags::Ensure(const QString &name) {
  if (TSyncTag *found = FindTag(name)) return found;
  tags_.push_back(std::make_unique<TSyncTag>());
  TSyncTag *tag = tags_.back().get();
  tag->Name = name;
  index_[name] = tag;
  return tag;
}

void TSyncTags::AddTag(const QString &name, const QString &value, std::uint32_t date) {
  TSyncTag *tag = Ensure(name);
  tag->Value = value;
  tag->Date = date;
}

// The index must lie between 0 and GetCount() - 1. The name is read from the tag itself, so the
// index entry has to go before the tag is destroyed.
void TSyncTags::RemoveTag(int index) {
  const auto at = tags_.begin() + index;
  index_.erase((*at)->Name);
  tags_.erase(at);
}

void TSyncTags::Clear() {
  index_.clear();
  tags_.clear();
}

// The inner text is stored as it stands, without unescaping; ReadText does that on reading. If a
// name occurs twice, the later element overwrites the value and date of the earlier one but keeps
// its place in the list.
void TSyncTags::LoadFromXml(const QString &text, bool ignoreDates) {
  Clear();
  TXmlParce p(text);
  while (!p.EndReached()) {
    if (p.TagKind() == TXmlParce::kTagOpen && !p.TagName().isEmpty()) {
      const QString name = p.TagName();
      // An element that is never closed is skipped; the ones after it still count.
      if (p.Rest().indexOf(QStringLiteral("</") + name + u'>') >= 0) {
        const std::int64_t date = ignoreDates ? 0 : p.AttrAsInt64(QStringLiteral("date"), 0);
        // Dates that are negative or do not fit in 32 bits become 0, which means "as on the
        // server", so such a tag gives way to the next server copy.
        AddTag(name, p.GetInnerText(),
               date > 0 && date <= 0xFFFFFFFFLL ? static_cast<std::uint32_t>(date) : 0);
        p.SkipElement();
      }
    }
    p.NextTag();
  }
}

// ---- TOnlineObjInfo

TOnlineObjInfo::TOnlineObjInfo(TOnlineObjContainer *container, std::uint32_t objectId)
    : container_(container), objectId_(objectId), tags_(std::make_unique<TSyncTags>()) {
  AttachTags();
}

TOnlineObjInfo::~TOnlineObjInfo() = default;

// The callback belongs to one tag list, so this must be called again whenever tags_ is replaced,
// as ApplyServerCopy does. Otherwise later writes would be neither saved nor uploaded.
void TOnlineObjInfo::AttachTags() {
  tags_->OnChange = [this](TSyncTags *) { TagsChanged(); };
}

// The serial grows with each tag write, even inside BeginUpdate. UploadDone compares it with the
// serial captured at sending to learn whether the object changed in the meantime.
void TOnlineObjInfo::TagsChanged() {
  localModTime_ = NowUtc();
  ++changeSerial_;
  Signal();
}

void TOnlineObjInfo::Signal() {
  if (updateLock_ > 0) {
    ++changeCount_;
  } else {
    DoChanged();
  }
}

void TOnlineObjInfo::BeginUpdate() {
  ++updateLock_;
}

// Several writes between BeginUpdate and EndUpdate lead to one DoChanged: three writes raise
// changeCount_ to 3, and the outermost EndUpdate resets it and signals once, giving one save and
// at most one upload. An EndUpdate without a matching BeginUpdate does nothing.
void TOnlineObjInfo::EndUpdate() {
  if (updateLock_ > 0 && --updateLock_ == 0 && changeCount_ > 0) {
    changeCount_ = 0;
    DoChanged();
  }
}

// Changes made by applying the server's copy must not mark the object for upload, or each fetch
// would send the same data back. ApplyServerCopy sets the mark itself when it kept local changes.
void TOnlineObjInfo::DoChanged() {
  if (!applying_) uploadPending_ = true;
  if (OnChange) OnChange(this);
}

// True while a server copy may still arrive, so the present values may be replaced. Once received,
// the object is settled until ResetSyncState or LoadFromStore clears that flag.
bool TOnlineObjInfo::IsSyncPending() const {
  if (received_) return false;
  if (requested_) return true;
  if (container_ && container_->UserChanging()) return true;
  const TOnlineClient *client = container_ ? container_->Client() : nullptr;
  return client && (client->State() & kOnlineGoingOnline) != 0;
}

// Unlike the upload text, this keeps dates and empty tags. A deletion made offline must survive a
// restart with its date, or the next server copy would bring the tag back.
QString TOnlineObjInfo::GetStoreText() const {
  QString text;
  for (int i = 0; i < tags_->GetCount(); ++i) {
    const TSyncTag *tag = tags_->GetTag(i);
    text += XmlMakeElement(tag->Name, tag->Value, {XmlIntAttr(QStringLiteral("date"), tag->Date)}) +
            QStringLiteral("\r\n");
  }
  return text;
}

QString TOnlineObjInfo::GetUploadText() const {
  QString text;
  for (int i = 0; i < tags_->GetCount(); ++i) {
    const TSyncTag *tag = tags_->GetTag(i);
    if (tags_->DropEmptyValues && tag->Value.isEmpty()) continue;
    text += XmlMakeElement(tag->Name, tag->Value, {}) + QStringLiteral("\r\n");
  }
  return text;
}

// Clearing the change count before EndUpdate drops signals raised during the load, so reading a
// row does not by itself cause a save or an upload.
void TOnlineObjInfo::LoadStored(std::uint32_t serverVersion, std::uint32_t localTime,
                                const QString &text) {
  loading_ = true;
  BeginUpdate();
  tags_->LoadFromXml(text, false);
  serverVersion_ = serverVersion;
  localModTime_ = localTime;
  ClearChangeCount();
  EndUpdate();
  loading_ = false;
}

// Starts from an empty object, so data of a previous database cannot remain. A missing row still
// counts as loaded, with version 0, and the object can then be requested. After a read error
// loaded_ stays false and RequestObjects passes the object over. The reset event is sent only when
// data was held and nothing could be loaded in its place.
void TOnlineObjInfo::LoadFromStore() {
  loaded_ = rowMissing_ = received_ = requested_ = false;
  pendingJob_ = nullptr;
  const bool heldData = localModTime_ != 0 || serverVersion_ != 0 || tags_->GetCount() != 0;
  localModTime_ = serverVersion_ = 0;
  tags_->Clear();
  TADOSimpleBridge *db = container_ ? container_->Database() : nullptr;
  if (TADOSimpleBridge::IsOpen(db)) {
    try {
      TBridgeSelect row(*db);
      row.Open(QStringLiteral("SELECT SO_SERMOD, SO_LOCMOD, SO_SERCNT FROM SEROBJ WHERE SO_ID=?"),
               {Signed(objectId_)});
      if (row.Eof()) {
        rowMissing_ = true;
      } else {
        LoadStored(static_cast<std::uint32_t>(row.FieldAsInteger(0)),
                   static_cast<std::uint32_t>(row.FieldAsInteger(1)), row.FieldAsString(2));
      }
      loaded_ = true;
    } catch (const EDbError &e) {
      WriteLog(QStringLiteral("SEROBJ read of %1 failed: %2").arg(objectId_).arg(e.Message()));
    }
    if (loaded_) Send(evOnlineObjLoaded, this);
  }
  if (heldData && !loaded_) Send(evOnlineObjReset, this);
}

namespace {

// The statement names no columns, so the values must follow the table's order: id, the fixed 0 for
// SO_FLAG, server version, local time, text. UpdateRow takes the id last, which is why SaveToStore
// builds two lists.
TWrite InsertRow(TADOSimpleBridge &db, const QVariantList &values) {
  try {
    return db.ExecuteCount(QStringLiteral("INSERT INTO SEROBJ VALUES(?, 0, ?, ?, ?)"), values) > 0
               ? TWrite::Done
               : TWrite::Failed;
  } catch (const EDbError &e) {
    const int code = db.GetLastNativeError();
    // The unique index made by EnsureTable raises this error for an id that already has a row. The
    // caller then updates that row instead.
    if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE) {
      return TWrite::NoRow;  // the row is there after all
    }
    WriteLog(QStringLiteral("SEROBJ insert failed: ") + e.Message());
    return TWrite::Failed;
  }
}

TWrite UpdateRow(TADOSimpleBridge &db, const QVariantList &values) {
  try {
    return db.ExecuteCount(
               QStringLiteral(
                   "UPDATE SEROBJ SET SO_SERMOD=?, SO_LOCMOD=?, SO_SERCNT=? WHERE SO_ID=?"),
               values) > 0
               ? TWrite::Done
               : TWrite::NoRow;
  } catch (const EDbError &e) {
    WriteLog(QStringLiteral("SEROBJ update failed: ") + e.Message());
    return TWrite::Failed;
  }
}

}  // namespace

void TOnlineObjInfo::SaveToStore() {
  TADOSimpleBridge *db = container_ ? container_->Database() : nullptr;
  if (!TADOSimpleBridge::IsOpen(db)) return;
  const QString text = GetStoreText();
  const QVariantList insert{Signed(objectId_), Signed(serverVersion_), Signed(localModTime_), text};
  const QVariantList update{Signed(serverVersion_), Signed(localModTime_), text, Signed(objectId_)};
  TWrite result;
  if (rowMissing_) {
    result = InsertRow(*db, insert);
    if (result == TWrite::NoRow) result = UpdateRow(*db, update);
  } else {
    result = UpdateRow(*db, update);
    // The row went away under us (or was never there): put it back.
    if (result == TWrite::NoRow) result = InsertRow(*db, insert);
  }
  // A failed write keeps the row state, so the next save tries the same way again.
  if (result == TWrite::Done) rowMissing_ = false;
  if (result != TWrite::Done) {
    WriteLog(QStringLiteral("SEROBJ: object %1 not saved").arg(objectId_));
  }
}

// After this the object equals the server's copy: dates are 0, empty tags are gone and no local
// time is left. The change count is cleared so that EndUpdate does not signal; UploadDone saves
// the result itself.
void TOnlineObjInfo::AcceptUploaded(std::uint32_t serverDate) {
  accepting_ = true;
  BeginUpdate();
  uploadPending_ = false;
  // Runs from the end because RemoveTag shifts the tags behind the removed one.
  for (int i = tags_->GetCount() - 1; i >= 0; --i) {
    TSyncTag *tag = tags_->GetTag(i);
    if (tag->Value.isEmpty()) {
      tags_->RemoveTag(i);
    } else {
      tag->Date = 0;
    }
  }
  serverVersion_ = serverDate;
  localModTime_ = 0;
  ClearChangeCount();
  EndUpdate();
  accepting_ = false;
}

// Merges by tag date. With version 1000, a local tag dated 1200 replaces the server's value, even
// if it is empty, while tags dated 900 or 0 take the server's value or vanish if the server has
// none. The tag list is replaced as a whole, so a reference obtained from Tags() must not be kept
// across this call.
void TOnlineObjInfo::ApplyServerCopy(std::uint32_t version, const QString &text) {
  applying_ = true;
  struct Reset {
    bool &flag;
    // Clears the flag on every way out, the early return included, and only after EndUpdate has
    // run DoChanged, which depends on it.
    ~Reset() { flag = false; }
  } reset{applying_};
  if (version == serverVersion_ && localModTime_ == 0) {
    Send(evOnlineObjUnchanged, this);
    return;
  }
  BeginUpdate();
  auto fresh = std::make_unique<TSyncTags>();
  fresh->DropEmptyValues = tags_->DropEmptyValues;
  fresh->LoadFromXml(text, true);
  std::unique_ptr<TSyncTags> old = std::move(tags_);
  tags_ = std::move(fresh);
  bool merged = false;
  for (int i = 0; i < old->GetCount(); ++i) {
    const TSyncTag *tag = old->GetTag(i);
    if (tag->Date == 0 || tag->Date <= version) continue;
    // The local change is newer than the server's copy. It keeps its date until the
    // server accepts it, so a copy that arrives before the upload does not undo it.
    tags_->AddTag(tag->Name, tag->Value, tag->Date);
    merged = true;
  }
  AttachTags();
  old.reset();
  serverVersion_ = version;
  // Merged changes are still to be uploaded, also after a restart.
  localModTime_ = merged ? NowUtc() : 0;
  if (merged) uploadPending_ = true;
  // LoadFromXml and AddTag signal nothing, so the change is counted by hand to make EndUpdate
  // report it.
  ++changeCount_;
  EndUpdate();
}

// ---- TOnlineObjContainer

TOnlineObjContainer::TOnlineObjContainer(QObject *owner) : QObject(owner) {}

TOnlineObjContainer::~TOnlineObjContainer() = default;

TOnlineObjInfo *TOnlineObjContainer::Find(std::uint32_t objectId) const {
  for (const auto &object : objects_) {
    if (object->ObjectId() == objectId) return object.get();
  }
  return nullptr;
}

TOnlineObjInfo *TOnlineObjContainer::GetObjInfo(std::uint32_t objectId) {
  if (TOnlineObjInfo *found = Find(objectId)) return found;
  objects_.push_back(std::make_unique<TOnlineObjInfo>(this, objectId));
  TOnlineObjInfo *object = objects_.back().get();
  // Set before loading, so that changes signalled from here on reach ObjectChanged, which saves
  // and uploads them.
  object->OnChange = [this](TOnlineObjInfo *o) { ObjectChanged(o); };
  if (database_) {
    object->LoadFromStore();
    if (client_ && client_->IsOnline()) RequestObjects(false);
  }
  return object;
}

void TOnlineObjContainer::EnsureTable() {
  if (!TADOSimpleBridge::IsOpen(database_)) return;
  // The user's database script brings this table later; until then it is made here.
  database_->Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS SEROBJ (SO_ID INTEGER NOT NULL, "
                                    "SO_FLAG INTEGER NULL, SO_SERMOD INTEGER NULL, "
                                    "SO_LOCMOD INTEGER NULL, SO_SERCNT TEXT NULL)"),
                     QStringLiteral("SEROBJ"));
  database_->Execute(
      QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS SEROBJ_INDEX ON SEROBJ (SO_ID)"),
      QStringLiteral("SEROBJ_INDEX"));
}

// A null database is allowed: the objects are then emptied and stay unloaded. The table must exist
// before the objects read their rows.
void TOnlineObjContainer::SetBridge(TADOSimpleBridge *database) {
  if (database == database_) return;
  database_ = database;
  fetchCounter_ = 0;
  EnsureTable();
  for (const auto &object : objects_) object->LoadFromStore();
  if (database_ && client_ && client_->IsOnline()) RequestObjects(false);
}

void TOnlineObjContainer::SetClient(TOnlineClient *client) {
  if (client == client_) return;
  client_ = client;
  if (database_ && client_ && client_->IsOnline()) RequestObjects(false);
}

void TOnlineObjContainer::ResetSyncState() {
  for (const auto &object : objects_) {
    object->received_ = object->requested_ = false;
    object->pendingJob_ = nullptr;
  }
}

void TOnlineObjContainer::RequestObjects(bool highOnly) {
  if (!client_) return;
  QPointer<TOnlineObjContainer> self(this);
  auto job =
      std::make_unique<TShortMsgJobRcvStoredObjOfflineEx>(
          [self](std::unique_ptr<TCustomShortMsgJob> &done) {
            if (self) self->FetchDone(done.get());
          });
  job->Description = highOnly ? QStringLiteral("onlineObjHi") : QStringLiteral("onlineObjLw");
  // Serves only as a mark to tell which objects belong to this job. It is compared and not
  // dereferenced, since ownership passes to AddJob.
  const TIdJob *raw = job.get();
  for (const auto &object : objects_) {
    if (!object->loaded_ || object->received_ || object->requested_) continue;
    if (highOnly && !object->HighPriority) continue;
    object->requested_ = true;
    object->pendingJob_ = raw;
    // The stored version goes along so that the answer can be kOnlineObjNotChanged instead of the
    // whole text.
    job->AddItem(static_cast<std::int32_t>(object->ObjectId()), client_->UserId(),
                 static_cast<std::int32_t>(object->serverVersion_));
  }
  if (job->ItemCount() == 0) return;
  if (client_->AddJob(std::move(job))) return;
  // Not queued: nobody will answer for these objects, so they must not look pending.
  for (const auto &object : objects_) {
    if (object->pendingJob_ != raw) continue;
    object->requested_ = false;
    object->pendingJob_ = nullptr;
  }
}

void TOnlineObjContainer::FetchDone(TCustomShortMsgJob *job) {
  auto *fetch = dynamic_cast<TStoredObjFetchJob *>(job);
  if (!fetch) return;
  if (!job->Failed()) {
    const std::int32_t own = client_ ? client_->UserId() : 0;
    while (!fetch->ReadNext()) {
      const RcvNembHeader &h = fetch->CurrentHeader().Msg;
      TOnlineObjInfo *object = Find(static_cast<std::uint32_t>(h.TypeWord));
      if (!object) continue;
      // Cleared before the sender check, so a refused object no longer looks pending and can be
      // requested again.
      object->requested_ = false;
      object->pendingJob_ = nullptr;
      // Only the user's own objects are his data; a copy from anybody else is not applied.
      if (h.Sender != own || own == kDemoUserId) {
        WriteLog(
            QStringLiteral("Stored object %1 from user %2 refused").arg(h.TypeWord).arg(h.Sender));
        continue;
      }
      // Must be set before the copy is applied: ObjectChanged uploads only received objects, and
      // merged local changes are to go out at once.
      object->received_ = true;
      if (h.Value == kOnlineObjNotChanged) {
        Send(evOnlineObjUnchanged, object);
        // The server has nothing newer, but local changes from before, perhaps from an earlier
        // run, are still unsent. DoChanged marks them for upload and passes them to ObjectChanged.
        if (object->localModTime_ != 0) object->DoChanged();
      } else {
        object->ApplyServerCopy(static_cast<std::uint32_t>(h.Date),
                                AnsiToWide1251(DecodeUtf8WithBom(fetch->CurrentText())));
      }
    }
  }
  // Objects the job asked for and that got no answer are asked again next time.
  for (const auto &object : objects_) {
    if (object->pendingJob_ != job) continue;
    if (job->Failed()) object->received_ = false;
    object->requested_ = false;
    object->pendingJob_ = nullptr;
  }
  if (job->Failed()) return;
  // The event waits until every object is received, so a fetch of high-priority objects alone does
  // not raise it while others are outstanding. It carries the counter before the increment: 0 for
  // the first time after SetBridge, then 1.
  for (const auto &object : objects_) {
    if (!object->received_) return;
  }
  PostAppEvent(evOnlineObjsFetched, fetchCounter_, 0);
  ++fetchCounter_;
}

// Saving comes first, so the change is in the database before listeners or the upload act on it.
// An object not yet received is not uploaded, because that could overwrite a newer server copy;
// its dated tags wait for the merge in ApplyServerCopy.
void TOnlineObjContainer::ObjectChanged(TOnlineObjInfo *object) {
  object->SaveToStore();
  Send(evOnlineObjChanged, object);
  if (object->received_ && client_ && object->uploadPending_ && client_->IsOnline()) {
    Upload(*object);
  }
}

// Needs a client, which ObjectChanged has checked. The callback holds the serial and not the
// object; UploadDone finds the object again by the id sent as the type word.
void TOnlineObjContainer::Upload(TOnlineObjInfo &object) {
  QPointer<TOnlineObjContainer> self(this);
  const std::uint32_t serial = object.changeSerial_;
  object.lastSentSerial_ = serial;
  client_->SendNemb(
      0, 0, client_->UserId(), static_cast<std::int32_t>(object.ObjectId()),
      WideToAnsi1251(object.GetUploadText()), 0,
      [self, serial](TIdJob *job) {
        if (self) self->UploadDone(job, serial);
      },
      QStringLiteral("oobj %1").arg(object.Kind()));
}

// If serial 5 is sent and then serial 6, the answer to 5 is ignored because lastSentSerial_ is 6.
// After a failed upload the pending mark and local time remain, so the changes go out with a later
// change or fetch.
void TOnlineObjContainer::UploadDone(TIdJob *job, std::uint32_t serial) {
  auto *sent = dynamic_cast<TSNembJob *>(job);
  if (!sent || sent->Failed()) return;
  TOnlineObjInfo *object = Find(static_cast<std::uint32_t>(sent->TypeWord));
  // A later upload of the same object is on its way; its answer settles the object.
  if (!object || serial != object->lastSentSerial_) return;
  object->AcceptUploaded(static_cast<std::uint32_t>(sent->Date));
  object->SaveToStore();
  if (object->changeSerial_ != serial) {
    // Changed while the upload travelled and not sent since: send again.
    object->localModTime_ = NowUtc();
    object->DoChanged();
  }
}
