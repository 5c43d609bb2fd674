/*
 * Shows a list of row objects as a tree in a floating window and turns mouse and keyboard input
 * into focus moves, toggles and a close request. The row objects are filled in from outside
 * through RowObjects, and ShowRows then builds tree nodes that point at them, so nodes must always
 * be dropped before the objects. Hovering selects the row under the pointer, and a release on a
 * selectable label ends in OnClose. Expanding or collapsing a row resizes the window. A press and
 * its release are tied together by MouseDownInside, which a change of layout resets.
 */
#include "catalogs/UnitPopupTreeView.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitBaseCatView.h"
#include "catalogs/UnitCatalogRowDelegate.h"
#include "controls/UnitExpandStorage.h"
#include "controls/UnitImageList.h"
#include "controls/UnitWTSpeedButton.h"
#include "core/UnitErrorGuard.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>


TPopupTreeView::TPopupTreeView(TBaseCatContainer *container)
    : TExVSTree(nullptr), container_(container) {
  // Together with WA_ShowWithoutActivating and NoFocus below, these flags keep the keyboard with
  // the view when the list opens or is clicked.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::Box);
  setLineWidth(1);
  setHeaderHidden(true);
  header()->setSectionResizeMode(QHeaderView::Stretch);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setMouseTracking(true);
  SetIncrementalSearchEnabled(true);
  auto *rowLook = new TCatalogRowDelegate(this, [this] { return container_; });
  // The handler is looked up on each call, so it can be bound or removed later. Without one, no
  // row reports a check state.
  rowLook->CheckStateOf = [this](const TTreeElementObject *row, Qt::CheckState &state) {
    return OnGetCheckState && OnGetCheckState(row, state);
  };
  setItemDelegate(rowLook);
  // Drawn as focused while the view keeps the keyboard.
  QPalette look = palette();
  look.setColor(QPalette::Inactive, QPalette::Highlight, look.color(QPalette::Active, QPalette::Highlight));
  look.setColor(QPalette::Inactive, QPalette::HighlightedText,
                look.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(look);
  OnGetText = [this](TExVSTree *, PVirtualNode node, int, TVSTTextType kind, QString &text) {
    if (container_) container_->TreeGetText(GetTreeElementObject(this, node), kind, text);
  };
  OnGetImageIndex = [this](TExVSTree *, PVirtualNode node, int, int &index) {
    if (container_) container_->TreeGetImageIndex(GetTreeElementObject(this, node), true, index);
  };
  // Both signals change the number of visible rows, so the size has to be worked out again.
  connect(this, &QTreeView::expanded, this, [this] { RowsExpandedOrCollapsed(); });
  connect(this, &QTreeView::collapsed, this, [this] { RowsExpandedOrCollapsed(); });
}

// The member rows_ is destroyed after this body but before the base class, so nodes left in the
// base would point at freed objects.
TPopupTreeView::~TPopupTreeView() {
  // The nodes point at the row objects: they go first.
  TExVSTree::Clear();
}

TBaseCatView *TPopupTreeView::View() const {
  return view_.data();
}

// Held through a QPointer, as the drop button is, so it turns null by itself when the view is
// destroyed.
void TPopupTreeView::SetView(TBaseCatView *view) {
  view_ = view;
}

TWTSpeedButton *TPopupTreeView::DropButton() const {
  return dropButton_.data();
}

void TPopupTreeView::SetDropButton(TWTSpeedButton *button) {
  dropButton_ = button;
}

void TPopupTreeView::Clear() {
  // RecentRow points into rows_ and would dangle once the objects are gone.
  RecentRow = nullptr;
  TExVSTree::Clear();
  rows_.Clear();
}

void TPopupTreeView::ShowRows() {
  // The base version is called on purpose: this class's own Clear would also destroy the row
  // objects about to be shown. The method can therefore be repeated on the same rows.
  TExVSTree::Clear();
  // Sorting comes before AddRowNodes, as the nodes mirror the order of the row list.
  if (autoSortOn_ && container_)
    rows_.Sort([this](const TTreeElementObject *a, const TTreeElementObject *b) {
      return container_->CompareCatalogRows(a, b);
    });
  AddRowNodes(this, rows_);
  if (container_) SetImages(container_->Images());
}

void TPopupTreeView::UpdateHeight() {
  // The first row's height stands for all rows. An empty tree gives a negative hint, and the font
  // height is used instead.
  int rowHeight = sizeHintForRow(0);
  if (rowHeight <= 0) rowHeight = fontMetrics().height() + 2;
  int allRows = 0;
  // Stepping with indexBelow visits visible rows only, so children of collapsed rows do not count.
  for (QModelIndex index = Nodes()->index(0, 0); index.isValid(); index = indexBelow(index))
    allRows += rowHeight;
  // The screen is found from the window's position, so the window must be moved into place before
  // its height is computed.
  const QScreen *screen = QGuiApplication::screenAt(pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  // QRect::bottom is the last pixel inside the screen, hence the 1. Without a screen the limit
  // lies 10000 pixels further down.
  const int bottom = screen ? screen->geometry().bottom() + 1 : y() + 10000;
  // The style's frame may be wider than one pixel a side; the rows must fit inside it.
  resize(width(), PickListHeight(rowHeight, DropDownCount, allRows, 2 * frameWidth(), y(), bottom));
}

void TPopupTreeView::RefreshRows(TBaseCatContainer *container, const TBaseElement *element,
                                 std::int32_t catalogID) {
  // The refresh is skipped only when a container is given and the bound view does not have the
  // catalog active; a null container always refreshes.
  if (container && view_ && !view_->IsCatalogActive(catalogID)) return;
  RefreshElementRows(this, element);
}

TTreeElementObject *TPopupTreeView::FocusedRow() const {
  return GetTreeElementObject(this, FocusedNode());
}

TTreeElementObject *TPopupTreeView::RowAt(const QPoint &viewportPos) const {
  return GetTreeElementObject(this, GetNodeAt(viewportPos));
}

int TPopupTreeView::NeededWidth() const {
  return sizeHintForColumn(0) + 2 * frameWidth() + 4;
}

// A row counts as disabled only if it is an extended row marked so; plain rows are enabled.
bool TPopupTreeView::RowEnabled(const QModelIndex &index) const {
  const auto *ex =
      dynamic_cast<const TTreeElementObjectEx *>(GetTreeElementObject(this, Nodes()->NodeOf(index)));
  return !ex || ex->Enabled;
}

QModelIndex TPopupTreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  QModelIndex next = TExVSTree::moveCursor(action, modifiers);
  // Disabled rows are stepped over in the direction of the move.
  const bool down = action == MoveDown || action == MoveNext || action == MovePageDown ||
                    action == MoveHome;
  while (next.isValid() && !RowEnabled(next)) {
    const QModelIndex further = down ? indexBelow(next) : indexAbove(next);
    // No enabled row lies that way, so the focus stays where it was.
    if (!further.isValid()) return currentIndex();
    next = further;
  }
  return next;
}

void TPopupTreeView::keyPressEvent(QKeyEvent *event) {
  const QModelIndex before = currentIndex();
  TExVSTree::keyPressEvent(event);
  const QModelIndex after = currentIndex();
  if (before == after || !before.isValid() || !after.isValid()) return;
  // The pointer moves with the focus, so that hot tracking does not pull it back.
  const QPoint pointer = viewport()->mapFromGlobal(QCursor::pos());
  // The pointer moves only if it is inside the list and not yet on the new row. It shifts by the
  // distance between the two rows: from a top of 40 to one of 60 it goes 20 pixels down and keeps
  // its horizontal place.
  if (viewport()->rect().contains(pointer) && indexAt(pointer) != after)
    QCursor::setPos(QCursor::pos() + QPoint(0, visualRect(after).top() - visualRect(before).top()));
}

void TPopupTreeView::mouseMoveEvent(QMouseEvent *event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  // Over empty space nothing stays selected, while over a disabled row the previous selection
  // remains.
  if (!index.isValid()) {
    clearSelection();
    setCurrentIndex(QModelIndex());
  } else if (index != currentIndex() && RowEnabled(index)) {
    SelectNode(this, Nodes()->NodeOf(index));
  }
  TExVSTree::mouseMoveEvent(event);
}

void TPopupTreeView::mousePressEvent(QMouseEvent *event) {
  // Set before the check for a disabled row, so that the release is still handled there. The press
  // itself is kept from the base class and cannot make that row current.
  MouseDownInside = true;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid() && !RowEnabled(index)) return;
  TExVSTree::mousePressEvent(event);
}

void TPopupTreeView::mouseReleaseEvent(QMouseEvent *event) {
  // Ignores a release whose press was not made in the list, or whose rows have shifted since the
  // press.
  if (!MouseDownInside) return;
  MouseDownInside = false;
  const QPoint at = event->position().toPoint();
  const QModelIndex index = indexAt(at);
  TTreeElementObject *row = GetTreeElementObject(this, Nodes()->NodeOf(index));
  // The check box is tested before the label, since a click on it must not close the list. The
  // cast relies on the delegate installed by the constructor, so another delegate type must not be
  // set.
  if (OnCheckClicked && row && RowEnabled(index) &&
      static_cast<TCatalogRowDelegate *>(itemDelegate())->CheckRect(index).contains(at)) {
    // A check box changes its row and leaves the list open.
    GuardBoundary("TPopupTreeView.CheckClicked", [&] { OnCheckClicked(row); });
    viewport()->update();
    return;
  }
  const QRect cell = visualRect(index);
  // The label starts after the icon and 4 pixels: with a cell at 20 and icons 16 wide, at x = 40.
  // Clicks left of it go to the base class and leave the list open.
  const int iconRoom = Images() ? Images()->Width() + 4 : 0;
  const bool onLabel = index.isValid() && at.x() >= cell.left() + iconRoom;
  if (!onLabel || !RowEnabled(index)) {
    TExVSTree::mouseReleaseEvent(event);
    return;
  }
  // The recent group and elements the view cannot select open or close on a click instead of being
  // accepted. With no view bound, only the recent group does.
  const bool toggles = row && (row == RecentRow || (view_ && !view_->CanSelectElement(row->Element)));
  if (toggles) {
    setExpanded(index, !isExpanded(index));
    return;
  }
  // The base class finishes with the event before OnClose runs, and nothing is done with the list
  // afterwards.
  TExVSTree::mouseReleaseEvent(event);
  const bool inside = rect().contains(at);
  if (OnClose) GuardBoundary("TPopupTreeView.MouseUp", [&] { OnClose(inside); });
}

void TPopupTreeView::RowsExpandedOrCollapsed() {
  // The rows under the pointer have moved, so the release of a press that caused this must not
  // pick whichever row is there now.
  MouseDownInside = false;
  UpdateHeight();
  const int needed = NeededWidth();
  // The window only grows in width here; collapsing a row does not narrow it.
  if (needed <= width()) return;
  const QScreen *screen = QGuiApplication::screenAt(pos());
  // Growth stops at the right edge of the screen. If no screen is found, the full needed width is
  // used.
  const int right = screen ? screen->geometry().right() + 1 : x() + needed;
  resize(std::min(needed, right - x()), height());
}
