/*
 * Turns an RTP payload type into a working codec and passes a call's audio through it. A type is
 * looked up in the module table, the module creates the codec with its library's place, and
 * OpenCodec keeps the opened one for Encode and Decode, which throw until then. The base codec
 * here copies PCM through unchanged, and the level meter works on its own without an open codec.
 */
#include "phone/UnitCodecs.h"

#include "core/base/Exception.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The quotient rounded to the nearest integer, halves to the even one; both non-negative.
std::int64_t DivideRoundEven(std::int64_t dividend, std::int64_t divisor) {
  const std::int64_t quotient = dividend / divisor;
  // The rest is compared doubled, so a half is detected without fractions: 7/2 leaves quotient 3,
  // odd, and gives 4; 5/2 leaves 2, even, and stays 2.
  const std::int64_t twiceRest = 2 * (dividend % divisor);
  if (twiceRest > divisor || (twiceRest == divisor && (quotient & 1) != 0)) return quotient + 1;
  return quotient;
}

}  // namespace

void TCodec::Open() {
  opened_ = true;
}

void TCodec::Encode(QByteArray &stream, const std::int16_t *samples, int byteCount) {
  if (samples != nullptr && byteCount > 0)
    stream.append(reinterpret_cast<const char *>(samples), byteCount);
}

void TCodec::Decode(const std::uint8_t *payload, int length, int /*lossCount*/,
                    const TPlayHandler &handler) {
  if (payload == nullptr || length < 0) length = 0;
  // Copied so that the handler gets aligned samples whatever the payload's address.
  std::vector<std::int16_t> samples(static_cast<std::size_t>(length + 1) / 2);
  // An odd length fills only the first byte of the last sample, the other staying zero from the
  // vector; the handler is still told the odd byte count.
  std::copy_n(payload, length, reinterpret_cast<std::uint8_t *>(samples.data()));
  if (handler) handler(samples.data(), length);
}

bool TCodec::IsAvailable() {
  return true;
}

TCodecPlaces TCodecPlaces::System() {
  TCodecPlaces places;
  for (const TCodecModule *module : CodecModules()) {
    if (module->Library) places.Libraries[module->Name] = {module->Library, SystemLibraryFolders()};
  }
  return places;
}

TCodecs::TCodecs(TCodecPlaces places) : places_(std::move(places)) {}

TCodecs::~TCodecs() = default;

const TCodecModule *TCodecs::ModuleOf(int payloadType) {
  for (const TCodecModule *module : CodecModules()) {
    if (module->PayloadType == payloadType) return module;
  }
  return nullptr;
}

std::unique_ptr<TCodec> TCodecs::CreateCodec(int payloadType) const {
  const TCodecModule *module = ModuleOf(payloadType);
  if (module == nullptr) return nullptr;
  TCodecLibraryPlace place;
  if (module->Library) {
    // A module without an entry in the places is not switched off: it falls back to its own
    // library name in the system folders.
    const auto found = places_.Libraries.find(module->Name);
    place = found != places_.Libraries.end() ? found->second
                                             : TCodecLibraryPlace{module->Library, SystemLibraryFolders()};
  }
  return module->Create(place);
}

bool TCodecs::IsAvailable(int payloadType) const {
  // Asks a temporary codec, so a query leaves the open one untouched.
  const std::unique_ptr<TCodec> codec = CreateCodec(payloadType);
  return codec != nullptr && codec->IsAvailable();
}

void TCodecs::OpenCodec(int payloadType, const QString &name, TWaveFormatEx &format) {
  // Closing comes first, so any throw below leaves no codec open, not the previous one. The
  // members are set only after Open has succeeded.
  CloseCodec();
  if (!IsAvailable(payloadType)) throw Exception(QStringLiteral("Codec Not Suported"));
  if (!FillPCMFormat(payloadType, format))
    throw Exception(QStringLiteral("FillWaveFormatEx failed"));
  std::unique_ptr<TCodec> codec = CreateCodec(payloadType);
  if (codec == nullptr)
    throw Exception(QStringLiteral("Codec %1 %2 not suported").arg(payloadType).arg(name));
  codec->Open();  // a failure leaves the registry closed
  codec_ = std::move(codec);
  payloadType_ = payloadType;
  name_ = name;
}

void TCodecs::CloseCodec() noexcept {
  payloadType_ = -1;
  name_.clear();
  codec_.reset();
}

TCodec &TCodecs::OpenOne() {
  if (codec_ == nullptr) throw Exception(QStringLiteral("No codec open"));
  return *codec_;
}

void TCodecs::Encode(QByteArray &stream, const std::int16_t *samples, int byteCount) {
  OpenOne().Encode(stream, samples, byteCount);
}

void TCodecs::Decode(const std::uint8_t *payload, int length, int lossCount,
                     const TPlayHandler &handler) {
  OpenOne().Decode(payload, length, lossCount, handler);
}

QString TCodecs::CodecName() const {
  const TCodecModule *module = codec_ != nullptr ? ModuleOf(payloadType_) : nullptr;
  return module != nullptr ? QString::fromLatin1(module->Name) : QString();
}

bool TCodecs::FillPCMFormat(int payloadType, TWaveFormatEx &format) {
  // Every codec of the phone speaks the devices' one format.
  if (ModuleOf(payloadType) == nullptr) return false;
  ::FillPCMFormat(format);
  return true;
}

int TCodecs::LevelMeter(int previousLevel, const std::int16_t *samples, int byteCount) {
  const int count = samples != nullptr && byteCount > 0 ? byteCount / 2 : 0;
  std::int64_t sum = 0;
  // Widened to int before abs, so -32768 counts as 32768; the 64-bit sum holds any block an int
  // can measure.
  for (int i = 0; i < count; ++i) sum += std::abs(static_cast<int>(samples[i]));
  const std::int64_t mean = count > 0 ? DivideRoundEven(sum, count) : 0;
  // From here on previousLevel is at least mean and so not negative, as DivideRoundEven requires.
  // With 100 before and a mean of 50, 1400 tenths round to 140 and halve to 70.
  if (previousLevel < mean) return static_cast<int>(mean);
  // round(previous × 0.9 + mean) in tenths, so that halves are exact.
  return static_cast<int>(DivideRoundEven(9 * std::int64_t{previousLevel} + 10 * mean, 10) / 2);
}
