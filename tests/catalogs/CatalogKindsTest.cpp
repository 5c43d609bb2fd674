// The catalog kinds: every id of the directory's kinds is made of its kind, with the
// elements and the place in mixed trees the kind registered, and a kind registered
// later, as a higher layer's is, is made the same way without the client naming it.
#include "catalogs/UnitCatalogBasis.h"
#include "catalogs/UnitCatalogBonds.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogCurrencies.h"
#include "catalogs/UnitCatalogForums.h"
#include "catalogs/UnitCatalogKinds.h"
#include "catalogs/UnitCatalogOrgs.h"
#include "catalogs/UnitCatalogPhones.h"
#include "catalogs/UnitCatalogSettings.h"
#include "catalogs/UnitCatalogSkins.h"
#include "catalogs/UnitCatalogStocks.h"
#include "catalogs/UnitCatalogUsers.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

// The type_info objects that typeid refers to live until the program ends, so the table below may
// keep references to them.
template <class T>
const std::type_info &Of() {
  return typeid(T);
}

TEST(CatalogKinds, EachIdIsMadeOfItsKind) {
  TBaseCatalogClient client;
  struct Case {
    std::int32_t ID;
    const std::type_info &Catalog;
    const std::type_info &Element;
    bool MadeByDefault;
    std::int32_t TreeOrderWeight;
  };
  // The last row has no registered kind and shows the fallback: the base catalog, base elements
  // and weight 0.
  const Case cases[] = {
      {cidUsers, Of<TCatalogUsers>(), Of<TUserElement>(), false, 0},
      {cidSkins, Of<TCatalogSkins>(), Of<TSkinElement>(), false, 0},
      {cidRegSkins, Of<TCatalogSkins>(), Of<TSkinElement>(), false, 0},
      {cidCurrency, Of<TCatalogCurrencies>(), Of<TCurrencyElement>(), false, 0},
      {cidSettings, Of<TCatalogSettings>(), Of<TSettingsElement>(), false, 0},
      {cidForums, Of<TCatalogForums>(), Of<TForumElement>(), false, 0},
      {cidBonds, Of<TCatalogBonds>(), Of<TBondElement>(), false, 0},
      {cidStockEmitents, Of<TCatalogStocks>(), Of<TStockElement>(), false, 0},
      {cidPhoneContacts, Of<TPhoneCntCatalog>(), Of<TPhoneCntElement>(), true, 0},
      {cidTarskBasises, Of<TBaseCatalog>(), Of<TBasisElement>(), true, 0},
      {cidSections, Of<TBaseCatalog>(), Of<TSectionElement>(), true, 0},
      {cidRegions, Of<TBaseCatalog>(), Of<TBaseElement>(), true, 10},
      {cidOrgs, Of<TBaseCatalog>(), Of<TBaseElement>(), true, 5},
      {cidTarskProducts, Of<TBaseCatalog>(), Of<TBaseElement>(), false, 0},  // no kind
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ID);
    // This must come before GetOrCreateCatalog, which would make the catalog and hide whether the
    // client had made it by itself.
    EXPECT_EQ(client.GetCatalog(c.ID) != nullptr, c.MadeByDefault);
    TBaseCatalog *catalog = client.GetOrCreateCatalog(c.ID);
    ASSERT_NE(catalog, nullptr);
    // typeid of the dereferenced pointer gives the exact class. A dynamic_cast to TBaseCatalog
    // would succeed for derived catalogs too and prove nothing for the rows that expect the base.
    EXPECT_EQ(typeid(*catalog), c.Catalog);
    // The catalog is still empty, so element 7 is made here, by the class its kind names.
    TBaseElement *element = catalog->GetOrCreateElement(7);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(typeid(*element), c.Element);
    EXPECT_EQ(catalog->TreeOrderWeight(), c.TreeOrderWeight);
  }
  // The global accessor must lead to the catalog of the client now alive, not to a copy.
  EXPECT_EQ(GetPhoneBookCatalog(), client.GetCatalog(cidPhoneContacts));
}

// Adds nothing to the base; the separate type lets the test tell which class the registration
// made.
class TLaterCatalog : public TBaseCatalog {
 public:
  using TBaseCatalog::TBaseCatalog;
};
class TLaterElement : public TBaseElement {
 public:
  using TBaseElement::TBaseElement;
};

TEST(CatalogKinds, AKindRegisteredLaterIsMadeWithoutTheClientNamingIt) {
  // Far above the 59 slots a new client starts with, so the client has to grow to take it.
  constexpr std::int32_t kLaterID = 4000;
  // Kinds are registered apart from any client, so the registration outlives this test. When the
  // tests are repeated in one process the kind is already there and must not be registered twice.
  if (!FindCatalogKind(kLaterID)) {
    // Fields not named here keep their defaults, and by default a kind is not made together with
    // the client.
    RegisterCatalogKind({kLaterID}, {.CatalogClass = &CreateCatalogOf<TLaterCatalog>,
                                     .ElementClass = &CreateElementOf<TLaterElement>,
                                     .TreeOrderWeight = 7});
  }
  TBaseCatalogClient client;
  EXPECT_EQ(client.GetCatalog(kLaterID), nullptr) << "not one of those made by default";
  TBaseCatalog *catalog = client.GetOrCreateCatalog(kLaterID);
  ASSERT_NE(catalog, nullptr);
  EXPECT_NE(dynamic_cast<TLaterCatalog *>(catalog), nullptr);
  // Element 1 does not exist yet, so this call makes it and shows the element class as well as the
  // catalog class being taken from the kind.
  EXPECT_NE(dynamic_cast<TLaterElement *>(catalog->GetOrCreateElement(1)), nullptr);
  EXPECT_EQ(catalog->TreeOrderWeight(), 7);
}

}  // namespace
