// TCustomView and TBuySaleView: what ties a request window's filters and grid areas to
// the terminal's request model. The view owns its areas and its filters, is told by the
// terminal what changed (TTerminalView) and passes each change to the area of its side;
// it writes and reads the window's state lines. TBuySaleView is the view with a buy grid
// and a sale grid, one above the other.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "terminal/UnitTerminalView.h"

class QMimeData;
class QObject;
class QTreeView;
class TBaseFilter;
class TBaseRequest;
class TBaseTerminal;
class TBaseElement;
class TElementList;
class TFrameViewRequests;
class TMultiFilter;
class TGroupOfFilters;
class TSearchFilter;
class TViewArea;

// Window kinds.
inline constexpr std::uint8_t kViewKindOwn = 0;
inline constexpr std::uint8_t kViewKindPosted = 1;
// kViewKindArchive (2) is the model's.
QString ViewKindCaption(std::uint8_t kind);

class TCustomView : public TTerminalView {
 public:
  using TFilterApply =
      std::function<void(const TBaseFilter &filter, std::vector<TBaseRequest *> &list, int side)>;

  TCustomView(TBaseTerminal &terminal, std::uint8_t kind, TFrameViewRequests *frame);
  ~TCustomView() override;
  TCustomView(const TCustomView &) = delete;
  TCustomView &operator=(const TCustomView &) = delete;

  TBaseTerminal &Terminal() const { return terminal_; }
  TFrameViewRequests *Frame() const { return frame_; }
  std::uint8_t ViewKind() const override { return kind_; }
  void SetViewKind(std::uint8_t kind) { kind_ = kind; }
  bool SaleAreaOnTop() const { return saleAreaOnTop_; }

  // --- areas
  int AreaCount() const { return int(areas_.size()); }
  TViewArea *GetArea(int index) const { return areas_.at(size_t(index)).get(); }
  TViewArea *FindArea(std::uint8_t side) const;
  TViewArea *CurrentArea() const { return currentArea_; }
  virtual void SetCurrentArea(TViewArea *area);
  virtual bool BelongsToArea(const TBaseRequest &request, const TViewArea &area) const;
  std::function<void()> OnCurrentAreaChanged;

  // --- filters (owned, in the order added)
  // A search filter becomes the view's search filter, the element filter of tag 1 the
  // organisations filter, a combo filter (the period) the first of the list; every
  // filter's change refreshes, and drags onto it are the view's to judge.
  void AddFilter(std::unique_ptr<TBaseFilter> filter, int tag = 0);
  // The filter's drags (also of a filter the view does not own: an area's group and its
  // members) are the view's to judge.
  void RouteDrops(TBaseFilter &filter);
  int FilterCount() const { return int(filters_.size()); }
  TBaseFilter *GetFilter(int index) const { return filters_.at(size_t(index)).get(); }
  int FilterTag(const TBaseFilter *filter) const;
  TBaseFilter *FindFilter(const QString &name) const;
  TSearchFilter *SearchFilter() const { return searchFilter_; }
  TMultiFilter *OrganizationsFilter() const { return organizationsFilter_; }
  // The element chosen in the element filter of tag 2 (the product); none when none.
  TBaseElement *GetSelectedProduct() const;

  // --- drags onto filters: from a request grid (its focused request and cell) or, for
  // element filters, a catalog element
  virtual bool CanDropOnFilter(TBaseFilter &filter, QObject *source, const QMimeData *data);
  virtual void DropOnFilter(TBaseFilter &filter, QObject *source, const QMimeData *data);
  // Filters of the kind's own classes (spin and value filters): judged and fed by the kind.
  std::function<bool(TBaseFilter &filter, int tag, TBaseRequest *request)> CanDropRequestOnFilter;
  std::function<void(TBaseFilter &filter, int tag, TBaseRequest *request)> DropRequestOnFilter;
  // The element of tag 3 for a request (the kind's); the first tag element when unset.
  std::function<TBaseElement *(TBaseRequest &request)> RequestElement;
  // The filter's picker offers only what occurs in the rows the other filters let
  // through: the candidates are cut down to those elements and their ancestors.
  void RestrictToRows(TMultiFilter &filter, TElementList &candidates) const;
  // The element a dragged request gives a filter of the tag; none when it gives none.
  TBaseElement *DroppedRequestElement(int tag, TBaseRequest &request, const TViewArea &area) const;
  // The focused request of the request grid (of any view of the terminal) a drag comes
  // from; none for any other source.
  TBaseRequest *RequestOfDragSource(QObject *source) const;
  // The dragged catalog elements (not requests) of a drag; none when it holds none.
  std::vector<TBaseElement *> DraggedElements(const QMimeData *data) const;

  // The spreadsheet of the shown areas (the writer is the export's); unset: nothing.
  std::function<void(TCustomView &view)> OnExportToSpreadsheet;
  void ExportToSpreadsheet() {
    if (OnExportToSpreadsheet) OnExportToSpreadsheet(*this);
  }

  // --- the kind's share of filtering (set by the terminal kind with its filters)
  // An active filter of the view applied to a list of the side.
  TFilterApply ApplyFilter;
  // An area's filter group applied to a list of the side.
  TFilterApply ApplyGroupFilter;
  // The matching filter: the request's prices become the limits of the area's filter group,
  // which goes on. Unset where the kind gives no groups.
  std::function<void(const TBaseRequest &request, TViewArea &area)> SetPriceFilters;
  // What the search filter looks in; the request's cell texts when unset.
  std::function<QString(const TBaseRequest &request)> SearchText;
  QString GetSearchText(const TBaseRequest &request) const;

  // --- updates
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return updateCount_ > 0; }
  // After every refresh (also a failed one): the frame's caption and change handler.
  std::function<void()> OnRefreshed;
  // A changed request was the focused one of the current area.
  std::function<void()> OnCurrentRequestChanged;

  // --- state lines
  virtual void SaveState(QStringList &lines) const;
  void LoadState(const QStringList &lines);
  // A line the view knows itself (the areas' sorting); false leaves it to the filters.
  virtual bool ApplyStateValue(const QString &name, const QString &value);
  // Every area's column layout lines.
  QStringList GetColumnLayoutText() const;
  // The terminal's stored layout (its options' grid lines) onto every area.
  void ApplyStoredLayout();

  // --- TTerminalView
  void SetSaleAreaOnTop(bool on) override;
  void Refresh() override;
  void RepaintRequests() override;
  void RequestRemoved(TBaseRequest *request) override;
  void RequestChanged(TBaseRequest *request) override;
  void RequestsChanged(const std::vector<TBaseRequest *> &requests) override;
  void ScrollToNewest() override;
  void SetupColumns(const std::vector<TRequestColumnDef> &columns, int sortColumn,
                    bool sortDescending) override;

 protected:
  TViewArea &AddArea(std::unique_ptr<TViewArea> area);

 private:
  TBaseTerminal &terminal_;
  TFrameViewRequests *frame_;  // the owner, or none
  std::uint8_t kind_;
  bool saleAreaOnTop_ = false;
  std::vector<std::unique_ptr<TViewArea>> areas_;
  std::vector<std::unique_ptr<TBaseFilter>> filters_;
  std::vector<int> filterTags_;  // by filters_' index
  TSearchFilter *searchFilter_ = nullptr;  // one of filters_
  TMultiFilter *organizationsFilter_ = nullptr;  // one of filters_
  TViewArea *currentArea_ = nullptr;       // one of areas_
  int updateCount_ = 0;
  int pendingRefreshes_ = 0;
};

class TBuySaleView : public TCustomView {
 public:
  // The buy area goes on the upper grid, the sale area on the lower one.
  TBuySaleView(TBaseTerminal &terminal, std::uint8_t kind, TFrameViewRequests *frame,
               QTreeView *buyTree, QTreeView *saleTree);

  TViewArea &BuyArea() const { return *buyArea_; }
  TViewArea &SaleArea() const { return *saleArea_; }

  void SetSaleAreaOnTop(bool on) override;
  void SetCurrentArea(TViewArea *area) override;
  void SaveState(QStringList &lines) const override;
  bool ApplyStateValue(const QString &name, const QString &value) override;
  // Called for ViewType lines; the frame shows the sides.
  std::function<void(std::uint8_t sides)> OnShownSides;
  // The frame's shown sides (0 buy, 1 sale, 2 both), read for the state lines.
  std::function<std::uint8_t()> ShownSides;

 private:
  TViewArea *buyArea_ = nullptr;
  TViewArea *saleArea_ = nullptr;
};
