/*
 * Keeps a list of favourites with their columns and rows and shows it as a table the user
 * rearranges by dragging. TFavGridModel and TFavGridView store no favourites: both ask
 * TFavElementsVTV what lies at an index, and the view hands drops and resizes back to it. Drops
 * and loading go through AddOrMove, which makes room, writes the position to the tags of
 * favObject_ and leaves the new table shape to Layout. Changes inside a BeginUpdate/EndUpdate pair
 * are laid out when the outermost pair closes. LoadFavourites does nothing until SetFavObject has
 * supplied the object whose tags it reads.
 */
#include "phone/widgets/UnitFavElements.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <cmath>

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogPhones.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitElementDrag.h"
#include "catalogs/UnitElementList.h"
#include "catalogs/UnitPhoneNumbers.h"
#include "connection/UnitOnlineObjContainer.h"
#include "controls/UnitResImages.h"
#include "core/UnitErrorGuard.h"
#include "core/base/UnitStrUtils.h"
#include "core/widgets/UnitExActions.h"

namespace {

const QColor kBackground(243, 243, 245);
const QColor kTextColour(124, 124, 124);
const QColor kGridColour(214, 220, 224);
constexpr int kFreeCellRows = 10000;
constexpr int kDiodeSize = 24;

// The grid's font family and the narrow faces that stand in for it where it is missing.
QStringList NarrowFamilies() {
  return {QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"),
          QStringLiteral("DejaVu Sans Condensed")};
}

// The frames of the state images, 24 pixels square; none when the strip is missing.
const std::vector<QPixmap> &DiodeImages() {
  // Cut on first use and then kept, since a QPixmap needs the application object to exist. A piece
  // narrower than a frame at the right end is dropped: a strip 100 pixels wide gives four frames,
  // at 0, 24, 48 and 72.
  static const std::vector<QPixmap> frames = [] {
    std::vector<QPixmap> cut;
    const QPixmap strip(QStringLiteral(":/images/PHONE_DIOD_24X24.png"));
    for (int x = 0; x + kDiodeSize <= strip.width(); x += kDiodeSize) cut.push_back(strip.copy(x, 0, kDiodeSize, kDiodeSize));
    return cut;
  }();
  return frames;
}

// Text that is no number gives -1, the same value that marks a favourite without a place, so a
// damaged position is treated as a missing one.
int ReadNumber(const QString &text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok ? value : -1;
}

}  // namespace

// The cells of the grid as the view shows them: a caption and two images per cell.
class TFavGridModel : public QAbstractTableModel {
 public:
  static constexpr int StateImageRole = Qt::UserRole + 1;
  explicit TFavGridModel(TFavElementsVTV &grid) : grid_(grid) {}

  int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : columns_; }
  // Runs for each cell painted and looks the favourite up afresh, so the model has nothing to keep
  // in step with the grid's list. StateImageRole gives the bare frame number and DecorationRole
  // its picture; a frame number outside the strip yields no picture instead of reading past the
  // vector.
  QVariant data(const QModelIndex &index, int role) const override {
    TPosElObj *cell = grid_.CellAt(index.column(), index.row());
    if (!cell) return {};
    switch (role) {
      case Qt::DisplayRole:
        return GetElementCaption(cell->Element);
      case StateImageRole:
        return grid_.StateImage(cell->Element);
      case Qt::DecorationRole: {
        const int frame = grid_.StateImage(cell->Element);
        const std::vector<QPixmap> &frames = DiodeImages();
        return frame >= 0 && frame < int(frames.size()) ? QVariant(frames[std::size_t(frame)]) : QVariant();
      }
      default:
        return {};
    }
  }
  // Empty cells accept drops too, otherwise a favourite could be dropped only onto another one.
  // Without the other flags they can be neither selected nor dragged.
  Qt::ItemFlags flags(const QModelIndex &index) const override {
    Qt::ItemFlags flags = Qt::ItemIsDropEnabled;
    if (grid_.CellAt(index.column(), index.row())) flags |= Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    return flags;
  }
  // A model reset makes the view forget its current cell and selection, so an index taken before a
  // reshape must not be used after it. Repaint is the way to refresh pictures and captions without
  // that loss.
  void Reshape(int rows, int columns) {
    beginResetModel();
    rows_ = rows;
    columns_ = columns;
    endResetModel();
  }
  void Repaint() {
    // With no rows or columns there are no corner indexes to name, so nothing is emitted.
    if (rows_ > 0 && columns_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
  }

 private:
  TFavElementsVTV &grid_;
  int rows_ = 0, columns_ = 0;
};

// The view: presses arm a drag of the favourite, drops place what was dragged.
class TFavGridView : public QTableView {
 public:
  TFavGridView(TFavElementsVTV &grid, QWidget *parent) : QTableView(parent), grid_(grid) {
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(TFavElementsVTV::kRowHeight);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(kDiodeSize, kDiodeSize));
    // Arial Narrow is rarely there off Windows; a narrow face of what is there keeps a
    // short name whole in its 150 px cell, where the regular width of the same face cut
    // even "Склад Омск".
    QFont font;
    font.setFamilies(NarrowFamilies());
    font.setPixelSize(18);
    font.setBold(true);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, kBackground);
    colours.setColor(QPalette::Text, kTextColour);
    // The highlight has the colours of ordinary cells, so a selected favourite looks like the
    // others.
    colours.setColor(QPalette::Highlight, kBackground);
    colours.setColor(QPalette::HighlightedText, kTextColour);
    setPalette(colours);
    setStyleSheet(QStringLiteral("QTableView { gridline-color: rgb(214, 220, 224); }"));
  }

 protected:
  // A right press off the favourites drops the selection and skips the base class, so that
  // SelectedElement then returns none. A left press notes its point and arms the drag, which also
  // marks the press as a possible click for mouseReleaseEvent.
  void mousePressEvent(QMouseEvent *event) override {
    const QModelIndex at = indexAt(event->position().toPoint());
    const bool onFavourite = at.isValid() && grid_.CellAt(at.column(), at.row());
    if (event->button() == Qt::RightButton && !onFavourite) {
      clearSelection();
      setCurrentIndex({});
      return;
    }
    if (event->button() == Qt::LeftButton) {
      pressPoint_ = event->position().toPoint();
      dragArmed_ = onFavourite && !grid_.DialogStyle;
    }
    QTableView::mousePressEvent(event);
  }
  void mouseDoubleClickEvent(QMouseEvent *event) override {
    QTableView::mouseDoubleClickEvent(event);
    const QModelIndex at = indexAt(event->position().toPoint());
    TPosElObj *cell = at.isValid() ? grid_.CellAt(at.column(), at.row()) : nullptr;
    if (cell && grid_.OnCall)
      GuardBoundary("TFavElementsVTV.DblClick", [&] { grid_.OnCall(&grid_, cell->Element, QString()); });
  }
  void mouseMoveEvent(QMouseEvent *event) override {
    // The pointer must travel the platform's drag distance from the press before a drag begins, so
    // a slightly shaky click remains a click.
    if (dragArmed_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
      // Disarmed before the drag runs, so that neither a later move starts a second drag nor a
      // release counts as a click on the favourite.
      dragArmed_ = false;
      GuardBoundary("TFavElementsVTV.StartDrag", [&] {
        if (TBaseElement *element = grid_.SelectedElement()) {
          auto *drag = new QDrag(this);  // Qt frees it after the drag
          // QDrag takes ownership of the mime data, hence the release from the unique_ptr.
          drag->setMimeData(grid_.DragData(element).release());
          drag->exec(Qt::MoveAction);
        }
      });
      return;
    }
    QTableView::mouseMoveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    // A click on a favourite's state image calls it.
    const bool click = dragArmed_ || grid_.DialogStyle;
    // Cleared only after the line above has read it: still armed means that the press was on a
    // favourite and no drag followed. In dialog style the drag is never armed, so there every left
    // release on a favourite counts as a click.
    dragArmed_ = false;
    QTableView::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    TPosElObj *cell = index.isValid() ? grid_.CellAt(index.column(), index.row()) : nullptr;
    if (!click || !cell || !grid_.OnCall || event->button() != Qt::LeftButton) return;
    // The picture's area is its 24 pixels and 4 more, measured from the cell's left edge: a click
    // at offset 27 calls, one at 28 goes to OnNameClick.
    if (at.x() - visualRect(index).left() < kDiodeSize + 4) {
      GuardBoundary("TFavElementsVTV.Click", [&] { grid_.OnCall(&grid_, cell->Element, QString()); });
    } else if (grid_.OnNameClick) {
      GuardBoundary("TFavElementsVTV.NameClick",
                    [&] { grid_.OnNameClick(&grid_, cell->Element, viewport()->mapToGlobal(at)); });
    }
  }
  void dragEnterEvent(QDragEnterEvent *event) override { Accept(event); }
  void dragMoveEvent(QDragMoveEvent *event) override { Accept(event); }
  void dropEvent(QDropEvent *event) override {
    GuardBoundary("TFavElementsVTV.DragDrop", [&] {
      const std::vector<TBaseElement *> elements = grid_.DroppedElements(event->mimeData(), event->source());
      if (grid_.DialogStyle || elements.empty()) return;
      const QPoint at = event->position().toPoint();
      const QModelIndex cell = indexAt(at);
      // A drop outside the table's cells still gets a place. Right of the last column it falls
      // back to column 0; below the last row the row is computed from the height, so with no
      // scrolling y = 100 gives 100 / 28 = row 3, even if rows above it are empty.
      const int column = cell.isValid() ? cell.column() : std::max(0, columnAt(at.x()));
      const int row = cell.isValid() ? cell.row() : (at.y() + verticalOffset()) / TFavElementsVTV::kRowHeight;
      grid_.DropElements(elements, column, row);
      event->acceptProposedAction();
    });
  }
  void resizeEvent(QResizeEvent *event) override {
    QTableView::resizeEvent(event);
    GuardBoundary("TFavElementsVTV.Resize", [&] { grid_.Layout(); });
  }
  void currentChanged(const QModelIndex &current, const QModelIndex &previous) override {
    QTableView::currentChanged(current, previous);
    if (current.isValid() && grid_.CellAt(current.column(), current.row()) && grid_.OnFocus)
      GuardBoundary("TFavElementsVTV.FocusChanged", [&] { grid_.OnFocus(&grid_, current.column()); });
  }

 private:
  // Applies the same two conditions as dropEvent, so the cursor promises a drop only where one
  // would place something.
  void Accept(QDragMoveEvent *event) {
    if (!grid_.DialogStyle && !grid_.DroppedElements(event->mimeData(), event->source()).empty()) {
      event->acceptProposedAction();
    } else {
      event->ignore();
    }
  }

  TFavElementsVTV &grid_;
  QPoint pressPoint_;
  bool dragArmed_ = false;
};

// The parent widget gets both the view and this object as children, while the model belongs to
// this object. The other methods use tree_ and model_ without checking them, so both must be set
// here.
TFavElementsVTV::TFavElementsVTV(QWidget *parent) : QObject(parent) {
  auto *view = new TFavGridView(*this, parent);
  tree_ = view;
  tree_->setObjectName(QStringLiteral("FavElements"));
  model_ = new TFavGridModel(*this);
  model_->setParent(this);
  tree_->setModel(model_);
}

TFavElementsVTV::~TFavElementsVTV() = default;

bool TFavElementsVTV::CanBeFavourite(const TBaseElement *element) {
  if (!element) return false;
  const std::int32_t catalog = element->GetCatalogID();
  return catalog == cidOrgs || catalog == cidUsers || catalog == cidPhoneContacts;
}

// Pairs may nest. Each level is passed on to favObject_ as well, so SetFavObject must not be
// called between a begin and its end, or the two objects would get unmatched calls.
void TFavElementsVTV::BeginUpdate() {
  ++updateDepth_;
  tree_->setUpdatesEnabled(false);
  if (favObject_) favObject_->BeginUpdate();
}

void TFavElementsVTV::EndUpdate() {
  tree_->setUpdatesEnabled(true);
  if (favObject_) favObject_->EndUpdate();
  // Only the outermost end lays the grid out: a drop of three favourites opens four pairs but
  // reshapes the model once.
  if (--updateDepth_ <= 0) {
    updateDepth_ = 0;
    Layout();
  }
}

TPosElObj *TFavElementsVTV::FindPos(const TBaseElement *element) const {
  for (const auto &cell : cells_)
    if (cell->Element == element) return cell.get();
  return nullptr;
}

// A linear search over the favourites, with negative coordinates answered at once. That check
// keeps favourites not yet placed, which stand at -1, from being found as if they shared a cell.
TPosElObj *TFavElementsVTV::CellAt(int column, int row) const {
  if (column < 0 || row < 0) return nullptr;
  for (const auto &cell : cells_)
    if (cell->Column == column && cell->Row == row) return cell.get();
  return nullptr;
}

// Searches row by row in the first two columns only, whatever the window's width: with 0:0 and 1:0
// taken the answer is 0:1. When all 10000 rows are full it returns -1:-1, the mark of an unplaced
// favourite.
QPoint TFavElementsVTV::FindFreeCell() const {
  for (int row = 0; row < kFreeCellRows; ++row)
    for (int column = 0; column < 2; ++column)
      if (!CellAt(column, row)) return QPoint(column, row);
  return QPoint(-1, -1);
}

// Opens a gap by moving everything from the row down by one, in that column alone. Empty cells
// further down are not used up, so the spacing below stays as the user left it. Each moved
// favourite is saved, as its stored position has changed too.
void TFavElementsVTV::ShiftDown(int column, int row) {
  if (!CellAt(column, row)) return;
  for (const auto &cell : cells_) {
    if (cell->Column == column && cell->Row >= row) {
      ++cell->Row;
      SavePosition(*cell);
    }
  }
}

void TFavElementsVTV::SavePosition(TPosElObj &cell) {
  // The counts only grow here, and removing a favourite does not lower them; LoadFavourites starts
  // them again from zero.
  rowCount_ = std::max(rowCount_, cell.Row + 1);
  columnCount_ = std::max(columnCount_, cell.Column + 1);
  if (!favObject_ || !cell.Element) return;
  const QString name = GetElementRefText(cell.Element);
  QString value = favObject_->Tags().ReadString(name);
  // Both keys are set in the value read from the tag, not in a fresh one. Column 1, row 2 is
  // stored as xy "150:34" and gxy "1:2"; LoadFavourites reads back gxy alone.
  value = PropListSet(value, QStringLiteral("xy"),
                      QStringLiteral("%1:%2").arg(cell.Column * kColumnWidth).arg(cell.Row * 17));
  value = PropListSet(value, QStringLiteral("gxy"), QStringLiteral("%1:%2").arg(cell.Column).arg(cell.Row));
  favObject_->Tags().WriteString(name, value);
}

// Gives the element its cell, reusing the one it has, so that no element appears twice. A negative
// column or row means no wish: a placed favourite stays put, a new one takes the first free cell
// with autoPlace, or else waits at -1:-1. The returned pointer survives later additions, as the
// vector holds pointers, but not removal or reloading.
TPosElObj *TFavElementsVTV::AddOrMove(TBaseElement *element, int column, bool autoPlace, int row) {
  if (!element) return nullptr;
  BeginUpdate();
  const auto done = qScopeGuard([this] { EndUpdate(); });
  TPosElObj *cell = FindPos(element);
  if (column < 0 || row < 0) {
    if (cell && cell->Column >= 0) return cell;
    if (autoPlace) {
      const QPoint free = FindFreeCell();
      column = free.x();
      row = free.y();
    } else {
      // Both are set to -1, so a half-given position such as column 1 without a row is not kept.
      column = row = -1;
    }
  } else if (CellAt(column, row) != cell || !cell) {
    // Skipped when the element is already in that very cell; otherwise dropping a favourite on
    // itself would push those below it down a row.
    ShiftDown(column, row);
  }
  if (!cell) {
    cells_.push_back(std::make_unique<TPosElObj>());
    cell = cells_.back().get();
    cell->Element = element;
  }
  cell->Column = column;
  cell->Row = row;
  SavePosition(*cell);
  return cell;
}

// Destroys the TPosElObj, so pointers to it from FindPos, CellAt or Item are dead afterwards.
void TFavElementsVTV::FreeCell(const TBaseElement *element) {
  cells_.erase(std::remove_if(cells_.begin(), cells_.end(), [&](const auto &cell) { return cell->Element == element; }),
               cells_.end());
}

void TFavElementsVTV::RemoveFavourite(TBaseElement *element) {
  if (!element) return;
  // Removal is stored as an empty value, which LoadFavourites passes over.
  if (favObject_) favObject_->Tags().WriteString(GetElementRefText(element), QString());
  FreeCell(element);
  Changed();
}

void TFavElementsVTV::RemoveSelected() { RemoveFavourite(SelectedElement()); }

void TFavElementsVTV::RemoveDeletedOfCatalog(std::int32_t catalogID) {
  BeginUpdate();
  const auto done = qScopeGuard([this] { EndUpdate(); });
  // Collected first, because RemoveFavourite erases from cells_ and would break a loop running
  // over it.
  std::vector<TBaseElement *> gone;
  for (const auto &cell : cells_)
    if (cell->Element && cell->Element->GetCatalogID() == catalogID && cell->Element->IsDeleted())
      gone.push_back(cell->Element);
  for (TBaseElement *element : gone) RemoveFavourite(element);
}

void TFavElementsVTV::LoadFavourites() {
  if (!favObject_) return;
  const TElementRefResolver *resolver = resolver_;
  // Without a resolver and without a phone book no reference can be resolved: the grid then ends
  // up empty, but the stored tags are left as they are.
  if (!resolver)
    if (TBaseCatalog *book = GetPhoneBookCatalog()) resolver = book->Client();
  BeginUpdate();
  const auto done = qScopeGuard([this] { EndUpdate(); });
  cells_.clear();
  rowCount_ = columnCount_ = 0;
  const TSyncTags &tags = favObject_->Tags();
  struct TStored {
    TBaseElement *Element;
    int Column, Row;
  };
  // All tags are read before any favourite is placed, since AddOrMove writes tags and would change
  // the collection while it is being walked.
  std::vector<TStored> stored;
  for (int i = 0; i < tags.GetCount(); ++i) {
    const TSyncTag *tag = tags.GetTag(i);
    if (tag->Name.startsWith(u'x') || tag->Value.isEmpty()) continue;
    TBaseElement *element = resolver ? resolver->FindElementByRef(tag->Name) : nullptr;
    if (!element) continue;
    const QString gxy = PropListGet(tag->Value, QStringLiteral("gxy"), QStringLiteral("-1:-1"));
    stored.push_back({element, ReadNumber(gxy.section(u':', 0, 0)), ReadNumber(gxy.section(u':', 1, 1))});
  }
  // Stored positions go first and the unplaced wait at -1:-1 for the next loop, so that a
  // favourite without a position cannot take a cell that a later tag claims. If two tags name the
  // same cell, the later one gets it and the earlier moves down.
  for (const TStored &entry : stored) AddOrMove(entry.Element, entry.Column, false, entry.Row);
  for (const auto &cell : cells_) {
    if (cell->Column >= 0 && cell->Row >= 0) continue;
    const QPoint free = FindFreeCell();
    cell->Column = free.x();
    cell->Row = free.y();
    SavePosition(*cell);
  }
}

void TFavElementsVTV::DropElements(const std::vector<TBaseElement *> &elements, int column, int row) {
  BeginUpdate();
  {
    const auto done = qScopeGuard([this] { EndUpdate(); });
    int at = row;
    // Rows advance only for elements that may be favourites, so refused ones leave no gaps.
    // Dropping A and B on X in row 3 puts A in row 3 and X in row 4, then B in row 4 and X in row
    // 5.
    for (TBaseElement *element : elements)
      if (CanBeFavourite(element)) AddOrMove(element, column, true, at++);
  }
  // Taken after the inner block has closed: until Layout has reshaped the model the row may not
  // exist, and the reset would discard the current cell anyway.
  const QModelIndex cell = model_->index(row, column);
  tree_->setCurrentIndex(cell);
}

std::unique_ptr<QMimeData> TFavElementsVTV::DragData(const TBaseElement *element) const {
  auto data = std::make_unique<QMimeData>();
  data->setData(kMimeType, GetElementRefText(element).toUtf8());
  return data;
}

// Used both while a drag hovers and when it drops, so it changes nothing. An empty result means
// refusal; references that resolve to nothing fall out through CanBeFavourite, which rejects null.
std::vector<TBaseElement *> TFavElementsVTV::DroppedElements(const QMimeData *data, QObject *source) const {
  std::vector<TBaseElement *> elements;
  if (!data) return elements;
  const TElementRefResolver *resolver = resolver_;
  if (!resolver)
    if (TBaseCatalog *book = GetPhoneBookCatalog()) resolver = book->Client();
  if (data->hasFormat(kMimeType)) {
    if (!resolver) return elements;
    // A bounded number of references: what a drag from another program claims is not trusted.
    const QStringList refs = QString::fromUtf8(data->data(kMimeType)).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &ref : refs.mid(0, 100))
      if (TBaseElement *element = resolver->FindElementByRef(ref.trimmed()); CanBeFavourite(element))
        elements.push_back(element);
    return elements;
  }
  // From another window: what it says it drags, its chosen element before the rest.
  const std::unique_ptr<TDragBaseObj> dragged = DragObjectOf(data, source, ExActionList(), resolver);
  if (!dragged) return elements;
  // A main object settles the matter: if it cannot be a favourite, the drag is refused and the
  // other objects are not tried.
  if (TBaseElement *main = dragged->MainObject()) {
    if (CanBeFavourite(main)) elements.push_back(main);
    return elements;
  }
  for (int i = 0; i < dragged->Count(); ++i)
    if (CanBeFavourite(dragged->GetObject(i))) elements.push_back(dragged->GetObject(i));
  return elements;
}

TBaseElement *TFavElementsVTV::SelectedElement() const {
  const QModelIndex current = tree_->currentIndex();
  TPosElObj *cell = current.isValid() ? CellAt(current.column(), current.row()) : nullptr;
  return cell ? cell->Element : nullptr;
}

// An elementID of 0 stands for any element of the catalog. The first match is enough, because
// Repaint refreshes the whole grid.
void TFavElementsVTV::RepaintElement(std::int32_t elementID, std::int32_t catalogID) {
  for (const auto &cell : cells_) {
    if (cell->Element && cell->Element->GetCatalogID() == catalogID && (elementID == 0 || cell->Element->ID() == elementID)) {
      model_->Repaint();
      return;
    }
  }
}

// For a user the first matching state wins: a busy line gives 4 even when the SIP flag, worth 2,
// is set as well. A contact shows 1 if it has numbers, else 0. OnStateImage gets the result by
// reference and has the last word.
int TFavElementsVTV::StateImage(TBaseElement *element) const {
  int image = 0;
  if (auto *contact = dynamic_cast<TPhoneCntElement *>(element)) {
    image = contact->Numbers().Count() > 0 ? 1 : 0;
  } else if (auto *user = dynamic_cast<TUserElement *>(element)) {
    if (user->ContactFlags() & kContactFlagLineBusy) {
      image = 4;
    } else if (user->ContactFlags() & kContactFlagSipVoip) {
      image = 2;
    } else if (user->Status() == 0 || user->Status() == usOffline) {
      image = 1;
    }
  }
  if (OnStateImage) OnStateImage(const_cast<TFavElementsVTV *>(this), element, image, 1);
  return image;
}

void TFavElementsVTV::Repaint() { model_->Repaint(); }

void TFavElementsVTV::Changed() {
  // Inside an update the layout is left to the closing EndUpdate.
  if (updateDepth_ == 0) Layout();
}

// Splits the width into columns of at least 150 pixels, the first taking the remainder: 331 pixels
// give two, of 166 and 165. Columns holding favourites are kept even when they do not fit: at 200
// pixels one column fills the view, and a favourite in the second turns the horizontal scroll bar
// on.
void TFavElementsVTV::Layout() {
  const int width = std::max(1, tree_->viewport()->width());
  int columns = std::max(1, width / kColumnWidth);
  if (columns > 1 && width / columns < kMinColumnWidth) --columns;
  const int columnWidth = width / columns;
  const int shown = std::max(columns, columnCount_);
  // At least one row is kept, so an empty grid still has cells.
  model_->Reshape(std::max(rowCount_, 1), shown);
  for (int c = 0; c < shown; ++c)
    tree_->setColumnWidth(c, c == 0 ? columnWidth + width % columns : columnWidth);
  const int visibleColumns = static_cast<int>(std::lround(double(width) / (columnWidth + width % columns)));
  bool beyond = false;
  for (const auto &cell : cells_) beyond = beyond || cell->Column >= visibleColumns;
  tree_->setHorizontalScrollBarPolicy(beyond ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // With the bar hidden the user could not scroll back, so a leftover offset is cleared.
  if (!beyond) tree_->horizontalScrollBar()->setValue(0);
}
