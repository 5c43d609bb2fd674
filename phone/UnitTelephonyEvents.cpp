/*
 * Moves the soft-phone's call state and passes each change on in order: mutes, handset or tones,
 * listeners, then the state timer. Two single-shot timers do the unattended work: one searches the
 * drivers for a handset and releases an unwanted one, the other returns a finished call to tsReady
 * and offers waiting calls again. While a handset is attached, state changes and volume steps go
 * to it; otherwise they go to the sounds and volume objects. Drivers call back in with lost
 * devices, keys and numbers, and listeners may re-enter too, so members can change during a
 * notification.
 */
#include "phone/UnitTelephonyEvents.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/SDK/IniFiles.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/base/UnitOvantSystem.h"
#include "phone/UnitSoundInOut.h"
#include "phone/UnitWaveDevices.h"

namespace {

// Full scale of a master or line level; the percentage calculations divide by it or multiply with
// it.
constexpr int kFullLevel = 65535;

int ClampLevel(int level) {
  return level < 0 ? 0 : (level > kFullLevel ? kFullLevel : level);
}

}  // namespace

TTelephonyEvents::TTelephonyEvents(std::unique_ptr<TTelephonySounds> sounds,
                                   std::unique_ptr<TTelephonyVolume> volume)
    : sounds_(sounds ? std::move(sounds) : std::make_unique<TNullTelephonySounds>()),
      volume_(volume ? std::move(volume) : std::make_unique<TNullTelephonyVolume>()),
      pollTimer_(std::make_unique<QTimer>()),
      stateTimer_(std::make_unique<QTimer>()),
      inputDevice_(kDefaultDeviceName),
      voiceOutputDevice_(kDefaultDeviceName),
      ringDevice_(kDefaultDeviceName),
      settingsFileName_(GetProgramFolder() + QStringLiteral("config.ini")) {
  // Paired with ReleaseLog as the destructor's last step, so drivers closing their devices there
  // can still log.
  AcquireLog();
  // Single-shot: a tick that wants another must start the timer itself, so an attached handset
  // ends the polling simply by not restarting it.
  pollTimer_->setSingleShot(true);
  pollTimer_->setInterval(kPollInterval);
  QObject::connect(pollTimer_.get(), &QTimer::timeout, pollTimer_.get(), [this] {
    GuardBoundary("TTelephonyEvents.PollDevices", [this] { PollDevices(); });
  });
  stateTimer_->setSingleShot(true);
  stateTimer_->setInterval(kStateInterval);
  QObject::connect(stateTimer_.get(), &QTimer::timeout, stateTimer_.get(), [this] {
    GuardBoundary("TTelephonyEvents.StateTimer", [this] { StateTimerTick(); });
  });
  audioPresent_ = EvaluateAudioPresent();
  volume_->OnAnyChanged = [this](TTelephonyVolume *) { Fire(OnVolumeChanged); };
}

TTelephonyEvents::~TTelephonyEvents() {
  // The volume goes first because its callback captures this object; the guard keeps a failure
  // there from leaving the destructor.
  GuardBoundary("TTelephonyEvents.Destroy", [this] {
    volume_->OnAnyChanged = nullptr;
    volume_.reset();
  });
  // Freed drivers close their devices; with the owner gone they report nothing back.
  activeDevice_ = nullptr;
  for (auto &driver : drivers_) driver->ClearOwner();
  pollTimer_.reset();
  stateTimer_.reset();
  drivers_.clear();
  ClosePickUpPrompt();
  prompt_.reset();
  sounds_.reset();
  ReleaseLog();
}

// The list owns the drivers through pointers, so its growth does not move a driver that
// activeDevice_ points to.
void TTelephonyEvents::AddDriver(std::unique_ptr<TBaseTelephony> driver) {
  drivers_.push_back(std::move(driver));
}

void TTelephonyEvents::SetPickUpPrompt(std::unique_ptr<TPickUpPrompt> prompt) {
  ClosePickUpPrompt();
  prompt_ = std::move(prompt);
}

void TTelephonyEvents::Fire(const TNotifyEvent &event) {
  if (event) event(this);
}

bool TTelephonyEvents::EvaluateAudioPresent() {
  const TWaveSystem &system = CurrentWaveSystem();
  return !system.OutputDevices().isEmpty() && !system.InputDevices().isEmpty();
}

// The call state ------------------------------------------------------------------------

void TTelephonyEvents::SetState(TTelephonyState state) {
  // A repeated state has no effect at all: no tone restarts, no listener is told and the state
  // timer keeps running.
  if (state == state_) return;
  if (state_ == tsCallIn) ClosePickUpPrompt();
  state_ = state;
  // Must follow the assignment, since it reads state_, and precede the tones, so that mutes are
  // already lifted when the ringing starts.
  UpdateAudioInUse();
  if (activeDevice_ != nullptr) {
    // The handset shows the state and makes its own sounds.
    activeDevice_->SetState(state);
  } else if (state == tsRingBack) {
    sounds_->SetRingBack(true);
  } else if (state == tsCallFailed || state == tsCallEnd) {
    // The busy tone lasts until the state timer brings tsReady, which lands in the StopAll branch.
    sounds_->SetBusy(true);
  } else if (state == tsCallIn) {
    sounds_->SetRingIn(true);
  } else {
    sounds_->StopAll();
  }
  // A listener may set another state from here, so the code below tests state_ and not the
  // parameter.
  Fire(OnStateChanged);
  UpdateInCall();

  stateTimer_->stop();
  if (state_ == tsReady) {
    // With calls waiting, the tick passes through tsReady again and restarts this timer, so the
    // offer repeats every 3000 ms until the count is 0 or the state changes.
    if (waitingCalls_ > 0) stateTimer_->start(kStateInterval);
    // An open speaker on a handset in tsReady counts as a busy line, which would hold back the
    // next waiting call.
    if (activeDevice_ != nullptr && activeDevice_->HasSpeaker() && activeDevice_->SpeakerOpen())
      GuardBoundary("TTelephonyEvents.CloseSpeaker", [this] { activeDevice_->CloseSpeaker(); });
  } else if (state_ == tsCallFailed || state_ == tsCallEnd) {
    stateTimer_->start(kStateInterval);
  }
}

void TTelephonyEvents::StateTimerTick() {
  stateTimer_->stop();
  // A call may have started since the timer was set; its state must not be overwritten.
  if (state_ != tsReady && state_ != tsCallFailed && state_ != tsCallEnd) return;
  // The state is ignored because a failed or ended call would itself count as busy; only the
  // handset can delay the return, by another 3000 ms each time.
  if (IsLineBusy(true)) {
    stateTimer_->start(kStateInterval);
  } else if (state_ != tsReady) {
    SetState(tsReady);
  } else if (waitingCalls_ >= 1) {
    // Passing through tsCallEnd unannounced makes the return to tsReady a change, which
    // the SIP agent takes as its cue to offer the waiting call.
    state_ = tsCallEnd;
    SetState(tsReady);
  }
}

void TTelephonyEvents::SetNumber(const QString &number) {
  if (number == number_) return;
  // Runs before the number is stored, so listeners told of this tsReady still read the old number.
  if (!number.isEmpty() && (state_ == tsCallFailed || state_ == tsCallEnd)) SetState(tsReady);
  number_ = number;
  if (activeDevice_ != nullptr) activeDevice_->SetNumber(number);
}

bool TTelephonyEvents::IncomingCall(const QString &number) {
  // The number goes first, so the handset and the state listeners already have the caller's number
  // when ringing begins.
  SetNumber(number);
  SetState(tsCallIn);
  return true;
}

bool TTelephonyEvents::IsLineBusy(bool ignoreState) const {
  if (!ignoreState && state_ != tsReady) return true;
  const TBaseTelephony *device = activeDevice_;
  if (device == nullptr) return false;
  // A handset picked up, or dialling hands-free, or ringing with a landline call.
  return (device->OffHook() && !device->HookIgnored()) ||
         (device->SpeakerOpen() && device->State() == tsReady) || device->LineRinging();
}

// False tells the caller not to start the audio yet; it is returned even when no prompt object is
// set and the user sees nothing.
bool TTelephonyEvents::EnsureHandsetReady() {
  TBaseTelephony *device = activeDevice_;
  if (device == nullptr || device->HookIgnored() || device->SpeakerOpen() || device->OffHook())
    return true;
  if (device->HasSpeaker()) {
    device->OpenSpeaker();
    return true;
  }
  ShowPickUpPrompt();
  return false;
}

void TTelephonyEvents::OpenSpeakerForCall() {
  TBaseTelephony *device = activeDevice_;
  if (device == nullptr || device->OffHook() || !device->HasSpeaker() || device->SpeakerOpen())
    return;
  LogTelephony(QStringLiteral("DefOpenSpeaker"));
  device->OpenSpeaker();
}

void TTelephonyEvents::SetWaitingCalls(int count) {
  waitingCalls_ = count;
  sounds_->SetWaitingCalls(count);
}

bool TTelephonyEvents::IsInCall() const {
  // tsCallIn is left out: a ringing call becomes a call only once answered, or when the handset is
  // lifted.
  switch (state_) {
    case tsConnecting:
    case tsRingBack:
    case tsSessionStarted:
    case tsTalking:
      return true;
    default:
      break;
  }
  return activeDevice_ != nullptr && !activeDevice_->HookIgnored() && activeDevice_->OffHook();
}

void TTelephonyEvents::UpdateInCall() {
  const bool inCall = IsInCall();
  if (inCall == inCall_) return;
  inCall_ = inCall;
  // Lifting the handset in tsReady puts the audio in use without a state change, so SetState alone
  // would miss it.
  UpdateAudioInUse();
  Fire(OnInCallChanged);
}

// The handset ----------------------------------------------------------------------------

void TTelephonyEvents::SetEnabled(bool on) {
  if (on != enabled_) {
    enabled_ = on;
    if (on) {
      pollTimer_->setInterval(kEnablePollInterval);
      // A handset still attached from before needs no search. If the disabling tick is still
      // pending, it finds the handset wanted again and leaves it attached.
      if (activeDevice_ == nullptr) pollTimer_->start();
    } else {
      // The next tick lets go of the device.
      pollTimer_->setInterval(kDisablePollInterval);
      pollTimer_->start();
    }
  }
  ApplyOutputDevice();
}

void TTelephonyEvents::PollDevices() {
  pollTimer_->stop();
  const bool audioPresent = EvaluateAudioPresent();
  if (audioPresent != audioPresent_) {
    audioPresent_ = audioPresent;
    Fire(OnAudioDevicesChanged);
  }

  if (enabled_ && activeDevice_ == nullptr) {
    for (const auto &driver : drivers_) {
      // A driver whose detection fails counts as having found nothing, and the next one is tried.
      const bool found = GuardedValue("TTelephonyEvents.PollDevices", false,
                                      [&driver] { return driver->Detect(); });
      if (!found) continue;
      // Set before the calls below, so that anything the driver reports during them is accepted as
      // coming from the attached handset.
      activeDevice_ = driver.get();
      activeDevice_->SetNumber(number_);
      activeDevice_->SetState(state_);
      sounds_->StopAll();
      LogTelephony(QStringLiteral("Connected ") + activeDevice_->Describe());
      {
        // While this is above 0 SaveDeviceConfig does nothing, so a volume key reported during
        // loading cannot write half-read settings back. The scope exit lowers it even when loading
        // throws.
        ++settingsLoads_;
        const TScopeExit loaded([this] { --settingsLoads_; });
        // Unreadable settings leave the handset on its own; it is attached all the same.
        GuardBoundary("TTelephonyEvents.LoadConfig", [this] {
          TIniFile settings(settingsFileName_);
          activeDevice_->LoadConfig(settings);
        });
      }
      Fire(OnDeviceChanged);
      ApplyOutputDevice();
      return;  // no polling while a device is attached
    }
    // Also replaces the 7000 ms interval set on enabling, so later searches come every 5000 ms.
    pollTimer_->start(kPollInterval);
  } else if (!enabled_ && activeDevice_ != nullptr) {
    LogTelephony(QStringLiteral("Start ActivePhone change"));
    GuardBoundary("TTelephonyEvents.PollDevices", [this] {
      activeDevice_->Disconnect();
      LogTelephony(QStringLiteral("End ActivePhone change"));
    });
    // Cleared outside the guard, so the handset is let go even when Disconnect fails.
    activeDevice_ = nullptr;
    Fire(OnDeviceChanged);
  }
}

bool TTelephonyEvents::PollTimerActive() const {
  return pollTimer_->isActive();
}

int TTelephonyEvents::PollInterval() const {
  return pollTimer_->interval();
}

bool TTelephonyEvents::StateTimerActive() const {
  return stateTimer_->isActive();
}

QString TTelephonyEvents::GetDeviceModel() const {
  return activeDevice_ != nullptr ? activeDevice_->ModelName() : QString();
}

void TTelephonyEvents::DeviceLost(TBaseTelephony *device) {
  // A driver that is not the attached one changes neither the search nor the listeners' view. The
  // wait before searching is 7000 ms if the handset was found on the first tick after enabling,
  // 5000 ms if on a later one.
  if (device != nullptr && device == activeDevice_) {
    activeDevice_ = nullptr;
    pollTimer_->start();  // with the interval in force
    Fire(OnDeviceChanged);
  }
  ClosePickUpPrompt();
  ApplyOutputDevice();
}

void TTelephonyEvents::DeviceEvent(TBaseTelephony *device, int kind) {
  // Volume keys are obeyed from whichever driver sends them; the checks below apply to the other
  // events.
  if (kind == kDeviceEventVolumeUp) VolumeUp();
  if (kind == kDeviceEventVolumeDown) VolumeDown();
  if (device == nullptr || device != activeDevice_) return;
  // The line was only just freed: the wait before the ended call clears starts over.
  if (kind == kDeviceEventEnd && stateTimer_->isActive()) stateTimer_->start(kStateInterval);
  if (OnDeviceEvent) OnDeviceEvent(this, kind);
}

void TTelephonyEvents::DeviceNumberChanged(TBaseTelephony *device) {
  if (device == nullptr || device != activeDevice_) return;
  // Stored directly, because SetNumber would send the number back to the handset it came from.
  number_ = device->Number();
  Fire(OnNumberChanged);
}

// Sound devices ----------------------------------------------------------------------------

void TTelephonyEvents::SetInputDevice(const QString &name) {
  inputDevice_ = name;
}

void TTelephonyEvents::SetVoiceOutputDevice(const QString &name) {
  if (name == voiceOutputDevice_) return;
  voiceOutputDevice_ = name;
  sounds_->SetVoiceDevice(name);
  // With a handset attached this returns the sounds to the handset's output; the new name is kept
  // for when the handset is gone.
  ApplyOutputDevice();
}

void TTelephonyEvents::SetRingDevice(const QString &name) {
  if (name == ringDevice_) return;
  ringDevice_ = name;
  sounds_->SetRingDevice(name);
}

QString TTelephonyEvents::GetInputDeviceName() const {
  return activeDevice_ != nullptr ? activeDevice_->InputDevice() : inputDevice_;
}

QString TTelephonyEvents::GetOutputDeviceName() const {
  return activeDevice_ != nullptr ? activeDevice_->OutputDevice() : voiceOutputDevice_;
}

void TTelephonyEvents::ApplyOutputDevice() {
  const QString name = GetOutputDeviceName();
  sounds_->SetVoiceDevice(name);
  GuardBoundary("TTelephonyEvents.ApplyOutputDevice", [this, &name] { volume_->SetDevice(name); });
}

// Volume -----------------------------------------------------------------------------------

bool TTelephonyEvents::VolumeAvailable() const {
  return audioPresent_ && volume_->IsAvailable();
}

int TTelephonyEvents::GetVolumePercent() const {
  if (!VolumeAvailable()) return -1;
  const double master = ClampLevel(volume_->MasterVolume());
  const double line = ClampLevel(volume_->WaveVolume());
  return static_cast<int>(std::lround(master / kFullLevel * 100.0 * line / kFullLevel));
}

bool TTelephonyEvents::IsMuted() const {
  return volume_->MasterMute() || volume_->WaveMute();
}

void TTelephonyEvents::SetMute(bool on) {
  if (on) {
    volume_->SetWaveMute(true);
  } else {
    volume_->SetMasterMute(false);
    volume_->SetWaveMute(false);
  }
}

void TTelephonyEvents::VolumeUp() {
  if (activeDevice_ != nullptr) {
    activeDevice_->SetVolume(activeDevice_->GetVolume() + kVolumeStep);
  } else {
    volume_->VolumeUp(kVolumeStep);
  }
  // Turning the volume up also lifts both mutes, so the step can be heard; VolumeDown leaves them
  // alone.
  SetMute(false);
  SaveDeviceConfig();
}

void TTelephonyEvents::SetVolumePercent(int percent) {
  if (!VolumeAvailable()) return;
  // The percentage is master times line: both at the square root give it, and on a device
  // whose master and line are one level that level gives it as well.
  const double share = std::sqrt(std::clamp(percent, 0, 100) / 100.0);
  // For 25 percent the share is 0.5 and the level 32768, which GetVolumePercent reads back as 25.
  const int level = static_cast<int>(std::lround(share * kFullLevel));
  volume_->SetMasterVolume(level);
  volume_->SetWaveVolume(level);
  SaveDeviceConfig();
}

void TTelephonyEvents::VolumeDown() {
  if (activeDevice_ != nullptr) {
    activeDevice_->SetVolume(activeDevice_->GetVolume() - kVolumeStep);
  } else {
    volume_->VolumeDown(kVolumeStep);
  }
  SaveDeviceConfig();
}

void TTelephonyEvents::UpdateAudioInUse() {
  // In use from the first state other than tsReady, ringing included, until the state is tsReady
  // again and the handset is down.
  const bool inUse = IsInCall() || state_ != tsReady;
  if (inUse == audioInUse_) return;
  audioInUse_ = inUse;
  // Forgetting the saved mutes here keeps a later call's end from restoring values that belong to
  // this one.
  if (!autoUnMute_ || !VolumeAvailable()) {
    restoreMutes_ = false;
    return;
  }
  if (inUse) {
    // Both mutes are read before SetMute clears them. With only the line muted, both are cleared
    // for the call and afterwards the line alone is muted again.
    savedMasterMute_ = volume_->MasterMute();
    savedWaveMute_ = volume_->WaveMute();
    restoreMutes_ = savedMasterMute_ || savedWaveMute_;
    if (restoreMutes_) SetMute(false);
  } else {
    // If nothing was muted at the start, mutes the user set during the call stay; otherwise the
    // saved pair replaces them.
    if (restoreMutes_) {
      volume_->SetMasterMute(savedMasterMute_);
      volume_->SetWaveMute(savedWaveMute_);
    }
    restoreMutes_ = false;
  }
}

void TTelephonyEvents::SaveDeviceConfig() {
  // Only the handset has settings to write here, so without one a volume change is not saved.
  if (settingsLoads_ > 0 || activeDevice_ == nullptr) return;
  TIniFile settings(settingsFileName_);
  activeDevice_->SaveConfig(settings);
}

// The pick-up prompt -----------------------------------------------------------------------

void TTelephonyEvents::ShowPickUpPrompt() {
  if (prompt_ != nullptr) prompt_->Show(kPickUpPromptCaption, kPickUpPromptText);
}

void TTelephonyEvents::ClosePickUpPrompt() {
  // A prompt that fails to close must not stop the call from moving on.
  if (prompt_ != nullptr)
    GuardBoundary("TTelephonyEvents.ClosePickUpPrompt", [this] { prompt_->Close(); });
}

bool TTelephonyEvents::PickUpPromptShown() const {
  return prompt_ != nullptr && prompt_->Shown();
}
