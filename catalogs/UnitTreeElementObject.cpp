/*
 * Keeps the rows of one tree twice: an owning list in creation order, and bare-pointer sibling
 * lists that hold display order. Append fills both, Sort reorders only the sibling lists, and Walk
 * and FindChild read those.
 */
#include "catalogs/UnitTreeElementObject.h"

#include <algorithm>

TCommandElement::TCommandElement(std::int32_t id, const QString &caption)
    : TBaseElement(nullptr, id) {
  SetName(caption);
}

TTreeRowObjects::TTreeRowObjects() = default;
TTreeRowObjects::~TTreeRowObjects() = default;

// The owner must be a row of this same list, since its child list gets a bare pointer that lives
// only as long as rows_ keeps the row.
void TTreeRowObjects::Append(std::unique_ptr<TTreeElementObject> row) {
  if (row->Owner)
    row->Owner->children_.push_back(row.get());
  else
    topLevel_.push_back(row.get());
  rows_.push_back(std::move(row));
}

void TTreeRowObjects::Clear() {
  topLevel_.clear();
  rows_.clear();
}

const std::vector<TTreeElementObject *> &TTreeRowObjects::ChildrenOf(
    const TTreeElementObject *parent) const {
  return parent ? parent->children_ : topLevel_;
}

TTreeElementObject *TTreeRowObjects::FindChild(const TTreeElementObject *parent,
                                               const TBaseElement *element) const {
  for (TTreeElementObject *row : ChildrenOf(parent))
    if (row->Element == element) return row;
  return nullptr;
}

void TTreeRowObjects::Sort(const TCompare &compare) {
  auto sortList = [&](std::vector<TTreeElementObject *> &list) {
    std::stable_sort(list.begin(), list.end(),
                     [&](const TTreeElementObject *a, const TTreeElementObject *b) {
                       // The three-way result becomes the strict "less" that stable_sort needs: 0
                       // gives false both ways, so ties stay put.
                       return compare(a, b) < 0;
                     });
  };
  sortList(topLevel_);
  for (const auto &row : rows_) sortList(row->children_);
}

void TTreeRowObjects::Walk(
    const std::function<void(TTreeElementObject *row, int depth)> &visit) const {
  // A std::function because a lambda cannot call itself by name. A with child B, then C, is
  // visited as A 0, B 1, C 0. The visitor must not add or clear rows, as that can invalidate the
  // lists being iterated.
  std::function<void(const std::vector<TTreeElementObject *> &, int)> walk =
      [&](const std::vector<TTreeElementObject *> &list, int depth) {
        for (TTreeElementObject *row : list) {
          visit(row, depth);
          walk(row->children_, depth + 1);
        }
      };
  walk(topLevel_, 0);
}
