/*
 * Checks that a wave format is consistent, and picks the wave system in force: the one put in by
 * the latest override, else a PortAudio one. Each override remembers the pointer it replaced and
 * puts it back, so nested overrides must end in the reverse order of their making.
 */
#include "phone/UnitWaveDevices.h"

#include <mutex>
#include <utility>

#include "phone/UnitPortAudioWaveDevice.h"

namespace {

std::mutex systemLock;             // guards both below
TWaveSystem *installed = nullptr;  // not owned: the override's system

}  // namespace

int CheckWaveFormat(const TWaveFormatEx &format) {
  const bool sizeKnown = format.wBitsPerSample == 8 || format.wBitsPerSample == 16;
  const bool channelsKnown = format.nChannels == 1 || format.nChannels == 2;
  if (format.wFormatTag != 1 || !sizeKnown || !channelsKnown || format.nSamplesPerSec < 1000 ||
      format.nSamplesPerSec > 192000)
    return kWaveErrBadFormat;
  // 16-bit mono at 8000 Hz gives 1 * 16 / 8 = 2 bytes a block and 16000 bytes a second.
  const int block = format.nChannels * format.wBitsPerSample / 8;
  if (format.nBlockAlign != block || format.nAvgBytesPerSec != block * format.nSamplesPerSec)
    return kWaveErrBadFormat;
  return kWaveNoError;
}

TWaveSystem &CurrentWaveSystem() {
  std::lock_guard lock(systemLock);
  if (installed != nullptr) return *installed;
  // Kept for the run: PortAudio cannot be started again while a stream of it is open.
  static TPortAudioWaveSystem portAudio;
  return portAudio;
}

TWaveSystemOverride::TWaveSystemOverride(std::unique_ptr<TWaveSystem> system)
    : system_(std::move(system)) {
  std::lock_guard lock(systemLock);
  previous_ = installed;
  installed = system_.get();
}

TWaveSystemOverride::~TWaveSystemOverride() {
  std::lock_guard lock(systemLock);
  installed = previous_;
}
