// The sound devices of a real machine, through PortAudio. It owns one start of the
// library for its life and the device lists read at that start. A direction without any
// device opens the null device for the default, so that calls run silently on a machine
// without a sound card.
#pragma once

#include <QStringList>

#include <vector>

#include "phone/UnitWaveDevices.h"

class TPortAudioWaveSystem : public TWaveSystem {
 public:
  TPortAudioWaveSystem();
  ~TPortAudioWaveSystem() override;
  TPortAudioWaveSystem(const TPortAudioWaveSystem &) = delete;
  TPortAudioWaveSystem &operator=(const TPortAudioWaveSystem &) = delete;

  // False when PortAudio could not start; it then lists no device.
  bool Started() const { return started_; }

  // The number in the list of the system's default device, which a negative device
  // number opens; -1 when there is none.
  int DefaultInputDevice() const;
  int DefaultOutputDevice() const;

  QStringList InputDevices() const override { return inputNames_; }
  QStringList OutputDevices() const override { return outputNames_; }
  int OpenInput(int device, const TWaveFormatEx &format,
                std::unique_ptr<TWaveInStream> &stream) override;
  int OpenOutput(int device, const TWaveFormatEx &format,
                 std::unique_ptr<TWaveOutStream> &stream) override;

 private:
  bool started_ = false;
  // PortAudio's device indexes in list order, and their names.
  std::vector<int> inputs_;
  std::vector<int> outputs_;
  QStringList inputNames_;
  QStringList outputNames_;
};
