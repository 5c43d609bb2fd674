/*
 * Feeds one grid of requests: it asks the terminal for the requests of its kind and side, thins
 * them through the view's filters, hands the rest to the row model and then puts the focus back.
 * Small changes take a shorter path through UpdateRows, which runs only the changed requests
 * through the same filters and adds, repaints or removes their rows. Both paths share the focused
 * request, the tail_ flag for the newest row and the one-time fitting of column widths. Columns
 * must be set up before a layout or sort is loaded, since saved values are checked against the
 * column count. Refreshes asked for between BeginUpdate and EndUpdate collapse into one.
 */
#include "terminal/widgets/UnitViewArea.h"

#include "catalogs/UnitGroupOfFilters.h"
#include "catalogs/UnitSearchFilter.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitFontScale.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitBaseRequest.h"
#include "terminal/UnitTerminalOptions.h"
#include "terminal/widgets/UnitBuySaleView.h"
#include "terminal/widgets/UnitFrameViewRequests.h"
#include "terminal/widgets/UnitRequestRows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QCheckBox>
#include <QTreeView>

#include <algorithm>
#include <unordered_set>

namespace {

// The text between key and the next ";"; none when the key is absent.
std::optional<QString> ValueAfter(const QString &text, const QString &key) {
  // The search ignores case and takes the first match. In "BUYCOLCOUNT=3;BUYWIDTH=80:90:70;" the
  // key "BUYWIDTH=" gives "80:90:70". A key with nothing after it gives an empty string, which is
  // not the same as an absent key.
  const qsizetype start = text.indexOf(key, 0, Qt::CaseInsensitive);
  if (start < 0) return std::nullopt;
  const qsizetype from = start + key.size();
  const qsizetype end = text.indexOf(u';', from);
  // Without a closing ";" the value runs to the end of the text.
  return end < 0 ? text.mid(from) : text.mid(from, end - from);
}

// Accepts both number and word forms: "-1", which SaveColumnLayout writes for a shown column, and
// "1" are true, "0" is false, "True" is true in any case, and other words are false.
bool TrueText(const QString &text) {
  bool number = false;
  const int value = text.toInt(&number);
  if (number) return value != 0;
  return text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

// Restores the cursor on every way out of the scope, early return or exception included. Qt stacks
// override cursors, so each set must be matched by exactly one restore.
class TCursorScope {
 public:
  TCursorScope() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TCursorScope() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// These texts are part of the keys in saved layouts, so changing one leaves the lines already
// saved unread. They must stay upper case: LoadSortState upper-cases the incoming name before it
// compares.
QString AreaPrefix(std::uint8_t side) {
  switch (side) {
    case kAreaBuy:
      return QStringLiteral("BUY");
    case kAreaSale:
      return QStringLiteral("SALE");
    default:
      return QStringLiteral("NONE");
  }
}

TViewArea::TViewArea(TCustomView &view, QTreeView *tree, std::uint8_t side)
    : view_(view),
      tree_(tree),
      side_(side),
      model_(std::make_unique<TRequestRowsModel>(view.Terminal())),
      delegate_(std::make_unique<TRequestRowDelegate>(view.Terminal())) {
  // An area without a tree still has its model and can hold rows; the methods that touch the tree
  // test for it first.
  if (!tree_) return;
  tree_->setModel(model_.get());
  tree_->setItemDelegate(delegate_.get());
  tree_->setRootIsDecorated(false);
  tree_->setItemsExpandable(false);
  // With equal heights Qt need not measure every row, which matters for grids of many thousand
  // rows.
  tree_->setUniformRowHeights(true);
  tree_->setAllColumnsShowFocus(true);
  tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree_->setTextElideMode(Qt::ElideNone);
  tree_->setDragEnabled(true);
  tree_->setDragDropMode(QAbstractItemView::DragOnly);
  // Sorting goes through HeaderClicked and the model, not through the tree. This call also
  // switches off the header's clickable sections and its sort arrow, so the header settings that
  // turn them on must come after it.
  tree_->setSortingEnabled(false);
  tree_->setProperty("ovantArea", QVariant::fromValue(static_cast<QObject *>(this)));
  QHeaderView *header = tree_->header();
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  QObject::connect(header, &QHeaderView::sectionClicked, this,
                   [this](int column) { HeaderClicked(column); });
  QObject::connect(tree_, &QAbstractItemView::doubleClicked, this,
                   [this](const QModelIndex &index) {
                     GuardBoundary("TViewArea.OnDblClick",
                                   [&] { RowDoubleClicked(index.row(), index.column()); });
                   });
  // Two filters are needed because focus arrives at the tree itself, while the resize that matters
  // is the viewport's.
  tree_->installEventFilter(this);
  tree_->viewport()->installEventFilter(this);
}

TViewArea::~TViewArea() {
  // The tree lets go of the model and the delegate as they are destroyed.
  if (tree_) {
    // The filters go before the members do: an event sent while the model is being destroyed would
    // otherwise reach eventFilter, which reads model_.
    tree_->removeEventFilter(this);
    tree_->viewport()->removeEventFilter(this);
  }
}

TBaseTerminal &TViewArea::Terminal() const {
  return view_.Terminal();
}

// Only watches: each event is passed on, so the tree still handles its own focus and resize.
bool TViewArea::eventFilter(QObject *watched, QEvent *event) {
  if (watched == tree_ && event->type() == QEvent::FocusIn)
    GuardBoundary("TViewArea.OnEnter", [this] { view_.SetCurrentArea(this); });
  // A grid whose newest row was in sight keeps it there when its window is resized.
  if (tree_ && watched == tree_->viewport() && event->type() == QEvent::Resize) {
    const int count = model_->rowCount();
    const auto *resize = static_cast<QResizeEvent *>(event);
    if (count > 0 && SortColumn() == Terminal().DateColumn() && !SortDescending()) {
      // The viewport already has its new size here, but the scroll offset is still the old one, so
      // the row is tested against the old height. With a height going from 300 to 200 and the last
      // row at 280, 280 < 300 says it was in sight, though it would now be cut off.
      const QRect last = tree_->visualRect(model_->index(count - 1, 0));
      if (last.isValid() && last.top() < resize->oldSize().height()) {
        tail_ = true;
        // Queued, so that the scroll runs after the tree has handled the resize and updated its
        // scroll range.
        QMetaObject::invokeMethod(this, [this] { ScrollToNewestIfRemembered(); },
                                  Qt::QueuedConnection);
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

// --- columns and sorting -----------------------------------------------------------------

void TViewArea::SetupColumns(const std::vector<TRequestColumnDef> &columns, int sortColumn,
                             bool sortDescending) {
  model_->SetColumns(columns);
  // Kept the same length as the model's columns: the other methods check an index against
  // ColumnCount() and then use it here unchecked.
  hiddenWidths_.assign(columns.size(), 0);
  if (tree_) {
    for (int i = 0; i < int(columns.size()); ++i) {
      // The kind's widths are the design font's; a wider desktop font would clip them.
      const int width = ScaledPixels(columns[size_t(i)].Width, tree_);
      // Sized before it is hidden, and remembered as well, so a column that starts hidden opens at
      // its default width.
      tree_->header()->resizeSection(i, width);
      hiddenWidths_[size_t(i)] = width;
      tree_->header()->setSectionHidden(i, !columns[size_t(i)].Shown);
    }
  }
  SortBy(sortColumn, sortDescending);
}

int TViewArea::ColumnCount() const {
  return int(model_->Columns().size());
}

int TViewArea::SortColumn() const {
  return model_->SortColumn();
}

bool TViewArea::SortDescending() const {
  return model_->SortOrder() == Qt::DescendingOrder;
}

void TViewArea::ApplySortToHeader() {
  if (!tree_) return;
  QHeaderView *header = tree_->header();
  // On a click Qt moves the arrow by its own rule, so it is set back to what the model holds. The
  // signals are blocked so that this correction is not taken for a new sort request.
  const QSignalBlocker block(header);
  header->setSortIndicator(model_->SortColumn(), model_->SortOrder());
}

void TViewArea::SortBy(int column, bool descending) {
  model_->sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  ApplySortToHeader();
}

void TViewArea::HeaderClicked(int column) {
  if (column < 0 || column >= ColumnCount()) return;
  if (column == SortColumn())
    SortBy(column, !SortDescending());
  else
    SortBy(column, SortDescending());
}

bool TViewArea::ColumnVisible(int column) const {
  return tree_ && column >= 0 && column < ColumnCount() && !tree_->header()->isSectionHidden(column);
}

void TViewArea::SetColumnVisible(int column, bool visible) {
  if (!tree_ || column < 0 || column >= ColumnCount() || ColumnVisible(column) == visible) return;
  QHeaderView *header = tree_->header();
  // Read before hiding, because Qt reports a hidden section's size as 0.
  if (!visible) hiddenWidths_[size_t(column)] = header->sectionSize(column);
  header->setSectionHidden(column, !visible);
  // The header would bring back the width the column had when hidden; a width set
  // meanwhile (a loaded layout) is the one that counts.
  if (visible) header->resizeSection(column, hiddenWidths_[size_t(column)]);
}

int TViewArea::ColumnWidth(int column) const {
  if (!tree_ || column < 0 || column >= ColumnCount()) return 0;
  return ColumnVisible(column) ? tree_->header()->sectionSize(column) : hiddenWidths_[size_t(column)];
}

void TViewArea::SetColumnWidth(int column, int width) {
  if (!tree_ || column < 0 || column >= ColumnCount() || width < 0) return;
  // A hidden column only has its width remembered; SetColumnVisible applies it when the column is
  // shown.
  hiddenWidths_[size_t(column)] = width;
  if (ColumnVisible(column)) tree_->header()->resizeSection(column, width);
}

int TViewArea::ColumnPosition(int column) const {
  return tree_ ? tree_->header()->visualIndex(column) : column;
}

void TViewArea::SetColumnPosition(int column, int position) {
  if (!tree_ || column < 0 || column >= ColumnCount()) return;
  // The check above guarantees at least one column, so the upper bound is never below 0. A saved
  // position past the end puts the column last.
  position = std::clamp(position, 0, ColumnCount() - 1);
  // Columns are named by logical index throughout, while moveSection wants visual places, hence
  // the translation of the first argument.
  QHeaderView *header = tree_->header();
  header->moveSection(header->visualIndex(column), position);
}

// --- rows --------------------------------------------------------------------------------

void TViewArea::BeginUpdate() {
  ++updateCount_;
}

void TViewArea::EndUpdate() {
  // An EndUpdate without its BeginUpdate is ignored, so the count cannot go below zero and leave
  // the area locked.
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0 && pendingRefreshes_ > 0) {
    // Cleared before the refresh, so requests counted during the lock are spent whatever the
    // refresh itself does.
    pendingRefreshes_ = 0;
    Refresh();
  }
}

void TViewArea::Refresh() {
  if (Updating()) {
    ++pendingRefreshes_;
    return;
  }
  const TCursorScope cursor;
  QElapsedTimer timer;
  timer.start();
  std::vector<TBaseRequest *> list;
  Terminal().GetRequests(list, view_.ViewKind(), side_);
  // Taken before the filters, so the logged number is what the terminal supplied, not what the
  // grid shows. The logged time covers fetching, filtering and filling the rows.
  const int count = int(list.size());
  FilterRequests(list, nullptr);
  SetRows(std::move(list));
  WriteLog(QStringLiteral("Отфильтрован №%1 за \"%2\" сек. Количество=%3")
               .arg(side_)
               .arg(double(timer.nsecsElapsed()) / 1e9, 0, 'f', 3)
               .arg(count));
}

// Narrows the list in stages: first the rule of the view's kind, then the area's own filter group,
// then the view's active filters, and last the search text. Each stage sees only what the one
// before it left, and the order of the remaining requests is kept.
void TViewArea::FilterRequests(std::vector<TBaseRequest *> &list, const TBaseFilter *leftOut) const {
  const std::uint8_t kind = view_.ViewKind();
  if (kind == kViewKindOwn)
    std::erase_if(list, [](const TBaseRequest *r) { return !r->IsOwn(); });
  else if (kind == kViewKindPosted)
    std::erase_if(list, [](const TBaseRequest *r) {
      return r->Status() != rsActive && r->Status() != rsToDelete;
    });
  if (filterGroup_ && leftOut != filterGroup_.get() && view_.ApplyGroupFilter)
    view_.ApplyGroupFilter(*filterGroup_, list, side_);
  for (int i = 0; i < view_.FilterCount() && !list.empty(); ++i) {
    const TBaseFilter *filter = view_.GetFilter(i);
    // The search filter is passed over here because it is matched below against each request's
    // search text, not through ApplyFilter.
    if (filter == leftOut || filter == view_.SearchFilter() || !filter->IsActive()) continue;
    if (view_.ApplyFilter) view_.ApplyFilter(*filter, list, side_);
  }
  if (const TSearchFilter *search = view_.SearchFilter()) {
    const QString text = search->GetActiveText().toUpper();
    if (!text.isEmpty())
      std::erase_if(list, [this, &text](const TBaseRequest *r) {
        // Both sides are upper-cased, so the search ignores case and finds the text anywhere in
        // the request's search text.
        return !view_.GetSearchText(*r).toUpper().contains(text);
      });
  }
}

void TViewArea::SetRows(std::vector<TBaseRequest *> list) {
  // Read before the rows are replaced: the focus is known only as a row index, and the same index
  // may mean another request afterwards.
  TBaseRequest *focused = FocusedRequest();
  model_->SetRows(std::move(list));
  RestoreFocus(focused);
  if (!widthsSettled_ && model_->rowCount() > 0) FitColumnsToRows();
}

void TViewArea::FitColumnsToRows() {
  // Set even when there is no tree, so the fitting is tried once and later refreshes do not move
  // widths the user has since dragged.
  widthsSettled_ = true;
  if (!tree_) return;
  // The first and the last rows stand for the rest: a busy board holds 100,000.
  constexpr int kSampleRows = 200;
  const int rows = model_->rowCount();
  std::vector<int> sample;
  for (int row = 0; row < rows && row < kSampleRows; ++row) sample.push_back(row);
  // Starting no lower than 200 keeps a row from being measured twice: 250 rows give 0-199 and
  // 200-249, and 1000 rows give 0-199 and 800-999.
  for (int row = std::max(kSampleRows, rows - kSampleRows); row < rows; ++row) sample.push_back(row);
  QHeaderView *header = tree_->header();
  const QFontMetrics cells(tree_->font());
  const QFontMetrics captions(header->font());
  const int padding = ScaledPixels(12, tree_);
  const int widest = ScaledPixels(320, tree_);
  for (int column = 0; column < ColumnCount(); ++column) {
    if (header->isSectionHidden(column)) continue;
    int needed = captions.horizontalAdvance(
        model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    for (const int row : sample)
      needed = std::max(needed, cells.horizontalAdvance(Terminal().GetCellText(model_->Request(row), column)));
    // Columns only grow. At a scale of 1, a widest text of 95 needs 95 + 12 = 107, so a column of
    // 80 becomes 107 and one of 120 stays; a text of 400 is held to 320.
    needed = std::min(needed + padding, widest);
    if (needed > header->sectionSize(column)) {
      header->resizeSection(column, needed);
      hiddenWidths_[size_t(column)] = needed;
    }
  }
}

// Falls back to the newest end when the remembered request is gone or there was none: the top row
// if new requests come on top, otherwise the last. The selection becomes that single row, so a
// multiple selection does not survive a refresh.
void TViewArea::RestoreFocus(TBaseRequest *remembered) {
  if (!tree_) return;
  int row = model_->RowOf(remembered);
  if (row < 0 && model_->rowCount() > 0)
    row = Terminal().Options().GetNewOnTop() ? 0 : model_->rowCount() - 1;
  if (row < 0) return;
  const QModelIndex index = model_->index(row, 0);
  tree_->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TViewArea::FocusRequest(TBaseRequest *request) {
  const int row = model_->RowOf(request);
  if (row < 0 || !tree_) return false;
  tree_->selectionModel()->setCurrentIndex(
      model_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  return true;
}

void TViewArea::UpdateRows(const std::vector<TBaseRequest *> &changed) {
  std::vector<TBaseRequest *> kept(changed);
  const bool archive = view_.ViewKind() == kViewKindArchive;
  // A request changes views by its status: one that turns to rsDeleted fails here in the ordinary
  // views, and so loses its row below, but passes in the archive, where it is added.
  std::erase_if(kept, [archive](const TBaseRequest *r) {
    return archive ? r->Status() != rsDeleted : r->Status() == rsDeleted;
  });
  // Must come before rows are added or removed, since it judges by where the last row stands now.
  RememberNewestVisible();
  FilterRequests(kept, nullptr);
  const std::unordered_set<const TBaseRequest *> passed(kept.begin(), kept.end());
  std::vector<TBaseRequest *> added;
  bool touched = false;
  // Walks the full list of changes, not the filtered one: a request that no longer passes still
  // needs its row taken away. For one that was never shown, RemoveRequest does nothing.
  for (TBaseRequest *request : changed) {
    if (!passed.count(request)) {
      RemoveRequest(request);
    } else if (model_->Contains(request)) {
      RepaintRequest(request);
      touched = true;
    } else {
      // Collected and added together after the loop, so the model takes them in one call.
      added.push_back(request);
    }
  }
  if (!added.empty()) {
    const bool hadRows = model_->rowCount() > 0;
    model_->AddRows(std::move(added));
    touched = true;
    // The first rows of an empty grid get a focus; later arrivals leave the user's focus where it
    // is.
    if (!hadRows) RestoreFocus(nullptr);
    if (!widthsSettled_) FitColumnsToRows();
  }
  if (touched) ScrollToNewestIfRemembered();
}

void TViewArea::RemoveRequest(TBaseRequest *request) {
  const int row = model_->RowOf(request);
  if (row < 0) return;
  GuardBoundary("TViewArea.RemoveRequest", [&] {
    const bool focused = tree_ && tree_->currentIndex().row() == row;
    TBaseRequest *next = nullptr;
    // The neighbour is picked before the removal shifts the rows: the one below, or the one above
    // when the last row goes. With row 4 of rows 0-4 focused there is no row 5, so row 3 takes the
    // focus.
    if (focused) next = model_->Request(row + 1) ? model_->Request(row + 1) : model_->Request(row - 1);
    model_->RemoveRow(row);
    if (focused && next) FocusRequest(next);
  });
}

void TViewArea::RepaintRequest(TBaseRequest *request) {
  model_->RepaintRow(model_->RowOf(request));
}

void TViewArea::Repaint() {
  model_->RepaintAll();
  if (tree_) tree_->viewport()->update();
}

TBaseRequest *TViewArea::FocusedRequest() const {
  if (!tree_) return nullptr;
  const QModelIndex current = tree_->currentIndex();
  return current.isValid() ? model_->Request(current.row()) : nullptr;
}

std::vector<TBaseRequest *> TViewArea::SelectedRequests() const {
  std::vector<TBaseRequest *> selected;
  if (!tree_) return selected;
  QModelIndexList rows = tree_->selectionModel()->selectedRows();
  // Qt gives the selected rows by selection range, not from top to bottom.
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
  for (const QModelIndex &index : rows)
    if (TBaseRequest *request = model_->Request(index.row())) selected.push_back(request);
  return selected;
}

// --- the newest row ----------------------------------------------------------------------

void TViewArea::RememberNewestVisible() {
  // Only an ascending sort by date puts the newest request last; under any other sort the grid
  // must not jump.
  if (SortColumn() != Terminal().DateColumn() || SortDescending() || !tree_) {
    tail_ = false;
    return;
  }
  const int count = model_->rowCount();
  if (count == 0) {
    // An empty grid counts as being at its end, so the first rows to arrive are followed down.
    tail_ = true;
    return;
  }
  const QRect last = tree_->visualRect(model_->index(count - 1, 0));
  // A row not laid out (or far below) has an empty rectangle.
  tail_ = last.isValid() && last.top() < tree_->viewport()->height();
}

void TViewArea::ScrollToNewestIfRemembered() {
  if (!tail_ || !tree_) return;
  // The flag serves one scroll: the next change has to find the newest row in sight again.
  tail_ = false;
  const int count = model_->rowCount();
  if (count > 0) tree_->scrollTo(model_->index(count - 1, 0), QAbstractItemView::EnsureVisible);
}

// --- saved texts -------------------------------------------------------------------------

void TViewArea::SaveColumnLayout(QStringList &lines) const {
  const QString prefix = Prefix();
  QStringList widths, visible, positions;
  for (int i = 0; i < ColumnCount(); ++i) {
    // ColumnWidth gives a hidden column's remembered width, not 0. Three columns of 80, 90 and 70
    // in the buy grid with the second hidden are saved as "BUYWIDTH=80:90:70;" and
    // "BUYVISIBLE=-1:0:-1;".
    widths << QString::number(ColumnWidth(i));
    visible << (ColumnVisible(i) ? QStringLiteral("-1") : QStringLiteral("0"));
    positions << QString::number(ColumnPosition(i));
  }
  lines << prefix + QStringLiteral("COLCOUNT=") + QString::number(ColumnCount()) + u';'
        << prefix + QStringLiteral("WIDTH=") + widths.join(u':') + u';'
        << prefix + QStringLiteral("VISIBLE=") + visible.join(u':') + u';'
        << prefix + QStringLiteral("POSITION=") + positions.join(u':') + u';';
}

void TViewArea::LoadColumnLayout(const QString &text) {
  const QString prefix = Prefix();
  const std::optional<QString> count = ValueAfter(text, prefix + QStringLiteral("COLCOUNT="));
  bool number = false;
  // A layout saved for another number of columns is dropped whole, because its values are matched
  // to columns by place alone.
  if (!count || count->trimmed().toInt(&number) != ColumnCount() || !number || ColumnCount() == 0)
    return;
  const auto values = [&](const char *key) {
    const std::optional<QString> value = ValueAfter(text, prefix + QLatin1String(key));
    return value ? value->split(u':') : QStringList();
  };
  // A value that is not a number ends that key's list, as an empty one does: what came
  // before it is kept and the window still opens.
  const auto each = [this](const QStringList &list, const auto &apply) {
    for (int i = 0; i < list.size() && i < ColumnCount(); ++i) {
      if (list[i].trimmed().isEmpty()) break;
      if (!apply(i, list[i].trimmed())) break;
    }
  };
  each(values("WIDTH="), [this](int i, const QString &v) {
    bool ok = false;
    const int width = v.toInt(&ok);
    if (ok) SetColumnWidth(i, width);
    // The user's widths are not fitted again.
    if (ok) widthsSettled_ = true;
    return ok;
  });
  each(values("VISIBLE="), [this](int i, const QString &v) {
    SetColumnVisible(i, TrueText(v));
    return true;
  });
  // Positions are applied in logical order, each move shifting the columns in between. For "2:0:1"
  // the order 0,1,2 becomes 1,2,0 with the first move, and the other two find their columns
  // already in place.
  each(values("POSITION="), [this](int i, const QString &v) {
    bool ok = false;
    const int position = v.toInt(&ok);
    if (ok) SetColumnPosition(i, position);
    return ok;
  });
}

bool TViewArea::SortedByDefault() const {
  return SortColumn() == Terminal().DateColumn() &&
         SortDescending() == Terminal().Options().GetNewOnTop();
}

void TViewArea::SaveSortState(QStringList &lines) const {
  if (SortedByDefault()) return;
  // The column count is saved too, so that LoadSortState can tell when the column number belongs
  // to another set of columns. "BUYSorting=3;1;12;" means column 3, descending, of 12.
  lines << Prefix() + QStringLiteral("Sorting=%1;%2;%3;")
                          .arg(SortColumn())
                          .arg(SortDescending() ? 1 : 0)
                          .arg(ColumnCount());
}

bool TViewArea::LoadSortState(const QString &name, const QString &value) {
  if (name.toUpper() != Prefix() + QStringLiteral("SORTING")) return false;
  const QStringList parts = value.split(u';');
  // The current sort stands in for any part that is missing or not a number, so "5" alone changes
  // the column and keeps the direction.
  int column = SortColumn();
  int direction = SortDescending() ? 1 : 0;
  int count = ColumnCount();
  const auto read = [&parts](int index, int &into) {
    bool ok = false;
    const int number = index < parts.size() ? parts[index].trimmed().toInt(&ok) : 0;
    if (ok) into = number;
  };
  read(0, column);
  read(1, direction);
  read(2, count);
  if (count == ColumnCount() && column >= 0 && column < ColumnCount())
    SortBy(column, direction != 0);
  // The line counts as recognised even when its sort was refused, so the caller need not try it
  // elsewhere.
  return true;
}

// --- filter group ------------------------------------------------------------------------

void TViewArea::SetFilterGroup(std::unique_ptr<TGroupOfFilters> group) {
  filterGroup_ = std::move(group);
  if (!filterGroup_) return;
  filterGroup_->OnChange = [this](QObject *) { Refresh(); };
  // The group and each of its members are routed separately.
  view_.RouteDrops(*filterGroup_);
  for (int i = 0; i < filterGroup_->MemberCount(); ++i)
    view_.RouteDrops(*filterGroup_->GetMember(i));
}

void TViewArea::CopyFiltersTo(TViewArea &other) {
  // States are carried over member by member in order, so groups with different member counts are
  // left alone.
  if (&other == this || !filterGroup_ || !other.filterGroup_ ||
      filterGroup_->MemberCount() != other.filterGroup_->MemberCount())
    return;
  // Holds the other area's refreshes while the states are loaded, so it refreshes at most once,
  // with the last state in place.
  other.BeginUpdate();
  GuardBoundary("TViewArea.CopyFiltersTo", [&] {
    for (int i = 0; i < filterGroup_->MemberCount(); ++i) {
      QString state;
      filterGroup_->GetMember(i)->SaveState(state);
      other.filterGroup_->GetMember(i)->LoadState(state);
    }
    other.filterGroup_->SetSwitchedOn(filterGroup_->IsSwitchedOn());
  });
  other.EndUpdate();
}

// --- double-click ------------------------------------------------------------------------

void TViewArea::RowDoubleClicked(int row, int column) {
  TBaseRequest *request = model_->Request(row);
  if (!request) return;
  TBaseElement *element = nullptr;
  const int kind = Terminal().GetCellKind(request, column, &element);
  TFrameViewRequests *frame = view_.Frame();
  if (!frame) return;
  const TFrameViewRequests::TCommandHooks &hooks = frame->Commands;
  // A kind with its own command ends here even when its hook is unset; only the remaining kinds
  // reach OnRequestDblClick.
  switch (kind) {
    case kCellElement:
      if (hooks.OpenCatalog) hooks.OpenCatalog(request, column);
      return;
    case kCellNote:
      if (hooks.EditNote) hooks.EditNote(request);
      return;
    case kCellCalculation:
      if (hooks.RunCalculator) hooks.RunCalculator(request);
      return;
    case kCellComment:
      if (hooks.ShowComment)
        hooks.ShowComment(QStringLiteral("Полный текст комментария заявки №") +
                              request->GetNumberText(),
                          request->Comment);
      return;
    default:
      if (frame->OnRequestDblClick) frame->OnRequestDblClick(request, column);
  }
}
