/*
 * Builds the filters of a request view and turns their current state into rules that narrow lists
 * of requests. InstallTarskViewFilters creates the set, gives the view its callbacks and then
 * hands the filters over. Each time the view applies a filter, its state is read into a fresh
 * TTarskFilters and applied to the list, so no rules are kept between calls. Filter names link the
 * parts: they give the tag of an element filter and the currency of a price limit.
 */
#include "terminal/widgets/UnitTarskViewFilters.h"

#include <algorithm>

#include <QBoxLayout>
#include <QCheckBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QFrame>
#include <QToolButton>
#include <QWidget>

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatPanel.h"
#include "catalogs/UnitCatTree.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitComboFilter.h"
#include "catalogs/UnitFrameMultiFilter.h"
#include "catalogs/UnitGroupOfFilters.h"
#include "catalogs/UnitSearchFilter.h"
#include "catalogs/UnitSpinFilter.h"
#include "controls/UnitDropBox.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTCheckBox.h"
#include "controls/UnitWTSpinEdit.h"
#include "core/UnitErrorGuard.h"
#include "terminal/TarskRequest.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitTarskCatalogs.h"
#include "terminal/UnitTarskContent.h"
#include "terminal/UnitTarskFilters.h"
#include "terminal/UnitTarskTerminal.h"
#include "terminal/UnitTerminalOptions.h"
#include "terminal/widgets/UnitBuySaleView.h"
#include "terminal/widgets/UnitFramePropertyConditions.h"
#include "terminal/widgets/UnitFrameViewRequests.h"
#include "terminal/widgets/UnitViewArea.h"

namespace {

// Tab is an index into the terminal's ReferenceTabs(). A negative index, or one past the last tab,
// makes MakeElementFilter fall back to the regions catalogue.
struct TElementFilterDef {
  const char *Name;
  int Tab;  // the reference tab; -1 the regions
  const char *Caption, *ListCaption, *Hint;
};

// In tool-bar order.
const TElementFilterDef kElementFilters[] = {
    {kTarskFilterBasis, 2, "Признаки", "Список признаков", "Показать заявки по признаку"},
    {kTarskFilterEmitent, 1, "Товары", "Список товаров", "Показать заявки по товару"},
    {kTarskFilterUser, 0, "Организации", "Список организаций", "Показать заявки от организации"},
    {kTarskFilterRegion, -1, "Регион", "Список регионов", "Показать заявки по региону"},
};

constexpr int kSeparatorWidth = 4;

void AddSeparator(QWidget *toolBar) {
  if (!toolBar) return;
  // An etched line, as a flat tool bar's separator shows between groups of buttons.
  auto *separator = new QFrame(toolBar);
  separator->setFrameStyle(QFrame::VLine | QFrame::Sunken);
  separator->setFixedWidth(kSeparatorWidth);
  PlaceFilterControl(toolBar, separator);
}

// The age box shows its longest period whole: the drop button's room, the text panel's
// frame and a little air beside the text.
void FitBoxToTexts(TDropDownBox &box) {
  // Each text is measured with a leading space, and the empty text counts too. The minimum width
  // is only ever raised: a widest text of 70 pixels asks for 20 + 70 + 6 = 96, while a box that
  // already has a minimum of 120 keeps it.
  constexpr int kDropButtonRoom = 20;
  constexpr int kTextPadding = 6;
  const QFontMetrics metrics = box.TextPanel()->fontMetrics();
  int text = metrics.horizontalAdvance(QLatin1Char(' ') + box.EmptyText());
  for (const QString &item : box.Items())
    text = std::max(text, metrics.horizontalAdvance(QLatin1Char(' ') + item));
  box.setMinimumWidth(std::max(box.minimumWidth(), kDropButtonRoom + text + kTextPadding));
}

// Only the ending is compared, so the buy and the sale limits share one mapping. The result 0
// means the name stands for no price, and AddGroupRules then adds no limit.
int SpinKind(const QString &name) {
  if (name.endsWith(QLatin1String("SpinProfit"))) return kTarskPriceCurrency;
  if (name.endsWith(QLatin1String("SpinCost"))) return kTarskPriceRouble;
  return 0;
}

std::unique_ptr<TMultiFilter> MakeElementFilter(const TElementFilterDef &def,
                                                TBaseTerminal &terminal,
                                                TBaseCatContainer *container,
                                                const TTarskViewHosts &hosts,
                                                const TTarskProductServices &products) {
  const QString name = QString::fromUtf8(def.Name);
  std::unique_ptr<TMultiFilter> filter;
  if (TarskFilterTag(name) == kTarskTagProducts) {
    // The product services are members of the derived class, so they are wired here, before the
    // pointer is moved into the base type.
    auto tarsk = std::make_unique<TTarskMultiFilter>(name, hosts.Terminal, hosts.HostPanel,
                                                     hosts.ToolBarTop);
    tarsk->ProductKeys = products.ProductKeys;
    tarsk->FindDropList = products.FindDropList;
    tarsk->RequestOfDrag = products.RequestOfDrag;
    tarsk->OnWidthChanged = products.StoreFilterWidth;
    tarsk->Frame()->setFixedWidth(products.FilterWidth);
    filter = std::move(tarsk);
  } else {
    filter =
        std::make_unique<TMultiFilter>(name, hosts.Terminal, hosts.HostPanel, hosts.ToolBarTop);
  }
  // The regions are the starting values; a valid tab replaces all four, so the sets and the main
  // catalogue come from the same source.
  TCatalogIDSet catalogs{cidRegions}, enabled{cidRegions}, switchable;
  std::int32_t main = cidRegions;
  const std::vector<TTerminalReferenceTab> &tabs = terminal.ReferenceTabs();
  if (def.Tab >= 0 && def.Tab < int(tabs.size())) {
    const TTerminalReferenceTab &tab = tabs[size_t(def.Tab)];
    catalogs = tab.Catalogs;
    enabled = tab.EnabledCatalogs;
    switchable = tab.SwitchableCatalogs;
    main = tab.MainCatalogId;
  }
  // The panel and the frame's tree get identical sets, so that both choose from the same
  // catalogues.
  for (TBaseCatView *view : {static_cast<TBaseCatView *>(filter->Panel()),
                             static_cast<TBaseCatView *>(filter->Frame()->CatTreeFilter)}) {
    view->SetCatalogs(catalogs);
    view->SetEnabledCatalogs(enabled);
    view->SetSwitchableCatalogs(switchable);
  }
  filter->TargetCatalogID = main;
  filter->SetCaption(QString::fromUtf8(def.Caption));
  filter->Panel()->setToolTip(QString::fromUtf8(def.Hint));
  filter->Frame()->pNameFilter->setToolTip(QString::fromUtf8(def.ListCaption));
  if (def.Tab < 0) filter->SetOwnImageIndex(GetResImageIndex(QStringLiteral("CATALOG_MAIN"), 11));
  filter->SetCatalogContainer(container);
  // Following is switched on only where the tab has switchable catalogues; the regions filter,
  // whose set was never filled, does not follow.
  filter->SetFollowTreeCatalogs(!switchable.Empty());
  return filter;
}

// The two names must end in "SpinProfit" and "SpinCost" respectively, or SpinKind will not
// recognise them and their limits will be ignored.
std::unique_ptr<TGroupOfFilters> MakeGroup(const char *group, const char *profit, const char *cost,
                                           QWidget *toolBar, QWidget *button) {
  auto filters = std::make_unique<TGroupOfFilters>(QString::fromUtf8(group), toolBar, button);
  filters->AddFilter(
      std::make_unique<TSpinFilter>(QString::fromUtf8(profit), QStringLiteral("Цена($)"), toolBar));
  filters->AddFilter(
      std::make_unique<TSpinFilter>(QString::fromUtf8(cost), QStringLiteral("Цена(р)"), toolBar));
  return filters;
}

// The limit as the trader typed it: "." and "," both the decimal separator, whatever the
// desktop's locale.
double SpinValue(const TSpinFilter &spin) {
  double value = 0;
  // Typed text wins over the control's own value: "12,5" and "12.5" both give 12.5. Without an
  // editor, or with text that does not parse, such as an emptied box, the control's value is used.
  if (spin.Edit() && TryStrToFloatLoose(spin.Edit()->text().trimmed(), value)) return value;
  return spin.GetValue();
}

}  // namespace

// The returned functions hold plain pointers to the terminal and its options, and the lists they
// return belong to catalogue elements. The terminal must therefore outlive each filter these
// services are copied into.
TTarskProductServices TarskProductServices(const TTarskTerminal &terminal) {
  TTarskProductServices services;
  services.ProductKeys = [](const TBaseElement *product) -> const UnitKeyValue::TKeyList * {
    const auto *element = dynamic_cast<const TTarskProductElement *>(product);
    return element ? &element->Properties() : nullptr;
  };
  const TTarskTerminal *owner = &terminal;
  services.FindDropList = [owner](const QString &name) -> const UnitKeyValue::TKeyList * {
    const TTarskDropListElement *list =
        TTarskTerminal::FindDropList(owner->DropListCatalog(), name);
    return list ? &list->Options() : nullptr;
  };
  // With options of another type the width keeps its default and StoreFilterWidth stays empty; the
  // products filter tests for that before calling it. The widths that arrive here are already
  // limited to 180 to 450.
  if (auto *options = dynamic_cast<TTarskTerminalOptions *>(&terminal.Options())) {
    services.FilterWidth = options->ToolFilterWidth;
    services.StoreFilterWidth = [options](int width) { options->ToolFilterWidth = width; };
  }
  return services;
}

// These members are defaulted here, where the included headers make the filter types complete,
// because destroying an object through unique_ptr needs its full type.
TTarskViewFilters::TTarskViewFilters() = default;
TTarskViewFilters::~TTarskViewFilters() = default;
TTarskViewFilters::TTarskViewFilters(TTarskViewFilters &&) noexcept = default;
TTarskViewFilters &TTarskViewFilters::operator=(TTarskViewFilters &&) noexcept = default;

// The order of creation is the order along the top bar: search, the four element filters, then the
// age box. The price groups go to the buy and sale bars instead. The caller owns everything in the
// result.
TTarskViewFilters CreateTarskViewFilters(TBaseTerminal &terminal, TBaseCatContainer *container,
                                         const TTarskViewHosts &hosts,
                                         const TTarskProductServices &products) {
  TTarskViewFilters view;
  view.Filters.push_back(
      CreateSearchFilter(QString::fromUtf8(kTarskFilterSearch), hosts.ToolBarTop));
  for (const TElementFilterDef &def : kElementFilters) {
    AddSeparator(hosts.ToolBarTop);
    view.Filters.push_back(MakeElementFilter(def, terminal, container, hosts, products));
  }
  AddSeparator(hosts.ToolBarTop);
  auto age =
      std::make_unique<TComboFilter>(QString::fromUtf8(kTarskFilterDateFrom), hosts.ToolBarTop);
  age->Box()->Items() = TarskAgeItems();
  age->Box()->SetItemIndex(-1);
  age->Box()->SetEmptyText(QStringLiteral("Время"));
  age->Box()->setToolTip(QStringLiteral("Показать заявки за..."));
  // This must come after the items and the empty text are set, since both are measured.
  FitBoxToTexts(*age->Box());
  view.Filters.push_back(std::move(age));
  view.BuyGroup = MakeGroup(kTarskFilterBuyGroup, kTarskFilterBuySpinProfit,
                            kTarskFilterBuySpinCost, hosts.BuyToolBar, hosts.BuyGroupButton);
  view.SaleGroup = MakeGroup(kTarskFilterSaleGroup, kTarskFilterSaleSpinProfit,
                             kTarskFilterSaleSpinCost, hosts.SaleToolBar, hosts.SaleGroupButton);
  return view;
}

// An inactive filter adds nothing, which leaves the requests unrestricted by it. The products
// filter is also a TMultiFilter, so it takes the element branch and then adds its property
// conditions on top.
void AddFilterRules(TTarskFilters &filters, const TBaseFilter &filter, std::int64_t nowUtc) {
  if (!filter.IsActive()) return;
  if (const auto *search = dynamic_cast<const TSearchFilter *>(&filter)) {
    filters.SetSearch(search->Text());
  } else if (const auto *element = dynamic_cast<const TMultiFilter *>(&filter)) {
    const int tag = TarskFilterTag(filter.FilterName());
    // A tag of 0 means the name belongs to no known element filter, so there is nothing its
    // elements could be matched against.
    if (tag == 0) return;
    filters.SetElements(tag, element->Elements());
    if (const auto *products = dynamic_cast<const TTarskMultiFilter *>(&filter))
      products->AddPropertyRules(filters);
  } else if (const auto *age = dynamic_cast<const TComboFilter *>(&filter)) {
    if (filter.FilterName() != QLatin1String(kTarskFilterDateFrom) || !age->Box()) return;
    // The cut-off is worked out from nowUtc on each call, so the age limit moves along with the
    // clock. An item without a positive number of hours sets no limit.
    if (const int hours = TarskAgeHours(age->Box()->ItemIndex()); hours > 0)
      filters.SetAgeCutOff(TarskAgeCutOff(hours, nowUtc));
  }
}

// A limit counts only when both the group and the limit itself are active. The area goes into each
// rule, so buy and sale limits can share one TTarskFilters without being mixed up.
void AddGroupRules(TTarskFilters &filters, int area, const TGroupOfFilters &group) {
  if (!group.IsActive()) return;
  for (int i = 0; i < group.MemberCount(); ++i) {
    const auto *spin = dynamic_cast<const TSpinFilter *>(group.GetMember(i));
    if (!spin || !spin->IsActive()) continue;
    if (const int kind = SpinKind(spin->FilterName()))
      filters.AddPriceLimit(area, kind, SpinValue(*spin));
  }
}

// Collects the whole view into one rule set, unlike TarskApplyFilter and TarskApplyGroupFilter,
// which build and apply the rules of a single filter or group.
TTarskFilters TarskFiltersOfView(const TTarskViewFilters &view, std::int64_t nowUtc) {
  TTarskFilters filters;
  for (const auto &filter : view.Filters) AddFilterRules(filters, *filter, nowUtc);
  if (view.BuyGroup) AddGroupRules(filters, kTarskAreaBuy, *view.BuyGroup);
  if (view.SaleGroup) AddGroupRules(filters, kTarskAreaSale, *view.SaleGroup);
  return filters;
}

void TarskApplyFilter(const TBaseFilter &filter, std::vector<TBaseRequest *> &requests,
                      std::int64_t nowUtc) {
  TTarskFilters filters;
  AddFilterRules(filters, filter, nowUtc);
  filters.Apply(requests);
}

void TarskApplyGroupFilter(int area, const TGroupOfFilters &group,
                           std::vector<TBaseRequest *> &requests) {
  TTarskFilters filters;
  AddGroupRules(filters, area, group);
  filters.Apply(requests);
}

// Takes the request's two prices over as the limits of one side. A request with Price 12000 and
// CurrencyPrice 0 sets the rouble limit to 12000 and switches it on, while the dollar limit is
// blanked and switched off. The changes are bracketed by BeginUpdate and EndUpdate, and the scope
// guard ends the update on every way out.
void SetPriceFilters(const TTarskRequest &request, TGroupOfFilters &group, int area) {
  const bool buy = area == kTarskAreaBuy;
  group.BeginUpdate();
  TScopeExit end([&group] { group.EndUpdate(); });
  group.SetSwitchedOn(true);
  const auto set = [&group](const char *name, double value) {
    auto *spin = dynamic_cast<TSpinFilter *>(group.FindFilter(QString::fromUtf8(name)));
    if (!spin) return;
    if (value == 0) {
      // A limit of 0 would hide every sale that names a price in this currency.
      if (spin->Edit()) spin->Edit()->setText(QString());
      spin->SetSwitchedOn(false);
      return;
    }
    spin->SetValue(value);
    spin->SetSwitchedOn(true);
  };
  set(buy ? kTarskFilterBuySpinCost : kTarskFilterSaleSpinCost, request.Price);
  set(buy ? kTarskFilterBuySpinProfit : kTarskFilterSaleSpinProfit, request.CurrencyPrice);
}

// The callbacks are set before the filters are added, so whatever adding a filter triggers already
// finds them in place.
void InstallTarskViewFilters(TFrameViewRequests &frame, QObject *window,
                             TBaseCatContainer *container) {
  TBuySaleView &view = frame.View();
  TBaseTerminal &terminal = frame.Terminal();
  TTarskProductServices products;
  if (const auto *tarsk = dynamic_cast<const TTarskTerminal *>(&terminal))
    products = TarskProductServices(*tarsk);
  // Set outside the terminal check, so it is available for every kind of terminal. A dragged
  // request of another type casts to null, which the products filter takes as no request. The
  // lambda refers to the view, which must exist as long as the filter may call it.
  products.RequestOfDrag = [&view](const TFilterDrag &drag) {
    return dynamic_cast<TTarskRequest *>(view.RequestOfDragSource(drag.Source));
  };
  TTarskViewHosts hosts;
  hosts.Terminal = window;
  hosts.ToolBarTop = frame.ToolBarTop();
  hosts.HostPanel = frame.FilterHost();
  hosts.BuyToolBar = frame.AdditionalBuy();
  hosts.SaleToolBar = frame.AdditionalSale();
  hosts.BuyGroupButton = frame.BuyGroupButton();
  hosts.SaleGroupButton = frame.SaleGroupButton();
  TTarskViewFilters filters = CreateTarskViewFilters(terminal, container, hosts, products);
  // The filters sit at the bar's left.
  if (auto *row = qobject_cast<QBoxLayout *>(frame.ToolBarTop()->layout())) row->addStretch(1);

  // Any side other than opSale counts as buy.
  const auto areaOf = [](int side) { return side == opSale ? kTarskAreaSale : kTarskAreaBuy; };
  // The time is read at each call, not once at installation, so a window left open still filters
  // by current age.
  view.ApplyFilter = [](const TBaseFilter &filter, std::vector<TBaseRequest *> &list, int) {
    TarskApplyFilter(filter, list, QDateTime::currentSecsSinceEpoch());
  };
  view.ApplyGroupFilter = [areaOf](const TBaseFilter &filter, std::vector<TBaseRequest *> &list,
                                   int side) {
    if (const auto *group = dynamic_cast<const TGroupOfFilters *>(&filter))
      TarskApplyGroupFilter(areaOf(side), *group, list);
  };
  view.SetPriceFilters = [areaOf](const TBaseRequest &request, TViewArea &area) {
    const auto *tarsk = dynamic_cast<const TTarskRequest *>(&request);
    if (TGroupOfFilters *group = area.FilterGroup(); tarsk && group)
      SetPriceFilters(*tarsk, *group, areaOf(area.Side()));
  };
  // A request dragged onto a limit gives it its price of that kind.
  view.CanDropRequestOnFilter = [](TBaseFilter &filter, int, TBaseRequest *request) {
    return request && dynamic_cast<TSpinFilter *>(&filter) != nullptr;
  };
  // The limit's name picks the price: a dollar limit takes CurrencyPrice, any other takes Price.
  // Switching the limit on matters because AddGroupRules skips inactive ones.
  view.DropRequestOnFilter = [](TBaseFilter &filter, int, TBaseRequest *request) {
    auto *spin = dynamic_cast<TSpinFilter *>(&filter);
    const auto *tarsk = dynamic_cast<const TTarskRequest *>(request);
    if (!spin || !tarsk) return;
    const int kind = SpinKind(spin->FilterName());
    const double value = kind == kTarskPriceCurrency ? tarsk->CurrencyPrice : tarsk->Price;
    // A negative dollar price ("отр.") is no limit.
    if (value < 0) return;
    spin->SetValue(value);
    spin->SetSwitchedOn(true);
  };

  for (auto &filter : filters.Filters) {
    if (auto *search = dynamic_cast<TSearchFilter *>(filter.get())) search->Tree = frame.BuyTree();
    // The tag is read into a local first: within the AddFilter call the move might empty the
    // pointer before its name is asked for.
    const int tag = TarskFilterTag(filter->FilterName());
    view.AddFilter(std::move(filter), tag);
  }
  // A new window opens with the products' list beside the grids.
  if (auto *emitent =
          dynamic_cast<TMultiFilter *>(view.FindFilter(QString::fromUtf8(kTarskFilterEmitent))))
    if (emitent->Panel()) emitent->Panel()->SetDown(true);
  // Both groups start switched off: the rows shown stay as they are.
  view.BuyArea().SetFilterGroup(std::move(filters.BuyGroup));
  // Each group must go to the area of its own side, because SetPriceFilters looks its limits up by
  // that side's names and silently skips those it does not find.
  view.SaleArea().SetFilterGroup(std::move(filters.SaleGroup));
}
