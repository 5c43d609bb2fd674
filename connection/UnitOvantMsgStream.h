// Composed message bodies: the writer that builds them, the 4-byte header they start
// with, the 9-byte reference to another message, and the readers of received bodies.
// Every reader checks the bytes that remain first: nothing outside the body is read.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

#include "connection/UnitOvantProtocol.h"

// Body kinds, the last byte of MsgBodyHeader.
inline constexpr std::uint8_t bkNotice = 23;
inline constexpr std::uint8_t bkDelete = 24;
inline constexpr std::uint8_t bkImportantNotice = 26;
inline constexpr std::uint8_t bkReadMarks = 27;
inline constexpr std::uint8_t bkWebIdRequest = 56;
inline constexpr std::uint8_t bkRecordAdded = 122;
inline constexpr std::uint8_t bkRecordChanged = 123;
inline constexpr std::uint8_t bkRecordDeleted = 124;

// The four header bytes in wire order.
struct MsgBodyHeader {
  std::uint8_t Format = 1;  // 2 for the trading terminal's requests
  std::uint8_t Flag = 1;
  std::uint8_t SubKind = 0;
  std::uint8_t Kind = 0;

  // The header as BufReadHeader returns it: format in the low byte, kind in the high.
  static MsgBodyHeader FromWord(std::uint32_t word);
};

struct MsgRef {
  std::uint8_t Kind = 0;  // 2 renews the named message, 3 edits it
  std::int32_t ServerId = 0;
  std::int32_t Number = 0;
};
inline constexpr int kMsgRefSize = 9;

bool IsMsgRefValid(const MsgRef &ref);

class TOvantMsgStream {
 public:
  void WriteByte(std::uint8_t b);
  void WriteInt(std::int32_t i);
  void WriteCardinal(std::uint32_t u);
  // int32 byte length, then the bytes unchanged, no terminator.
  void WriteString(const QByteArray &text);
  void WriteHeader(std::uint8_t format, std::uint8_t flag, std::uint8_t subKind, std::uint8_t kind);
  void WriteBuffer(const QByteArray &bytes) { data_ += bytes; }

  const QByteArray &GetDataString() const { return data_; }
  qsizetype Size() const { return data_.size(); }

 private:
  QByteArray data_;
};

// Nothing is written for an absent reference.
void WriteMsgRef(TOvantMsgStream &stream, const std::optional<MsgRef> &ref);

// The record header of a fetch result as the stored-object fetches walk it: the
// record's length word and the six received-header words.
struct ShortMsgHeader {
  std::int32_t Length = 0;
  RcvNembHeader Msg;
};
inline constexpr int kShortMsgHeaderSize = 28;

// Readers at a cursor counted from the start of the body. Each throws Exception
// ("Неверный формат команды") when the body ends before the value and then leaves the
// cursor where it was.
std::uint8_t BufReadByte(const QByteArray &body, std::int64_t &cursor);
std::int32_t BufReadInt(const QByteArray &body, std::int64_t &cursor);
std::uint32_t BufReadCardinal(const QByteArray &body, std::int64_t &cursor);
std::uint32_t BufReadHeader(const QByteArray &body, std::int64_t &cursor);
ShortMsgHeader BufReadShortMsgHeader(const QByteArray &body, std::int64_t &cursor);
// An int32 length and that many bytes, UTF-8 with a byte-order mark turned into 1251;
// "Длина строки превышает максимальное значение" when longer than what remains.
QByteArray BufReadString(const QByteArray &body, std::int64_t &cursor);
// A reference when at least kMsgRefSize bytes remain, else a zero reference (cursor kept).
MsgRef BufReadMsgRef(const QByteArray &body, std::int64_t &cursor);
