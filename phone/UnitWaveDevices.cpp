#include "phone/UnitWaveDevices.h"

#include <mutex>
#include <utility>

#include "phone/UnitPortAudioWaveDevice.h"

namespace {

std::mutex systemLock;             // guards both below
TWaveSystem *installed = nullptr;  // not owned: the override's system

}  // namespace

int CheckWaveFormat(const TACMWaveFormat &format) {
  const bool sizeKnown = format.BitsPerSample == 8 || format.BitsPerSample == 16;
  const bool channelsKnown = format.Channels == 1 || format.Channels == 2;
  if (format.FormatTag != 1 || !sizeKnown || !channelsKnown || format.SamplesPerSec < 1000 ||
      format.SamplesPerSec > 192000)
    return kWaveErrBadFormat;
  const int block = format.Channels * format.BitsPerSample / 8;
  if (format.BlockAlign != block || format.AvgBytesPerSec != block * format.SamplesPerSec)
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
