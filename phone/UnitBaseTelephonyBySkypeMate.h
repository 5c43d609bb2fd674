// TBaseTelephonyBySkypeMate, the device driver of the "skypemate" family of USB handsets
// and USB/landline adapters. It reaches them only through the handset library that the
// program's settings name (UnitYLUSBTel.h): it opens the device, shows the call state and
// number on it, turns its notifications and keys into device events for the manager, and
// handles the hook, the hands-free speaker, the dial tone, automatic dialling, the
// landline channel of adapters, the ring melody, the volume and the per-model settings.
// Owns the library, the receiver of its notifications and its timers; everything but the
// library's callback runs on the GUI thread.
//
// Device:  NoLibrary --library found and its entry point resolved--> Closed
//          Closed --Detect opens a device--> Connected
//          Connected --Disconnect, or the library's error notification--> Closed
// End key in a conversation:
//          Idle --END--> EndHeld --SEND within 300 ms--> Idle, event 3
//          EndHeld --300 ms, or any other event--> Idle, event 2 first
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "phone/UnitBaseTelephony.h"
#include "phone/UnitSkypeMateModels.h"

class TIniFile;
class TSipTimeSource;
class TSipTimer;
class TUsbHandsetLibrary;

// The handset library is named in the program's settings ("ovant-center.ini"); without a
// name there is no handset driver at all.
inline const QString kUsbPhoneLibrarySection = QStringLiteral("Main");
inline const QString kUsbPhoneLibraryKey = QStringLiteral("UsbPhoneLibrary");
QString ReadUsbPhoneLibrary(const TIniFile &programSettings);

class TBaseTelephonyBySkypeMate : public TBaseTelephony {
 public:
  static constexpr int kPstnRingStartMs = 6000;
  static constexpr int kPstnRingStopMs = 5000;
  static constexpr int kHangUpCheckMs = 4500;
  static constexpr int kEndKeyHoldMs = 300;
  static constexpr int kDisplayResetMs = 4000;

  // libraryFolders: where the library may lie (the system's library folders).
  TBaseTelephonyBySkypeMate(TTelephonyEvents *owner, const QString &libraryName,
                            TSipTimeSource &time, std::vector<std::string> libraryFolders);
  ~TBaseTelephonyBySkypeMate() override;

  void StateChanged(TTelephonyState previous) override;
  void Disconnect() override;
  void DeviceEvent(int kind) override;
  void CloseSpeaker() override;
  void OpenSpeaker() override;
  void LoadConfig(TIniFile &settings) override;
  void SaveConfig(TIniFile &settings) override;
  int GetVolume() override;
  // Clamped to 10 to 100.
  void SetVolume(int value) override;
  bool Detect() override;

  // The options page's handset settings ------------------------------------------------
  // 0 landline, 1 USB, 2 USB only; -1 unknown (a model without channels).
  int DefaultChannel() const { return defaultChannel_; }
  void SetDefaultChannel(int mode);
  // 0 landline, 1 USB; -1 unknown.
  int CurrentChannel() const { return currentChannel_; }
  void SetCurrentChannel(int channel);
  void SetUsbOnly(int on);
  // -1 for the adapters, which have none, and when it cannot be read.
  int GetMelody();
  // mode 0 selects the melody, -1 plays it once as a preview.
  void SetMelody(int melody, int mode);
  void SetDialTone(bool on);
  // The section of the per-model settings.
  const QString &SettingsSection() const { return model_.Name; }
  int DigitCount() const { return digitCount_; }

  // Why the library is not used, in words for the user; told once for each new reason.
  std::function<void(const QString &message)> OnLibraryRefused;

 private:
  class TReceiver;

  std::int32_t Call(std::uint32_t code, std::intptr_t a2 = 0, std::intptr_t a3 = 0,
                    std::intptr_t a4 = 0, std::intptr_t a5 = 0, std::intptr_t a6 = 0);
  bool LoadLibrary();
  void ReadDeviceInfo();
  QString ReadDeviceName(std::uint32_t code);
  int ReadCurrentChannel();
  void Show(std::uint32_t code);
  void ShowText(std::uint32_t code, const QString &text);
  void HandleNotification(int message, std::intptr_t parameter, const QString &text);
  void Notify(int message, std::intptr_t parameter, const QString &text);
  void DigitPressed();
  void PickUp();
  void HangUp();
  void Key(int code);
  void HandsFreeKey();
  void FireManagerStateChanged();
  bool IsDoneState() const { return State() == tsCallFailed || State() == tsCallEnd; }
  std::unique_ptr<TSipTimer> NewTimer(void (TBaseTelephonyBySkypeMate::*tick)());
  void AutoDialTick();
  void LineRingTick();
  void HangUpTick();
  void EndKeyTick();
  void DisplayResetTick();

  TSipTimeSource &time_;
  std::unique_ptr<TUsbHandsetLibrary> library_;
  QString toldRefusal_;  // the refusal the user was last told of
  std::unique_ptr<TReceiver> receiver_;
  TSkypeMateModel model_;
  bool autoDialPending_ = false;
  int digitCount_ = 0;  // since the last hang-up or start
  int currentChannel_ = -1;
  int defaultChannel_ = -1;
  bool channelChangePending_ = false;
  bool endKeyPending_ = false;
  std::unique_ptr<TSipTimer> autoDialTimer_;
  std::unique_ptr<TSipTimer> lineRingTimer_;
  std::unique_ptr<TSipTimer> hangUpTimer_;
  std::unique_ptr<TSipTimer> endKeyTimer_;
  std::unique_ptr<TSipTimer> displayResetTimer_;
};

// The driver the device manager gets when the program's settings name a handset library,
// looked for in the system's library folders; none when they name none.
std::unique_ptr<TBaseTelephonyBySkypeMate> MakeUsbHandsetDriver(TTelephonyEvents &owner,
                                                                const TIniFile &programSettings,
                                                                TSipTimeSource &time);
