// libFuzzer target for the codecs' framing of received RTP payloads: any payload of any
// length, after any number of lost frames, decodes to no more sound than its frames and
// the lost ones stand for, and re-encoding that sound gives whole frames again.
//
// Input: a byte that picks the codec (G.711 mu-law or A-law, G.729 when its library is
// there) and the lost frames, then the payload.
#include <cstddef>
#include <cstdint>

#include "core/base/Exception.h"
#include "phone/UnitCodecs.h"
#include "phone/UnitWaveFormat.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

TCodecs &Codecs() {
  static TCodecs *const codecs = new TCodecs;
  return *codecs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  static const int kTypes[] = {TCodecs::kPayloadPCMU, TCodecs::kPayloadPCMA, TCodecs::kPayloadG729};
  const int type = kTypes[(data[0] & 3) % 3];
  const int lost = (data[0] >> 2) & 3;
  TCodecs &codecs = Codecs();
  if (!codecs.IsAvailable(type)) return 0;
  TWaveFormatEx format;
  try {
    codecs.OpenCodec(type, QString(), format);
  } catch (const Exception &e) {
    FuzzFail(QStringLiteral("an available codec does not open: ") + e.Message());
  }
  const TCodec &codec = *codecs.Codec();
  const int length = static_cast<int>(size - 1);
  const int frames =
      codec.FrameBytes() > 0 ? (length + codec.FrameBytes() - 1) / codec.FrameBytes() : length;
  // 8000 samples a second of 16 bits.
  const qsizetype frameSound = 16LL * codec.FrameMs();
  QByteArray sound;
  codecs.Decode(data + 1, length, lost, [&](const std::int16_t *samples, int byteCount) {
    FuzzCheck(byteCount >= 0 && byteCount % 2 == 0, "whole samples");
    sound.append(reinterpret_cast<const char *>(samples), byteCount);
  });
  FuzzCheck(sound.size() <= frameSound * (frames + lost), "no more sound than the frames hold");
  const qsizetype whole = sound.size() - sound.size() % frameSound;
  QByteArray encoded;
  codecs.Encode(encoded, reinterpret_cast<const std::int16_t *>(sound.constData()),
                static_cast<int>(whole));
  FuzzCheck(codec.FrameBytes() <= 0 || encoded.size() % codec.FrameBytes() == 0,
            "encoding gives whole frames");
  return 0;
}
