/*
 * Mirrors the volume and mute state of one output device's audio session and passes changes on to
 * it. SetDevice picks the device, SetActive attaches to its session, and the session's change
 * notices lead to Refresh, which copies the state and raises OnAnyChanged. The master and wave
 * values are remembered separately but act on the same session, so Refresh makes them equal again.
 */
#include "phone/UnitVolumeManager.h"

#include <QObject>

#include <cmath>

#include "core/UnitErrorGuard.h"
#include "phone/UnitAudioSession.h"
#include "phone/UnitSoundInOut.h"
#include "phone/UnitWaveDevices.h"

TVolumeManager::TVolumeManager() : receiver_(std::make_unique<QObject>()) {}

TVolumeManager::~TVolumeManager() {
  // Cleared first, so that the owner is not called during teardown.
  OnAnyChanged = nullptr;
  SetActive(false);
}

// Drops the old watch even when switching on, so a repeated call attaches anew instead of watching
// twice. With no session, as when the named device is gone, the setters just remember their
// values.
void TVolumeManager::SetActive(bool on) {
  if (session_) {
    session_->Unwatch(watch_);
    session_.reset();
    watch_ = 0;
  }
  if (!on) return;
  const QStringList devices = CurrentWaveSystem().OutputDevices();
  if (devices.isEmpty()) return;
  if (!deviceName_.isEmpty() && !devices.contains(deviceName_)) return;
  session_ = AudioSessionOf(deviceName_.isEmpty() ? kDefaultDeviceName : deviceName_);
  watch_ = session_->Watch(receiver_.get(), [this](int) {
    GuardBoundary("TVolumeManager.SessionChanged", [this] { Refresh(); });
  });
}

void TVolumeManager::SetDevice(const QString &name) {
  SetActive(false);
  // An empty name stands for the default device, which SetActive does not look for in the list.
  deviceName_ = name == kDefaultDeviceName ? QString() : name;
  SetActive(true);
  Refresh();
}

// Without a session the last values stay, and the event is raised all the same.
void TVolumeManager::Refresh() {
  if (session_) {
    masterVolume_ = waveVolume_ = session_->Volume();
    masterMute_ = waveMute_ = session_->Mute();
  }
  if (OnAnyChanged) OnAnyChanged(this);
}

void TVolumeManager::ApplyVolume(int level) {
  if (session_) session_->SetVolume(level);
}

void TVolumeManager::ApplyMute(bool on) {
  if (session_) session_->SetMute(on);
}

void TVolumeManager::SetMasterVolume(int level) {
  if (level == masterVolume_) return;
  masterVolume_ = level;
  ApplyVolume(level);
}

void TVolumeManager::SetWaveVolume(int level) {
  if (level == waveVolume_) return;
  waveVolume_ = level;
  ApplyVolume(level);
}

void TVolumeManager::SetMasterMute(bool on) {
  if (on == masterMute_) return;
  masterMute_ = on;
  ApplyMute(on);
}

void TVolumeManager::SetWaveMute(bool on) {
  if (on == waveMute_) return;
  waveMute_ = on;
  ApplyMute(on);
}

namespace {

int StepOf(int percent) {
  return static_cast<int>(std::lround(percent / 100.0 * TAudioSession::kFullLevel));
}

}  // namespace

void TVolumeManager::VolumeDown(int percent) {
  const int level = waveVolume_ - StepOf(percent);
  SetWaveVolume(level < 0 ? 0 : level);
}

void TVolumeManager::VolumeUp(int percent) {
  if (percent == 0) return;
  // Held to the full level here too: a level above it would need as many steps down
  // before the sound got any softer.
  const int level = waveVolume_ + StepOf(percent);
  SetWaveVolume(level > TAudioSession::kFullLevel ? TAudioSession::kFullLevel : level);
}
