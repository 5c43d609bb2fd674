// The program's one way to play a sound file: the messenger's incoming-message sounds and
// the options dialog's try-out go through it, and the soft-phone's audio layer can serve
// it as well. It owns the choice between a real output device and the null player that
// stands in on machines without one (and in tests).
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// A player holds at most one sound at a time. Called from the GUI thread; playing runs
// elsewhere, so neither call waits for the device.
class TSoundPlayer {
 public:
  virtual ~TSoundPlayer() = default;
  // Stops whatever plays, then plays the .wav file without waiting for it. A file that
  // cannot be played is logged and leaves the player silent.
  virtual void PlayFileAsync(const QString &fileName) = 0;
  // Stops the sound that plays now, at once; nothing when none plays.
  virtual void Stop() = 0;
};

// Plays nothing and keeps what it was asked, in order.
class TNullSoundPlayer : public TSoundPlayer {
 public:
  void PlayFileAsync(const QString &fileName) override;
  void Stop() override;

  // Every file asked for, oldest first.
  const QStringList &Played() const { return played_; }
  // The file that would be playing now: the last one asked for, until a stop.
  const QString &Current() const { return current_; }
  // Stops asked for, each play's own stop of the previous sound not counted.
  int StopCount() const { return stopCount_; }

 private:
  QStringList played_;
  QString current_;
  int stopCount_ = 0;
};

// The player on the system's default output device, or the null player when there is no
// output device (logged once per run).
std::unique_ptr<TSoundPlayer> CreateSoundPlayer();
