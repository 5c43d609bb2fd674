// The phone's sounds: a one-shot player of a .wav file or of a sound made in memory, the
// manager that plays a file on one named device or on all of them, and the call-progress
// sounds (ring-in, ring-back, busy) with the beeps for waiting calls, repeated on timers.
// The manager owns its players; each frees itself through the manager once played.
// Everything runs on the GUI thread.
//
// A player:  made --PlayFile/PlayStream--> playing --last buffer done / failure--> finished
//            (closed, then freed by its manager on the next turn of the event loop)
// Each sound of the call progress: off --Set*(true)--> repeating on its timer (busy stops
//            by itself after four plays) --Set*(false) / StopAll / another sound--> off
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "phone/UnitSoundInOut.h"
#include "phone/UnitTelephonyServices.h"

class QObject;
class QTimer;

// One sound through one playback component, then closed.
class TPlayOneFile : public TACMOut {
 public:
  TPlayOneFile() = default;
  ~TPlayOneFile() override;

  // Reads the whole file (bounded, every chunk checked) and plays it on the device; a
  // file that cannot be read or a device that does not open is logged and finishes the
  // player without sound.
  void PlayFile(int device, const QString &fileName);
  // Plays the bytes as they are in the format given.
  void PlayStream(int device, const TWaveFormatEx &format, const QByteArray &bytes);
  bool Finished() const { return finished_; }

  // Called once, when the player has closed.
  std::function<void(TPlayOneFile *player)> OnFinished;

 protected:
  void BufferDone(TWaveHeader *header) override;

 private:
  void Play(int device, const TWaveFormatEx &format, const char *data, int size);
  void Finish();

  bool finished_ = false;
};

class TPlayManager {
 public:
  TPlayManager();
  virtual ~TPlayManager();
  TPlayManager(const TPlayManager &) = delete;
  TPlayManager &operator=(const TPlayManager &) = delete;

  // Nothing when the file is missing or there is no output device. "На все доступные
  // устройства": once on every device; "Default Device" or a name no device has: the
  // first device; an empty name no device has: nothing.
  void PlaySound(const QString &fileName, const QString &deviceName);
  // The players still playing.
  int PlayerCount() const;
  // Closes every player now.
  void CloseAll();

 protected:
  TPlayOneFile *NewPlayer();

 private:
  void PlayerFinished(TPlayOneFile *player);

  std::vector<std::unique_ptr<TPlayOneFile>> players_;
  std::vector<std::unique_ptr<TPlayOneFile>> finished_;  // freed on the next turn
  std::unique_ptr<QObject> receiver_;
};

class TPlayTelephonyEvents : public TPlayManager, public TTelephonySounds {
 public:
  static constexpr int kBusyIntervalMs = 800;
  static constexpr int kRingIntervalMs = 3000;
  static constexpr int kBusyPlays = 4;
  static constexpr int kBeepIntervalMs = 4500;
  static constexpr int kBeeps = 4;

  TPlayTelephonyEvents();
  ~TPlayTelephonyEvents() override;

  void StopAll() override;
  void SetBusy(bool on) override;
  void SetRingBack(bool on) override;
  void SetRingIn(bool on) override;
  void SetWaitingCalls(int count) override;
  void SetVoiceDevice(const QString &name) override { soundsDevice_ = name; }
  void SetRingDevice(const QString &name) override { ringDevice_ = name; }

  QString BusyFile;
  QString RingBackFile;
  QString RingInFile;
  const QString &SoundsDevice() const { return soundsDevice_; }
  const QString &RingDevice() const { return ringDevice_; }
  bool RepeatActive() const;
  bool BeepActive() const;
  int RepeatCount() const { return repeatCount_; }
  int BeepCount() const { return beepCount_; }

  // One repetition of the sound that is on, and one tick of the beeps (the timers' work).
  void Repeat();
  void BeepTick();

  // The waiting-call beep: 400 Hz for 200 ms, 100 ms of silence, the tone again, as
  // 16-bit samples at 8000 Hz, the format it is played with.
  static QByteArray MakeBeep();
  static void GenerateTone(QByteArray &stream, int frequency, int amplitude, int durationMs);
  static void GenerateNoise(QByteArray &stream, int amplitude, int durationMs);

 private:
  void Switch(bool &flag, bool on, int intervalMs);

  QString soundsDevice_;
  QString ringDevice_;
  bool busy_ = false;
  bool ringBack_ = false;
  bool ringIn_ = false;
  int repeatCount_ = 0;
  int beepCount_ = 0;
  int waitingCalls_ = 0;
  std::unique_ptr<QTimer> repeatTimer_;
  std::unique_ptr<QTimer> beepTimer_;
};

// The sound files beside the program: <program folder>/Sounds/<name>.
QString TelephonySoundFile(const QString &name);
