/*
 * Holds one shared volume and mute state per output device name and tells watchers when it
 * changes. Setters swap atomics without a lock, and Report then queues the handlers under lock_.
 * The lookup functions fill a process-wide map whose entries are not removed here.
 */
#include "phone/UnitAudioSession.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <map>

#include "phone/UnitSoundInOut.h"
#include "phone/UnitWaveDevices.h"

namespace {

std::mutex sessionsLock;  // guards Sessions()

std::map<QString, std::shared_ptr<TAudioSession>> &Sessions() {
  static std::map<QString, std::shared_ptr<TAudioSession>> sessions;
  return sessions;
}

}  // namespace

void TAudioSession::SetVolume(int level) {
  const int held = std::clamp(level, 0, kFullLevel);
  // The exchange returns the replaced level, so setting 70000 at full level is held to 65535 and
  // reports nothing.
  if (volume_.exchange(held) != held) Report(kSessionVolumeChanged);
}

void TAudioSession::SetMute(bool on) {
  if (mute_.exchange(on) != on) Report(kSessionVolumeChanged);
}

double TAudioSession::Gain() const {
  return mute_.load() ? 0.0 : static_cast<double>(volume_.load()) / kFullLevel;
}

int TAudioSession::Watch(QObject *receiver, std::function<void(int code)> handler) {
  std::lock_guard lock(lock_);
  watchers_.push_back(TWatcher{nextId_, receiver, std::move(handler)});
  return nextId_++;
}

void TAudioSession::Unwatch(int id) {
  std::lock_guard lock(lock_);
  watchers_.erase(std::remove_if(watchers_.begin(), watchers_.end(),
                                 [id](const TWatcher &watcher) { return watcher.id == id; }),
                  watchers_.end());
}

void TAudioSession::Report(int code) {
  // Handlers are queued, not run under the lock, so they may call Watch or Unwatch. One already
  // queued can still run after Unwatch.
  std::lock_guard lock(lock_);
  for (const TWatcher &watcher : watchers_)
    QMetaObject::invokeMethod(watcher.receiver, [handler = watcher.handler, code] { handler(code); },
                              Qt::QueuedConnection);
}

std::shared_ptr<TAudioSession> AudioSessionOf(const QString &deviceName) {
  std::lock_guard lock(sessionsLock);
  std::shared_ptr<TAudioSession> &session = Sessions()[deviceName];
  // Created under the map's lock, so two threads asking for one name get the same session.
  if (!session) session = std::make_shared<TAudioSession>();
  return session;
}

std::shared_ptr<TAudioSession> AudioSessionOfDevice(int device) {
  const QStringList devices = CurrentWaveSystem().OutputDevices();
  // With two devices, 0 and 1 select by position; 2 or -1 gives the default.
  return AudioSessionOf(device >= 0 && device < devices.size() ? devices[device] : kDefaultDeviceName);
}
