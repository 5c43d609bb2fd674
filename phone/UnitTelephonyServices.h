// What the telephony device manager needs from its neighbours and cannot make itself:
// the call-progress sounds, the volume of the output device, and the window that asks
// the user to pick up the handset. The sound and volume units implement the first two;
// the soft-phone's window layer installs the prompt (the phone library draws no window).
// The null forms stand in while nothing better is installed.
#pragma once

#include <QString>

#include <functional>

// The ring-in, ring-back and busy sounds and the beeps for waiting calls.
class TTelephonySounds {
 public:
  virtual ~TTelephonySounds() = default;
  virtual void StopAll() = 0;
  virtual void SetBusy(bool on) = 0;
  virtual void SetRingBack(bool on) = 0;
  virtual void SetRingIn(bool on) = 0;
  virtual void SetWaitingCalls(int count) = 0;
  // The device of the busy and ring-back sounds and the beeps, and that of the ring.
  virtual void SetVoiceDevice(const QString &name) = 0;
  virtual void SetRingDevice(const QString &name) = 0;
};

// Two levels (0 to 65535) and two mutes of the chosen output device: the master pair and
// the line (wave) pair.
class TTelephonyVolume {
 public:
  virtual ~TTelephonyVolume() = default;
  virtual void SetDevice(const QString &name) = 0;
  // Whether the levels can be read and set at all.
  virtual bool IsAvailable() const = 0;
  virtual int MasterVolume() const = 0;
  virtual int WaveVolume() const = 0;
  virtual bool MasterMute() const = 0;
  virtual bool WaveMute() const = 0;
  virtual void SetMasterVolume(int level) = 0;
  virtual void SetWaveVolume(int level) = 0;
  virtual void SetMasterMute(bool on) = 0;
  virtual void SetWaveMute(bool on) = 0;
  virtual void VolumeUp(int percent) = 0;
  virtual void VolumeDown(int percent) = 0;

  // Any level or mute changed, here or outside the program.
  std::function<void(TTelephonyVolume *sender)> OnAnyChanged;
};

// A window that stays on top, not modal, until it is closed or the user closes it.
class TPickUpPrompt {
 public:
  virtual ~TPickUpPrompt() = default;
  // In place of a prompt already shown.
  virtual void Show(const QString &caption, const QString &text) = 0;
  // Nothing when none is shown.
  virtual void Close() = 0;
  virtual bool Shown() const = 0;
};

class TNullTelephonySounds : public TTelephonySounds {
 public:
  void StopAll() override {}
  void SetBusy(bool) override {}
  void SetRingBack(bool) override {}
  void SetRingIn(bool) override {}
  void SetWaitingCalls(int) override {}
  void SetVoiceDevice(const QString &) override {}
  void SetRingDevice(const QString &) override {}
};

// No volume control: never available, every level 0 and nothing muted.
class TNullTelephonyVolume : public TTelephonyVolume {
 public:
  void SetDevice(const QString &) override {}
  bool IsAvailable() const override { return false; }
  int MasterVolume() const override { return 0; }
  int WaveVolume() const override { return 0; }
  bool MasterMute() const override { return false; }
  bool WaveMute() const override { return false; }
  void SetMasterVolume(int) override {}
  void SetWaveVolume(int) override {}
  void SetMasterMute(bool) override {}
  void SetWaveMute(bool) override {}
  void VolumeUp(int) override {}
  void VolumeDown(int) override {}
};
