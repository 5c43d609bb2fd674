// libFuzzer target for the .wav reader: any bytes are either refused with the program's
// exception or give a sound whose samples all came from the input.
#include <cstddef>
#include <cstdint>

#include "core/base/Exception.h"
#include "messenger/UnitWavFile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QByteArray bytes = FuzzBytes(data, size);
  try {
    const TWavSound sound = ReadWavData(bytes);
    FuzzCheck(sound.Channels == 1 || sound.Channels == 2, "channels");
    FuzzCheck(sound.BitsPerSample == 8 || sound.BitsPerSample == 16, "bits");
    FuzzCheck(sound.SampleRate > 0, "rate");
    FuzzCheck(sound.Frames() > 0, "frames");
    FuzzCheck(static_cast<std::int64_t>(sound.Samples.size()) == sound.Frames() * sound.Channels,
              "whole frames");
    FuzzCheck(static_cast<std::int64_t>(sound.Samples.size()) * sound.BitsPerSample / 8 <=
                  static_cast<std::int64_t>(size),
              "samples within the input");
  } catch (const Exception &) {
    // refused: what the reader does with a file it cannot play
  }
  return 0;
}
