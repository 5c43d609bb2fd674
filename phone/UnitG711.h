// G.711 µ-law and A-law, the soft-phone's own codecs: 20 ms frames of 160 samples, one
// byte per sample, in the standard's segment form.
#pragma once

#include "phone/UnitCodecs.h"

#include <cstdint>
#include <vector>

std::uint8_t LinearToUlaw(std::int16_t sample);
std::int16_t UlawToLinear(std::uint8_t code);
std::uint8_t LinearToAlaw(std::int16_t sample);
std::int16_t AlawToLinear(std::uint8_t code);

// The two laws differ only in their sample conversions. The law is chosen once a frame,
// not once a sample, so that each frame's loop is the conversion itself, inlined.
class Tg711Codec : public TCodec {
 public:
  enum class TLaw { Ulaw, Alaw };

  void Encode(QByteArray &stream, const std::int16_t *samples, int byteCount) override;
  // One call of the handler with every sample; the loss count is not used.
  void Decode(const std::uint8_t *payload, int length, int lossCount,
              const TPlayHandler &handler) override;

 protected:
  explicit Tg711Codec(TLaw law) : TCodec(20, 160, 64.0), law_(law) {}

 private:
  TLaw law_;
  std::vector<std::int16_t> decoded_;  // reused by every frame
};

class Tg711uCodec : public Tg711Codec {
 public:
  Tg711uCodec() : Tg711Codec(TLaw::Ulaw) {}
};

class Tg711aCodec : public Tg711Codec {
 public:
  Tg711aCodec() : Tg711Codec(TLaw::Alaw) {}
};

// The two laws' modules: payload types 0 and 8, built in.
extern const TCodecModule kG711uModule;
extern const TCodecModule kG711aModule;
