// The null sound device: capture gives silence at the pace of a real device, on the
// steady clock, and playback takes as long as the sound lasts and can record what it
// played. It stands in where there is no sound card, and tests run the soft-phone's audio
// path on it with devices of their choosing.
#pragma once

#include <QByteArray>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>

#include "phone/UnitWaveDevices.h"

class TNullWaveSystem : public TWaveSystem {
 public:
  // The names the lists report; the default device opens whether or not there are any.
  // With record, every output device keeps what it played.
  TNullWaveSystem(QStringList inputs, QStringList outputs, bool record = false);

  QStringList InputDevices() const override { return inputs_; }
  QStringList OutputDevices() const override { return outputs_; }
  int OpenInput(int device, const TWaveFormatEx &format,
                std::unique_ptr<TWaveInStream> &stream) override;
  int OpenOutput(int device, const TWaveFormatEx &format,
                 std::unique_ptr<TWaveOutStream> &stream) override;

  // What the output device played so far, oldest first (kDefaultWaveDevice for the
  // default); empty without record.
  QByteArray Played(int device) const;

  // The record the streams write to; it outlives the system when a stream does.
  struct TRecord {
    std::mutex lock;                   // guards played
    std::map<int, QByteArray> played;  // by device number, kDefaultWaveDevice for default
  };

 private:
  QStringList inputs_;
  QStringList outputs_;
  std::shared_ptr<TRecord> record_;  // null without record
};

// A null stream for a machine without devices of that direction.
std::unique_ptr<TWaveInStream> MakeNullWaveInStream(const TWaveFormatEx &format);
std::unique_ptr<TWaveOutStream> MakeNullWaveOutStream(const TWaveFormatEx &format);
