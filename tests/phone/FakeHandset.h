// A handset driver of the tests: plugged in and out, picked up and dialled by the test.
#pragma once

#include <QString>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/SDK/IniFiles.h"
#include "phone/UnitBaseTelephony.h"
#include "phone/UnitTelephonyEvents.h"

// A handset that the test plugs in and out, picks up, and presses keys on.
class TFakeHandset : public TBaseTelephony {
 public:
  explicit TFakeHandset(TTelephonyEvents *owner, QString model = QStringLiteral("Fake"))
      : TBaseTelephony(owner), model_(std::move(model)) {}
  ~TFakeHandset() override {
    if (Connected()) Disconnect();
  }

  bool Detect() override {
    ++detects;
    if (failDetect) throw std::runtime_error("handset library broke");
    if (!plugged) return false;
    if (!Connected()) {
      SetConnected(true);
      SetModelName(model_);
      SetVersion(0x1A0);
      SetInputDevice(model_ + QStringLiteral(" mic"));
      SetOutputDevice(model_ + QStringLiteral(" speaker"));
      SetHasSpeaker(withSpeaker);
      SetHookIgnored(hookIgnored);
    }
    return true;
  }
  void Unplug() {
    plugged = false;
    Reset();  // the library's error notification
  }
  void Dial(const QString &number) {
    SetNumber(number);
    if (Owner() != nullptr) Owner()->DeviceNumberChanged(this);
  }
  void OpenSpeaker() override { SetSpeakerOpen(true); }
  void CloseSpeaker() override { SetSpeakerOpen(false); }
  void StateChanged(TTelephonyState previous) override {
    shown.push_back(State());
    (void)previous;
  }
  int GetVolume() override { return volume; }
  void SetVolume(int value) override { volume = std::clamp(value, 10, 100); }
  void LoadConfig(TIniFile &settings) override {
    volume = settings.ReadInteger(model_, QStringLiteral("Volume"), volume);
  }
  void SaveConfig(TIniFile &settings) override {
    settings.WriteInteger(model_, QStringLiteral("Volume"), volume);
  }
  using TBaseTelephony::SetHasSpeaker;
  using TBaseTelephony::SetHookIgnored;
  using TBaseTelephony::SetLineRinging;
  using TBaseTelephony::SetSpeakerOpen;

  bool plugged = false;
  bool failDetect = false;
  bool withSpeaker = false;
  bool hookIgnored = false;
  int detects = 0;
  int volume = 50;
  std::vector<TTelephonyState> shown;  // the states the handset was told to show

 private:
  QString model_;
};
