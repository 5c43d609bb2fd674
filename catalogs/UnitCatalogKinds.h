// The catalog kinds: what a catalog id is made of when a client makes its catalog (the
// catalog's class, its elements' class, its place in mixed trees) and which catalogs
// every client makes at once. Each kind registers itself from its own unit, so the
// client names none of them and a kind of a higher layer adds itself the same way; a
// target whose units register themselves is linked whole (see catalogs/CMakeLists.txt).
#pragma once

#include "catalogs/UnitBaseCatalog.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

struct TCatalogKind {
  TBaseCatalogClass CatalogClass = nullptr;  // null: the base catalog
  TBaseElementClass ElementClass = nullptr;  // given to the new catalog; null: its own
  bool MadeByDefault = false;                // made with every client
  std::int32_t TreeOrderWeight = 0;          // given to the new catalog; 0: its own
};

// One kind for each of the ids. An id has one kind: a second registration of it is a
// fault of the program, asserted, and changes nothing.
void RegisterCatalogKind(std::initializer_list<std::int32_t> catalogIDs, const TCatalogKind &kind);
// The kind of the id, or null when none registered it.
const TCatalogKind *FindCatalogKind(std::int32_t catalogID);
// The ids every client makes at once, ascending.
std::vector<std::int32_t> DefaultCatalogIDs();

// A kind's unit registers it at start-up with one of these at namespace scope.
struct TCatalogKindRegistration {
  TCatalogKindRegistration(std::initializer_list<std::int32_t> catalogIDs,
                           const TCatalogKind &kind) {
    RegisterCatalogKind(catalogIDs, kind);
  }
};
