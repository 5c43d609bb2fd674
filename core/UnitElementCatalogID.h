// ElementCatalogID: the catalog of a directory element, for the layers below the
// catalogs (named actions, drags) that hold elements without knowing the catalogs. The
// program installs the catalog model's answer; without one every element counts as
// having no catalog (0).
#pragma once

#include <cstdint>

#include "core/UnitWayUp.h"

class TBaseElement;

class TElementCatalogIds {
 public:
  virtual ~TElementCatalogIds() = default;
  virtual std::int32_t CatalogOf(const TBaseElement &element) const = 0;
};
extern TWayUp<TElementCatalogIds> ElementCatalogIdsUp;

std::int32_t ElementCatalogID(const TBaseElement *element);
