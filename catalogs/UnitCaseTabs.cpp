/*
 * Switches a picker view between tabs. ActivateTab records the index and ApplyActiveTab then
 * pushes that tab's sets, picture and element into the view in use, which is the tab's own view if
 * it has one and the shared one otherwise. SelectElementTab works from the other end: it finds the
 * tab for an element, remembers the element there and may activate the tab.
 */
#include "catalogs/UnitCaseTabs.h"

#include "catalogs/UnitBaseCatView.h"
#include "catalogs/UnitCatalogElement.h"
#include "core/UnitErrorGuard.h"

TCaseTabs::TCaseTabs(TBaseCatView *view) : view_(view) {}

// The hook captures this object, and the view can outlive it.
TCaseTabs::~TCaseTabs() {
  if (view_) view_->OnCorrectSelectedElement = nullptr;
}

TCaseTab *TCaseTabs::AddTab(const QString &caption) {
  tabs_.push_back(std::make_unique<TCaseTab>(this, caption));
  return tabs_.back().get();
}

TCaseTab *TCaseTabs::GetTab(int index) const {
  return index >= 0 && index < Count() ? tabs_[std::size_t(index)].get() : nullptr;
}

TBaseCatView *TCaseTabs::ViewInUse() const {
  const TCaseTab *tab = ActiveTab();
  return tab && tab->View ? tab->View.data() : view_.data();
}

// A call made from within the switch, by the view or by OnTabChanged, is ignored through
// switching_. So are the current index and one out of range.
void TCaseTabs::ActivateTab(int index) {
  if (switching_ || index == activeIndex_ || !GetTab(index)) return;
  switching_ = true;
  TScopeExit done([this] { switching_ = false; });
  activeIndex_ = index;
  ApplyActiveTab();
}

void TCaseTabs::ApplyActiveTab() {
  // A failing step ends the switch; the owner still hears of it.
  GuardBoundary("TCaseTabs.ApplyActiveTab", [&] {
    TCaseTab *tab = ActiveTab();
    TBaseCatView *view = ViewInUse();
    // Leaves only the lambda, so OnTabChanged still runs when there is nothing to apply.
    if (!view_ || !tab || !view) return;
    // The sets go in before the buttons are rebuilt and the view refreshed; the element is
    // selected last, against the new content.
    view->AssignCatalogSets(tab->Catalogs, tab->EnabledCatalogs, tab->SwitchableCatalogs);
    view->SetOwnImageIndex(tab->ImageIndex);
    view->RebuildCatalogButtons();
    view->DoRefresh();
    view->SelectElement(tab->SelectedElement);
  });
  if (OnTabChanged) OnTabChanged(this);
}

void TCaseTabs::SetView(TBaseCatView *view) {
  if (view == view_) return;
  if (view_) view_->OnCorrectSelectedElement = nullptr;
  view_ = view;
  if (view)
    view->OnCorrectSelectedElement = [this](QObject *, TBaseElement *&element) {
      // A tab with no chosen element sets the element to null; with no active tab it is left
      // unchanged.
      if (const TCaseTab *tab = ActiveTab()) element = tab->SelectedElement;
    };
  ApplyActiveTab();
}

// The owner is asked first and can take over by setting handled. Otherwise the first tab holding
// the element's catalog wins, whether or not it is Visible.
void TCaseTabs::SelectElementTab(TBaseElement *element, bool activate) {
  bool handled = false;
  if (OnSelectElement) OnSelectElement(this, element, handled, activate);
  if (handled || !element) return;
  TCatalogID member;
  if (!FindCatalogID(element->GetCatalogID(), member)) return;
  for (int i = 0; i < Count(); ++i) {
    TCaseTab *tab = GetTab(i);
    if (!tab->Catalogs.Contains(member)) continue;
    // Stored before ActivateTab, which selects whatever the tab remembers.
    tab->SelectedElement = element;
    if (tab->View) tab->View->SelectElement(element);
    if (activate) {
      // Does nothing if this tab is already active, so the button press and selection below are
      // still needed.
      ActivateTab(i);
      if (TBaseCatView *view = ViewInUse()) {
        // Pressing a button refreshes the view by itself.
        view->PressCatalogButton(member);
        view->SelectElement(element);
      }
    }
    return;
  }
}

TCaseTab *TCaseTabs::FindTabOfCatalog(std::int32_t catalogID) const {
  for (const auto &tab : tabs_)
    if (tab->Visible && IsCatalogInSet(tab->Catalogs, catalogID)) return tab.get();
  return nullptr;
}
