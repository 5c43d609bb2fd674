/*
 * Finds a shared library by bare file name in a list of folders, opens it and hands out its
 * symbols until the object is destroyed, which closes the handle. Load has to succeed before
 * Symbol gives anything but null; a repeated Load keeps the handle it has.
 */
#include "phone/UnitCodecLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <utility>

std::vector<std::string> SystemLibraryFolders() {
  return {
#ifdef OVANT_LIBRARY_ARCH
      "/usr/lib/" OVANT_LIBRARY_ARCH "/",
      "/lib/" OVANT_LIBRARY_ARCH "/",
#endif
      "/usr/lib64/", "/lib64/", "/usr/lib/", "/lib/",
  };
}

TCodecLibrary::TCodecLibrary(TCodecLibraryPlace place)
    : place_(std::move(place)), path_(place_.FileName) {}

TCodecLibrary::~TCodecLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

bool TCodecLibrary::Load() {
  if (handle_ != nullptr) return true;
  // A name with a folder in it would leave the folders given.
  if (place_.FileName.empty() || place_.FileName.find('/') != std::string::npos) return false;
  for (std::string folder : place_.Folders) {
    if (folder.empty()) continue;
    if (folder.back() != '/') folder += '/';
    const std::string candidate = folder + place_.FileName;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Set before dlopen, so after a refused load Path() names the file that was tried; later
    // folders are not searched.
    path_ = candidate;
    handle_ = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle_ != nullptr;
  }
  return false;
}

void *TCodecLibrary::Symbol(const char *name) const {
  return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
}
