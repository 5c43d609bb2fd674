// TTelephonyEvents, the telephony device manager: it keeps the one call state of the
// soft-phone and the dialled number, looks for a telephone handset through its list of
// drivers, hands the state and number to the handset that is connected, turns its keys
// into events, decides whether the line is busy, asks the user to pick the handset up,
// switches the call-progress sounds when no handset makes its own, and manages the
// speaker volume and mute of a call. Owns its drivers, sounds, volume and prompt.
// Everything runs on the GUI thread.
//
// Call state (moved by the SIP layer and the phone window; the state timer brings a
// failed or ended call back once the line is free):
//   tsReady --call--> tsConnecting --> tsRingBack --> tsSessionStarted --> tsTalking
//   tsReady --incoming--> tsCallIn --answer--> tsTalking
//   any --> tsCallFailed / tsCallEnd --3000 ms after the line is free--> tsReady
//
// Handset poll: Disabled --SetEnabled(true)--> Searching (every 5000 ms, first 7000 ms)
//   Searching --a driver detects a device--> Attached (no polling)
//   Attached --device lost--> Searching;  Attached --SetEnabled(false), next tick--> Disabled
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "phone/UnitBaseTelephony.h"
#include "phone/UnitTelephonyServices.h"

class QTimer;

inline const QString kPickUpPromptCaption = QStringLiteral("Внимание!");
inline const QString kPickUpPromptText = QStringLiteral("Снимите трубку телефона (гарнитуры)");

class TTelephonyEvents {
 public:
  using TNotifyEvent = std::function<void(TTelephonyEvents *sender)>;
  using TDeviceEventHandler = std::function<void(TTelephonyEvents *sender, int kind)>;

  static constexpr int kPollInterval = 5000;
  static constexpr int kEnablePollInterval = 7000;
  static constexpr int kDisablePollInterval = 8000;
  static constexpr int kStateInterval = 3000;
  static constexpr int kAutoDialDelay = 3000;
  static constexpr int kVolumeStep = 10;

  // Null sounds and volume stand in for what is not given.
  explicit TTelephonyEvents(std::unique_ptr<TTelephonySounds> sounds = nullptr,
                            std::unique_ptr<TTelephonyVolume> volume = nullptr);
  ~TTelephonyEvents();
  TTelephonyEvents(const TTelephonyEvents &) = delete;
  TTelephonyEvents &operator=(const TTelephonyEvents &) = delete;

  // Drivers are tried in the order they were added.
  void AddDriver(std::unique_ptr<TBaseTelephony> driver);
  const std::vector<std::unique_ptr<TBaseTelephony>> &Drivers() const { return drivers_; }
  void SetPickUpPrompt(std::unique_ptr<TPickUpPrompt> prompt);

  // The call state ------------------------------------------------------------------
  TTelephonyState State() const { return state_; }
  void SetState(TTelephonyState state);
  const QString &Number() const { return number_; }
  // A non-empty number after a failed or ended call starts over from tsReady.
  void SetNumber(const QString &number);
  // Rings with the caller's number; true.
  bool IncomingCall(const QString &number);
  bool IsLineBusy(bool ignoreState) const;
  // True when the call's audio can start: a handset, when there is one, is picked up or
  // its speaker opened; otherwise the user is asked to pick it up.
  bool EnsureHandsetReady();
  void OpenSpeakerForCall();
  int WaitingCalls() const { return waitingCalls_; }
  void SetWaitingCalls(int count);
  bool IsInCall() const;

  // The handset ----------------------------------------------------------------------
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  TBaseTelephony *ActiveDevice() const { return activeDevice_; }
  QString GetDeviceModel() const;
  // A poll timer tick: picks up a newly found handset or lets go of one no longer wanted.
  void PollDevices();
  bool PollTimerActive() const;
  int PollInterval() const;
  bool StateTimerActive() const;
  // A state timer tick: a failed or ended call clears once the line is free, and a
  // waiting call is offered again.
  void StateTimerTick();
  // The handset's settings file: "config.ini" in the program folder until the user's own
  // settings take over.
  const QString &SettingsFileName() const { return settingsFileName_; }
  void SetSettingsFileName(const QString &fileName) { settingsFileName_ = fileName; }
  int AutoDialDelay() const { return kAutoDialDelay; }

  // Sound devices --------------------------------------------------------------------
  void SetInputDevice(const QString &name);
  void SetVoiceOutputDevice(const QString &name);
  void SetRingDevice(const QString &name);
  QString GetInputDeviceName() const;
  QString GetOutputDeviceName() const;
  const QString &RingDevice() const { return ringDevice_; }
  // At least one wave output and one wave input, as of the last poll.
  bool HasAudioDevices() const { return audioPresent_; }

  // Volume ---------------------------------------------------------------------------
  TTelephonyVolume &Volume() const { return *volume_; }
  bool VolumeAvailable() const;
  // master × line as a percentage, rounded; -1 when volume control is not available.
  int GetVolumePercent() const;
  bool IsMuted() const;
  // Off clears both mutes; on mutes the line only.
  void SetMute(bool on);
  void VolumeUp();
  void VolumeDown();
  // The volume the user dragged the window's bar to, 0 to 100 as GetVolumePercent reads it.
  void SetVolumePercent(int percent);
  bool AutoUnMute() const { return autoUnMute_; }
  void SetAutoUnMute(bool on) { autoUnMute_ = on; }

  bool PickUpPromptShown() const;
  bool InCall() const { return inCall_; }

  // Called by the drivers --------------------------------------------------------------
  void DeviceLost(TBaseTelephony *device);
  void DeviceEvent(TBaseTelephony *device, int kind);
  void DeviceNumberChanged(TBaseTelephony *device);
  void UpdateInCall();

  TNotifyEvent OnNumberChanged;
  TNotifyEvent OnStateChanged;
  TDeviceEventHandler OnDeviceEvent;
  TNotifyEvent OnDeviceChanged;
  TNotifyEvent OnInCallChanged;
  TNotifyEvent OnAudioDevicesChanged;
  TNotifyEvent OnVolumeChanged;

 private:
  void ApplyOutputDevice();
  void ShowPickUpPrompt();
  void ClosePickUpPrompt();
  void UpdateAudioInUse();
  void SaveDeviceConfig();
  void Fire(const TNotifyEvent &event);
  static bool EvaluateAudioPresent();

  std::unique_ptr<TTelephonySounds> sounds_;
  std::unique_ptr<TTelephonyVolume> volume_;
  std::unique_ptr<TPickUpPrompt> prompt_;  // none: the user is not asked
  std::unique_ptr<QTimer> pollTimer_;
  std::unique_ptr<QTimer> stateTimer_;
  std::vector<std::unique_ptr<TBaseTelephony>> drivers_;
  TBaseTelephony *activeDevice_ = nullptr;  // one of drivers_, or none
  bool enabled_ = false;
  TTelephonyState state_ = tsReady;
  QString number_;
  bool audioPresent_ = false;
  bool inCall_ = false;
  bool audioInUse_ = false;
  bool savedMasterMute_ = false;
  bool savedWaveMute_ = false;
  bool restoreMutes_ = false;  // the mutes were cleared for the call and come back after it
  bool autoUnMute_ = false;
  QString inputDevice_;
  QString voiceOutputDevice_;
  QString ringDevice_;
  int waitingCalls_ = 0;
  QString settingsFileName_;
  int settingsLoads_ = 0;  // while above 0 the settings are being read, not written
};
