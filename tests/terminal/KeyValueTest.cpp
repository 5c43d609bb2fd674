// The product properties of a request and the price conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "terminal/UnitKeyValue.h"
#include "terminal/UnitTarskMath.h"

using namespace UnitKeyValue;

namespace {

std::unique_ptr<TKeyObj> Key(const char *name, const char *caption, std::uint8_t kind = kKeyText) {
  return std::make_unique<TKeyObj>(TKeyObj{QString::fromUtf8(name), kind, {}, QString::fromUtf8(caption)});
}

TEST(KeyList, ProductListsReferToTheCatalogsDefinitions) {
  TKeyList catalog(true);
  catalog.Add(Key("moisture", "Влажность", kKeyInterval));
  catalog.Add(Key("class", "Класс", kKeyDropList));
  catalog.Add(Key("origin", "Происхождение"));
  TKeyList product;
  product.AssignFrom(catalog);
  EXPECT_FALSE(product.Owning());
  ASSERT_EQ(product.Count(), 3);
  EXPECT_EQ(product.Items(1), catalog.Items(1));
  EXPECT_EQ(product.FindByName(QStringLiteral("class")), catalog.Items(1));
  EXPECT_EQ(product.FindByName(QStringLiteral("Class")), nullptr);  // case counts

  TKeyList filter;
  filter.Add(catalog.Items(2));
  filter.Add(catalog.Items(0));
  product.IntersectWith(filter);
  ASSERT_EQ(product.Count(), 2);
  EXPECT_EQ(product.Items(0)->Name, QStringLiteral("moisture"));  // the product's order
  EXPECT_EQ(product.Items(1)->Name, QStringLiteral("origin"));

  // A list holding none of them leaves nothing; an owning list that stops owning keeps its
  // definitions alive for those that refer to them.
  TKeyList none;
  product.IntersectWith(none);
  EXPECT_EQ(product.Count(), 0);
  catalog.IntersectWith(filter);
  EXPECT_FALSE(catalog.Owning());
  EXPECT_EQ(filter.Items(0)->Caption, QStringLiteral("Происхождение"));
}

TEST(KeyValueList, FindsJoinsAndReadsValues) {
  TKeyList catalog(true);
  catalog.Add(Key("moisture", "Влажность", kKeyInterval));
  catalog.Add(Key("class", "Класс", kKeyDropList));
  TKeyValueList values;
  values.Add(std::make_unique<TKeyValue>(catalog.Items(0), QVariant(13.5), QString()));
  values.Add(std::make_unique<TKeyValue>(catalog.Items(1), QVariant(QStringLiteral("c3")),
                                         QStringLiteral("3 класс")));
  EXPECT_EQ(values.Join(QStringLiteral("; ")), QStringLiteral("Влажность=13.5; Класс=3 класс"));
  EXPECT_DOUBLE_EQ(values.Items(0)->AsFloat(), 13.5);
  EXPECT_DOUBLE_EQ(values.Items(1)->AsFloat(), 0);  // no number
  EXPECT_EQ(values.Items(1)->AsString(), QStringLiteral("c3"));

  // A definition replaced by an equal-named one (the catalog came again) still finds it.
  const std::unique_ptr<TKeyObj> reloaded = Key("class", "Класс", kKeyDropList);
  EXPECT_EQ(values.FindByKey(reloaded.get()), values.Items(1));
  EXPECT_EQ(values.FindByKey(catalog.Items(0)), values.Items(0));

  // A value without any text is left out of the join, with its separator.
  TKeyValueList sparse;
  sparse.Add(std::make_unique<TKeyValue>(catalog.Items(0), QVariant(), QString()));
  sparse.Add(std::make_unique<TKeyValue>(catalog.Items(1), QVariant(QStringLiteral("c1")),
                                         QString()));
  EXPECT_EQ(sparse.Join(QStringLiteral("; ")), QStringLiteral("Класс=c1"));

  TKeyValue owning;
  owning.SetOwnedKey(Key("own", "Своё"));
  EXPECT_TRUE(owning.OwnsKey());
  EXPECT_EQ(owning.Key->Name, QStringLiteral("own"));
}

TEST(TarskMath, ConvertPriceByMode) {
  struct Case {
    int mode;
    double rouble, currency, rate;
    bool result;
    double wantRouble, wantCurrency, wantRate;
  } cases[] = {
      {1, 9000, 0, 90, true, 9000, 100, 90},
      {1, 9000, 5, 0, true, 9000, 0, 0},  // a division by 0 gives 0
      {2, 0, 100, 91.5, true, 9150, 100, 91.5},
      {3, 9000, 100, 0, true, 9000, 100, 90},
      {0, 9000, 0, 7, true, 9000, 0, 0},
      {4, 9000, 100, 7, false, 9000, 100, 7},  // no such mode: nothing changes
      {2, 0, std::numeric_limits<double>::max(), 10, false, 0, std::numeric_limits<double>::max(), 10},
  };
  for (const Case &c : cases) {
    double rouble = c.rouble, currency = c.currency, rate = c.rate;
    EXPECT_EQ(ConvertPrice(c.mode, rouble, currency, rate), c.result) << c.mode;
    EXPECT_DOUBLE_EQ(rouble, c.wantRouble) << c.mode;
    EXPECT_DOUBLE_EQ(currency, c.wantCurrency) << c.mode;
    EXPECT_DOUBLE_EQ(rate, c.wantRate) << c.mode;
  }
  EXPECT_EQ(SafeDiv(1, 0), 0);
  EXPECT_EQ(MulPrice(2.5, 4), 10);
}

}  // namespace
