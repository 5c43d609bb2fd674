/*
 * Fills in a PCM format whose sizes agree: 2-byte blocks, 8000 * 2 = 16000 bytes a second.
 */
#include "phone/UnitWaveFormat.h"

void FillPCMFormat(TWaveFormatEx &format) {
  format = TWaveFormatEx{};
  format.wFormatTag = 1;
  format.nChannels = 1;
  format.nSamplesPerSec = 8000;
  format.nAvgBytesPerSec = 16000;
  format.nBlockAlign = 2;
  format.wBitsPerSample = 16;
  format.cbSize = 0;
}
