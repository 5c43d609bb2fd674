/*
 * Turns bytes into Base64 text and back, working in groups of three bytes and four characters.
 * Both directions are single passes that keep no state between calls. The encoder fills a short
 * last group with padding, while the decoder collects four accepted characters at a time and
 * writes up to three bytes from them.
 */
#include "core/SDK/base64.h"

#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// One above the largest six-bit value, 63, so padding can take a place in a group without being
// mistaken for data.
constexpr int kPad = 64;
constexpr int kSkip = -1;

int DecodeValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return kPad;
  return kSkip;
}

}  // namespace

QByteArray Base64Encode(const QByteArray &bytes) {
  QByteArray out;
  out.reserve(4 * ((bytes.size() + 2) / 3));
  for (qsizetype i = 0; i < bytes.size(); i += 3) {
    const qsizetype left = bytes.size() - i;
    // The cast to unsigned matters where char is signed: a byte of 0x80 or more would otherwise be
    // sign-extended and spoil the other bits of the group. The single byte 0x4D gives the indexes
    // 19 and 16, so "TQ==".
    std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (left > 1) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (left > 2) group |= static_cast<std::uint8_t>(bytes[i + 2]);
    out.append(kAlphabet[(group >> 18) & 63]);
    out.append(kAlphabet[(group >> 12) & 63]);
    out.append(left > 1 ? kAlphabet[(group >> 6) & 63] : '=');
    out.append(left > 2 ? kAlphabet[group & 63] : '=');
  }
  return out;
}

QByteArray Base64Decode(const QByteArray &text) {
  QByteArray out;
  out.reserve(text.size() / 4 * 3);
  int values[4];
  int count = 0;
  for (const char c : text) {
    const int v = DecodeValue(c);
    if (v == kSkip) continue;
    values[count++] = v;
    // Bytes are written only for a full group of four, so "TQ" without its padding decodes to
    // nothing.
    if (count < 4) continue;
    count = 0;
    // A padding mark in the first two places is not a valid group: nothing sensible
    // can be made of it, so decoding stops as it does for any later padding.
    if (values[0] == kPad || values[1] == kPad) break;
    // For "TQ==" the values are 19, 16, 64, 64: 19 << 2 is 76, 16 >> 4 is 1, together 77, the byte
    // 0x4D. The padding in the third place then ends the decoding.
    out.append(static_cast<char>((values[0] << 2) | (values[1] >> 4)));
    if (values[2] == kPad) break;
    out.append(static_cast<char>(((values[1] & 15) << 4) | (values[2] >> 2)));
    if (values[3] == kPad) break;
    out.append(static_cast<char>(((values[2] & 3) << 6) | values[3]));
  }
  return out;
}
