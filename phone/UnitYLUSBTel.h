// The handset library's interface, as the USB handset driver uses it: one ioctl-style
// entry point and one notification callback, which the library calls from any thread
// with a message number, a parameter and the context given when the device was opened.
// The vendor's own library is not to be had here; a library that offers this entry point
// with these codes and messages drives the handset.
//
// Arguments are pointer-sized, so that addresses of the caller's buffers fit; texts are
// UTF-16, zero-terminated. A non-zero result means success.
#pragma once

#include <cstdint>

extern "C" {
// Message 10 passes a text: the parameter points to it only while the callback runs.
typedef void (*TYLNotifyCallback)(std::int32_t message, std::intptr_t parameter, void *context);
typedef std::int32_t (*TYLDeviceIoControl)(std::uint32_t code, std::intptr_t a2, std::intptr_t a3,
                                           std::intptr_t a4, std::intptr_t a5, std::intptr_t a6);
}

inline constexpr char kYLDeviceIoControlName[] = "YL_DeviceIoControl";

// Codes; the arguments the driver passes are with each (the others are 0).
namespace yl {
inline constexpr std::uint32_t kOpenDevice = 0;  // a2 callback, a3 context, a6 -> int32 count
inline constexpr std::uint32_t kOpenSignal = 263;        // dial tone on
inline constexpr std::uint32_t kCloseSignal = 519;       // dial tone off
inline constexpr std::uint32_t kOpenSpeaker = 265;       // hands-free speaker on
inline constexpr std::uint32_t kCloseSpeaker = 521;      // hands-free speaker off
inline constexpr std::uint32_t kSetW1DHandFree = 8214;   // a2 -1 on, 0 off
inline constexpr std::uint32_t kGenReady = 4097;
inline constexpr std::uint32_t kGenCallIn = 4099;        // a2 text, a3 its length
inline constexpr std::uint32_t kGenCallOut = 4100;       // a2 text, a3 its length
inline constexpr std::uint32_t kGenRingBack = 4101;
inline constexpr std::uint32_t kGenTalking = 4102;
inline constexpr std::uint32_t kGenOutTalk = 4103;       // a2 text, a3 its length
inline constexpr std::uint32_t kGenCallFailed = 8232;
inline constexpr std::uint32_t kGetPhoneVersion = 8193;  // a2 -> uint32 version
inline constexpr std::uint32_t kGetSpeakName = 8195;     // a2 -> 33 UTF-16 units, a3 32
inline constexpr std::uint32_t kGetMicName = 8196;       // as kGetSpeakName
inline constexpr std::uint32_t kGetSpeakVolume = 8197;   // a2 -> int32 volume
inline constexpr std::uint32_t kSetSpeakVolume = 8199;   // a2 volume 10 to 100
inline constexpr std::uint32_t kSetRing = 8201;          // a2 0 select, -1 preview; a3 melody
inline constexpr std::uint32_t kGenGetRingNo = 4105;     // a4 -> uint8 melody
inline constexpr std::uint32_t kGetB2KCurrentChannel = 8217;  // a2 -> int16 channel
inline constexpr std::uint32_t kGetB3GCurrentChannel = 8223;  // a2 -> int16 channel
inline constexpr std::uint32_t kGenGetChannel = 4117;         // a4 -> int16 channel
inline constexpr std::uint32_t kSetB2KCurrentChannel = 8218;  // a2 channel
inline constexpr std::uint32_t kSetB3KCurrentChannel = 8224;  // a2 channel
inline constexpr std::uint32_t kGenSetChannelUsb = 4112;
inline constexpr std::uint32_t kGenSetChannelPstn = 4113;
inline constexpr std::uint32_t kSetB2KUsbOnly = 8220;         // a2 1 on, 0 off
inline constexpr std::uint32_t kSetB3KUsbOnly = 8225;         // a2 1 on, 0 off
inline constexpr std::uint32_t kGenUsbOnlyOn = 4115;
inline constexpr std::uint32_t kGenUsbOnlyOff = 4114;
inline constexpr std::uint32_t kCloseDevice = 65535;

// Notification messages.
inline constexpr std::int32_t kMsgVersion = 0;
inline constexpr std::int32_t kMsgSerialNo = 1;
inline constexpr std::int32_t kMsgDigitPressed = 2;
inline constexpr std::int32_t kMsgKeyBufChanged = 3;
inline constexpr std::int32_t kMsgKeyDown = 4;
inline constexpr std::int32_t kMsgKeyUp = 5;
inline constexpr std::int32_t kMsgOffHook = 6;
inline constexpr std::int32_t kMsgHangUp = 7;
inline constexpr std::int32_t kGenKeyBufChanged = 10;  // parameter -> the text of the keys
inline constexpr std::int32_t kGenKeyDown = 11;        // parameter: the key code
inline constexpr std::int32_t kGenOffHook = 12;
inline constexpr std::int32_t kGenHangUp = 13;
inline constexpr std::int32_t kGenInUsb = 14;
inline constexpr std::int32_t kGenInPstn = 15;
inline constexpr std::int32_t kGenPstnRingStart = 16;
inline constexpr std::int32_t kGenPstnRingStop = 17;
inline constexpr std::int32_t kGenPstnBusy = 18;
inline constexpr std::int32_t kGenW1DDock = 19;  // parameter 0: off the dock
inline constexpr std::int32_t kMsgWarning = -2;
inline constexpr std::int32_t kMsgError = -1;  // the device is gone

// Key codes (message kGenKeyDown) that the driver treats apart; the others are in the
// driver's key table.
inline constexpr int kKey1Clear = 20;
inline constexpr int kKeyClear = 143;
inline constexpr int kKeyHandFree = 115;

// Channels of the adapters with a landline port.
inline constexpr int kChannelPstn = 0;
inline constexpr int kChannelUsb = 1;
inline constexpr int kChannelUsbOnly = 2;  // a default channel only
}  // namespace yl
