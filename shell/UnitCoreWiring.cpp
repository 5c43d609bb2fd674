/*
 * Installs the settings store and the catalog lookup for the object's lifetime.
 */
#include "shell/UnitCoreWiring.h"

#include "catalogs/UnitCatalogClient.h"
#include "controls/UnitObjectSettings.h"

TCoreWiring::TCoreWiring()
    : objectSettings_(ObjectSettingsUp, ControlsObjectSettings()),
      catalogIds_(ElementCatalogIdsUp, CatalogElementIds()) {}
