/*
 * Works on one folder through a descriptor held open for the object's lifetime, so names are
 * looked up in that very folder even if its path is renamed meanwhile. A root is opened by path,
 * and each child from its parent's descriptor with the depth counted up. To replace a file,
 * callers give the new one its mode and owner, sync it, rename it and then sync the folder. The
 * stored path serves only to build child paths and full names for code that needs a path.
 */
#include "installhelper/UnitInstallFolder.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Closes a descriptor when its scope ends.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd &) = delete;
  TFd &operator=(const TFd &) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

// Takes over the descriptor, which both factories have checked to be valid. The closing slash lets
// names be appended directly, and a root of "/" is not doubled.
TInstallFolder::TInstallFolder(int fd, QByteArray path, int depth)
    : fd_(fd), path_(std::move(path)), depth_(depth) {
  if (!path_.endsWith('/')) path_ += '/';
}

TInstallFolder::~TInstallFolder() { ::close(fd_); }

std::unique_ptr<TInstallFolder> TInstallFolder::OpenRoot(const QByteArray &path) {
  if (path.isEmpty()) return nullptr;
  // Links in the given path are resolved here, so the root itself may be reached through one;
  // below it OpenChild refuses them.
  char resolved[PATH_MAX];
  if (!::realpath(path.constData(), resolved)) return nullptr;
  const int fd = ::open(resolved, kFolderFlags);
  if (fd < 0) return nullptr;
  return std::unique_ptr<TInstallFolder>(new TInstallFolder(fd, QByteArray(resolved), 0));
}

std::unique_ptr<TInstallFolder> TInstallFolder::OpenChild(const QByteArray &name) const {
  const int fd = ::openat(fd_, name.constData(), kFolderFlags | O_NOFOLLOW);
  if (fd < 0) return nullptr;
  return std::unique_ptr<TInstallFolder>(new TInstallFolder(fd, path_ + name, depth_ + 1));
}

TInstallFolder::TEntryKind TInstallFolder::Kind(const QByteArray &name, struct stat *info) const {
  struct stat own {};
  // Without following, a link is described as itself, and info receives the link's own data. Info
  // stays untouched when the lookup fails.
  if (::fstatat(fd_, name.constData(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? TEntryKind::Missing : TEntryKind::Unreadable;
  }
  if (info) *info = own;
  if (S_ISREG(own.st_mode)) return TEntryKind::File;
  if (S_ISDIR(own.st_mode)) return TEntryKind::Folder;
  if (!S_ISLNK(own.st_mode)) return TEntryKind::Other;
  struct stat target {};
  if (::fstatat(fd_, name.constData(), &target, 0) == 0) {
    return S_ISDIR(target.st_mode) ? TEntryKind::LinkToFolder : TEntryKind::Link;
  }
  // A link that leads nowhere counts as a plain Link, but a loop is reported like a link to a
  // folder, which makes the walk stop with a refusal.
  return errno == ELOOP ? TEntryKind::LinkToFolder : TEntryKind::Link;
}

bool TInstallFolder::List(std::vector<QByteArray> *names) const {
  // The stream gets a descriptor of its own: closing it must not close the held one.
  const int fd = ::openat(fd_, ".", kFolderFlags);
  if (fd < 0) return false;
  DIR *dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  // readdir returns null both at the end and on an error; only errno tells them apart, so it is
  // cleared first and read before closedir can change it.
  errno = 0;
  while (const dirent *entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..") names->push_back(name);
  }
  const bool complete = errno == 0;
  ::closedir(dir);
  // Byte order makes the walk visit sub-folders in the same sequence on every run.
  std::sort(names->begin(), names->end());
  return complete;
}

bool TInstallFolder::Remove(const QByteArray &name) const {
  // A name that is already absent counts as removed. A link is removed itself, not its target, and
  // a folder makes the call fail.
  return ::unlinkat(fd_, name.constData(), 0) == 0 || errno == ENOENT;
}

bool TInstallFolder::Rename(const QByteArray &from, const QByteArray &to) const {
  return ::renameat(fd_, from.constData(), fd_, to.constData()) == 0;
}

bool TInstallFolder::SyncFile(const QByteArray &name) const {
  const TFd file(::openat(fd_, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  return file.Get() >= 0 && ::fstat(file.Get(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::fsync(file.Get()) == 0;
}

bool TInstallFolder::CopyModeAndOwner(const QByteArray &name, const struct stat &info) const {
  const TFd file(::openat(fd_, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat now {};
  if (file.Get() < 0 || ::fstat(file.Get(), &now) != 0 || !S_ISREG(now.st_mode)) return false;
  // An installer running as root must not leave a user's files owned by root.
  if ((now.st_uid != info.st_uid || now.st_gid != info.st_gid) &&
      ::fchown(file.Get(), info.st_uid, info.st_gid) != 0) {
    return false;
  }
  // The mode comes after the owner because changing the owner may clear the set-id bits. The mask
  // drops the file type: 0100640 becomes 0640.
  return ::fchmod(file.Get(), info.st_mode & 07777) == 0;
}

// Syncing the folder puts a finished rename itself on the disk; SyncFile covers only a file's
// contents.
bool TInstallFolder::Sync() const { return ::fsync(fd_) == 0; }

QString TInstallFolder::PathOf(const QByteArray &name) const {
  return QFile::decodeName(path_ + name);
}

bool SameFile(const struct stat &a, const struct stat &b) {
  // Inode numbers are unique only within one device, so both must match.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
