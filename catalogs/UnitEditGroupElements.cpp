/*
 * Runs the favourites editor window: a tree to pick from, an ordered list and the commands that
 * move elements between them. EditViewFavorites and EditTabFavorites obtain the editor from
 * ObtainEditor, and Open then loads lists_ and shows it. Buttons, keys, menu, double-clicks and
 * drops change lists_ first, and FillList then copies it into the box; a move made inside the box
 * is passed back to lists_ instead. Saving hands the result to OnSave or to the container, then
 * closes. The current editor and the last panel width are kept per run, outside the form.
 */
#include "catalogs/UnitEditGroupElements.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCaseTabs.h"
#include "catalogs/UnitCatTree.h"
#include "catalogs/UnitCatalogElement.h"
#include "controls/UnitImageListBox.h"
#include "controls/UnitPosControls.h"
#include "controls/UnitResImages.h"
#include "controls/UnitSimple.h"
#include "controls/UnitWTButtons.h"
#include "controls/UnitWTSpeedButton.h"
#include "core/UnitErrorGuard.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

namespace {

constexpr int kBorderWidth = 5;
constexpr int kBottomHeight = 28;
constexpr int kButtonWidth = 65;
constexpr int kButtonHeight = 22;
constexpr int kButtonGap = 6;
constexpr int kSplitterWidth = 33;
constexpr int kArrowWidth = 23;
constexpr int kArrowHeight = 22;
constexpr int kArrowTops[] = {120, 152, 184, 216};  // up, add, remove, down
constexpr int kDefaultRightWidth = 300;
constexpr int kMinOwnerMargin = 10;

// Frames of the arrow strip by what they show (left, right, up, down): the list is on
// the right, so adding points right and removing left.
const QString kArrows = QStringLiteral("BTN_ARROWS");
constexpr int kFrameLeft = 0;
constexpr int kFrameRight = 1;
constexpr int kFrameUp = 2;
constexpr int kFrameDown = 3;
const QString kDefaultCaption = QStringLiteral("Избранные Элементы");

// The one editor of the run (GUI thread only); none once it is freed.
QPointer<TFormGroupEdit> &TheEditor() {
  static QPointer<TFormGroupEdit> editor;
  return editor;
}

// Stored widths have passed the clamp to 180..430, so 0 can't be a real width and marks that no
// editor has closed yet.
int &RightWidthOfRun() {
  static int width = 0;  // GUI thread only
  return width;
}

// Reuses the open editor; one that is closing is left to go and a new one is made.
TFormGroupEdit *ObtainEditor(TBaseCatContainer *container) {
  // A reused editor keeps the owner window it was made with, even when this container belongs to
  // another one.
  if (TFormGroupEdit *open = FormGroupEdit()) return open;
  QWidget *owner = container ? qobject_cast<QWidget *>(container->parent()) : nullptr;
  // Frees itself when closed, or goes with its owner window.
  TheEditor() = new TFormGroupEdit(owner ? owner->window() : nullptr);
  return TheEditor().data();
}

}  // namespace

TFormGroupEdit::TFormGroupEdit(QWidget *owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(kDefaultCaption);
  // The size is fixed, so LayoutPanels has to run only when the right panel's width changes, not
  // on resize.
  setFixedSize(kClientWidth, kClientHeight);
  FormCreate();
}

TFormGroupEdit::~TFormGroupEdit() {
  // The box and the tree outlive this body; their handlers point at it.
  LBox_->OnGetImageIndex = nullptr;
  LBox_->OnNotifyMoveIndex = nullptr;
  CatTree_->Tree()->Nodes()->OnFlags = {};
  // Removing a filter that was not installed does nothing, so the menu exempted in FormCreate
  // needs no special case here.
  for (QWidget *child : findChildren<QWidget *>()) child->removeEventFilter(this);
  if (holdsImages_) ReleaseResourceImages();
}

// Builds the controls and wires them once. The order matters: the resource images are acquired
// before the arrows ask for them, the event filter goes on after the children exist, and
// SetRightWidth comes last because LayoutPanels uses all the panels.
void TFormGroupEdit::FormCreate() {
  AcquireResourceImages();
  holdsImages_ = true;

  Panel1_ = new QWidget(this);
  // Anchored right and bottom until the opening centres them. A caption wider than the
  // button widens it rather than being cut.
  int right = kClientWidth - 2 * kBorderWidth;
  auto makeButton = [this](const QString &text) {
    auto *button = new TWTButton(Panel1_);
    button->setText(text);
    button->resize(std::max(kButtonWidth, button->GetAutoWidth()), kButtonHeight);
    return button;
  };
  sbSave_ = makeButton(QStringLiteral("Сохранить"));
  bCancel_ = makeButton(QStringLiteral("Отменить"));
  HelpButton_ = makeButton(QStringLiteral("Справка"));
  // Places the buttons from the right edge leftwards. With three buttons 65 wide, right starts at
  // 552, so help lands at 487, cancel at 416 and save at 345, each at y = (28 - 22) / 2 = 3.
  for (TWTButton *button : {HelpButton_, bCancel_, sbSave_}) {
    right -= button->width();
    button->move(right, (kBottomHeight - kButtonHeight) / 2);
    right -= kButtonGap;
  }
  connect(sbSave_, &QPushButton::clicked, this,
          [this] { GuardBoundary("TFormGroupEdit.sbSaveClick", [this] { sbSaveClick(); }, this); });
  connect(bCancel_, &QPushButton::clicked, this, [this] {
    GuardBoundary("TFormGroupEdit.bCancelClick", [this] { bCancelClick(); }, this);
  });
  connect(HelpButton_, &QPushButton::clicked, this, [this] {
    GuardBoundary("TFormGroupEdit.HelpButtonClick", [this] { HelpButtonClick(); }, this);
  });

  PanelRight_ = new QWidget(this);
  PanelSplitter_ = new QWidget(PanelRight_);
  PanelSplitter_->setCursor(Qt::SplitHCursor);
  // The arrows are children of the splitter strip and move with it, centred at x = (33 - 23) / 2 =
  // 5. They share one handler, and sbClick tells them apart by the sender pointer.
  auto makeArrow = [this](int top, int frame, const QString &hint) {
    auto *button = new TWTSpeedButton(PanelSplitter_);
    button->SetFlat(true);
    button->setGeometry((kSplitterWidth - kArrowWidth) / 2, top, kArrowWidth, kArrowHeight);
    button->SetImages(GetResImageList());
    button->SetImageIndex(GetResImageIndex(kArrows, frame));
    button->setToolTip(hint);
    button->OnClick = [this](QObject *sender) {
      GuardBoundary("TFormGroupEdit.sbClick", [&] { sbClick(sender); }, this);
    };
    return button;
  };
  sbTop_ = makeArrow(kArrowTops[0], kFrameUp, QStringLiteral("Выше"));
  sbRight_ = makeArrow(kArrowTops[1], kFrameRight, QStringLiteral("Добавить в список"));
  sbLeft_ = makeArrow(kArrowTops[2], kFrameLeft, QStringLiteral("Удалить из списка"));
  sbBottom_ = makeArrow(kArrowTops[3], kFrameDown, QStringLiteral("Ниже"));

  Panel5_ = new QWidget(PanelRight_);
  auto *frame = new QFrame(Panel5_);
  frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel6_ = frame;
  LBox_ = new TImageListBox(Panel6_);
  LBox_->setObjectName(QStringLiteral("LBox"));
  // Panel6_ draws the sunken frame, so the box has none of its own; LayoutPanels fits it into the
  // frame's contentsRect.
  LBox_->setFrameShape(QFrame::NoFrame);
  LBox_->SetAllowMove(true);
  LBox_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Drag events of an item view arrive at its viewport, which is also where eventFilter looks for
  // them.
  LBox_->viewport()->setAcceptDrops(true);
  // The void pointer is the TBaseElement that FillList passed to AddItem, so the two must stay in
  // step. CatTree_ is made further down, which works because the box has no items until Open fills
  // it.
  LBox_->OnGetImageIndex = [this](TImageListBox *, void *object, int &index) {
    index = CatTree_->GetElementImage(static_cast<TBaseElement *>(object));
  };
  // lists_ repeats the box's move with the same indexes and no FillList; without this the saved
  // order would differ from the one on screen.
  LBox_->OnNotifyMoveIndex = [this](TImageListBox *, int oldIndex, int newIndex, bool &allow) {
    allow = true;
    lists_.MoveItem(oldIndex, newIndex);
  };
  // The user's selection is copied into lists_, which the move and remove commands act on. Changes
  // reported while FillList rebuilds the box are ignored.
  connect(LBox_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!filling_) lists_.SetItemIndex(row);
  });
  connect(LBox_, &QListWidget::itemDoubleClicked, this, [this] {
    GuardBoundary("TFormGroupEdit.ListDblClick", [this] { ListDblClick(LBox_); }, this);
  });

  CatTree_ = new TCatTree(this);
  CatTree_->SetOwnImageIndex(-1);
  CatTree_->OwnShowEditCommand = false;
  TExVSTree *tree = CatTree_->Tree();
  // A double-click in the tree adds the element, so it must not expand the row as well.
  tree->setExpandsOnDoubleClick(false);
  tree->setAutoScroll(true);
  tree->setDropIndicatorShown(false);
  // Rows of elements can be dragged onto the list.
  tree->Nodes()->OnFlags = [this](PVirtualNode node, int, Qt::ItemFlags flags) {
    // A row without an element keeps the flags it came with; dragging is added just for rows that
    // have something to put in the list.
    const TTreeElementObject *row = GetTreeElementObject(CatTree_->Tree(), node);
    return row && row->Element ? flags | Qt::ItemIsDragEnabled : flags;
  };
  connect(tree, &QAbstractItemView::doubleClicked, this, [this] {
    GuardBoundary("TFormGroupEdit.ListDblClick", [this] { ListDblClick(CatTree_->Tree()); }, this);
  });

  PopupMenu1_ = new QMenu(this);
  NAddElement_ = PopupMenu1_->addAction(QStringLiteral("Добавить в список"));
  NAddElement_->setShortcut(Qt::Key_Insert);
  NDelElement_ = PopupMenu1_->addAction(QStringLiteral("Удалить из списка"));
  NDelElement_->setShortcut(Qt::Key_Delete);
  // The keys act through the form's own key handling; here they are only shown.
  for (QAction *item : {NAddElement_, NDelElement_}) item->setShortcutContext(Qt::WidgetShortcut);
  // The menu items pass the matching arrow as sender, so menu and button share one path through
  // sbClick.
  connect(NAddElement_, &QAction::triggered, this,
          [this] { GuardBoundary("TFormGroupEdit.NAddElementClick", [this] { sbClick(sbRight_); }, this); });
  connect(NDelElement_, &QAction::triggered, this,
          [this] { GuardBoundary("TFormGroupEdit.NDelElementClick", [this] { sbClick(sbLeft_); }, this); });
  connect(PopupMenu1_, &QMenu::aboutToShow, this,
          [this] { GuardBoundary("TFormGroupEdit.PopupMenu1Popup", [this] { PopupMenu1Popup(); }, this); });
  CatTree_->SetTreePopupMenu(PopupMenu1_);
  // For a scroll area the requested position is in viewport coordinates, hence the mapping through
  // the viewport.
  connect(LBox_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { PopupMenu1_->popup(LBox_->viewport()->mapToGlobal(at)); });

  // The form sees the keys before its controls.
  for (QWidget *child : findChildren<QWidget *>()) child->installEventFilter(this);
  // Esc in the open menu closes the menu, not the editor.
  PopupMenu1_->removeEventFilter(this);
  SetRightWidth(kDefaultRightWidth);
}

// QRect's right() and bottom() are the last pixels inside, hence the + 1. The inner area is 552 by
// 437 at (5, 5): the button row starts at y = 441 + 1 - 28 = 414, which leaves 409 above it. With
// a right width of 300 the right panel starts at x = 556 + 1 - 300 = 257, and the tree takes the
// 252 pixels before it.
void TFormGroupEdit::LayoutPanels() {
  const QRect inner = rect().adjusted(kBorderWidth, kBorderWidth, -kBorderWidth, -kBorderWidth);
  Panel1_->setGeometry(inner.left(), inner.bottom() + 1 - kBottomHeight, inner.width(),
                       kBottomHeight);
  const int upperHeight = inner.height() - kBottomHeight;
  PanelRight_->setGeometry(inner.right() + 1 - rightWidth_, inner.top(), rightWidth_, upperHeight);
  PanelSplitter_->setGeometry(0, 0, kSplitterWidth, upperHeight);
  Panel5_->setGeometry(kSplitterWidth, 0, std::max(0, rightWidth_ - kSplitterWidth), upperHeight);
  Panel6_->setGeometry(Panel5_->rect());
  LBox_->setGeometry(Panel6_->contentsRect());
  CatTree_->setGeometry(inner.left(), inner.top(), std::max(0, inner.width() - rightWidth_),
                        upperHeight);
}

void TFormGroupEdit::SetRightWidth(int width) {
  rightWidth_ = std::clamp(width, kRightMinWidth, kRightMaxWidth);
  LayoutPanels();
}

// Moving the pointer left widens the panel. Pressed at x 1000 with width 300, it gives 350 at x
// 950, and at x 800 the computed 500 is cut to 430. Measuring from the press rather than from the
// last move means that overshooting a limit leaves no offset when the pointer returns.
int TFormGroupEdit::DraggedRightWidth(int pressWidth, int pressX, int nowX) {
  return std::clamp(pressWidth + (pressX - nowX), kRightMinWidth, kRightMaxWidth);
}

int TFormGroupEdit::RememberedRightWidth() {
  return RightWidthOfRun();
}

// Points the editor at a container and its catalogs and replaces the edited list. The container
// and catalog sets go into the tree before ListFavorites, because the favourites are read through
// the tree.
void TFormGroupEdit::Open(TBaseCatContainer *container, const TCatalogIDSet &catalogs, bool show,
                          TNotifyEvent saveRoutine, const TElementList *list,
                          const TCatalogIDSet &switchable, const TCatalogIDSet &enabled) {
  active_ = true;
  if (container != container_) {
    // On the first opening the connection is still empty, and disconnecting it does nothing. Later
    // this stops the previous container's destruction from closing an editor that has moved on.
    disconnect(containerGone_);
    container_ = container;
    // The lists point into the container's directory: the editor goes with it.
    if (container)
      containerGone_ = connect(container, &QObject::destroyed, this, [this] { close(); });
  }

  CatTree_->SetCatalogContainer(container);
  CatTree_->AssignCatalogSets(catalogs, catalogs, TCatalogIDSet());
  CatTree_->RebuildCatalogButtons();
  CatTree_->UpdateActiveCatalogs();

  CenterControlsInRow(kButtonGap, {sbSave_, bCancel_, HelpButton_});

  if (list) {
    lists_.Load(*list);
  } else {
    TElementList favorites;
    CatTree_->ListFavorites(favorites, false);
    lists_.Load(favorites);
  }

  // These two sets arrive after the list has been loaded, so the catalog buttons are built a
  // second time to match them.
  CatTree_->SetEnabledCatalogs(enabled);
  CatTree_->SetSwitchableCatalogs(switchable);
  CatTree_->RebuildCatalogButtons();
  CatTree_->Refresh();

  LBox_->SetImageList(container ? container->Images() : nullptr);
  LBox_->SetStripedRows(true);
  // Replaces the routine of an earlier opening. An empty one makes sbSaveClick write to the
  // container.
  OnSave = std::move(saveRoutine);
  FillList();

  // Centres the editor over the owner window, keeping its left edge at 10 or more. An owner 500
  // wide at x 0 would give (500 - 562) / 2 = -31, so 10 is used. Without an owner the position is
  // not set here.
  if (QWidget *owner = parentWidget()) {
    const QRect area = owner->window()->frameGeometry();
    move(std::max(kMinOwnerMargin, area.left() + (area.width() - width()) / 2),
         area.top() + (area.height() - height()) / 2);
  }
  if (RightWidthOfRun() != 0) SetRightWidth(RightWidthOfRun());
  if (show) {
    QWidget::show();
    raise();
    activateWindow();
  }
}

// Rebuilds the box from lists_ and then restores the selection. Row changes reported on the way
// must not reach lists_, since its ItemIndex is still needed at the end; the scope exit clears the
// flag even if an exception leaves the method.
void TFormGroupEdit::FillList() {
  filling_ = true;
  const TScopeExit done([this] { filling_ = false; });
  LBox_->clear();
  for (int i = 0; i < lists_.Count(); ++i) {
    TBaseElement *element = lists_.GetItem(i);
    LBox_->AddItem(element->GetCaption(), element);
  }
  LBox_->setCurrentRow(lists_.ItemIndex());
}

TBaseElement *TFormGroupEdit::TreeSelected() const {
  return CatTree_->SelectedElement();
}

// A refused element leaves the box as it is, with its selection and scroll position.
void TFormGroupEdit::AddElement(TBaseElement *element) {
  if (lists_.AddElement(element)) FillList();
}

void TFormGroupEdit::AddTreeSelected() {
  if (TBaseElement *element = TreeSelected()) AddElement(element);
}

// The common path of the arrows, the menu and the list keys. Adding leaves changed false because
// AddElement refreshes the box itself; an unknown sender does nothing.
void TFormGroupEdit::sbClick(QObject *sender) {
  bool changed = false;
  if (sender == sbTop_) {
    changed = lists_.MoveUp();
  } else if (sender == sbBottom_) {
    changed = lists_.MoveDown();
  } else if (sender == sbRight_) {
    AddTreeSelected();
  } else if (sender == sbLeft_) {
    changed = lists_.RemoveSelected();
  }
  if (changed) FillList();
}

// OnSave takes precedence over the container and runs before the close, so it can still read
// Lists() from the sender it is given. With neither present nothing is stored, and the window
// closes all the same.
void TFormGroupEdit::sbSaveClick() {
  if (OnSave)
    OnSave(this);
  else if (container_)
    lists_.SaveTo(*container_);
  close();
}

void TFormGroupEdit::bCancelClick() {
  // Cleared before closing, so that a SaveOpenFavoritesEditor call made while the window goes away
  // does not save what the user cancelled.
  active_ = false;
  close();
}

// container_ is a QPointer and turns null when the container is destroyed, so the test also covers
// a container that has gone.
void TFormGroupEdit::HelpButtonClick() {
  if (container_ && container_->OnHelp) container_->OnHelp(this);
}

void TFormGroupEdit::ListDblClick(QObject *control) {
  if (control == LBox_)
    sbClick(sbLeft_);
  else if (control == CatTree_->Tree())
    AddTreeSelected();
}

// The state depends on which side has the focus, because both the tree and the list open this
// menu. LBoxMouseDown focuses the list on a right press, before the menu asks.
void TFormGroupEdit::PopupMenu1Popup() {
  const TGroupEditList::TMenuState state = lists_.MenuState(LBox_->hasFocus(), TreeSelected());
  NAddElement_->setEnabled(state.Add);
  NDelElement_->setEnabled(state.Delete);
}

// The dragged element is taken from the tree's selection, not from the drag's data. A drag from
// another application has a null source and is refused.
void TFormGroupEdit::LBoxDragOver(QObject *source, bool &accept) {
  const TExVSTree *tree = CatTree_->Tree();
  accept = source && (source == tree || source == tree->viewport()) &&
           lists_.CanAdd(TreeSelected());
}

// The test is repeated at the drop itself, so an element that lists_ can't take is not added.
void TFormGroupEdit::LBoxDragDrop(QObject *source) {
  bool accept = false;
  LBoxDragOver(source, accept);
  if (accept) AddTreeSelected();
}

void TFormGroupEdit::closeEvent(QCloseEvent *event) {
  // Keeps the width for the next Open, whether the editor was saved, cancelled or just closed.
  RightWidthOfRun() = rightWidth_;
  // A closing editor is not reused; the next opening makes a new one.
  if (TheEditor() == this) TheEditor() = nullptr;
  QWidget::closeEvent(event);
}

// Handles the keys that work from whichever child control has them. Returning true withholds the
// key from that control, and Insert is withheld even when there is nothing to add.
bool TFormGroupEdit::FormKeyDown(QKeyEvent *event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      close();
      return true;
    case Qt::Key_F1:
      HelpButtonClick();
      return true;
    case Qt::Key_Insert:
      if (lists_.MenuState(LBox_->hasFocus(), TreeSelected()).Add) AddTreeSelected();
      return true;
    default:
      return false;
  }
}

// Keys for the list box alone. Shift is tested as a bit, so Ctrl+Shift+Up also moves the item,
// while plain Up and Down go on to the box and change the selection.
bool TFormGroupEdit::LBoxKeyDown(QKeyEvent *event) {
  const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
  if (shift && event->key() == Qt::Key_Up) {
    sbClick(sbTop_);
    return true;
  }
  if (shift && event->key() == Qt::Key_Down) {
    sbClick(sbBottom_);
    return true;
  }
  if (event->key() == Qt::Key_Delete) {
    sbClick(sbLeft_);
    return true;
  }
  return false;
}

void TFormGroupEdit::LBoxMouseDown(QMouseEvent *event) {
  if (event->button() != Qt::RightButton) return;
  // The context menu then acts on the item under the pointer, or on none.
  LBox_->setFocus(Qt::MouseFocusReason);
  // Empty space gives an invalid index whose row is -1, which stands for no selection.
  const int row = LBox_->indexAt(event->position().toPoint()).row();
  LBox_->setCurrentRow(row);
  if (row < 0) LBox_->clearSelection();
  // Set directly as well, because currentRowChanged is not emitted when the row stays the same.
  lists_.SetItemIndex(row);
}

// The global x is used because the strip moves with the panel during a drag, so a position
// relative to it would shift under the pointer. The cast relies on eventFilter passing in mouse
// events alone.
bool TFormGroupEdit::SplitterMouse(QEvent *event) {
  auto *mouse = static_cast<QMouseEvent *>(event);
  const int x = int(mouse->globalPosition().x());
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (mouse->button() != Qt::LeftButton) return false;
      splitterDragging_ = true;
      pressX_ = x;
      pressWidth_ = rightWidth_;
      return true;
    case QEvent::MouseMove:
      if (!splitterDragging_) return false;
      SetRightWidth(DraggedRightWidth(pressWidth_, pressX_, x));
      return true;
    case QEvent::MouseButtonRelease:
      if (!splitterDragging_) return false;
      splitterDragging_ = false;
      return true;
    default:
      return false;
  }
}

// Routes the children's events to the handlers above; setting handled stops the event before the
// control sees it. Key presses try the form's keys first and the list's keys second.
bool TFormGroupEdit::eventFilter(QObject *watched, QEvent *event) {
  bool handled = false;
  const QEvent::Type type = event->type();
  GuardBoundary("TFormGroupEdit.eventFilter", [&] {
    if (type == QEvent::KeyPress) {
      auto *key = static_cast<QKeyEvent *>(event);
      handled = FormKeyDown(key) || (watched == LBox_ && LBoxKeyDown(key));
    } else if (type == QEvent::KeyRelease && watched == CatTree_->Tree()) {
      // handled stays false here, so the tree still receives the release after the element has
      // been added.
      const int key = static_cast<QKeyEvent *>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) AddTreeSelected();
    } else if (watched == PanelSplitter_ &&
               (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                type == QEvent::MouseButtonRelease)) {
      handled = SplitterMouse(event);
    } else if (watched == LBox_->viewport()) {
      if (type == QEvent::MouseButtonPress) {
        LBoxMouseDown(static_cast<QMouseEvent *>(event));
      } else if (type == QEvent::DragEnter || type == QEvent::DragMove) {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events. The answer
        // is given here, and handled keeps the box's own drag code from changing it.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        bool accept = false;
        LBoxDragOver(drag->source(), accept);
        if (accept)
          drag->acceptProposedAction();
        else
          drag->ignore();
        handled = true;
      } else if (type == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        LBoxDragDrop(drop->source());
        drop->acceptProposedAction();
        handled = true;
      }
    }
  }, this);
  return handled || QWidget::eventFilter(watched, event);
}

TFormGroupEdit *FormGroupEdit() {
  return TheEditor().data();
}

// An editor is inactive before its first Open and after a cancel. Clicking the button takes the
// same path as the user, so the editor also closes.
bool SaveOpenFavoritesEditor() {
  TFormGroupEdit *editor = FormGroupEdit();
  if (!editor || !editor->Active()) return false;
  editor->sbSave()->click();
  return true;
}

// The view is checked before ObtainEditor, so an unsuitable object creates no window. The empty
// routine and null list make the editor load the container's favourites and save them back to it.
TFormGroupEdit *EditViewFavorites(TBaseCatContainer *container, QObject *view) {
  auto *source = dynamic_cast<TBaseCatView *>(view);
  if (!container || !source) return nullptr;
  TFormGroupEdit *editor = ObtainEditor(container);
  QString caption = kDefaultCaption;
  source->GetFavoritesHint(caption);
  editor->setWindowTitle(caption);
  editor->Open(container, source->Catalogs(), true, {}, nullptr, source->SwitchableCatalogs(),
               source->EnabledCatalogs());
  return editor;
}

TFormGroupEdit *EditTabFavorites(TBaseCatContainer *container, const TCaseTab &tab) {
  if (!container) return nullptr;
  TFormGroupEdit *editor = ObtainEditor(container);
  editor->setWindowTitle(QStringLiteral("Избранные ") + tab.Caption);
  editor->Open(container, tab.Catalogs, true, {}, nullptr, tab.SwitchableCatalogs,
               tab.EnabledCatalogs);
  return editor;
}

// The static object is made on the first call and lives until the program ends; callers get a
// reference and must not delete it.
TFavoritesEditor &FavoritesEditorWindow() {
  static class TEditorWindow : public TFavoritesEditor {
    void EditFavorites(TBaseCatContainer &container, QObject *source) override {
      EditViewFavorites(&container, source);
    }
  } window;
  return window;
}
