#include "core/UnitElementCatalogID.h"

namespace {

TElementCatalogIdReader &CatalogIdReader() {
  static TElementCatalogIdReader reader = nullptr;
  return reader;
}

}  // namespace

void SetElementCatalogIdReader(TElementCatalogIdReader reader) {
  CatalogIdReader() = reader;
}

std::int32_t ElementCatalogID(const TBaseElement *element) {
  const TElementCatalogIdReader reader = CatalogIdReader();
  return element != nullptr && reader != nullptr ? reader(element) : 0;
}
