// TCommandElement, TTreeElementObject, TTreeElementObjectEx and TTreeRowObjects: the rows
// of catalog trees without the tree control. A row object says which element a row
// shows and how; the row list owns every row object of one tree and keeps their parent
// and sibling order, so that the layout and the order of a tree are decided (and
// tested) before any node exists. The tree control only mirrors the list.
#pragma once

#include "catalogs/UnitCatalogElement.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct TVirtualNode;

// A row that runs a command when chosen instead of selecting an element; it has no
// catalog. Ids: 1 edit the favourites, 2 the "Все" choice, 3 the recent group, 4 the
// no-elements row.
class TCommandElement : public TBaseElement {
 public:
  TCommandElement(std::int32_t id, const QString &caption);
};

class TTreeElementObject {
 public:
  TTreeElementObject(TTreeElementObject *owner, TBaseElement *element)
      : Owner(owner), Element(element) {}
  virtual ~TTreeElementObject() = default;
  TTreeElementObject(const TTreeElementObject &) = delete;
  TTreeElementObject &operator=(const TTreeElementObject &) = delete;

  TTreeElementObject *Owner;  // the row it was added under; none at the top level
  TBaseElement *Element;
  TVirtualNode *Node = nullptr;  // set while a tree control shows the row

  const std::vector<TTreeElementObject *> &Children() const { return children_; }

 private:
  friend class TTreeRowObjects;
  std::vector<TTreeElementObject *> children_;  // in display order once sorted
};

// A row of a pick list.
class TTreeElementObjectEx : public TTreeElementObject {
 public:
  using TTreeElementObject::TTreeElementObject;

  bool StaticCaption = false;  // the caption is also the row's second text
  bool ShowPath = false;       // the text is the element's path, not its caption
  bool SeparatorBelow = false;
  bool Enabled = true;
  std::int32_t SortValue = 0;  // the first sort key
  int ImageIndex = -1;         // -1: the element's image
  QString Caption;             // empty: the element's caption
};

class TTreeRowObjects {
 public:
  // Negative, zero or positive as a sorts before, with or after b.
  using TCompare = std::function<int(const TTreeElementObject *a, const TTreeElementObject *b)>;

  TTreeRowObjects();
  ~TTreeRowObjects();
  TTreeRowObjects(const TTreeRowObjects &) = delete;
  TTreeRowObjects &operator=(const TTreeRowObjects &) = delete;

  // Takes the row and appends it under parent (none: at the top level).
  template <class T = TTreeElementObject>
  T *Add(TTreeElementObject *parent, TBaseElement *element) {
    auto row = std::make_unique<T>(parent, element);
    T *raw = row.get();
    Append(std::move(row));
    return raw;
  }
  void Clear();
  int Count() const { return int(rows_.size()); }
  TTreeElementObject *GetItem(int index) const { return rows_.at(std::size_t(index)).get(); }
  const std::vector<TTreeElementObject *> &TopLevel() const { return topLevel_; }
  const std::vector<TTreeElementObject *> &ChildrenOf(const TTreeElementObject *parent) const;
  // The first child row of parent (top level for none) that shows the element.
  TTreeElementObject *FindChild(const TTreeElementObject *parent,
                                const TBaseElement *element) const;
  // Orders every sibling list; rows that compare equal keep their order.
  void Sort(const TCompare &compare);
  // Every row in display order (a row, then its children), with its depth.
  void Walk(const std::function<void(TTreeElementObject *row, int depth)> &visit) const;

 private:
  void Append(std::unique_ptr<TTreeElementObject> row);

  std::vector<std::unique_ptr<TTreeElementObject>> rows_;  // in creation order
  std::vector<TTreeElementObject *> topLevel_;
};
