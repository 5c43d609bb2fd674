// The grain market's request filters: a table of requests against each rule and against
// combined sets, the age cut-offs, and the products filter's property grid as data (its
// saved state, a dropped request, the conditions it makes).
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include <set>

#include "catalogs/UnitElementList.h"
#include "terminal/UnitTarskFilters.h"
#include "terminal/UnitTarskPropertyConditions.h"
#include "tests/terminal/TarskMarketFixture.h"

using KeyList = UnitKeyValue::TKeyList;
using UnitKeyValue::TKeyObj;
using UnitKeyValue::TKeyValue;

namespace {

// Row 5 uses it, so that a request whose author cannot be resolved is held against the people and
// firm filters: it passes neither.
constexpr std::int32_t kNobody = 999;  // a sender the directory does not know
// Ids of the two bases that SetUp adds. The tags text of a row names them after the colon, so
// "18:1,18:2" on row 3 carries both and "18:2" on row 2 only the VAT one.
constexpr std::int32_t kSelfPickup = 1;
constexpr std::int32_t kVat = 2;

// One request of the table.
struct Row {
  // Also the request's identity in the tests: the expected sets list these numbers, and number n
  // sits at index n - 1 of the table.
  std::int32_t Number;
  std::int32_t Sender;
  std::uint8_t Side;
  // Zero becomes a null element in Make, and the same holds for Region and Origin, so row 5 has no
  // product and no region but does have an origin.
  std::int32_t Product;  // 0 none
  std::int32_t Region;
  std::int32_t Origin;
  const char *Tags;
  // Row 5 has zero in both. The filters take that as a price like another: a buy limit of 5000
  // removes it together with row 1 at 4000.
  double Rouble, Currency;
  // Hours before kStart, the moment that the age cases also count from.
  std::int32_t AgeHours;
  std::optional<double> Protein;
  const char *Class;  // option key, nullptr none
  const char *Mix;    // text property, nullptr none
  const char *Comment;
};

// The market at kStart: a few requests that each rule tells apart.
const Row kRows[] = {
    {1, kUser, opBuy, kWheat, kRostov, 0, "18:1", 4000, 50, 1, 12.5, "c3", "Влажность 14%", "срочно"},
    {2, kColleague, opBuy, kWheat, kTaganrog, kRostov, "18:2", 6000, 70, 3, 9.0, "c", nullptr,
     "Зерно нового урожая"},
    {3, kStranger, opSale, kBarley, kTaganrog, 0, "18:1,18:2", 4500, 55, 10, std::nullopt, nullptr,
     "влажное", "ячмень"},
    {4, kStranger, opSale, kWheat, 0, 0, "", 5500, 65, 30, 10.0, "c4", nullptr, "ПШЕНИЦА ОПТОМ"},
    {5, kNobody, opBuy, 0, 0, kTaganrog, "", 0, 0, 100, std::nullopt, nullptr, nullptr, ""},
};

// Puts the table into the terminal as real requests and runs filter sets over them. SetUp makes
// the bases and the extra text key first, since the rows refer to both, then builds the requests
// and collects them into the inherited list that Passing filters.
class TarskFiltersTest : public TarskMarketTest {
 protected:
  void SetUp() override {
    TarskMarketTest::SetUp();
    TBaseCatalog *bases = directory.client.GetOrCreateCatalog(cidTarskBasises);
    bases->AddElement(kSelfPickup, QStringLiteral("Самовывоз"), 0, QString());
    bases->AddElement(kVat, QStringLiteral("НДС"), 0, QString());
    // Must come before the loop below: Make takes item 0 of this list for each row that has a mix
    // text.
    mix_.Add(std::make_unique<TKeyObj>(
        TKeyObj{QStringLiteral("mix"), UnitKeyValue::kKeyText, {}, QStringLiteral("Примесь")}));
    for (const Row &row : kRows) Make(row);
    TakeAll();
    // The tests index this list directly (all[0] is request 1, all[4] is request 5). A fatal
    // failure in SetUp also keeps the test body from running on a short list.
    ASSERT_EQ(all.size(), std::size(kRows));
  }

  const TKeyObj *Protein() const { return terminal.Keys().FindByName(QStringLiteral("protein")); }
  const TKeyObj *Class() const { return terminal.Keys().FindByName(QStringLiteral("class")); }
  const TKeyObj *Mix() const { return mix_.Items(0); }

  void Make(const Row &row) {
    TTarskRequest &r = NewRequest(row.Number, row.Sender, row.Side);
    r.Tool = row.Product ? Element(cidTarskProducts, row.Product) : nullptr;
    r.RegionElement = row.Region ? Element(cidRegions, row.Region) : nullptr;
    r.OriginElement = row.Origin ? Element(cidRegions, row.Origin) : nullptr;
    r.SetTagsText(QString::fromUtf8(row.Tags));
    r.Price = row.Rouble;
    r.CurrencyPrice = row.Currency;
    r.Date = kStart - row.AgeHours * 3600;
    r.Comment = QString::fromUtf8(row.Comment);
    // The values are made with the terminal's own key objects, found by the same names that
    // Protein() and Class() use for the conditions, so that requests and conditions speak of the
    // same keys.
    auto *keys = const_cast<KeyList *>(&terminal.Keys());
    // A missing property adds no value at all, rather than a zero or an empty one. The interval
    // and drop-list cases depend on this difference: request 3 has no protein, which is not the
    // same as protein 0.
    if (row.Protein)
      r.Values.Add(std::make_unique<TKeyValue>(keys->FindByName(QStringLiteral("protein")),
                                               *row.Protein, QString::number(*row.Protein)));
    if (row.Class)
      r.Values.Add(std::make_unique<TKeyValue>(keys->FindByName(QStringLiteral("class")),
                                               QString::fromUtf8(row.Class),
                                               QStringLiteral("Класс ") + row.Class));
    if (row.Mix)
      r.Values.Add(std::make_unique<TKeyValue>(mix_.Items(0), QString::fromUtf8(row.Mix),
                                               QString::fromUtf8(row.Mix)));
  }

  struct FilterCase {
    const char *name;
    std::function<void(TTarskFilters &)> build;
    std::set<std::int32_t> expected;
  };
  // N is deduced from the array, so a case can be added without keeping a count. Each case starts
  // from a new filter set, so no rule carries over to the next, and the case's name appears in the
  // message of a failure.
  template <size_t N>
  void Check(const FilterCase (&cases)[N]) const {
    for (const FilterCase &c : cases) {
      SCOPED_TRACE(c.name);
      TTarskFilters filters;
      c.build(filters);
      EXPECT_EQ(Passing(filters), c.expected);
    }
  }

  std::set<std::int32_t> Passing(const TTarskFilters &filters) const {
    // Apply takes the refused requests out of the list it is given, so it works on a copy and the
    // full list stays for the next case. The result is a set: the order Apply leaves is not
    // checked.
    std::vector<TBaseRequest *> list = all;
    filters.Apply(list);
    std::set<std::int32_t> numbers;
    for (const TBaseRequest *r : list) numbers.insert(r->Number);
    // Apply and Accepts must agree.
    for (const TBaseRequest *r : all)
      EXPECT_EQ(filters.Accepts(static_cast<const TTarskRequest &>(*r)), numbers.count(r->Number) > 0)
          << r->Number;
    return numbers;
  }

  // An empty list is a valid argument with its own meaning: a rule set to no elements refuses
  // every request, while a rule never set refuses none.
  TElementList List(std::initializer_list<TBaseElement *> elements) const {
    TElementList list;
    for (TBaseElement *e : elements) list.Add(e);
    return list;
  }

  // Holds the "mix" text key apart from the terminal's own keys, which are protein and class. The
  // property grid test adds it to its definitions to get a third node.
  KeyList mix_{true};
};


// One rule per case, over the whole table. The expected sets include requests that sit exactly on
// a bound or lack the value concerned, since those are where a changed comparison shows first.
TEST_F(TarskFiltersTest, EachRuleKeepsTheRequestsItNames) {
  TBaseElement *firm7 = Element(cidOrgs, 7);
  TBaseElement *stranger = directory.User(kStranger);
  const FilterCase cases[] = {
      {"nothing set lets everything through", [](TTarskFilters &) {}, {1, 2, 3, 4, 5}},
      // Cyrillic in another case than the row's: the comment, the organisation, the product.
      {"search in a comment", [](TTarskFilters &f) { f.SetSearch(QStringLiteral("зерно")); }, {1, 2}},
      {"search in a product", [](TTarskFilters &f) { f.SetSearch(QStringLiteral("пшеница")); }, {1, 2, 4}},
      {"search in a property", [](TTarskFilters &f) { f.SetSearch(QStringLiteral("ВЛАЖН")); }, {1, 3}},
      {"search in a region", [](TTarskFilters &f) { f.SetSearch(QStringLiteral("таганрог")); }, {2, 3, 5}},
      {"search finds nothing", [](TTarskFilters &f) { f.SetSearch(QStringLiteral("рожь")); }, {}},
      {"an organisation takes its people; no author never passes",
       [&](TTarskFilters &f) { f.SetElements(kTarskTagUsers, List({firm7})); }, {1, 2}},
      {"one person", [&](TTarskFilters &f) { f.SetElements(kTarskTagUsers, List({stranger})); }, {3, 4}},
      {"products",
       [&](TTarskFilters &f) { f.SetElements(kTarskTagProducts, List({Element(cidTarskProducts, kWheat)})); },
       {1, 2, 4}},
      {"bases",
       [&](TTarskFilters &f) { f.SetElements(kTarskTagBases, List({Element(cidTarskBasises, kVat)})); },
       {2, 3}},
      {"region or region of origin",
       [&](TTarskFilters &f) { f.SetElements(kTarskTagRegions, List({Element(cidRegions, kRostov)})); },
       {1, 2}},
      {"an empty choice lets nothing through",
       [&](TTarskFilters &f) { f.SetElements(kTarskTagRegions, List({})); }, {}},
      {"age 8 hours", [](TTarskFilters &f) { f.SetAgeCutOff(TarskAgeCutOff(8, kStart)); }, {1, 2}},
      // The buy limit removes the cheaper buy requests, the sale limit the dearer sales.
      {"buy rouble 5000",
       [](TTarskFilters &f) { f.AddPriceLimit(kTarskAreaBuy, kTarskPriceRouble, 5000); }, {2, 3, 4}},
      {"sale rouble 5000",
       [](TTarskFilters &f) { f.AddPriceLimit(kTarskAreaSale, kTarskPriceRouble, 5000); }, {1, 2, 3, 5}},
      {"sale currency 60",
       [](TTarskFilters &f) { f.AddPriceLimit(kTarskAreaSale, kTarskPriceCurrency, 60); }, {1, 2, 3, 5}},
      {"buy currency 60",
       [](TTarskFilters &f) { f.AddPriceLimit(kTarskAreaBuy, kTarskPriceCurrency, 60); }, {2, 3, 4}},
      {"interval minimum: at the bound passes, without the property not",
       [&](TTarskFilters &f) {
         // The fields go by position: key, kind, minimum, maximum, text, options. Request 4 has
         // exactly 10.0 and passes, request 2 with 9.0 does not.
         f.AddProperty({Protein(), TTarskPropertyCondition::TKind::Interval, 10.0, {}, {}, {}});
       },
       {1, 4}},
      {"interval maximum",
       [&](TTarskFilters &f) {
         // The same bound as a maximum: 9.0 and 10.0 pass, 12.5 does not. Request 4 is in both
         // results because both bounds are inclusive.
         f.AddProperty({Protein(), TTarskPropertyCondition::TKind::Interval, {}, 10.0, {}, {}});
       },
       {2, 4}},
      {"interval without bounds asks only for the property",
       [&](TTarskFilters &f) { f.AddProperty({Protein(), TTarskPropertyCondition::TKind::Interval, {}, {}, {}, {}}); },
       {1, 2, 4}},
      {"text property, any case",
       [&](TTarskFilters &f) {
         // Looks only at the mix value, found anywhere in it and in any case: "Влажность 14%" of
         // request 1 and "влажное" of request 3.
         f.AddProperty({Mix(), TTarskPropertyCondition::TKind::Text, {}, {}, QStringLiteral("ВЛАЖН"), {}});
       },
       {1, 3}},
      // A value that is only the beginning of a checked key ("c" of "c3") does not pass.
      {"drop list options",
       [&](TTarskFilters &f) {
         f.AddProperty({Class(), TTarskPropertyCondition::TKind::DropList, {}, {}, {},
                        {QStringLiteral("c3"), QStringLiteral("c4")}});
       },
       {1, 4}},
      {"drop list with no option checked keeps only those without the property",
       [&](TTarskFilters &f) { f.AddProperty({Class(), TTarskPropertyCondition::TKind::DropList, {}, {}, {}, {}}); },
       {3, 5}},
  };
  Check(cases);
}

// Rules are joined by "and". Each case is chosen so that single rules let more through than the
// whole set does.
TEST_F(TarskFiltersTest, CombinedSetsNeedEveryRule) {
  TBaseElement *wheat = Element(cidTarskProducts, kWheat);
  const FilterCase cases[] = {
      {"wheat with protein from 10 in the sales above 5000",
       [&](TTarskFilters &f) {
         f.SetElements(kTarskTagProducts, List({wheat}));
         f.AddProperty({Protein(), TTarskPropertyCondition::TKind::Interval, 10.0, {}, {}, {}});
         // Wheat gives 1, 2 and 4, and protein from 10 leaves 1 and 4. The limit then removes 4, a
         // sale at 5500; request 1 is a buy, which a sale limit does not touch.
         f.AddPriceLimit(kTarskAreaSale, kTarskPriceRouble, 5000);
       },
       {1}},
      {"wheat found by its comment within a day",
       [&](TTarskFilters &f) {
         f.SetElements(kTarskTagProducts, List({wheat}));
         f.SetSearch(QStringLiteral("Оптом"));
         // The search leaves only request 4, which is 30 hours old, so a cut-off of 24 hours
         // leaves nothing.
         f.SetAgeCutOff(TarskAgeCutOff(24, kStart));
       },
       {}},
      {"a firm's buy requests from Rostov with a basis",
       [&](TTarskFilters &f) {
         f.SetElements(kTarskTagUsers, List({Element(cidOrgs, 7)}));
         f.SetElements(kTarskTagRegions, List({Element(cidRegions, kRostov)}));
         // The firm and the region both give 1 and 2; of these only request 1 carries the tag
         // 18:1.
         f.SetElements(kTarskTagBases, List({Element(cidTarskBasises, kSelfPickup)}));
       },
       {1}},
      {"both areas' limits at once",
       [&](TTarskFilters &f) {
         f.AddPriceLimit(kTarskAreaBuy, kTarskPriceRouble, 5000);
         // The limits of the two areas stand side by side: the buy limit removes 1 and 5, the sale
         // limit removes 4 at 65.
         f.AddPriceLimit(kTarskAreaSale, kTarskPriceCurrency, 60);
         f.SetSearch(QStringLiteral("я"));  // ячмень, урожая: 2 and 3
       },
       {2, 3}},
  };
  Check(cases);
}

TEST(TarskAge, CutOffsByItem) {
  // Built in local time, because the "today" item counts from the midnight of the trader's own
  // clock, not from that of UTC.
  const std::int64_t midnight = QDateTime(QDate(2026, 3, 10), QTime(0, 0)).toSecsSinceEpoch();
  const std::int64_t now = midnight + 1800;  // 00:30 on the trader's clock
  EXPECT_EQ(TarskAgeItems().size(), 8);
  // Item 4 stands for 12 hours, yet its cut-off below is midnight. Twelve hours back from 00:30
  // would be 12:30 of the day before.
  const int hours[] = {1, 2, 4, 8, 12, 24, 48, 72};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(TarskAgeHours(i), hours[i]) << i;
  // An index outside the list gives 0 hours, which the cut-off then treats as one hour.
  EXPECT_EQ(TarskAgeHours(8), 0);
  EXPECT_EQ(TarskAgeHours(-1), 0);
  // "Сегодня" at 00:30 keeps only the last half hour; "1 час" reaches into yesterday.
  EXPECT_EQ(TarskAgeCutOff(TarskAgeHours(4), now), midnight);
  EXPECT_EQ(TarskAgeCutOff(TarskAgeHours(0), now), now - 3600);
  EXPECT_EQ(TarskAgeCutOff(TarskAgeHours(7), now), now - 72 * 3600);
}

TEST_F(TarskFiltersTest, PropertyGridStateDropAndConditions) {
  KeyList options(true);
  options.Add(std::make_unique<TKeyObj>(TKeyObj{QStringLiteral("c3"), 0, {}, QStringLiteral("Класс c3")}));
  options.Add(std::make_unique<TKeyObj>(TKeyObj{QStringLiteral("c4"), 0, {}, QStringLiteral("Класс c4")}));
  KeyList definitions;
  definitions.AssignFrom(terminal.Keys());
  definitions.Add(const_cast<TKeyObj *>(Mix()));
  // Records the name that Fill asks for, to show that the options are looked up by the
  // definition's drop-list name and not by the key's own name, "class".
  QString askedFor;
  const auto find = [&](const QString &name) -> const KeyList * {
    askedFor = name;
    return &options;
  };

  TTarskPropertyConditions grid;
  grid.Fill(definitions, find);
  ASSERT_EQ(grid.Count(), 3);
  EXPECT_EQ(askedFor, QStringLiteral("classes"));  // by the definition's drop-list name
  EXPECT_EQ(grid.Node(1).Options.size(), 2u);
  EXPECT_FALSE(grid.AnyChecked());

  // The user's input, with a decimal comma and blanks, whatever the desktop's locale.
  const QLocale before;
  // The default locale belongs to the whole process, so it is put back further down. The checks
  // until then are EXPECT, not ASSERT, so a failure does not leave the test before that.
  QLocale::setDefault(QLocale(QLocale::German));
  grid.FindNode(QStringLiteral("protein"))->Checked = true;
  grid.FindNode(QStringLiteral("protein"))->Min = QStringLiteral(" 10,5 ");
  grid.FindNode(QStringLiteral("class"))->Checked = true;
  grid.FindNode(QStringLiteral("class"))->Options[1].Checked = true;
  grid.FindNode(QStringLiteral("mix"))->Text = QStringLiteral("влаж");  // not checked
  QString state;
  grid.SaveState(state);
  // Checked nodes and checked options share one list, each option after its node. Texts are saved
  // as typed, blanks included, and also for an unchecked node such as mix; empty ones such as the
  // protein maximum are left out.
  EXPECT_EQ(state, QStringLiteral("propChecked:protein,class,c4;protein_min: 10,5 ;mix:влаж;"));

  // Read back into a fresh grid, as a saved set is opened.
  TTarskPropertyConditions again;
  again.Fill(definitions, find);
  // The state ends with a semicolon, so the empty last part has to be skipped. Everything after
  // the first colon is the value.
  for (const QString &piece : state.split(u';', Qt::SkipEmptyParts))
    EXPECT_TRUE(again.LoadStateValue(piece.section(u':', 0, 0), piece.section(u':', 1)));
  EXPECT_FALSE(again.LoadStateValue(QStringLiteral("nothing"), QStringLiteral("1")));
  QString stateAgain;
  again.SaveState(stateAgain);
  EXPECT_EQ(stateAgain, state);

  TTarskFilters filters;
  again.AddTo(filters);
  EXPECT_EQ(Passing(filters), (std::set<std::int32_t>{}));  // 12.5 has c3, 10.0 is below 10.5
  // A decimal point is read as well as a comma, still under the German locale. With the bound at
  // 10.0, request 4 is exactly on it and has c4, so it passes.
  again.FindNode(QStringLiteral("protein"))->Min = QStringLiteral("10.0");
  TTarskFilters relaxed;
  again.AddTo(relaxed);
  EXPECT_EQ(Passing(relaxed), (std::set<std::int32_t>{4}));
  QLocale::setDefault(before);

  // Request 1 dropped over the maxima: its values become the bounds and the choices.
  again.FillFromRequest(static_cast<const TTarskRequest &>(*all[0]), true);
  const TPropertyNode &protein = *again.FindNode(QStringLiteral("protein"));
  EXPECT_TRUE(protein.Checked);
  EXPECT_EQ(protein.Max, QStringLiteral("12.5"));
  // The minimum of 10.0 typed above is gone: a drop replaces the node's bounds instead of adding
  // to them. In the same way option c4 loses its check below.
  EXPECT_TRUE(protein.Min.isEmpty());
  EXPECT_TRUE(again.FindNode(QStringLiteral("class"))->Options[0].Checked);
  EXPECT_FALSE(again.FindNode(QStringLiteral("class"))->Options[1].Checked);
  EXPECT_EQ(again.FindNode(QStringLiteral("mix"))->Text, QStringLiteral("Влажность 14%"));
  TTarskFilters dropped;
  again.AddTo(dropped);
  // Protein up to 12.5 would let 1, 2 and 4 through; the option c3 is what leaves request 1 alone.
  EXPECT_EQ(Passing(dropped), (std::set<std::int32_t>{1}));
  // A request without the properties unchecks them: nothing is left to apply.
  again.FillFromRequest(static_cast<const TTarskRequest &>(*all[4]), false);
  EXPECT_FALSE(again.AnyChecked());
}

}  // namespace
