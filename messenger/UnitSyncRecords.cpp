/*
 * Converts comments and call-list changes between structs and message bytes. Both kinds of message
 * start with the same four-byte header, whose fourth byte must be bkRecordChanged, and end in a
 * length-prefixed text. A comment has five ids in between; a call-history text holds lines
 * separated by CR LF, each a small XML element. For calls, FormatCallHistoryLine and
 * BuildCallHistoryText write what ReadCallHistoryText and ParseCallHistoryLines read back, so each
 * pair must change together.
 */
#include "messenger/UnitSyncRecords.h"

#include "connection/UnitOvantMsgStream.h"
#include "core/UnitXMLParcer.h"

#include <QStringList>

namespace {

// 4 + 5 * 4 + 4 = 28, the offset at which the comment's text begins.
constexpr int kCommentHeaderSize = 28;  // body header, five ids, text length
constexpr int kTextHeaderSize = 8;  // body header and the length of the lines

// Fails on an empty text, trailing characters or a number beyond 32 bits. The value is then 0, so
// callers must heed the result.
bool ParseDecimal(const QString &text, std::int32_t &value) {
  bool ok = false;
  value = text.toInt(&ok, 10);
  return ok;
}

// The seven numbers and the number of an "add" line's data.
bool ParseAddData(const QString &data, TCallHistoryLine &line) {
  const QStringList parts = data.split(u':');
  // Eight parts are the least, though the last may be empty.
  if (parts.size() < 8) return false;
  // The order must match the placeholders %1 to %7 in FormatCallHistoryLine.
  std::int32_t *fields[] = {&line.Id,   &line.ElementId, &line.CatalogId, &line.Out,
                            &line.Status, &line.Date,    &line.Duration};
  for (int i = 0; i < 7; ++i) {
    if (!ParseDecimal(parts.at(i), *fields[i])) return false;
  }
  // A number holding a colon keeps it.
  line.Number = parts.mid(7).join(u':');
  return true;
}

}  // namespace

// The order of writing fixes the offsets ReadCommentRecord uses: ids at 4, 8, 12, 16 and 20, the
// text's length at 24.
QByteArray BuildCommentRecord(const TCommentRecord &record) {
  TOvantMsgStream stream;
  stream.WriteHeader(1, 1, 0, bkRecordChanged);
  stream.WriteInt(record.ElementId);
  stream.WriteInt(record.CatalogId);
  stream.WriteInt(record.SerId);
  stream.WriteInt(record.NumId);
  stream.WriteInt(record.SysId);
  stream.WriteString(record.Text);
  return stream.GetDataString();
}

std::optional<TCommentRecord> ReadCommentRecord(const QByteArray &text) {
  if (text.size() < kCommentHeaderSize) return std::nullopt;
  // Compared as unsigned: where char is signed, a first byte of 0xFF would be -1 and pass the test
  // for at most 1.
  if (static_cast<std::uint8_t>(text.at(0)) > 1 ||
      static_cast<std::uint8_t>(text.at(3)) != bkRecordChanged)
    return std::nullopt;
  TCommentRecord record;
  record.ElementId = ReadInt32At(text, 4);
  record.CatalogId = ReadInt32At(text, 8);
  record.SerId = ReadInt32At(text, 12);
  record.NumId = ReadInt32At(text, 16);
  record.SysId = ReadInt32At(text, 20);
  const std::int32_t length = ReadInt32At(text, 24);
  // A length beyond the text (or negative) is a record cut short.
  if (length < 0 || length > text.size() - kCommentHeaderSize) return std::nullopt;
  // Bytes after the stated length are ignored: a 40-byte text may state up to 12, and with 10 its
  // last two are dropped.
  record.Text = text.mid(kCommentHeaderSize, length);
  return record;
}

// A length of 0 is valid and gives an empty array, not nullopt; callers must test for a value, not
// for content.
std::optional<QByteArray> ReadCallHistoryText(const QByteArray &text) {
  if (text.size() < kTextHeaderSize) return std::nullopt;
  if (static_cast<std::uint8_t>(text.at(0)) > 1 ||
      static_cast<std::uint8_t>(text.at(3)) != bkRecordChanged)
    return std::nullopt;
  const std::int32_t length = ReadInt32At(text, 4);
  if (length < 0 || length > text.size() - kTextHeaderSize) return std::nullopt;
  return text.mid(kTextHeaderSize, length);
}

std::vector<TCallHistoryLine> ParseCallHistoryLines(const QString &lines) {
  std::vector<TCallHistoryLine> result;
  // Line by line, so that a long message costs its length and no more.
  for (const QString &text : lines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    const TXmlParce tag(text);
    TCallHistoryLine line;
    const QString name = tag.TagName();
    if (name == u"add") {
      line.Kind = TCallHistoryLine::kAdd;
      // A malformed line is skipped by itself; the lines around it still count.
      if (!ParseAddData(tag.GetAttr(QStringLiteral("data")), line)) continue;
    } else if (name == u"del" || name == u"clearall") {
      line.Kind = name == u"del" ? TCallHistoryLine::kDel : TCallHistoryLine::kClearAll;
      if (!ParseDecimal(tag.GetAttr(QStringLiteral("id")), line.Id)) continue;
    } else {
      continue;
    }
    result.push_back(line);
  }
  return result;
}

// The number is filled in last, so a "%1" inside it is not taken for a placeholder by a later arg.
QString FormatCallHistoryLine(const TCallHistoryLine &line) {
  switch (line.Kind) {
    case TCallHistoryLine::kAdd:
      return QStringLiteral("<add data=\"%1:%2:%3:%4:%5:%6:%7:%8\" />")
          .arg(line.Id)
          .arg(line.ElementId)
          .arg(line.CatalogId)
          .arg(line.Out)
          .arg(line.Status)
          .arg(line.Date)
          .arg(line.Duration)
          .arg(line.Number);
    case TCallHistoryLine::kDel:
      return QStringLiteral("<del id=\"%1\" />").arg(line.Id);
    case TCallHistoryLine::kClearAll:
      return QStringLiteral("<clearall id=\"%1\" />").arg(line.Id);
  }
  return {};
}

// Expects the lines already in 1251, since the receiving side decodes them as such.
QByteArray BuildCallHistoryText(const QByteArray &lines) {
  TOvantMsgStream stream;
  stream.WriteHeader(1, 1, 0, bkRecordChanged);
  stream.WriteString(lines);
  return stream.GetDataString();
}

