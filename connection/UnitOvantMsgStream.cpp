// The body writer and the bounded readers.
#include "connection/UnitOvantMsgStream.h"

#include "core/base/Exception.h"
#include "connection/UnitOvantErrors.h"
#include "core/base/UnitStrUtils.h"

// Builds message bodies by appending to one growing buffer and reads received ones through a
// cursor the caller holds. The readers test the remaining bytes before they touch the body and
// move the cursor only past what they have read. FromWord splits the word BufReadHeader returns:
// 0x17000101 gives format 1, flag 1, subkind 0 and kind 23, bkNotice.
MsgBodyHeader MsgBodyHeader::FromWord(std::uint32_t word) {
  return {static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>((word >> 8) & 0xFF),
          static_cast<std::uint8_t>((word >> 16) & 0xFF),
          static_cast<std::uint8_t>((word >> 24) & 0xFF)};
}

// The zero reference BufReadMsgRef returns for a short tail fails this test, which is how absence
// is recognised.
bool IsMsgRefValid(const MsgRef &ref) {
  return (ref.Kind == 2 || ref.Kind == 3) && ref.ServerId != 0 && ref.Number != 0;
}

void TOvantMsgStream::WriteByte(std::uint8_t b) {
  data_.append(static_cast<char>(b));
}

void TOvantMsgStream::WriteInt(std::int32_t i) {
  AppendInt32(data_, i);
}

void TOvantMsgStream::WriteCardinal(std::uint32_t u) {
  AppendInt32(data_, static_cast<std::int32_t>(u));
}

void TOvantMsgStream::WriteString(const QByteArray &text) {
  WriteInt(static_cast<std::int32_t>(text.size()));
  data_ += text;
}

void TOvantMsgStream::WriteHeader(std::uint8_t format, std::uint8_t flag, std::uint8_t subKind,
                                  std::uint8_t kind) {
  WriteByte(format);
  WriteByte(flag);
  WriteByte(subKind);
  WriteByte(kind);
}

void WriteMsgRef(TOvantMsgStream &stream, const std::optional<MsgRef> &ref) {
  if (!ref) return;
  // One byte and two words make the kMsgRefSize bytes that BufReadMsgRef reads back in the same
  // order.
  stream.WriteByte(ref->Kind);
  stream.WriteInt(ref->ServerId);
  stream.WriteInt(ref->Number);
}

namespace {

std::int64_t Remaining(const QByteArray &body, std::int64_t cursor) {
  // -1 makes Require fail even for a zero-byte read, while a cursor exactly at the end is valid
  // and leaves 0.
  if (cursor < 0 || cursor > body.size()) return -1;
  return body.size() - cursor;
}

void Require(const QByteArray &body, std::int64_t cursor, std::int64_t n) {
  if (Remaining(body, cursor) < n) throw Exception(GetClientErrorText(kUserErrFormat));
}

}  // namespace

std::uint8_t BufReadByte(const QByteArray &body, std::int64_t &cursor) {
  Require(body, cursor, 1);
  return static_cast<std::uint8_t>(body.at(static_cast<qsizetype>(cursor++)));
}

std::int32_t BufReadInt(const QByteArray &body, std::int64_t &cursor) {
  Require(body, cursor, 4);
  const std::int32_t value = ReadInt32At(body, cursor);
  cursor += 4;
  return value;
}

std::uint32_t BufReadCardinal(const QByteArray &body, std::int64_t &cursor) {
  return static_cast<std::uint32_t>(BufReadInt(body, cursor));
}

std::uint32_t BufReadHeader(const QByteArray &body, std::int64_t &cursor) {
  return BufReadCardinal(body, cursor);
}

ShortMsgHeader BufReadShortMsgHeader(const QByteArray &body, std::int64_t &cursor) {
  // One check covers the whole record, because ReadInt32At and FromBytes do not check bounds
  // themselves.
  Require(body, cursor, kShortMsgHeaderSize);
  ShortMsgHeader h;
  h.Length = ReadInt32At(body, cursor);
  h.Msg = RcvNembHeader::FromBytes(body, cursor + 4);
  cursor += kShortMsgHeaderSize;
  return h;
}

QByteArray BufReadString(const QByteArray &body, std::int64_t &cursor) {
  // Works on a copy: if the text is refused after its length was read, the caller's cursor still
  // stands before the length.
  std::int64_t at = cursor;
  const std::int32_t length = BufReadInt(body, at);
  QByteArray text;
  ReadBufferString(body, at, text, Remaining(body, at), length);
  cursor = at;
  return text;
}

MsgRef BufReadMsgRef(const QByteArray &body, std::int64_t &cursor) {
  if (Remaining(body, cursor) < kMsgRefSize) return {};
  MsgRef ref;
  ref.Kind = BufReadByte(body, cursor);
  ref.ServerId = BufReadInt(body, cursor);
  ref.Number = BufReadInt(body, cursor);
  return ref;
}
