/*
 * Keeps a list of explicitly checked elements and derives from it what a bound pick list displays.
 * BindTree caches the elements of the list's rows and installs two callbacks: one supplies a row's
 * state from GetCheckState, the other passes a click to RowChecked. Clicks and bulk checks both
 * end in SetChecked, which alters the list, repaints the tree and records a change. BeginUpdate
 * and EndUpdate must pair up, since OnChange waits for the outermost batch to close.
 */
#include "catalogs/UnitCheckElements.h"

#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitPopupTreeView.h"
#include "catalogs/UnitTreeElementObject.h"
#include "core/UnitErrorGuard.h"

#include <unordered_set>

TCheckElements::TCheckElements(QObject *owner) : QObject(owner) {}

TCheckElements::~TCheckElements() {
  // Takes back the callbacks, which capture this and would otherwise stay in a tree that outlives
  // the object.
  BindTree(nullptr);
}

bool TCheckElements::IsChecked(const TBaseElement *element) const {
  return element && checked_.IndexOf(element) >= 0;
}

TPopupTreeView *TCheckElements::PickList() const {
  // Any other kind of tree stays in tree_ but gives null here, so none of its rows count as shown.
  return dynamic_cast<TPopupTreeView *>(tree_.data());
}

TExVSTree *TCheckElements::Tree() const {
  return tree_.data();
}

bool TCheckElements::IsShownInTree(const TBaseElement *element) const {
  // The rows do not change while the list is bound, so they are read once at binding.
  return PickList() && shown_.count(element) > 0;
}

Qt::CheckState TCheckElements::GetCheckState(const TBaseElement *element) const {
  if (!element) return Qt::Unchecked;
  if (IsChecked(element)) return Qt::Checked;
  // Links may run in a circle in a damaged directory: each element is asked once.
  std::unordered_set<const TBaseElement *> seen;
  std::function<Qt::CheckState(const TBaseElement *)> state = [&](const TBaseElement *of) {
    if (IsChecked(of)) return Qt::Checked;
    if (!seen.insert(of).second) return Qt::Unchecked;
    int shown = 0, checked = 0;
    for (int i = 0; i < of->ChildCount(); ++i) {
      const TBaseElement *child = of->GetChild(i);
      if (!child || !child->IsVisible() || !IsShownInTree(child)) continue;
      ++shown;
      const Qt::CheckState childState = state(child);
      if (childState == Qt::PartiallyChecked) return Qt::PartiallyChecked;
      if (childState == Qt::Checked) ++checked;
    }
    // Of three shown children, three checked give checked, two give mixed and none gives
    // unchecked. An element without shown children is unchecked, since its own mark was already
    // tested above.
    if (shown == 0 || checked == 0) return Qt::Unchecked;
    return checked == shown ? Qt::Checked : Qt::PartiallyChecked;
  };
  return state(element);
}

void TCheckElements::SetChecked(TBaseElement *element, bool state) {
  if (!element || IsChecked(element) == state) return;
  // The batch ends at scope exit, after the list change and the repaint request, so OnChange sees
  // the finished list; inside an outer batch the notice waits for that one.
  BeginUpdate();
  TScopeExit batch([this] { EndUpdate(); });
  if (state)
    checked_.Add(element);
  else
    checked_.Remove(element);
  Changed();
  RepaintTree();
}

void TCheckElements::GetCheckedElements(TElementList &list, int mode) const {
  list = checked_;
  // Runs backwards because Delete shifts the items behind i. The parent test reads checked_, not
  // the shrinking list, so with A over B over C, all checked and visible, only A remains in that
  // mode.
  for (int i = list.Count() - 1; i >= 0; --i) {
    const TBaseElement *element = list.GetItem(i);
    // Invisible elements stay in the result in every mode.
    if (!element->IsVisible()) continue;
    const bool drop =
        (mode == kCheckedOfFilterCatalog && element->GetCatalogID() != FilterCatalogId) ||
        (mode == kCheckedWithoutCheckedParent && IsChecked(element->GetTreeParent()));
    if (drop) list.Delete(i);
  }
}

void TCheckElements::CheckWithDescendants(
    TBaseElement *element, const std::function<bool(const TBaseElement *)> &accepts) {
  if (!element || IsChecked(element) || (accepts && !accepts(element))) return;
  BeginUpdate();
  TScopeExit batch([this] { EndUpdate(); });
  std::unordered_set<const TBaseElement *> seen;
  std::function<void(TBaseElement *)> check = [&](TBaseElement *of) {
    if (!seen.insert(of).second) return;
    for (int i = 0; i < of->ChildCount(); ++i) {
      TBaseElement *child = of->GetChild(i);
      // A child already checked is passed over and its subtree is not entered from here, so
      // unchecked elements below it are not added through it.
      if (child && child->IsVisible() && (!accepts || accepts(child)) && !IsChecked(child))
        check(child);
    }
    SetChecked(of, true);
  };
  check(element);
}

QString TCheckElements::CaptionText(const QString &emptyCaption) const {
  TElementList shown;
  GetCheckedElements(shown, kCheckedWithoutCheckedParent);
  QStringList captions;
  for (int i = 0; i < shown.Count(); ++i) captions << shown.GetItem(i)->GetCaption();
  return QLatin1Char(' ') + (captions.isEmpty() ? emptyCaption : captions.join(QStringLiteral("; ")));
}

bool TCheckElements::HasShownChildren(const TBaseElement *element) const {
  for (int i = 0; i < element->ChildCount(); ++i)
    if (const TBaseElement *child = element->GetChild(i);
        child && child->IsVisible() && IsShownInTree(child))
      return true;
  return false;
}

void TCheckElements::UncheckShownDescendants(const TBaseElement *element) {
  std::unordered_set<const TBaseElement *> seen;
  std::function<void(const TBaseElement *)> walk = [&](const TBaseElement *of) {
    if (!seen.insert(of).second) return;
    for (int i = 0; i < of->ChildCount(); ++i) {
      TBaseElement *child = of->GetChild(i);
      if (!child || !child->IsVisible() || !IsShownInTree(child)) continue;
      // SetChecked ignores an element that is not checked, and the walk still goes below it to
      // reach deeper checked rows.
      SetChecked(child, false);
      walk(child);
    }
  };
  walk(element);
}

void TCheckElements::RowChecked(TTreeElementObject *row) {
  if (!row || !row->Element) return;
  TBaseElement *element = row->Element;
  // A box showing checked (or mixed) turns unchecked; one showing unchecked turns checked.
  const bool state = GetCheckState(element) != Qt::Checked;
  BeginUpdate();
  TScopeExit batch([this] { EndUpdate(); });
  // In this case checked_ does not hold the element, so SetChecked would return at once and the
  // box would stay checked.
  if (!state && !IsChecked(element) && HasShownChildren(element)) {
    // Shown as checked only through its children: unchecking it means unchecking them.
    UncheckShownDescendants(element);
    return;
  }
  SetChecked(element, state);
}

void TCheckElements::RepaintTree() const {
  if (tree_) tree_->viewport()->update();
}

void TCheckElements::BindTree(TExVSTree *tree) {
  if (TPopupTreeView *old = PickList()) {
    old->OnGetCheckState = nullptr;
    old->OnCheckClicked = nullptr;
    old->viewport()->update();
  }
  tree_ = tree;
  shown_.clear();
  TPopupTreeView *list = PickList();
  if (!list) return;
  TTreeRowObjects &rows = list->RowObjects();
  for (int i = 0; i < rows.Count(); ++i) shown_.insert(rows.GetItem(i)->Element);
  // DisabledElements is read only here, so it must be filled before binding; a later entry has no
  // effect until the next BindTree.
  for (int i = 0; i < rows.Count(); ++i)
    if (auto *row = dynamic_cast<TTreeElementObjectEx *>(rows.GetItem(i));
        row && disabled_.IndexOf(row->Element) >= 0)
      row->Enabled = false;
  list->OnGetCheckState = [this](const TTreeElementObject *row, Qt::CheckState &state) {
    // A row without an element and a command row return false and leave state untouched.
    if (!row || !row->Element || dynamic_cast<const TCommandElement *>(row->Element)) return false;
    state = GetCheckState(row->Element);
    return true;
  };
  list->OnCheckClicked = [this](TTreeElementObject *row) { RowChecked(row); };
  list->viewport()->update();
}

void TCheckElements::Changed() {
  if (updateDepth_ > 0) {
    ++pendingChanges_;
    return;
  }
  if (OnChange) OnChange(this);
}

void TCheckElements::EndUpdate() {
  if (updateDepth_ > 0) --updateDepth_;
  if (updateDepth_ > 0 || pendingChanges_ == 0) return;
  // Cleared before the call: a handler may open and close a batch of its own, and a count left
  // standing would fire OnChange again from inside it.
  pendingChanges_ = 0;
  if (OnChange) OnChange(this);
}
