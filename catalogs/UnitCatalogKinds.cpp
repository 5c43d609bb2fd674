#include "catalogs/UnitCatalogKinds.h"

#include <QtGlobal>

#include <map>

namespace {

// Filled while the program's statics are made, before anything reads it, and otherwise
// only on the GUI thread, where every model operation runs; so it needs no lock.
std::map<std::int32_t, TCatalogKind> &Kinds() {
  static std::map<std::int32_t, TCatalogKind> kinds;
  return kinds;
}

}  // namespace

void RegisterCatalogKind(std::initializer_list<std::int32_t> catalogIDs, const TCatalogKind &kind) {
  for (const std::int32_t id : catalogIDs) {
    [[maybe_unused]] const bool added = Kinds().emplace(id, kind).second;
    Q_ASSERT_X(added, "RegisterCatalogKind", "a catalog id registered twice");
  }
}

const TCatalogKind *FindCatalogKind(std::int32_t catalogID) {
  const auto found = Kinds().find(catalogID);
  return found == Kinds().end() ? nullptr : &found->second;
}

std::vector<std::int32_t> DefaultCatalogIDs() {
  std::vector<std::int32_t> ids;
  for (const auto &[id, kind] : Kinds())
    if (kind.MadeByDefault) ids.push_back(id);
  return ids;
}
