// iLBC in 30 ms mode through a library of the reference interface, when the system has
// one: 240 samples coded in 50 bytes. Owns the library handle and the two instance blocks.
#pragma once

#include "phone/UnitLibraryCodec.h"

#include <cstdint>
#include <memory>

class TilbcCodec : public TLibraryCodec {
 public:
  static constexpr int kFrameSamples = 240;
  static constexpr int kFrameBytes = 50;
  static constexpr int kMaxConcealed = 3;  // lost frames made up before one received

  explicit TilbcCodec(TCodecLibraryPlace place);
  ~TilbcCodec() override;

  // Loads the library and initialises encoder and decoder (30 ms, enhancer on);
  // "Unable to Load DLL " + path when the library cannot be had.
  void Open() override;
  // One frame per call: up to 240 samples (short blocks are padded with silence).
  void Encode(QByteArray &stream, const std::int16_t *samples, int byteCount) override;
  // Up to three concealment frames for the lost ones, then the payload's first frame;
  // a payload shorter than a frame is concealed, not read beyond its end.
  void Decode(const std::uint8_t *payload, int length, int lossCount,
              const TPlayHandler &handler) override;

 private:
  struct TEntries;
  struct TState;

  const char *BindEntries(const TCodecLibrary &library) override;
  void DecodeOne(const std::uint8_t *frame, bool lost, const TPlayHandler &handler);

  std::unique_ptr<TEntries> entries_;
  std::unique_ptr<TState> state_;
};

// Payload type 98 on an iLBC library of the reference interface, when one is installed.
extern const TCodecModule kIlbcModule;
