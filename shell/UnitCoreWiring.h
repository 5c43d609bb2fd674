// What the program installs into the ways up of core: how windows keep their placement
// (the controls' settings store) and the catalog of an element (the catalog model's).
#pragma once

#include "core/SDK/UnitIniFile.h"
#include "core/UnitElementCatalogID.h"

class TCoreWiring {
 public:
  TCoreWiring();
  TCoreWiring(const TCoreWiring &) = delete;
  TCoreWiring &operator=(const TCoreWiring &) = delete;

 private:
  TWayUpInstall<TObjectSettingsStore> objectSettings_;
  TWayUpInstall<TElementCatalogIds> catalogIds_;
};
