/*
 * Shows the elements of a catalog edit as a tree and keeps the tree's focus and the edit's
 * selection in step. ShowElements has the container fill rows_, sorts them and makes tree nodes
 * that point at the rows, so nodes have to go before rows. A focus change in the tree runs through
 * TreeFocusChanged to DoSelect; a selection from elsewhere enters DoSelect and moves the focus.
 * The Busy flag stops these two paths from calling each other in a circle. DoRefresh adds a memory
 * of the last group and its owner, because one group can have several rows.
 */
#include "catalogs/UnitCatTree.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatalogRowDelegate.h"
#include "controls/UnitExpandStorage.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitImageList.h"
#include "controls/UnitSimple.h"
#include "core/UnitErrorGuard.h"

#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

namespace {

constexpr int kClientPanelHeight = 27;
constexpr int kCaptionHeight = 18;

bool IsGrouped(const TBaseElement *element) {
  // The cast of a null element gives null, so "no element" counts as not grouped; DoRefresh and
  // GetOwnerElement rely on this.
  return dynamic_cast<const TBaseGroupedElement *>(element) != nullptr;
}

}  // namespace

TCatTree::TCatTree(QWidget *parent)
    : TCatEdit(parent),
      captionPanel_(new TFSPanel(this)),
      innerPanel_(new QWidget(this)),
      tree_(new TExVSTree(innerPanel_)) {
  ClientPanel()->SetBorderInset(2);
  ClientPanel()->SetBevelInner(bvRaised);
  captionPanel_->SetAlignment(taLeftJustify);
  captionPanel_->hide();
  tree_->setObjectName(QStringLiteral("VirtualTree"));
  tree_->setDragDropMode(QAbstractItemView::DragOnly);
  tree_->setDragEnabled(true);
  resize(width(), 230);
  // Called from a constructor, InitTree and the ContainerChanged inside it run as the versions of
  // this class, even when a derived view overrides them.
  InitTree();
  // A hidden widget gets its resize event only when it is shown, so the parts are placed directly
  // here.
  LayoutParts();
}

TCatTree::~TCatTree() {
  // The nodes point at the row objects and the handlers at this view.
  disconnect(tree_, nullptr, this, nullptr);
  // The selection model is a sender of its own, which the disconnect of the tree does not cover.
  // Its focus signal must be cut before Clear, or removing nodes could call back into a view that
  // is being destroyed.
  if (tree_->selectionModel()) disconnect(tree_->selectionModel(), nullptr, this, nullptr);
  tree_->OnGetText = nullptr;
  tree_->OnGetImageIndex = nullptr;
  tree_->OnCorrectHint = nullptr;
  tree_->Clear();
  rows_.Clear();
}

void TCatTree::InitTree() {
  tree_->setFrameShape(QFrame::NoFrame);
  tree_->setHeaderHidden(true);
  tree_->header()->setSectionResizeMode(QHeaderView::Stretch);
  tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setAutoScroll(true);
  tree_->ShowStaticText = false;
  tree_->HintMode = hmHint;
  // The delegate asks for the container through a function, so it follows a later change of
  // container without being replaced.
  tree_->setItemDelegate(new TCatalogRowDelegate(tree_, [this] { return CatalogContainer(); }));
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex &current) {
            GuardBoundary("TCatTree.FocusChanged",
                          [&] { TreeFocusChanged(tree_->Nodes()->NodeOf(current)); });
          });
  connect(tree_, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
    GuardBoundary("TCatTree.Collapsed", [&] { TreeCollapsed(index); });
  });
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The position arrives in viewport coordinates, hence the mapping through the viewport.
  // popupMenu_ turns null when its owner deletes the menu, and then nothing opens.
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    if (popupMenu_) popupMenu_->popup(tree_->viewport()->mapToGlobal(at));
  });
  tree_->OnCorrectHint = [this](TExVSTree *, THintInfo &info) {
    info.HintStr = GuardedValue("TCatTree.Hint", QString(),
                                [&] { return TreeGetHint(tree_->GetNodeAt(info.CursorPos)); });
  };
  ContainerChanged();
}

void TCatTree::ContainerChanged() {
  // The tree's texts and pictures come from the container while one is bound.
  if (!CatalogContainer()) {
    tree_->OnGetText = nullptr;
    tree_->OnGetImageIndex = nullptr;
    return;
  }
  // The container is looked up at each call instead of being captured, so the handler holds no
  // pointer to an earlier one.
  tree_->OnGetText = [this](TExVSTree *, PVirtualNode node, int, TVSTTextType kind, QString &text) {
    if (TBaseCatContainer *container = CatalogContainer())
      container->TreeGetText(GetTreeElementObject(tree_, node), kind, text);
  };
  tree_->OnGetImageIndex = [this](TExVSTree *, PVirtualNode node, int, int &index) {
    TreeGetImageIndex(GetTreeElementObject(tree_, node), index);
  };
}

void TCatTree::TreeGetImageIndex(const TTreeElementObject *row, int &index) {
  if (!row) return;
  if (TBaseCatContainer *container = CatalogContainer())
    container->TreeGetImageIndex(row, false, index);
  // The hook runs after the container and gets the index as the container left it; it also runs
  // when no container is bound.
  if (OnGetImageForElement) OnGetImageForElement(this, row->Element, index);
}

QRect TCatTree::ClientPanelGeometry() const {
  return QRect(1, 1, std::max(0, width() - 2), kClientPanelHeight);
}

void TCatTree::resizeEvent(QResizeEvent *event) {
  TCatEdit::resizeEvent(event);
  LayoutParts();
}

// Stacks the parts from the top inside a one-pixel border. The client panel covers y 1 to 27, so
// the next part starts at 28. At height 230 with a caption the tree starts at 46 and is 230 - 1 -
// 46 = 183 high; without a caption it starts at 28 and is 201 high.
void TCatTree::LayoutParts() {
  int top = ClientPanelGeometry().bottom() + 1;
  const int inner = std::max(0, width() - 2);
  // isHidden tells whether the panel itself was hidden. isVisible would also be false while the
  // whole view is not shown yet, and the caption would get no room.
  if (!captionPanel_->isHidden()) {
    captionPanel_->setGeometry(1, top, inner, kCaptionHeight);
    top += kCaptionHeight;
  }
  innerPanel_->setGeometry(1, top, inner, std::max(0, height() - 1 - top));
  tree_->setGeometry(innerPanel_->rect());
}

void TCatTree::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  QRect area = rect();
  PaintPanelBevel(painter, area, bvLowered, 1);
}

QString TCatTree::TreeCaption() const {
  return captionPanel_->Caption();
}

void TCatTree::SetTreeCaption(const QString &text) {
  captionPanel_->SetCaption(text);
  // Visibility is set before LayoutParts, which reads it to decide whether the caption takes its
  // 18 pixels.
  captionPanel_->setVisible(!text.isEmpty());
  LayoutParts();
}

void TCatTree::SetTreePopupMenu(QMenu *menu) {
  popupMenu_ = menu;
}

void TCatTree::SetImageList(TImageList *images) {
  TCatEdit::SetImageList(images);
  tree_->SetImages(images);
}

void TCatTree::ShowElements(TElementList &list) {
  // Expansion is keyed by the element, not by the row object, because the row objects are thrown
  // away before Restore runs.
  TExpandStorage storage(tree_, [](void *object) -> const void * {
    return object ? static_cast<TTreeElementObject *>(object)->Element : nullptr;
  });
  storage.Save();
  const int scrolled = tree_->verticalScrollBar()->value();
  TCatEdit::ShowElements(list);
  tree_->setUpdatesEnabled(false);
  {
    TScopeExit updates([this] { tree_->setUpdatesEnabled(true); });
    // The nodes point at the row objects, so the tree is emptied first.
    tree_->Clear();
    rows_.Clear();
    if (TBaseCatContainer *container = CatalogContainer()) {
      // A hook that sets handled replaces the container's own layout. The sort follows in both
      // cases and must come before AddRowNodes, which mirrors the rows into the tree.
      bool handled = false;
      if (container->OnBuildTree) container->OnBuildTree(this, rows_, handled, list);
      if (!handled) container->AddElementsToTree(this, rows_, list, nullptr);
      rows_.Sort([container](const TTreeElementObject *a, const TTreeElementObject *b) {
        return container->CompareCatalogRows(a, b);
      });
    }
    AddRowNodes(tree_, rows_);
    storage.Restore();
  }
  UpdateShowRoot(tree_);
  // A store change rebuilds the tree under the user's eyes: it stays where it was.
  tree_->verticalScrollBar()->setValue(scrolled);
}

void TCatTree::FocusRow(TTreeElementObject *row) {
  // Without a row the focus goes too, so that a click on the row it stood on selects.
  if (!row || !row->Node) tree_->selectionModel()->clearCurrentIndex();
  SelectNode(tree_, row ? row->Node : nullptr);
  if (row && row->Node)
    tree_->scrollTo(tree_->Nodes()->IndexOf(row->Node), QAbstractItemView::PositionAtCenter);
}

void TCatTree::DoSelect(QObject *sender, TBaseElement *element) {
  if (Busy()) return;
  SetBusy(true);
  // When the tree itself is the sender, the focus is already on the right row. For other senders
  // Busy is up while the focus moves, so the resulting signal ends in TreeFocusChanged instead of
  // selecting again.
  if (sender != tree_) {
    GuardBoundary("TCatTree.DoSelect", [&] {
      const TTreeElementObject *focused = GetTreeElementObject(tree_, tree_->FocusedNode());
      // An element may have several rows. If it is shown under A and B and the focus is on the row
      // under B, it stays there rather than jumping to the first row under A.
      if (element && focused && focused->Element == element) return;
      TTreeElementObject *first = nullptr;
      // For a null element the loop does not run, first stays null and FocusRow clears the current
      // row.
      for (int i = 0; element && i < rows_.Count() && !first; ++i)
        if (rows_.GetItem(i)->Element == element && rows_.GetItem(i)->Node)
          first = rows_.GetItem(i);
      FocusRow(first);
    });
  }
  SetBusy(false);
  TCatEdit::DoSelect(sender, element);
}

void TCatTree::TreeFocusChanged(PVirtualNode node) {
  if (Busy()) return;
  const TTreeElementObject *row = GetTreeElementObject(tree_, node);
  DoSelect(tree_, row ? row->Element : nullptr);
}

void TCatTree::TreeCollapsed(const QModelIndex &index) {
  // The walk below begins at the focused node's parent, so collapsing the focused row itself moves
  // nothing; collapsing a row any number of levels above it does.
  const PVirtualNode collapsed = tree_->Nodes()->NodeOf(index);
  const PVirtualNode focused = tree_->FocusedNode();
  if (!collapsed || !focused) return;
  // The focus must not stay on a row the user can no longer see.
  for (PVirtualNode up = focused->Parent; up; up = up->Parent)
    if (up == collapsed) {
      SelectNode(tree_, collapsed);
      return;
    }
}

void TCatTree::EditCloseUp(QObject *, bool accept) {
  if (!accept) return;
  GuardBoundary("TCatTree.EditCloseUp", [&] {
    if (tree_->currentIndex().isValid()) {
      tree_->setFocus(Qt::OtherFocusReason);
      return;
    }
    // A view without a current row makes its first row current when it takes the focus;
    // that row was never chosen, so it must neither be selected nor stay marked.
    const QSignalBlocker quiet(tree_->selectionModel());
    tree_->setFocus(Qt::OtherFocusReason);
    tree_->selectionModel()->clearCurrentIndex();
    // With its signals blocked the selection model cannot tell the tree that the current row
    // changed, so the repaint is asked for by hand.
    tree_->viewport()->update();
  });
}

void TCatTree::RepaintElement(TBaseCatContainer *container, TBaseElement *element,
                              std::int32_t catalogID) {
  TCatEdit::RepaintElement(container, element, catalogID);
  if (IsCatalogActive(catalogID)) RefreshElementRows(tree_, element);
}

void TCatTree::ExpandAll() {
  ExpandAllNodes(tree_);
}

// Climbs the Owner chain past nested groups: for group G inside group H under organisation O the
// result is O. A group with nothing but groups above it has no owner.
TBaseElement *TCatTree::GetOwnerElement(const TTreeElementObject *row) const {
  if (!row || !IsGrouped(row->Element)) return nullptr;
  for (const TTreeElementObject *up = row->Owner; up; up = up->Owner)
    if (!IsGrouped(up->Element)) return up->Element;
  return nullptr;
}

void TCatTree::CollectCatalogElements(const TTreeElementObject *row, std::int32_t catalogID,
                                      TElementList &list) const {
  if (!row) return;
  if (row->Element && row->Element->GetCatalogID() == catalogID) list.Add(row->Element);
  // Children are visited even when the row itself belongs to another catalog.
  for (const TTreeElementObject *child : row->Children())
    CollectCatalogElements(child, catalogID, list);
}

// A null owner finds a row of the group that has no ungrouped element above it. On false the focus
// has not been touched.
bool TCatTree::FocusGroupUnder(TBaseElement *owner, TBaseElement *group) {
  for (int i = 0; i < rows_.Count(); ++i) {
    TTreeElementObject *row = rows_.GetItem(i);
    if (row->Element == group && row->Node && GetOwnerElement(row) == owner) {
      SelectNode(tree_, row->Node);
      return true;
    }
  }
  return false;
}

void TCatTree::DoRefresh() {
  // These hold the state of the previous refresh and must be read before the fields are
  // overwritten.
  TBaseElement *previousSelected = lastSelected_;
  TBaseElement *previousOwner = lastOwner_;
  lastSelected_ = SelectedElement();
  lastOwner_ = IsGrouped(lastSelected_)
                   ? GetOwnerElement(GetTreeElementObject(tree_, tree_->FocusedNode()))
                   : nullptr;
  // The special path is for a group that follows a group while the focused row yields no owner.
  // Say G was chosen under A: after the rebuild G is focused under A again; if A no longer has
  // such a row, A itself is selected, and without a remembered owner G is.
  if (!(IsGrouped(previousSelected) && IsGrouped(lastSelected_) && !lastOwner_)) {
    TCatEdit::DoRefresh();
    return;
  }
  // The same group may be shown under several owners: keep the one it was chosen under.
  TBaseElement *group = lastSelected_;
  // Focus changes caused by the rebuild must not count as the user's choice. Busy is lowered
  // before the row is searched, since DoSelect does nothing while it is up.
  SetBusy(true);
  {
    TScopeExit notBusy([this] { SetBusy(false); });
    TCatEdit::DoRefresh();
  }
  if (FocusGroupUnder(previousOwner, group)) return;
  SelectElement(previousOwner ? previousOwner : group);
}

QString TCatTree::TreeGetHint(PVirtualNode node) const {
  const TTreeElementObject *row = GetTreeElementObject(tree_, node);
  if (!row) return {};
  const QModelIndex index = tree_->Nodes()->IndexOf(node);
  const QString text = tree_->Text(node, NoColumn);
  const QRect cell = tree_->visualRect(index);
  const int textLeft = cell.left() + (tree_->Images() ? tree_->Images()->Width() + 4 : 0);
  const int room =
      tree_->ColumnCount() > 0 ? tree_->ColumnWidth(0) : tree_->viewport()->width() - textLeft;
  // The comparison is strict: with 120 pixels of room a text 119 wide gives no hint, while one of
  // 120 does.
  return QFontMetrics(tree_->font()).horizontalAdvance(text) < room ? QString() : text;
}
