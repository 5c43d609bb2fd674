// TTarskFilters: what the filters of one grain-market request view let through, as plain
// values: the search text, the chosen organisations, products, bases and regions, the
// product property conditions, the age cut-off and the price limits of the two areas.
// The view's filter controls fill it (terminal/widgets); the terminal and the views only
// ask Accepts or Apply, so the rules can be tested and timed without a window.
//
// A set is made for one pass over a list, on the GUI thread: it remembers answers about
// the catalog's elements and the terminal's tags strings as it goes, which hold only
// while the directory does not change.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringMatcher>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TBaseElement;
class TBaseRequest;
class TElementList;
class TTarskRequest;

namespace UnitKeyValue {
struct TKeyObj;
}

// The names of the view's filters: the keys of a view's saved state.
inline constexpr char kTarskFilterSearch[] = "Search";
inline constexpr char kTarskFilterBasis[] = "Basis";
inline constexpr char kTarskFilterEmitent[] = "Emitent";
inline constexpr char kTarskFilterUser[] = "User";
inline constexpr char kTarskFilterRegion[] = "Region";
inline constexpr char kTarskFilterDateFrom[] = "DateFrom";
inline constexpr char kTarskFilterBuyGroup[] = "BuyGroup";
inline constexpr char kTarskFilterBuySpinProfit[] = "BuySpinProfit";
inline constexpr char kTarskFilterBuySpinCost[] = "BuySpinCost";
inline constexpr char kTarskFilterSaleGroup[] = "SaleGroup";
inline constexpr char kTarskFilterSaleSpinProfit[] = "SaleSpinProfit";
inline constexpr char kTarskFilterSaleSpinCost[] = "SaleSpinCost";

// The tags of the element filters: what a chosen element is compared with.
inline constexpr int kTarskTagUsers = 1;     // the author or his organisation
inline constexpr int kTarskTagProducts = 2;  // the product
inline constexpr int kTarskTagBases = 3;     // the tags (bases)
inline constexpr int kTarskTagRegions = 9;   // the region or the region of origin
// The tag of a view filter by its name; 0 for a filter that is no element filter.
int TarskFilterTag(const QString &filterName);

// The price kinds of the spin filters (and of the terminal's GetFilterValue).
inline constexpr int kTarskPriceCurrency = 2;
inline constexpr int kTarskPriceRouble = 5;

// The areas of a buy/sale view.
inline constexpr int kTarskAreaBuy = 0;
inline constexpr int kTarskAreaSale = 1;

// The items of the age filter; "Сегодня" stands for the time since local midnight.
QStringList TarskAgeItems();
inline constexpr int kTarskAgeToday = 12;
// The hours of the age filter's item; 0 for an index outside the list.
int TarskAgeHours(int itemIndex);
// UTC seconds before which requests are too old: local midnight of now's day for
// "Сегодня" (12), else now minus the hours.
std::int64_t TarskAgeCutOff(int hours, std::int64_t nowUtc);

// One checked property of the products filter.
struct TTarskPropertyCondition {
  enum class TKind : std::uint8_t { Interval, Text, DropList };
  const UnitKeyValue::TKeyObj *Key = nullptr;  // the products catalog's definition
  TKind Kind = TKind::Text;
  std::optional<double> Min, Max;  // interval
  QString Text;                    // text: trimmed, not empty
  std::vector<QString> Options;    // drop list: the keys of the checked options
};

class TTarskFilters {
 public:
  TTarskFilters();
  ~TTarskFilters();
  TTarskFilters(TTarskFilters &&) noexcept;
  TTarskFilters &operator=(TTarskFilters &&) noexcept;

  // An empty text searches nothing; the comparison ignores case.
  void SetSearch(const QString &text);
  // An element filter of that tag restricted to the chosen elements (an empty list lets
  // nothing through, as the chosen list of an active filter never is empty).
  void SetElements(int tag, const TElementList &chosen);
  void AddProperty(TTarskPropertyCondition condition);
  // Requests entered before the UTC seconds are too old.
  void SetAgeCutOff(std::int64_t utcSeconds);
  // A limit of the area's requests: a buy request cheaper than the value, or a sale request
  // dearer, does not pass. The kind is kTarskPriceCurrency or kTarskPriceRouble.
  void AddPriceLimit(int area, int kind, double value);

  bool Empty() const;
  bool Accepts(const TTarskRequest &request) const;
  // Drops the requests that do not pass, keeping the order of the others; requests of
  // other kinds do not pass.
  void Apply(std::vector<TBaseRequest *> &requests) const;

  // Replaces the search over the request's fields (below) by the view's own, given the
  // text; empty: the fields the grid shows by default, one at a time.
  std::function<bool(const TTarskRequest &request, const QString &text)> SearchMatches;

 private:
  struct TElementSet {
    bool Used = false;
    std::unordered_set<const TBaseElement *> Elements;
    bool Holds(const TBaseElement *element) const {
      return element && Elements.count(element) > 0;
    }
  };
  struct TPriceLimit {
    int Area;
    int Kind;
    double Value;
  };

  bool PassesBases(const TTarskRequest &request) const;
  bool FieldsMatch(const TTarskRequest &request) const;
  bool ElementMatches(const TBaseElement *element, const QString &name) const;
  static bool PassesProperty(const TTarskPropertyCondition &condition,
                             const TTarskRequest &request);

  QString search_;
  QStringMatcher matcher_;  // of search_, ignoring case
  bool searchNumbers_ = false;  // the text could be part of a request's number
  // Whether the caption of a catalog element holds the search text: thousands of requests
  // share a few hundred authors, products and regions.
  mutable std::unordered_map<const TBaseElement *, bool> captionMatches_;
  TElementSet users_, products_, bases_, regions_;
  std::vector<TTarskPropertyCondition> properties_;
  std::optional<std::int64_t> ageCutOff_;
  std::vector<TPriceLimit> prices_;
  // Per tags index of the terminal: 0 not yet asked, 1 passes, 2 does not. The tags
  // strings are interned, so one answer serves every request of that string.
  mutable std::vector<std::uint8_t> basesByTags_;
};
