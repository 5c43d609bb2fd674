// TMaxShortMsgCnt, TMsgsIDStorage, TShortMsgPointContainer and TShortMsgTimePointList:
// the highest message number received per server and message type, kept in table
// INFOMSG of the database a consumer fills, so that its next fetch asks only for newer
// messages; the collector of those maxima during one batch; small lists of message
// points the forum and terminal workers remember.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class TADOSimpleBridge;

inline constexpr char kInfoMsgTable[] = "INFOMSG";

// One collected maximum. The owner key separates callers that share a collector; it is
// not written to the table.
struct TMaxShortMsgInfoArr {
  std::int32_t OwnerKey = 0;
  std::int32_t MsgType = 0;  // after the aliases
  std::int32_t ServerId = 0;
  std::int32_t Number = 0;  // compared as unsigned
};

class TMaxShortMsgCnt {
 public:
  // Note the order: server id before number.
  void Add(std::int32_t ownerKey, std::int32_t msgType, std::int32_t serverId, std::int32_t number);
  void Clear() { entries_.clear(); }
  int Count() const { return static_cast<int>(entries_.size()); }
  const TMaxShortMsgInfoArr &Item(int index) const { return entries_[index]; }

  // The type a maximum is collected under: 1003 and 1010 share 1010, 1005 is 40005.
  static std::int32_t CollectedType(std::int32_t msgType);

 private:
  std::vector<TMaxShortMsgInfoArr> entries_;  // in the order first added
};

class TMsgsIDStorage {
 public:
  TMsgsIDStorage() = default;
  // Detaches from the bridge; the owner frees the store before the bridge it is on.
  ~TMsgsIDStorage();
  TMsgsIDStorage(const TMsgsIDStorage &) = delete;
  TMsgsIDStorage &operator=(const TMsgsIDStorage &) = delete;

  // Attaches to the bridge (none detaches) and creates INFOMSG on an open database that
  // lacks it; a failure is left in the bridge's LastError.
  void SetBridge(TADOSimpleBridge *bridge);
  TADOSimpleBridge *Bridge() const { return bridge_; }

  // Clears pairs, then appends for every stored server of the type 8 bytes: server id
  // and number as little-endian 32-bit integers. Returns the count appended; 0 when the
  // bridge is not open. Type 1005 reads the rows of 40005.
  int ReadLastIds(std::int32_t msgType, QByteArray &pairs) const;
  // Replaces the stored number of (server id, type), inserting the row when missing.
  void SaveLastId(std::int32_t serverId, std::int32_t number, std::int32_t msgType);
  // Writes every collected maximum; errors are skipped entry by entry.
  void SaveMaxima(const TMaxShortMsgCnt &maxima);

 private:
  TADOSimpleBridge *bridge_ = nullptr;  // not owned
};

struct TShortMsgPoint {
  std::int32_t ServerId = 0;
  std::int32_t Number = 0;
};

struct TShortMsgTimePoint : TShortMsgPoint {
  std::int32_t Time = 0;
};

class TShortMsgPointContainer {
 public:
  void Add(std::int32_t serverId, std::int32_t number) { points_.push_back({serverId, number}); }
  void Clear() { points_.clear(); }
  int Count() const { return static_cast<int>(points_.size()); }
  const TShortMsgPoint &GetItem(int index) const { return points_[index]; }
  // Removes the first point with both values; whether there was one.
  bool Remove(std::int32_t serverId, std::int32_t number);

 private:
  std::vector<TShortMsgPoint> points_;
};

class TShortMsgTimePointList {
 public:
  void Add(std::int32_t serverId, std::int32_t number, std::int32_t time);
  void Clear() { points_.clear(); }
  int Count() const { return static_cast<int>(points_.size()); }
  const TShortMsgTimePoint &GetItem(int index) const { return points_[index]; }
  // The first point with both values; -1 when none.
  int IndexOf(std::int32_t serverId, std::int32_t number) const;

 private:
  std::vector<TShortMsgTimePoint> points_;
};
