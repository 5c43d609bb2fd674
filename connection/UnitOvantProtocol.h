// NembConfirmation, SentNembHeader, RcvNembHeader, ShortMsgRecord and TBodyLength, what
// travels on a message-server connection: command bytes and their log names, the fixed
// records, the length word with its compression flag, and the readers of received
// bodies. Every length taken from the wire is bounded here, in one place.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

// Command bytes.
inline constexpr std::uint8_t cmd0 = 0;
inline constexpr std::uint8_t cmdOK = 1;
inline constexpr std::uint8_t cmdERR = 2;
inline constexpr std::uint8_t cmdEND = 3;
inline constexpr std::uint8_t cmdAnswer = 4;
inline constexpr std::uint8_t cmdNewSK = 5;
inline constexpr std::uint8_t cmdPublicKey = 6;
inline constexpr std::uint8_t cmdInvalidSK = 7;
inline constexpr std::uint8_t cmdHSK = 8;
inline constexpr std::uint8_t cmdGetInfoT = 10;
inline constexpr std::uint8_t cmdGetInfoN = 11;
inline constexpr std::uint8_t cmdPostInfo = 12;
inline constexpr std::uint8_t cmdChLifeTime = 13;
inline constexpr std::uint8_t cmdHTTP = 14;
inline constexpr std::uint8_t cmdGetMail = 20;
inline constexpr std::uint8_t cmdAddMail = 21;
inline constexpr std::uint8_t cmdAddMailBr = 22;
inline constexpr std::uint8_t cmdDelMail = 23;
inline constexpr std::uint8_t cmdGetMailT = 24;
inline constexpr std::uint8_t cmdGetMailN = 25;
inline constexpr std::uint8_t cmdGetPM = 28;
inline constexpr std::uint8_t cmdGetHistoryByTime = 29;
inline constexpr std::uint8_t cmdCNemb = 30;
inline constexpr std::uint8_t cmdSNemb = 31;
inline constexpr std::uint8_t cmdRNemb = 32;
inline constexpr std::uint8_t cmdFetchPM = 33;
inline constexpr std::uint8_t cmdSubscribePM = 34;
inline constexpr std::uint8_t cmdUnSubscribePM = 35;
inline constexpr std::uint8_t cmdGetHistoryN = 36;
inline constexpr std::uint8_t cmdDELHISTORY = 37;
inline constexpr std::uint8_t cmdSubscribers = 38;
inline constexpr std::uint8_t cmdREGPM = 39;
inline constexpr std::uint8_t cmdGetRight = 40;
inline constexpr std::uint8_t cmdGetAutoConf = 41;
inline constexpr std::uint8_t cmdForce = 42;
inline constexpr std::uint8_t cmdAdminMsg = 43;
inline constexpr std::uint8_t cmdAddFromServer = 44;
inline constexpr std::uint8_t cmdQUEUE = 45;
inline constexpr std::uint8_t cmdSubscribe2 = 47;
inline constexpr std::uint8_t cmdSubscribe3 = 48;
inline constexpr std::uint8_t cmdGetPM4 = 50;
inline constexpr std::uint8_t cmdGetProtocol = 51;
inline constexpr std::uint8_t cmdHello = 82;

// The name the log prints; "UnknownCMD" + the decimal value for a byte without one.
QString GetCmdName(std::uint8_t cmd);

// Message type word: the type above the base type in the low byte.
inline constexpr std::uint8_t mbError = 0;
inline constexpr std::uint8_t mbStatus = 1;
inline constexpr std::uint8_t mbLiveMessage = 2;
inline constexpr std::uint8_t mbStoredObject = 3;
inline constexpr std::uint8_t mbRecord = 4;
inline constexpr std::uint8_t mbRights = 5;
inline constexpr std::uint8_t mbBoard = 8;
inline constexpr std::uint8_t mbTalk = 10;

constexpr std::int32_t MakeMsgType(std::int32_t type, std::uint8_t base) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(type) << 8) | base);
}
constexpr std::uint8_t GetMsgBaseType(std::int32_t word) {
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(word) & 0xFFu);
}
constexpr std::int32_t GetMsgType(std::int32_t word) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(word) >> 8);
}

// Wire limits. No Part asks for a body above kMaxWireLength; anything longer is a
// format error before a byte of it is allocated.
inline constexpr std::int64_t kMaxWireLength = 64 * 1024 * 1024;
inline constexpr int kCompressionThreshold = 16384;
inline constexpr std::uint32_t kBodyCompressedFlag = 0x80000000u;
inline constexpr int kRcvNembHeaderSize = 24;
inline constexpr int kSentNembHeaderSize = 28;
inline constexpr int kNembConfirmationSize = 24;

void AppendInt32(QByteArray &out, std::int32_t value);
// Caller guarantees four bytes at offset.
std::int32_t ReadInt32At(const QByteArray &data, qsizetype offset);
// Throws TFormatException unless 0 <= length <= kMaxWireLength.
std::int64_t CheckWireLength(std::int64_t length);

// The body of cmdCNemb in both directions.
struct NembConfirmation {
  std::int32_t WordA = 0;
  std::int32_t WordB = 0;
  std::int32_t WordC = 0;  // the server's date for a cmdSNemb reply, else the type word
  std::int32_t ErrorCode = 0;
  std::int32_t ServerId = 0;
  std::int32_t Number = 0;

  QByteArray ToBytes() const;
  static NembConfirmation FromBytes(const QByteArray &bytes);  // needs 24 bytes
};

// The start of the cmdSNemb body; Length is the length word (text length + 24).
struct SentNembHeader {
  std::int32_t Length = 0;
  std::int32_t WordA = 0;
  std::int32_t Option = 0;
  std::int32_t Recipient = 0;
  std::int32_t TypeWord = 0;
  std::int32_t Reserved = 0;
  std::int32_t Value = 0;

  QByteArray ToBytes() const;
};

// The start of a pushed message's body and of every fetch record.
struct RcvNembHeader {
  std::int32_t ServerId = 0;
  std::int32_t Number = 0;
  std::int32_t Sender = 0;
  std::int32_t TypeWord = 0;
  std::int32_t Date = 0;
  std::int32_t Value = 0;

  QByteArray ToBytes() const;
  static RcvNembHeader FromBytes(const QByteArray &data, qsizetype offset);  // needs 24
};

struct ShortMsgRecord {
  RcvNembHeader Header;
  QByteArray Text;
};

// The length word in front of a variable body.
struct TBodyLength {
  bool Compressed = false;
  std::int32_t Size = 0;  // bytes that follow on the wire
};
// Throws TFormatException when the size is beyond the limit.
TBodyLength DecodeBodyLength(std::int32_t word);

// A zlib stream inflated to at most kMaxWireLength bytes; false when it is not a
// complete stream or would grow beyond the limit.
bool InflateBody(const QByteArray &compressed, QByteArray &body);
// Deflate at the default level; empty when it fails.
QByteArray DeflateBody(const QByteArray &plain);

// The unit after the command byte of a compressible body (length word first), as it
// goes on the wire: deflated only when longer than kCompressionThreshold.
QByteArray PackCompressibleUnit(const QByteArray &unit);

// A pushed message's body split into header and text; false when shorter than the
// header.
bool ParseRcvNembBody(const QByteArray &body, RcvNembHeader &header, QByteArray &text);

// Walks a fetch reply (a run of length-prefixed records) and appends each record in
// order. Stops at a record whose length is below the header size or runs past the
// end; returns false then, true when the whole buffer was consumed.
bool ReadShortMsgRecords(const QByteArray &data, std::vector<ShortMsgRecord> &records);
