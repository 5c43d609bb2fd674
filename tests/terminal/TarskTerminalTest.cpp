// The grain market's kind: its catalogs of products and drop lists.
#include <gtest/gtest.h>

#include "catalogs/UnitCatalogBasis.h"
#include "catalogs/UnitCatalogClient.h"
#include "terminal/UnitTarskCatalogs.h"

#include <typeinfo>

namespace {

using UnitKeyValue::TKeyObj;

struct TarskCatalogs : ::testing::Test {
  TarskCatalogs() { RegisterTarskCatalogs(client); }

  TTarskProductElement *Product(std::int32_t id, const QString &content) {
    return dynamic_cast<TTarskProductElement *>(
        client.GetCatalog(cidTarskProducts)->AddElement(id, QStringLiteral("p%1").arg(id), 0, content));
  }

  TBaseCatalogClient client;
};

TEST_F(TarskCatalogs, ClientMakesTheMarketsCatalogsAndElements) {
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
    TBaseElement *element = catalog->AddElement(9, QStringLiteral("x"), 0, QString());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(typeid(*element), c.Element);
  }
}

TEST_F(TarskCatalogs, ProductsShareDefinitionsByNameAndKeepTheFirstKind) {
  TTarskProductElement *wheat = Product(
      1, QStringLiteral("<tag name=\"protein\" caption=\"Протеин\" type=\"interval\"/>"
                        "<tag name=\"class\" caption=\"Класс\" type=\"sprav\" sprav_name=\"classes\"/>"
                        "<tag name=\"note\" caption=\"Примечание\" type=\"text\"></tag>"
                        "<el_priority>3</el_priority>"));
  ASSERT_NE(wheat, nullptr);
  ASSERT_EQ(wheat->Properties().Count(), 3);
  const TKeyObj *protein = wheat->Properties().Items(0);
  EXPECT_EQ(protein->Kind, UnitKeyValue::kKeyInterval);
  EXPECT_EQ(wheat->Properties().Items(1)->Kind, UnitKeyValue::kKeyDropList);
  EXPECT_EQ(wheat->Properties().Items(1)->DropListName, QStringLiteral("classes"));
  EXPECT_EQ(wheat->Properties().Items(2)->Kind, UnitKeyValue::kKeyText);
  EXPECT_EQ(wheat->Priority(), 3);  // the element's own keys are still read

  // Another product names protein with another type and caption: the one definition
  // stays, with the new caption.
  TTarskProductElement *barley = Product(
      2, QStringLiteral("<tag name=\"protein\" caption=\"Белок\" type=\"sprav\" sprav_name=\"x\"/>"));
  ASSERT_EQ(barley->Properties().Count(), 1);
  EXPECT_EQ(barley->Properties().Items(0), protein);
  EXPECT_EQ(protein->Kind, UnitKeyValue::kKeyInterval);
  EXPECT_TRUE(protein->DropListName.isEmpty());
  EXPECT_EQ(protein->Caption, QStringLiteral("Белок"));
  auto *catalog = static_cast<TTarskProductCatalog *>(client.GetCatalog(cidTarskProducts));
  EXPECT_EQ(catalog->Properties().Count(), 3);

  // A new content replaces the product's list; the definitions stay the catalog's.
  wheat->SetContent(QStringLiteral("<tag name=\"class\" caption=\"Класс\"/>"));
  ASSERT_EQ(wheat->Properties().Count(), 1);
  EXPECT_EQ(wheat->Properties().Items(0)->Name, QStringLiteral("class"));
  EXPECT_EQ(barley->Properties().Items(0), protein);
  EXPECT_EQ(catalog->Properties().Count(), 3);
}

TEST_F(TarskCatalogs, DropListReadsItsNameAndOptionsAndReplacesThem) {
  auto *list = dynamic_cast<TTarskDropListElement *>(client.GetCatalog(cidTarskDropList)->AddElement(
      5, QStringLiteral("l"), 0,
      QStringLiteral("<sprav name=\"classes\"><sprav_element name=\"c1\" caption=\"1 класс\"/>"
                     "<sprav_element name=\"c3\" caption=\"3 класс\"/></sprav>")));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->DropListName(), QStringLiteral("classes"));
  ASSERT_EQ(list->Options().Count(), 2);
  EXPECT_EQ(list->Options().Items(1)->Name, QStringLiteral("c3"));
  EXPECT_EQ(list->Options().Items(1)->Caption, QStringLiteral("3 класс"));
  EXPECT_EQ(list->Options().Items(1)->Kind, UnitKeyValue::kKeyText);

  list->SetContent(QStringLiteral("<sprav name=\"classes\"><sprav_element name=\"c2\" caption=\"2\"/></sprav>"));
  ASSERT_EQ(list->Options().Count(), 1);
  EXPECT_EQ(list->Options().Items(0)->Name, QStringLiteral("c2"));
}

}  // namespace
