/*
 * Supplies a request grid with its table model and its cell drawing. The model holds the
 * terminal's request pointers in display order, asks the terminal for texts, hints and
 * comparisons, and keeps a request-to-row index that is built on demand and has to be invalidated
 * whenever the rows change. Sorting tries a quick way by ranked texts first and falls back to
 * comparing requests pair by pair; outside a reset it runs through Reorder, which keeps the
 * selection on its requests. The delegate gets the request back through kRequestRole and derives
 * colours and fonts from its bases, its age and the cell's style.
 */
#include "terminal/widgets/UnitRequestRows.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatalogBasis.h"
#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitElementDrag.h"
#include "catalogs/UnitElementList.h"
#include "controls/UnitColors.h"
#include "core/UnitErrorGuard.h"
#include "core/base/UnitOvantSystem.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitBaseRequest.h"
#include "terminal/UnitTerminalOptions.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QHelpEvent>
#include <QMimeData>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <memory>

std::optional<TColor> GetAgeColor(const TBaseTerminal &terminal, std::int64_t utcTime,
                                  std::int64_t utcNow) {
  // Local times on both sides: across a change of the clocks the age is what the trader
  // reads off his wall clock.
  const QDateTime now = UtcSecondsToLocalDateTime(std::uint32_t(utcNow));
  const QDateTime then = UtcSecondsToLocalDateTime(std::uint32_t(utcTime));
  // The distance counts in both directions, so a time slightly in the future is coloured like one
  // just as far in the past.
  const double hours = std::abs(double(then.secsTo(now))) / 3600.0;
  // Whole tenths of an hour, rounded down: 59 minutes give 9 and Hour1Color, 60 minutes give 10
  // and Hour2Color. 8 h 5 min give 80 and still Hour8Color, 8 h 10 min give 81 and no colour.
  const auto tenths = std::int64_t(std::floor(hours * 10.0));
  const TTerminalOptions &options = terminal.Options();
  if (tenths < 10) return options.Hour1Color;
  if (tenths < 20) return options.Hour2Color;
  if (tenths < 40) return options.Hour4Color;
  if (tenths < 81) return options.Hour8Color;
  return std::nullopt;
}

// Keeps the order of the tags, which matters to CellLook, where the first basis with a colour
// wins. Tags that are no basis are left out, and a request without a tag list gives an empty
// result.
std::vector<TBasisElement *> RequestBases(TBaseTerminal &terminal, const TBaseRequest &request) {
  std::vector<TBasisElement *> bases;
  if (TElementList *tags = terminal.GetTagElements(request.TagsIndex()))
    for (int i = 0; i < tags->Count(); ++i)
      if (auto *basis = dynamic_cast<TBasisElement *>(tags->GetItem(i))) bases.push_back(basis);
  return bases;
}

// --- the rows ----------------------------------------------------------------------------

TRequestRowsModel::TRequestRowsModel(TBaseTerminal &terminal, QObject *parent)
    : QAbstractTableModel(parent), terminal_(terminal) {}

void TRequestRowsModel::SetColumns(const std::vector<TRequestColumnDef> &columns) {
  beginResetModel();
  columns_ = columns;
  // What was learnt about sorting by text belongs to the old columns, so each new column is tried
  // afresh.
  textOrder_.clear();
  endResetModel();
}

void TRequestRowsModel::SetRows(std::vector<TBaseRequest *> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  // Inside the reset the rows can be sorted directly, without Reorder, since a reset drops all
  // persistent indexes anyway. The guard keeps a failed comparison from skipping endResetModel.
  GuardBoundary("TRequestRowsModel.SetRows", [this] { SortRows(); });
  rowIndexValid_ = false;
  endResetModel();
}

TBaseRequest *TRequestRowsModel::Request(int row) const {
  // The callers rely on null for a row out of range, -1 of an invalid index included.
  return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)] : nullptr;
}

// Built at the first lookup after a change, so several changes in a row cost one pass and not one
// each. Whoever changes rows_ has to clear rowIndexValid_.
void TRequestRowsModel::IndexRows() const {
  if (rowIndexValid_) return;
  rowIndex_.clear();
  rowIndex_.reserve(qsizetype(rows_.size()));
  for (int row = 0; row < int(rows_.size()); ++row) rowIndex_.insert(rows_[size_t(row)], row);
  rowIndexValid_ = true;
}

int TRequestRowsModel::RowOf(const TBaseRequest *request) const {
  if (!request) return -1;
  IndexRows();
  return rowIndex_.value(request, -1);
}

bool TRequestRowsModel::Before(const TBaseRequest *a, const TBaseRequest *b) const {
  // Descending order swaps the two requests and does not negate the result: equal requests then
  // answer false both ways, which the standard sorts require of a comparison.
  const int result = sortOrder_ == Qt::AscendingOrder
                         ? terminal_.CompareRequests(sortColumn_, a, b)
                         : terminal_.CompareRequests(sortColumn_, b, a);
  return result < 0;
}

void TRequestRowsModel::SortRows() {
  // SortByTexts writes to rows_ only when it succeeds, so after false the long sort starts from
  // the untouched order. The caller has to announce the change and invalidate the row index.
  if (!Sorted() || SortByTexts()) return;
  std::stable_sort(rows_.begin(), rows_.end(),
                   [this](const TBaseRequest *a, const TBaseRequest *b) { return Before(a, b); });
}

bool TRequestRowsModel::SortByTexts() {
  // Most columns are compared by their texts: asking the terminal for two texts at every
  // comparison costs a grid of a busy board seconds, reading each text once does not.
  // The terminal's order still decides: the texts' order is kept only when it agrees
  // with it at every row, and a column where it once did not is sorted the long way.
  constexpr std::size_t kFewRows = 64;
  const int column = sortColumn_;
  if (column == terminal_.DateColumn() || rows_.size() < kFewRows) return false;
  // Each column counts as sortable by text until a check fails.
  if (textOrder_.size() != columns_.size()) textOrder_.assign(columns_.size(), true);
  if (!textOrder_[size_t(column)]) return false;
  // A busy board shows few distinct texts in a column (traders, products, bases) against
  // many rows, and a kind hands out the same shared text for the same element: each
  // distinct text is folded once, the distinct texts are sorted, and the rows are ordered
  // by their texts' ranks.
  struct TKeyed {
    // Holds the id of the row's text at first and is replaced by the rank of that text once the
    // texts are sorted.
    int Rank;
    TBaseRequest *Request;
  };
  std::vector<TKeyed> keyed;
  keyed.reserve(rows_.size());
  // The texts stay alive to the end, so that a text's data is nobody else's meanwhile.
  std::vector<QString> texts;
  texts.reserve(rows_.size());
  QHash<const QChar *, int> byData;
  QHash<QString, int> byKey;
  std::vector<QString> keys;
  for (TBaseRequest *request : rows_) {
    texts.push_back(terminal_.GetCellText(request, column));
    const QString &text = texts.back();
    // Rows that share one string buffer are recognised by its address, without folding or hashing
    // the text again.
    int id = byData.value(text.constData(), -1);
    if (id < 0) {
      // Folded, so that texts differing only in case get one id and count as equal.
      const QString key = text.toCaseFolded();
      id = byKey.value(key, -1);
      if (id < 0) {
        id = int(keys.size());
        byKey.insert(key, id);
        keys.push_back(key);
      }
      // Empty texts are not entered by address; they are found by their key each time.
      if (!text.isEmpty()) byData.insert(text.constData(), id);
    }
    keyed.push_back({id, request});
  }
  std::vector<int> order(keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  std::sort(order.begin(), order.end(),
            [&keys](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
  const bool descending = sortOrder_ == Qt::DescendingOrder;
  std::vector<int> rank(keys.size());
  // Turns the sorted order round into a rank for each id. Keys b, a, c have ids 0, 1, 2 and order
  // 1, 0, 2: ascending, a gets 0, b 1 and c 2; descending, a gets 2, b 1 and c 0.
  for (std::size_t i = 0; i < order.size(); ++i)
    rank[size_t(order[i])] = descending ? int(order.size() - 1 - i) : int(i);
  for (TKeyed &row : keyed) row.Rank = rank[size_t(row.Rank)];
  // Equal texts keep the rows' previous order, as a stable sort of the texts would.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const TKeyed &a, const TKeyed &b) { return a.Rank < b.Rank; });
  // A column the kind compares by its texts skips the check of the texts' order.
  const bool declared = terminal_.ComparesByText(column);
  // Neighbours are enough to check an order, so 1000 rows take at most 999 comparisons. One row
  // that belongs before its predecessor rejects the result.
  for (std::size_t i = 1; i < keyed.size() && !declared; ++i)
    if (Before(keyed[i].Request, keyed[i - 1].Request)) {
      // Later sorts of this column go straight to the long way, until the columns are set anew.
      textOrder_[size_t(column)] = false;
      return false;
    }
  for (std::size_t i = 0; i < keyed.size(); ++i) rows_[i] = keyed[i].Request;
  return true;
}

void TRequestRowsModel::AddRows(std::vector<TBaseRequest *> requests) {
  if (requests.empty()) return;
  const int first = int(rows_.size());
  // Qt wants one unbroken range, so the new rows are announced at the end first and moved to their
  // places in a second step. Three requests added to 100 rows are announced as rows 100 to 102.
  beginInsertRows({}, first, first + int(requests.size()) - 1);
  rows_.insert(rows_.end(), requests.begin(), requests.end());
  rowIndexValid_ = false;
  endInsertRows();
  if (!Sorted()) return;
  // The new rows go where the sort puts them; a merge touches every row once, where
  // inserting them one by one would move the whole list for each.
  Reorder([this, first] {
    const auto middle = rows_.begin() + first;
    const auto less = [this](const TBaseRequest *a, const TBaseRequest *b) { return Before(a, b); };
    std::stable_sort(middle, rows_.end(), less);
    // Relies on the rows before first being in this order already; only the new ones were sorted
    // just now. Among equals the old rows stay ahead of the new.
    std::inplace_merge(rows_.begin(), middle, rows_.end(), less);
  });
}

void TRequestRowsModel::Reorder(const std::function<void()> &reorder) {
  // Selection and focus are persistent indexes: they follow their requests.
  const QModelIndexList persistent = persistentIndexList();
  // The requests are noted while the old row numbers still hold; afterwards the numbers alone
  // would point at other requests.
  std::vector<TBaseRequest *> before;
  before.reserve(size_t(persistent.size()));
  for (const QModelIndex &index : persistent) before.push_back(Request(index.row()));
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  GuardBoundary("TRequestRowsModel.Reorder", reorder);
  // Has to come before RowOf below, which would otherwise answer with the old rows. A selected
  // request that went from row 5 to row 0 then gets an index of row 0 in the same column.
  rowIndexValid_ = false;
  QModelIndexList moved;
  moved.reserve(persistent.size());
  for (qsizetype i = 0; i < persistent.size(); ++i)
    moved << index(RowOf(before[size_t(i)]), persistent[i].column());
  changePersistentIndexList(persistent, moved);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TRequestRowsModel::RemoveRow(int row) {
  // Also takes the -1 that RowOf gives for an unknown request.
  if (row < 0 || row >= int(rows_.size())) return;
  beginRemoveRows({}, row, row);
  rows_.erase(rows_.begin() + row);
  rowIndexValid_ = false;
  endRemoveRows();
}

void TRequestRowsModel::RepaintRow(int row) {
  // Only redraws: the row keeps its place even if its value in the sorted column has changed.
  // Without columns there is no last cell to name.
  if (row < 0 || row >= int(rows_.size()) || columns_.empty()) return;
  emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
}

void TRequestRowsModel::RepaintAll() {
  if (rows_.empty() || columns_.empty()) return;
  emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, int(columns_.size()) - 1));
}

void TRequestRowsModel::sort(int column, Qt::SortOrder order) {
  sortColumn_ = column;
  sortOrder_ = order;
  // When Sorted() answers no, the rows keep the order they have.
  if (Sorted()) Reorder([this] { SortRows(); });
}

int TRequestRowsModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int TRequestRowsModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TRequestRowsModel::data(const QModelIndex &index, int role) const {
  const TBaseRequest *request = Request(index.row());
  if (!request || index.column() >= int(columns_.size())) return {};
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      // A failure in the terminal costs this one cell its text; an exception must not pass through
      // Qt's event handling, which calls this.
      return GuardedValue("TRequestRowsModel.GetCellText", QString(),
                          [&] { return terminal_.GetCellText(request, column); });
    case Qt::ToolTipRole:
      return GuardedValue("TRequestRowsModel.GetCellHint", QString(),
                          [&] { return terminal_.GetCellHint(request, column); });
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(
          Qt::AlignVCenter |
          (columns_[size_t(column)].RightAligned ? Qt::AlignRight : Qt::AlignLeft));
    case kRequestRole:
      // The pointer travels as an integer, and the delegate casts it back. It is good only while
      // the request is still in the model, so it must not be stored.
      return QVariant::fromValue(reinterpret_cast<quintptr>(request));
    default:
      return {};
  }
}

QVariant TRequestRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size())) return {};
  const TRequestColumnDef &column = columns_[size_t(section)];
  if (role == Qt::DisplayRole) return column.Caption;
  // A column without a hint of its own shows its full caption, which helps where the header is too
  // narrow for it.
  if (role == Qt::ToolTipRole) return column.Hint.isEmpty() ? column.Caption : column.Hint;
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignVCenter |
                               (column.RightAligned ? Qt::AlignRight : Qt::AlignLeft));
  return {};
}

Qt::ItemFlags TRequestRowsModel::flags(const QModelIndex &index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TRequestRowsModel::mimeTypes() const {
  return {QString::fromLatin1(kRequestRefsMimeType), QString::fromLatin1(kElementRefsMimeType),
          QStringLiteral("text/plain")};
}

QMimeData *TRequestRowsModel::mimeData(const QModelIndexList &indexes) const {
  std::vector<int> rows;
  for (const QModelIndex &index : indexes)
    if (index.isValid() && index.row() < int(rows_.size())) rows.push_back(index.row());
  // A selected row brings one index per column, so with 8 columns it comes 8 times. Sorting and
  // removing repeats leaves each row once, from top to bottom.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  // Null tells Qt that there is nothing to drag.
  if (rows.empty()) return nullptr;
  auto data = std::make_unique<QMimeData>();
  QStringList identities, lines;
  TElementList elements;
  for (const int row : rows) {
    const TBaseRequest *request = rows_[size_t(row)];
    // Server 3 and number 1045 give "3:1045". This stands outside the guard, so a request whose
    // texts cannot be read is still named in the dragged data.
    identities << QStringLiteral("%1:%2").arg(request->ServerId).arg(request->Number);
    GuardBoundary("TRequestRowsModel.mimeData", [&] {
      terminal_.GetDragElements(request, elements);
      QStringList cells;
      for (int column = 0; column < int(columns_.size()); ++column)
        cells << terminal_.GetCellText(request, column);
      lines << cells.join(u'\t');
    });
  }
  QStringList refs;
  for (int i = 0; i < elements.Count(); ++i) refs << GetElementRefText(elements.GetItem(i));
  data->setData(QString::fromLatin1(kRequestRefsMimeType), identities.join(u'\n').toLatin1());
  // The element format is left out when there are no references, so that a drop target does not
  // see an offer with nothing in it.
  if (!refs.isEmpty())
    data->setData(QString::fromLatin1(kElementRefsMimeType), refs.join(u',').toLatin1());
  data->setText(lines.join(u'\n'));
  // The caller takes over the object, as Qt expects; until here an exception would still free it.
  return data.release();
}

// --- drawing -----------------------------------------------------------------------------

TRequestRowDelegate::TRequestRowDelegate(TBaseTerminal &terminal, QObject *parent)
    : QStyledItemDelegate(parent), terminal_(terminal) {}

// Works out a cell's font and its optional background and text colours without painting. A colour
// left unset means that the style's own one is used, and without a request only the option's font
// is returned.
TRequestRowDelegate::TCellLook TRequestRowDelegate::CellLook(const QStyleOptionViewItem &option,
                                                             const QModelIndex &index) const {
  TCellLook look;
  look.Font = option.font;
  auto *request = reinterpret_cast<TBaseRequest *>(index.data(kRequestRole).value<quintptr>());
  if (!request) return look;
  GuardBoundary("TRequestRowDelegate.CellLook", [&] {
    const int column = index.column();
    const bool selected = option.state & QStyle::State_Selected;
    const bool focusedGrid = option.widget && option.widget->hasFocus();
    const std::vector<TBasisElement *> bases = RequestBases(terminal_, *request);

    // The row: the first basis with a background, else the alternating colours.
    const TTerminalOptions &options = terminal_.Options();
    for (const TBasisElement *basis : bases)
      if (basis->HasBackground()) {
        look.Background = ColorToQColor(basis->Background());
        break;
      }
    if (!look.Background)
      look.Background = ColorToQColor(index.row() % 2 ? options.EvenColor : options.OddColor);
    // The age column keeps its colour on a selected row too.
    if (column == terminal_.TimeColumn()) {
      // Clock, where set, takes the place of the terminal's time.
      const std::int64_t now = Clock ? Clock() : terminal_.Now();
      if (const std::optional<TColor> age = GetAgeColor(terminal_, request->Date, now))
        look.Background = ColorToQColor(*age);
    } else if (selected) {
      // No background is the sign for paint to leave the selection highlight in place.
      look.Background.reset();
    }

    std::uint8_t styles = 0;
    bool colourSet = false;
    const bool boldCounts = column != terminal_.DateColumn() && column != terminal_.TimeColumn();
    for (const TBasisElement *basis : bases) {
      if (!colourSet && basis->HasFontColor()) {
        // The first basis with a font colour ends the search even where its colour is not used: on
        // a selected row of the focused grid the text keeps the highlight's colour.
        colourSet = true;
        if (!(selected && focusedGrid)) look.TextColor = ColorToQColor(basis->FontColor());
      }
      std::uint8_t flags = basis->FontStyle();
      if (!boldCounts) flags &= std::uint8_t(~TStyleRecord::kBold);
      // Styles add up over all bases, unlike the colours: a bold basis and an italic one give bold
      // italic. The date and time columns drop the bold part.
      styles |= flags;
    }
    look.Font.setBold(styles & TStyleRecord::kBold);
    look.Font.setItalic(styles & TStyleRecord::kItalic);
    look.Font.setUnderline(styles & TStyleRecord::kUnderline);
    look.Font.setStrikeOut(styles & TStyleRecord::kStrikeOut);
    TStyleRecord style;
    if (terminal_.GetCellStyle(request, column, style)) {
      // The cell's own style is applied last, on top of what the bases gave, and starts from their
      // text colour or else from the palette's.
      QColor colour = look.TextColor.value_or(option.palette.color(QPalette::Text));
      ApplyStyleFont(style, selected, look.Font, colour);
      look.TextColor = colour;
    }
    if (look.Font.italic()) look.Font.setFamily(QStringLiteral("Verdana"));
  });
  return look;
}

void TRequestRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  const TCellLook look = CellLook(opt, index);
  // Texts too long for a cell are drawn whole, as far as the cell shows them.
  opt.textElideMode = Qt::ElideNone;
  opt.font = look.Font;
  opt.fontMetrics = QFontMetrics(look.Font);
  if (look.Background) {
    // Filled before the style draws the item. The selected state is then cleared, or the style
    // would paint its highlight over this colour.
    painter->fillRect(opt.rect, *look.Background);
    // A selected row's age cell shows its age colour instead of the highlight.
    opt.state &= ~QStyle::State_Selected;
  }
  auto *request = reinterpret_cast<TBaseRequest *>(index.data(kRequestRole).value<quintptr>());
  TStyleRecord style;
  if (request && GuardedValue("TRequestRowDelegate.GetCellStyle", false, [&] {
        return terminal_.GetCellStyle(request, index.column(), style);
      }))
    PaintStyleBackground(style, *painter, opt.rect);
  if (look.TextColor) {
    // The style picks one role or the other by the selected state, so both get the colour.
    opt.palette.setColor(QPalette::Text, *look.TextColor);
    opt.palette.setColor(QPalette::HighlightedText, *look.TextColor);
  }
  // The backgrounds are on the painter already; a brush left here would cover them.
  opt.backgroundBrush = Qt::NoBrush;
  const QWidget *widget = opt.widget;
  QStyle *style2 = widget ? widget->style() : QApplication::style();
  style2->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

QSize TRequestRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const {
  constexpr int kRowHeight = 17;
  const QSize base = QStyledItemDelegate::sizeHint(option, index);
  // A font 13 pixels high asks for 15 and gets the minimum of 17; one of 20 pixels gets 22. The
  // width stays as Qt measured it.
  return {base.width(), std::max(kRowHeight, option.fontMetrics.height() + 2)};
}

bool TRequestRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                    const QStyleOptionViewItem &option, const QModelIndex &index) {
  if (!event || event->type() != QEvent::ToolTip || !view) return false;
  const QString hint = index.data(Qt::ToolTipRole).toString();
  const QString text = index.data(Qt::DisplayRole).toString();
  // A hint that only repeats the cell's text is shown only when the text does not fit.
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  const bool fits = QFontMetrics(option.font).horizontalAdvance(text) + 2 * margin <
                    view->visualRect(index).width();
  if (hint.isEmpty() || (hint == text && fits)) {
    // Takes away the hint of the cell the mouse was on before. True is still returned, as the
    // event has been dealt with.
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  QToolTip::showText(event->globalPos(), hint, view);
  return true;
}
