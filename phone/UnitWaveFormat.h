// The wave format record that the codecs fill and the sound devices open with, and the
// one PCM format of the soft-phone. Kept apart from both so that neither the codecs nor
// the devices depend on the other for it.
#pragma once

#include <cstdint>

// Laid out as the wave file's "fmt " chunk: sound files are read into it field by field.
// A default record is all zeros; FillPCMFormat gives the soft-phone's format.
struct TWaveFormatEx {
  std::uint16_t wFormatTag = 0;  // 1: PCM, the only tag the devices take
  std::uint16_t nChannels = 0;
  std::uint32_t nSamplesPerSec = 0;
  std::uint32_t nAvgBytesPerSec = 0;
  std::uint16_t nBlockAlign = 0;
  std::uint16_t wBitsPerSample = 0;
  std::uint16_t cbSize = 0;
};

// 8000 Hz, 16-bit mono PCM: the one format of the whole soft-phone.
void FillPCMFormat(TWaveFormatEx &format);
