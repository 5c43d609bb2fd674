/*
 * Finds the place of a probe among sorted items through a callback, and raises the lists' errors.
 */
#include "core/UnitSortList.h"


void RaiseListIndexError(int index) {
  throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void RaiseNoCompareFunction() {
  throw EListError(QStringLiteral("Функция сравнения не назначена"));
}

namespace {

TSortPlace SearchSorted(int count, const std::function<int(int)> &compareAt) {
  int lo = 0;
  int hi = count - 1;
  int order = compareAt(lo);
  if (order < 0) return {lo, TSortOutcome::InsertBefore};
  if (order == 0) return {lo, TSortOutcome::Found};
  order = compareAt(hi);
  if (order > 0) return {hi, TSortOutcome::AppendAfter};
  if (order == 0) return {hi, TSortOutcome::Found};
  // The probe lies after lo and before hi throughout, so hi is the insertion place at the end. For
  // 25 in 10, 20, 30, 40, lo moves to 1, hi to 2, and the result is "before 2".
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    order = compareAt(mid);
    if (order == 0) return {mid, TSortOutcome::Found};
    if (order < 0) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return {hi, TSortOutcome::InsertBefore};
}

}  // namespace

TSortPlace SortSearch(int count, const std::function<int(int)> &compareAt) {
  // SearchSorted compares item 0 at once, so an empty list must end here.
  if (count == 0) return {0, TSortOutcome::AppendAfter};
  // The compare function is the owner's: when it raises, the search found nothing.
  return GuardedValue("SortSearch", TSortPlace{-1, TSortOutcome::Found},
                      [&] { return SearchSorted(count, compareAt); });
}
