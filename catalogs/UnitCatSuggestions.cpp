/*
 * Matches typed text against a prepared copy of the view's elements. SetElements stores them
 * sorted, next to their lower-cased captions, and Fill and FindTyped only read that copy. A
 * changed element list therefore has to be passed to SetElements again before it has any effect
 * here.
 */
#include "catalogs/UnitCatSuggestions.h"

#include "catalogs/UnitCatalogElement.h"
#include "core/base/UnitStrUtils.h"

#include <algorithm>

void TCatSuggestions::SetElements(const TElementList &list) {
  struct Entry {
    TBaseElement *Element;
    QString Lower;
  };
  std::vector<Entry> entries;
  entries.reserve(std::size_t(list.Count()));
  for (int i = 0; i < list.Count(); ++i)
    if (TBaseElement *element = list.GetItem(i))
      entries.push_back({element, element->GetCaption().toLower()});
  // The stable sort leaves elements with equal captions in the order of the given list.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
    return QString::localeAwareCompare(a.Lower, b.Lower) < 0;
  });
  elements_.Clear();
  captions_.clear();
  // Both containers are filled in step because FillWith pairs them by index.
  for (Entry &entry : entries) {
    elements_.Add(entry.Element);
    captions_.push_back(std::move(entry.Lower));
  }
}

bool TCatSuggestions::FillWith(const QString &text, const TCanSelect &canSelect,
                               TCatSuggestionList &out) const {
  const bool prefix = text.size() == 1;
  for (int i = 0; i < elements_.Count(); ++i) {
    TBaseElement *element = elements_.GetItem(i);
    if (canSelect && !canSelect(element)) continue;
    const QString &caption = captions_[std::size_t(i)];
    if (prefix ? caption.startsWith(text) : caption.contains(text))
      out.push_back({element->GetCaption(), element});
    if (int(out.size()) > kSuggestionLimit) break;
  }
  return !out.empty();
}

TCatSuggestionList TCatSuggestions::Fill(const QString &typed, const TCanSelect &canSelect) const {
  TCatSuggestionList out;
  const QString text = typed.trimmed().toLower();
  // Every caption contains the empty text, so blank input would otherwise offer every selectable
  // element up to the limit.
  if (text.isEmpty()) return out;
  if (FillWith(text, canSelect, out)) return out;
  QString swapped;
  // Reached only while out is still empty, so matches of the two layouts do not mix.
  if (SwapKeyboardLayout(text, swapped, false) && swapped != text)
    FillWith(swapped.toLower(), canSelect, out);
  return out;
}

TBaseElement *TCatSuggestions::FindTyped(const QString &text) const {
  // An empty text would otherwise match an element whose name or caption is empty.
  if (text.isEmpty()) return nullptr;
  for (int i = 0; i < elements_.Count(); ++i) {
    TBaseElement *element = elements_.GetItem(i);
    if (element->GetCaption().compare(text, Qt::CaseInsensitive) == 0 ||
        element->Name().compare(text, Qt::CaseInsensitive) == 0)
      return element;
  }
  return nullptr;
}
