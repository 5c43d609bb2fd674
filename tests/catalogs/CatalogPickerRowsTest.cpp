/*
 * Checks the parts beneath the catalog picker without opening a window: catalog ids and sets, the
 * choice of active catalogs, list geometry, and the rows built from a container. The first tests
 * work on plain values, while the PickerContainer tests use the fixture's elements, client and
 * container, made anew for each test. There an element list goes through AddElementsToTree into
 * row objects, which CompareCatalogRows can sort and Texts reads back with two spaces of indent
 * per level. Recent and favourite elements are kept in the container, so the order of the Add
 * calls decides the expected lists.
 */
#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatViewCatalogs.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitPickListRows.h"
#include "tests/catalogs/PickerFixture.h"

#include <gtest/gtest.h>

// googletest finds PrintTo by argument-dependent lookup, so it is declared at global scope beside
// QString and not in the unnamed namespace below.
void PrintTo(const QString &text, std::ostream *os);

namespace {

// Ordinal and id are separate numberings: cidUsers is at ordinal 0 with id 2, cidOrgs at ordinal 2
// with id 1. Passing one where the other is expected would silently pick another catalog.
TEST(CatalogID, MembersMapToTheirCatalogIdsInTheViewsOrder) {
  struct Case {
    int ordinal;
    TCatalogID member;
    int id;
    const char *name;
  };
  const Case cases[] = {
      {0, cidUsers, 2, "пользователей"},        {1, cidSections, 10, "отделов"},
      {2, cidOrgs, 1, "организаций"},           {23, cidOldSystemClients, 43, "терминалов"},
      {27, cidREPOEmitents, 31, "инструментов РЕПО"}, {44, cidDebtEmitents, 51, "видов активов и идолгов"},
      {51, cidBoardBasises, 58, "признаков"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(CatalogIDAt(c.ordinal), c.member) << c.ordinal;
    EXPECT_EQ(CatalogIDOrdinal(c.id), c.ordinal) << c.id;
    EXPECT_EQ(GetCatalogIDName(c.member), QString::fromUtf8(c.name)) << c.id;
  }
  // None of these ids has a member, so the lookup must answer false and not settle for a
  // neighbouring id.
  for (int id : {0, 11, 12, 25, 34, 35, 40, 59, 1000}) {
    TCatalogID member{};
    EXPECT_FALSE(FindCatalogID(id, member)) << id;
  }
  // Every member maps to a distinct id.
  TCatalogIDSet all;
  // A set absorbs duplicates, so the count reaches kCatalogIDCount only if no two ordinals give
  // the same member.
  for (int i = 0; i < kCatalogIDCount; ++i) all.Include(CatalogIDAt(i));
  EXPECT_EQ(all.Count(), kCatalogIDCount);
}

TEST(CatalogID, SetsWalkInOrdinalOrderAndCompareAsSets) {
  const TCatalogIDSet set{cidOrgs, cidUsers, cidRegions};
  // The set was filled with cidOrgs first, yet cidUsers leads because ordinal 0 comes before
  // ordinal 2.
  EXPECT_EQ(set.Members(), (std::vector<TCatalogID>{cidUsers, cidOrgs, cidRegions}));
  // The second argument is the numeric id, not the ordinal: 1 is cidOrgs, which is in the set, and
  // 10 is cidSections, a known catalog that is not.
  EXPECT_TRUE(IsCatalogInSet(set, 1));
  EXPECT_FALSE(IsCatalogInSet(set, 10));
  EXPECT_FALSE(IsCatalogInSet(set, 11)) << "an id without a member is in no set";
  EXPECT_TRUE(IsCatalogSubset(TCatalogIDSet{cidUsers}, set));
  EXPECT_FALSE(IsCatalogSubset(TCatalogIDSet{cidUsers, cidSections}, set));
  EXPECT_TRUE(IsCatalogSubset(TCatalogIDSet{}, set));
  EXPECT_EQ(IntersectCatalogSets(set, TCatalogIDSet{cidUsers, cidSections}), TCatalogIDSet{cidUsers});
  EXPECT_FALSE(IsElementInCatalogSet(set, nullptr));
}

// A catalog with a button follows that button; one without a button follows the enabled set.
TEST(CatViewCatalogs, ButtonsDecideOverEnabledAndSetsStaySubsets) {
  TCatViewCatalogs sets;
  sets.SetCatalogs({cidUsers, cidOrgs});
  sets.SetEnabledCatalogs({cidUsers});
  auto noButtons = [](TCatalogID) { return TCatViewCatalogs::bsNoButton; };
  EXPECT_EQ(sets.ComputeActiveIds(noButtons), (TIntArray{cidUsers}));

  // A set that reaches outside the catalogs is refused as a whole, so the earlier enabled set
  // stays in force.
  EXPECT_FALSE(sets.SetEnabledCatalogs({cidUsers, cidForums})) << "outside the catalogs";
  EXPECT_EQ(sets.EnabledCatalogs(), TCatalogIDSet{cidUsers});

  EXPECT_TRUE(sets.SetSwitchableCatalogs({cidOrgs}));
  auto orgsButton = [](TCatViewCatalogs::TButtonState state) {
    return [state](TCatalogID member) {
      return member == cidOrgs ? state : TCatViewCatalogs::bsNoButton;
    };
  };
  // cidOrgs is not among the enabled catalogs, so here the pressed button alone makes it active.
  EXPECT_EQ(sets.ComputeActiveIds(orgsButton(TCatViewCatalogs::bsButtonDown)),
            (TIntArray{cidUsers, cidOrgs}));
  EXPECT_EQ(sets.ComputeActiveIds(orgsButton(TCatViewCatalogs::bsButtonUp)), (TIntArray{cidUsers}));

  // Narrowing the catalogs narrows the other two; widening leaves them.
  sets.SetCatalogs({cidUsers, cidOrgs, cidRegions});
  EXPECT_EQ(sets.SwitchableCatalogs(), TCatalogIDSet{cidOrgs});
  // Neither enabled nor switchable catalogs overlap the new set, so both end up empty; cidRegions
  // does not become enabled merely by being a catalog.
  sets.SetCatalogs({cidRegions});
  EXPECT_TRUE(sets.EnabledCatalogs().Empty());
  EXPECT_TRUE(sets.SwitchableCatalogs().Empty());
}

// First here is not ordinal order: cidUsers comes before cidOrgs in the enum, yet the
// organisations name the hint. An empty set falls back to the general word.
TEST(CatViewCatalogs, FavoritesHintNamesTheFirstCatalog) {
  EXPECT_EQ(GetFavoritesHintFor({cidUsers, cidOrgs}), QStringLiteral("Избранные Организации"));
  EXPECT_EQ(GetFavoritesHintFor({cidSections}), QStringLiteral("Избранные Отделы"));
  EXPECT_EQ(GetFavoritesHintFor({cidForums, cidRealtyObjects}),
            QStringLiteral("Избранные объекты недвижимости"));
  EXPECT_EQ(GetFavoritesHintFor({}), QStringLiteral("Избранные Элементы"));
}

TEST(PickListGeometry, WidthStaysBetweenTheViewLess30AndTwiceTheView) {
  // For a view 100 wide the limits are 100 - 30 = 70 and 2 * 100 = 200, so 10 is raised, 150
  // passes and 500 is cut.
  EXPECT_EQ(FitPickListWidth(10, 100), 70);
  EXPECT_EQ(FitPickListWidth(150, 100), 150);
  EXPECT_EQ(FitPickListWidth(500, 100), 200);
  // In the first placement the right edge is 100 + 250 = 350, so a list 200 wide starts at 150,
  // and its top is 50 + 31 = 81. In the second, a list 300 wide must start at 500 to end at the
  // monitor's edge, 800.
  const QRect monitor(0, 0, 800, 600);
  // Under the view; lined up with the button's right edge when narrower; kept on screen.
  EXPECT_EQ(PlacePickList(QRect(100, 50, 250, 31), 31, 250, 200, monitor), QPoint(150, 81));
  EXPECT_EQ(PlacePickList(QRect(700, 50, 250, 31), 31, 100, 300, monitor), QPoint(500, 81));
  // Five rows of 18 need 90, plus 2 or 4 extra. Fifty rows are cut to 20, giving 20 * 18 + 2 =
  // 362, and from a top at 400 only 600 - 400 = 200 remain.
  EXPECT_EQ(PickListHeight(18, 20, 5 * 18, 2, 100, 600), 92);
  EXPECT_EQ(PickListHeight(18, 20, 5 * 18, 4, 100, 600), 94);
  EXPECT_EQ(PickListHeight(18, 20, 50 * 18, 2, 100, 600), 362);
  EXPECT_EQ(PickListHeight(18, 20, 50 * 18, 2, 400, 600), 200) << "ends at the screen's bottom";
}

using PickerContainer = PickerFixture;

// An element with several listed parents gets a row under each: Иванов appears both directly in
// the organisation and in its section.
TEST_F(PickerContainer, ListedElementsBecomeATreeInCatalogOrder) {
  TElementList list;
  client.ListVisibleElements(list, {cidUsers, cidSections, cidOrgs, cidRegions});
  TTreeRowObjects rows;
  container.AddElementsToTree(nullptr, rows, list, nullptr);
  rows.Sort([this](auto *a, auto *b) { return container.CompareCatalogRows(a, b); });
  EXPECT_EQ(Texts(rows), (QStringList{
                             QStringLiteral("Сибирь"),
                             QStringLiteral("  Агро"),
                             QStringLiteral("    Иванов"),
                             QStringLiteral("    Продажи"),
                             QStringLiteral("      Иванов"),
                             QStringLiteral("Бета"),
                             QStringLiteral("  Петров"),
                             QStringLiteral("Неизвестный 105"),
                         }));
}

TEST_F(PickerContainer, UserLinkedToHisOrganisationAndItsSectionIsOneRowWithoutSections) {
  // The directory window lists no sections: the section's member is the organisation's
  // own one already.
  TElementList list;
  // With cidSections left out, Иванов's link through the section would lead up to Агро, where he
  // already has a row, so the two must merge into one.
  client.ListVisibleElements(list, {cidUsers, cidOrgs, cidRegions});
  TTreeRowObjects rows;
  container.AddElementsToTree(nullptr, rows, list, nullptr);
  rows.Sort([this](auto *a, auto *b) { return container.CompareCatalogRows(a, b); });
  EXPECT_EQ(Texts(rows), (QStringList{
                             QStringLiteral("Сибирь"),
                             QStringLiteral("  Агро"),
                             QStringLiteral("    Иванов"),
                             QStringLiteral("Бета"),
                             QStringLiteral("  Петров"),
                             QStringLiteral("Неизвестный 105"),
                         }));
}

TEST_F(PickerContainer, UnlistedParentsPassTheirChildrenUp) {
  // The region is listed, its organisation is not: the section goes under the region.
  TElementList list;
  list.Add(region);
  list.Add(sales);
  TTreeRowObjects rows;
  container.AddElementsToTree(nullptr, rows, list, nullptr);
  // The missing organisation is skipped and not recreated: Продажи moves one level up and hangs
  // directly from the region.
  EXPECT_EQ(Texts(rows), (QStringList{QStringLiteral("Сибирь"), QStringLiteral("  Продажи")}));

  // A parent outside the list leaves the element at the top level.
  TElementList alone;
  alone.Add(sales);
  TTreeRowObjects single;
  container.AddElementsToTree(nullptr, single, alone, nullptr);
  EXPECT_EQ(Texts(single), QStringList{QStringLiteral("Продажи")});
}

// The text has three sources: an explicit Caption replaces the element's own, ShowPath puts the
// parents in front, and a deleted element gets a suffix.
TEST_F(PickerContainer, RowTextsMarkDeletedElementsAndCommands) {
  TTreeRowObjects rows;
  auto *row = AddPopupTreeNode(rows, nullptr, deleted, 0);
  auto *path = AddPopupTreeNode(rows, nullptr, sales, 0);
  path->ShowPath = true;
  auto *own = AddPopupTreeNode(rows, nullptr, agro, 0);
  own->Caption = QStringLiteral("Своё");
  QString text;
  container.TreeGetText(row, ttNormal, text);
  EXPECT_EQ(text, QStringLiteral("Удалов (удален)"));
  container.TreeGetText(path, ttNormal, text);
  EXPECT_TRUE(text.endsWith(QStringLiteral("Сибирь\\Агро\\Продажи"))) << text.toStdString();
  container.TreeGetText(own, ttNormal, text);
  EXPECT_EQ(text, QStringLiteral("Своё"));
  EXPECT_EQ(container.GetElementImageIndex(container.EditCommand()), -1);
}

// The limit counts per catalog, so eleven users push out only the oldest user and leave the
// organisation alone.
TEST_F(PickerContainer, RecentKeepsTenPerCatalogNewestFirst) {
  container.AddRecent(agro);
  std::vector<TBaseElement *> users;
  for (int i = 0; i < 11; ++i) {
    users.push_back(AddUser(200 + i, QStringLiteral("Ю%1").arg(i)));
    container.AddRecent(users.back());
  }
  container.AddRecent(container.RecentGroup());  // commands are never recent
  // Ten users and one organisation remain, although twelve elements and one command were offered.
  ASSERT_EQ(container.Recent().Count(), 11);
  EXPECT_EQ(container.Recent().GetItem(0), users[10]);
  EXPECT_LT(container.Recent().IndexOf(users[0]), 0) << "the oldest user went";
  EXPECT_GE(container.Recent().IndexOf(agro), 0) << "other catalogs keep theirs";

  QString text;
  container.GetRecentRefText(text);
  // Each entry is the catalog id, a colon and the element's id: 2 is cidUsers, and 210 is the last
  // user added, 200 + 10.
  EXPECT_TRUE(text.startsWith(QStringLiteral("2:210,2:209,"))) << text.toStdString();
  TBaseCatContainer other;
  other.SetRecentRefText(text);
  EXPECT_EQ(other.Recent().Count(), 0) << "no client, nothing read";
  // The saved text holds only ids, so the client must be set before the text is read to turn them
  // back into elements.
  other.SetCatalogClient(&client);
  other.SetRecentRefText(text);
  EXPECT_EQ(other.Recent().GetList(), container.Recent().GetList());
}

TEST_F(PickerContainer, FavoritesMoveToFrontAndEditsKeepFirstPlaces) {
  container.AddFavorite(agro);
  container.AddFavorite(beta);
  container.AddFavorite(region);
  container.AddFavorite(beta);
  // A new favourite goes to the end and only a repeated one moves to the front: agro, beta, region
  // becomes beta, agro, region.
  EXPECT_EQ(container.Favorites().GetList(), (TElementList::TItems{beta, agro, region}));

  // The editor showed the organisations; the user put Бета twice, dropped Агро, added Продажи.
  TElementList shown, edited;
  shown.Add(beta);
  shown.Add(agro);
  edited.Add(sales);
  edited.Add(beta);
  edited.Add(sales);
  container.ApplyFavoritesEdit(shown, edited);
  // Агро was shown but not returned, so it goes; the region was never shown, so it survives behind
  // the edited part. The second Продажи is dropped.
  EXPECT_EQ(container.Favorites().GetList(), (TElementList::TItems{sales, beta, region}));
}

TEST_F(PickerContainer, PickRowsStartWithTheUsersHeadAndTheRecentGroup) {
  container.AddRecent(petrov);
  container.AddRecent(hidden);  // not listed: skipped
  TElementList list;
  client.ListVisibleElements(list, {cidUsers, cidSections, cidOrgs, cidRegions});
  TPickListRequest request;
  request.Container = &container;
  request.HeadRows = kHeadRowUser | kHeadRowSection | kHeadRowOrganization | kHeadRowRegion;
  TTreeRowObjects rows;
  // This runs before AddElementsToTree on the same rows. The sort that follows must still leave
  // the head rows and the recent group on top.
  const TPickListExtras extras = PreparePickListRows(request, rows, list);
  container.AddElementsToTree(nullptr, rows, list, nullptr);
  rows.Sort([this](auto *a, auto *b) { return container.CompareCatalogRows(a, b); });
  const QStringList texts = Texts(rows);
  EXPECT_EQ(texts.mid(0, 6), (QStringList{QStringLiteral("Иванов"), QStringLiteral("Продажи"),
                                          QStringLiteral("Агро"), QStringLiteral("Сибирь"),
                                          QStringLiteral("Недавно открытые"),
                                          QStringLiteral("  Петров")}));
  ASSERT_EQ(extras.HeadRows.size(), 4u);
  EXPECT_TRUE(static_cast<const TTreeElementObjectEx *>(extras.HeadRows.back())->SeparatorBelow);
  ASSERT_NE(extras.RecentGroup, nullptr);
  // Head rows and recent entries carry real elements but are shortcuts, so they do not count as
  // rows of the tree proper.
  EXPECT_FALSE(IsElementRow(extras.HeadRows.front(), extras));
  EXPECT_FALSE(IsElementRow(extras.RecentGroup->Children().front(), extras));

  // An empty filtered list offers the disabled no-elements row.
  TTreeRowObjects empty;
  request.HasFilter = true;
  // The request still asks for four head rows and the container still has recent elements, yet an
  // empty list yields just the one notice row.
  PreparePickListRows(request, empty, TElementList());
  ASSERT_EQ(empty.Count(), 1);
  EXPECT_EQ(empty.GetItem(0)->Element, container.NoElementsRow());
  EXPECT_FALSE(static_cast<TTreeElementObjectEx *>(empty.GetItem(0))->Enabled);
}

// By caption alone Сибирь would come last, so its first place shows that the kind of element is
// compared before the caption.
TEST_F(PickerContainer, RegionsSortBeforeOrganisationsBeforeCaptions) {
  TTreeRowObjects rows;
  rows.Add(nullptr, sales);
  rows.Add(nullptr, beta);
  rows.Add(nullptr, region);
  rows.Add(nullptr, agro);
  rows.Sort([this](auto *a, auto *b) { return container.CompareCatalogRows(a, b); });
  EXPECT_EQ(Texts(rows), (QStringList{QStringLiteral("Сибирь"), QStringLiteral("Агро"),
                                      QStringLiteral("Бета"), QStringLiteral("Продажи")}));
}

}  // namespace
