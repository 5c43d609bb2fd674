/*
 * Drives a USB handset or adapter through a dynamically loaded library, with every command
 * funnelled through Call. Detect loads the library, opens the device and reads its model; the
 * channel, melody and settings code depends on that model. Notifications come back on arbitrary
 * threads, are queued by the receiver to the driver's thread, and reach HandleNotification through
 * Notify. There the hook, key and channel handlers combine the call state with the hook, speaker
 * and channel flags, and their results leave through DeviceEvent. Timers cover what needs a delay:
 * automatic dialling, ringing, hang-up checks, a held end key and the display reset.
 */
#include "phone/UnitBaseTelephonyBySkypeMate.h"

#include <QObject>

#include <map>
#include <mutex>
#include <utility>

#include "core/SDK/IniFiles.h"
#include "core/UnitErrorGuard.h"
#include "phone/UnitCodecLibrary.h"
#include "phone/UnitSipTimers.h"
#include "phone/UnitTelephonyEvents.h"
#include "phone/UnitUsbHandsetLibrary.h"
#include "phone/UnitYLUSBTel.h"

namespace {

// A device's name buffer: 32 UTF-16 units and the terminating zero.
constexpr int kNameUnits = 32;
// The longest key text a notification is read for; a handset's display holds far less.
constexpr int kMaxKeyTextUnits = 64;

constexpr int kVolumeMin = 10;
constexpr int kVolumeMax = 100;
// Melody numbers run from 0 to 9; LoadConfig ignores a stored number outside that range.
constexpr int kMelodyCount = 10;

const QString kKeyDefChannel = QStringLiteral("defchannel");
const QString kKeyMelodyId = QStringLiteral("melodyid");
const QString kKeyVolumeOut = QStringLiteral("volumeout");

// The receivers of the library's notifications by the context given to the library. The
// library may call back from any thread and at any time, even after the device was
// closed: a context it still holds is looked up here, under the lock, so nothing freed is
// ever reached. gReceiversLock guards the map and the counter.
std::mutex gReceiversLock;
// Holds plain QObject pointers because TReceiver is a private nested class and cannot be named
// here; Callback casts them back.
std::map<std::intptr_t, QObject *> gReceivers;
// Counts up and is not reused, so a late callback carrying the context of a destroyed receiver
// finds no entry rather than a newer receiver.
std::intptr_t gNextContext = 1;

// Copies the key text out of the library's memory. The scan stops at the terminating zero or at 64
// units, whichever comes first, so a text of 70 units yields its first 64. A null pointer gives an
// empty string.
QString KeyText(std::intptr_t parameter) {
  const auto *units = reinterpret_cast<const char16_t *>(parameter);
  if (units == nullptr) return QString();
  int length = 0;
  while (length < kMaxKeyTextUnits && units[length] != 0) ++length;
  return QString::fromUtf16(units, length);
}

}  // namespace

// Lives on the GUI thread; what the library reports reaches the driver through its queue.
class TBaseTelephonyBySkypeMate::TReceiver : public QObject {
 public:
  explicit TReceiver(TBaseTelephonyBySkypeMate *driver) : driver_(driver) {
    const std::lock_guard<std::mutex> lock(gReceiversLock);
    context_ = gNextContext++;
    gReceivers[context_] = this;
  }
  // Once the entry is gone, Callback finds nothing to post to. Calls already queued are dropped by
  // Qt when the QObject base is destroyed, so Notify is not run on a driver that is going away.
  ~TReceiver() override {
    const std::lock_guard<std::mutex> lock(gReceiversLock);
    gReceivers.erase(context_);
  }
  TReceiver(const TReceiver &) = delete;
  TReceiver &operator=(const TReceiver &) = delete;

  std::intptr_t Context() const { return context_; }

  // Runs on whichever thread the library uses, so it touches no driver state: it copies the text,
  // looks up the receiver and posts the rest to the receiver's thread.
  static void Callback(std::int32_t message, std::intptr_t parameter, void *context) {
    GuardBoundary("TBaseTelephonyBySkypeMate.Callback", [&] {
      // The text lives only while the library is in this call.
      const QString text = message == yl::kGenKeyBufChanged ? KeyText(parameter) : QString();
      // Held until the call is posted, so the receiver cannot be destroyed between the lookup and
      // invokeMethod. Notify runs later from the event queue, without this lock.
      const std::lock_guard<std::mutex> lock(gReceiversLock);
      // The context is a number made by gNextContext and is only compared with the map's keys, not
      // used as an address.
      const auto found = gReceivers.find(reinterpret_cast<std::intptr_t>(context));
      if (found == gReceivers.end()) return;
      auto *receiver = static_cast<TReceiver *>(found->second);
      QMetaObject::invokeMethod(
          receiver,
          [receiver, message, parameter, text] {
            receiver->driver_->Notify(message, parameter, text);
          },
          Qt::QueuedConnection);
    });
  }

 private:
  TBaseTelephonyBySkypeMate *driver_;  // the owner
  std::intptr_t context_ = 0;
};

QString ReadUsbPhoneLibrary(const TIniFile &programSettings) {
  return programSettings.ReadString(kUsbPhoneLibrarySection, kUsbPhoneLibraryKey, QString());
}

std::unique_ptr<TBaseTelephonyBySkypeMate> MakeUsbHandsetDriver(TTelephonyEvents &owner,
                                                                const TIniFile &programSettings,
                                                                TSipTimeSource &time) {
  // A missing setting reads as an empty string, and the caller then gets a null pointer instead of
  // a driver.
  const QString name = ReadUsbPhoneLibrary(programSettings);
  if (name.isEmpty()) return nullptr;
  return std::make_unique<TBaseTelephonyBySkypeMate>(&owner, name, time, SystemLibraryFolders());
}

// Opens no device; that is left to Detect. time_ is declared ahead of the timers in the class, so
// it is already bound when NewTimer uses it in this list.
TBaseTelephonyBySkypeMate::TBaseTelephonyBySkypeMate(TTelephonyEvents *owner,
                                                     const QString &libraryName,
                                                     TSipTimeSource &time,
                                                     std::vector<std::string> libraryFolders)
    : TBaseTelephony(owner),
      time_(time),
      library_(std::make_unique<TUsbHandsetLibrary>(libraryName, std::move(libraryFolders))),
      receiver_(std::make_unique<TReceiver>(this)),
      autoDialTimer_(NewTimer(&TBaseTelephonyBySkypeMate::AutoDialTick)),
      lineRingTimer_(NewTimer(&TBaseTelephonyBySkypeMate::LineRingTick)),
      hangUpTimer_(NewTimer(&TBaseTelephonyBySkypeMate::HangUpTick)),
      endKeyTimer_(NewTimer(&TBaseTelephonyBySkypeMate::EndKeyTick)),
      displayResetTimer_(NewTimer(&TBaseTelephonyBySkypeMate::DisplayResetTick)) {
  SetLibraryFileName(libraryName);
}

TBaseTelephonyBySkypeMate::~TBaseTelephonyBySkypeMate() {
  // The close command needs the library, so it goes out before anything is released.
  if (Connected()) Call(yl::kCloseDevice);
  // No notification reaches the driver from here on; then the library may go.
  receiver_.reset();
  SetConnected(false);
  library_.reset();
}

// Binds a timer to a tick method. The interval of 0 is a placeholder: each user calls SetInterval
// before Start, and each tick stops its own timer, so they act as one-shot timers. The captured
// this stays valid because the driver owns the timers.
std::unique_ptr<TSipTimer> TBaseTelephonyBySkypeMate::NewTimer(
    void (TBaseTelephonyBySkypeMate::*tick)()) {
  std::unique_ptr<TSipTimer> timer = time_.NewTimer(0);
  timer->OnTimer = [this, tick] { (this->*tick)(); };
  return timer;
}

// A result of 0 means failure, which is logged here with all arguments. Callers that pass the
// address of a variable for the answer must still test the result before using that variable.
std::int32_t TBaseTelephonyBySkypeMate::Call(std::uint32_t code, std::intptr_t a2,
                                             std::intptr_t a3, std::intptr_t a4, std::intptr_t a5,
                                             std::intptr_t a6) {
  const std::int32_t result = library_->Call(code, a2, a3, a4, a5, a6);
  if (result == 0) {
    LogTelephony(QStringLiteral("FAILED YL(%1, %2)")
                     .arg(SkypeMateCodeName(code),
                          QString::asprintf("%p, %p, %p, %p, %p", reinterpret_cast<void *>(a2),
                                            reinterpret_cast<void *>(a3),
                                            reinterpret_cast<void *>(a4),
                                            reinterpret_cast<void *>(a5),
                                            reinterpret_cast<void *>(a6))));
  }
  return result;
}

// Detection ---------------------------------------------------------------------------

bool TBaseTelephonyBySkypeMate::LoadLibrary() {
  if (library_->Load()) {
    // Forgetting the last refusal after a success means that the same reason is reported again if
    // loading fails later.
    toldRefusal_.clear();
    return true;
  }
  // Every poll looks again, but a refusal is logged and told once until its reason
  // changes: the poll runs every few seconds.
  if (library_->Refusal() != toldRefusal_) {
    // With the refusals A, A, B on three polls, the user is told on the first and the third.
    toldRefusal_ = library_->Refusal();
    LogTelephony(QStringLiteral("USBPhone LOADDLL %1 FAILED: %2")
                     .arg(library_->FileName(), toldRefusal_));
    if (OnLibraryRefused) OnLibraryRefused(toldRefusal_);
  }
  return false;
}

// Meant to be called repeatedly: with the device already open it returns true without opening it
// again or rereading its data.
bool TBaseTelephonyBySkypeMate::Detect() {
  if (!LoadLibrary()) return false;
  if (Connected()) return true;
  std::int32_t count = 0;
  // The library gets the receiver's context number, not a pointer to the driver. Notifications
  // sent during this call are queued, so they are handled only after the connected flag and the
  // model have been set.
  if (Call(yl::kOpenDevice, reinterpret_cast<std::intptr_t>(&TReceiver::Callback),
           receiver_->Context(), 0, 0, reinterpret_cast<std::intptr_t>(&count)) == 0) {
    return false;
  }
  SetConnected(true);
  ReadDeviceInfo();
  return true;
}

QString TBaseTelephonyBySkypeMate::ReadDeviceName(std::uint32_t code) {
  char16_t name[kNameUnits + 1] = {};
  // The library is told of 32 units while the buffer has 33, which leaves room for the terminator.
  if (Call(code, reinterpret_cast<std::intptr_t>(name), kNameUnits) == 0) return QString();
  // fromUtf16 without a length reads up to a zero, so the last unit is forced to zero in case the
  // name fills the whole buffer.
  name[kNameUnits] = 0;
  return QString::fromUtf16(name);
}

void TBaseTelephonyBySkypeMate::ReadDeviceInfo() {
  std::uint32_t version = 0;
  // An unreadable version counts as 0, and the model is then chosen for version 0.
  if (Call(yl::kGetPhoneVersion, reinterpret_cast<std::intptr_t>(&version)) == 0) version = 0;
  SetVersion(version);
  SetInputDevice(ReadDeviceName(yl::kGetMicName));
  SetOutputDevice(ReadDeviceName(yl::kGetSpeakName));
  // The channel is read the way the model reads it, so the model comes first.
  model_ = SkypeMateModel(version);
  SetModelName(model_.ShownName);
  SetHasSpeaker(model_.HasSpeaker);
  SetHookIgnored(model_.HookIgnored);
  SetDualPhone(model_.DualPhone);
  currentChannel_ = ReadCurrentChannel();
  // The channel found at connection serves as the default until LoadConfig or the options page
  // chooses another; both stay -1 for a model without channels.
  defaultChannel_ = currentChannel_;
  endKeyPending_ = false;
  SetOffHook(false);
  digitCount_ = 0;
}

void TBaseTelephonyBySkypeMate::Disconnect() {
  if (Connected()) Call(yl::kCloseDevice);
  TBaseTelephony::Disconnect();
}

// What the device shows ---------------------------------------------------------------

void TBaseTelephonyBySkypeMate::Show(std::uint32_t code) {
  Call(code);
}

// The length passed is in UTF-16 units, matching the pointer, so a character outside the basic
// plane counts as two. The pointer is good only while text lives.
void TBaseTelephonyBySkypeMate::ShowText(std::uint32_t code, const QString &text) {
  SetDisplayText(text);
  Call(code, reinterpret_cast<std::intptr_t>(text.utf16()), text.size());
}

void TBaseTelephonyBySkypeMate::StateChanged(TTelephonyState) {
  // Digits count only within one state, so the count restarts even when no device is connected.
  digitCount_ = 0;
  if (!Connected()) return;
  switch (State()) {
    case tsReady:
      Show(yl::kGenReady);
      break;
    case tsConnecting:
      // The empty text also clears the stored display text, so nothing from an earlier call stays
      // behind.
      ShowText(yl::kGenCallOut, QString());
      break;
    case tsRingBack:
      Show(yl::kGenRingBack);
      break;
    case tsCallFailed:
      Show(yl::kGenCallFailed);
      break;
    case tsCallIn:
      ShowText(yl::kGenCallIn, Number());
      break;
    case tsCallEnd:
      ShowText(yl::kGenOutTalk, QStringLiteral("CALL END"));
      break;
    case tsSessionStarted:
    case tsTalking:
      Show(yl::kGenTalking);
      break;
  }
}

// Speaker, dial tone, volume, melody ---------------------------------------------------

void TBaseTelephonyBySkypeMate::OpenSpeaker() {
  LogTelephony(QStringLiteral("OpenSpeaker"));
  // PickUp, HangUp and HandsFreeKey decide by this flag. It is set whatever the command returns,
  // so it records what was asked for.
  SetSpeakerOpen(true);
  if (model_.Kind == TSkypeMateKind::W1D) {
    // W1D has one hands-free command for both directions: -1 switches it on and 0 switches it off.
    Call(yl::kSetW1DHandFree, -1);
  } else {
    Call(yl::kOpenSpeaker);
  }
}

void TBaseTelephonyBySkypeMate::CloseSpeaker() {
  LogTelephony(QStringLiteral("CloseSpeaker"));
  SetSpeakerOpen(false);
  if (model_.Kind == TSkypeMateKind::W1D) {
    Call(yl::kSetW1DHandFree, 0);
  } else {
    Call(yl::kCloseSpeaker);
  }
}

void TBaseTelephonyBySkypeMate::SetDialTone(bool on) {
  Call(on ? yl::kOpenSignal : yl::kCloseSignal);
}

// Returns the library's figure unclamped, or -1 when it cannot be read.
int TBaseTelephonyBySkypeMate::GetVolume() {
  std::int32_t volume = 0;
  if (Call(yl::kGetSpeakVolume, reinterpret_cast<std::intptr_t>(&volume)) == 0) {
    LogTelephony(QStringLiteral("YL_IOCTL_GET_SPEAKVOLUME failed"));
    return -1;
  }
  return volume;
}

void TBaseTelephonyBySkypeMate::SetVolume(int value) {
  LogTelephony(QStringLiteral("SetVolume Out ") + QString::number(value));
  // For example, 5 becomes 10 and 150 becomes 100; the log line above keeps the value as
  // requested.
  const int clamped = value < kVolumeMin ? kVolumeMin : (value > kVolumeMax ? kVolumeMax : value);
  if (Call(yl::kSetSpeakVolume, clamped) == 0) {
    LogTelephony(QStringLiteral("YL_IOCTL_SET_SPEAKVOLUME failed"));
  }
}

int TBaseTelephonyBySkypeMate::GetMelody() {
  if (model_.IsBModel()) return -1;
  std::uint8_t melody = 0;
  // This command returns its answer through the fourth argument, so the two before it are passed
  // as 0. The generic channel query does the same.
  if (Call(yl::kGenGetRingNo, 0, 0, reinterpret_cast<std::intptr_t>(&melody)) == 0) return -1;
  return melody;
}

void TBaseTelephonyBySkypeMate::SetMelody(int melody, int mode) {
  // The library takes the mode before the melody, the reverse of this method's parameters.
  Call(yl::kSetRing, mode, melody);
}

// Channels of the adapters with a landline port -------------------------------------------

int TBaseTelephonyBySkypeMate::ReadCurrentChannel() {
  if (!model_.IsBModel()) return -1;
  // Cleared before the query, so a failed read also ends the wait for a requested change.
  channelChangePending_ = false;
  std::int16_t channel = -1;
  bool read = false;
  QString line;
  switch (model_.Kind) {
    case TSkypeMateKind::B2K:
      read = Call(yl::kGetB2KCurrentChannel, reinterpret_cast<std::intptr_t>(&channel)) != 0;
      line = QStringLiteral("B2K CURRENT CHANNEL IS ");
      break;
    case TSkypeMateKind::B3K:
      read = Call(yl::kGetB3GCurrentChannel, reinterpret_cast<std::intptr_t>(&channel)) != 0;
      line = QStringLiteral("B3K(G) CURRENT CHANNEL IS ");
      break;
    default:
      read = Call(yl::kGenGetChannel, 0, 0, reinterpret_cast<std::intptr_t>(&channel)) != 0;
      line = QStringLiteral("DEF CURRENT CHANNEL IS ");
      break;
  }
  if (!read) return -1;
  LogTelephony(line + SkypeMateChannelName(channel));
  return channel;
}

// Only requests the change. currentChannel_ keeps its old value until the adapter reports the new
// channel, or until PickUp or a landline ring sees channelChangePending_ and reads it back. Asking
// for the channel already in use sends nothing.
void TBaseTelephonyBySkypeMate::SetCurrentChannel(int channel) {
  if (!model_.IsBModel() || channel == currentChannel_) return;
  LogTelephony(QStringLiteral("Try Set CURRENT Channel to ") + SkypeMateChannelName(channel));
  channelChangePending_ = true;
  switch (model_.Kind) {
    case TSkypeMateKind::B2K:
      Call(yl::kSetB2KCurrentChannel, channel);
      break;
    case TSkypeMateKind::B3K:
      Call(yl::kSetB3KCurrentChannel, channel);
      break;
    default:
      // The generic commands carry the channel in their code, so any value other than USB selects
      // the landline.
      Call(channel == yl::kChannelUsb ? yl::kGenSetChannelUsb : yl::kGenSetChannelPstn);
      break;
  }
}

void TBaseTelephonyBySkypeMate::SetUsbOnly(int on) {
  if (!model_.IsBModel() || (on != 0 && on != 1)) return;
  switch (model_.Kind) {
    case TSkypeMateKind::B2K:
      Call(yl::kSetB2KUsbOnly, on);
      break;
    case TSkypeMateKind::B3K:
      Call(yl::kSetB3KUsbOnly, on);
      break;
    default:
      Call(on != 0 ? yl::kGenUsbOnlyOn : yl::kGenUsbOnlyOff);
      break;
  }
}

// Only entering or leaving USB-only sends commands. Going from 1 to 0 merely records the choice,
// which PickUp and the landline ring consult later. Going from 2 to 1 requests the landline
// channel, lifts the restriction and then stores 1.
void TBaseTelephonyBySkypeMate::SetDefaultChannel(int mode) {
  if (mode < yl::kChannelPstn || mode > yl::kChannelUsbOnly || mode == defaultChannel_) return;
  if (defaultChannel_ == yl::kChannelUsbOnly) {
    SetCurrentChannel(yl::kChannelPstn);
    SetUsbOnly(0);
  }
  LogTelephony(QStringLiteral("Try Set Default Channel to ") + SkypeMateChannelName(mode));
  defaultChannel_ = mode;
  if (mode == yl::kChannelUsbOnly) {
    SetCurrentChannel(yl::kChannelUsb);
    SetUsbOnly(1);
  }
}

// Settings --------------------------------------------------------------------------------

void TBaseTelephonyBySkypeMate::LoadConfig(TIniFile &settings) {
  // The section is named after the model, so a device must have been detected before settings are
  // loaded or saved.
  const QString &section = model_.Name;
  if (currentChannel_ != -1) {
    // A missing key reads as 0, the landline, which is why SaveConfig can delete the key for that
    // value.
    const int mode = settings.ReadInteger(section, kKeyDefChannel, 0);
    if (mode >= yl::kChannelPstn && mode <= yl::kChannelUsbOnly) SetDefaultChannel(mode);
  }
  if (!model_.IsBModel()) {
    const int melody = settings.ReadInteger(section, kKeyMelodyId, 0);
    if (melody >= 0 && melody < kMelodyCount) SetMelody(melody, 0);
  }
  // A missing key reads as -1 and leaves the device's volume alone; a stored 5 passes this test
  // and is raised to 10 by SetVolume.
  const int volume = settings.ReadInteger(section, kKeyVolumeOut, -1);
  if (volume >= 0) SetVolume(volume);
}

void TBaseTelephonyBySkypeMate::SaveConfig(TIniFile &settings) {
  const QString &section = model_.Name;
  if (defaultChannel_ > 0) {
    settings.WriteInteger(section, kKeyDefChannel, defaultChannel_);
  } else {
    settings.DeleteKey(section, kKeyDefChannel);
  }
  // GetMelody gives -1 for adapters, so their key is removed, as it is for melody 0, which
  // LoadConfig assumes anyway.
  const int melody = GetMelody();
  if (melody > 0) {
    settings.WriteInteger(section, kKeyMelodyId, melody);
  } else {
    settings.DeleteKey(section, kKeyMelodyId);
  }
  // When the volume cannot be read, -1 is stored, and LoadConfig skips negative values.
  settings.WriteInteger(section, kKeyVolumeOut, GetVolume());
}

// Notifications ----------------------------------------------------------------------------

void TBaseTelephonyBySkypeMate::Notify(int message, std::intptr_t parameter, const QString &text) {
  // The notification waited in the queue, and the device may have been closed in the meantime.
  if (!Connected()) return;
  if (!GuardBoundary("TBaseTelephonyBySkypeMate.handle_message_from_usb",
                     [&] { HandleNotification(message, parameter, text); })) {
    LogTelephony(QStringLiteral("error handle_message_from_usb, wParam=%1, lparam=%2, LCD=%3, text=")
                     .arg(message)
                     .arg(parameter)
                     .arg(Number()));
  }
}

void TBaseTelephonyBySkypeMate::HandleNotification(int message, std::intptr_t parameter,
                                                   const QString &text) {
  // Taken before the switch, so the log prefix and the key test use the channel as it was when
  // this notification was handled.
  const bool pstn = currentChannel_ == yl::kChannelPstn;
  LogTelephony((pstn ? QStringLiteral("PSTN ") : QString()) +
               SkypeMateNotificationName(message, parameter) +
               QStringLiteral(" (%1,%2)").arg(message).arg(parameter));
  switch (message) {
    case yl::kMsgDigitPressed:
      DigitPressed();
      break;
    case yl::kGenKeyBufChanged:
      // An unchanged text is not passed on, so the owner hears only of real changes to the number.
      if (text != Number()) {
        SetNumber(text);
        if (Owner() != nullptr) Owner()->DeviceNumberChanged(this);
      }
      break;
    case yl::kGenKeyDown:
      // On the landline channel, key presses raise no events in the program.
      if (!pstn) Key(static_cast<int>(parameter));
      break;
    case yl::kGenOffHook:
      PickUp();
      break;
    case yl::kGenHangUp:
      HangUp();
      break;
    case yl::kGenInUsb:
      // The adapter's report confirms a requested change or announces one made on the device
      // itself.
      currentChannel_ = yl::kChannelUsb;
      channelChangePending_ = false;
      break;
    case yl::kGenInPstn:
      currentChannel_ = yl::kChannelPstn;
      channelChangePending_ = false;
      break;
    case yl::kGenPstnRingStart:
      SetLineRinging(true);
      // The line counts as ringing for 6 seconds from here unless another ring notification sets
      // the timer anew; LineRingTick then ends it.
      lineRingTimer_->SetInterval(kPstnRingStartMs);
      lineRingTimer_->Start();
      // A requested change may not be confirmed yet, and the decision below needs the real
      // channel.
      if (channelChangePending_) currentChannel_ = ReadCurrentChannel();
      // A landline call can be taken only on the landline channel.
      if (currentChannel_ == yl::kChannelUsb && defaultChannel_ != yl::kChannelUsbOnly &&
          State() == tsReady && !OffHook()) {
        SetCurrentChannel(yl::kChannelPstn);
      }
      break;
    case yl::kGenPstnRingStop:
      // The ring pauses between bursts; the line counts as ringing until it stays quiet.
      SetLineRinging(true);
      lineRingTimer_->SetInterval(kPstnRingStopMs);
      lineRingTimer_->Start();
      break;
    case yl::kGenW1DDock: {
      // A parameter of 0 means the handset left its dock. Lifting it takes the sound off the
      // speaker; docking it ends the call only if the speaker is closed, so a hands-free call
      // survives docking.
      const bool offHook = parameter == 0;
      SetOffHook(offHook);
      if (offHook && SpeakerOpen()) {
        CloseSpeaker();
      } else if (!offHook && !SpeakerOpen()) {
        DeviceEvent(kDeviceEventEnd);
      }
      break;
    }
    case yl::kMsgError:
      Reset();
      break;
    default:
      break;
  }
}

void TBaseTelephonyBySkypeMate::DigitPressed() {
  // Comes before the increment because StateChanged sets the count to zero; the digit that leaves
  // a finished call should count as the first.
  if (IsDoneState()) SetState(tsReady);
  ++digitCount_;
  if (State() == tsReady && currentChannel_ != yl::kChannelPstn && !HookIgnored()) {
    // AutoDialTick does the dialling after the owner's delay, provided the handset is off hook or
    // the speaker is open by then.
    autoDialPending_ = true;
    autoDialTimer_->SetInterval(Owner() != nullptr ? Owner()->AutoDialDelay()
                                                   : TTelephonyEvents::kAutoDialDelay);
    autoDialTimer_->Start();
  }
}

void TBaseTelephonyBySkypeMate::PickUp() {
  SetOffHook(true);
  if (channelChangePending_) currentChannel_ = ReadCurrentChannel();
  if (IsDoneState()) SetStateQuietly(tsReady);
  // Lifting the handset during a landline ring takes that call, so the channel is left alone.
  if (LineRinging()) {
    lineRingTimer_->Stop();
    SetLineRinging(false);
  } else if (currentChannel_ == yl::kChannelPstn && defaultChannel_ == yl::kChannelUsb) {
    // currentChannel_ still reads landline after this request, so the block below is skipped for
    // this pick-up.
    SetCurrentChannel(yl::kChannelUsb);
  }
  if (currentChannel_ != yl::kChannelPstn) {
    if (State() == tsCallIn) {
      // Lifting the handset answers the incoming call.
      DeviceEvent(kDeviceEventSend);
    } else if (State() == tsTalking && !SpeakerOpen()) {
      DeviceEvent(kDeviceEventSend);
    } else if (State() == tsReady && digitCount_ == 0) {
      SetDialTone(true);
    }
    // The handset takes over from the hands-free speaker.
    if (SpeakerOpen()) CloseSpeaker();
  }
}

void TBaseTelephonyBySkypeMate::HangUp() {
  SetOffHook(false);
  digitCount_ = 0;
  // On the landline the program has no call of its own to end, and with the speaker open the call
  // goes on hands-free. Either way no end event is sent, and HangUpTick looks again after 4.5
  // seconds.
  if (currentChannel_ == yl::kChannelPstn || SpeakerOpen()) {
    hangUpTimer_->SetInterval(kHangUpCheckMs);
    hangUpTimer_->Start();
    return;
  }
  DeviceEvent(kDeviceEventEnd);
  autoDialTimer_->Stop();
  SetDialTone(false);
  // Tested after the end event, which may have changed the state. In a conversation DeviceEvent
  // holds the end back, so the state is still tsTalking and no reset is scheduled.
  if (State() == tsReady) {
    displayResetTimer_->SetInterval(kDisplayResetMs);
    displayResetTimer_->Start();
  }
}

void TBaseTelephonyBySkypeMate::Key(int code) {
  if (code == yl::kKey1Clear || code == yl::kKeyClear) {
    // Correcting the number cancels the pending automatic dial; the next digit can start it again.
    autoDialTimer_->Stop();
    return;
  }
  if (code == yl::kKeyHandFree) {
    HandsFreeKey();
    return;
  }
  // Keys with no meaning for the manager map to 0 and are dropped.
  const int kind = SkypeMateKeyEvent(code);
  if (kind != 0) DeviceEvent(kind);
}

// Outside tsReady the hook decides: off hook, the key only moves the sound between handset and
// speaker; on hook, it acts as the hook itself, opening the speaker with a send or closing it with
// an end. In tsReady it opens the speaker for dialling, or closes it and, on hook, discards the
// typed number.
void TBaseTelephonyBySkypeMate::HandsFreeKey() {
  if (State() != tsReady) {
    if (OffHook()) {
      if (SpeakerOpen()) {
        CloseSpeaker();
      } else {
        OpenSpeaker();
      }
    } else if (SpeakerOpen()) {
      CloseSpeaker();
      DeviceEvent(kDeviceEventEnd);
    } else {
      OpenSpeaker();
      DeviceEvent(kDeviceEventSend);
    }
    return;
  }
  if (SpeakerOpen()) {
    CloseSpeaker();
    if (!OffHook()) {
      DeviceEvent(kDeviceEventEnd);
      digitCount_ = 0;
      SetNumber(QString());
    }
  } else {
    OpenSpeaker();
    // Once digits have been typed there is no dial tone, as in PickUp.
    if (digitCount_ == 0) SetDialTone(true);
  }
}

// Settles a held end before handling the new event. With an end at 0 ms and a send at 200 ms, the
// base class gets one combined event. A second end releases the first and is itself absorbed, so
// one end is delivered. Any other kind is delivered after the end.
void TBaseTelephonyBySkypeMate::DeviceEvent(int kind) {
  if (endKeyPending_) {
    endKeyTimer_->Stop();
    // Cleared before forwarding, so an event raised while the base class handles this one is not
    // taken as following a held end.
    endKeyPending_ = false;
    if (kind == kDeviceEventSend) {
      TBaseTelephony::DeviceEvent(kDeviceEventEndThenSend);
      return;
    }
    TBaseTelephony::DeviceEvent(kDeviceEventEnd);
    if (kind == kDeviceEventEnd) return;
  }
  // An end in a conversation waits a moment: a send right after it asks for the
  // end-then-send combination instead.
  if (State() == tsTalking && kind == kDeviceEventEnd) {
    endKeyPending_ = true;
    endKeyTimer_->SetInterval(kEndKeyHoldMs);
    endKeyTimer_->Start();
    return;
  }
  TBaseTelephony::DeviceEvent(kind);
}

void TBaseTelephonyBySkypeMate::FireManagerStateChanged() {
  TTelephonyEvents *owner = Owner();
  // Calling an empty std::function throws, so the handler is tested as well as the owner.
  if (owner != nullptr && owner->OnStateChanged) owner->OnStateChanged(owner);
}

// Timers ------------------------------------------------------------------------------------

void TBaseTelephonyBySkypeMate::AutoDialTick() {
  autoDialTimer_->Stop();
  // Everything is checked again because the state, channel, hook or speaker may have changed
  // during the delay.
  if (!autoDialPending_ || State() != tsReady || currentChannel_ == yl::kChannelPstn ||
      !(SpeakerOpen() || OffHook())) {
    return;
  }
  autoDialPending_ = false;
  LogTelephony(QStringLiteral("Автоматически нажимаем на клавишу"));
  DeviceEvent(kDeviceEventSend);
}

void TBaseTelephonyBySkypeMate::LineRingTick() {
  // Cleared before the manager is told, so its handler already sees a quiet line.
  SetLineRinging(false);
  lineRingTimer_->Stop();
  FireManagerStateChanged();
}

void TBaseTelephonyBySkypeMate::HangUpTick() {
  hangUpTimer_->Stop();
  // HangUp also starts this timer for hands-free calls, so the channel is tested here. A handset
  // lifted again or a new ring within the 4.5 seconds makes the notice pointless.
  if (!OffHook() && currentChannel_ == yl::kChannelPstn && !LineRinging()) {
    FireManagerStateChanged();
  }
}

void TBaseTelephonyBySkypeMate::EndKeyTick() {
  endKeyTimer_->Stop();
  endKeyPending_ = false;
  // Goes straight to the base class: the state can still be tsTalking, and the driver's own
  // DeviceEvent would hold the end for another 300 ms.
  TBaseTelephony::DeviceEvent(kDeviceEventEnd);
}

void TBaseTelephonyBySkypeMate::DisplayResetTick() {
  displayResetTimer_->Stop();
  // A pick-up or a new call during the 4 seconds must not have its display overwritten with the
  // ready screen.
  if (currentChannel_ == yl::kChannelUsb && State() == tsReady && !OffHook()) {
    Show(yl::kGenReady);
  }
}
