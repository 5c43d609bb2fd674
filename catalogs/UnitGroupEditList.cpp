/*
 * Keeps the edited copy of a favourites list and the index of its selected item, while the copy
 * made by Load stays as the reference for SaveTo. Every command checks its indexes before it
 * touches the list and then sets itemIndex_ to match the new order. A session starts with Load and
 * ends with SaveTo.
 */
#include "catalogs/UnitGroupEditList.h"

#include "catalogs/UnitBaseCatContainer.h"

#include <algorithm>

void TGroupEditList::Load(const TElementList &list) {
  shown_ = list;
  edited_ = list;
  itemIndex_ = -1;
}

void TGroupEditList::SetItemIndex(int index) {
  itemIndex_ = index >= 0 && index < Count() ? index : -1;
}

bool TGroupEditList::AddElement(TBaseElement *element) {
  if (!CanAdd(element)) return false;
  itemIndex_ = edited_.Add(element);
  return true;
}

bool TGroupEditList::MoveUp() {
  if (itemIndex_ < 1) return false;
  return MoveItem(itemIndex_, itemIndex_ - 1);
}

bool TGroupEditList::MoveDown() {
  if (itemIndex_ < 0 || itemIndex_ >= Count() - 1) return false;
  return MoveItem(itemIndex_, itemIndex_ + 1);
}

bool TGroupEditList::RemoveSelected() {
  if (itemIndex_ < 0) return false;
  const int removed = itemIndex_;
  edited_.Delete(removed);
  // Removing index 2 selects 1; removing index 0 selects the new first item, or -1 if none is
  // left.
  itemIndex_ = Count() == 0 ? -1 : std::max(0, removed - 1);
  return true;
}

// The target is the final position, counted after the erase: moving 0 to 2 in A, B, C, D gives B,
// C, A, D.
bool TGroupEditList::MoveItem(int from, int to) {
  const int count = Count();
  if (from < 0 || from >= count || to < 0 || to >= count || from == to) return false;
  auto &items = edited_.GetList();
  TBaseElement *moved = items[std::size_t(from)];
  items.erase(items.begin() + from);
  items.insert(items.begin() + to, moved);
  itemIndex_ = to;
  return true;
}

TGroupEditList::TMenuState TGroupEditList::MenuState(bool focusInList,
                                                     const TBaseElement *treeSelected) const {
  TMenuState state;
  if (focusInList)
    state.Delete = itemIndex_ >= 0;
  else
    state.Add = CanAdd(treeSelected);
  return state;
}

void TGroupEditList::SaveTo(TBaseCatContainer &container) {
  container.ApplyFavoritesEdit(shown_, edited_);
  itemIndex_ = -1;
}
