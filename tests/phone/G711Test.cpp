// G.711 against the standard's own description: the reference below is built from the
// segment end points and step widths of the µ-law and A-law tables and a search for the
// interval that holds each input, not from the bit arithmetic of the codec.
#include "phone/UnitCodecs.h"
#include "phone/UnitG711.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// One law on its own magnitude scale: 8 segments of 16 intervals each.
struct TLaw {
  std::array<int, 9> ends;    // segment end points
  std::array<int, 8> widths;  // interval width in each segment
  int scale;                  // 16-bit units per unit of the law's scale
  int inversion;              // bits inverted in the transmitted code; bit 7 set: positive
  bool midTread;              // µ-law has a zero level; A-law rises around zero
};

// µ-law: 14-bit scale to 8159; the first interval of segment 0 is [0, 1) with output 0.
constexpr TLaw kUlaw{{0, 31, 95, 223, 479, 991, 2015, 4063, 8159},
                     {2, 4, 8, 16, 32, 64, 128, 256}, 4, 0x7F, true};
// A-law: 12-bit magnitude to 4096, the two first segments of equal width.
constexpr TLaw kAlaw{{0, 32, 64, 128, 256, 512, 1024, 2048, 4096},
                     {2, 2, 4, 8, 16, 32, 64, 128}, 8, 0x55, false};

// The interval [low, high) of code step n of segment s, on the law's scale.
void Interval(const TLaw &law, int s, int n, int &low, int &high) {
  low = law.ends[s] + law.widths[s] * n;
  high = low + law.widths[s];
  if (law.midTread && s == 0) {  // µ-law's segment 0 starts with the one-unit zero interval
    low = n == 0 ? 0 : 2 * n - 1;
    high = 2 * n + 1;
  }
}

std::uint8_t ReferenceEncode(const TLaw &law, int x) {
  const bool positive = x >= 0;
  // Mid-tread mirrors x to -x; mid-riser mirrors x to -1-x, so both halves of the
  // 16-bit range split into equal intervals.
  const int magnitude16 = positive ? x : (law.midTread ? -x : -1 - x);
  const int magnitude = magnitude16 / law.scale;
  int character = 0x7F;  // beyond the last decision value: the top interval
  for (int s = 0; s < 8; ++s)
    for (int n = 0; n < 16; ++n) {
      int low = 0;
      int high = 0;
      Interval(law, s, n, low, high);
      if (magnitude >= low && magnitude < high) character = (s << 4) | n;
    }
  return static_cast<std::uint8_t>(((positive ? 0x80 : 0) | character) ^ law.inversion);
}

int ReferenceDecode(const TLaw &law, std::uint8_t code) {
  const int character = code ^ law.inversion;
  int low = 0;
  int high = 0;
  Interval(law, (character >> 4) & 7, character & 15, low, high);
  const bool zero = law.midTread && (character & 0x7F) == 0;
  const int magnitude = zero ? 0 : (low + high) * law.scale / 2;
  return (character & 0x80) != 0 ? magnitude : -magnitude;
}

void ExpectMatchesReference(const TLaw &law, std::uint8_t (*encode)(std::int16_t),
                            std::int16_t (*decode)(std::uint8_t)) {
  int encodeMisses = 0;
  for (int x = -32768; x <= 32767; ++x) {
    const std::uint8_t expected = ReferenceEncode(law, x);
    const std::uint8_t got = encode(static_cast<std::int16_t>(x));
    if (got != expected && ++encodeMisses <= 5)
      ADD_FAILURE() << "input " << x << ": " << int(got) << " instead of " << int(expected);
  }
  EXPECT_EQ(encodeMisses, 0);
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(decode(static_cast<std::uint8_t>(code)), ReferenceDecode(law, static_cast<std::uint8_t>(code)))
        << "code " << code;
}

}  // namespace

TEST(G711, UlawMatchesTheStandardForEveryInputAndCode) {
  ExpectMatchesReference(kUlaw, &LinearToUlaw, &UlawToLinear);
  // Spot values of the published tables: both zeros decode to 0, full scale to ±32124.
  EXPECT_EQ(UlawToLinear(0x7F), 0);
  EXPECT_EQ(UlawToLinear(0xFF), 0);
  EXPECT_EQ(UlawToLinear(0x80), 32124);
  EXPECT_EQ(UlawToLinear(0x00), -32124);
}

TEST(G711, AlawMatchesTheStandardForEveryInputAndCode) {
  ExpectMatchesReference(kAlaw, &LinearToAlaw, &AlawToLinear);
  EXPECT_EQ(LinearToAlaw(0), 0xD5);
  EXPECT_EQ(LinearToAlaw(-1), 0x55);
  EXPECT_EQ(AlawToLinear(0xAA), 32256);
}

TEST(G711, RegistryCodesOneBytePerSampleAndDecodesInOneCall) {
  for (const int payloadType : {TCodecs::kPayloadPCMU, TCodecs::kPayloadPCMA}) {
    TCodecs codecs;
    TWaveFormatEx format;
    codecs.OpenCodec(payloadType, QStringLiteral("PCM"), format);
    ASSERT_NE(codecs.Codec(), nullptr);
    EXPECT_EQ(codecs.Codec()->FrameMs(), 20);
    EXPECT_EQ(codecs.Codec()->FrameBytes(), 160);

    std::vector<std::int16_t> frame(160);
    for (std::size_t i = 0; i < frame.size(); ++i)
      frame[i] = static_cast<std::int16_t>((static_cast<int>(i) - 80) * 400);
    QByteArray stream("head");
    // An odd byte count codes the whole samples only.
    codecs.Encode(stream, frame.data(), static_cast<int>(frame.size()) * 2 + 1);
    ASSERT_EQ(stream.size(), 4 + 160);
    EXPECT_TRUE(stream.startsWith("head"));

    const auto *payload = reinterpret_cast<const std::uint8_t *>(stream.constData() + 4);
    int calls = 0;
    codecs.Decode(payload, 160, 3, [&](const std::int16_t *samples, int byteCount) {
      ++calls;
      ASSERT_EQ(byteCount, 320);
      for (int i = 0; i < 160; ++i) {
        const auto toLinear = payloadType == 0 ? &UlawToLinear : &AlawToLinear;
        EXPECT_EQ(samples[i], toLinear(payload[i]));
        // Within one quantisation step of what was sent.
        EXPECT_LE(std::abs(samples[i] - frame[static_cast<std::size_t>(i)]), 1024) << i;
      }
    });
    EXPECT_EQ(calls, 1);
  }
}
