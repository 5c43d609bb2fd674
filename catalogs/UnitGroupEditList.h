// TGroupEditList: what the favourites editor decides, kept apart from its widgets: the
// list as it was opened, the list being edited with its selected item, and what each
// edit command does to them. The editor's list box only mirrors EditedList.
//
// Invariant: EditedList holds each element once (an element already in it is not added
// again) and ItemIndex is -1 or a valid index of EditedList.
#pragma once

#include "catalogs/UnitElementList.h"

class TBaseCatContainer;
class TBaseElement;

class TGroupEditList {
 public:
  // What the context menu offers.
  struct TMenuState {
    bool Add = false;
    bool Delete = false;
  };

  // Both lists become copies of the given one; nothing is selected.
  void Load(const TElementList &list);

  TElementList &ShownList() { return shown_; }
  TElementList &EditedList() { return edited_; }
  const TElementList &EditedList() const { return edited_; }
  int Count() const { return edited_.Count(); }
  TBaseElement *GetItem(int index) const { return edited_.GetItem(index); }
  int ItemIndex() const { return itemIndex_; }
  // An index outside the list selects nothing.
  void SetItemIndex(int index);

  bool Contains(const TBaseElement *element) const { return edited_.IndexOf(element) >= 0; }
  bool CanAdd(const TBaseElement *element) const { return element && !Contains(element); }

  // Each is false when it changed nothing.
  // Appends the element and selects it.
  bool AddElement(TBaseElement *element);
  bool MoveUp();
  bool MoveDown();
  // The selection moves to the previous item, or to the new first one.
  bool RemoveSelected();
  // An item dragged from one place to another; the moved item stays selected.
  bool MoveItem(int from, int to);

  TMenuState MenuState(bool focusInList, const TBaseElement *treeSelected) const;

  // Writes the edited order into the container's favourites and drops from them what
  // was shown and removed; both lists are consumed.
  void SaveTo(TBaseCatContainer &container);

 private:
  TElementList shown_;
  TElementList edited_;
  int itemIndex_ = -1;
};
