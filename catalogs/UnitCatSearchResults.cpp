#include "catalogs/UnitCatSearchResults.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitTreeElementObject.h"

void TCatSearchResults::Search(const QString &text, const TSearch &search) {
  results_.Clear();
  // An emptied text finds nothing: a view's own list correction must not fill it.
  if (!CanSearch(text) || !search) return;
  search(text, results_);
}

void TCatSearchResults::Layout(TBaseCatContainer *container, TBaseCatView *view,
                               TTreeRowObjects &rows) const {
  rows.Clear();
  if (!container) return;
  container->AddElementsToTree(view, rows, results_, nullptr);
  rows.Sort([container](const TTreeElementObject *a, const TTreeElementObject *b) {
    return container->CompareCatalogRows(a, b);
  });
}
