// Deletion notices, the reading of a finished history download, the unread rule.
#include "messenger/UnitMsgDownload.h"

#include "connection/UnitJobs.h"
#include "connection/UnitOnlineObjContainer.h"
#include "connection/UnitOvantMsgStream.h"
#include "connection/UnitShortMsgJobs.h"

#include <limits>

namespace {

constexpr qsizetype kNoticeHeaderSize = 8;  // body header and the list's length word
// A listed pair is two 32-bit integers, the server id and then the number, so a notice of three
// keys announces 24 and is 32 bytes long.
constexpr qsizetype kPairSize = 8;

void ReadChild(const TCustomShortMsgJob &fetch, const std::function<bool()> &stopping,
               TMsgDownload &download) {
  std::vector<ShortMsgRecord> records;
  // A malformed record ends the reading of this result; what came before it stays.
  ReadShortMsgRecords(fetch.Result, records);
  for (ShortMsgRecord &r : records) {
    // The check stands before each record, so records already moved into the download stay, and
    // the flag also ends the caller's loop over the remaining children.
    if (stopping && stopping()) {
      download.Stopped = true;
      return;
    }
    if (r.Header.TypeWord != rtChatMessage && r.Header.TypeWord != rtDeletedHistory) continue;
    download.Records.push_back(std::move(r));
  }
}

}  // namespace

QByteArray BuildDeletionNotice(const std::vector<TMsgKey> &keys) {
  QByteArray text;
  text.append(char(1)).append(char(1)).append(char(0)).append(char(bkDelete));
  AppendInt32(text, static_cast<std::int32_t>(keys.size() * kPairSize));
  for (const TMsgKey &key : keys) {
    AppendInt32(text, key.ServerId);
    AppendInt32(text, key.Number);
  }
  return text;
}

bool ReadDeletionNotice(const QByteArray &text, std::vector<TMsgKey> &keys) {
  keys.clear();
  // Only byte 3 identifies a notice. A text of 4 to 7 bytes still counts as one, but has no room
  // for the length word and yields no keys.
  if (text.size() < 4 || static_cast<std::uint8_t>(text.at(3)) != bkDelete) return false;
  if (text.size() < kNoticeHeaderSize) return true;
  // The announced length is unsigned on the wire; a huge one is bounded by the text.
  const std::uint32_t announced = static_cast<std::uint32_t>(ReadInt32At(text, 4));
  const qsizetype available = text.size() - kNoticeHeaderSize;
  const qsizetype length =
      announced > static_cast<std::uint32_t>(available) ? available : qsizetype(announced);
  // Only whole pairs are read: a 30-byte text that announces 100 has 22 bytes available, so pairs
  // come from offsets 8 and 16 and the last 6 bytes are left out.
  for (qsizetype at = kNoticeHeaderSize; at + kPairSize <= kNoticeHeaderSize + length;
       at += kPairSize) {
    keys.push_back(TMsgKey{ReadInt32At(text, at), ReadInt32At(text, at + 4)});
  }
  return true;
}

TMsgDownload ReadDownloadedHistory(TIdJob &group, const std::function<bool()> &stopping) {
  TMsgDownload download;
  auto *jobs = dynamic_cast<TGroupOfJobs *>(&group);
  if (!jobs) return download;
  for (int i = 0; i < jobs->GetCount() && !download.Stopped; ++i) {
    const auto *fetch = dynamic_cast<const TCustomShortMsgJob *>(jobs->GetJob(i));
    if (!fetch || fetch->Failed() || fetch->Result.isEmpty()) continue;
    ReadChild(*fetch, stopping, download);
  }
  return download;
}

// A date before the smallest mark is ruled out without a lookup. With marks 1000 for user 7 and
// 500 for user 9, a message of user 7 dated 400 fails at the minimum, one dated 800 fails at his
// own mark, and one dated 1000 is unread.
bool TUnreadRule::IsUnread(std::int32_t sender, std::int32_t date) {
  if (!marks_) return false;
  if (!minimumKnown_) {
    // The scan runs once per rule object, so marks changed later do not move the minimum; take a
    // new rule for each set of marks.
    minimumKnown_ = true;
    for (int i = 0; i < marks_->GetCount(); ++i) {
      bool ok = false;
      const int value = marks_->GetTag(i)->Value.toInt(&ok);
      if (ok && value > 0 && (minimum_ == 0 || value < minimum_)) minimum_ = value;
    }
  }
  if (minimum_ == 0 || date < minimum_) return false;
  const int mark = marks_->ReadInt(QString::number(sender));
  return mark != 0 && date >= mark;
}
