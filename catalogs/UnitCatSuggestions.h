// TCatSuggestions: what a catalog edit offers while the user types. It keeps the view's
// elements sorted by caption, finds the captions that match a typed text (trying the
// other keyboard layout when nothing matches) and the element a typed text names.
#pragma once

#include "catalogs/UnitElementList.h"

#include <QString>

#include <functional>
#include <vector>

struct TCatSuggestion {
  QString Caption;
  TBaseElement *Element = nullptr;
};
using TCatSuggestionList = std::vector<TCatSuggestion>;

// The walk stops once the list holds more than this many suggestions.
inline constexpr int kSuggestionLimit = 100;

class TCatSuggestions {
 public:
  using TCanSelect = std::function<bool(TBaseElement *element)>;

  // A copy of the list, sorted by caption (case-insensitive, in the locale's order).
  void SetElements(const TElementList &list);
  const TElementList &Elements() const { return elements_; }

  // One typed character matches captions beginning with it, more match anywhere.
  TCatSuggestionList Fill(const QString &typed, const TCanSelect &canSelect) const;
  // The first element whose caption or name equals the text, ignoring case; none else.
  TBaseElement *FindTyped(const QString &text) const;

 private:
  bool FillWith(const QString &text, const TCanSelect &canSelect, TCatSuggestionList &out) const;

  TElementList elements_;
  std::vector<QString> captions_;  // lower-cased, parallel to elements_
};
