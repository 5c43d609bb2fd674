// TSortList and TSortStrKeys (failing with EListError): pointer lists kept in ascending
// order with binary search, TSortList by a compare function over two items,
// TSortStrKeys by a text key taken from each item. The search tests the first and the
// last item before bisecting, so items that arrive in order are appended after two
// comparisons.
#pragma once

#include <QString>

#include <functional>
#include "core/UnitErrorGuard.h"
#include "core/base/Exception.h"

#include <stdexcept>
#include <vector>

class EListError : public Exception {
 public:
  using Exception::Exception;
};

enum class TSortOutcome { Found, InsertBefore, AppendAfter };

struct TSortPlace {
  int Index = 0;
  TSortOutcome Outcome = TSortOutcome::AppendAfter;
};

// compareAt(i) compares the probe with item i (negative: the probe sorts before it). An
// exception from it ends the search as found at -1.
TSortPlace SortSearch(int count, const std::function<int(int)> &compareAt);

// Raised when an item is asked for at a place that does not exist.
[[noreturn]] void RaiseListIndexError(int index);
[[noreturn]] void RaiseNoCompareFunction();

template <class T>
class TSortList {
 public:
  using TCompare = std::function<int(const T *, const T *)>;

  void SetCompare(TCompare compare) { compare_ = std::move(compare); }

  // Inserts at the sorted place; in front of an equal item that the search meets.
  int AddSorted(T *item) { return InsertAt(item, Search(item)); }
  // -1 with the equal item in existing when one is present; else the new item's index.
  int AddUnique(T *item, T *&existing) {
    const TSortPlace place = Search(item);
    if (place.Outcome == TSortOutcome::Found) {
      existing = Items(place.Index);
      return -1;
    }
    return InsertAt(item, place);
  }
  // An item equal to the probe (which may carry only the key); -1 when none.
  int IndexOf(const T *probe) const {
    const TSortPlace place = Search(probe);
    return place.Outcome == TSortOutcome::Found ? place.Index : -1;
  }
  // Destroys every item, then empties the list.
  void FreeAllItems() {
    for (T *item : items_) delete item;
    items_.clear();
  }

  int Count() const { return static_cast<int>(items_.size()); }
  T *Items(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return items_[index];
  }
  void Add(T *item) { items_.push_back(item); }
  void Insert(int index, T *item) {
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    items_.insert(items_.begin() + index, item);
  }
  void Delete(int index) {
    Items(index);
    items_.erase(items_.begin() + index);
  }
  // Removes the item by identity; its former index, -1 when absent.
  int Remove(T *item) {
    for (int i = 0; i < Count(); ++i) {
      if (items_[i] == item) {
        items_.erase(items_.begin() + i);
        return i;
      }
    }
    return -1;
  }
  void Clear() { items_.clear(); }

 private:
  int InsertAt(T *item, const TSortPlace &place) {
    const int index = place.Outcome == TSortOutcome::AppendAfter ? Count() : place.Index;
    Insert(index, item);
    return index;
  }
  TSortPlace Search(const T *probe) const {
    if (!compare_) RaiseNoCompareFunction();
    return SortSearch(Count(), [&](int i) { return compare_(probe, items_[i]); });
  }

  TCompare compare_;
  std::vector<T *> items_;
};

template <class T>
class TSortStrKeys {
 public:
  using TKeyFunction = std::function<QString(const T *)>;

  explicit TSortStrKeys(TKeyFunction key) : key_(std::move(key)) {}

  // The index where the item went; -1 when its key is present (or the search failed),
  // -3 when the key function raised for it. Keys compare ordinally, case-sensitively.
  int Add(T *item) {
    if (!key_) RaiseNoCompareFunction();
    QString key;
    if (!GuardBoundary("TSortStrKeys.Add", [&] { key = key_(item); })) return -3;
    const TSortPlace place = Search(key);
    if (place.Outcome == TSortOutcome::Found) return -1;
    const int index = place.Outcome == TSortOutcome::AppendAfter ? Count() : place.Index;
    items_.insert(items_.begin() + index, item);
    return index;
  }
  // The item with the key; none when none.
  T *Find(const QString &key) const {
    const TSortPlace place = Search(key);
    if (place.Outcome != TSortOutcome::Found) return nullptr;
    if (place.Index < 0) RaiseListIndexError(place.Index);
    return items_[place.Index];
  }
  // Removes by identity, not by key.
  void Remove(T *item) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
      if (*it == item) {
        items_.erase(it);
        return;
      }
    }
  }
  // Empties the list; the items are not freed.
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  T *Items(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return items_[index];
  }

 private:
  TSortPlace Search(const QString &key) const {
    if (!key_) RaiseNoCompareFunction();
    return SortSearch(
        Count(), [&](int i) { return QString::compare(key, key_(items_[i]), Qt::CaseSensitive); });
  }

  TKeyFunction key_;
  std::vector<T *> items_;
};
