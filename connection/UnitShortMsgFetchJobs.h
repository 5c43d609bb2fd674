// TShortMsgJobTime, TShortMsgJobNumb, TStoredObjFetchJob,
// TShortMsgJobRcvStoredObjOffline and TShortMsgJobRcvStoredObjOfflineEx, the kinds of
// short-message fetch: by time, by the last numbers known from each server, and the
// stored objects asked for by (kind, id) pairs or by (object, owner, version) triples,
// whose results are walked record by record.
#pragma once

#include "connection/UnitOvantMsgStream.h"
#include "connection/UnitShortMsgJobs.h"

class TShortMsgJobTime : public TCustomShortMsgJob {
 public:
  TShortMsgJobTime(std::int32_t typeWord, std::int32_t startTime, TChunkEvent onChunk = {},
                   TDoneExEvent onDoneEx = {});

  std::int32_t TypeWord;
  std::int32_t StartTime;
};

class TShortMsgJobNumb : public TCustomShortMsgJob {
 public:
  // data: n bytes of (server id, number) pairs; n is bounded by the data given.
  TShortMsgJobNumb(std::int32_t typeWord, std::int32_t n, const QByteArray &data,
                   TChunkEvent onChunk = {}, TDoneExEvent onDoneEx = {});
};

// A fetch whose result is read with ReadNext, one record at a time.
class TStoredObjFetchJob : public TCustomShortMsgJob {
 public:
  int ItemCount() const { return itemCount_; }
  // Moves to the next record; true when none was left (or the rest is not a whole
  // record), with the current header and text then unchanged.
  bool ReadNext();
  const ShortMsgHeader &CurrentHeader() const { return header_; }
  const QByteArray &CurrentText() const { return text_; }

 protected:
  TStoredObjFetchJob(std::uint8_t command, TDoneExEvent onDoneEx);
  // Appends the item's words and rewrites the leading length word.
  void AppendItem(std::initializer_list<std::int32_t> words);

 private:
  int itemCount_ = 0;
  std::int64_t cursor_ = 0;
  ShortMsgHeader header_;
  QByteArray text_;
};

class TShortMsgJobRcvStoredObjOffline : public TStoredObjFetchJob {
 public:
  explicit TShortMsgJobRcvStoredObjOffline(TDoneExEvent onDoneEx = {});
  void AddItem(std::int32_t kind, std::int32_t id) { AppendItem({kind, id}); }
};

class TShortMsgJobRcvStoredObjOfflineEx : public TStoredObjFetchJob {
 public:
  explicit TShortMsgJobRcvStoredObjOfflineEx(TDoneExEvent onDoneEx = {});
  void AddItem(std::int32_t objectId, std::int32_t ownerUserId, std::int32_t knownVersion) {
    AppendItem({objectId, ownerUserId, knownVersion});
  }
};
