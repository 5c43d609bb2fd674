// The bodies the forums send and receive: a notice (new, important, a renewal or an edit of
// another), the deletion of a notice, and the read-marks record the user's installations
// exchange. The readers take received bytes: every count and length is bounded by what is
// there before it is used, and a body they cannot read is refused whole.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "connection/UnitOvantMsgStream.h"

// The read marks travel as records addressed to the user himself.
inline constexpr std::int32_t rtBoardReadMarks = MakeMsgType(50, mbRecord);  // 12804
// The forums catalog the notice body names.
inline constexpr std::int32_t kForumsCatalogId = 9;
// What a stored subject and body may hold; longer received text is cut there.
inline constexpr int kNoticeSubjectMax = 255;
inline constexpr int kNoticeBodyMax = 64 * 1024;
// One read-marks pair: one byte of the server id, four of the number.
inline constexpr int kReadMarkItemSize = 5;

struct TNoticeBody {
  std::uint8_t Kind = bkNotice;  // bkNotice or bkImportantNotice
  std::int32_t ForumId = 0;
  std::int32_t RootServerId = 0;
  std::int32_t RootNumber = 0;
  std::int32_t ParentServerId = 0;
  std::int32_t ParentNumber = 0;
  QByteArray Subject;  // code page 1251, as on the wire
  QByteArray Body;     // BBCode, code page 1251
  MsgRef Ref;          // kind 0: none

  bool Important() const { return Kind == bkImportantNotice; }
};

struct TNoticePoint {
  std::int32_t ServerId = 0;
  std::int32_t Number = 0;
  bool operator==(const TNoticePoint &) const = default;
};

// What a received body is: a notice, a deletion, or anything else (ignored).
struct TForumItem {
  enum TKind { kOther, kNotice, kDeletion } Kind = kOther;
  TNoticeBody Notice;      // kNotice
  TNoticePoint Deleted;    // kDeletion
};

// Raises Exception for a body that ends inside a field it announces.
TForumItem ReadForumItem(const QByteArray &body);

QByteArray BuildNoticeBody(const TNoticeBody &notice);
QByteArray BuildNoticeDeletionBody(std::int32_t serverId, std::int32_t number);

// A read-marks record: the marks it carries, and whether it was one at all (a record of
// another kind or format carries none). A trailing item cut short is not taken; Truncated
// says so.
struct TReadMarks {
  bool IsReadMarks = false;
  bool Truncated = false;
  std::vector<TNoticePoint> Marks;  // server ids of one byte, as the format carries them
};
TReadMarks ReadReadMarks(const QByteArray &body);
QByteArray BuildReadMarksBody(const std::vector<TNoticePoint> &marks);

// Subject and body as stored: a blank subject becomes empty; a body that repeats the
// subject in front loses it and the line break after it.
void NormalizeNoticeText(QString &subject, QString &body);
