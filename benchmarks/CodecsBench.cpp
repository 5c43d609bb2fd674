// Voice codec speed: G.711 per 20 ms frame beside its textbook anchors (real time is
// 16,000 bytes of PCM a second), G.729 through bcg729 per 10 ms frame.
// Targets: decoding at least 0.8 x the speed of a table lookup, encoding at least the
// speed of the classic segment search.
#include "benchmarks/SideBySide.h"
#include "phone/UnitCodecs.h"
#include "phone/UnitG711.h"
#include "phone/UnitG729.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <vector>

namespace {

std::vector<std::int16_t> Speechlike(std::size_t count) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = static_cast<std::int16_t>(9000 * std::sin(0.07 * double(i)) +
                                           3000 * std::sin(0.9 * double(i)));
  return samples;
}

void Open(TCodecs &codecs, int payloadType, benchmark::State &state) {
  TWaveFormatEx format;
  codecs.OpenCodec(payloadType, QStringLiteral("bench"), format);
  state.SetLabel(codecs.CodecName().toStdString());
}

// The anchors: the textbook forms of the two laws, a 256-entry table for decoding and the
// classic search of the segment ends for encoding, compiled here at the bench's -O3.
std::array<std::int16_t, 256> AnchorTable(int payloadType) {
  std::array<std::int16_t, 256> table{};
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    table[std::size_t(code)] =
        payloadType == TCodecs::kPayloadPCMU ? UlawToLinear(c) : AlawToLinear(c);
  }
  return table;
}

__attribute__((noinline)) void AnchorDecode(const std::array<std::int16_t, 256> &table,
                                            const std::uint8_t *in, int count,
                                            std::int16_t *out) {
  for (int i = 0; i < count; ++i) out[i] = table[in[i]];
}

constexpr std::int16_t kUlawSegEnd[8] = {0xFF, 0x1FF, 0x3FF, 0x7FF,
                                         0xFFF, 0x1FFF, 0x3FFF, 0x7FFF};
constexpr std::int16_t kAlawSegEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};

int SearchSegment(int value, const std::int16_t *ends) {
  for (int i = 0; i < 8; ++i)
    if (value <= ends[i]) return i;
  return 8;
}

std::uint8_t ClassicUlaw(std::int16_t sample) {
  int pcm = sample;
  int mask = 0xFF;
  if (pcm < 0) {
    pcm = -pcm;
    mask = 0x7F;
  }
  if (pcm > 32635) pcm = 32635;
  pcm += 0x84;
  const int seg = SearchSegment(pcm, kUlawSegEnd);
  if (seg >= 8) return static_cast<std::uint8_t>(0x7F ^ mask);
  return static_cast<std::uint8_t>(((seg << 4) | ((pcm >> (seg + 3)) & 0x0F)) ^ mask);
}

std::uint8_t ClassicAlaw(std::int16_t sample) {
  int pcm = sample >> 3;
  int mask = 0xD5;
  if (pcm < 0) {
    pcm = -pcm - 1;
    mask = 0x55;
  }
  const int seg = SearchSegment(pcm, kAlawSegEnd);
  if (seg >= 8) return static_cast<std::uint8_t>(0x7F ^ mask);
  int code = seg << 4;
  code |= seg < 2 ? (pcm >> 1) & 0x0F : (pcm >> seg) & 0x0F;
  return static_cast<std::uint8_t>(code ^ mask);
}

template <std::uint8_t (*Encode)(std::int16_t)>
__attribute__((noinline)) void AnchorEncode(const std::int16_t *in, int count,
                                            std::uint8_t *out) {
  for (int i = 0; i < count; ++i) out[i] = Encode(in[i]);
}

constexpr int kFramesPerTurn = 2000;

// Encoding a frame through the codec's way (as the capture thread calls it, into the
// stream it sends) against the classic encoder writing the same frame into a buffer.
void G711EncodeVsSegmentSearch(benchmark::State &state) {
  const int payloadType = static_cast<int>(state.range(0));
  TCodecs codecs;
  Open(codecs, payloadType, state);
  const std::vector<std::int16_t> frame = Speechlike(160);
  QByteArray stream;
  std::array<std::uint8_t, 160> anchorOut{};
  const auto anchorEncode = payloadType == TCodecs::kPayloadPCMU ? &AnchorEncode<&ClassicUlaw>
                                                                 : &AnchorEncode<&ClassicAlaw>;
  bench::TSideBySide figures{bench::TGoal::SpeedAtLeast, 1.0};
  bench::RunSideBySide(
      state, figures,
      [&] {
        anchorEncode(frame.data(), 160, anchorOut.data());
        benchmark::DoNotOptimize(anchorOut.data());
        benchmark::ClobberMemory();
      },
      [&] {
        stream.clear();
        codecs.Encode(stream, frame.data(), 320);
        benchmark::DoNotOptimize(stream.data());
        benchmark::ClobberMemory();
      },
      kFramesPerTurn);
  if (std::memcmp(stream.constData(), anchorOut.data(), 160) != 0)
    state.SkipWithError("the anchor codes other bytes");
  figures.Report(state, "ns_per_frame", 1e6);
  state.SetBytesProcessed(state.iterations() * 320);  // an iteration's time is one frame's
}

// Decoding a frame as the playback thread does (into the codec's buffer, handed to the
// player) against a plain lookup in a 256-entry table.
void G711DecodeVsTableLookup(benchmark::State &state) {
  const int payloadType = static_cast<int>(state.range(0));
  TCodecs codecs;
  Open(codecs, payloadType, state);
  const std::vector<std::int16_t> frame = Speechlike(160);
  QByteArray payload;
  codecs.Encode(payload, frame.data(), 320);
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(payload.constData());
  const std::array<std::int16_t, 256> table = AnchorTable(payloadType);
  std::array<std::int16_t, 160> anchorOut{};
  const std::int16_t *played = nullptr;
  const TPlayHandler play = [&](const std::int16_t *samples, int) { played = samples; };
  bench::TSideBySide figures{bench::TGoal::SpeedAtLeast, 0.8};
  bench::RunSideBySide(
      state, figures,
      [&] {
        AnchorDecode(table, bytes, 160, anchorOut.data());
        benchmark::DoNotOptimize(anchorOut.data());
        benchmark::ClobberMemory();
      },
      [&] {
        codecs.Decode(bytes, 160, 0, play);
        benchmark::DoNotOptimize(played);
        benchmark::ClobberMemory();
      },
      kFramesPerTurn);
  if (played == nullptr || std::memcmp(played, anchorOut.data(), 320) != 0)
    state.SkipWithError("the anchor decodes other samples");
  figures.Report(state, "ns_per_frame", 1e6);
  state.SetBytesProcessed(state.iterations() * 320);  // an iteration's time is one frame's
}

void G729EncodeFrame(benchmark::State &state) {
  TCodecs codecs;
  Open(codecs, TCodecs::kPayloadG729, state);
  const std::vector<std::int16_t> speech = Speechlike(80 * 100);
  QByteArray stream;
  std::size_t frame = 0;
  for (auto _ : state) {
    stream.clear();
    codecs.Encode(stream, speech.data() + 80 * (frame++ % 100), 160);
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void G729DecodeFrame(benchmark::State &state) {
  TCodecs codecs;
  Open(codecs, TCodecs::kPayloadG729, state);
  const std::vector<std::int16_t> speech = Speechlike(80 * 100);
  QByteArray payload;
  for (int f = 0; f < 100; ++f) codecs.Encode(payload, speech.data() + 80 * f, 160);
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(payload.constData());
  std::int64_t played = 0;
  const TPlayHandler play = [&](const std::int16_t *samples, int) { played += samples[0]; };
  std::size_t frame = 0;
  for (auto _ : state) codecs.Decode(bytes + 10 * (frame++ % 100), 10, 0, play);
  benchmark::DoNotOptimize(played);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(G711EncodeVsSegmentSearch)
    ->Arg(TCodecs::kPayloadPCMU)
    ->Arg(TCodecs::kPayloadPCMA)
    ->Iterations(201)
    ->UseManualTime();
BENCHMARK(G711DecodeVsTableLookup)
    ->Arg(TCodecs::kPayloadPCMU)
    ->Arg(TCodecs::kPayloadPCMA)
    ->Iterations(201)
    ->UseManualTime();
BENCHMARK(G729EncodeFrame);
BENCHMARK(G729DecodeFrame);
