/*
 * Codes and decodes 30 ms speech frames through four C entry points found in a shared library at
 * run time. Open has the base class load the library, which calls back BindEntries, then
 * initialises both instance blocks; until that succeeds Encode and Decode raise. Samples pass as
 * floats on the 16-bit scale, unscaled either way. The blocks carry state between frames, so an
 * object serves one stream, in order.
 */
#include "phone/UnitIlbc.h"

#include "core/base/Exception.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// The instance blocks are sized for a 32-bit build of the library; a 64-bit build
// widens the one pointer each holds, which the margin covers.
constexpr std::size_t kEncoderBlockBytes = 1376 + 64;
constexpr std::size_t kDecoderBlockBytes = 4028 + 64;
constexpr int kMode = 30;

using TInitEncode = short (*)(void *encoderInstance, int mode);
using TEncode = void (*)(unsigned char *bytes, float *block, void *encoderInstance);
using TInitDecode = short (*)(void *decoderInstance, int mode, int useEnhancer);
using TDecode = void (*)(float *decoded, unsigned char *bytes, void *decoderInstance,
                         int mode);

// NaN needs its own test: clamp passes it on and lrint has no defined result for it. Clamping
// before narrowing makes 40000.0 come out as 32767 instead of wrapping.
std::int16_t ToSample(float value) {
  if (std::isnan(value)) return 0;
  return static_cast<std::int16_t>(std::lrint(std::clamp(value, -32768.0f, 32767.0f)));
}

}  // namespace

struct TilbcCodec::TEntries {
  TInitEncode initEncode = nullptr;
  TEncode encode = nullptr;
  TInitDecode initDecode = nullptr;
  TDecode decode = nullptr;

  const char *Bind(const TCodecLibrary &library) {
    if (!library.Bind("initEncode", initEncode)) return "initEncode";
    if (!library.Bind("iLBC_encode", encode)) return "iLBC_encode";
    if (!library.Bind("initDecode", initDecode)) return "initDecode";
    if (!library.Bind("iLBC_decode", decode)) return "iLBC_decode";
    return nullptr;
  }
};

struct TilbcCodec::TState {
  // Zeroed and aligned for the library's floats and pointer.
  std::unique_ptr<std::max_align_t[]> encoder = Block(kEncoderBlockBytes);
  std::unique_ptr<std::max_align_t[]> decoder = Block(kDecoderBlockBytes);
  std::array<float, kFrameSamples> floats{};
  std::array<std::int16_t, kFrameSamples> samples{};

  static std::unique_ptr<std::max_align_t[]> Block(std::size_t bytes) {
    // Rounds up to whole units, so the block is never smaller than asked: with 32-byte units 1440
    // bytes take 45 and 4092 take 128.
    return std::make_unique<std::max_align_t[]>((bytes + sizeof(std::max_align_t) - 1) /
                                                sizeof(std::max_align_t));
  }
};

// 50 bytes are 400 bits per 30 ms, hence 13.33.
TilbcCodec::TilbcCodec(TCodecLibraryPlace place)
    : TLibraryCodec(std::move(place), 30, kFrameBytes, 13.33), entries_(std::make_unique<TEntries>()) {}

TilbcCodec::~TilbcCodec() = default;

const char *TilbcCodec::BindEntries(const TCodecLibrary &library) {
  return entries_->Bind(library);
}

void TilbcCodec::Open() {
  if (Opened()) return;
  LoadLibrary();
  auto state = std::make_unique<TState>();
  entries_->initEncode(state->encoder.get(), kMode);
  entries_->initDecode(state->decoder.get(), kMode, 1);
  // Set only after both initialisations, so a load that raises leaves state_ null and the codec
  // unopened.
  state_ = std::move(state);
  SetOpened();
}

void TilbcCodec::Encode(QByteArray &stream, const std::int16_t *samples, int byteCount) {
  if (state_ == nullptr) throw Exception(QStringLiteral("iLBC codec is not open"));
  // 100 bytes give 50 samples and 190 zeros; samples past 240 are dropped. Empty input still adds
  // a whole frame of coded silence.
  const int count = samples != nullptr && byteCount > 0 ? std::min(byteCount / 2, kFrameSamples) : 0;
  state_->floats.fill(0.0f);
  std::copy_n(samples, count, state_->floats.begin());
  std::array<unsigned char, kFrameBytes> frame{};
  entries_->encode(frame.data(), state_->floats.data(), state_->encoder.get());
  stream.append(reinterpret_cast<const char *>(frame.data()), kFrameBytes);
}

void TilbcCodec::DecodeOne(const std::uint8_t *frame, bool lost, const TPlayHandler &handler) {
  std::array<unsigned char, kFrameBytes> bytes{};
  if (!lost) std::copy_n(frame, kFrameBytes, bytes.begin());
  state_->floats.fill(0.0f);
  // The decoder runs for a lost frame too, with mode 0, so that its state moves on to the next
  // frame.
  entries_->decode(state_->floats.data(), bytes.data(), state_->decoder.get(), lost ? 0 : 1);
  std::transform(state_->floats.begin(), state_->floats.end(), state_->samples.begin(), ToSample);
  // The next frame overwrites this buffer; a handler that needs the 480 bytes later must copy
  // them.
  if (handler) handler(state_->samples.data(), kFrameSamples * 2);
}

void TilbcCodec::Decode(const std::uint8_t *payload, int length, int lossCount,
                        const TPlayHandler &handler) {
  if (state_ == nullptr) throw Exception(QStringLiteral("iLBC codec is not open"));
  if (payload == nullptr || length < 0) length = 0;
  // Made-up frames come before the received one to keep time order. A lossCount of 5 gives three,
  // a negative one none.
  for (int i = 0; i < std::clamp(lossCount, 0, kMaxConcealed); ++i) DecodeOne(nullptr, true, handler);
  // One frame per packet; a cut one is made up like a lost one.
  if (length >= kFrameBytes)
    DecodeOne(payload, false, handler);
  else if (length > 0)
    DecodeOne(nullptr, true, handler);
}

const TCodecModule kIlbcModule{TCodecs::kPayloadIlbc, "ilbc", "libilbc.so.0",
                               [](const TCodecLibraryPlace &place) -> std::unique_ptr<TCodec> {
                                 return std::make_unique<TilbcCodec>(place);
                               }};
