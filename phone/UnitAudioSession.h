// The program's own audio sessions: one level and one mute per output device over all
// that the program plays there, applied as a software gain by the playback component.
// The session of a device outlives its streams; whoever changes it, everybody watching
// it hears of the change on his own thread, as the desktop's mixer reports it.
#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;

// What changed, as the session reports it.
constexpr int kSessionVolumeChanged = 6;
constexpr int kSessionDisconnected = 13;

class TAudioSession {
 public:
  static constexpr int kFullLevel = 65535;

  int Volume() const { return volume_.load(); }
  bool Mute() const { return mute_.load(); }
  // Levels outside 0 to 65535 are held to it. Each change is reported to the watchers.
  void SetVolume(int level);
  void SetMute(bool on);
  // The factor a sample is multiplied by: 0 while muted.
  double Gain() const;

  // The handler runs queued on the receiver's thread for each change; it is dropped with
  // the receiver. An id for Unwatch.
  int Watch(QObject *receiver, std::function<void(int code)> handler);
  void Unwatch(int id);

 private:
  void Report(int code);

  std::atomic<int> volume_{kFullLevel};
  std::atomic<bool> mute_{false};
  struct TWatcher {
    int id;
    QObject *receiver;  // not owned; Unwatch comes before it goes
    std::function<void(int)> handler;
  };
  std::mutex lock_;  // guards watchers_ and nextId_
  std::vector<TWatcher> watchers_;
  int nextId_ = 1;
};

// The session of the output device of that name ("Default Device" for the default one),
// made on first use and kept for the run.
std::shared_ptr<TAudioSession> AudioSessionOf(const QString &deviceName);
// The session of an output device by its number (negative: the default device).
std::shared_ptr<TAudioSession> AudioSessionOfDevice(int device);
