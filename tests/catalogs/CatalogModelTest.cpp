/*
 * Exercises the catalog model in memory: how elements are made, filled, linked, hidden, deleted
 * and found, and which notices their changes send. The fixture's listener copies change notices
 * into a list, so a test acts on a catalog and then compares that list with what it expects. A
 * notice goes out during the change itself, or, inside update brackets, when the outermost one
 * closes. Random cases use fixed seeds, so a failure can be repeated.
 */
#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitElementList.h"
#include "core/UnitElementCatalogID.h"
#include "core/UnitOvantHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>

namespace {

// One notice as the listener saw it. For evCatalogElementsChanged the wParam is the id of the
// catalog that changed.
struct TSeenEvent {
  int event;
  std::intptr_t wParam;
  std::vector<TBaseElement *> elements;  // copied: the list is valid only during the call
};

class CatalogModel : public ::testing::Test {
 protected:
  void SetUp() override {
    listener.OnEvent = [this](QObject *, TMessage &message) {
      if (message.Msg != evCatalogElementsChanged && message.Msg != evCatalogStoreChanged) return;
      TSeenEvent seen{int(message.Msg), message.WParam, {}};
      // A notice that carries no element list is still recorded, with no elements.
      if (const auto *changed = message.Data.As<const TElementList>())
        for (int i = 0; i < changed->Count(); ++i) seen.elements.push_back(changed->GetItem(i));
      events.push_back(seen);
    };
    // The users catalog is also set outside the client, so each test must point it at the catalog
    // of its own new client.
    SetUsersCatalog(client.GetOrCreateCatalog(cidUsers));
  }

  // The result is dereferenced unchecked, so pass only ids the client accepts; for one such as -1
  // it returns null.
  TBaseCatalog &Catalog(int id) { return *client.GetOrCreateCatalog(id); }

  TOvantEvents listener;
  TBaseCatalogClient client;
  std::vector<TSeenEvent> events;
};

TEST_F(CatalogModel, PlaceholderBecomesTheLoadedElement) {
  TBaseCatalog &orgs = Catalog(cidOrgs);
  // Asking for an unknown id makes a nameless element whose caption is built from the id, so
  // others can refer to it before its data arrives.
  TBaseElement *placeholder = orgs.GetOrCreateElement(42);
  EXPECT_EQ(placeholder->Name(), QStringLiteral("Неизвестный 42"));
  EXPECT_TRUE(placeholder->IsPlaceholder());
  EXPECT_TRUE(events.empty()) << "a placeholder is not a change";

  // The data must fill the same object. A new one would leave pointers and links to the
  // placeholder behind.
  TBaseElement *loaded = orgs.AddElement(42, QStringLiteral("ООО Зерно"), 0, QString());
  EXPECT_EQ(loaded, placeholder);
  EXPECT_FALSE(loaded->IsPlaceholder());
  EXPECT_EQ(loaded->Name(), QStringLiteral("ООО Зерно"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, evCatalogElementsChanged);
  EXPECT_EQ(events[0].wParam, cidOrgs);
}

TEST_F(CatalogModel, UpdateBracketsNotifyOnceWhenTheOuterCloses) {
  TBaseCatalog &regions = Catalog(cidRegions);
  regions.BeginUpdate();
  TBaseElement *a = regions.AddElement(1, QStringLiteral("Омск"), 0, QString());
  regions.BeginUpdate();
  regions.ElementChanged(a);
  // EndUpdate returns the catalog while a bracket is still open and null once the last one has
  // closed and the notice is out.
  EXPECT_EQ(regions.EndUpdate(), &regions) << "still inside the outer bracket";
  regions.ElementChanged(a);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(regions.EndUpdate(), nullptr);
  // The element changed three times inside the brackets, once by being added and twice by
  // ElementChanged, yet it is listed once in a single notice.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].elements, std::vector<TBaseElement *>{a});

  regions.ElementChanged(a);  // outside any bracket: at once, and the list was emptied
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].elements.size(), 1u);
}

TEST_F(CatalogModel, FailingListenerKeepsTheChangesForTheNextNotice) {
  TBaseCatalog &regions = Catalog(cidRegions);
  // The exception does not leave AddElement, but it keeps the list of changes from being emptied.
  regions.OnChange = [](TBaseCatalog *, const TElementList &) {
    throw std::runtime_error("view failed");
  };
  TBaseElement *a = regions.AddElement(1, QStringLiteral("А"), 0, QString());
  EXPECT_EQ(regions.ChangedElements().Count(), 1);
  regions.OnChange = nullptr;
  TBaseElement *b = regions.AddElement(2, QStringLiteral("Б"), 0, QString());
  // The first event had gone out before the handler threw, so there are two in all, and the second
  // repeats a next to b.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].elements, (std::vector<TBaseElement *>{a, b}));
  EXPECT_EQ(regions.ChangedElements().Count(), 0);
}

TEST_F(CatalogModel, OnChangeFollowsTheEvent) {
  TBaseCatalog &regions = Catalog(cidRegions);
  std::vector<int> order;
  // This replaces the fixture's handler, so nothing is recorded in events here; the numbers show
  // who was called first.
  listener.OnEvent = [&](QObject *, TMessage &message) {
    if (message.Msg == evCatalogElementsChanged) order.push_back(1);
  };
  regions.OnChange = [&](TBaseCatalog *sender, const TElementList &changed) {
    EXPECT_EQ(sender, &regions);
    EXPECT_EQ(changed.Count(), 1);
    order.push_back(2);
  };
  regions.AddElement(5, QStringLiteral("Тара"), 0, QString());
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(CatalogModel, NamedActionsSeeTheCatalogOfAnElement) {
  TBaseElement *org = Catalog(cidOrgs).AddElement(7, QStringLiteral("ООО Колос"), 0, QString());
  // The function asks the catalog layer through a hook. Until that is filled it answers 0, even
  // for an element that is in a catalog.
  EXPECT_EQ(ElementCatalogID(org), 0) << "nothing installed: no catalog is known below";
  const TWayUpInstall<TElementCatalogIds> installed(ElementCatalogIdsUp, CatalogElementIds());
  EXPECT_EQ(ElementCatalogID(org), cidOrgs);
}

TEST_F(CatalogModel, ReferencesResolveOnlyWhenWellFormed) {
  // Element 0 exists so that an id read as 0 can be told from a refused reference.
  TBaseElement *zero = Catalog(cidUsers).AddElement(0, QStringLiteral("ноль"), 0, QString());
  TBaseElement *user = Catalog(cidUsers).AddElement(10543, QStringLiteral("Иванов"), 0, QString());
  EXPECT_EQ(GetElementRefText(user), QStringLiteral("2:10543"));
  EXPECT_EQ(GetElementRefText(nullptr), QStringLiteral("nil"));
  const struct {
    const char *text;
    TBaseElement *expected;
  } cases[] = {
      {"2:10543", user}, {"2:", zero},     {":5", nullptr}, {"99:5", nullptr},
      {"2:abc", zero},   {"x:1", nullptr}, {"", nullptr},   {"-1:5", nullptr},
  };
  // The catalog part is strict: empty, not a number, negative or without a catalog gives null. The
  // element part is lenient: in "2:" and "2:abc" it reads as 0 and finds element 0.
  for (const auto &c : cases)
    EXPECT_EQ(client.FindElementByRef(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST_F(CatalogModel, ContentSetsPriorityHiddenFlagAndStyle) {
  TBaseCatalog &sections = Catalog(cidSections);
  TBaseElement *others = sections.AddElement(1, QStringLiteral("Прочие"), 0, QString());
  // The name alone gives -100; a priority in the content, as set next, takes precedence over it.
  EXPECT_EQ(others->Priority(), -100);
  others->UpdateNameContent(QStringLiteral("Прочие"),
                            QStringLiteral("<el_priority>3</el_priority>"));
  EXPECT_EQ(others->Priority(), 3);
  // An "others" group is told by a case-blind search, the same one Qt makes.
  int id = 100;
  for (const char *name : {"ПРОЧИЕ", "прочее", "ПрОч", "Непрочный склад", "проц", "п", "П роч",
                           "Пшеница", "", "Organisation", "прочие", "пр\u1C82ч", "ПРОЧ"}) {
    const QString text = QString::fromUtf8(name);
    // Qt's own search supplies the expected answer, so letters that match only through case
    // folding, such as U+1C82 for the Cyrillic o, are judged as Qt judges them.
    const bool others = text.contains(QStringLiteral("проч"), Qt::CaseInsensitive);
    // Every name gets a fresh id, so its priority comes from a new element and not from an earlier
    // name.
    EXPECT_EQ(sections.AddElement(++id, text, 0, QString())->Priority(), others ? -100 : 0) << name;
  }
  TBaseElement *plain =
      sections.AddElement(2, QStringLiteral("Пшеница"), 0,
                          QStringLiteral("<el_priority>x</el_priority><hide>1</hide>"));
  // A priority that is no number counts as 0 and does not spoil the tags after it.
  EXPECT_EQ(plain->Priority(), 0);
  EXPECT_TRUE(plain->IsHidden());
  EXPECT_FALSE(plain->IsVisible());
  // New content replaces the old as a whole, and an empty hide tag does not hide.
  plain->UpdateNameContent(QStringLiteral("Пшеница"), QStringLiteral("<hide></hide>"));
  EXPECT_TRUE(plain->IsVisible());

  // The cat keys fill one record and the ter keys the other, and a pair counts only when a
  // semicolon ends it. Colours are blue, green, red: clYellow is 0x00FFFF, while $00FF00 is read
  // as a hexadecimal number.
  plain->UpdateNameContent(
      QStringLiteral("Пшеница"),
      QStringLiteral("<el_style>catFontColor:clNavy;catFontStyle:fsBold;terBgColor:clYellow;"
                     "terBrdColor:$00FF00;catBgColor:notacolour;terFontColor:clRed</el_style>"));
  const TStyleObj *style = plain->GetStyle();
  ASSERT_NE(style, nullptr);
  EXPECT_TRUE(style->Cat.HasFontColor);
  EXPECT_EQ(style->Cat.FontColor, 0x800000);
  EXPECT_TRUE(style->Cat.HasFontStyle);
  EXPECT_EQ(style->Cat.FontStyle, TStyleRecord::kBold);
  EXPECT_FALSE(style->Cat.HasBackground) << "a value that does not convert is absent";
  EXPECT_EQ(style->Cat.BgColor, clNone);
  EXPECT_TRUE(style->Ter.HasBackground);
  EXPECT_EQ(style->Ter.BgColor, 0x00FFFF);
  EXPECT_EQ(style->Ter.BrdColor, 0x00FF00);
  EXPECT_FALSE(style->Ter.HasFontColor) << "no closing ';'";
  // Without a style tag the style is gone and GetStyle returns null again, so callers must check
  // it on each use.
  plain->UpdateNameContent(QStringLiteral("Пшеница"), QString());
  EXPECT_EQ(plain->GetStyle(), nullptr);
}

TEST_F(CatalogModel, ParentLinksKeepChildListsInStep) {
  TBaseCatalog &regions = Catalog(cidRegions);
  TBaseCatalog &orgs = Catalog(cidOrgs);
  TBaseElement *omsk = regions.AddElement(1, QStringLiteral("Омск"), 0, QString());
  TBaseElement *tara = regions.AddElement(2, QStringLiteral("Тара"), 0, QString());
  TBaseElement *org = orgs.AddElement(7, QStringLiteral("Элеватор"), 0, QString());
  // False appends the parent and true puts it first. The first parent is the tree parent, so after
  // both calls the order is omsk, tara.
  org->AddParent(tara, false);
  org->AddParent(omsk, true);
  EXPECT_EQ(org->GetTreeParent(), omsk);
  EXPECT_EQ(org->ParentCount(), 2);
  org->AddParent(tara, true);  // moves to the front, no second child entry
  EXPECT_EQ(org->GetTreeParent(), tara);
  EXPECT_EQ(org->ParentCount(), 2);
  EXPECT_EQ(tara->ChildCount(), 1);
  // Children are counted per catalog: the one child is an organisation, so it counts for cidOrgs
  // and not for cidUsers.
  EXPECT_EQ(tara->CountVisibleChildren(cidOrgs), 1);
  EXPECT_EQ(tara->CountVisibleChildren(cidUsers), 0);
  // Removing a link takes it out of both elements, and the next parent in the list moves up to be
  // the tree parent.
  org->RemoveParent(tara);
  EXPECT_EQ(tara->ChildCount(), 0);
  EXPECT_EQ(org->GetTreeParent(), omsk);
  // Elements are written as catalog:id, with the parents after P and the children after C, so the
  // link org to omsk shows in both texts.
  EXPECT_EQ(org->GetDebugText(), QStringLiteral("Элеватор asStr=1:7 DEL=FalseP3:1 "));
  EXPECT_EQ(omsk->GetDebugText(), QStringLiteral("Омск asStr=3:1 DEL=FalsePnil  C1:7"));
}

// Elements with many parents and children, moved and removed in random order, keep the
// same lists as plain vectors doing the same steps.
TEST_F(CatalogModel, LongParentAndChildListsFollowAPlainModel) {
  TBaseCatalog &regions = Catalog(cidRegions);
  TBaseCatalog &users = Catalog(cidUsers);
  std::vector<TBaseElement *> parents, children;
  for (int i = 1; i <= 7; ++i) parents.push_back(regions.AddElement(i, QString(), 0, QString()));
  for (int i = 1; i <= 4; ++i) children.push_back(users.AddElement(i, QString(), 0, QString()));
  std::map<TBaseElement *, std::vector<TBaseElement *>> parentsOf, childrenOf;
  // Tells whether the item was in the list, which the steps below need to decide about the child
  // list.
  const auto erase = [](std::vector<TBaseElement *> &list, TBaseElement *item) {
    const auto at = std::find(list.begin(), list.end(), item);
    if (at == list.end()) return false;
    list.erase(at);
    return true;
  };
  std::mt19937 random(11);
  for (int step = 0; step < 3000; ++step) {
    TBaseElement *child = children[random() % children.size()];
    TBaseElement *parent = parents[random() % parents.size()];
    // 0 appends the parent, 1 puts it first, 2 removes it.
    const unsigned what = random() % 3;
    if (what == 2) {
      child->RemoveParent(parent);
      if (erase(parentsOf[child], parent)) erase(childrenOf[parent], child);
    } else {
      child->AddParent(parent, what == 1);
      // Adding a parent that is already listed moves it: with parents p, q, appending p gives q,
      // p. The child keeps its place in the parent's own list and is added there only when the
      // link is new.
      const bool listed = erase(parentsOf[child], parent);
      auto &list = parentsOf[child];
      list.insert(what == 1 ? list.begin() : list.end(), parent);
      if (!listed) childrenOf[parent].push_back(child);
    }
    // Comparing all lists after every step makes the reported step the first one that went wrong.
    for (TBaseElement *c : children) {
      ASSERT_EQ(c->ParentCount(), int(parentsOf[c].size())) << step;
      for (int i = 0; i < c->ParentCount(); ++i) ASSERT_EQ(c->GetParent(i), parentsOf[c][i]);
    }
    for (TBaseElement *p : parents) {
      ASSERT_EQ(p->ChildCount(), int(childrenOf[p].size())) << step;
      for (int i = 0; i < p->ChildCount(); ++i) ASSERT_EQ(p->GetChild(i), childrenOf[p][i]);
    }
  }
  // An index outside the list, on either side, gives null.
  EXPECT_EQ(children[0]->GetParent(-1), nullptr);
  EXPECT_EQ(children[0]->GetParent(children[0]->ParentCount()), nullptr);
}

TEST_F(CatalogModel, PathTextStopsAtALoop) {
  TBaseCatalog &folders = Catalog(cidFolders);
  TBaseElement *a = folders.AddElement(1, QStringLiteral("A"), 0, QString());
  TBaseElement *b = folders.AddElement(2, QStringLiteral("B"), 0, QString());
  b->AddParent(a, true);
  EXPECT_EQ(b->GetPathText(QStringLiteral("\\")), QStringLiteral("\\\\A\\B"));
  // Each is now the tree parent of the other. The climb from b reaches a and stops on meeting b
  // again, so the path text is the same as before the loop, apart from the separator.
  a->AddParent(b, true);  // a loop
  EXPECT_EQ(b->GetPathText(QStringLiteral("/")), QStringLiteral("//A/B"));
  TElementList ancestors;
  CollectTreeAncestors(b, ancestors);
  // The list begins with the element itself, followed by its ancestors from the nearest up.
  EXPECT_EQ(ancestors.GetList(), (std::vector<TBaseElement *>{b, a}));
  EXPECT_TRUE(IsTreeAncestor(a, b));
}

TEST_F(CatalogModel, VisibleListsAndExpansionToOneCatalog) {
  TBaseCatalog &regions = Catalog(cidRegions);
  TBaseCatalog &orgs = Catalog(cidOrgs);
  TBaseElement *region = regions.AddElement(1, QStringLiteral("Омск"), 0, QString());
  TBaseElement *sub = regions.AddElement(2, QStringLiteral("Тара"), 0, QString());
  TBaseElement *hidden =
      orgs.AddElement(10, QStringLiteral("скрытая"), 0, QStringLiteral("<hide>1</hide>"));
  TBaseElement *deleted = orgs.AddElement(11, QStringLiteral("удалённая"), 1, QString());
  TBaseElement *plain = orgs.AddElement(12, QStringLiteral("обычная"), 0, QString());
  sub->AddParent(region, true);
  hidden->AddParent(sub, true);
  deleted->AddParent(sub, true);
  plain->AddParent(region, true);
  plain->AddParent(sub, false);  // reached twice: listed once

  TElementList visible;
  // The result follows the order of the catalogs asked for, so plain comes before the regions. Id
  // 99 has no catalog and is passed over; hidden and deleted elements are left out.
  client.ListVisibleElements(visible, {cidOrgs, cidRegions, 99});
  EXPECT_EQ(visible.GetList(), (std::vector<TBaseElement *>{plain, region, sub}));

  TElementList expanded;
  expanded.Add(region);
  // The region is replaced by the organisations below it at any depth. Unlike the visible list,
  // this one keeps hidden elements, but not deleted ones.
  client.ExpandToCatalogElements(cidOrgs, expanded);
  std::vector<TBaseElement *> got = expanded.GetList();
  // Sorting by id keeps the test from depending on the order in which the tree is walked.
  std::sort(got.begin(), got.end(), [](auto *x, auto *y) { return x->ID() < y->ID(); });
  EXPECT_EQ(got, (std::vector<TBaseElement *>{hidden, plain}));
}

TEST_F(CatalogModel, NewLocalIdIsAboveAThousandAndFree) {
  TBaseCatalog &phones = Catalog(cidPhoneContacts);
  const std::int64_t now = 1257022800 + 5000;
  phones.AddElement(5000, QStringLiteral("a"), 0, QString());
  phones.AddElement(5001, QStringLiteral("b"), 0, QString());
  // The id is the number of seconds since 1257022800, here 5000. That and 5001 are taken, so the
  // next free one is 5002.
  EXPECT_EQ(phones.NewLocalElementIDAt(now), 5002);
  // Two installations making an element in the same second part by the random low bits.
  EXPECT_EQ(phones.NewLocalElementIDAt(now, 77), 5077);
  // Only low bits of the random number are added: 0x10001 counts as 1, which gives 5001, and as
  // that is taken the result is 5002.
  EXPECT_EQ(phones.NewLocalElementIDAt(now, 0x10001), 5002);
  // An offset of 10 is too low and is raised to 1001, the smallest local id.
  EXPECT_EQ(phones.NewLocalElementIDAt(1257022800 + 10), 1001);
  phones.AddElement(1001, QStringLiteral("c"), 0, QString());
  // A clock earlier than the base would give a negative id; it too starts from 1001, which is now
  // taken.
  EXPECT_EQ(phones.NewLocalElementIDAt(20), 1002);
  // This one reads the real clock, so only the range and the freedom of the id can be checked.
  const std::int32_t fromClock = phones.NewLocalElementID();
  EXPECT_GT(fromClock, 1000);
  EXPECT_EQ(phones.FindByID(fromClock), nullptr);
}

TEST_F(CatalogModel, DemoUserStaysBoundWhenTheRealElementArrives) {
  // No user 10000 is loaded yet, so setting the id makes a hidden demo element, of the users' own
  // class.
  client.SetCurrentUserID(10000);
  TBaseElement *demo = client.GetCurrentUser();
  ASSERT_NE(demo, nullptr);
  EXPECT_EQ(demo->Name(), QStringLiteral("Демо режим"));
  EXPECT_TRUE(demo->IsHidden());
  EXPECT_NE(dynamic_cast<TUserElement *>(demo), nullptr);
  TBaseElement *loaded = Catalog(cidUsers).AddElement(10000, QStringLiteral("demo"), 0, QString());
  EXPECT_EQ(loaded, demo);
  EXPECT_EQ(client.GetCurrentUser(), demo);
  // Id 0 means no current user and makes no element.
  client.SetCurrentUserID(0);
  EXPECT_EQ(client.GetCurrentUser(), nullptr);
}

TEST_F(CatalogModel, CatalogSlotsAndKinds) {
  EXPECT_EQ(client.SlotCount(), 59);
  EXPECT_EQ(Catalog(cidRegions).TreeOrderWeight(), 10);
  EXPECT_EQ(Catalog(cidOrgs).TreeOrderWeight(), 5);
  EXPECT_EQ(GetPhoneBookCatalog(), client.GetCatalog(cidPhoneContacts));
  EXPECT_NE(dynamic_cast<TCatalogUsers *>(client.GetCatalog(cidUsers)), nullptr);
  // GetCatalog only looks and makes nothing; the next call makes the catalog and grows the slots
  // to the id plus one, 71.
  EXPECT_EQ(client.GetCatalog(70), nullptr);
  EXPECT_NE(client.GetOrCreateCatalog(70), nullptr);
  EXPECT_EQ(client.SlotCount(), 71);
  // A refused id gives null and leaves the slot count alone, so callers with outside ids must
  // check the result.
  EXPECT_EQ(client.GetOrCreateCatalog(-1), nullptr);
  EXPECT_EQ(client.GetOrCreateCatalog(2000000000), nullptr) << "outside input must not grow slots";
  EXPECT_EQ(client.SlotCount(), 71);
}

TEST_F(CatalogModel, IndexStaysSortedWhateverTheInsertOrder) {
  TBaseCatalog &orgs = Catalog(cidOrgs);
  std::vector<int> ids(5000);
  // The ids are multiples of 3 from 0 to 14997, which leaves gaps for the failed lookup of 4
  // below.
  for (int i = 0; i < 5000; ++i) ids[std::size_t(i)] = i * 3;
  std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
  for (const int id : ids) {
    orgs.AddElement(id, QString::number(id), 0, QString());
    // Looking up between the inserts shows that the index is right at every stage, not just when
    // full.
    ASSERT_NE(orgs.FindByID(id), nullptr);
  }
  ASSERT_EQ(orgs.Count(), 5000);
  // GetItem goes by position in id order, so position 100 holds id 300 whatever the order of
  // insertion.
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(orgs.GetItem(i)->ID(), i * 3);
  EXPECT_EQ(orgs.FindByID(4), nullptr);
  EXPECT_EQ(orgs.FindByName(QStringLiteral("300"))->ID(), 300);

  // Dense runs with a gap, and ids far outside them, in a catalog loaded in id order.
  TBaseCatalog &regions = Catalog(cidRegions);
  for (int id = 10; id <= 1000; ++id)
    if (id != 500 && id != 501) regions.AddElement(id, QString(), 0, QString());
  // The probes lie on both sides of each edge and of the gap. The lowest int is written as a
  // difference because 2147483648 does not fit an int; it would overflow a lookup that subtracts
  // the first id from it.
  for (const int id :
       {-2147483647 - 1, -1, 0, 9, 10, 499, 500, 501, 502, 700, 1000, 1001, 2147483647}) {
    const bool present = id >= 10 && id <= 1000 && id != 500 && id != 501;
    const TBaseElement *found = regions.FindByID(id);
    EXPECT_EQ(found != nullptr, present) << id;
    if (found) {
      EXPECT_EQ(found->ID(), id);
    }
  }
  // Position 100 is the element with id and name 300; once marked deleted it is passed over by the
  // search by name.
  orgs.GetItem(100)->MarkDeleted();
  EXPECT_EQ(orgs.FindByName(QStringLiteral("300")), nullptr);
}

}  // namespace
