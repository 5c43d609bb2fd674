// The handset library, found and opened under the rules for loading code: a bare file
// name from the program's settings, looked for only in the system's library folders; the
// file and its folder must belong to the administrator and be writable by nobody else,
// and the library is used only when its entry point resolves. A refusal says why, in
// words for the user.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "phone/UnitYLUSBTel.h"

class TUsbHandsetLibrary {
 public:
  // folders: where the file may lie, looked in in order (the system's library folders).
  TUsbHandsetLibrary(QString fileName, std::vector<std::string> folders);
  ~TUsbHandsetLibrary();
  TUsbHandsetLibrary(const TUsbHandsetLibrary &) = delete;
  TUsbHandsetLibrary &operator=(const TUsbHandsetLibrary &) = delete;

  // True once the library is open with its entry point; it then stays open. False with
  // Refusal set otherwise; every call looks again, so a library installed later is found.
  bool Load();
  bool Loaded() const { return entry_ != nullptr; }
  const QString &FileName() const { return fileName_; }
  // Why the library is not used, for the user; empty while it is.
  const QString &Refusal() const { return refusal_; }

  // The entry point; 0 (failure) while the library is not loaded.
  std::int32_t Call(std::uint32_t code, std::intptr_t a2, std::intptr_t a3, std::intptr_t a4,
                    std::intptr_t a5, std::intptr_t a6) const;

 private:
  bool Refuse(const QString &reason);

  QString fileName_;
  std::vector<std::string> folders_;
  QString refusal_;
  void *handle_ = nullptr;
  TYLDeviceIoControl entry_ = nullptr;
};
