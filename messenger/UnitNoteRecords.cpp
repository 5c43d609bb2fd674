/*
 * Writes the body of a note record and reads it back. Both functions walk the same layout in the
 * same order: a four-byte header with the kind in its last byte, the Id, then, unless the note is
 * deleted, the modification time, name, content type and content. A change of order in one has to
 * be made in the other.
 */
#include "messenger/UnitNoteRecords.h"

#include "connection/UnitOvantMsgStream.h"

namespace {

constexpr int kHeaderSize = 4;

// Reads the 32-bit value at position and moves past it; false when the body ends first.
bool ReadInt(const QByteArray &body, qsizetype &position, std::int32_t &value) {
  if (body.size() - position < 4) return false;
  value = ReadInt32At(body, position);
  position += 4;
  return true;
}

// A length-prefixed string that must lie wholly inside the body.
bool ReadString(const QByteArray &body, qsizetype &position, QByteArray &text) {
  std::int32_t length = 0;
  if (!ReadInt(body, position, length)) return false;
  // Tested before use because mid() takes a length of -1 as everything up to the end, and a
  // negative length would also move position backwards.
  if (length < 0 || length > body.size() - position) return false;
  text = body.mid(position, length);
  position += length;
  return true;
}

}  // namespace

QByteArray BuildNoteRecord(const TNoteRecord &record) {
  TOvantMsgStream stream;
  stream.WriteHeader(1, 1, 0, record.Kind);
  stream.WriteInt(record.Id);
  if (record.Kind != bkRecordDeleted) {
    stream.WriteInt(record.ModTime);
    stream.WriteString(record.Name);
    stream.WriteByte(record.ContentType);
    stream.WriteString(record.Content);
  }
  return stream.GetDataString();
}

TNoteRecordRead ReadNoteRecord(const QByteArray &body, TNoteRecord &record) {
  if (body.size() < kHeaderSize) return TNoteRecordRead::Ignored;
  if (static_cast<std::uint8_t>(body.at(0)) > 1) return TNoteRecordRead::Ignored;
  record.Kind = static_cast<std::uint8_t>(body.at(3));
  if (record.Kind != bkRecordAdded && record.Kind != bkRecordChanged &&
      record.Kind != bkRecordDeleted)
    return TNoteRecordRead::Ignored;
  qsizetype position = kHeaderSize;
  if (!ReadInt(body, position, record.Id)) return TNoteRecordRead::Malformed;
  if (record.Kind == bkRecordDeleted) return TNoteRecordRead::Record;
  // The name may end exactly where the body does, so the type byte needs its own test before at()
  // reads it. With both strings empty, a whole added record takes 4 + 4 + 4 + 4 + 1 + 4 = 21
  // bytes.
  if (!ReadInt(body, position, record.ModTime) || !ReadString(body, position, record.Name) ||
      position >= body.size())
    return TNoteRecordRead::Malformed;
  record.ContentType = static_cast<std::uint8_t>(body.at(position++));
  if (!ReadString(body, position, record.Content)) return TNoteRecordRead::Malformed;
  return TNoteRecordRead::Record;
}
