#include "forums/UnitForumRecords.h"

#include "core/base/Exception.h"

namespace {

// Received text beyond what a row keeps is cut, not refused: the notice stays readable.
QByteArray Bounded(QByteArray text, int limit) {
  if (text.size() > limit) text.truncate(limit);
  return text;
}

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

QString TrimLeadingBlanks(const QString &text) {
  qsizetype i = 0;
  while (i < text.size() && IsBlank(text.at(i))) ++i;
  return text.mid(i);
}

}  // namespace

TForumItem ReadForumItem(const QByteArray &body) {
  TForumItem item;
  std::int64_t cursor = 0;
  const MsgBodyHeader header = MsgBodyHeader::FromWord(BufReadHeader(body, cursor));
  switch (header.Kind) {
    case bkNotice:
    case bkImportantNotice: {
      TNoticeBody &notice = item.Notice;
      notice.Kind = header.Kind;
      BufReadInt(body, cursor);
      BufReadInt(body, cursor);
      notice.ForumId = BufReadInt(body, cursor);
      BufReadInt(body, cursor);  // the forums catalog
      notice.RootServerId = std::int32_t(BufReadCardinal(body, cursor));
      notice.RootNumber = std::int32_t(BufReadCardinal(body, cursor));
      notice.ParentServerId = std::int32_t(BufReadCardinal(body, cursor));
      notice.ParentNumber = std::int32_t(BufReadCardinal(body, cursor));
      notice.Subject = Bounded(BufReadString(body, cursor), kNoticeSubjectMax);
      notice.Body = Bounded(BufReadString(body, cursor), kNoticeBodyMax);
      notice.Ref = BufReadMsgRef(body, cursor);
      item.Kind = TForumItem::kNotice;
      break;
    }
    case bkDelete:
      BufReadInt(body, cursor);  // the header of the notice kind
      item.Deleted.ServerId = std::int32_t(BufReadCardinal(body, cursor));
      item.Deleted.Number = std::int32_t(BufReadCardinal(body, cursor));
      item.Kind = TForumItem::kDeletion;
      break;
    default:
      break;
  }
  return item;
}

QByteArray BuildNoticeBody(const TNoticeBody &notice) {
  TOvantMsgStream stream;
  stream.WriteHeader(1, 1, 0, notice.Important() ? bkImportantNotice : bkNotice);
  stream.WriteInt(0);
  stream.WriteInt(0);
  stream.WriteInt(notice.ForumId);
  stream.WriteInt(kForumsCatalogId);
  stream.WriteInt(notice.RootServerId);
  stream.WriteInt(notice.RootNumber);
  stream.WriteInt(notice.ParentServerId);
  stream.WriteInt(notice.ParentNumber);
  stream.WriteString(notice.Subject);
  stream.WriteString(notice.Body);
  if (IsMsgRefValid(notice.Ref)) WriteMsgRef(stream, notice.Ref);
  return stream.GetDataString();
}

QByteArray BuildNoticeDeletionBody(std::int32_t serverId, std::int32_t number) {
  TOvantMsgStream stream;
  stream.WriteHeader(1, 1, 0, bkDelete);
  stream.WriteHeader(1, 1, 0, bkNotice);
  stream.WriteInt(serverId);
  stream.WriteInt(number);
  return stream.GetDataString();
}

TReadMarks ReadReadMarks(const QByteArray &body) {
  TReadMarks marks;
  if (body.size() < 5) return marks;
  const MsgBodyHeader header = MsgBodyHeader::FromWord(ReadInt32At(body, 0));
  if (header.Format >= 2 || header.Kind != bkReadMarks) return marks;
  marks.IsReadMarks = true;
  // The item size is the format's one count: items longer than a pair carry more that
  // this reader skips; shorter ones carry no pair.
  const int itemSize = static_cast<std::uint8_t>(body.at(4));
  if (itemSize < kReadMarkItemSize) return marks;
  qsizetype at = 5;
  marks.Marks.reserve(std::size_t((body.size() - at) / itemSize));
  for (; at + itemSize <= body.size(); at += itemSize)
    marks.Marks.push_back(
        {std::int32_t(static_cast<std::uint8_t>(body.at(at))), ReadInt32At(body, at + 1)});
  marks.Truncated = at < body.size();
  return marks;
}

QByteArray BuildReadMarksBody(const std::vector<TNoticePoint> &marks) {
  TOvantMsgStream stream;
  stream.WriteHeader(1, 1, 0, bkReadMarks);
  stream.WriteByte(kReadMarkItemSize);
  for (const TNoticePoint &mark : marks) {
    // The format keeps one byte of the server id.
    stream.WriteByte(static_cast<std::uint8_t>(mark.ServerId & 0xFF));
    stream.WriteInt(mark.Number);
  }
  return stream.GetDataString();
}

void NormalizeNoticeText(QString &subject, QString &body) {
  if (!subject.isEmpty() && TrimLeadingBlanks(subject).isEmpty()) {
    subject.clear();
    return;
  }
  subject = TrimLeadingBlanks(subject);
  body = TrimLeadingBlanks(body);
  if (subject.isEmpty() || !body.startsWith(subject)) return;
  // The subject repeated as the body's first words goes; a subject that only begins a
  // longer word of the body ("класс" of "класса") leaves the body whole.
  if (body.size() > subject.size() && subject.back().isLetterOrNumber() &&
      body.at(subject.size()).isLetterOrNumber())
    return;
  body = TrimLeadingBlanks(body.mid(subject.size()));
  if (body.startsWith(QLatin1String("\r\n"))) body = body.mid(2);
  body = TrimLeadingBlanks(body);
}
