#include "core/UnitWayUp.h"

#include <algorithm>
#include <cassert>
#include <mutex>

namespace {

// Slots are made and freed on any thread (members of services); the list and every
// slot's stack of installers are guarded by the one lock.
struct TSlotList {
  std::mutex Mutex;
  std::vector<const TWayUpSlot *> Slots;  // guarded by Mutex
};

TSlotList &Slots() {
  // Made before the first slot and so freed after the last global one.
  static TSlotList list;
  return list;
}

}  // namespace

TWayUpSlot::TWayUpSlot(const char *name) : name_(name) {
  TSlotList &list = Slots();
  const std::lock_guard<std::mutex> lock(list.Mutex);
  list.Slots.push_back(this);
}

TWayUpSlot::~TWayUpSlot() {
  TSlotList &list = Slots();
  const std::lock_guard<std::mutex> lock(list.Mutex);
  // Installers go before the slot they fill: the wiring before what holds the slot.
  assert(top_ == nullptr && "a way up is freed while something is installed in it");
  list.Slots.erase(std::remove(list.Slots.begin(), list.Slots.end(), this), list.Slots.end());
}

void TWayUpSlot::Push(TWayUpInstallBase &installer) {
  const std::lock_guard<std::mutex> lock(Slots().Mutex);
  installer.below_ = top_;
  top_ = &installer;
  impl_.store(installer.impl_, std::memory_order_release);
}

void TWayUpSlot::Remove(TWayUpInstallBase &installer) {
  const std::lock_guard<std::mutex> lock(Slots().Mutex);
  TWayUpInstallBase **link = &top_;
  while (*link && *link != &installer) link = &(*link)->below_;
  if (*link) *link = installer.below_;
  impl_.store(top_ ? top_->impl_ : nullptr, std::memory_order_release);
}

TWayUpInstallBase::TWayUpInstallBase(TWayUpSlot &slot, void *impl) : slot_(slot), impl_(impl) {
  slot_.Push(*this);
}

TWayUpInstallBase::~TWayUpInstallBase() {
  slot_.Remove(*this);
}

std::vector<std::string> EmptyWayUps() {
  TSlotList &list = Slots();
  const std::lock_guard<std::mutex> lock(list.Mutex);
  std::vector<std::string> names;
  for (const TWayUpSlot *slot : list.Slots)
    if (!slot->Installed()) names.emplace_back(slot->Name());
  return names;
}
