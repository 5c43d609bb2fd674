// Request bodies of the fetch kinds and the record walk of the stored-object fetches.
#include "connection/UnitShortMsgFetchJobs.h"

namespace {

// Builds request bodies as runs of 32-bit words and walks the records that a stored-object fetch
// brings back. The time and number fetches have their body complete after construction. The
// stored-object fetches start with an empty list, grow by one item per AddItem call, and are read
// with ReadNext once the exchange has filled Result.
QByteArray Words(std::initializer_list<std::int32_t> words) {
  QByteArray out;
  for (const std::int32_t w : words) AppendInt32(out, w);
  return out;
}

}  // namespace

TShortMsgJobTime::TShortMsgJobTime(std::int32_t typeWord, std::int32_t startTime,
                                   TChunkEvent onChunk, TDoneExEvent onDoneEx)
    : TCustomShortMsgJob(cmdGetInfoT, Words({typeWord, startTime}), std::move(onChunk),
                         std::move(onDoneEx)),
      TypeWord(typeWord),
      StartTime(startTime) {}

TShortMsgJobNumb::TShortMsgJobNumb(std::int32_t typeWord, std::int32_t n, const QByteArray &data,
                                   TChunkEvent onChunk, TDoneExEvent onDoneEx)
    : TCustomShortMsgJob(cmdGetInfoN, QByteArray(), std::move(onChunk), std::move(onDoneEx)) {
  // The count sent is that of the bytes really present: n = 20 with 12 bytes gives 12, and a
  // negative n gives 0.
  const QByteArray known = data.left(std::clamp<qsizetype>(n, 0, data.size()));
  RequestBody = Words({typeWord, static_cast<std::int32_t>(known.size())}) + known;
}

TStoredObjFetchJob::TStoredObjFetchJob(std::uint8_t command, TDoneExEvent onDoneEx)
    : TCustomShortMsgJob(command, Words({8, 0, 0}), {}, std::move(onDoneEx)) {}

void TStoredObjFetchJob::AppendItem(std::initializer_list<std::int32_t> words) {
  RequestBody += Words(words);
  // A first pair makes the body 12 + 8 = 20 bytes and the length 16; a triple makes 24 and 20.
  const QByteArray length = Words({static_cast<std::int32_t>(RequestBody.size() - 4)});
  RequestBody.replace(0, 4, length);
  ++itemCount_;
}

bool TStoredObjFetchJob::ReadNext() {
  const std::int64_t size = Result.size();
  if (cursor_ >= size || size - cursor_ < kShortMsgHeaderSize) return true;
  std::int64_t at = cursor_;
  const ShortMsgHeader h = BufReadShortMsgHeader(Result, at);
  const std::int64_t textSize = static_cast<std::int64_t>(h.Length) - kRcvNembHeaderSize;
  // The cursor has not moved yet, so a broken record ends the walk and further calls end it again.
  if (textSize < 0 || textSize > size - at) return true;
  header_ = h;
  text_ = Result.mid(at, textSize);
  cursor_ = at + textSize;
  return false;
}

TShortMsgJobRcvStoredObjOffline::TShortMsgJobRcvStoredObjOffline(TDoneExEvent onDoneEx)
    : TStoredObjFetchJob(cmdGetPM, std::move(onDoneEx)) {}

TShortMsgJobRcvStoredObjOfflineEx::TShortMsgJobRcvStoredObjOfflineEx(TDoneExEvent onDoneEx)
    : TStoredObjFetchJob(cmdGetPM4, std::move(onDoneEx)) {}
