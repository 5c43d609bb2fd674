// Builds .wav files byte by byte for the sound tests, so that each case shows the header
// fields it bends.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace wavbytes {

// Integers are written little-endian here, and the rest builds on that: Format and Chunk turn
// fields into chunks, and Riff wraps chunks joined with + into a whole file. Only the low 16 bits
// are kept.
inline void PutU16(QByteArray &out, std::uint32_t value) {
  out.append(static_cast<char>(value & 0xFF));
  out.append(static_cast<char>((value >> 8) & 0xFF));
}

inline void PutU32(QByteArray &out, std::uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

// A given size replaces the stored length but leaves the body alone. The pad byte after an odd
// body is not counted: "abc" stores 3 yet takes 12 bytes.
inline QByteArray Chunk(const char *id, const QByteArray &body,
                        std::optional<std::uint32_t> size = {}) {
  QByteArray out(id, 4);
  PutU32(out, size.value_or(static_cast<std::uint32_t>(body.size())));
  out.append(body);
  if (body.size() % 2 != 0) out.append('\0');
  return out;
}

inline QByteArray Format(int channels, int rate, int bits, int tag = 1, int extra = 0) {
  QByteArray body;
  PutU16(body, tag);
  PutU16(body, channels);
  PutU32(body, rate);
  PutU32(body, rate * channels * bits / 8);
  PutU16(body, channels * bits / 8);
  PutU16(body, bits);
  if (extra > 0) {
    // The extra count includes this length field: 22 stores 20, then 20 filler bytes follow.
    PutU16(body, extra - 2);
    body.append(QByteArray(extra - 2, '\x7F'));
  }
  return Chunk("fmt ", body);
}

inline QByteArray Riff(const QByteArray &chunks) {
  QByteArray out("RIFF");
  PutU32(out, 4 + chunks.size());
  return out + "WAVE" + chunks;
}

inline QByteArray Samples16(std::initializer_list<int> values) {
  QByteArray out;
  for (int value : values) PutU16(out, static_cast<std::uint16_t>(value));
  return out;
}

}  // namespace wavbytes
