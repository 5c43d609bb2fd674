// The stand-in for the USB handset library that the tests build, and its own controls:
// the tests plug a device in and out and read what the driver asked of it.
#pragma once

#include <QFile>
#include <QString>

#include <dlfcn.h>

#include <cstdint>
#include <string>

inline const QString kFakeName = QStringLiteral("libfake_ylusbtel.so");

// The folder the driver is given as the system's library folder.
inline std::string FakeFolder() {
  return OVANT_FAKE_USB_DIR;
}

inline QString FakePath(const QString &name) {
  return QStringLiteral(OVANT_FAKE_USB_DIR "/") + name;
}

// The stand-in's own controls, from the same loaded library the driver uses.
class FakeLibrary {
 public:
  FakeLibrary() : handle_(dlopen(QFile::encodeName(FakePath(kFakeName)).constData(), RTLD_NOW)) {
    if (handle_ == nullptr) return;
    Bind("FakeYL_Plug", Plug);
    Bind("FakeYL_SetChannel", SetChannel);
    Bind("FakeYL_FailCode", FailCode);
    Bind("FakeYL_Notify", Notify);
    Bind("FakeYL_NotifyText", NotifyText);
    Bind("FakeYL_TakeCalls", TakeCallsRaw);
  }
  ~FakeLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  FakeLibrary(const FakeLibrary &) = delete;
  FakeLibrary &operator=(const FakeLibrary &) = delete;

  bool Ready() const { return handle_ != nullptr && TakeCallsRaw != nullptr; }
  QString TakeCalls() const {
    char buffer[4096];
    TakeCallsRaw(buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
  }

  void (*Plug)(std::int32_t, std::uint32_t) = nullptr;
  void (*SetChannel)(std::int16_t) = nullptr;
  void (*FailCode)(std::int64_t) = nullptr;
  void (*Notify)(std::int32_t, std::intptr_t) = nullptr;
  void (*NotifyText)(std::int32_t, const char *) = nullptr;
  std::int32_t (*TakeCallsRaw)(char *, std::int32_t) = nullptr;

 private:
  template <class Fn>
  void Bind(const char *name, Fn &slot) {
    slot = reinterpret_cast<Fn>(dlsym(handle_, name));
  }
  void *handle_;
};
