// A stand-in handset library of the driver's interface, built for the tests only. It holds
// one device whose version, names, volume, melody and channel the test sets, records
// every command the driver sends, and replays the notifications the test asks for from a
// thread of its own, as a real library calls back. It keeps the callback after the device
// is closed, so that a late notification can be sent as well.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "phone/UnitYLUSBTel.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex gLock;  // guards everything below
bool gPlugged = false;
std::uint32_t gVersion = 0;
std::int32_t gVolume = 50;
std::uint8_t gMelody = 0;
std::int16_t gChannel = -1;
std::int64_t gFailCode = -1;
TYLNotifyCallback gCallback = nullptr;
void *gContext = nullptr;
std::string gCalls;

const char16_t kMicName[] = u"USB Phone Mic";
const char16_t kSpeakName[] = u"USB Phone Speaker";

std::string Utf8(const char16_t *text, std::intptr_t length) {
  std::string out;
  for (std::intptr_t i = 0; i < length && text[i] != 0; ++i) {
    out += static_cast<char>(text[i] < 0x80 ? text[i] : '?');
  }
  return out;
}

void Record(const std::string &entry) {
  if (!gCalls.empty()) gCalls += ' ';
  gCalls += entry;
}

bool IsQuery(std::uint32_t code) {
  switch (code) {
    case yl::kGetPhoneVersion:
    case yl::kGetSpeakName:
    case yl::kGetMicName:
    case yl::kGetSpeakVolume:
    case yl::kGetB2KCurrentChannel:
    case yl::kGetB3GCurrentChannel:
    case yl::kGenGetChannel:
    case yl::kGenGetRingNo:
      return true;
    default:
      return false;
  }
}

void CopyName(std::intptr_t buffer, std::intptr_t units, const char16_t *name) {
  auto *out = reinterpret_cast<char16_t *>(buffer);
  std::intptr_t i = 0;
  for (; i < units && name[i] != 0; ++i) out[i] = name[i];
  out[i] = 0;
}

std::int32_t Control(std::uint32_t code, std::intptr_t a2, std::intptr_t a3, std::intptr_t a4,
                     std::intptr_t, std::intptr_t a6) {
  const std::lock_guard<std::mutex> lock(gLock);
  if (!IsQuery(code)) {
    switch (code) {
      case yl::kGenCallIn:
      case yl::kGenCallOut:
      case yl::kGenOutTalk:
        Record(std::to_string(code) + ":" + Utf8(reinterpret_cast<const char16_t *>(a2), a3));
        break;
      case yl::kSetRing:
        Record(std::to_string(code) + ":" + std::to_string(a2) + "," + std::to_string(a3));
        break;
      case yl::kSetSpeakVolume:
      case yl::kSetW1DHandFree:
      case yl::kSetB2KCurrentChannel:
      case yl::kSetB3KCurrentChannel:
      case yl::kSetB2KUsbOnly:
      case yl::kSetB3KUsbOnly:
        Record(std::to_string(code) + ":" + std::to_string(a2));
        break;
      default:
        Record(std::to_string(code));
        break;
    }
  }
  if (static_cast<std::int64_t>(code) == gFailCode) return 0;
  switch (code) {
    case yl::kOpenDevice:
      if (!gPlugged) return 0;
      gCallback = reinterpret_cast<TYLNotifyCallback>(a2);
      gContext = reinterpret_cast<void *>(a3);
      if (a6 != 0) *reinterpret_cast<std::int32_t *>(a6) = 1;
      return 1;
    case yl::kGetPhoneVersion:
      *reinterpret_cast<std::uint32_t *>(a2) = gVersion;
      return 1;
    case yl::kGetMicName:
      CopyName(a2, a3, kMicName);
      return 1;
    case yl::kGetSpeakName:
      CopyName(a2, a3, kSpeakName);
      return 1;
    case yl::kGetSpeakVolume:
      *reinterpret_cast<std::int32_t *>(a2) = gVolume;
      return 1;
    case yl::kSetSpeakVolume:
      gVolume = static_cast<std::int32_t>(a2);
      return 1;
    case yl::kGenGetRingNo:
      *reinterpret_cast<std::uint8_t *>(a4) = gMelody;
      return 1;
    case yl::kSetRing:
      if (a2 == 0) gMelody = static_cast<std::uint8_t>(a3);
      return 1;
    case yl::kGetB2KCurrentChannel:
    case yl::kGetB3GCurrentChannel:
      *reinterpret_cast<std::int16_t *>(a2) = gChannel;
      return 1;
    case yl::kGenGetChannel:
      *reinterpret_cast<std::int16_t *>(a4) = gChannel;
      return 1;
    default:
      return 1;
  }
}

void Deliver(std::int32_t message, std::intptr_t parameter) {
  TYLNotifyCallback callback;
  void *context;
  {
    const std::lock_guard<std::mutex> lock(gLock);
    callback = gCallback;
    context = gContext;
  }
  if (callback == nullptr) return;
  std::thread caller([=] { callback(message, parameter, context); });
  caller.join();
}

}  // namespace

#ifndef FAKE_YL_WITHOUT_ENTRY
FAKE_EXPORT std::int32_t YL_DeviceIoControl(std::uint32_t code, std::intptr_t a2, std::intptr_t a3,
                                            std::intptr_t a4, std::intptr_t a5, std::intptr_t a6) {
  return Control(code, a2, a3, a4, a5, a6);
}
#else
// The same library under another name: a library whose entry point does not resolve.
FAKE_EXPORT std::int32_t YL_DeviceIoControlEx(std::uint32_t code, std::intptr_t a2,
                                              std::intptr_t a3, std::intptr_t a4,
                                              std::intptr_t a5, std::intptr_t a6) {
  return Control(code, a2, a3, a4, a5, a6);
}
#endif

// A device plugged in (or out) with the version it reports; the rest back to defaults.
FAKE_EXPORT void FakeYL_Plug(std::int32_t plugged, std::uint32_t version) {
  const std::lock_guard<std::mutex> lock(gLock);
  gPlugged = plugged != 0;
  gVersion = version;
  gVolume = 50;
  gMelody = 0;
  gChannel = -1;
  gFailCode = -1;
  gCalls.clear();
}

FAKE_EXPORT void FakeYL_SetChannel(std::int16_t channel) {
  const std::lock_guard<std::mutex> lock(gLock);
  gChannel = channel;
}

FAKE_EXPORT void FakeYL_FailCode(std::int64_t code) {
  const std::lock_guard<std::mutex> lock(gLock);
  gFailCode = code;
}

FAKE_EXPORT void FakeYL_Notify(std::int32_t message, std::intptr_t parameter) {
  Deliver(message, parameter);
}

// The text lives only until the callback returns, as with a real library.
FAKE_EXPORT void FakeYL_NotifyText(std::int32_t message, const char *text) {
  std::u16string wide;
  for (const char *p = text; *p != 0; ++p) wide += static_cast<char16_t>(*p);
  Deliver(message, reinterpret_cast<std::intptr_t>(wide.c_str()));
}

// The commands recorded since the last call, separated by blanks; the record empties.
FAKE_EXPORT std::int32_t FakeYL_TakeCalls(char *buffer, std::int32_t size) {
  const std::lock_guard<std::mutex> lock(gLock);
  const std::size_t length = gCalls.size() < static_cast<std::size_t>(size - 1)
                                 ? gCalls.size()
                                 : static_cast<std::size_t>(size - 1);
  std::memcpy(buffer, gCalls.data(), length);
  buffer[length] = 0;
  gCalls.clear();
  return static_cast<std::int32_t>(length);
}
