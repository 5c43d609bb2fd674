/*
 * Remembers, per server and message type, the highest message number received, so that a later
 * fetch can start from there. During a batch the collector keeps one maximum per owner, type and
 * server; SaveMaxima then merges the owners and writes the rows of INFOMSG, and ReadLastIds packs
 * those rows for the next request. The storage and its bridge point at each other, so attaching
 * and detaching go through SetBridge. The point lists at the end are plain in-memory lists,
 * separate from the table.
 */
#include "core/UnitCatalogShortMsgStore.h"

#include <QtEndian>

#include <algorithm>

#include "core/base/UnitDbBridges.h"

namespace {

constexpr char kCreateInfoMsg[] =
    "CREATE TABLE INFOMSG (IM_SERID INTEGER NOT NULL, IM_NUMID INTEGER NOT NULL, "
    "IM_TYPE INTEGER NOT NULL, CONSTRAINT CUSERSKEYS PRIMARY KEY (IM_SERID, IM_NUMID, IM_TYPE))";

// Fetches of type 1005 deliver messages of type 40005; both name one stream.
std::int32_t ReadType(std::int32_t msgType) {
  return msgType == 1005 ? 40005 : msgType;
}

// Message numbers use all 32 bits: -1 stands for 4294967295 and so ranks above 1, where a signed
// comparison would put it below.
bool Above(std::int32_t a, std::int32_t b) {
  return static_cast<std::uint32_t>(a) > static_cast<std::uint32_t>(b);
}

}  // namespace

// Only collecting folds 1003 into 1010. ReadType leaves 1003 as it is, so maxima collected for it
// are read back by asking for 1010.
std::int32_t TMaxShortMsgCnt::CollectedType(std::int32_t msgType) {
  if (msgType == 1003) return 1010;
  return ReadType(msgType);
}

void TMaxShortMsgCnt::Add(std::int32_t ownerKey, std::int32_t msgType, std::int32_t serverId,
                          std::int32_t number) {
  const std::int32_t type = CollectedType(msgType);
  for (TMaxShortMsgInfoArr &entry : entries_) {
    if (entry.OwnerKey == ownerKey && entry.MsgType == type && entry.ServerId == serverId) {
      // Numbers may come in any order: 5, 9 and 7 for one entry leave 9.
      if (Above(number, entry.Number)) entry.Number = number;
      return;
    }
  }
  entries_.push_back({ownerKey, type, serverId, number});
}

TMsgsIDStorage::~TMsgsIDStorage() {
  // Calls into the bridge if one is still attached, so the bridge must be alive at this point.
  SetBridge(nullptr);
}

void TMsgsIDStorage::SetBridge(TADOSimpleBridge *bridge) {
  // Attaching the same bridge again does nothing, not even the table check. If its database was
  // closed the first time, detach and attach again to have the table created.
  if (bridge == bridge_) return;
  // The bridge's pointer is cleared only while it still names this store; another store may have
  // attached itself since, and must stay attached.
  if (bridge_ && bridge_->MsgsIDStorage() == this) bridge_->SetMsgsIDStorage(nullptr);
  bridge_ = bridge;
  if (!bridge_) return;
  bridge_->SetMsgsIDStorage(this);
  if (bridge_->IsOpen() &&
      !bridge_->TableExists(QLatin1String(kInfoMsgTable), QStringLiteral("IM_SERID"))) {
    bridge_->Execute(QLatin1String(kCreateInfoMsg), QStringLiteral("Создание таблицы INFOMSG"));
  }
}

int TMsgsIDStorage::ReadLastIds(std::int32_t msgType, QByteArray &pairs) const {
  // Cleared before the open check, so a closed database leaves no pairs from an earlier call.
  pairs.clear();
  if (!TADOSimpleBridge::IsOpen(bridge_)) return 0;
  int count = 0;
  try {
    TBridgeSelect select(*bridge_);
    select.Open(QStringLiteral("SELECT IM_SERID, IM_NUMID FROM INFOMSG WHERE IM_TYPE=?"),
                {ReadType(msgType)});
    for (; !select.Eof(); select.Next()) {
      char pair[8];
      // The byte order is fixed whatever the machine: server 1 with number 258 gives 01 00 00 00
      // 02 01 00 00.
      qToLittleEndian<std::int32_t>(select.FieldAsInteger(0), pair);
      qToLittleEndian<std::int32_t>(select.FieldAsInteger(1), pair + 4);
      pairs.append(pair, sizeof pair);
      ++count;
    }
  } catch (const EDbError &) {
    // The pairs read so far still narrow the next fetch.
  }
  return count;
}

void TMsgsIDStorage::SaveLastId(std::int32_t serverId, std::int32_t number, std::int32_t msgType) {
  if (!TADOSimpleBridge::IsOpen(bridge_)) return;
  try {
    // An update that touches no row means the pair is not stored yet, so the insert follows. The
    // number is written without comparing it with the stored one, so it can also go down, and the
    // type is used as given, without the aliases.
    if (bridge_->ExecuteCount(
            QStringLiteral("UPDATE INFOMSG SET IM_NUMID=? WHERE IM_SERID=? AND IM_TYPE=?"),
            {number, serverId, msgType}) == 0) {
      bridge_->ExecuteCount(
          QStringLiteral("INSERT INTO INFOMSG (IM_NUMID, IM_SERID, IM_TYPE) VALUES (?, ?, ?)"),
          {number, serverId, msgType});
    }
  } catch (const EDbError &) {
    // A number not saved is fetched again next time: nothing is lost.
  }
}

void TMsgsIDStorage::SaveMaxima(const TMaxShortMsgCnt &maxima) {
  if (!TADOSimpleBridge::IsOpen(bridge_)) return;
  // Owners sharing a collector share one row per server and type. The row takes the
  // lowest of their maxima: a higher one would make the next fetch skip messages another
  // owner has not received yet, while a lower one only fetches some again.
  for (int i = 0; i < maxima.Count(); ++i) {
    const TMaxShortMsgInfoArr &entry = maxima.Item(i);
    // The inner loop finds the lowest number for this server and type, and whether an earlier
    // entry already had them. With owners 1 and 2 at 50 and 40, the first pass saves 40 and the
    // second finds the row already handled.
    bool seen = false;
    std::int32_t number = entry.Number;
    for (int j = 0; j < maxima.Count(); ++j) {
      const TMaxShortMsgInfoArr &other = maxima.Item(j);
      if (other.MsgType != entry.MsgType || other.ServerId != entry.ServerId) continue;
      if (j < i) seen = true;
      if (Above(number, other.Number)) number = other.Number;
    }
    if (!seen) SaveLastId(entry.ServerId, number, entry.MsgType);
  }
}

bool TShortMsgPointContainer::Remove(std::int32_t serverId, std::int32_t number) {
  const auto it = std::find_if(points_.begin(), points_.end(), [&](const TShortMsgPoint &p) {
    return p.ServerId == serverId && p.Number == number;
  });
  if (it == points_.end()) return false;
  // Takes out a single point and keeps the order of the rest; a duplicate stays until another
  // call. Indexes after it move down by one.
  points_.erase(it);
  return true;
}

void TShortMsgTimePointList::Add(std::int32_t serverId, std::int32_t number, std::int32_t time) {
  TShortMsgTimePoint point;
  point.ServerId = serverId;
  point.Number = number;
  point.Time = time;
  points_.push_back(point);
}

// Searches from the front, so of several points with the same server and number the earliest added
// is found, whatever its time.
int TShortMsgTimePointList::IndexOf(std::int32_t serverId, std::int32_t number) const {
  for (std::size_t i = 0; i < points_.size(); ++i) {
    if (points_[i].ServerId == serverId && points_[i].Number == number) return static_cast<int>(i);
  }
  return -1;
}
