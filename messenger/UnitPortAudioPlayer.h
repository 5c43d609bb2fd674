// The sound player on the system's default output device through PortAudio. It owns one
// worker thread that reads the file and writes it to a blocking stream, so the GUI thread
// never waits for the file or the device.
//
// Worker:  Idle --play--> Playing --last chunk written--> Idle
//                            |  \--stop or newer play: stream aborted--> Idle (or Playing)
//          any --destroyed--> Gone (the sound is aborted, the thread joined)
#pragma once

#include <memory>

#include "messenger/UnitSoundPlayer.h"

class TPortAudioPlayer : public TSoundPlayer {
 public:
  // A player, or nullptr when PortAudio cannot start or finds no default output device;
  // the reason then goes to *reason when given.
  static std::unique_ptr<TPortAudioPlayer> Create(QString *reason = nullptr);
  ~TPortAudioPlayer() override;
  TPortAudioPlayer(const TPortAudioPlayer &) = delete;
  TPortAudioPlayer &operator=(const TPortAudioPlayer &) = delete;

  void PlayFileAsync(const QString &fileName) override;
  void Stop() override;

 private:
  struct State;
  TPortAudioPlayer();
  std::unique_ptr<State> d_;
};
