/*
 * Controls a view of requests laid out in areas, one grid per side, with a shared row of filters.
 * Notices from the terminal model are passed on to the areas, and a filter change leads to
 * Refresh, which is held back while an update bracket is open. Drags from grids or catalogues are
 * turned into filter settings, first by a test and then by the drop itself. The view's state is
 * written as "name=value" lines and found again by name on loading. The buy and sale view adds two
 * fixed areas, the marking of the current grid and the choice of shown sides.
 */
#include "terminal/widgets/UnitBuySaleView.h"

#include "catalogs/UnitBaseFilter.h"
#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatPanel.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitComboFilter.h"
#include "catalogs/UnitElementDrag.h"
#include "catalogs/UnitElementList.h"
#include "catalogs/UnitGroupOfFilters.h"
#include "catalogs/UnitFrameMultiFilter.h"
#include "catalogs/UnitMultiFilter.h"
#include "catalogs/UnitSearchFilter.h"
#include "controls/UnitDropBox.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitWTCheckBox.h"
#include "core/UnitErrorGuard.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitBaseRequest.h"
#include "terminal/UnitTerminalOptions.h"
#include "terminal/widgets/UnitRequestRows.h"
#include "terminal/widgets/UnitViewArea.h"

#include <QCheckBox>
#include <QMimeData>
#include <QTreeView>

#include <algorithm>

QString ViewKindCaption(std::uint8_t kind) {
  switch (kind) {
    case kViewKindOwn:
      return QStringLiteral("Собственные заявки");
    case kViewKindPosted:
      return QStringLiteral("Выставленные заявки");
    case kViewKindArchive:
      return QStringLiteral("Архив заявок");
    default:
      return {};
  }
}

TCustomView::TCustomView(TBaseTerminal &terminal, std::uint8_t kind, TFrameViewRequests *frame)
    : terminal_(terminal), frame_(frame), kind_(kind) {
  // Takes the option as it stands now; later changes arrive through SetSaleAreaOnTop.
  saleAreaOnTop_ = terminal.Options().SaleAreaOnTop();
}

TCustomView::~TCustomView() = default;

// Areas are held by pointer, so the returned reference stays valid when further areas are added.
// TBuySaleView keeps such references for its two sides.
TViewArea &TCustomView::AddArea(std::unique_ptr<TViewArea> area) {
  areas_.push_back(std::move(area));
  return *areas_.back();
}

TViewArea *TCustomView::FindArea(std::uint8_t side) const {
  for (const auto &area : areas_)
    if (area->Side() == side) return area.get();
  return nullptr;
}

void TCustomView::SetCurrentArea(TViewArea *area) {
  if (area == currentArea_) return;
  // Set before the callback runs, so that a listener asking for the current area gets the new one.
  currentArea_ = area;
  if (OnCurrentAreaChanged) OnCurrentAreaChanged();
}

// Decides which grid a changed request goes to: RequestsChanged updates an area only with the
// requests that pass here.
bool TCustomView::BelongsToArea(const TBaseRequest &request, const TViewArea &area) const {
  return request.Operation == area.Side();
}

// --- filters -----------------------------------------------------------------------------

void TCustomView::AddFilter(std::unique_ptr<TBaseFilter> filter, int tag) {
  if (!filter) return;
  // The plain pointer is taken first because ownership moves into filters_ at the end, while the
  // handlers need the filter's address.
  TBaseFilter *added = filter.get();
  if (auto *search = dynamic_cast<TSearchFilter *>(added)) searchFilter_ = search;
  if (auto *elements = dynamic_cast<TMultiFilter *>(added)) {
    // The tags give the filters their roles: 1 marks the organizations filter, 2 the product
    // filter that GetSelectedProduct looks for, and 3 the one fed by RequestElement or the first
    // tag element.
    if (tag == 1) organizationsFilter_ = elements;
    elements->SetOnFilterElementList([this, elements](QObject *, TElementList &candidates) {
      GuardBoundary("TCustomView.FilterElementList",
                    [&] { RestrictToRows(*elements, candidates); });
    });
  }
  added->OnChange = [this](QObject *) { Refresh(); };
  RouteDrops(*added);
  // The period goes first: the caption tells it apart from the other filters.
  const bool period = dynamic_cast<TComboFilter *>(added) != nullptr;
  filters_.insert(period ? filters_.begin() : filters_.end(), std::move(filter));
  // Runs parallel to filters_ and must get its entry at the same place. With tags 1 and 2 present,
  // a period filter with tag 0 makes both lists start with the period: 0, 1, 2. If only one list
  // were changed so, FilterTag would give each filter its neighbour's tag.
  filterTags_.insert(period ? filterTags_.begin() : filterTags_.end(), tag);
}

void TCustomView::RouteDrops(TBaseFilter &filter) {
  // The handlers outlive this call, so they capture a pointer by value and not the reference
  // parameter.
  TBaseFilter *target = &filter;
  filter.OnDragOver = [this, target](QObject *, const TFilterDrag &drag, bool &accept) {
    accept = GuardedValue("TCustomView.CanDropOnFilter", false,
                          [&] { return CanDropOnFilter(*target, drag.Source, drag.Data); });
  };
  filter.OnDragDrop = [this, target](QObject *, const TFilterDrag &drag) {
    GuardBoundary("TCustomView.DropOnFilter",
                  [&] { DropOnFilter(*target, drag.Source, drag.Data); });
  };
}

// A filter that is not in filters_ reads as 0, a tag for which DroppedRequestElement has no
// element.
int TCustomView::FilterTag(const TBaseFilter *filter) const {
  for (size_t i = 0; i < filters_.size(); ++i)
    if (filters_[i].get() == filter) return filterTags_[i];
  return 0;
}

TBaseFilter *TCustomView::FindFilter(const QString &name) const {
  for (const auto &filter : filters_)
    if (filter->FilterName() == name) return filter.get();
  return nullptr;
}

// Takes the first element filter with tag 2 that has a panel. No such filter gives null, the same
// answer as for a panel with nothing selected.
TBaseElement *TCustomView::GetSelectedProduct() const {
  for (size_t i = 0; i < filters_.size(); ++i)
    if (auto *elements = dynamic_cast<TMultiFilter *>(filters_[i].get());
        elements && filterTags_[i] == 2 && elements->Panel())
      return elements->Panel()->SelectedElement();
  return nullptr;
}

// Gathers the requests of this view's kind from every area, run through that area's
// FilterRequests, then collects the elements of the filter's catalogue that occur in them and
// narrows the candidates with those.
void TCustomView::RestrictToRows(TMultiFilter &filter, TElementList &candidates) const {
  std::vector<TBaseRequest *> requests;
  for (const auto &area : areas_) {
    std::vector<TBaseRequest *> list;
    terminal_.GetRequests(list, kind_, area->Side());
    area->FilterRequests(list, &filter);
    requests.insert(requests.end(), list.begin(), list.end());
  }
  // Firms are reached through their people.
  const std::int32_t catalog = filter.TargetCatalogID == cidOrgs ? cidUsers : filter.TargetCatalogID;
  TElementList found;
  bool handled = false;
  terminal_.CollectElements(requests, catalog, found, handled);
  // When the rows yield no element the candidates stay as they are, so the user still has a list
  // to choose from.
  if (found.Count() > 0) RestrictCandidates(candidates.GetList(), found, true);
}

// --- drags onto filters ------------------------------------------------------------------

std::vector<TBaseElement *> TCustomView::DraggedElements(const QMimeData *data) const {
  std::vector<TBaseElement *> elements;
  // Rows of a request grid carry their elements too, but a row is not an element.
  if (!data || data->hasFormat(QString::fromLatin1(kRequestRefsMimeType))) return elements;
  const QByteArray bytes = data->data(QString::fromLatin1(kElementRefsMimeType));
  // The size is checked before the text is parsed, and without a catalogue client the references
  // cannot be turned into elements. Each of these cases counts as a drag without elements.
  if (bytes.isEmpty() || bytes.size() > kMaxElementRefsBytes || !terminal_.CatalogClient())
    return elements;
  TElementList list;
  ParseElementRefs(*terminal_.CatalogClient(), QString::fromLatin1(bytes), list);
  for (int i = 0; i < list.Count(); ++i) elements.push_back(list.GetItem(i));
  return elements;
}

namespace {

// The area whose grid the drag comes from; none for any other source.
TViewArea *SourceArea(const TCustomView &view, QObject *source) {
  for (int i = 0; i < view.AreaCount(); ++i) {
    TViewArea *area = view.GetArea(i);
    // Qt may name either the tree or its viewport as the source of a drag, so both are compared.
    // An area found here therefore has a tree, which the drop code relies on.
    if (area->Tree() && (source == area->Tree() || source == area->Tree()->viewport()))
      return area;
  }
  return nullptr;
}

// The request grid a drag comes from, of any request view of the terminal.
TViewArea *AnySourceArea(const TBaseTerminal &terminal, QObject *source) {
  // Searches all the terminal's views, not just this one, so that a request can be dragged from
  // one window onto a filter of another. Registered views of other classes are passed over.
  for (int i = 0; i < terminal.ViewCount(); ++i)
    if (auto *view = dynamic_cast<TCustomView *>(terminal.GetView(i)))
      if (TViewArea *area = SourceArea(*view, source)) return area;
  return nullptr;
}

}  // namespace

TBaseRequest *TCustomView::RequestOfDragSource(QObject *source) const {
  TViewArea *area = AnySourceArea(terminal_, source);
  return area ? area->FocusedRequest() : nullptr;
}

// Picks the element of a request that suits the filter's tag; null means the request has nothing
// to offer that filter.
TBaseElement *TCustomView::DroppedRequestElement(int tag, TBaseRequest &request,
                                                 const TViewArea &area) const {
  switch (tag) {
    case 1: {
      TUserElement *author = request.Author;
      if (!author) return nullptr;
      // A cell that shows another element than the sender (his firm) gives his firm.
      const QModelIndex current = area.Tree() ? area.Tree()->currentIndex() : QModelIndex();
      TBaseElement *cell = current.isValid()
                               ? terminal_.GetCellElement(&request, current.column())
                               : nullptr;
      // If the focused cell holds the firm, the firm is returned. If it holds the author, or no
      // element at all, or the author has no firm, the author is returned.
      if (cell && cell != author && author->HasOrganization()) return author->GetOrganization();
      return author;
    }
    case 2:
      return request.Tool;
    case 3:
      return RequestElement ? RequestElement(request) : terminal_.GetFirstTagElement(&request);
    default:
      return nullptr;
  }
}

// Runs while the drag is moving and changes nothing. Its cases follow those of DropOnFilter, and a
// new kind of filter has to be added to both.
bool TCustomView::CanDropOnFilter(TBaseFilter &filter, QObject *source, const QMimeData *data) {
  TViewArea *area = AnySourceArea(terminal_, source);
  TBaseRequest *request = area ? area->FocusedRequest() : nullptr;
  const int tag = FilterTag(&filter);
  if (&filter == searchFilter_) {
    // The search field takes only drags from a request grid, because the text comes from a cell.
    if (!area) return false;
    // Any grid but this view's current one is accepted without a look at its cell; DropOnFilter
    // checks the request and the text itself.
    if (area != currentArea_) return true;
    const QModelIndex current = area->Tree()->currentIndex();
    return request && current.isValid() &&
           !terminal_.GetCellText(request, current.column()).isEmpty();
  }
  if (auto *elements = dynamic_cast<TMultiFilter *>(&filter)) {
    if (!area) {
      // One acceptable element among those dragged is enough, as the drop uses just the first that
      // the panel accepts.
      for (TBaseElement *element : DraggedElements(data))
        if (elements->Panel() && elements->Panel()->AcceptsElement(element)) return true;
      return false;
    }
    return request && DroppedRequestElement(tag, *request, *area) != nullptr;
  }
  // Other filters are left to the owner's callback; while that is unset they take no drops.
  return request && CanDropRequestOnFilter && CanDropRequestOnFilter(filter, tag, request);
}

// Finds the source afresh instead of relying on the earlier test, and returns without a change
// when there is no request, text, panel or element to use.
void TCustomView::DropOnFilter(TBaseFilter &filter, QObject *source, const QMimeData *data) {
  TViewArea *area = AnySourceArea(terminal_, source);
  TBaseRequest *request = area ? area->FocusedRequest() : nullptr;
  const int tag = FilterTag(&filter);
  if (&filter == searchFilter_) {
    if (!request) return;
    // A request was found only through an area with a tree, so both can be used here without a
    // test.
    const QString text = terminal_.GetCellText(request, area->Tree()->currentIndex().column());
    if (text.isEmpty()) return;
    searchFilter_->SetText(text);
    searchFilter_->SetSwitchedOn(true);
    return;
  }
  if (auto *elements = dynamic_cast<TMultiFilter *>(&filter)) {
    TCatPanel *panel = elements->Panel();
    if (!panel) return;
    TBaseElement *element = nullptr;
    if (!area) {
      // The order of the drag decides: with three elements of which the second and third fit, the
      // second is selected and the third is ignored.
      for (TBaseElement *dragged : DraggedElements(data))
        if (panel->AcceptsElement(dragged)) {
          element = dragged;
          break;
        }
    } else if (request) {
      element = DroppedRequestElement(tag, *request, *area);
    }
    if (!element) return;
    elements->BeginUpdate();
    panel->SelectElement(element);
    elements->SetGroupMode(false);
    elements->SetSwitchedOn(true);
    elements->EndUpdate();
    if (TBaseCatContainer *container = elements->CatalogContainer()) container->AddRecent(element);
    return;
  }
  if (request && DropRequestOnFilter) DropRequestOnFilter(filter, tag, request);
}

QString TCustomView::GetSearchText(const TBaseRequest &request) const {
  if (SearchText) return SearchText(request);
  QStringList cells;
  // The first area's column count serves for requests of either side. Without areas the text is
  // empty.
  const int columns = areas_.empty() ? 0 : areas_.front()->ColumnCount();
  for (int column = 0; column < columns; ++column) cells << terminal_.GetCellText(&request, column);
  // Cells are joined in column order, and an empty one still takes its place: "A", "" and "5" give
  // "A  5" with two spaces.
  return cells.join(u' ');
}

// --- updates -----------------------------------------------------------------------------

void TCustomView::BeginUpdate() {
  // Brackets may nest, and each level is passed on to the areas as well, so every BeginUpdate
  // needs its own EndUpdate.
  ++updateCount_;
  for (const auto &area : areas_) area->BeginUpdate();
}

void TCustomView::EndUpdate() {
  // A surplus call is ignored, which keeps the counter from going below zero.
  if (updateCount_ == 0) return;
  --updateCount_;
  for (const auto &area : areas_) area->EndUpdate();
  // Only the outermost EndUpdate refreshes, and only if asked to meanwhile: three Refresh calls
  // inside two nested brackets end in one. The counter is lowered beforehand, since Refresh would
  // otherwise just be put off again.
  if (updateCount_ == 0 && pendingRefreshes_ > 0) {
    pendingRefreshes_ = 0;
    Refresh();
  }
}

void TCustomView::Refresh() {
  if (Updating()) {
    ++pendingRefreshes_;
    return;
  }
  for (const auto &area : areas_)
    GuardBoundary("TCustomView.Refresh", [&area] { area->Refresh(); });
  // Called after the areas, so a listener sees the rows already rebuilt. A Refresh that was put
  // off does not reach it.
  if (OnRefreshed) GuardBoundary("TCustomView.OnRefreshed", OnRefreshed);
}

void TCustomView::RepaintRequests() {
  for (const auto &area : areas_) area->Repaint();
}

void TCustomView::RequestRemoved(TBaseRequest *request) {
  // Every area is told, whatever side the request is on, because no pointer to it may remain once
  // it is freed.
  for (const auto &area : areas_) area->RemoveRequest(request);
}

void TCustomView::RequestChanged(TBaseRequest *request) {
  RequestsChanged({request});
}

void TCustomView::RequestsChanged(const std::vector<TBaseRequest *> &requests) {
  // Remembered before the rows are updated, so the notice at the end concerns the request that was
  // focused when the changes arrived.
  const TBaseRequest *current = currentArea_ ? currentArea_->FocusedRequest() : nullptr;
  for (const auto &area : areas_) {
    std::vector<TBaseRequest *> own;
    for (TBaseRequest *request : requests)
      if (BelongsToArea(*request, *area)) own.push_back(request);
    if (!own.empty())
      GuardBoundary("TCustomView.RequestsChanged", [&] { area->UpdateRows(own); });
  }
  // Fires at most once per batch, and only when the focused request is itself among the changed
  // ones.
  if (current && OnCurrentRequestChanged &&
      std::find(requests.begin(), requests.end(), current) != requests.end())
    OnCurrentRequestChanged();
}

void TCustomView::ScrollToNewest() {
  for (const auto &area : areas_) {
    area->MarkNewest();
    area->ScrollToNewestIfRemembered();
  }
}

void TCustomView::SetSaleAreaOnTop(bool on) {
  // Only records the value; rearranging the areas is left to TBuySaleView, which overrides this.
  saleAreaOnTop_ = on;
}

void TCustomView::SetupColumns(const std::vector<TRequestColumnDef> &columns, int sortColumn,
                               bool sortDescending) {
  for (const auto &area : areas_) area->SetupColumns(columns, sortColumn, sortDescending);
  // Must follow the set-up of the columns: the user's stored layout is laid over the kind's
  // defaults, and in the reverse order the defaults would come last.
  ApplyStoredLayout();
}

// --- state lines -------------------------------------------------------------------------

void TCustomView::SaveState(QStringList &lines) const {
  // Writes the sorting of the areas, then the view's own filters, then the filter groups.
  // LoadState goes by the names, so it does not need this order.
  for (const auto &area : areas_) area->SaveSortState(lines);
  for (const auto &filter : filters_) {
    QString line;
    filter->SaveState(line);
    // A filter that leaves its line empty is not recorded.
    if (!line.isEmpty()) lines << line;
  }
  for (const auto &area : areas_)
    if (TGroupOfFilters *group = area->FilterGroup()) group->WriteStates(lines);
}

bool TCustomView::ApplyStateValue(const QString &name, const QString &value) {
  for (const auto &area : areas_)
    if (name.startsWith(area->Prefix(), Qt::CaseInsensitive))
      if (GuardedValue("TCustomView.ApplyStateValue", true,
                       [&] { return area->LoadSortState(name, value); }))
        return true;
  return false;
}

void TCustomView::LoadState(const QStringList &lines) {
  // Loading a filter may fire its OnChange, which calls Refresh. The bracket gathers these calls
  // into one refresh at the end.
  BeginUpdate();
  for (const QString &line : lines) {
    const qsizetype equals = line.indexOf(u'=');
    const QString name = equals < 0 ? line : line.left(equals);
    const QString value = equals < 0 ? QString() : line.mid(equals + 1);
    // View and sort values come first; what they do not claim is looked for among the view's
    // filters, then the groups, then the groups' members. A name found nowhere is passed over.
    if (ApplyStateValue(name, value)) continue;
    GuardBoundary("TCustomView.LoadState", [&] {
      if (TBaseFilter *filter = FindFilter(name)) {
        filter->LoadState(line);
        // Leaves only the lambda, so the loop goes on with the next line.
        return;
      }
      for (const auto &area : areas_)
        if (TGroupOfFilters *group = area->FilterGroup()) {
          if (group->FilterName() == name) {
            group->LoadState(line);
            return;
          }
          if (TBaseFilter *member = group->FindFilter(name)) {
            member->LoadState(line);
            return;
          }
        }
    });
  }
  EndUpdate();
}

QStringList TCustomView::GetColumnLayoutText() const {
  QStringList lines;
  for (const auto &area : areas_) area->SaveColumnLayout(lines);
  return lines;
}

void TCustomView::ApplyStoredLayout() {
  // Each area gets the whole text, holding the settings of all grids. With nothing stored, the
  // columns stay as the kind defines them.
  const QString text = terminal_.Options().TreeOptions.join(u'\n');
  if (text.isEmpty()) return;
  for (const auto &area : areas_)
    GuardBoundary("TCustomView.ApplyStoredLayout", [&] { area->LoadColumnLayout(text); });
}

// --- the buy and sale view ---------------------------------------------------------------

TBuySaleView::TBuySaleView(TBaseTerminal &terminal, std::uint8_t kind, TFrameViewRequests *frame,
                           QTreeView *buyTree, QTreeView *saleTree)
    : TCustomView(terminal, kind, frame) {
  // The buy area is added first and so becomes areas_.front(), from which GetSearchText takes its
  // column count.
  buyArea_ = &AddArea(std::make_unique<TViewArea>(*this, buyTree, kAreaBuy));
  buyArea_->SheetName = QStringLiteral("Покупка");
  buyArea_->Title = QStringLiteral("предложения на покупку");
  saleArea_ = &AddArea(std::make_unique<TViewArea>(*this, saleTree, kAreaSale));
  saleArea_->SheetName = QStringLiteral("Продажа");
  saleArea_->Title = QStringLiteral("предложения на продажу");
  // In this constructor the call runs the class's own override. No area is current yet, so there
  // is no earlier grid to dim.
  SetCurrentArea(buyArea_);
}

void TBuySaleView::SetSaleAreaOnTop(bool on) {
  TCustomView::SetSaleAreaOnTop(on);
  // Asks for the layout again only while both sides are shown (2), since a single side has no
  // order to swap. The base call comes first, so that the callback finds the new value.
  if (OnShownSides && ShownSides && ShownSides() == 2) OnShownSides(2);
}

void TBuySaleView::SetCurrentArea(TViewArea *area) {
  TViewArea *previous = CurrentArea();
  if (area == previous) return;
  // Only the current grid shows its selection.
  if (previous && previous->Tree())
    previous->Tree()->setStyleSheet(QStringLiteral(
        "QTreeView { selection-background-color: transparent; selection-color: palette(text); }"));
  if (area && area->Tree()) area->Tree()->setStyleSheet(QString());
  // Comes last because it overwrites the current area and notifies the listener, who then finds
  // both grids already restyled.
  TCustomView::SetCurrentArea(area);
}

void TBuySaleView::SaveState(QStringList &lines) const {
  // 0 stands for buy, 1 for sale and 2 for both. Both sides, also assumed without a callback,
  // write no line, and loading a state without that line leaves the shown sides alone.
  const std::uint8_t sides = ShownSides ? ShownSides() : 2;
  if (sides == 0) lines << QStringLiteral("ViewType=vtBuy");
  if (sides == 1) lines << QStringLiteral("ViewType=vtSale");
  TCustomView::SaveState(lines);
}

bool TBuySaleView::ApplyStateValue(const QString &name, const QString &value) {
  if (name == QStringLiteral("ViewType")) {
    // Any value other than the two known ones means both sides.
    const std::uint8_t sides = value == QStringLiteral("vtSale")  ? 1
                               : value == QStringLiteral("vtBuy") ? 0
                                                                  : 2;
    if (OnShownSides) OnShownSides(sides);
    // Reported as handled even without a callback, so that LoadState does not go on to look for a
    // filter named ViewType.
    return true;
  }
  return TCustomView::ApplyStateValue(name, value);
}
