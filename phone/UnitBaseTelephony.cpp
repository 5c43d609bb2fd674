/*
 * Base behaviour for handset drivers: it records what is known of the device and passes events,
 * hook changes and volume to the owner, if there is one. Reset wipes the device details, and
 * Disconnect reuses it after clearing the connected flag, which is what separates an asked-for
 * close from a lost device.
 */
#include "phone/UnitBaseTelephony.h"

#include "core/UnitLog.h"
#include "phone/UnitTelephonyEvents.h"

QString TelephonyStateName(int state) {
  switch (state) {
    case tsReady:
      return QStringLiteral("tsReady");
    case tsConnecting:
      return QStringLiteral("tsConnecting");
    case tsRingBack:
      return QStringLiteral("tsRingBack");
    case tsSessionStarted:
      return QStringLiteral("tsSessionStarted");
    case tsCallFailed:
      return QStringLiteral("tsCallFailed");
    case tsTalking:
      return QStringLiteral("tsTalking");
    case tsCallIn:
      return QStringLiteral("tsCallIn");
    case tsCallEnd:
      return QStringLiteral("tsCallEnd");
    default:
      return QStringLiteral("unknown");
  }
}

TBaseTelephony::TBaseTelephony(TTelephonyEvents *owner) : owner_(owner) {}

TBaseTelephony::~TBaseTelephony() {
  // The derived driver has closed its device by now; only the base's record is left.
  if (connected_) TBaseTelephony::Disconnect();
}

void LogTelephony(const QString &text) {
  WriteLog(QStringLiteral("usb ") + text);
}

void TBaseTelephony::SetState(TTelephonyState state) {
  const TTelephonyState previous = state_;
  // Stored before the call, so an override of StateChanged already sees the new value in State().
  state_ = state;
  if (previous != state) StateChanged(previous);
}

void TBaseTelephony::SetNumber(const QString &number) {
  number_ = number;
}

void TBaseTelephony::StateChanged(TTelephonyState) {}

void TBaseTelephony::Reset() {
  modelName_.clear();
  version_ = 0;
  // Set directly, so a reset does not call StateChanged. Hook and speaker flags are left as they
  // were.
  state_ = tsReady;
  inputDevice_.clear();
  outputDevice_.clear();
  dualPhone_ = false;
  number_.clear();
  if (connected_) {
    // Cleared before the owner is told, so Connected() is already false inside DeviceLost and a
    // nested Reset reports nothing.
    connected_ = false;
    LogTelephony(QStringLiteral("ConnectLost"));
    if (owner_ != nullptr) owner_->DeviceLost(this);
  }
}

void TBaseTelephony::Disconnect() {
  // Must precede Reset, which would otherwise report the device as lost.
  connected_ = false;
  Reset();
  LogTelephony(QStringLiteral("Disconnected"));
}

void TBaseTelephony::DeviceEvent(int kind) {
  if (kind == kDeviceEventEnd && speakerOpen_) CloseSpeaker();
  if (owner_ != nullptr) owner_->DeviceEvent(this, kind);
}

void TBaseTelephony::LoadConfig(TIniFile &) {}

int TBaseTelephony::GetVolume() {
  return owner_ != nullptr ? owner_->Volume().WaveVolume() : -1;
}

void TBaseTelephony::SetVolume(int value) {
  if (owner_ == nullptr) return;
  owner_->Volume().SetMasterVolume(value);
  owner_->Volume().SetWaveVolume(value);
}

QString TBaseTelephony::Describe() {
  // The version has at least two hex digits: 5 gives 0x05 and 26 gives 0x1A. Only the digits are
  // upper-cased.
  return QStringLiteral("Name=\"") + modelName_ + QStringLiteral("\" ver=0x") +
         QStringLiteral("%1").arg(version_, 2, 16, QLatin1Char('0')).toUpper() +
         QStringLiteral(" in=\"") + inputDevice_ + QStringLiteral("\" out=\"") + outputDevice_ +
         QStringLiteral("\" dualphone=") +
         (dualPhone_ ? QStringLiteral("True") : QStringLiteral("False"));
}

bool TBaseTelephony::Detect() {
  return false;
}

void TBaseTelephony::SaveConfig(TIniFile &) {}

void TBaseTelephony::SetOffHook(bool offHook) {
  if (offHook_ == offHook) return;
  // Stored first, so UpdateInCall can read the new hook state.
  offHook_ = offHook;
  if (owner_ != nullptr) owner_->UpdateInCall();
}
