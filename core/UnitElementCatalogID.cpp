/*
 * Passes a non-null element to the installed object; a null element also gets 0.
 */
#include "core/UnitElementCatalogID.h"

TWayUp<TElementCatalogIds> ElementCatalogIdsUp("ElementCatalogIds");

std::int32_t ElementCatalogID(const TBaseElement *element) {
  const TElementCatalogIds *ids = ElementCatalogIdsUp.Get();
  return element != nullptr && ids != nullptr ? ids->CatalogOf(*element) : 0;
}
