// TExpandStorageElement and TExpandStorage, what the user sees of a tree across a
// rebuild: before it, the expanded nodes and the focused node are recorded by a key
// that survives the rebuild (the element behind a node); after it, the same nodes are
// expanded and focused again. Beside the store, the small routines every element tree
// shares, and names of enumeration values.
#pragma once

#include <QMetaEnum>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "controls/UnitVirtualNodes.h"

class TExVSTree;

// The object of a node (the one pointer a node keeps); none for none.
void *GetNodeObject(const TExVSTree *Tree, PVirtualNode Node);
// Clears the selection, then focuses and selects Node (none only clears).
void SelectNode(TExVSTree *Tree, PVirtualNode Node);
// After the focused row was deleted: the next node, or the previous one at the end.
void SelectNextOrPrevNode(TExVSTree *Tree);
PVirtualNode FindNodeByIndex(const TExVSTree *Tree, int Index, PVirtualNode StartNode);
bool AnyNodeHasChildren(const TExVSTree *Tree);
// Root decorations only when some node has children.
void UpdateShowRoot(TExVSTree *Tree);
bool TreeShowsButtons(const TExVSTree *Tree);
void ExpandAllNodes(TExVSTree *Tree);

// -1 for an empty (after trimming) name or a type that is not an enumeration; else the
// first value from the lowest up whose name equals Name exactly.
int GetEnumValueByName(const QString &Name, const QMetaEnum &TypeInfo);
int GetEnumValueDef(const QString &Name, const QMetaEnum &TypeInfo, int Default);
QString GetEnumValueName(const QMetaEnum &TypeInfo, int Value);

// Maps a node's object to a key that survives the rebuild; none may map to none.
using TExpandKeyFunction = std::function<const void *(void *Object)>;

class TExpandStorageElement {
 public:
  explicit TExpandStorageElement(const void *Key) : key_(Key) {}
  const void *Key() const { return key_; }
  TExpandStorageElement *AddChild(const void *Key);
  int ChildCount() const { return static_cast<int>(children_.size()); }
  TExpandStorageElement *Children(int Index) const { return children_[Index].get(); }

 private:
  const void *key_;
  std::vector<std::unique_ptr<TExpandStorageElement>> children_;
};

class TExpandStorage {
 public:
  TExpandStorage(TExVSTree *Tree, TExpandKeyFunction KeyFunction);

  void Save();
  // Expands the recorded nodes again and focuses the recorded node (once).
  void Restore();
  int Count() const { return static_cast<int>(items_.size()); }
  TExpandStorageElement *Items(int Index) const { return items_[Index].get(); }

 private:
  const void *KeyOf(PVirtualNode Node) const;
  PVirtualNode FindChildByKey(PVirtualNode Parent, const void *Key) const;
  void SaveChildren(PVirtualNode Node, TExpandStorageElement &Record);
  void RestoreChildren(PVirtualNode Node, const TExpandStorageElement &Record);

  TExVSTree *tree_;
  TExpandKeyFunction keyFunction_;
  std::vector<std::unique_ptr<TExpandStorageElement>> items_;
  std::vector<const void *> focusPath_;
};
