/*
 * Implements ordered lists of borrowed element pointers and a small list of key and value texts.
 * Reference texts are split into runs, resolved one by one and added without repeats. The pointer
 * vector is made on demand through GetList(), so the other methods treat a missing vector as an
 * empty list.
 */
#include "catalogs/UnitElementList.h"

#include "core/base/UnitStrUtils.h"

#include <algorithm>

void ParseElementRefs(const TElementRefResolver &client, const QString &text, TElementList &list) {
  // A reference the resolver does not know reads as "not found" (null, not added).
  for (const QString &ref : SplitIntoRuns(text, QStringLiteral("0123456789:-")))
    list.AddUnique(client.FindElementByRef(ref));
}

TElementList::TElementList() = default;

TElementList::~TElementList() = default;

// Copies the vector but not the elements; both lists then point at the same ones.
TElementList::TElementList(const TElementList &other)
    : items_(other.items_ ? std::make_unique<TItems>(*other.items_) : nullptr) {}

TElementList &TElementList::operator=(const TElementList &other) {
  if (this != &other) items_ = other.items_ ? std::make_unique<TItems>(*other.items_) : nullptr;
  return *this;
}

// Returns the element's position, or -1 for null. With unique set, an element already listed keeps
// its place and that place is returned.
int TElementList::Add(TBaseElement *element, bool unique) {
  if (!element) return -1;
  if (unique) {
    const int at = IndexOf(element);
    if (at >= 0) return at;
  }
  GetList().push_back(element);
  return Count() - 1;
}

int TElementList::AddFromList(const TItems &list, bool unique) {
  int last = -1;
  for (TBaseElement *item : list)
    if (item) last = Add(item, unique);
  return last;
}

void TElementList::Clear() {
  if (items_) items_->clear();
}

void TElementList::Delete(int index) {
  // Delete(-1) does nothing, and Remove relies on this when IndexOf finds no match.
  if (index >= 0 && index < Count()) items_->erase(items_->begin() + index);
}

void TElementList::Remove(TBaseElement *element) {
  Delete(IndexOf(element));
}

TBaseElement *TElementList::GetItem(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return (*items_)[std::size_t(index)];
}

TElementList::TItems &TElementList::GetList() {
  if (!items_) items_ = std::make_unique<TItems>();
  return *items_;
}

int TElementList::IndexOf(const TBaseElement *element) const {
  if (!items_) return -1;
  const auto at = std::find(items_->begin(), items_->end(), element);
  return at == items_->end() ? -1 : int(at - items_->begin());
}

// The order of the argument decides: a list holding A, B asked for B, A returns 1, the place of B.
int TElementList::IndexOfAny(const TItems &list) const {
  if (Count() == 0) return -1;
  for (const TBaseElement *item : list) {
    const int at = IndexOf(item);
    if (at >= 0) return at;
  }
  return -1;
}

void TElementList::Sort(const TCompare &compare) {
  if (!items_ || !compare) return;
  // The stable sort keeps elements that compare as 0 in their present order.
  std::stable_sort(
      items_->begin(), items_->end(),
      [&compare](const TBaseElement *a, const TBaseElement *b) { return compare(a, b) < 0; });
}

void TElementList::LoadRefText(const TElementRefResolver &client, const QString &text) {
  Clear();
  ParseElementRefs(client, text, *this);
}

void TKeyList::Add(const QString &key, const QString &value) {
  // Repeated keys are kept and counted, but FindKey returns the first one.
  items_.push_back({key, value});
}

const TOneKey *TKeyList::FindKey(const QString &key) const {
  const auto at =
      std::find_if(items_.begin(), items_.end(), [&key](const TOneKey &k) { return k.Key == key; });
  // The pointer leads into the vector, so a later Add or Clear can invalidate it.
  return at == items_.end() ? nullptr : &*at;
}

QString TKeyList::GetValue(const QString &key, const QString &defaultValue) const {
  const TOneKey *found = FindKey(key);
  return found ? found->Value : defaultValue;
}

const TOneKey *TKeyList::GetItem(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &items_[std::size_t(index)];
}
