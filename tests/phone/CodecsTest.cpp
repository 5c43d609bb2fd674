// The codec registry: what it offers, opening and closing, the library codecs' framing
// of received payloads (bcg729 for G.729, a stand-in library for iLBC) and the meter.
#include "core/base/Exception.h"
#include "phone/UnitCodecs.h"
#include "phone/UnitG729.h"
#include "phone/UnitIlbc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

TCodecLibraryPlace FakeIlbcPlace() {
  return {"libilbc.so.0", {OVANT_FAKE_ILBC_DIR}};
}

TCodecPlaces PlacesWithFakeIlbc() {
  TCodecPlaces places = TCodecPlaces::System();
  places.Libraries["ilbc"] = FakeIlbcPlace();
  return places;
}

// The blocks the handler was given, each as its samples.
struct TPlayed {
  std::vector<std::vector<std::int16_t>> blocks;
  TPlayHandler Handler() {
    return [this](const std::int16_t *samples, int byteCount) {
      blocks.emplace_back(samples, samples + byteCount / 2);
    };
  }
};

// The message the action raised; empty when it raised nothing.
template <class F>
QString FailureOf(F action) {
  try {
    action();
  } catch (const Exception &error) {
    return error.Message();
  }
  return QString();
}

QString OpenFailure(TCodecs &codecs, int payloadType) {
  TWaveFormatEx format;
  return FailureOf([&] { codecs.OpenCodec(payloadType, QStringLiteral("x"), format); });
}

}  // namespace

TEST(Codecs, OffersG711AlwaysAndLibraryCodecsOnlyWhenTheirLibraryBinds) {
  const TCodecs system;
  EXPECT_TRUE(system.IsAvailable(0));
  EXPECT_TRUE(system.IsAvailable(8));
  EXPECT_TRUE(system.IsAvailable(18));   // bcg729 is installed
  EXPECT_FALSE(system.IsAvailable(98));  // no iLBC library in the system's folders
  EXPECT_FALSE(system.IsAvailable(3));

  TCodecPlaces absent = TCodecPlaces::System();
  absent.Libraries["g729a"].FileName = "libbcg729-absent.so.0";
  EXPECT_FALSE(TCodecs(absent).IsAvailable(18));

  // A library that loads but lacks the entry points is not offered either.
  TCodecPlaces wrong = TCodecPlaces::System();
  wrong.Libraries["g729a"] = FakeIlbcPlace();
  EXPECT_FALSE(TCodecs(wrong).IsAvailable(18));
  Tg729Codec unbound(FakeIlbcPlace());
  EXPECT_EQ(FailureOf([&] { unbound.Open(); }),
            QStringLiteral("Entry point initBcg729EncoderChannel not found in " OVANT_FAKE_ILBC_DIR
                           "/libilbc.so.0"));
  Tg729Codec missing({"libbcg729-absent.so.0", SystemLibraryFolders()});
  EXPECT_EQ(FailureOf([&] { missing.Open(); }),
            QStringLiteral("Unable to Load DLL libbcg729-absent.so.0"));

  // A name with a folder in it is refused, even one that leads to a real library.
  TCodecPlaces escaping = TCodecPlaces::System();
  escaping.Libraries["g729a"].FileName = "../" + TCodecPlaces::System().Libraries["g729a"].FileName;
  EXPECT_FALSE(TCodecs(escaping).IsAvailable(18));

  EXPECT_TRUE(TCodecs(PlacesWithFakeIlbc()).IsAvailable(98));
}

TEST(Codecs, OpenFillsTheFormatAndNamesTheCodecAndFailuresLeaveItClosed) {
  TCodecs codecs(PlacesWithFakeIlbc());
  EXPECT_EQ(codecs.CodecName(), QString());
  EXPECT_EQ(codecs.PayloadType(), -1);

  const struct {
    int payloadType;
    const char *name;
    int frameMs;
    int frameBytes;
    double bitrate;
  } cases[] = {{0, "g711u", 20, 160, 64.0}, {8, "g711a", 20, 160, 64.0},
               {18, "g729a", 10, 10, 8.0},  {98, "ilbc", 30, 50, 13.33}};
  for (const auto &c : cases) {
    TWaveFormatEx format;
    format.cbSize = 99;
    codecs.OpenCodec(c.payloadType, QStringLiteral("neg"), format);
    EXPECT_EQ(codecs.CodecName(), QLatin1String(c.name));
    EXPECT_EQ(codecs.PayloadType(), c.payloadType);
    EXPECT_EQ(codecs.Name(), QStringLiteral("neg"));
    ASSERT_NE(codecs.Codec(), nullptr);
    EXPECT_TRUE(codecs.Codec()->Opened());
    EXPECT_EQ(codecs.Codec()->FrameMs(), c.frameMs);
    EXPECT_EQ(codecs.Codec()->FrameBytes(), c.frameBytes);
    EXPECT_DOUBLE_EQ(codecs.Codec()->Bitrate(), c.bitrate);
    EXPECT_EQ(format.wFormatTag, 1);
    EXPECT_EQ(format.nChannels, 1);
    EXPECT_EQ(format.nSamplesPerSec, 8000u);
    EXPECT_EQ(format.nAvgBytesPerSec, 16000u);
    EXPECT_EQ(format.nBlockAlign, 2);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.cbSize, 0);
  }

  EXPECT_EQ(OpenFailure(codecs, 3), QStringLiteral("Codec Not Suported"));
  EXPECT_EQ(codecs.CodecName(), QString());
  EXPECT_EQ(codecs.Codec(), nullptr);
  TCodecs noIlbc;
  EXPECT_EQ(OpenFailure(noIlbc, 98), QStringLiteral("Codec Not Suported"));
  TWaveFormatEx format;
  EXPECT_FALSE(TCodecs::FillPCMFormat(3, format));

  QByteArray stream;
  EXPECT_THROW(codecs.Encode(stream, nullptr, 0), Exception);
  codecs.OpenCodec(0, QStringLiteral("PCMU"), format);
  codecs.CloseCodec();
  EXPECT_EQ(codecs.PayloadType(), -1);
  EXPECT_EQ(codecs.Name(), QString());
  EXPECT_THROW(codecs.Decode(nullptr, 0, 0, {}), Exception);
}

TEST(Codecs, LevelMeterRisesAtOnceAndFallsByAHalvedAverage) {
  const struct {
    int previous;
    std::vector<std::int16_t> samples;
    int expected;
  } cases[] = {
      {1000, std::vector<std::int16_t>(80, 0), 450},  // round(900 + 0) / 2
      {10, {100, -300}, 200},                         // a louder block shows at once
      {0, {1, 2}, 2},                                 // mean 1.5 rounds to the even 2
      {0, {2, 3}, 2},                                 // mean 2.5 rounds to the even 2
      {5, {}, 2},                                     // round(4.5) = 4, halved
      {200, {-32768, 32767}, 32768},                  // mean 32767.5: the even 32768
  };
  for (const auto &c : cases)
    EXPECT_EQ(TCodecs::LevelMeter(c.previous, c.samples.data(),
                                  static_cast<int>(c.samples.size()) * 2),
              c.expected)
        << "previous " << c.previous;
}

TEST(G729Codec, FramesEveryTenBytesAndConcealsLossesAndFragmentsWithoutOverReading) {
  TCodecs codecs;
  TWaveFormatEx format;
  codecs.OpenCodec(18, QStringLiteral("G729"), format);

  QByteArray stream;
  std::vector<std::int16_t> tone(80);
  for (int i = 0; i < 80; ++i) tone[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(8000 * std::sin(i * 0.3));
  codecs.Encode(stream, tone.data(), 160);
  codecs.Encode(stream, tone.data(), 160);
  ASSERT_EQ(stream.size(), 20);  // exactly one 10-byte frame per call
  // A short block is padded: still one frame, and nothing read past its end.
  std::vector<std::int16_t> shortBlock(tone.begin(), tone.begin() + 10);
  codecs.Encode(stream, shortBlock.data(), 20);
  ASSERT_EQ(stream.size(), 30);

  const struct {
    int length;
    int lossCount;
    std::size_t blocks;
  } cases[] = {
      {20, 0, 2},  // two full frames
      {20, 5, 3},  // one concealment frame first, however many were lost
      {22, 0, 3},  // two frames and a comfort-noise SID frame
      {2, 0, 1},   // a SID frame alone
      {7, 0, 1},   // a cut frame is concealed
      {0, 1, 1},
      {0, 0, 0},
  };
  for (const auto &c : cases) {
    // A heap block of exactly the payload's size: reading past it would be reported.
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(c.length));
    for (int i = 0; i < c.length; ++i) payload[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(stream[i % 20]);
    TPlayed played;
    codecs.Decode(payload.empty() ? nullptr : payload.data(), c.length, c.lossCount, played.Handler());
    EXPECT_EQ(played.blocks.size(), c.blocks) << "length " << c.length << " loss " << c.lossCount;
    for (const auto &block : played.blocks) EXPECT_EQ(block.size(), 80u);
  }
}

TEST(IlbcCodec, ConcealsAtMostThreeLostFramesThenDecodesOneAndClampsItsSamples) {
  TCodecs codecs(PlacesWithFakeIlbc());
  TWaveFormatEx format;
  codecs.OpenCodec(98, QStringLiteral("iLBC"), format);

  std::vector<std::int16_t> ramp(240);
  for (int i = 0; i < 240; ++i) ramp[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  QByteArray stream;
  codecs.Encode(stream, ramp.data(), 480);
  ASSERT_EQ(stream.size(), 50);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(static_cast<std::uint8_t>(stream[i]), i);

  const auto isConcealed = [](const std::vector<std::int16_t> &block) {
    return block.size() == 240 && block.front() == -7 && block.back() == -7;
  };
  std::vector<std::uint8_t> payload(100);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i < 50 ? 10 + i : 200);
  TPlayed played;
  codecs.Decode(payload.data(), 100, 5, played.Handler());
  ASSERT_EQ(played.blocks.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(isConcealed(played.blocks[static_cast<std::size_t>(i)]));
  EXPECT_EQ(played.blocks[3][0], 10);
  EXPECT_EQ(played.blocks[3][49], 59);
  EXPECT_EQ(played.blocks[3][50], 10);  // only the first frame of the payload is read

  // A payload cut short of a frame is concealed, not read past its end.
  std::vector<std::uint8_t> cut(30, 1);
  TPlayed cutPlayed;
  codecs.Decode(cut.data(), 30, 0, cutPlayed.Handler());
  ASSERT_EQ(cutPlayed.blocks.size(), 1u);
  EXPECT_TRUE(isConcealed(cutPlayed.blocks[0]));

  std::vector<std::uint8_t> loud(50, 0xFF);
  TPlayed loudPlayed;
  codecs.Decode(loud.data(), 50, 0, loudPlayed.Handler());
  ASSERT_EQ(loudPlayed.blocks.size(), 1u);
  EXPECT_EQ(loudPlayed.blocks[0][0], 32767);
  EXPECT_EQ(loudPlayed.blocks[0][1], -32768);
  EXPECT_EQ(loudPlayed.blocks[0][2], 2);  // halves round to even
  EXPECT_EQ(loudPlayed.blocks[0][3], 0);  // not a number plays as silence
}
