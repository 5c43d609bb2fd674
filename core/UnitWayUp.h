// TWayUp and TWayUpInstall, the one way a lower layer reaches a higher one (or a model
// unit a window of its own folder): the lower side declares a small interface and one
// slot for it, and the shell installs the implementation at start-up from its wiring
// unit for that subsystem (shell/Unit<Subsystem>Wiring). An empty slot means the caller
// does without. Every live slot is known by name, so that a test of the program's
// start-up finds any slot left empty.
//
// A slot reaching what the whole process shares is one global object of the declaring
// unit; one reaching what belongs to one installation (its database, its windows) is a
// member of the object serving that installation, so two installations in one process
// keep theirs apart.
#pragma once

#include <atomic>
#include <string>
#include <vector>

class TWayUpSlot;

// Untyped part of every installer. The installers of one slot form a stack; the newest
// one's implementation is the slot's.
class TWayUpInstallBase {
 public:
  TWayUpInstallBase(const TWayUpInstallBase &) = delete;
  TWayUpInstallBase &operator=(const TWayUpInstallBase &) = delete;

 protected:
  TWayUpInstallBase(TWayUpSlot &slot, void *impl);
  ~TWayUpInstallBase();

 private:
  friend class TWayUpSlot;
  TWayUpSlot &slot_;
  void *impl_;
  TWayUpInstallBase *below_ = nullptr;  // the one installed before; guarded by the slots' lock
};

// Untyped part of every slot: its name, its installers and its place in the list of live
// slots.
class TWayUpSlot {
 public:
  TWayUpSlot(const TWayUpSlot &) = delete;
  TWayUpSlot &operator=(const TWayUpSlot &) = delete;
  const char *Name() const { return name_; }
  bool Installed() const { return impl_.load(std::memory_order_acquire) != nullptr; }

 protected:
  explicit TWayUpSlot(const char *name);
  ~TWayUpSlot();

  // Read on any thread; changed with the stack, under the slots' lock.
  std::atomic<void *> impl_{nullptr};

 private:
  friend class TWayUpInstallBase;
  void Push(TWayUpInstallBase &installer);
  void Remove(TWayUpInstallBase &installer);

  const char *name_;
  TWayUpInstallBase *top_ = nullptr;  // guarded by the slots' lock
};

template <class I>
class TWayUp : public TWayUpSlot {
 public:
  // name: a string literal (it is kept, not copied).
  explicit TWayUp(const char *name) : TWayUpSlot(name) {}
  I *Get() const { return static_cast<I *>(impl_.load(std::memory_order_acquire)); }
};

// Puts the implementation into the slot for its own lifetime; when it goes, the slot
// holds what the newest installer still standing installed (nothing when none is).
// Neither the slot nor the implementation is owned; both outlive the installer.
template <class I>
class TWayUpInstall : private TWayUpInstallBase {
 public:
  TWayUpInstall(TWayUp<I> &slot, I &impl) : TWayUpInstallBase(slot, &impl) {}
};

// The names of the live slots nothing is installed in, in the order they were made.
std::vector<std::string> EmptyWayUps();
