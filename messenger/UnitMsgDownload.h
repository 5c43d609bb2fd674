// The wire side of the message history: the deletion notice that lists deleted messages,
// the records of a history download as the connection thread reads them (no database
// work there: the records go to the GUI thread, which writes them), and the rule by which
// a downloaded message counts as unread.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "connection/UnitOvantProtocol.h"

class TIdJob;
class TSyncTags;

// MsgTypeWord of instant messages and of deletion notices.
inline constexpr std::int32_t rtChatMessage = 4;
inline constexpr std::int32_t rtDeletedHistory = 15364;

struct TMsgKey {
  std::int32_t ServerId = 0;
  std::int32_t Number = 0;
  bool operator==(const TMsgKey &) const = default;
};

// Header bytes 1, 1, 0, bkDelete, the byte length of the list, the pairs.
QByteArray BuildDeletionNotice(const std::vector<TMsgKey> &keys);
// The listed pairs; false (nothing listed) for a text that is no deletion notice. Pairs
// beyond the announced length or the text are not read.
bool ReadDeletionNotice(const QByteArray &text, std::vector<TMsgKey> &keys);

// The records of one finished download in the order received. Stopped: the thread was
// told to end while reading; what was read is still applied, but nobody is told.
struct TMsgDownload {
  std::vector<ShortMsgRecord> Records;
  bool Stopped = false;
};

// Reads the records of every child of the group that is a fetch, ended without error
// and received data. Only instant messages and deletion notices are kept.
TMsgDownload ReadDownloadedHistory(TIdJob &group, const std::function<bool()> &stopping);

// The unread rule of downloaded messages, from the unread marks of the user's other
// installations: contact id -> the date of his oldest message unread there.
class TUnreadRule {
 public:
  explicit TUnreadRule(const TSyncTags *marks) : marks_(marks) {}
  // A message of the sender with the date stays unread when another installation had it
  // (or an older message of the sender) unread.
  bool IsUnread(std::int32_t sender, std::int32_t date);

 private:
  const TSyncTags *marks_;  // not owned; none: nothing is unread
  bool minimumKnown_ = false;
  std::int32_t minimum_ = 0;  // 0: no mark at all
};
