#include "phone/UnitCodecs.h"

#include "core/base/Exception.h"
#include "phone/UnitG711.h"
#include "phone/UnitG729.h"
#include "phone/UnitIlbc.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The quotient rounded to the nearest integer, halves to the even one; both non-negative.
std::int64_t DivideRoundEven(std::int64_t dividend, std::int64_t divisor) {
  const std::int64_t quotient = dividend / divisor;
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
  std::copy_n(payload, length, reinterpret_cast<std::uint8_t *>(samples.data()));
  if (handler) handler(samples.data(), length);
}

bool TCodec::IsAvailable() {
  return true;
}

TCodecPlaces TCodecPlaces::System() {
  return {{"libbcg729.so.0", SystemLibraryFolders()}, {"libilbc.so.0", SystemLibraryFolders()}};
}

TCodecs::TCodecs(TCodecPlaces places) : places_(std::move(places)) {}

TCodecs::~TCodecs() = default;

std::unique_ptr<TCodec> TCodecs::CreateCodec(int payloadType) const {
  switch (payloadType) {
    case kPayloadPCMU: return std::make_unique<Tg711uCodec>();
    case kPayloadPCMA: return std::make_unique<Tg711aCodec>();
    case kPayloadG729: return std::make_unique<Tg729Codec>(places_.G729);
    case kPayloadIlbc: return std::make_unique<TilbcCodec>(places_.Ilbc);
    default: return nullptr;
  }
}

bool TCodecs::IsAvailable(int payloadType) const {
  const std::unique_ptr<TCodec> codec = CreateCodec(payloadType);
  return codec != nullptr && codec->IsAvailable();
}

void TCodecs::OpenCodec(int payloadType, const QString &name, TWaveFormatEx &format) {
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
  switch (codec_ != nullptr ? payloadType_ : -1) {
    case kPayloadPCMU: return QStringLiteral("g711u");
    case kPayloadPCMA: return QStringLiteral("g711a");
    case kPayloadG729: return QStringLiteral("g729a");
    case kPayloadIlbc: return QStringLiteral("ilbc");
    default: return QString();
  }
}

bool TCodecs::FillPCMFormat(int payloadType, TWaveFormatEx &format) {
  switch (payloadType) {
    case kPayloadPCMU:
    case kPayloadPCMA:
    case kPayloadG729:
    case kPayloadIlbc: ::FillPCMFormat(format); return true;
    default: return false;
  }
}

int TCodecs::LevelMeter(int previousLevel, const std::int16_t *samples, int byteCount) {
  const int count = samples != nullptr && byteCount > 0 ? byteCount / 2 : 0;
  std::int64_t sum = 0;
  for (int i = 0; i < count; ++i) sum += std::abs(static_cast<int>(samples[i]));
  const std::int64_t mean = count > 0 ? DivideRoundEven(sum, count) : 0;
  if (previousLevel < mean) return static_cast<int>(mean);
  // round(previous × 0.9 + mean) in tenths, so that halves are exact.
  return static_cast<int>(DivideRoundEven(9 * std::int64_t{previousLevel} + 10 * mean, 10) / 2);
}
