// The expansion store over a real tree rebuilt from keyed elements: what was expanded
// and focused comes back, gone elements are skipped, and the shared tree routines.
#include <gtest/gtest.h>

#include <QTest>
#include <map>

#include "controls/UnitExpandStorage.h"
#include "controls/UnitSimple.h"

namespace {

// Elements are keyed by number; a rebuild makes new nodes that point at the same keys.
struct Element {
  int key;
  std::vector<Element> children;
};

class ExpandStore : public ::testing::Test {
 protected:
  // Adds the elements depth first under the given parent; null means the top level. The node data
  // is the address of the key, and the const_cast is there because the data pointer is a plain
  // void pointer.
  void Build(const std::vector<Element> &elements, PVirtualNode parent = nullptr) {
    for (const Element &e : elements) {
      PVirtualNode n = tree.AddChild(parent, const_cast<int *>(&Key(e.key)));
      Build(e.children, n);
    }
  }
  // Returns the same address for the same number for as long as the fixture lives, since emplace
  // leaves an existing entry alone. The store recognises elements by that address, so a fresh
  // allocation on each rebuild would make every element look new.
  const int &Key(int k) {
    auto it = keys.emplace(k, std::make_unique<int>(k)).first;
    return *it->second;
  }
  PVirtualNode Find(int k) {
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n))
      if (*static_cast<int *>(n->Data) == k) return n;
    return nullptr;
  }
  bool Expanded(int k) { return tree.isExpanded(tree.Nodes()->IndexOf(Find(k))); }
  // The old nodes go with Clear, so a node pointer must not be kept across this call; the tests
  // look nodes up again by key.
  void Rebuild(const std::vector<Element> &elements) {
    tree.Clear();
    Build(elements);
  }

  // Members are destroyed in reverse order: the store goes before the tree it points to, and the
  // tree before the keys its nodes point to.
  std::map<int, std::unique_ptr<int>> keys;
  TExVSTree tree;
  // The key function returns the object itself, so identity is the address handed out by Key.
  TExpandStorage store{&tree, [](void *o) -> const void * { return o; }};
  const std::vector<Element> full{{1, {{11, {{111, {}}}}, {12, {}}}}, {2, {{21, {}}}}, {3, {}}};
};

TEST_F(ExpandStore, ExpandedAndFocusedNodesComeBackAfterARebuild) {
  Build(full);
  tree.expand(tree.Nodes()->IndexOf(Find(1)));
  tree.expand(tree.Nodes()->IndexOf(Find(11)));
  tree.expand(tree.Nodes()->IndexOf(Find(2)));
  tree.SetFocusedNode(Find(111));
  store.Save();
  // The count covers the top level, where 1 and 2 are expanded. 11 is kept as a child of the entry
  // for 1, which the next check confirms.
  ASSERT_EQ(store.Count(), 2);
  EXPECT_EQ(store.Items(0)->ChildCount(), 1);
  Rebuild(full);
  EXPECT_FALSE(Expanded(1));
  store.Restore();
  EXPECT_TRUE(Expanded(1));
  EXPECT_TRUE(Expanded(11));
  EXPECT_TRUE(Expanded(2));
  EXPECT_FALSE(Expanded(12));
  EXPECT_EQ(tree.FocusedNode(), Find(111));
}

TEST_F(ExpandStore, GoneElementIsSkippedAndItsSiblingsStillExpand) {
  Build(full);
  tree.expand(tree.Nodes()->IndexOf(Find(1)));
  tree.expand(tree.Nodes()->IndexOf(Find(2)));
  tree.SetFocusedNode(Find(21));
  store.Save();
  // Element 1 is gone along with its children. Its saved entry must not stop the restore before it
  // gets to 2.
  Rebuild({{2, {{21, {}}}}, {3, {}}});
  store.Restore();
  EXPECT_TRUE(Expanded(2));
  EXPECT_EQ(tree.FocusedNode(), Find(21));
}

TEST_F(ExpandStore, FocusWhoseParentIsGoneIsLookedForAtTheTop) {
  Build(full);
  tree.SetFocusedNode(Find(12));
  store.Save();
  // 12 was saved as a child of 1 and is now a top-level element, so its old path leads nowhere.
  Rebuild({{12, {}}, {3, {}}});
  store.Restore();
  EXPECT_EQ(tree.FocusedNode(), Find(12));
  store.Restore();  // the focus path is used up; the second restore focuses nothing new
  Rebuild({{3, {}}});
  tree.SetFocusedNode(nullptr);
  store.Restore();
  EXPECT_EQ(tree.FocusedNode(), nullptr);
}

TEST_F(ExpandStore, CollapsedTreeWithoutFocusChangesNothing) {
  Build(full);
  store.Save();
  // Neither an expanded node nor a focus was there to save, so the restore leaves the rebuilt tree
  // collapsed and unfocused.
  EXPECT_EQ(store.Count(), 0);
  Rebuild(full);
  store.Restore();
  EXPECT_FALSE(Expanded(1));
  EXPECT_EQ(tree.FocusedNode(), nullptr);
}

TEST_F(ExpandStore, SharedTreeRoutines) {
  Build({{1, {}}, {2, {}}, {3, {}}, {4, {}}});
  EXPECT_FALSE(AnyNodeHasChildren(&tree));
  // No node has children, so the tree drops its expand buttons.
  UpdateShowRoot(&tree);
  EXPECT_FALSE(TreeShowsButtons(&tree));
  // Positions count from 0, so 3 is the fourth node; one past the end gives null.
  EXPECT_EQ(FindNodeByIndex(&tree, 3, nullptr), Find(4));
  EXPECT_EQ(FindNodeByIndex(&tree, 1, nullptr), Find(2));
  EXPECT_EQ(FindNodeByIndex(&tree, 9, nullptr), nullptr);
  EXPECT_EQ(FindNodeByIndex(&tree, 0, Find(3)), Find(1));
  SelectNode(&tree, Find(4));
  EXPECT_EQ(tree.FocusedNode(), Find(4));
  SelectNextOrPrevNode(&tree);
  EXPECT_EQ(tree.FocusedNode(), Find(3)) << "the last row: the previous one";
  EXPECT_EQ(*static_cast<int *>(GetNodeObject(&tree, Find(2))), 2);
  EXPECT_EQ(GetNodeObject(&tree, nullptr), nullptr);
}

// An unknown name gives -1 because 0 is a real value here (Unchecked). Names are not trimmed: a
// leading space is enough to miss. In the other direction, a value without a name gives an empty
// string.
TEST(EnumNames, ExactNamesOnly) {
  const QMetaEnum e = QMetaEnum::fromType<Qt::CheckState>();
  EXPECT_EQ(GetEnumValueByName("Checked", e), 2);
  EXPECT_EQ(GetEnumValueByName(" Unchecked", e), -1);
  EXPECT_EQ(GetEnumValueByName("Unchecked", e), 0);
  EXPECT_EQ(GetEnumValueByName("  ", e), -1);
  EXPECT_EQ(GetEnumValueDef("Nope", e, 7), 7);
  EXPECT_EQ(GetEnumValueName(e, 1), "PartiallyChecked");
  EXPECT_EQ(GetEnumValueName(e, 9), "");
}

}  // namespace
