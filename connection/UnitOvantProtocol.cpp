// Encoding and bounded decoding of the message-server units.
#include "connection/UnitOvantProtocol.h"

#include <zlib.h>

#include <algorithm>

#include "connection/UnitConnectionExceptions.h"

namespace {

// Translates between the wire form of the message-server units and their structs, as little-endian
// 32-bit words. On receipt DecodeBodyLength splits the length word into size and compression flag,
// InflateBody expands a compressed body, and ParseRcvNembBody or ReadShortMsgRecords cuts out the
// messages. On sending PackCompressibleUnit does the reverse for long units. The fixed-record
// decoders do not check bounds, so their callers must have tested the size first.
struct CmdName {
  std::uint8_t cmd;
  const char *name;
};

// Used only to name bytes, so it also lists commands that have no constant in the header, such as
// 52 to 71.
const CmdName kCmdNames[] = {
    {0, "cmd0"},
    {1, "cmdOK"},
    {2, "cmdERR"},
    {3, "cmdEND"},
    {4, "cmdAnswer"},
    {5, "cmdNewSK"},
    {6, "cmdPublicKey"},
    {7, "cmdInvalidSK"},
    {8, "cmdHSK"},
    {10, "cmdGetInfoT"},
    {11, "cmdGetInfoN"},
    {12, "cmdPostInfo"},
    {13, "cmdChLifeTime"},
    {14, "cmdHTTP"},
    {20, "cmdGetMail"},
    {21, "cmdAddMail"},
    {22, "cmdAddMailBr"},
    {23, "cmdDelMail"},
    {24, "cmdGetMailT"},
    {25, "cmdGetMailN"},
    {28, "cmdGetPM"},
    {29, "cmdGetHistoryByTime"},
    {30, "cmdCNemb"},
    {31, "cmdSNemb"},
    {32, "cmdRNemb"},
    {33, "cmdFetchPM"},
    {34, "cmdSubscribePM"},
    {35, "cmdUnSubscribePM"},
    {36, "cmdGetHistoryN"},
    {37, "cmdDELHISTORY"},
    {38, "cmdSubscribers"},
    {39, "cmdREGPM"},
    {40, "cmdGetRight"},
    {41, "cmdGetAutoConf"},
    {42, "cmdForce"},
    {43, "cmdAdminMsg"},
    {44, "cmdAddFromServer"},
    {45, "cmdQUEUE"},
    {47, "cmdSubscribe2"},
    {48, "cmdSubscribe3"},
    {50, "cmdGetPM4"},
    {51, "cmdGetProtocol"},
    {52, "cmdSendDoc"},
    {53, "cmdResumeSendDoc"},
    {54, "cmdModifyDocStatus"},
    {55, "cmdModifyPackageStatus"},
    {56, "cmdNewDocID"},
    {58, "cmdCreatePackage"},
    {59, "cmdModifyRight"},
    {60, "cmdCreateNote"},
    {61, "cmdInitSign"},
    {62, "cmdSign"},
    {63, "cmdRefuseSign"},
    {66, "cmdDispatch"},
    {67, "cmdAddUser"},
    {68, "cmdChUser"},
    {69, "cmdDelUser"},
    {70, "cmdGetUser"},
    {71, "cmdChangeSidesCount"},
    {82, "cmdHello"},
};

// At this step the output reaches kMaxWireLength after 1024 full rounds.
constexpr qsizetype kInflateStep = 64 * 1024;

}  // namespace

QString GetCmdName(std::uint8_t cmd) {
  for (const CmdName &row : kCmdNames) {
    if (row.cmd == cmd) return QString::fromLatin1(row.name);
  }
  return QStringLiteral("UnknownCMD%1").arg(cmd);
}

void AppendInt32(QByteArray &out, std::int32_t value) {
  // Shifting an unsigned copy fixes the byte order whatever the host's is: 24 is written as 18 00
  // 00 00 in hex.
  const auto u = static_cast<std::uint32_t>(value);
  const char bytes[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                         static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
  out.append(bytes, 4);
}

std::int32_t ReadInt32At(const QByteArray &data, qsizetype offset) {
  // Read as unsigned char, because a signed char of 0xFF would extend into the higher bytes.
  const auto *p = reinterpret_cast<const unsigned char *>(data.constData() + offset);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) |
                                   (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}

std::int64_t CheckWireLength(std::int64_t length) {
  if (length < 0 || length > kMaxWireLength) throw TFormatException();
  return length;
}

QByteArray NembConfirmation::ToBytes() const {
  QByteArray out;
  out.reserve(kNembConfirmationSize);
  // The list order is the wire order and must match the offsets in FromBytes.
  for (std::int32_t v : {WordA, WordB, WordC, ErrorCode, ServerId, Number}) AppendInt32(out, v);
  return out;
}

NembConfirmation NembConfirmation::FromBytes(const QByteArray &bytes) {
  NembConfirmation c;
  c.WordA = ReadInt32At(bytes, 0);
  c.WordB = ReadInt32At(bytes, 4);
  c.WordC = ReadInt32At(bytes, 8);
  c.ErrorCode = ReadInt32At(bytes, 12);
  c.ServerId = ReadInt32At(bytes, 16);
  c.Number = ReadInt32At(bytes, 20);
  return c;
}

QByteArray SentNembHeader::ToBytes() const {
  QByteArray out;
  out.reserve(kSentNembHeaderSize);
  for (std::int32_t v : {Length, WordA, Option, Recipient, TypeWord, Reserved, Value}) {
    AppendInt32(out, v);
  }
  return out;
}

QByteArray RcvNembHeader::ToBytes() const {
  QByteArray out;
  out.reserve(kRcvNembHeaderSize);
  for (std::int32_t v : {ServerId, Number, Sender, TypeWord, Date, Value}) AppendInt32(out, v);
  return out;
}

// The offset lets one decoder serve a pushed body, where the header starts at 0, and a fetch
// record, where it follows the length word.
RcvNembHeader RcvNembHeader::FromBytes(const QByteArray &data, qsizetype offset) {
  RcvNembHeader h;
  h.ServerId = ReadInt32At(data, offset);
  h.Number = ReadInt32At(data, offset + 4);
  h.Sender = ReadInt32At(data, offset + 8);
  h.TypeWord = ReadInt32At(data, offset + 12);
  h.Date = ReadInt32At(data, offset + 16);
  h.Value = ReadInt32At(data, offset + 20);
  return h;
}

TBodyLength DecodeBodyLength(std::int32_t word) {
  const auto u = static_cast<std::uint32_t>(word);
  TBodyLength length;
  length.Compressed = (u & kBodyCompressedFlag) != 0;
  // The flag bit is masked off before the check, so the size cannot be negative here and only the
  // upper limit can fail. The word 0x80000010 gives Compressed and Size 16.
  length.Size = static_cast<std::int32_t>(CheckWireLength(u & ~kBodyCompressedFlag));
  return length;
}

bool InflateBody(const QByteArray &compressed, QByteArray &body) {
  body.clear();
  if (compressed.isEmpty()) return false;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  // zlib takes a non-const input pointer unless built otherwise, but inflate does not write
  // through it.
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
  zs.avail_in = static_cast<uInt>(compressed.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    // Growing in steps and checking the total keeps a small bomb from taking more
    // than the limit.
    if (body.size() >= kMaxWireLength) break;
    // The last step shrinks to what is left, so the body never grows past the limit.
    const qsizetype step = std::min<qsizetype>(kInflateStep, kMaxWireLength - body.size());
    const qsizetype before = body.size();
    body.resize(before + step);
    // Set anew each round, since resize may have moved the buffer.
    zs.next_out = reinterpret_cast<Bytef *>(body.data() + before);
    zs.avail_out = static_cast<uInt>(step);
    rc = inflate(&zs, Z_NO_FLUSH);
    // Cuts off the unused part of the step, so body.size() counts only real output in the next
    // limit check.
    body.resize(before + step - static_cast<qsizetype>(zs.avail_out));
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // truncated stream
    // Input is left, so the stall was not for lack of it; the next round offers new output space.
    if (rc == Z_BUF_ERROR) rc = Z_OK;
  }
  inflateEnd(&zs);
  // Also catches the exit at the limit, where rc is still Z_OK. A partial body is not handed out.
  if (rc != Z_STREAM_END) {
    body.clear();
    return false;
  }
  return true;
}

QByteArray DeflateBody(const QByteArray &plain) {
  // compressBound gives the worst-case size, so the output cannot run out of room; compress2 then
  // sets size to the real length.
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                reinterpret_cast<const Bytef *>(plain.constData()),
                static_cast<uLong>(plain.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    return QByteArray();
  }
  out.truncate(static_cast<qsizetype>(size));
  return out;
}

QByteArray PackCompressibleUnit(const QByteArray &unit) {
  // A unit of exactly 16384 bytes goes out plain, one of 16385 is deflated.
  if (unit.size() <= kCompressionThreshold) return unit;
  // The old length word is left out of the deflated data and replaced below: 5000 packed bytes get
  // the word 0x80001388, which DecodeBodyLength reads as compressed, size 5000. If deflating
  // fails, the unit goes out plain with its own length word.
  const QByteArray packed = DeflateBody(unit.mid(4));
  if (packed.isEmpty() || packed.size() > kMaxWireLength) return unit;
  QByteArray out;
  out.reserve(packed.size() + 4);
  AppendInt32(out, static_cast<std::int32_t>(static_cast<std::uint32_t>(packed.size()) |
                                             kBodyCompressedFlag));
  out.append(packed);
  return out;
}

bool ParseRcvNembBody(const QByteArray &body, RcvNembHeader &header, QByteArray &text) {
  // Exactly 24 bytes is a valid message with an empty text.
  if (body.size() < kRcvNembHeaderSize) return false;
  header = RcvNembHeader::FromBytes(body, 0);
  text = body.mid(kRcvNembHeaderSize);
  return true;
}

// Records read before a bad one stay in the vector, which is not cleared first. Empty data gives
// true and adds nothing.
bool ReadShortMsgRecords(const QByteArray &data, std::vector<ShortMsgRecord> &records) {
  qsizetype offset = 0;
  while (offset < data.size()) {
    if (data.size() - offset < 4) return false;
    const std::int64_t length = ReadInt32At(data, offset);
    // The lower bound keeps the text length from going negative; the upper one keeps the record
    // inside the data. A length of 30 means 6 bytes of text and moves the offset by 34.
    if (length < kRcvNembHeaderSize || length > data.size() - offset - 4) return false;
    ShortMsgRecord record;
    record.Header = RcvNembHeader::FromBytes(data, offset + 4);
    record.Text = data.mid(offset + 4 + kRcvNembHeaderSize, length - kRcvNembHeaderSize);
    records.push_back(std::move(record));
    offset += 4 + length;
  }
  return true;
}
