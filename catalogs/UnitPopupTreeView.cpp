#include "catalogs/UnitPopupTreeView.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitBaseCatView.h"
#include "controls/UnitExpandStorage.h"
#include "controls/UnitImageList.h"
#include "controls/UnitWTSpeedButton.h"
#include "core/UnitErrorGuard.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>

namespace {

// Every row's look comes from its element's "cat" style; a row may carry a line
// along its bottom and may be disabled.
class PickRowDelegate : public QStyledItemDelegate {
 public:
  explicit PickRowDelegate(TPopupTreeView *tree) : QStyledItemDelegate(tree), tree_(tree) {}

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    const TTreeElementObject *row = GetTreeElementObject(tree_, tree_->Nodes()->NodeOf(index));
    QStyleOptionViewItem look = option;
    initStyleOption(&look, index);
    const auto *ex = dynamic_cast<const TTreeElementObjectEx *>(row);
    const bool highlighted = option.state & QStyle::State_Selected;
    if (row) {
      PaintElementStyleBackground(row->Element, QStringLiteral("cat"), *painter, option.rect);
      QColor color = look.palette.color(QPalette::Text);
      ApplyElementStyleFont(row->Element, QStringLiteral("cat"), highlighted, look.font, color);
      look.palette.setColor(QPalette::Text, color);
      if (ex && !ex->Enabled) {
        look.state &= ~QStyle::State_Enabled;
        look.palette.setColor(QPalette::Text, look.palette.color(QPalette::Disabled, QPalette::Text));
      }
      const int room = look.rect.width() - (look.decorationSize.width() + 8);
      if (tree_->Container())
        look.text = tree_->Container()->ShortenRowText(row, QFontMetrics(look.font), room, look.text);
    }
    look.textElideMode = Qt::ElideNone;
    QStyle *style = look.widget ? look.widget->style() : tree_->style();
    style->drawControl(QStyle::CE_ItemViewItem, &look, painter, look.widget);
    if (ex && ex->SeparatorBelow) {
      painter->save();
      painter->setPen(Qt::black);
      painter->drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(),
                        option.rect.bottom());
      painter->restore();
    }
  }

 private:
  TPopupTreeView *tree_;
};

}  // namespace

TPopupTreeView::TPopupTreeView(TBaseCatContainer *container)
    : TExVSTree(nullptr), container_(container) {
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
  setItemDelegate(new PickRowDelegate(this));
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
  connect(this, &QTreeView::expanded, this, [this] { RowsExpandedOrCollapsed(); });
  connect(this, &QTreeView::collapsed, this, [this] { RowsExpandedOrCollapsed(); });
}

TPopupTreeView::~TPopupTreeView() {
  // The nodes point at the row objects: they go first.
  TExVSTree::Clear();
}

TBaseCatView *TPopupTreeView::View() const {
  return view_.data();
}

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
  RecentRow = nullptr;
  TExVSTree::Clear();
  rows_.Clear();
}

void TPopupTreeView::ShowRows() {
  TExVSTree::Clear();
  if (autoSortOn_ && container_)
    rows_.Sort([this](const TTreeElementObject *a, const TTreeElementObject *b) {
      return container_->CompareCatalogRows(a, b);
    });
  std::function<void(const std::vector<TTreeElementObject *> &, PVirtualNode)> add =
      [&](const std::vector<TTreeElementObject *> &list, PVirtualNode parent) {
        for (TTreeElementObject *row : list) {
          row->Node = AddChild(parent, row);
          add(row->Children(), row->Node);
        }
      };
  add(rows_.TopLevel(), nullptr);
  if (container_) SetImages(container_->Images());
}

void TPopupTreeView::UpdateHeight() {
  int rowHeight = sizeHintForRow(0);
  if (rowHeight <= 0) rowHeight = fontMetrics().height() + 2;
  int allRows = 0;
  for (QModelIndex index = Nodes()->index(0, 0); index.isValid(); index = indexBelow(index))
    allRows += rowHeight;
  const QScreen *screen = QGuiApplication::screenAt(pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const int bottom = screen ? screen->geometry().bottom() + 1 : y() + 10000;
  resize(width(), PickListHeight(rowHeight, DropDownCount, allRows, y(), bottom));
}

void TPopupTreeView::RefreshRows(TBaseCatContainer *container, const TBaseElement *element,
                                 std::int32_t catalogID) {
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
  if (viewport()->rect().contains(pointer) && indexAt(pointer) != after)
    QCursor::setPos(QCursor::pos() + QPoint(0, visualRect(after).top() - visualRect(before).top()));
}

void TPopupTreeView::mouseMoveEvent(QMouseEvent *event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) {
    clearSelection();
    setCurrentIndex(QModelIndex());
  } else if (index != currentIndex() && RowEnabled(index)) {
    SelectNode(this, Nodes()->NodeOf(index));
  }
  TExVSTree::mouseMoveEvent(event);
}

void TPopupTreeView::mousePressEvent(QMouseEvent *event) {
  MouseDownInside = true;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid() && !RowEnabled(index)) return;
  TExVSTree::mousePressEvent(event);
}

void TPopupTreeView::mouseReleaseEvent(QMouseEvent *event) {
  if (!MouseDownInside) return;
  MouseDownInside = false;
  const QPoint at = event->position().toPoint();
  const QModelIndex index = indexAt(at);
  const TTreeElementObject *row = GetTreeElementObject(this, Nodes()->NodeOf(index));
  const QRect cell = visualRect(index);
  const int iconRoom = Images() ? Images()->Width() + 4 : 0;
  const bool onLabel = index.isValid() && at.x() >= cell.left() + iconRoom;
  if (!onLabel || !RowEnabled(index)) {
    TExVSTree::mouseReleaseEvent(event);
    return;
  }
  const bool toggles = row && (row == RecentRow || (view_ && !view_->CanSelectElement(row->Element)));
  if (toggles) {
    setExpanded(index, !isExpanded(index));
    return;
  }
  TExVSTree::mouseReleaseEvent(event);
  const bool inside = rect().contains(at);
  if (OnClose) GuardBoundary("TPopupTreeView.MouseUp", [&] { OnClose(inside); });
}

void TPopupTreeView::RowsExpandedOrCollapsed() {
  MouseDownInside = false;
  UpdateHeight();
  const int needed = NeededWidth();
  if (needed <= width()) return;
  const QScreen *screen = QGuiApplication::screenAt(pos());
  const int right = screen ? screen->geometry().right() + 1 : x() + needed;
  resize(std::min(needed, right - x()), height());
}
