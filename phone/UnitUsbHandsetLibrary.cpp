/*
 * Looks for one shared library by bare file name through a list of folders, checks it, opens it
 * and forwards calls to its single entry point. Load goes through the folders in order, and the
 * first candidate that stat can reach decides the outcome: it is opened or refused, and later
 * folders are not tried. Failures pass through Refuse, which keeps the text for the user and
 * returns false. The handle and the entry point are set together as the last step, so Call and
 * Loaded need to look at the entry point alone.
 */
#include "phone/UnitUsbHandsetLibrary.h"

#include <QFile>
#include <QStringList>

#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <utility>

namespace {

// Only the administrator may have put it there, and nobody else may change it.
bool OwnedByAdministratorOnly(const struct stat &info) {
  // Owner root with mode 0644 or 0755 passes; 0775 fails, because the group may write.
  return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Expects the absolute path realpath gives, so a slash is there to be found. "/usr/lib/a.so" gives
// "/usr/lib"; for "/a.so" the slash is at 0 and the cut would be empty, hence the root case.
std::string FolderOf(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

TUsbHandsetLibrary::TUsbHandsetLibrary(QString fileName, std::vector<std::string> folders)
    : fileName_(std::move(fileName)), folders_(std::move(folders)) {}

TUsbHandsetLibrary::~TUsbHandsetLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

bool TUsbHandsetLibrary::Refuse(const QString &reason) {
  refusal_ = QStringLiteral("Библиотека USB-телефона \"%1\" не используется: %2")
                 .arg(fileName_, reason);
  return false;
}

bool TUsbHandsetLibrary::Load() {
  if (Loaded()) return true;
  // A name with a folder in it would leave the folders allowed.
  if (fileName_.isEmpty() || fileName_.contains(QLatin1Char('/')) ||
      fileName_ == QLatin1String(".") || fileName_ == QLatin1String("..")) {
    return Refuse(QStringLiteral("в настройках должно стоять имя файла без папки"));
  }
  const std::string name = QFile::encodeName(fileName_).toStdString();
  QStringList looked;
  for (std::string folder : folders_) {
    // With the slash added below, an empty entry would become "/" and make the root folder a place
    // to look in.
    if (folder.empty()) continue;
    if (folder.back() != '/') folder += '/';
    looked << QFile::decodeName(QByteArray::fromStdString(folder));
    const std::string candidate = folder + name;
    struct stat info {};
    // stat follows links, so info describes the file at the end of them; a missing file or a
    // dangling link moves the search on to the next folder.
    if (::stat(candidate.c_str(), &info) != 0) continue;
    // Links between the system's own folders are usual; what counts is the file they
    // lead to and the folder that holds it.
    char resolved[PATH_MAX];
    struct stat folderInfo {};
    if (!S_ISREG(info.st_mode) || !::realpath(candidate.c_str(), resolved) ||
        ::stat(FolderOf(resolved).c_str(), &folderInfo) != 0) {
      return Refuse(QStringLiteral("\"%1\" не является файлом библиотеки")
                        .arg(QFile::decodeName(candidate.c_str())));
    }
    if (!OwnedByAdministratorOnly(info) || !OwnedByAdministratorOnly(folderInfo)) {
      return Refuse(QStringLiteral("файл \"%1\" или его папку может изменить не только "
                                   "администратор системы")
                        .arg(QFile::decodeName(resolved)));
    }
    // The resolved path is opened, the same one whose folder was checked. RTLD_NOW makes an
    // unresolved symbol fail here instead of in a later call, and RTLD_LOCAL keeps the library's
    // symbols from serving libraries loaded after it.
    void *handle = ::dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char *error = ::dlerror();
      return Refuse(QStringLiteral("не удалось загрузить \"%1\" (%2)")
                        .arg(QFile::decodeName(resolved), QString::fromLocal8Bit(error ? error : "")));
    }
    // POSIX guarantees that a symbol address from dlsym converts to a function pointer.
    const auto entry = reinterpret_cast<TYLDeviceIoControl>(::dlsym(handle, kYLDeviceIoControlName));
    if (entry == nullptr) {
      ::dlclose(handle);
      return Refuse(QStringLiteral("в \"%1\" нет функции %2")
                        .arg(QFile::decodeName(resolved), QLatin1String(kYLDeviceIoControlName)));
    }
    handle_ = handle;
    entry_ = entry;
    refusal_.clear();
    return true;
  }
  return Refuse(QStringLiteral("файл не найден в системных папках библиотек (%1)")
                    .arg(looked.join(QStringLiteral(", "))));
}

std::int32_t TUsbHandsetLibrary::Call(std::uint32_t code, std::intptr_t a2, std::intptr_t a3,
                                      std::intptr_t a4, std::intptr_t a5, std::intptr_t a6) const {
  return entry_ != nullptr ? entry_(code, a2, a3, a4, a5, a6) : 0;
}
