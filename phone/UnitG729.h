// G.729 Annex A through the system's bcg729 library: 10 ms frames of 80 samples coded in
// 10 bytes. Owns the library handle and the library's encoder and decoder channels.
#pragma once

#include "phone/UnitLibraryCodec.h"

#include <cstdint>
#include <memory>

class Tg729Codec : public TLibraryCodec {
 public:
  static constexpr int kFrameSamples = 80;
  static constexpr int kFrameBytes = 10;
  static constexpr int kSidBytes = 2;  // a comfort-noise frame of Annex B

  explicit Tg729Codec(TCodecLibraryPlace place);
  ~Tg729Codec() override;

  // Loads the library and opens both channels; "Unable to Load DLL " + path when the
  // library cannot be had, an entry point's name when one is missing.
  void Open() override;
  // One frame per call: up to 80 samples (short blocks are padded with silence).
  void Encode(QByteArray &stream, const std::int16_t *samples, int byteCount) override;
  // One concealment frame first when frames were lost, then each 10-byte frame; a
  // trailing 2-byte SID frame is decoded as comfort noise, any other fragment is
  // concealed as a lost frame. Nothing beyond the payload is read.
  void Decode(const std::uint8_t *payload, int length, int lossCount,
              const TPlayHandler &handler) override;

 private:
  struct TEntries;
  struct TChannels;

  const char *BindEntries(const TCodecLibrary &library) override;
  void DecodeOne(const std::uint8_t *frame, int length, bool erased, bool sid,
                 const TPlayHandler &handler);

  std::unique_ptr<TEntries> entries_;
  std::unique_ptr<TChannels> channels_;
};

// Payload type 18 on the system's bcg729.
extern const TCodecModule kG729Module;
