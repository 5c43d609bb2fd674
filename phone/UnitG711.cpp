#include "phone/UnitG711.h"

#include <array>
#include <bit>

namespace {

constexpr int kUlawBias = 0x84;
constexpr int kUlawClip = 32635;  // the largest magnitude that stays below 2^15 with the bias

constexpr std::int16_t UlawDecodeOne(std::uint8_t code) {
  const int u = static_cast<std::uint8_t>(~code);
  const int segment = (u >> 4) & 0x07;
  const int magnitude = ((((u & 0x0F) << 3) + kUlawBias) << segment) - kUlawBias;
  // Both zeros, 0xFF and 0x7F, decode to 0.
  return static_cast<std::int16_t>((u & 0x80) != 0 ? -magnitude : magnitude);
}

constexpr std::int16_t AlawDecodeOne(std::uint8_t code) {
  const int a = code ^ 0x55;
  const int segment = (a >> 4) & 0x07;
  int magnitude = ((a & 0x0F) << 4) + 8;  // the middle of the step
  if (segment != 0) magnitude = (magnitude + 0x100) << (segment - 1);
  return static_cast<std::int16_t>((a & 0x80) != 0 ? magnitude : -magnitude);
}

template <std::int16_t (*Decode)(std::uint8_t)>
constexpr std::array<std::int16_t, 256> DecodeTable() {
  std::array<std::int16_t, 256> table{};
  for (int code = 0; code < 256; ++code) table[code] = Decode(static_cast<std::uint8_t>(code));
  return table;
}

constexpr auto kUlawTable = DecodeTable<&UlawDecodeOne>();
constexpr auto kAlawTable = DecodeTable<&AlawDecodeOne>();

// Encoding is a lookup as well: a code's segment and step depend only on the bits from
// bit 3 up (of the biased µ-law magnitude, of the A-law sample), so 4096 entries of each
// law hold every code before its sign mask.
// The biased µ-law magnitude, 132..32767: the segment is its top bit above bit 7.
constexpr std::uint8_t UlawCodeOfBiased(int biased) {
  const int segment = std::bit_width(static_cast<unsigned>(biased)) - 8;
  return static_cast<std::uint8_t>((segment << 4) | ((biased >> (segment + 3)) & 0x0F));
}

// The 13-bit A-law magnitude, 0..4095.
constexpr std::uint8_t AlawCodeOf(int magnitude) {
  const int segment =
      magnitude < 32 ? 0 : std::bit_width(static_cast<unsigned>(magnitude)) - 5;
  const int shift = segment < 2 ? 1 : segment;
  return static_cast<std::uint8_t>((segment << 4) | ((magnitude >> shift) & 0x0F));
}

constexpr std::array<std::uint8_t, 4096> UlawEncodeTable() {
  std::array<std::uint8_t, 4096> table{};
  // Below index 16 no biased magnitude falls.
  for (int i = 16; i < 4096; ++i) table[std::size_t(i)] = UlawCodeOfBiased(i << 3);
  return table;
}

constexpr std::array<std::uint8_t, 4096> AlawEncodeTable() {
  std::array<std::uint8_t, 4096> table{};
  for (int i = 0; i < 4096; ++i) table[std::size_t(i)] = AlawCodeOf(i);
  return table;
}

constexpr auto kUlawEncodeTable = UlawEncodeTable();
constexpr auto kAlawEncodeTable = AlawEncodeTable();

// µ-law is mid-tread: x and -x mirror each other around the zero level.
std::uint8_t UlawEncodeOne(std::int16_t sample) {
  int magnitude = sample;
  std::uint8_t mask = 0xFF;
  if (magnitude < 0) {
    magnitude = -magnitude;
    mask = 0x7F;
  }
  if (magnitude > kUlawClip) magnitude = kUlawClip;
  return kUlawEncodeTable[std::size_t((magnitude + kUlawBias) >> 3)] ^ mask;
}

// A-law is mid-riser: x and -1-x mirror each other around the half step below zero.
std::uint8_t AlawEncodeOne(std::int16_t sample) {
  int magnitude = sample >> 3;  // the 13 bits the law codes
  std::uint8_t mask = 0xD5;
  if (magnitude < 0) {
    magnitude = -magnitude - 1;
    mask = 0x55;
  }
  return kAlawEncodeTable[std::size_t(magnitude)] ^ mask;
}

}  // namespace

// The public conversions are the unit's own, which its frame loops inline: a call to an
// exported function from a position-independent library is not inlined.
std::uint8_t LinearToUlaw(std::int16_t sample) { return UlawEncodeOne(sample); }

std::uint8_t LinearToAlaw(std::int16_t sample) { return AlawEncodeOne(sample); }

std::int16_t UlawToLinear(std::uint8_t code) {
  return kUlawTable[code];
}

std::int16_t AlawToLinear(std::uint8_t code) {
  return kAlawTable[code];
}

namespace {

template <std::uint8_t (*ToCode)(std::int16_t)>
void EncodeAll(const std::int16_t *samples, int count, std::uint8_t *out) {
  for (int i = 0; i < count; ++i) out[i] = ToCode(samples[i]);
}

void DecodeAll(const std::array<std::int16_t, 256> &table, const std::uint8_t *payload,
               int count, std::int16_t *out) {
  for (int i = 0; i < count; ++i) out[i] = table[payload[i]];
}

}  // namespace

void Tg711Codec::Encode(QByteArray &stream, const std::int16_t *samples, int byteCount) {
  const int count = samples != nullptr && byteCount > 0 ? byteCount / 2 : 0;
  const qsizetype start = stream.size();
  stream.resize(start + count);
  auto *out = reinterpret_cast<std::uint8_t *>(stream.data() + start);
  if (law_ == TLaw::Ulaw)
    EncodeAll<&UlawEncodeOne>(samples, count, out);
  else
    EncodeAll<&AlawEncodeOne>(samples, count, out);
}

void Tg711Codec::Decode(const std::uint8_t *payload, int length, int /*lossCount*/,
                        const TPlayHandler &handler) {
  const int count = payload != nullptr && length > 0 ? length : 0;
  decoded_.resize(static_cast<std::size_t>(count));
  DecodeAll(law_ == TLaw::Ulaw ? kUlawTable : kAlawTable, payload, count, decoded_.data());
  if (handler) handler(decoded_.data(), count * 2);
}

const TCodecModule kG711uModule{TCodecs::kPayloadPCMU, "g711u", nullptr,
                                [](const TCodecLibraryPlace &) -> std::unique_ptr<TCodec> {
                                  return std::make_unique<Tg711uCodec>();
                                }};

const TCodecModule kG711aModule{TCodecs::kPayloadPCMA, "g711a", nullptr,
                                [](const TCodecLibraryPlace &) -> std::unique_ptr<TCodec> {
                                  return std::make_unique<Tg711aCodec>();
                                }};
