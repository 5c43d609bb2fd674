// TCatSearchResults: what one search of the catalog search panel found and how it is
// laid out, kept apart from the panel's widgets: an empty text finds nothing (and asks
// no one), and the found elements are shown the way every catalog tree shows a list:
// each under its nearest found ancestor, siblings in the catalogs' tree order.
#pragma once

#include "catalogs/UnitElementList.h"

#include <QString>

#include <functional>

class TBaseCatContainer;
class TBaseCatView;
class TTreeRowObjects;

class TCatSearchResults {
 public:
  // What the view finds for a text (its SearchElements).
  using TSearch = std::function<void(const QString &text, TElementList &list)>;

  static bool CanSearch(const QString &text) { return !text.isEmpty(); }

  // Forgets the last results and runs the search for a non-empty text.
  void Search(const QString &text, const TSearch &search);
  void Clear() { results_.Clear(); }
  const TElementList &Results() const { return results_; }

  // The results as rows of a catalog tree: regions before organisations before the
  // rest, then by priority and caption. Without a container there are no rows.
  void Layout(TBaseCatContainer *container, TBaseCatView *view, TTreeRowObjects &rows) const;

 private:
  TElementList results_;
};
