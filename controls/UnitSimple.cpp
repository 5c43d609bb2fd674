/*
 * Runs a tree view over its own node model and asks the owner, through callbacks, for texts, image
 * indexes, picture room, hints and search matches. The constructor ties the model to those
 * callbacks and to the check that decides whether the text for an empty tree is shown. Painting,
 * resizing, typing and tooltip requests arrive through Qt's overrides, which read state kept by
 * the setters. Columns carry two numberings, the model's and the owner's, and callbacks are given
 * the owner's. The special hint over a node's icon is a small state of its own, shared by the
 * tooltip, mouse, wheel and timer handling.
 */
#include "controls/UnitSimple.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>

#include "controls/UnitDrawText.h"
#include "controls/UnitImageList.h"

namespace {

// Serves both as the tooltip's own timeout and as the timer's interval, so the flags are cleared
// about when the hint vanishes.
constexpr int kSpecialHintMs = 3000;

// Keeps the text of a cell out of the room its owner reserves for a picture.
class PictureRoomDelegate : public QStyledItemDelegate {
 public:
  explicit PictureRoomDelegate(TExVSTree *tree) : QStyledItemDelegate(tree), tree_(tree) {}

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    QStyleOptionViewItem narrowed = option;
    const PVirtualNode node = tree_->Nodes()->NodeOf(index);
    // The owner is asked in its own column numbering, hence the conversion from the model's
    // column.
    const int room = tree_->PictureWidth(node, tree_->Nodes()->OwnerColumn(index.column()));
    // With 20 pixels reserved, a cell whose right edge is 99 is painted up to 79.
    if (room > 0) narrowed.rect.setRight(narrowed.rect.right() - room);
    QStyledItemDelegate::paint(painter, narrowed, index);
  }

 private:
  TExVSTree *tree_;
};

}  // namespace

TExVSTree::TExVSTree(QWidget *parent)
    : QTreeView(parent), nodes_(new TVirtualNodeModel(this)), specialHintTimer_(new QTimer(this)) {
  // The callbacks are looked up at each call, so the owner may assign them after construction.
  // Without OnGetText a cell is empty.
  nodes_->OnText = [this](PVirtualNode node, int column, TVSTTextType type) {
    QString text;
    if (OnGetText) OnGetText(this, node, column, type, text);
    return text;
  };
  nodes_->OnImage = [this](PVirtualNode node, int column) -> QVariant {
    const TImageList *list = Images();
    if (list == nullptr || !OnGetImageIndex) return QVariant();
    int index = -1;
    OnGetImageIndex(this, node, column, index);
    // The index starts at -1, so an owner that leaves it alone gets no image, as does one that
    // names an index past the list.
    if (index < 0 || index >= list->Count()) return QVariant();
    return QPixmap::fromImage(list->Image(index));
  };
  // The view makes its own connections to the model here. Qt runs slots in the order they were
  // connected, so the structureChanged connections must stay below this call.
  setModel(nodes_);
  setItemDelegate(new PictureRoomDelegate(this));
  header()->setStretchLastSection(false);
  // Qt then takes one row's height for the whole tree instead of measuring each row.
  setUniformRowHeights(true);
  specialHintTimer_->setSingleShot(true);
  specialHintTimer_->setInterval(kSpecialHintMs);
  connect(specialHintTimer_, &QTimer::timeout, this, [this] {
    ReleaseSpecialHint();
    // Disarmed here and nowhere else: a hint released earlier by the mouse or wheel stays armed,
    // and the next request over an icon shows it at once.
    specialHintArmed_ = false;
  });
  // After the view's own handling of every change of structure.
  auto structureChanged = [this] { UpdateEmptyText(false); };
  connect(nodes_, &QAbstractItemModel::rowsInserted, this, structureChanged);
  connect(nodes_, &QAbstractItemModel::rowsRemoved, this, structureChanged);
  connect(nodes_, &QAbstractItemModel::modelReset, this, structureChanged);
}

TExVSTree::~TExVSTree() = default;

PVirtualNode TExVSTree::AddChild(PVirtualNode parent, void *data) {
  return nodes_->AddChild(parent, data);
}

void TExVSTree::DeleteNode(PVirtualNode node) {
  nodes_->DeleteNode(node);
}

void TExVSTree::Clear() {
  nodes_->Clear();
}

PVirtualNode TExVSTree::FocusedNode() const {
  return nodes_->NodeOf(currentIndex());
}

void TExVSTree::SetFocusedNode(PVirtualNode node) {
  const QModelIndex index = nodes_->IndexOf(node);
  // An invalid index takes the focus away, and then there is nothing to scroll to.
  setCurrentIndex(index);
  if (index.isValid()) scrollTo(index);
}

PVirtualNode TExVSTree::GetNodeAt(const QPoint &viewportPos, int *column) const {
  const QModelIndex index = indexAt(viewportPos);
  if (column) *column = index.isValid() ? nodes_->OwnerColumn(index.column()) : InvalidColumn;
  return nodes_->NodeOf(index);
}

QString TExVSTree::Text(PVirtualNode node, int column) const {
  return nodes_->Text(node, column);
}

int TExVSTree::AddColumn(const QString &title, int width) {
  // The new column's number is the count so far: with three declared, it is 3. The model must grow
  // before the title and width are set, since the header has no such section until then.
  const int column = nodes_->DeclaredColumns();
  nodes_->SetDeclaredColumns(column + 1);
  nodes_->SetColumnTitle(column, title);
  header()->resizeSection(column, width);
  ApplyHeaderAutoResize();
  return column;
}

int TExVSTree::ColumnWidth(int column) const {
  return header()->sectionSize(column);
}

void TExVSTree::SetColumnWidth(int column, int width) {
  header()->resizeSection(column, width);
}

bool TExVSTree::ColumnVisible(int column) const {
  return !header()->isSectionHidden(column);
}

void TExVSTree::SetColumnVisible(int column, bool visible) {
  header()->setSectionHidden(column, !visible);
}

void TExVSTree::SetAutoSizeIndex(int column) {
  autoSizeIndex_ = column;
  ApplyHeaderAutoResize();
}

void TExVSTree::SetHeaderAutoResize(bool value) {
  headerAutoResize_ = value;
  ApplyHeaderAutoResize();
}

// Goes over every column, so the one that stretched before returns to Interactive when the index
// changes. An index outside the columns stretches none.
void TExVSTree::ApplyHeaderAutoResize() {
  QHeaderView *h = header();
  for (int c = 0; c < ColumnCount(); ++c) {
    const bool stretch = headerAutoResize_ && c == autoSizeIndex_;
    h->setSectionResizeMode(c, stretch ? QHeaderView::Stretch : QHeaderView::Interactive);
  }
}

// Logical numbers in the order seen on screen: if the user drags column 2 to the front of three,
// the result is 2, 0, 1. Hidden columns are left out.
std::vector<int> TExVSTree::VisibleColumns() const {
  std::vector<int> columns;
  const QHeaderView *h = header();
  for (int visual = 0; visual < ColumnCount(); ++visual) {
    const int logical = h->logicalIndex(visual);
    if (!h->isSectionHidden(logical)) columns.push_back(logical);
  }
  return columns;
}

TImageList *TExVSTree::Images() const {
  return qobject_cast<TImageList *>(images_.data());
}

void TExVSTree::SetImages(TImageList *images) {
  images_ = images;
  if (images) setIconSize(QSize(images->Width(), images->Height()));
  viewport()->update();
}

void TExVSTree::SetIncrementalSearchEnabled(bool value) {
  // Setting the same value again keeps a search callback the owner assigned; a real change
  // overwrites or clears it.
  if (incrementalSearchEnabled_ == value) return;
  incrementalSearchEnabled_ = value;
  if (value) {
    incrementalSearch_ = isAll;
    OnIncrementalSearch = [this](TExVSTree *, PVirtualNode node, const QString &text, int &result) {
      OwnSearchCompare(node, text, result);
    };
  } else {
    incrementalSearch_ = isNone;
    OnIncrementalSearch = nullptr;
  }
}

void TExVSTree::OwnSearchCompare(PVirtualNode node, const QString &text, int &result) const {
  // Zero means a match and anything else a miss, so a null node counts as a miss.
  result = -1;
  if (node == nullptr) return;
  const std::vector<int> columns = VisibleColumns();
  // A cell matches when its text starts with the search text, case aside.
  auto matches = [&](int column) {
    return nodes_->Text(node, column).startsWith(text, Qt::CaseInsensitive);
  };
  // With no visible columns the node's text is asked for under InvalidColumn.
  if (columns.empty()) {
    if (matches(InvalidColumn)) result = 0;
    return;
  }
  for (int column : columns) {
    if (matches(column)) {
      result = 0;
      return;
    }
  }
}

void TExVSTree::keyboardSearch(const QString &search) {
  if (incrementalSearch_ == isNone || !OnIncrementalSearch || search.isEmpty()) return;
  // Letters typed within the system's input interval add up: "a" then "b" looks for "ab". After a
  // longer pause "b" starts a new search.
  if (!searchTimer_.isValid() || searchTimer_.elapsed() > QApplication::keyboardInputInterval()) {
    searchBuffer_.clear();
  }
  searchTimer_.start();
  searchBuffer_ += search;
  // Forward from the focused node over the visible rows, round to where it began. A
  // focused node inside a collapsed parent is no row: the row that shows it stands in
  // for it. The walk also ends at its second time round, so that a start the rows never
  // reach (a hidden row) cannot keep it going.
  QModelIndex start = ShownRow(currentIndex().siblingAtColumn(0));
  // With nothing focused the search starts at the first row; if that is missing too, the tree is
  // empty.
  if (!start.isValid()) start = nodes_->index(0, 0);
  if (!start.isValid()) return;
  QModelIndex candidate = start;
  bool wrapped = false;
  // The starting row is tested first, so a focused "apple" keeps the focus while "a" grows into
  // "ap".
  do {
    int result = -1;
    OnIncrementalSearch(this, nodes_->NodeOf(candidate), searchBuffer_, result);
    if (result == 0) {
      setCurrentIndex(candidate);
      scrollTo(candidate);
      return;
    }
    candidate = indexBelow(candidate);
    if (!candidate.isValid()) {
      if (wrapped) return;
      wrapped = true;
      candidate = nodes_->index(0, 0);
    }
  } while (candidate != start);
}

// Climbs to the root and keeps the last collapsed ancestor met, which is the outermost. For C
// inside B inside A, both collapsed, the answer is A. With every ancestor expanded it is the index
// itself.
QModelIndex TExVSTree::ShownRow(const QModelIndex &index) const {
  QModelIndex shown = index;
  for (QModelIndex above = index.parent(); above.isValid(); above = above.parent()) {
    if (!isExpanded(above)) shown = above;
  }
  return shown;
}

void TExVSTree::SetOwnAutoResize(bool value) {
  if (ownAutoResize_ == value) return;
  ownAutoResize_ = value;
  // The two ways of sizing exclude each other: a header section that stretches would undo the
  // width AutoFitColumn sets.
  SetHeaderAutoResize(!value);
}

void TExVSTree::AutoFitColumn() {
  const bool scrollBar = verticalScrollBar()->isVisibleTo(this);
  const int total = header()->length();
  const int clientWidth = viewport()->width();
  // At an unchanged width there are two reasons to leave the columns alone: neither the scroll bar
  // nor the total changed, or the scroll bar came or went while the columns did not exactly fill
  // the former client width. Columns of 300 in a client of 300 are refitted when the bar appears;
  // columns of 340 are not.
  if (width() == lastWidth_ && ((scrollBar == lastScrollBar_ && total == lastTotalWidth_) ||
                                (scrollBar != lastScrollBar_ && total != lastClientWidth_))) {
    return;
  }
  lastWidth_ = width();
  lastClientWidth_ = clientWidth;
  lastScrollBar_ = scrollBar;
  lastTotalWidth_ = total;
  // Without a valid auto-size column the main column is fitted, and if that is out of range too,
  // nothing is resized.
  int fitted = autoSizeIndex_ >= 0 && autoSizeIndex_ < ColumnCount() ? autoSizeIndex_ : mainColumn_;
  if (fitted < 0 || fitted >= ColumnCount()) return;
  int widestOther = 0;
  for (int column : VisibleColumns()) {
    if (column != fitted) widestOther = qMax(widestOther, ColumnWidth(column));
  }
  // Client 300, total 320 and a fitted column of 120 leave it 100. If another column is 150 wide
  // it gets 150 instead, and the columns overrun the client by 50.
  const int newWidth = clientWidth - (total - ColumnWidth(fitted));
  SetColumnWidth(fitted, qMax(newWidth, widestOther));
}

void TExVSTree::resizeEvent(QResizeEvent *event) {
  if (ownAutoResize_) AutoFitColumn();
  QTreeView::resizeEvent(event);
}

void TExVSTree::SetEmptyText(const QString &text) {
  if (emptyText_ == text) return;
  emptyText_ = text;
  UpdateEmptyText(true);
}

void TExVSTree::SetEmptyTextHidden(bool hidden) {
  if (emptyTextHidden_ == hidden) return;
  emptyTextHidden_ = hidden;
  UpdateEmptyText(false);
}

// The force flag says that the text itself changed, so a text already on show is repainted.
// Otherwise a repaint happens just when it appears or disappears.
void TExVSTree::UpdateEmptyText(bool force) {
  const bool visible = !emptyTextHidden_ && GetFirst() == nullptr && !emptyText_.isEmpty();
  const bool was = emptyTextVisible_;
  emptyTextVisible_ = visible;
  if (!was ? visible : (force || !visible)) viewport()->update();
}

void TExVSTree::paintEvent(QPaintEvent *event) {
  QTreeView::paintEvent(event);
  if (!emptyTextVisible_) return;
  QPainter p(viewport());
  p.setFont(font());
  p.setPen(ColorToQColor(EmptyTextColor));
  const QRect client = viewport()->rect();
  QRect r = client.adjusted(2, 2, -2, -2);
  // The first call measures the wrapped text and shrinks r to it; r is then centred and the second
  // call draws. In a client 200 wide, a text 81 wide starts at 60.
  DrawTextW(p, emptyText_, r, DT_CALCRECT | DT_WORDBREAK);
  r.moveTo((client.width() - r.width() + 1) / 2, (client.height() - r.height() + 1) / 2);
  DrawTextW(p, emptyText_, r, DT_WORDBREAK);
}

int TExVSTree::GetStaticTextWidth(PVirtualNode node, int column) const {
  if (node == nullptr || !ShowStaticText) return 0;
  const QString text = nodes_->Text(node, column, ttStatic);
  return text.isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(text);
}

// Asks for the text of each node the walk reaches, so the cost grows with the tree. An empty tree
// gives 0.
int TExVSTree::GetMaxColumnWidth(int column) const {
  const QFontMetrics fm(font());
  int widest = 0;
  for (PVirtualNode n = GetFirst(); n != nullptr; n = GetNext(n)) {
    const int cell = fm.horizontalAdvance(nodes_->Text(n, column)) + GetStaticTextWidth(n, column) +
                     Margin + TextMargin + 2;
    widest = qMax(widest, cell);
  }
  return widest;
}

bool TExVSTree::IsColumnEmpty(PVirtualNode node, int column) const {
  bool empty = nodes_->Text(node, column).isEmpty();
  // The owner receives the verdict drawn from the text and may overturn it.
  if (OnGetIsColumnEmpty) OnGetIsColumnEmpty(const_cast<TExVSTree *>(this), node, column, empty);
  return empty;
}

int TExVSTree::PictureWidth(PVirtualNode node, int column) const {
  if (!OnIsTherePicture || node == nullptr) return 0;
  int width = 0;
  TPictureType type = ptNone;
  OnIsTherePicture(const_cast<TExVSTree *>(this), node, column, width, type);
  return qMax(width, 0);
}

bool TExVSTree::OnNodeIcon(const QPoint &viewportPos) const {
  const QModelIndex index = indexAt(viewportPos);
  if (!index.isValid() || !index.data(Qt::DecorationRole).isValid()) return false;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  // The style reserves a place for the icon only when this feature is set; without it there would
  // be no rectangle to test.
  option.features |= QStyleOptionViewItem::HasDecoration;
  option.decorationSize = iconSize().isValid() ? iconSize() : QSize(16, 16);
  const QRect icon = style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
  return icon.contains(viewportPos);
}

bool TExVSTree::SpecialHintShowing() const {
  return specialHintShown_;
}

void TExVSTree::ReleaseSpecialHint() {
  // Mouse moves outside icons call this constantly, and the early return keeps them from hiding an
  // ordinary tooltip.
  if (!specialHintShown_) return;
  specialHintShown_ = false;
  specialHintPos_ = QPoint(-1, -1);
  specialHintTimer_->stop();
  QToolTip::hideText();
}

void TExVSTree::ShowHint(THintInfo &info) {
  // The owner has the last word on text, place and timeout; clearing the text hides the tooltip.
  if (OnCorrectHint) OnCorrectHint(this, info);
  if (info.HintStr.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(info.HintPos, info.HintStr, viewport(), QRect(), info.HideTimeout);
  }
}

void TExVSTree::HandleToolTip(QHelpEvent *event) {
  THintInfo info;
  info.CursorPos = event->pos();
  info.HintPos = event->globalPos();
  int column = InvalidColumn;
  const PVirtualNode node = GetNodeAt(event->pos(), &column);
  // The tree's own hint: a cell's whole text where it does not fit, else the tree's.
  auto ownHint = [&] {
    if (HintMode == hmTooltip && node != nullptr) {
      // GetNodeAt returned the owner's column, but an index needs the model's, so it is taken from
      // the position again.
      const QModelIndex index = nodes_->IndexOf(node, indexAt(event->pos()).column());
      const QString text = nodes_->Text(node, column);
      // A text 120 pixels wide in a cell of 100 is shown as a hint; one that fits leaves the hint
      // empty.
      if (QFontMetrics(font()).horizontalAdvance(text) > visualRect(index).width()) {
        info.HintStr = text;
      }
    } else {
      info.HintStr = toolTip();
    }
    ShowHint(info);
  };
  if (!OnGetSpecialHint || node == nullptr) {
    ownHint();
    return;
  }
  QString special;
  bool take = false;
  OnGetSpecialHint(this, node, column, special, take);
  if (!take) {
    ownHint();
    return;
  }
  if (!OnNodeIcon(event->pos())) {
    ReleaseSpecialHint();
    ownHint();
    return;
  }
  if (HintMode != hmTooltip) {
    ShowHint(info);
    return;
  }
  // The first request over the icon only arms the special hint.
  if (!specialHintArmed_) {
    specialHintArmed_ = true;
    return;
  }
  const QRect text = visualRect(nodes_->IndexOf(node, indexAt(event->pos()).column()));
  const QPoint at = viewport()->mapToGlobal(QPoint(text.left(), text.bottom() + 1));
  // The same height on screen means the same row, so a hint already up is kept and its time starts
  // over, without hiding and showing it again.
  if (specialHintShown_ && specialHintPos_.y() == at.y()) {
    specialHintTimer_->start();
    return;
  }
  // Must come before the new hint, since it hides the tooltip and resets the flag and position set
  // below.
  ReleaseSpecialHint();
  info.HintStr = special;
  info.HintPos = at;
  info.HideTimeout = kSpecialHintMs;
  ShowHint(info);
  // Read after ShowHint, because OnCorrectHint may have emptied the text, and then no special hint
  // is showing.
  specialHintShown_ = !info.HintStr.isEmpty();
  specialHintPos_ = at;
  specialHintTimer_->start();
}

bool TExVSTree::viewportEvent(QEvent *event) {
  switch (event->type()) {
    case QEvent::ToolTip:
      HandleToolTip(static_cast<QHelpEvent *>(event));
      return true;
    case QEvent::Wheel:
      // Scrolling moves the rows from under the hint, so it goes before the view handles the
      // wheel.
      ReleaseSpecialHint();
      break;
    case QEvent::MouseMove: {
      const bool handled = QTreeView::viewportEvent(event);
      const auto *move = static_cast<QMouseEvent *>(event);
      if (!OnNodeIcon(move->position().toPoint())) ReleaseSpecialHint();
      return handled;
    }
    default:
      break;
  }
  return QTreeView::viewportEvent(event);
}

// While something is dragged over the tree it does not scroll by itself.
void TExVSTree::dragEnterEvent(QDragEnterEvent *event) {
  setAutoScroll(false);
  QTreeView::dragEnterEvent(event);
}

void TExVSTree::dragLeaveEvent(QDragLeaveEvent *event) {
  QTreeView::dragLeaveEvent(event);
  // A drag ends here or in dropEvent, so both turn scrolling back on, after the view's own
  // handling.
  setAutoScroll(true);
}

void TExVSTree::dropEvent(QDropEvent *event) {
  QTreeView::dropEvent(event);
  setAutoScroll(true);
}
