// The install helper library: the two functions a package's install step calls, the swap
// of the shipped catalog and the walk that finishes every database of a data folder.
#include "installhelper/Lodrel.h"

#include "installhelper/UnitCompactDatabase.h"
#include "installhelper/UnitInstallFolder.h"

namespace {

using TEntryKind = TInstallFolder::TEntryKind;

constexpr char kShippedCatalog[] = "OvantCatalog1.mdb";
constexpr char kCatalog[] = "OvantCatalog.mdb";

// The local databases a folder of the tree may hold, in the order they are finished: a
// user's history, the market terminals' request databases, the task list.
constexpr const char *kDatabaseNames[] = {
    kHistoryDatabaseName, "billter.dat", "bondter.dat", "debtter.dat", "repoter.dat",
    "stockter.dat",       "tarskter.dat", "task.dat",
};

// The files the database engine keeps beside a database.
constexpr const char *kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// A data folder holds user folders and their terminal folders; a tree this deep is no
// data folder, and the walk keeps one folder open per level.
constexpr int kMaxDepth = 32;

std::int32_t SwapShippedCatalog(const TInstallFolder &folder) {
  switch (folder.Kind(kShippedCatalog)) {
    case TEntryKind::Missing:
      return kLodrelOk;
    case TEntryKind::File:
      break;
    default:
      return kLodrelCatalogNotSwapped;
  }
  // The old catalog is held while it is replaced, so that no running program keeps
  // writing to it; one that is no database at all is simply replaced.
  TSqliteConnection held;
  switch (folder.Kind(kCatalog)) {
    case TEntryKind::Missing:
      break;
    case TEntryKind::File: {
      std::int32_t result = kLodrelOk;
      held = LockDatabaseExclusively(folder, kCatalog, &result);
      if (!held && result != kLodrelDatabaseFailed) return kLodrelCatalogNotSwapped;
      break;
    }
    default:
      return kLodrelCatalogNotSwapped;
  }
  if (!folder.Rename(kShippedCatalog, kCatalog)) return kLodrelCatalogNotSwapped;
  // What the old catalog left beside it would be played into the new one.
  bool clean = true;
  for (const char *suffix : kCompanionSuffixes) {
    clean = folder.Remove(QByteArray(kCatalog) + suffix) && clean;
  }
  return folder.Sync() && clean ? kLodrelOk : kLodrelCatalogNotSwapped;
}

// The databases of the folder, then its sub-folders by name; the first failure stops the
// walk, and what was finished before it stays finished.
std::int32_t FinalizeFolder(const TInstallFolder &folder) {
  for (const char *name : kDatabaseNames) {
    switch (folder.Kind(name)) {
      case TEntryKind::Missing:
        continue;
      case TEntryKind::Unreadable:
        return kLodrelFolderUnreadable;
      default:
        break;
    }
    const std::int32_t result = FinalizeDatabaseFile(folder, name);
    if (result != kLodrelOk) return result;
  }
  std::vector<QByteArray> entries;
  if (!folder.List(&entries)) return kLodrelFolderUnreadable;
  for (const QByteArray &name : entries) {
    switch (folder.Kind(name)) {
      case TEntryKind::Folder: {
        if (folder.Depth() >= kMaxDepth) return kLodrelFolderUnreadable;
        const std::unique_ptr<TInstallFolder> child = folder.OpenChild(name);
        if (!child) return kLodrelFolderUnreadable;
        const std::int32_t result = FinalizeFolder(*child);
        if (result != kLodrelOk) return result;
        break;
      }
      case TEntryKind::LinkToFolder:
        return kLodrelLinkRefused;
      default:
        break;
    }
  }
  return kLodrelOk;
}

}  // namespace

// The exported functions are the library's boundary: nothing may leave them but a result.
std::int32_t FinalizeInstall(const char *dataFolder) {
  try {
    if (!dataFolder) return kLodrelNoFolder;
    const std::unique_ptr<TInstallFolder> root = TInstallFolder::OpenRoot(QByteArray(dataFolder));
    if (!root) return kLodrelNoFolder;
    // A catalog that could not be swapped does not keep the user databases unfinished.
    const std::int32_t swapped = SwapShippedCatalog(*root);
    const std::int32_t walked = FinalizeFolder(*root);
    return swapped != kLodrelOk ? swapped : walked;
  } catch (...) {
    return kLodrelInternalError;
  }
}

std::int32_t RemoveForumSubscribeForAllUsers() { return kLodrelNotSupported; }
