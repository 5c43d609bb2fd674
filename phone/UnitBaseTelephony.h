// The call state shared by the whole soft-phone, the device event kinds a telephone
// handset raises, and TBaseTelephony, the device driver of one kind of handset. A driver
// is owned by the device manager's driver list and reports back to its owner; it keeps
// what the manager needs to know of the device: connected, hook, speaker, names.
#pragma once

#include <QString>

#include <cstdint>

class TIniFile;
class TTelephonyEvents;

enum TTelephonyState : std::uint8_t {
  tsReady = 0,           // idle
  tsConnecting = 1,      // outgoing call being set up
  tsRingBack = 2,        // the called side rings
  tsSessionStarted = 3,  // media session started
  tsCallFailed = 4,      // outgoing call failed
  tsTalking = 5,         // conversation
  tsCallIn = 6,          // incoming call ringing
  tsCallEnd = 7,         // call ended
};

// The state's own name ("tsTalking"), the text the log shows; "unknown" for any other
// value.
QString TelephonyStateName(int state);

// Writes "usb " and the text to the program log: the lines about telephone handsets.
void LogTelephony(const QString &text);

// Device event kinds, given by a driver to its owner's DeviceEvent.
inline constexpr int kDeviceEventSend = 1;         // dial or answer
inline constexpr int kDeviceEventEnd = 2;          // hang up
inline constexpr int kDeviceEventEndThenSend = 3;  // end, then send within 300 ms
inline constexpr int kDeviceEventHold = 5;
inline constexpr int kDeviceEventUp = 9;
inline constexpr int kDeviceEventDown = 10;
inline constexpr int kDeviceEventVolumeUp = 13;
inline constexpr int kDeviceEventVolumeDown = 14;
inline constexpr int kDeviceEventDigit0 = 17;  // to 26 for the digit 9
inline constexpr int kDeviceEventStar = 27;
inline constexpr int kDeviceEventPound = 28;

// A driver: Disconnected --Detect found and opened a device--> Connected
//           Connected --Disconnect (asked) / Reset (the device went away)--> Disconnected
// Only a Reset of a connected device tells the owner it was lost.
class TBaseTelephony {
 public:
  explicit TBaseTelephony(TTelephonyEvents *owner);
  // A driver holding a device closes it in its own destructor (this one only forgets it).
  virtual ~TBaseTelephony();
  TBaseTelephony(const TBaseTelephony &) = delete;
  TBaseTelephony &operator=(const TBaseTelephony &) = delete;

  // Stores the state and, when it differs, calls StateChanged with the previous one.
  virtual void SetState(TTelephonyState state);
  virtual void SetNumber(const QString &number);
  virtual void StateChanged(TTelephonyState previous);
  // Forgets what was read from the device; a connected one is marked lost and the owner
  // told (DeviceLost).
  virtual void Reset();
  virtual void Disconnect();
  // A kind 2 with the speaker open closes it first; then the owner hears of the event.
  virtual void DeviceEvent(int kind);
  virtual void CloseSpeaker() = 0;
  virtual void OpenSpeaker() = 0;
  virtual void LoadConfig(TIniFile &settings);
  // The owner's line volume, -1 without an owner.
  virtual int GetVolume();
  // Sets the owner's master and line volume.
  virtual void SetVolume(int value);
  // Name="…" ver=0x… in="…" out="…" dualphone=True|False, for the log.
  virtual QString Describe();
  // True when a device was found and opened.
  virtual bool Detect();
  virtual void SaveConfig(TIniFile &settings);

  // Stores the hook and, on a change, has the owner re-evaluate whether a call is on.
  void SetOffHook(bool offHook);

  TTelephonyEvents *Owner() const { return owner_; }
  void ClearOwner() { owner_ = nullptr; }

  bool Connected() const { return connected_; }
  bool DualPhone() const { return dualPhone_; }
  bool OffHook() const { return offHook_; }
  TTelephonyState State() const { return state_; }
  bool HasSpeaker() const { return hasSpeaker_; }
  bool HookIgnored() const { return hookIgnored_; }
  bool SpeakerOpen() const { return speakerOpen_; }
  bool LineRinging() const { return lineRinging_; }
  // The handset library's file, relative to the program folder.
  const QString &LibraryFileName() const { return libraryFileName_; }
  const QString &Number() const { return number_; }
  const QString &DisplayText() const { return displayText_; }
  const QString &InputDevice() const { return inputDevice_; }
  const QString &OutputDevice() const { return outputDevice_; }
  std::uint32_t Version() const { return version_; }
  const QString &ModelName() const { return modelName_; }

 protected:
  // The state the device shows changes without StateChanged: the device has moved on by
  // itself (a handset picked up after a failed call).
  void SetStateQuietly(TTelephonyState state) { state_ = state; }
  void SetConnected(bool connected) { connected_ = connected; }
  void SetDualPhone(bool dualPhone) { dualPhone_ = dualPhone; }
  void SetHasSpeaker(bool hasSpeaker) { hasSpeaker_ = hasSpeaker; }
  void SetHookIgnored(bool hookIgnored) { hookIgnored_ = hookIgnored; }
  void SetSpeakerOpen(bool open) { speakerOpen_ = open; }
  void SetLineRinging(bool ringing) { lineRinging_ = ringing; }
  void SetLibraryFileName(const QString &name) { libraryFileName_ = name; }
  void SetDisplayText(const QString &text) { displayText_ = text; }
  void SetInputDevice(const QString &name) { inputDevice_ = name; }
  void SetOutputDevice(const QString &name) { outputDevice_ = name; }
  void SetVersion(std::uint32_t version) { version_ = version; }
  void SetModelName(const QString &name) { modelName_ = name; }

 private:
  TTelephonyEvents *owner_;  // not owned; cleared when the owner goes first
  bool connected_ = false;
  bool dualPhone_ = false;
  bool offHook_ = false;
  TTelephonyState state_ = tsReady;
  bool hasSpeaker_ = false;
  bool hookIgnored_ = false;
  bool speakerOpen_ = false;
  bool lineRinging_ = false;
  QString libraryFileName_;
  QString number_;
  QString displayText_;
  QString inputDevice_;
  QString outputDevice_;
  std::uint32_t version_ = 0;
  QString modelName_;
};
