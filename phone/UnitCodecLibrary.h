// Run-time binding of a voice codec library: where it is looked for, opening it and
// finding its entry points. Libraries are opened by full path from the system's own
// library folders, so no file planted in a search path of the environment can be run.
#pragma once

#include <string>
#include <vector>

// The system's library folders, multiarch first.
std::vector<std::string> SystemLibraryFolders();

struct TCodecLibraryPlace {
  std::string FileName;              // the library's soname, a bare file name
  std::vector<std::string> Folders;  // looked in in this order; the first holding it wins
};

// One open handle of a codec library, closed with the object.
class TCodecLibrary {
 public:
  explicit TCodecLibrary(TCodecLibraryPlace place);
  ~TCodecLibrary();
  TCodecLibrary(const TCodecLibrary &) = delete;
  TCodecLibrary &operator=(const TCodecLibrary &) = delete;

  // True once the file was found in one of the folders and the loader took it.
  bool Load();
  // The file opened, or the name looked for while none is.
  const std::string &Path() const { return path_; }

  // Looks the entry up; the slot stays null when the library lacks it.
  template <class Fn>
  bool Bind(const char *name, Fn &slot) const {
    // POSIX guarantees that a symbol address from dlsym converts to a function pointer.
    slot = reinterpret_cast<Fn>(Symbol(name));
    return slot != nullptr;
  }

 private:
  void *Symbol(const char *name) const;  // null while not loaded or when absent

  TCodecLibraryPlace place_;
  std::string path_;
  void *handle_ = nullptr;
};
