/*
 * Records a tree's expansion and focus as chains of keys, then walks a rebuilt tree level by level
 * to apply them again. Save fills a tree of records plus a path of keys down to the focused node;
 * Restore matches both against the children of each node through the key function. Save must run
 * while the old nodes still exist, Restore once the new ones are in place. The free functions
 * before the store handle selection, sibling lookup and root decorations, and turn enumeration
 * names into values and back.
 */
#include "controls/UnitExpandStorage.h"

#include <QItemSelectionModel>
#include <map>

#include "controls/UnitSimple.h"

namespace {

bool IsExpanded(const TExVSTree *tree, PVirtualNode node) {
  return tree->isExpanded(tree->Nodes()->IndexOf(node));
}

// Walks from the first node each time, so the cost grows with the tree. The first node has no
// predecessor and gives nullptr.
PVirtualNode PreviousNode(const TExVSTree *tree, PVirtualNode node) {
  PVirtualNode prev = nullptr;
  for (PVirtualNode n = tree->GetFirst(); n && n != node; n = tree->GetNext(n)) prev = n;
  return prev;
}

}  // namespace

void *GetNodeObject(const TExVSTree *Tree, PVirtualNode Node) {
  if (!Tree || !Node) return nullptr;
  return Node->Data;
}

void SelectNode(TExVSTree *Tree, PVirtualNode Node) {
  if (!Tree) return;
  Tree->clearSelection();
  if (!Node) return;
  Tree->SetFocusedNode(Node);
  Tree->selectionModel()->select(Tree->Nodes()->IndexOf(Node),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Does nothing without a focused node. If the focused node is the only one, both neighbours are
// null and SelectNode just clears the selection.
void SelectNextOrPrevNode(TExVSTree *Tree) {
  PVirtualNode focused = Tree ? Tree->FocusedNode() : nullptr;
  if (!focused) return;
  PVirtualNode next = Tree->GetNext(focused);
  SelectNode(Tree, next ? next : PreviousNode(Tree, focused));
}

// Searches the siblings of StartNode, or the top level when it is null, starting there from the
// nearer end. With 10 top nodes and Index 7, 5 < 7 picks the last node (9) and steps down to 7;
// Index 5 starts at the front.
PVirtualNode FindNodeByIndex(const TExVSTree *Tree, int Index, PVirtualNode StartNode) {
  if (!Tree) return nullptr;
  PVirtualNode start = StartNode;
  if (!start) {
    const PVirtualNode root = Tree->Nodes()->RootNode();
    if (root->Children.empty()) return nullptr;
    start = Tree->RootNodeCount() / 2 < Index ? root->Children.back().get()
                                              : root->Children.front().get();
  }
  const PVirtualNode parent = start->Parent;
  if (!parent) return nullptr;
  const int from = start->Index();
  if (from == Index) return start;
  const int n = static_cast<int>(parent->Children.size());
  const int step = from < Index ? 1 : -1;
  // An index outside the siblings runs off the end and gives nullptr: 12 among 10 nodes stops at i
  // = 10, -1 stops at once below 0.
  for (int i = from; i >= 0 && i < n; i += step)
    if (i == Index) return parent->Children[i].get();
  return nullptr;
}

bool AnyNodeHasChildren(const TExVSTree *Tree) {
  for (PVirtualNode n = Tree->GetFirst(); n; n = Tree->GetNext(n))
    if (!n->Children.empty()) return true;
  return false;
}

void UpdateShowRoot(TExVSTree *Tree) {
  Tree->setRootIsDecorated(AnyNodeHasChildren(Tree));
}

bool TreeShowsButtons(const TExVSTree *Tree) {
  return Tree->rootIsDecorated();
}

void ExpandAllNodes(TExVSTree *Tree) {
  Tree->setUpdatesEnabled(false);
  Tree->expandAll();
  Tree->setUpdatesEnabled(true);
}

int GetEnumValueByName(const QString &Name, const QMetaEnum &TypeInfo) {
  // Trimming serves only the test for emptiness; the comparison below takes Name as it is, blanks
  // included.
  if (Name.trimmed().isEmpty() || !TypeInfo.isValid() || TypeInfo.isFlag()) return -1;
  // The lowest value first, whatever order the keys were declared in.
  std::map<int, const char *> byValue;
  for (int i = 0; i < TypeInfo.keyCount(); ++i) byValue.emplace(TypeInfo.value(i), TypeInfo.key(i));
  for (const auto &[value, key] : byValue)
    if (Name == QLatin1String(key)) return value;
  return -1;
}

// -1 doubles as the sign for "not found", so a key whose real value is -1 also yields Default.
int GetEnumValueDef(const QString &Name, const QMetaEnum &TypeInfo, int Default) {
  const int v = GetEnumValueByName(Name, TypeInfo);
  return v == -1 ? Default : v;
}

QString GetEnumValueName(const QMetaEnum &TypeInfo, int Value) {
  if (!TypeInfo.isValid() || TypeInfo.isFlag()) return {};
  const char *key = TypeInfo.valueToKey(Value);
  return key ? QString::fromLatin1(key) : QString();
}

// --- TExpandStorage ---

TExpandStorageElement *TExpandStorageElement::AddChild(const void *Key) {
  children_.push_back(std::make_unique<TExpandStorageElement>(Key));
  return children_.back().get();
}

// The tree is held by plain pointer and not owned, so it must outlive every Save and Restore.
TExpandStorage::TExpandStorage(TExVSTree *Tree, TExpandKeyFunction KeyFunction)
    : tree_(Tree), keyFunction_(std::move(KeyFunction)) {}

const void *TExpandStorage::KeyOf(PVirtualNode Node) const {
  return keyFunction_ ? keyFunction_(GetNodeObject(tree_, Node)) : nullptr;
}

// A null Parent stands for the invisible root, so the search covers the top level. Among siblings
// with equal keys the first one wins.
PVirtualNode TExpandStorage::FindChildByKey(PVirtualNode Parent, const void *Key) const {
  const PVirtualNode p = Parent ? Parent : tree_->Nodes()->RootNode();
  for (const auto &child : p->Children)
    if (KeyOf(child.get()) == Key) return child.get();
  return nullptr;
}

// Descends only through expanded nodes, so a node left expanded inside a collapsed one is not
// recorded.
void TExpandStorage::SaveChildren(PVirtualNode Node, TExpandStorageElement &Record) {
  for (const auto &child : Node->Children) {
    if (!IsExpanded(tree_, child.get())) continue;
    SaveChildren(child.get(), *Record.AddChild(KeyOf(child.get())));
  }
}

void TExpandStorage::Save() {
  focusPath_.clear();
  items_.clear();
  const PVirtualNode root = tree_->Nodes()->RootNode();
  // Climbs from the focused node and inserts at the front, so the path reads from the top down:
  // focus on C in B in A gives A, B, C. The root itself is left out.
  for (PVirtualNode n = tree_->FocusedNode(); n && n != root; n = n->Parent)
    focusPath_.insert(focusPath_.begin(), KeyOf(n));
  for (const auto &top : root->Children) {
    if (!IsExpanded(tree_, top.get())) continue;
    items_.push_back(std::make_unique<TExpandStorageElement>(KeyOf(top.get())));
    SaveChildren(top.get(), *items_.back());
  }
}

void TExpandStorage::RestoreChildren(PVirtualNode Node, const TExpandStorageElement &Record) {
  for (int i = 0; i < Record.ChildCount(); ++i) {
    const TExpandStorageElement &child = *Record.Children(i);
    // A key that is gone drops its whole recorded subtree, while its siblings are still restored.
    if (PVirtualNode found = FindChildByKey(Node, child.Key())) {
      tree_->expand(tree_->Nodes()->IndexOf(found));
      RestoreChildren(found, child);
    }
  }
}

void TExpandStorage::Restore() {
  for (const auto &record : items_) {
    if (PVirtualNode found = FindChildByKey(nullptr, record->Key())) {
      tree_->expand(tree_->Nodes()->IndexOf(found));
      RestoreChildren(found, *record);
    }
  }
  const PVirtualNode root = tree_->Nodes()->RootNode();
  PVirtualNode current = root;
  // The focus path is used up here, but the expansion records stay, so a second Restore expands
  // again and leaves the focus alone.
  const std::vector<const void *> path = std::move(focusPath_);
  focusPath_.clear();
  // A missing key is skipped and the search goes on under the last node found. If B of A, B, C is
  // gone, C is looked for among A's children, and failing that A gets the focus.
  for (const void *key : path)
    if (PVirtualNode found = FindChildByKey(current, key)) current = found;
  if (current != root) {
    tree_->SetFocusedNode(current);
    tree_->selectionModel()->select(tree_->Nodes()->IndexOf(current),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}
