// The texts of the two record streams that keep the user's own data in step between his
// installations: one comment per message, and the call list's additions and deletions.
// The readers refuse what is not a whole record and read nothing beyond the text.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "connection/UnitOvantProtocol.h"

inline constexpr std::int32_t rtComments = MakeMsgType(62, mbRecord);     // 15876
inline constexpr std::int32_t rtCallHistory = MakeMsgType(63, mbRecord);  // 16132
inline constexpr std::int32_t kSysIdForumReadMarks = MakeMsgType(50, mbRecord);  // 12804

// One comment message text: the body header, the row's ids and the text in 1251.
struct TCommentRecord {
  std::int32_t ElementId = 0;
  std::int32_t CatalogId = 0;
  std::int32_t SerId = 0;
  std::int32_t NumId = 0;
  std::int32_t SysId = 0;
  QByteArray Text;
};
QByteArray BuildCommentRecord(const TCommentRecord &record);
// None when the text is not a whole comment record; nothing beyond the text is read.
std::optional<TCommentRecord> ReadCommentRecord(const QByteArray &text);

// SC_SYNCSTATE of a call row.
inline constexpr std::int32_t kCallInStep = 0;
inline constexpr std::int32_t kCallAdded = 1;
inline constexpr std::int32_t kCallDeleted = 2;
inline constexpr std::int32_t kCallCleared = 3;

// One line of a call-history message.
struct TCallHistoryLine {
  enum TKind { kAdd, kDel, kClearAll } Kind = kAdd;
  std::int32_t Id = 0;  // SC_ID; for "clearall" every call up to it
  std::int32_t ElementId = 0, CatalogId = 0, Out = 0, Status = 0, Date = 0, Duration = 0;
  QString Number;
};

// The header and the length-bounded lines of a message text; none when it is not one.
std::optional<QByteArray> ReadCallHistoryText(const QByteArray &text);
// The lines a message carries; unknown elements and "add" lines whose numbers are not
// decimal integers are left out.
std::vector<TCallHistoryLine> ParseCallHistoryLines(const QString &lines);
QString FormatCallHistoryLine(const TCallHistoryLine &line);
QByteArray BuildCallHistoryText(const QByteArray &lines);
