// The grain market's catalogs as a client makes them, each with its catalog and element
// class: for the kind's own tests and for the program's start-up.
#pragma once

#include <gtest/gtest.h>

#include <typeinfo>

#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogBasis.h"
#include "catalogs/UnitCatalogClient.h"
#include "terminal/UnitTarskCatalogs.h"

inline void ExpectTheMarketsCatalogKinds(TBaseCatalogClient &client) {
  struct Case {
    std::int32_t ID;
    const std::type_info &Catalog;
    const std::type_info &Element;
  };
  const Case cases[] = {
      {cidTarskProducts, typeid(TTarskProductCatalog), typeid(TTarskProductElement)},
      {cidTarskBasises, typeid(TBaseCatalog), typeid(TBasisElement)},
      {cidTarskDropList, typeid(TTarskDropListCatalog), typeid(TTarskDropListElement)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ID);
    TBaseCatalog *catalog = client.GetCatalog(c.ID);
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(typeid(*catalog), c.Catalog);
    TBaseElement *element = catalog->AddElement(77, QStringLiteral("x"), 0, QString());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(typeid(*element), c.Element);
  }
}
