/*
 * Keeps a catalog's elements findable by id while they are being loaded, and tells listeners which
 * of them changed. Elements sit in two runs sorted by id, a large one and a small one for late
 * arrivals, and a lookup by id searches both, while reading by position or name merges them first.
 * Additions pass through ElementChanged, which collects them until the outermost EndUpdate, or
 * notifies at once when no bracket is open. The last part makes fresh ids from the clock and a
 * random number.
 */
#include "catalogs/UnitBaseCatalog.h"

#include "catalogs/UnitElementList.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

bool IdLess(const std::unique_ptr<TBaseElement> &e, std::int32_t id) {
  return e->ID() < id;
}

TBaseElement *FindIn(const std::vector<std::unique_ptr<TBaseElement>> &run, std::int32_t id) {
  const auto at = std::lower_bound(run.begin(), run.end(), id, IdLess);
  return at != run.end() && (*at)->ID() == id ? at->get() : nullptr;
}

constexpr std::int64_t kLocalIdEpoch = 1257022800;
constexpr std::int64_t kMaxInt32 = 2147483647;

}  // namespace

TBaseCatalog::TBaseCatalog(TBaseCatalogClient *client, std::int32_t catalogID)
    : client_(client),
      catalogID_(catalogID),
      elementClass_(&CreateElementOf<TBaseElement>),
      changed_(std::make_unique<TElementList>()) {}

// Defined here because the header only forward-declares TElementList, and deleting changed_ needs
// the complete type.
TBaseCatalog::~TBaseCatalog() = default;

QString TBaseCatalog::GetElementTextID(const TBaseElement &element) const {
  return QString::number(element.ID());
}

// Text that is not a 32-bit number is looked up as id 0.
TBaseElement *TBaseCatalog::FindByTextID(const QString &text) const {
  bool ok = false;
  const int id = text.toInt(&ok);
  return FindByID(ok ? id : 0);
}

void TBaseCatalog::FindElementsByText(TElementList &, const QString &) {}

TBaseElement *TBaseCatalog::FindByID(std::int32_t id) const {
  // Directories number their elements densely from the first id: where no id is
  // missing below it, an id sits at its distance from the first, and a load finds both
  // ends of every link without a search.
  if (!indexIds_.empty()) {
    // The subtraction is done in 64 bits because two 32-bit ids can lie further apart than an
    // int32 holds. With ids 1, 2, 3, 5, id 3 gives guess 2 and hits; id 5 gives 4, past the end,
    // and falls to the binary search.
    const std::int64_t guess = std::int64_t(id) - indexIds_.front();
    if (guess >= 0 && guess < std::int64_t(indexIds_.size()) && indexIds_[std::size_t(guess)] == id)
      return index_[std::size_t(guess)].get();
  }
  const auto at = std::lower_bound(indexIds_.begin(), indexIds_.end(), id);
  if (at != indexIds_.end() && *at == id) return index_[std::size_t(at - indexIds_.begin())].get();
  return FindIn(pending_, id);
}

// A linear scan in id order, so of several live elements with the same name the lowest id wins.
TBaseElement *TBaseCatalog::FindByName(const QString &name) const {
  MergePending();
  for (const auto &element : index_)
    if (element->Name() == name && !element->IsDeleted()) return element.get();
  return nullptr;
}

// The caller must have checked that the id is absent, since nothing here rejects a duplicate. Once
// something waits in pending_, even an id past the end of index_ joins it. With 1,000,000 indexed
// elements the merge comes at the 1003rd pending one.
void TBaseCatalog::Insert(std::unique_ptr<TBaseElement> element) {
  if (index_.empty() || index_.back()->ID() < element->ID()) {
    if (pending_.empty()) {
      indexIds_.push_back(element->ID());
      index_.push_back(std::move(element));
      return;
    }
  }
  const auto at = std::lower_bound(pending_.begin(), pending_.end(), element->ID(), IdLess);
  pending_.insert(at, std::move(element));
  // Merging costs one pass over the index: do it once per square root of its size.
  if (pending_.size() * pending_.size() > index_.size() + 4096) MergePending();
}

// Const because it changes only the storage, not the set of elements. The unique_ptrs are moved,
// so raw element pointers held elsewhere stay valid, but positions in index_ do not.
void TBaseCatalog::MergePending() const {
  if (pending_.empty()) return;
  TIndex merged;
  merged.reserve(index_.size() + pending_.size());
  std::merge(std::make_move_iterator(index_.begin()), std::make_move_iterator(index_.end()),
             std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()),
             std::back_inserter(merged),
             [](const auto &a, const auto &b) { return a->ID() < b->ID(); });
  index_ = std::move(merged);
  pending_.clear();
  indexIds_.clear();
  indexIds_.reserve(index_.size());
  for (const auto &element : index_) indexIds_.push_back(element->ID());
}

TBaseElement *TBaseCatalog::AddElement(std::int32_t id, const QString &name, int deletedState,
                                       const QString &content) {
  // A load adds its elements in id order: each one after the last is new, without a search.
  const bool afterLast = pending_.empty() && (index_.empty() || index_.back()->ID() < id);
  TBaseElement *element = afterLast ? nullptr : FindByID(id);
  if (element) {
    // The existing object is refilled in place, so pointers taken while it was a placeholder now
    // see the real data.
    element->SetPlaceholder(false);
  } else {
    auto made = GetElementClass()(this, id);
    element = made.get();
    Insert(std::move(made));
  }
  element->SetData(name, deletedState, content);
  ElementChanged(element);
  return element;
}

// An element that exists keeps its name, whatever name is passed. A new placeholder is not
// reported through ElementChanged here.
TBaseElement *TBaseCatalog::GetOrCreateElement(std::int32_t id, const QString &name) {
  if (TBaseElement *found = FindByID(id)) return found;
  auto made = GetElementClass()(this, id);
  TBaseElement *element = made.get();
  element->SetName(name.isEmpty() ? QStringLiteral("Неизвестный %1").arg(id) : name);
  element->SetPlaceholder(true);
  Insert(std::move(made));
  return element;
}

TBaseElement *TBaseCatalog::GetItem(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  MergePending();
  return index_[std::size_t(index)].get();
}

// Replaces the list's contents with pointers the catalog still owns; deleted elements and
// placeholders are included.
void TBaseCatalog::GetAllElements(TElementList &list) const {
  MergePending();
  auto &items = list.GetList();
  items.clear();
  items.reserve(index_.size());
  for (const auto &element : index_) items.push_back(element.get());
}

// Returns the catalog while an outer bracket is still open and null once the last one closes.
TBaseCatalog *TBaseCatalog::EndUpdate() {
  --updateCounter_;
  if (updateCounter_ > 0) return this;
  Changed();
  // An EndUpdate without its BeginUpdate leaves -1, which would keep ElementChanged from ever
  // seeing zero.
  updateCounter_ = 0;
  return nullptr;
}

void TBaseCatalog::ElementChanged(TBaseElement *element) {
  if (!element) return;
  // The mark keeps the list unique without a scan: a bracket may touch every element.
  if (!element->inChangedList_) {
    element->inChangedList_ = true;
    changed_->Add(element);
  }
  if (updateCounter_ == 0) Changed();
}

void TBaseCatalog::Changed() {
  if (changed_->Count() == 0) return;
  // A failing listener must not stop the model; the list is kept for the next notice.
  if (!GuardBoundary("TBaseCatalog.Changed", [this] {
        SendAppEvent(evCatalogElementsChanged, catalogID_, 0,
                     TEventData::Of(std::as_const(*changed_)));
        if (OnChange) OnChange(this, *changed_);
      }))
    return;
  // Marks and list are cleared together: an element left marked but unlisted would never be
  // reported again.
  for (TBaseElement *element : changed_->GetList()) element->inChangedList_ = false;
  changed_->Clear();
}

// The result lies in 1001..2147483647. For clock 1300000000 and random part 9029, the epoch leaves
// 42977200 and the sum is 42986229. A clock reading at or before the epoch is used unshifted. The
// search ends only if some id in the range is free.
std::int32_t NewClockBasedID(std::int64_t localUnixSeconds, std::uint32_t randomPart,
                             const std::function<bool(std::int32_t)> &Taken) {
  std::int64_t id = localUnixSeconds;
  if (id > kLocalIdEpoch) id -= kLocalIdEpoch;
  id += randomPart & 0xFFFFu;
  while (id > kMaxInt32) id -= kMaxInt32;
  if (id <= 1000) id = 1001;
  // Wraps a value that counting up pushed past the 32-bit range.
  while (Taken(std::int32_t(id))) {
    ++id;
    if (id > kMaxInt32) id = 1001;
  }
  return std::int32_t(id);
}

std::int64_t LocalUnixSecondsNow() {
  const QDateTime now = QDateTime::currentDateTime();
  // Adding the offset turns UTC seconds into local wall-clock seconds: at UTC+3 the result is
  // 10800 higher.
  return now.toSecsSinceEpoch() + now.offsetFromUtc();
}

std::uint32_t NewIdRandomPart() {
  return QRandomGenerator::system()->bounded(65536u);
}

std::int32_t TBaseCatalog::NewLocalElementID() const {
  return NewLocalElementIDAt(LocalUnixSecondsNow(), NewIdRandomPart());
}

// The id is not reserved: until an element is added under it, the same arguments give the same id
// again.
std::int32_t TBaseCatalog::NewLocalElementIDAt(std::int64_t localUnixSeconds,
                                               std::uint32_t randomPart) const {
  return NewClockBasedID(localUnixSeconds, randomPart,
                         [this](std::int32_t id) { return FindByID(id) != nullptr; });
}
