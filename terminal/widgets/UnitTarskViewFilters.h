// The filters of a grain-market buy/sale view and what they let through. The view's
// set-up makes them on its tool bars (CreateTarskViewFilters); the terminal's
// ApplyFilter, ApplyGroupFilter and SetPriceFilters turn the live controls into the plain
// rules of TTarskFilters (AddFilterRules, AddGroupRules) or fill them from a request.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "terminal/UnitTarskPropertyConditions.h"
#include "terminal/widgets/UnitTarskMultiFilter.h"

class QObject;
class QWidget;
class TBaseCatContainer;
class TBaseFilter;
class TBaseRequest;
class TBaseTerminal;
class TGroupOfFilters;
class TTarskFilters;
class TTarskRequest;

// Where a view puts its filters; none of these is owned.
struct TTarskViewHosts {
  QObject *Terminal = nullptr;     // what the element frames' menus act for (the window)
  QWidget *ToolBarTop = nullptr;   // the general filters
  QWidget *HostPanel = nullptr;    // the side frames of the element filters
  QWidget *BuyToolBar = nullptr;   // the buy area's extra tool bar
  QWidget *SaleToolBar = nullptr;  // the sale area's
  QWidget *BuyGroupButton = nullptr;   // the switch of "BuyGroup"
  QWidget *SaleGroupButton = nullptr;  // the switch of "SaleGroup"
};

// What the products filter asks the catalogs; set by the terminal.
struct TTarskProductServices {
  TTarskMultiFilter::TProductKeys ProductKeys;
  TTarskPropertyConditions::TFindDropList FindDropList;
  TTarskMultiFilter::TRequestOfDrag RequestOfDrag;
  int FilterWidth = 300;  // the options' toolFilterwidth
  std::function<void(int width)> StoreFilterWidth;
};

class TTarskTerminal;

// The products' definitions from the product catalog's elements and the drop lists from
// the terminal's drop-list catalog, and the options' panel width.
TTarskProductServices TarskProductServices(const TTarskTerminal &terminal);

struct TTarskViewFilters {
  TTarskViewFilters();
  ~TTarskViewFilters();
  TTarskViewFilters(TTarskViewFilters &&) noexcept;
  TTarskViewFilters &operator=(TTarskViewFilters &&) noexcept;

  // "Search", "Basis", "Emitent", "User", "Region", "DateFrom", in the order they were
  // made on the tool bar.
  std::vector<std::unique_ptr<TBaseFilter>> Filters;
  std::unique_ptr<TGroupOfFilters> BuyGroup;   // "BuySpinProfit", "BuySpinCost"
  std::unique_ptr<TGroupOfFilters> SaleGroup;  // "SaleSpinProfit", "SaleSpinCost"
};

// The view's filters over the terminal's reference tabs (0 organisations, 1 products,
// 2 bases) and the regions, with the container's catalogs.
TTarskViewFilters CreateTarskViewFilters(TBaseTerminal &terminal, TBaseCatContainer *container,
                                         const TTarskViewHosts &hosts,
                                         const TTarskProductServices &products);

// The rules of one filter of the view when it is active; nothing for a filter that is not
// one of the view's. The age counts back from now (UTC seconds).
void AddFilterRules(TTarskFilters &filters, const TBaseFilter &filter, std::int64_t nowUtc);
// The price limits of the area's group when it is on (area kTarskAreaBuy or kTarskAreaSale).
void AddGroupRules(TTarskFilters &filters, int area, const TGroupOfFilters &group);
// Every filter and both groups of a view at once.
TTarskFilters TarskFiltersOfView(const TTarskViewFilters &view, std::int64_t nowUtc);
// The terminal's ApplyFilter: drops from the list the requests the filter rejects, when it
// is active, keeping the order of the others.
void TarskApplyFilter(const TBaseFilter &filter, std::vector<TBaseRequest *> &requests,
                      std::int64_t nowUtc);
// The terminal's ApplyGroupFilter: the price limits of the area's group when it is on.
void TarskApplyGroupFilter(int area, const TGroupOfFilters &group,
                           std::vector<TBaseRequest *> &requests);
// The request's prices become the area group's limits and the group goes on. A price the
// request does not give (0) switches its limit off: no limit is no reason to hide a row.
void SetPriceFilters(const TTarskRequest &request, TGroupOfFilters &group, int area);

class TFrameViewRequests;
// A request window's filters: the general ones on the frame's top bar (their side frames
// beside the grids, their menus acting for the window), each area's group of price limits
// on its additional-filters bar, switched by the header bar's toggle; the view applies
// them (ApplyFilter, ApplyGroupFilter) and matches requests with them (SetPriceFilters).
// The pickers share the container's favourites and recent elements.
void InstallTarskViewFilters(TFrameViewRequests &frame, QObject *window,
                             TBaseCatContainer *container);
