/*
 * Narrows a list of requests to those that meet all the conditions set, joined by a logical "and".
 * The setters only store values; Apply then runs Accepts on each request and drops the ones that
 * fail. The tests are const but fill two caches on the way: the search answer per catalog element
 * and the bases answer per tags index. SetSearch and SetElements clear the cache that depends on
 * their input, so a filter may be changed between two passes.
 */
#include "terminal/UnitTarskFilters.h"

#include <QDateTime>

#include <algorithm>
#include <array>

#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitElementList.h"
#include "terminal/TarskRequest.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitKeyValue.h"

namespace {

// Parallel to TarskAgeItems: the entry at an index is the value of the caption at that index, so
// both change together. Index 4 holds kTarskAgeToday (12), a marker and not a duration, so a real
// twelve-hour item could not be told from it.
constexpr std::array<int, 8> kAgeHours = {1, 2, 4, 8, kTarskAgeToday, 24, 48, 72};

bool Contains(const QString &field, const QString &text) {
  return field.contains(text, Qt::CaseInsensitive);
}

// The size test spares the search when the field is shorter than the text and cannot hold it.
bool Contains(const QStringMatcher &matcher, const QString &field) {
  return field.size() >= matcher.pattern().size() && matcher.indexIn(field) >= 0;
}

}  // namespace

int TarskFilterTag(const QString &filterName) {
  if (filterName == QLatin1String(kTarskFilterUser)) return kTarskTagUsers;
  if (filterName == QLatin1String(kTarskFilterEmitent)) return kTarskTagProducts;
  if (filterName == QLatin1String(kTarskFilterBasis)) return kTarskTagBases;
  if (filterName == QLatin1String(kTarskFilterRegion)) return kTarskTagRegions;
  return 0;
}

QStringList TarskAgeItems() {
  return {QStringLiteral("1 час"),    QStringLiteral("2 часа"),  QStringLiteral("4 часа"),
          QStringLiteral("8 часов"),  QStringLiteral("Сегодня"), QStringLiteral("1 сутки"),
          QStringLiteral("2 суток"), QStringLiteral("3 суток")};
}

// Index 1 gives 2 hours; -1 (nothing selected) or 8 gives 0.
int TarskAgeHours(int itemIndex) {
  return itemIndex >= 0 && itemIndex < int(kAgeHours.size()) ? kAgeHours[size_t(itemIndex)] : 0;
}

std::int64_t TarskAgeCutOff(int hours, std::int64_t nowUtc) {
  if (hours == kTarskAgeToday) {
    // Both in local time: the day the trader sees on his clock.
    return QDateTime::fromSecsSinceEpoch(nowUtc).date().startOfDay().toSecsSinceEpoch();
  }
  // For 2 hours the cut-off is now minus 7200 seconds. The product is taken in 64 bits, as the
  // operand is widened first.
  return nowUtc - std::int64_t(hours) * 3600;
}

// Case is ignored from the start, and SetSearch replaces only the pattern, so the setting lasts
// for the life of the object.
TTarskFilters::TTarskFilters() {
  matcher_.setCaseSensitivity(Qt::CaseInsensitive);
}
TTarskFilters::~TTarskFilters() = default;
TTarskFilters::TTarskFilters(TTarskFilters &&) noexcept = default;
TTarskFilters &TTarskFilters::operator=(TTarskFilters &&) noexcept = default;

void TTarskFilters::SetSearch(const QString &text) {
  search_ = text;
  matcher_.setPattern(text);
  // The cached answers belong to the previous text.
  captionMatches_.clear();
  // A number reads as a server letter and digits: only a text with a digit, or the
  // letter alone, can be part of one, and making the number text costs more than all the
  // other fields.
  searchNumbers_ = text.size() == 1 || std::any_of(text.begin(), text.end(),
                                                  [](QChar c) { return c.isDigit(); });
}

// Replaces the earlier choice for that tag; an unknown tag changes nothing. Elements are kept and
// compared by address, so they must outlive the filter and be the same objects the requests point
// to.
void TTarskFilters::SetElements(int tag, const TElementList &chosen) {
  TElementSet *set = tag == kTarskTagUsers      ? &users_
                     : tag == kTarskTagProducts ? &products_
                     : tag == kTarskTagBases    ? &bases_
                     : tag == kTarskTagRegions  ? &regions_
                                                : nullptr;
  if (!set) return;
  // Set even for an empty list: Used, and not the size of the set, makes the filter active.
  set->Used = true;
  set->Elements.clear();
  for (int i = 0; i < chosen.Count(); ++i)
    if (const TBaseElement *element = chosen.GetItem(i)) set->Elements.insert(element);
  // The answers kept per tags index were worked out from the old set of bases.
  if (set == &bases_) basesByTags_.clear();
}

// A condition without a definition is dropped here, so PassesProperty can look up its key without
// a test.
void TTarskFilters::AddProperty(TTarskPropertyCondition condition) {
  if (condition.Key) properties_.push_back(std::move(condition));
}

void TTarskFilters::SetAgeCutOff(std::int64_t utcSeconds) {
  ageCutOff_ = utcSeconds;
}

// Other areas and kinds are ignored. Accepts relies on this: it takes whatever is not buy as sale
// and whatever is not currency as roubles.
void TTarskFilters::AddPriceLimit(int area, int kind, double value) {
  if ((area == kTarskAreaBuy || area == kTarskAreaSale) &&
      (kind == kTarskPriceCurrency || kind == kTarskPriceRouble))
    prices_.push_back({area, kind, value});
}

bool TTarskFilters::Empty() const {
  return search_.isEmpty() && !users_.Used && !products_.Used && !bases_.Used &&
         !regions_.Used && properties_.empty() && !ageCutOff_ && prices_.empty();
}

// A request linked to a catalog element is searched by the element's caption, and the answer is
// reused for later requests with the same element. The name counts only when there is no element,
// and is not cached.
bool TTarskFilters::ElementMatches(const TBaseElement *element, const QString &name) const {
  if (!element) return Contains(matcher_, name);
  const auto [at, added] = captionMatches_.try_emplace(element, false);
  if (added) at->second = Contains(matcher_, element->GetCaption());
  return at->second;
}

// Stops at the first field that holds the text. The number is tried only when searchNumbers_
// allows it, and the property values come last because they need a loop.
bool TTarskFilters::FieldsMatch(const TTarskRequest &r) const {
  const QStringMatcher &m = matcher_;
  if (Contains(m, r.Comment) || Contains(m, r.Note)) return true;
  if (searchNumbers_ && Contains(m, r.GetNumberText())) return true;
  if (ElementMatches(r.Author, r.AuthorName)) return true;
  if (r.Author && r.Author->HasOrganization() &&
      ElementMatches(r.Author->GetOrganization(), QString()))
    return true;
  if (ElementMatches(r.Tool, r.ToolName) || ElementMatches(r.RegionElement, r.RegionName) ||
      ElementMatches(r.OriginElement, r.OriginName))
    return true;
  if (Contains(m, r.UnmatchedProperties)) return true;
  for (int i = 0; i < r.Values.Count(); ++i)
    if (Contains(m, r.Values.Items(i)->GetText())) return true;
  return false;
}

bool TTarskFilters::PassesBases(const TTarskRequest &request) const {
  const int index = request.TagsIndex();
  if (index < 0) return false;
  // Grown before the reference below is taken, since a resize may move the storage.
  if (size_t(index) >= basesByTags_.size()) basesByTags_.resize(size_t(index) + 1, 0);
  std::uint8_t &known = basesByTags_[size_t(index)];
  if (known == 0) {
    // Presumes a refusal, so that a missing tags list or one without a chosen base is remembered
    // as 2 and not looked up again.
    known = 2;
    if (const TElementList *tags = request.Owner()->GetTagElements(index))
      for (int i = 0; i < tags->Count(); ++i)
        if (bases_.Holds(tags->GetItem(i))) {
          known = 1;
          break;
        }
  }
  return known == 1;
}

bool TTarskFilters::PassesProperty(const TTarskPropertyCondition &c, const TTarskRequest &r) {
  const UnitKeyValue::TKeyValue *value = r.Values.FindByKey(c.Key);
  switch (c.Kind) {
    case TTarskPropertyCondition::TKind::Interval: {
      if (!value) return false;
      const double v = value->AsFloat();
      // Both bounds are inclusive and a missing one does not limit: with 10 and 12, the value 12
      // passes and 12.5 fails.
      return !(c.Min && v < *c.Min) && !(c.Max && v > *c.Max);
    }
    case TTarskPropertyCondition::TKind::Text:
      return c.Text.isEmpty() || (value && Contains(value->GetText(), c.Text));
    case TTarskPropertyCondition::TKind::DropList:
      // A drop-list value is its option's key; it passes when that very option is
      // checked, not when it is only the beginning of a checked key.
      if (!value) return c.Options.empty();
      return std::find(c.Options.begin(), c.Options.end(), value->AsString()) != c.Options.end();
  }
  return true;
}

bool TTarskFilters::Accepts(const TTarskRequest &r) const {
  // Cheapest tests first: most requests fall at one of them before the text search.
  if (ageCutOff_ && std::int64_t(r.Date) < *ageCutOff_) return false;
  for (const TPriceLimit &limit : prices_) {
    // A limit concerns one side only: a buy limit skips every request that is not opBuy, and a
    // sale limit skips the buys.
    if ((limit.Area == kTarskAreaBuy) != (r.Operation == opBuy)) continue;
    const double price = limit.Kind == kTarskPriceCurrency ? r.CurrencyPrice : r.Price;
    // With a limit of 100, a buy at 99 fails and one at 100 passes; a sale at 101 fails and one at
    // 100 passes.
    if (limit.Area == kTarskAreaBuy ? price < limit.Value : price > limit.Value) return false;
  }
  if (products_.Used && !products_.Holds(r.Tool)) return false;
  if (users_.Used) {
    if (!r.Author) return false;
    // Choosing an organisation lets through the requests of all its authors, while choosing an
    // author lets through only his own.
    if (!users_.Holds(r.Author) &&
        !(r.Author->HasOrganization() && users_.Holds(r.Author->GetOrganization())))
      return false;
  }
  // One of the two regions is enough.
  if (regions_.Used && !regions_.Holds(r.RegionElement) && !regions_.Holds(r.OriginElement))
    return false;
  if (bases_.Used && !PassesBases(r)) return false;
  for (const TTarskPropertyCondition &c : properties_)
    if (!PassesProperty(c, r)) return false;
  if (!search_.isEmpty() && !(SearchMatches ? SearchMatches(r, search_) : FieldsMatch(r)))
    return false;
  return true;
}

void TTarskFilters::Apply(std::vector<TBaseRequest *> &requests) const {
  if (Empty()) return;
  // Only pointers leave the vector; the requests themselves are not deleted.
  std::erase_if(requests, [this](const TBaseRequest *request) {
    const auto *tarsk = dynamic_cast<const TTarskRequest *>(request);
    return !tarsk || !Accepts(*tarsk);
  });
}
