// TVolumeManager: the two levels and two mutes of the chosen output device that the
// telephony device manager shows and changes. They work on the program's own audio session
// on that device (a software gain on everything the program plays there), so the master
// and the line pair are one level and one mute; a change made elsewhere in the program
// comes back as a session event and is read again.
//
//   inactive --SetDevice(a device there is)--> active --SetDevice(none there is)--> inactive
#pragma once

#include <QString>

#include <memory>

#include "phone/UnitTelephonyServices.h"

class QObject;
class TAudioSession;

class TVolumeManager : public TTelephonyVolume {
 public:
  TVolumeManager();
  ~TVolumeManager() override;

  // "Default Device" or the name of an output device; another name leaves it inactive.
  void SetDevice(const QString &name) override;
  bool IsAvailable() const override { return session_ != nullptr; }
  int MasterVolume() const override { return masterVolume_; }
  int WaveVolume() const override { return waveVolume_; }
  bool MasterMute() const override { return masterMute_; }
  bool WaveMute() const override { return waveMute_; }
  void SetMasterVolume(int level) override;
  void SetWaveVolume(int level) override;
  void SetMasterMute(bool on) override;
  void SetWaveMute(bool on) override;
  // Steps of a percentage of the full level; down stops at 0, up at the full level.
  void VolumeUp(int percent) override;
  void VolumeDown(int percent) override;
  // Reads the session back and fires OnAnyChanged.
  void Refresh();

  const QString &DeviceName() const { return deviceName_; }

 private:
  void SetActive(bool on);
  void ApplyVolume(int level);
  void ApplyMute(bool on);

  QString deviceName_;  // empty: the default device
  std::shared_ptr<TAudioSession> session_;  // null while inactive
  int watch_ = 0;
  std::unique_ptr<QObject> receiver_;  // the session events arrive here
  int masterVolume_ = 0;
  int waveVolume_ = 0;
  bool masterMute_ = false;
  bool waveMute_ = false;
};
