// ElementCatalogID: the catalog of a directory element, for the layers below the
// catalogs (named actions, drags) that hold elements without knowing the catalogs. The
// catalog model installs the reader; without one every element counts as having no
// catalog (0).
#pragma once

#include <cstdint>

class TBaseElement;

using TElementCatalogIdReader = std::int32_t (*)(const TBaseElement *element);
void SetElementCatalogIdReader(TElementCatalogIdReader reader);
std::int32_t ElementCatalogID(const TBaseElement *element);
