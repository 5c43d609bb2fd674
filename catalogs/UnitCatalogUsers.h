// Catalog 2, the people of the service. The client binds the signed-in user to one of
// its elements; presence, display names and the rest of a person's live state belong here.
#pragma once

#include "UnitBaseCatalog.h"
#include "UnitCatalogElement.h"

class TUserElement : public TBaseElement {
 public:
  using TBaseElement::TBaseElement;
};

class TCatalogUsers : public TBaseCatalog {
 public:
  TCatalogUsers(TBaseCatalogClient *client, std::int32_t catalogID)
      : TBaseCatalog(client, catalogID) {
    SetElementClass(&CreateElementOf<TUserElement>);
  }
};
