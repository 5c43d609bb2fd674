// Voice codec speed: G.711 per 20 ms frame in PCM bytes per second (real time is
// 16,000 bytes of PCM a second), G.729 through bcg729 per 10 ms frame.
#include "phone/UnitCodecs.h"
#include "phone/UnitG729.h"

#include <benchmark/benchmark.h>

#include <cmath>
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

void G711Encode(benchmark::State &state) {
  TCodecs codecs;
  Open(codecs, static_cast<int>(state.range(0)), state);
  const std::vector<std::int16_t> frame = Speechlike(160);
  QByteArray stream;
  for (auto _ : state) {
    stream.clear();
    codecs.Encode(stream, frame.data(), 320);
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(state.iterations() * 320);
}

void G711Decode(benchmark::State &state) {
  TCodecs codecs;
  Open(codecs, static_cast<int>(state.range(0)), state);
  const std::vector<std::int16_t> frame = Speechlike(160);
  QByteArray payload;
  codecs.Encode(payload, frame.data(), 320);
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(payload.constData());
  std::int64_t played = 0;
  const TPlayHandler play = [&](const std::int16_t *samples, int byteCount) {
    played += byteCount + samples[0];
  };
  for (auto _ : state) codecs.Decode(bytes, 160, 0, play);
  benchmark::DoNotOptimize(played);
  state.SetBytesProcessed(state.iterations() * 320);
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

BENCHMARK(G711Encode)->Arg(TCodecs::kPayloadPCMU)->Arg(TCodecs::kPayloadPCMA);
BENCHMARK(G711Decode)->Arg(TCodecs::kPayloadPCMU)->Arg(TCodecs::kPayloadPCMA);
BENCHMARK(G729EncodeFrame);
BENCHMARK(G729DecodeFrame);
