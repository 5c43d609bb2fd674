// TTarskMultiFilter: the products filter of a grain-market view. Beyond the element
// filter it has two tabs: "Список товаров", the chosen list, and "Свойства товаров", a
// grid of the properties the chosen products have in common, whose checked rows are
// conditions on the requests' property values. It keeps the grid's data, writes it into
// its saved state after the element filter's keys, and takes a request dropped on the
// grid as a model for the conditions.
//
// Modes: property (tab 0: grid shown, list hidden) <--tab, SetGroupMode--> group (tab 1)
#pragma once

#include "catalogs/UnitMultiFilter.h"
#include "terminal/UnitTarskPropertyConditions.h"

#include <QPointer>

#include <memory>

class QTabBar;
class TCommandElement;
class TFramePropertyConditions;
class TTarskFilters;
class TTarskRequest;

namespace UnitKeyValue {
class TKeyList;
}

inline constexpr char kTarskPropertiesTab[] = "Свойства товаров";
inline constexpr char kTarskProductsTab[] = "Список товаров";
inline constexpr int kTarskFilterMinWidth = 180;
inline constexpr int kTarskFilterMaxWidth = 450;

class TTarskMultiFilter : public TMultiFilter {
 public:
  // The definitions of a product's properties; none for a product without any.
  using TProductKeys = std::function<const UnitKeyValue::TKeyList *(const TBaseElement *product)>;
  // The request a drag over the grid carries; none when it carries none.
  using TRequestOfDrag = std::function<TTarskRequest *(const TFilterDrag &drag)>;

  TTarskMultiFilter(const QString &filterName, QObject *terminal, QWidget *hostPanel,
                    QWidget *toolBarControl);
  ~TTarskMultiFilter() override;

  TFramePropertyConditions *Grid() const { return grid_.data(); }
  // The first row of the panel's pick list: it opens the property grid.
  TCommandElement *PropertiesElement() const { return propertiesElement_.get(); }
  QTabBar *Tabs() const { return tabs_.data(); }
  TTarskPropertyConditions &Conditions() { return conditions_; }
  const TTarskPropertyConditions &Conditions() const { return conditions_; }
  // The property conditions of the grid, applied only in property mode.
  void AddPropertyRules(TTarskFilters &filters) const;

  // A request dropped on the grid: its product chosen, its values the conditions (into
  // the maxima when toMax), the filter on.
  void DropRequest(const TTarskRequest &request, bool toMax);

  // Set by the terminal: where the products' definitions and the drop lists come from.
  TProductKeys ProductKeys;
  TTarskPropertyConditions::TFindDropList FindDropList;
  TRequestOfDrag RequestOfDrag;
  // The trader dragged the frame's divider to a new width (180 to 450 pixels); the
  // terminal keeps it in its options.
  std::function<void(int width)> OnWidthChanged;

  void ElementSelected(QObject *view, QObject *source, TBaseElement *element) override;
  void SetGroupMode(bool value) override;
  void LoadStateValue(const QString &key, const QString &value) override;
  void SaveState(QString &text) const override;
  void DoDragOver(QWidget *sender, const TFilterDrag &drag, bool &accept) override;
  void DoDragDrop(QWidget *sender, const TFilterDrag &drag) override;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void FillGrid(TBaseElement *element);
  void GridChanged();

  std::unique_ptr<TCommandElement> propertiesElement_;
  QPointer<QTabBar> tabs_;
  QPointer<TFramePropertyConditions> grid_;
  TTarskPropertyConditions conditions_;
  TBaseElement *lastElement_ = nullptr;  // the catalog's
  bool tabsBusy_ = false;  // the filter itself moves the tab
};
