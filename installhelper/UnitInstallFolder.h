// A folder of the data tree held open, and the file operations relative to it that the
// install helper's walk needs. Everything the walk touches is named relative to a held
// folder and no symbolic link is followed, so neither a link nor a folder renamed
// meanwhile can carry the walk out of the tree it was given.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <memory>
#include <vector>

class TInstallFolder {
 public:
  enum class TEntryKind { Missing, File, Folder, Link, LinkToFolder, Other, Unreadable };

  ~TInstallFolder();
  TInstallFolder(const TInstallFolder &) = delete;
  TInstallFolder &operator=(const TInstallFolder &) = delete;

  // The folder a caller names; links in the caller's own path are the caller's choice and
  // are resolved here, once. None when it is not an existing folder.
  static std::unique_ptr<TInstallFolder> OpenRoot(const QByteArray &path);
  // A sub-folder entered without following a link; none when that fails.
  std::unique_ptr<TInstallFolder> OpenChild(const QByteArray &name) const;

  // What the entry is, without following it; a link is looked through only to tell
  // whether it leads to a folder (or loops, which counts as a folder: a walk would
  // follow it). info receives the entry's own status when given.
  TEntryKind Kind(const QByteArray &name, struct stat *info = nullptr) const;
  // The entries but "." and "..", sorted by name so that every run walks alike.
  bool List(std::vector<QByteArray> *names) const;
  // A missing entry counts as removed.
  bool Remove(const QByteArray &name) const;
  // Replaces to by from in one step.
  bool Rename(const QByteArray &from, const QByteArray &to) const;
  // Writes the named file's data to the disk; false for anything but a plain file.
  bool SyncFile(const QByteArray &name) const;
  // Gives the named plain file the permission bits and owner of info.
  bool CopyModeAndOwner(const QByteArray &name, const struct stat &info) const;
  // Makes the folder's entries (a rename) last.
  bool Sync() const;

  // The path of an entry, for the database engine, which opens files by path (refusing
  // any link on it).
  QString PathOf(const QByteArray &name) const;
  int Depth() const { return depth_; }

 private:
  TInstallFolder(int fd, QByteArray path, int depth);

  int fd_;
  QByteArray path_;  // ends in "/"
  int depth_;
};

// Whether two status records name the same file.
bool SameFile(const struct stat &a, const struct stat &b);
