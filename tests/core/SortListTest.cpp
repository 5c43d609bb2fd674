/*
 * Checks a pointer list kept in order by a caller's compare function, and a second list ordered by
 * a text key taken from each item. Most items live on the stack, so the lists merely point at
 * them; FreeAllItems is the call that deletes. Compare and key functions are also missing or made
 * to throw, to pin down how each call reports that.
 */
#include <stdexcept>

#include "core/UnitSortList.h"

#include <gtest/gtest.h>

namespace {

struct Item {
  int Key;
  QString Name;
  // Left null by most tests, so that only items given a counter report their destruction.
  int *Destroyed = nullptr;
  ~Item() {
    if (Destroyed) ++*Destroyed;
  }
};

std::vector<int> Keys(const TSortList<Item> &list) {
  std::vector<int> keys;
  for (int i = 0; i < list.Count(); ++i) keys.push_back(list.Items(i)->Key);
  return keys;
}

}  // namespace

TEST(SortList, AscendingArrivalsCostTwoComparisons) {
  TSortList<Item> list;
  int calls = 0;
  // Subtraction gives the sign the list needs; it cannot overflow with keys as small as these.
  list.SetCompare([&](const Item *a, const Item *b) {
    ++calls;
    return a->Key - b->Key;
  });
  std::vector<Item> items(100);
  for (int i = 0; i < 100; ++i) items[i].Key = i;
  EXPECT_EQ(list.AddSorted(&items[0]), 0);
  EXPECT_EQ(calls, 0);
  list.AddSorted(&items[1]);
  for (int i = 2; i < 100; ++i) {
    calls = 0;
    EXPECT_EQ(list.AddSorted(&items[i]), i);
    // The cost stays at two however long the list grows, where a halving search among 99 items
    // would take about seven.
    EXPECT_EQ(calls, 2);
  }
}

TEST(SortList, SortedPlacesUniqueAndSearch) {
  TSortList<Item> list;
  list.SetCompare([](const Item *a, const Item *b) { return a->Key - b->Key; });
  Item items[] = {{5, "a"}, {1, "b"}, {9, "c"}, {3, "d"}, {7, "e"}, {1, "f"}, {4, "g"}};
  for (Item &item : items) list.AddSorted(&item);
  EXPECT_EQ(Keys(list), (std::vector<int>{1, 1, 3, 4, 5, 7, 9}));
  EXPECT_EQ(list.Items(0)->Name, "f");  // an item equal to the first goes in front
  Item probe{7, ""};
  // The search goes by the compare function, not by address: the probe is a different object from
  // the stored item with key 7.
  EXPECT_EQ(list.IndexOf(&probe), 5);
  probe.Key = 6;
  EXPECT_EQ(list.IndexOf(&probe), -1);
  Item duplicate{4, "h"}, fresh{6, "i"};
  Item *existing = nullptr;
  // A refused duplicate gives -1 and hands back the stored equal item, here the one with key 4.
  EXPECT_EQ(list.AddUnique(&duplicate, existing), -1);
  EXPECT_EQ(existing, &items[6]);
  EXPECT_EQ(list.Count(), 7);
  EXPECT_EQ(list.AddUnique(&fresh, existing), 5);
  EXPECT_EQ(list.Remove(&fresh), 5);
  EXPECT_EQ(list.Remove(&fresh), -1);
}

TEST(SortList, FreeAllItemsRunsDestructors) {
  int destroyed = 0;
  TSortList<Item> list;
  list.SetCompare([](const Item *a, const Item *b) { return a->Key - b->Key; });
  // These items must come from new, since FreeAllItems deletes them.
  for (int i = 0; i < 3; ++i) list.AddSorted(new Item{i, "", &destroyed});
  list.FreeAllItems();
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(list.Count(), 0);
}

TEST(SortList, FailuresOfTheCompareFunction) {
  TSortList<Item> list;
  Item a{1, "a"}, b{2, "b"};
  try {
    list.AddSorted(&a);
    FAIL();
  } catch (const EListError &e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Функция сравнения не назначена"));
  }
  list.SetCompare([](const Item *x, const Item *y) { return x->Key - y->Key; });
  list.AddSorted(&a);
  // One item has to be in the list first, because adding to an empty list makes no comparison and
  // would not reach the throw.
  list.SetCompare([](const Item *, const Item *) -> int { throw std::runtime_error("bad"); });
  // A search turns the exception into "not found", while both ways of adding raise EListError and
  // leave the list as it was.
  EXPECT_EQ(list.IndexOf(&b), -1);
  EXPECT_THROW(list.AddSorted(&b), EListError);
  Item *existing = nullptr;
  EXPECT_THROW(list.AddUnique(&b, existing), EListError);
  EXPECT_EQ(list.Count(), 1);
}

TEST(SortStrKeys, OrdinalKeysAndFailures) {
  TSortStrKeys<Item> keys([](const Item *item) {
    if (item->Key < 0) throw std::runtime_error("no key");
    return item->Name;
  });
  Item a{1, "a"}, upperB{2, "B"}, c{3, "c"}, again{4, "a"}, broken{-1, "x"};
  EXPECT_EQ(keys.Add(&a), 0);
  EXPECT_EQ(keys.Add(&upperB), 0);  // "B" sorts before "a"
  EXPECT_EQ(keys.Add(&c), 2);
  // Add returns the place, -1 for a key already taken and -3 when the key function throws.
  EXPECT_EQ(keys.Add(&again), -1);
  EXPECT_EQ(keys.Add(&broken), -3);
  EXPECT_EQ(keys.Count(), 3);
  EXPECT_EQ(keys.Find("B"), &upperB);
  EXPECT_EQ(keys.Find("b"), nullptr);
  // Removing an item whose key cannot be computed neither throws nor changes the list.
  keys.Remove(&broken);
  EXPECT_EQ(keys.Count(), 3);
  keys.Remove(&a);
  EXPECT_EQ(keys.Find("a"), nullptr);
  TSortStrKeys<Item> none(nullptr);
  EXPECT_THROW(none.Add(&a), EListError);
}
