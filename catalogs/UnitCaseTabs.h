// TCaseTabs and TCaseTab: the favourites tabs through which one picker view switches
// between catalog sets. Each tab keeps its catalog sets, picture and the element last
// chosen on it; activating a tab puts them into the view. The tabs own no widget.
#pragma once

#include "catalogs/UnitCatalogID.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TBaseCatView;
class TBaseElement;
class TCaseTabs;

class TCaseTab {
 public:
  TCaseTab(TCaseTabs *tabs, const QString &caption) : Tabs(tabs), Caption(caption) {}

  TCaseTabs *Tabs;
  TCatalogIDSet Catalogs;
  TCatalogIDSet EnabledCatalogs;
  TCatalogIDSet SwitchableCatalogs;
  int ImageIndex = -1;
  TBaseElement *SelectedElement = nullptr;
  QString Caption;
  QString KeyName = QStringLiteral("NONAME");
  QPointer<TBaseCatView> View;  // none: the tab set's view
  bool Visible = true;
  std::int32_t MainCatalogId = 0;  // the owner's; the tabs do not read it
};

class TCaseTabs {
 public:
  using TNotifyEvent = std::function<void(TCaseTabs *sender)>;
  using TSelectElementEvent =
      std::function<void(TCaseTabs *sender, TBaseElement *element, bool &handled, bool activate)>;

  explicit TCaseTabs(TBaseCatView *view = nullptr);
  ~TCaseTabs();
  TCaseTabs(const TCaseTabs &) = delete;
  TCaseTabs &operator=(const TCaseTabs &) = delete;

  TBaseCatView *View() const { return view_.data(); }
  void SetView(TBaseCatView *view);
  TCaseTab *AddTab(const QString &caption);
  TCaseTab *GetTab(int index) const;
  int Count() const { return int(tabs_.size()); }
  int ActiveIndex() const { return activeIndex_; }
  TCaseTab *ActiveTab() const { return GetTab(activeIndex_); }
  bool Switching() const { return switching_; }

  void ActivateTab(int index);
  void ApplyActiveTab();
  void SelectElementTab(TBaseElement *element, bool activate);
  TCaseTab *FindTabOfCatalog(std::int32_t catalogID) const;

  TNotifyEvent OnTabChanged;
  TSelectElementEvent OnSelectElement;

 private:
  TBaseCatView *ViewInUse() const;

  QPointer<TBaseCatView> view_;
  std::vector<std::unique_ptr<TCaseTab>> tabs_;
  int activeIndex_ = -1;
  bool switching_ = false;
};
