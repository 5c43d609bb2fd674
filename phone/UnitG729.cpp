/*
 * Codes and decodes G.729 by calling the bcg729 library through function pointers found at run
 * time. Open loads the library, then creates one encoder and one decoder channel, and Encode and
 * Decode throw until that has succeeded. Both directions go through fixed buffers of one frame
 * kept with the channels, so the library never works directly on the caller's PCM or payload
 * memory.
 */
#include "phone/UnitG729.h"

#include "core/base/Exception.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// bcg729's interface, by the types its header declares; the channels are opaque.
struct TEncoderChannel;
struct TDecoderChannel;
using TInitEncoder = TEncoderChannel *(*)(std::uint8_t enableVAD);
using TCloseEncoder = void (*)(TEncoderChannel *);
using TEncoder = void (*)(TEncoderChannel *, const std::int16_t inputFrame[],
                          std::uint8_t bitStream[], std::uint8_t *bitStreamLength);
using TInitDecoder = TDecoderChannel *(*)();
using TCloseDecoder = void (*)(TDecoderChannel *);
using TDecoder = void (*)(TDecoderChannel *, const std::uint8_t bitStream[],
                          std::uint8_t bitStreamLength, std::uint8_t frameErasureFlag,
                          std::uint8_t SIDFrameFlag, std::uint8_t rfc3389PayloadFlag,
                          std::int16_t signal[]);

}  // namespace

// The pointers are valid only while the library stays loaded. The lookup goes by name alone and
// checks no signature, so the types above must match the library exactly.
struct Tg729Codec::TEntries {
  TInitEncoder initEncoder = nullptr;
  TCloseEncoder closeEncoder = nullptr;
  TEncoder encoder = nullptr;
  TInitDecoder initDecoder = nullptr;
  TCloseDecoder closeDecoder = nullptr;
  TDecoder decoder = nullptr;

  // The first entry point the library lacks, or null when it has them all.
  const char *Bind(const TCodecLibrary &library) {
    if (!library.Bind("initBcg729EncoderChannel", initEncoder)) return "initBcg729EncoderChannel";
    if (!library.Bind("closeBcg729EncoderChannel", closeEncoder)) return "closeBcg729EncoderChannel";
    if (!library.Bind("bcg729Encoder", encoder)) return "bcg729Encoder";
    if (!library.Bind("initBcg729DecoderChannel", initDecoder)) return "initBcg729DecoderChannel";
    if (!library.Bind("closeBcg729DecoderChannel", closeDecoder)) return "closeBcg729DecoderChannel";
    if (!library.Bind("bcg729Decoder", decoder)) return "bcg729Decoder";
    return nullptr;
  }
};

// Invariant: both channels are open or the object does not exist.
struct Tg729Codec::TChannels {
  // Refers to the codec's own table, which therefore has to outlive the channels: Close calls
  // through it.
  const TEntries &entries;
  TEncoderChannel *encoder;
  TDecoderChannel *decoder;
  std::array<std::int16_t, kFrameSamples> input{};
  std::array<std::int16_t, kFrameSamples> output{};

  explicit TChannels(const TEntries &e)
      // Without voice activity detection every frame is a full 10-byte frame.
      : entries(e), encoder(e.initEncoder(0)), decoder(e.initDecoder()) {
    // One channel may have opened while the other failed. The destructor does not run for an
    // object whose constructor throws, so the open one is closed here.
    if (encoder == nullptr || decoder == nullptr) {
      Close();
      throw Exception(QStringLiteral("G.729 channel could not be opened"));
    }
  }
  ~TChannels() { Close(); }
  TChannels(const TChannels &) = delete;
  TChannels &operator=(const TChannels &) = delete;

  void Close() noexcept {
    if (encoder != nullptr) entries.closeEncoder(encoder);
    if (decoder != nullptr) entries.closeDecoder(decoder);
    encoder = nullptr;
    decoder = nullptr;
  }
};

// The channels go with the derived part, before the base closes the library.
Tg729Codec::Tg729Codec(TCodecLibraryPlace place)
    : TLibraryCodec(std::move(place), 10, kFrameBytes, 8.0), entries_(std::make_unique<TEntries>()) {}

// Members are destroyed in reverse order of declaration, channels_ before the entries_ it calls
// through. The destructor is defined here because both nested types are incomplete in the header.
Tg729Codec::~Tg729Codec() = default;

const char *Tg729Codec::BindEntries(const TCodecLibrary &library) {
  return entries_->Bind(library);
}

void Tg729Codec::Open() {
  if (Opened()) return;
  LoadLibrary();
  // The channels' constructor already calls through the entries, so these must be bound by now. If
  // it throws, channels_ stays null and the codec unopened, and Open can be tried again.
  channels_ = std::make_unique<TChannels>(*entries_);
  SetOpened();
}

void Tg729Codec::Encode(QByteArray &stream, const std::int16_t *samples, int byteCount) {
  if (channels_ == nullptr) throw Exception(QStringLiteral("G.729 codec is not open"));
  const int count = samples != nullptr && byteCount > 0 ? std::min(byteCount / 2, kFrameSamples) : 0;
  // Clears what the previous frame left, so a short block ends in silence. Samples past the 80th
  // are dropped, and an empty block still codes one silent frame.
  channels_->input.fill(0);
  std::copy_n(samples, count, channels_->input.begin());
  std::array<std::uint8_t, kFrameBytes> frame{};
  std::uint8_t written = 0;
  entries_->encoder(channels_->encoder, channels_->input.data(), frame.data(), &written);
  stream.append(reinterpret_cast<const char *>(frame.data()), std::min<int>(written, kFrameBytes));
}

void Tg729Codec::DecodeOne(const std::uint8_t *frame, int length, bool erased, bool sid,
                           const TPlayHandler &handler) {
  // Runs even without a handler, so the decoder's state keeps pace with the stream. The output
  // buffer is overwritten by the next frame: a handler that needs the samples later has to copy
  // them.
  entries_->decoder(channels_->decoder, frame, static_cast<std::uint8_t>(length), erased ? 1 : 0,
                    sid ? 1 : 0, 0, channels_->output.data());
  if (handler) handler(channels_->output.data(), kFrameSamples * 2);
}

void Tg729Codec::Decode(const std::uint8_t *payload, int length, int lossCount,
                        const TPlayHandler &handler) {
  if (channels_ == nullptr) throw Exception(QStringLiteral("G.729 codec is not open"));
  if (payload == nullptr || length < 0) length = 0;
  static constexpr std::array<std::uint8_t, kFrameBytes> kErased{};
  // One frame is concealed however large lossCount is, and it comes before the payload's own
  // audio.
  if (lossCount > 0) DecodeOne(kErased.data(), kFrameBytes, true, false, handler);
  for (int offset = 0; offset < length; offset += kFrameBytes) {
    // The library gets a block of its own: whatever it reads of a short frame is ours.
    const int left = std::min(length - offset, kFrameBytes);
    std::array<std::uint8_t, kFrameBytes> frame{};
    std::copy_n(payload + offset, left, frame.begin());
    // A payload of 22 bytes gives two speech frames and one SID frame, so three handler calls of
    // 160 bytes; one of 15 bytes gives a speech frame and a concealed one.
    if (left == kFrameBytes)
      DecodeOne(frame.data(), kFrameBytes, false, false, handler);
    else if (left == kSidBytes)
      DecodeOne(frame.data(), kSidBytes, false, true, handler);
    else
      DecodeOne(kErased.data(), kFrameBytes, true, false, handler);
  }
}

const TCodecModule kG729Module{TCodecs::kPayloadG729, "g729a", "libbcg729.so.0",
                               [](const TCodecLibraryPlace &place) -> std::unique_ptr<TCodec> {
                                 return std::make_unique<Tg729Codec>(place);
                               }};
