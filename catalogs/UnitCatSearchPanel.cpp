/*
 * A drop-down panel that searches as the user types and hands the chosen element to the view it
 * belongs to. ShowCatSearchPanel creates it in two steps: the constructor links it to the view,
 * and Build creates the controls once the drop-down form calls back. After that the controls
 * report to ControlClick, which tells them apart by sender; typing leads through RunSearch to
 * ShowResults, which refills rows_ and the tree. Enter and a double click end in a click on the
 * choose button, so a choice has a single path. The tree's nodes point into rows_, so nodes must
 * be cleared before the rows change or go away.
 */
#include "catalogs/UnitCatSearchPanel.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitBaseCatView.h"
#include "catalogs/UnitCatPopupMenu.h"
#include "controls/UnitExPopupMenu.h"
#include "controls/UnitExpandStorage.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitResImages.h"
#include "controls/UnitSimple.h"
#include "controls/UnitWTButtons.h"
#include "controls/UnitWTSpeedButton.h"
#include "core/UnitErrorGuard.h"
#include "core/widgets/UnitExActions.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <functional>

namespace {

constexpr int kClientWidth = 230;
constexpr int kMargin = 10;
constexpr int kGap = 6;
constexpr int kButtonHeight = 25;
// The tree control's default row height; the result tree shows nine rows.
constexpr int kDefaultRowHeight = 18;
constexpr int kResultRows = 9;

TWTButton *MakeButton(TCatSearchPanel *panel, const QString &caption, int minWidth) {
  auto *button = new TWTButton(panel);
  button->setText(caption);
  // The minimum width wins for short captions: with a minimum of 57, an automatic width of 50
  // gives 57 and one of 70 gives 72.
  button->resize(std::max(minWidth, button->GetAutoWidth() + 2), kButtonHeight);
  button->OnClick = [panel](QObject *sender) {
    GuardBoundary("TCatSearchPanel.ControlClick", [&] { panel->ControlClick(sender); });
  };
  return button;
}

}  // namespace

// An owner that is not a picker view leaves view_ null; the panel then has no container, and its
// search is left without a function to call.
TCatSearchPanel::TCatSearchPanel(QObject *owner)
    : TDropPanel(qobject_cast<QWidget *>(owner)), view_(dynamic_cast<TBaseCatView *>(owner)) {
  SetColor(kBackgroundColor);
  // A grouped picker checks what the search hands it instead of replacing its choice.
  MarkAsSearchPanel(this);
}

TCatSearchPanel::~TCatSearchPanel() {
  // The nodes point at the row objects: they go first.
  if (resultTree_) resultTree_->Clear();
}

TBaseCatContainer *TCatSearchPanel::Container() const {
  return view_ ? view_->CatalogContainer() : nullptr;
}

void TCatSearchPanel::Build() {
  resize(kClientWidth, height());

  edit_ = new TFSEdit(this);
  edit_->SetSelectAllOnClick(true);
  edit_->installEventFilter(this);
  // The handler uses searchButton_ and resultTree_, which do not exist yet at this point, so the
  // edit's text must not be set before Build has created them.
  connect(edit_, &QLineEdit::textChanged, this, [this] {
    GuardBoundary("TCatSearchPanel.ControlClick", [&] { ControlClick(edit_); });
  });

  searchButton_ = MakeButton(this, QStringLiteral("Поиск"), 57);
  searchButton_->setEnabled(false);
  // With the button at its minimum width of 57 it starts at 230 - 10 - 57 = 163, and the edit gets
  // 163 - 6 - 10 = 147 from x = 10.
  searchButton_->move(kClientWidth - kMargin - searchButton_->width(), kGap);
  const int editHeight = edit_->sizeHint().height();
  edit_->setGeometry(kMargin, searchButton_->y() + (searchButton_->height() - editHeight) / 2,
                     searchButton_->x() - kGap - kMargin, editHeight);

  menu_ = new TExPopupMenu(this);
  menu_->SetImages(GetResImageList());
  connect(menu_, &QMenu::aboutToShow, this, [this] {
    GuardBoundary("TCatSearchPanel.ControlClick", [&] { ControlClick(menu_); });
  });

  resultTree_ = new TExVSTree(this);
  resultTree_->setHeaderHidden(true);
  resultTree_->header()->setSectionResizeMode(QHeaderView::Stretch);
  resultTree_->setSelectionBehavior(QAbstractItemView::SelectRows);
  resultTree_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Nodes carry no text or image of their own; both are asked from the view's container for the
  // row's object whenever the tree needs them.
  resultTree_->OnGetText = [this](TExVSTree *tree, PVirtualNode node, int, TVSTTextType kind,
                                  QString &text) {
    if (TBaseCatContainer *container = Container())
      container->TreeGetText(GetTreeElementObject(tree, node), kind, text);
  };
  resultTree_->OnGetImageIndex = [this](TExVSTree *tree, PVirtualNode node, int, int &index) {
    if (TBaseCatContainer *container = Container())
      container->TreeGetImageIndex(GetTreeElementObject(tree, node), false, index);
  };
  if (TBaseCatContainer *container = Container()) resultTree_->SetImages(container->Images());
  resultTree_->installEventFilter(this);
  // Key presses arrive at the tree itself but mouse events at its viewport, so both need the
  // filter.
  resultTree_->viewport()->installEventFilter(this);
  AttachPopupMenu(resultTree_, menu_);
  // QRect::bottom() is the last row inside the rectangle, hence the + 1. If the edit is no taller
  // than the button, that is 30 + 1 = 31, and the tree takes y = 37 to 198, nine rows of 18.
  const int treeTop = std::max(edit_->geometry().bottom(), searchButton_->geometry().bottom()) + 1;
  resultTree_->setGeometry(kMargin, treeTop + kGap, kClientWidth - 2 * kMargin,
                           kResultRows * kDefaultRowHeight);

  cancelButton_ = MakeButton(this, QStringLiteral("Отмена"), 65);
  chooseButton_ = MakeButton(this, QStringLiteral("Выбрать"), 65);
  const int buttonsTop = resultTree_->geometry().bottom() + 1 + kGap;
  // Centres the pair: with both buttons 65 wide, (230 - 136) / 2 = 47, and the second button
  // starts at 118.
  const int left = (kClientWidth - (cancelButton_->width() + kGap + chooseButton_->width())) / 2;
  cancelButton_->move(left, buttonsTop);
  chooseButton_->move(cancelButton_->geometry().right() + 1 + kGap, buttonsTop);

  resize(kClientWidth, chooseButton_->geometry().bottom() + 1 + kGap);
  edit_->setFocus();
}

void TCatSearchPanel::ControlClick(QObject *sender) {
  if (!sender) return;
  if (sender == edit_) {
    // This governs the button only; the search below runs for every text, so shortening or
    // clearing the text refreshes the results as well.
    searchButton_->setEnabled(TCatSearchResults::CanSearch(edit_->text()));
    RunSearch();
  } else if (sender == chooseButton_) {
    if (TBaseElement *element = SelectedResult()) {
      if (TBaseCatContainer *container = Container()) container->AddRecent(element);
      // Passing the panel as sender is what lets a grouped picker recognise a search choice and
      // check the element.
      if (view_) view_->DoSelect(this, element);
    }
    // Closes with mrOk even when no element was selected; the view is then simply not told
    // anything.
    CloseParentForm(chooseButton_, mrOk);
  } else if (sender == cancelButton_) {
    CloseParentForm(cancelButton_, mrCancel);
  } else if (sender == menu_) {
    // Set before the menu is filled, so that its commands refer to the selected row, or to no
    // element without a selection.
    SetActionTargetElement(SelectedResult());
    FillElementCommandMenu(menu_, false, 0);
  } else if (sender == searchButton_) {
    RunSearch();
  }
}

void TCatSearchPanel::RunSearch() {
  // Drops the selection first, so no row of the old results stays selected while they are
  // replaced.
  SelectNode(resultTree_, nullptr);
  TCatSearchResults::TSearch search;
  if (view_) {
    search = [view = view_.data()](const QString &text, TElementList &list) {
      view->SearchElements(text, list);
    };
  }
  results_.Search(edit_->text(), search);
  ShowResults();
}

void TCatSearchPanel::ShowResults() {
  // Must come before Layout, which refills rows_: the old nodes still point at the old row
  // objects.
  resultTree_->Clear();
  results_.Layout(Container(), view_, rows_);
  AddRowNodes(resultTree_, rows_);
  UpdateShowRoot(resultTree_);
  ExpandAllNodes(resultTree_);
  resultTree_->verticalScrollBar()->setValue(0);
  resultTree_->horizontalScrollBar()->setValue(0);
}

TBaseElement *TCatSearchPanel::SelectedResult() const {
  if (!resultTree_) return nullptr;
  for (const QModelIndex &index : resultTree_->selectionModel()->selectedIndexes()) {
    // The selection lists one index per column, so column 0 stands for its row. A row without an
    // element gives null, just like no selection.
    if (index.column() != 0) continue;
    const TTreeElementObject *row =
        GetTreeElementObject(resultTree_, resultTree_->Nodes()->NodeOf(index));
    return row ? row->Element : nullptr;
  }
  return nullptr;
}

void TCatSearchPanel::DblClick(QWidget *control, const QPoint &viewportPos) {
  if (!resultTree_ || control != resultTree_->viewport()) return;
  // A hit on the row or right of it counts; one on its expand button does not.
  const QModelIndex index = resultTree_->indexAt(QPoint(0, viewportPos.y()));
  if (!index.isValid() || viewportPos.x() < resultTree_->visualRect(index).left()) return;
  PVirtualNode node = resultTree_->Nodes()->NodeOf(index);
  if (!node) return;
  // The choose button reads the tree's selection, so the row has to be selected before the click.
  SelectNode(resultTree_, node);
  chooseButton_->click();
}

// Moves between the edit and the results as if they were one list, and returns true when the key
// must not reach the control.
bool TCatSearchPanel::KeyDown(QWidget *control, int key) {
  if (!control || !resultTree_) return false;
  if (control == edit_ && key == Qt::Key_Down) {
    resultTree_->setFocus();
    // Selects the first row only if none has the focus, so returning to the tree keeps the earlier
    // place.
    if (!resultTree_->FocusedNode()) SelectNode(resultTree_, resultTree_->GetFirst());
    return false;
  }
  if (control == resultTree_ && key == Qt::Key_Up) {
    PVirtualNode focused = resultTree_->FocusedNode();
    if (focused && focused == resultTree_->GetFirst()) {
      edit_->setFocus();
      return true;
    }
    return false;
  }
  // Without a focused row Enter is left to the control, so it cannot close the panel before there
  // is something to choose.
  if ((control == edit_ || control == resultTree_) &&
      (key == Qt::Key_Return || key == Qt::Key_Enter) && resultTree_->FocusedNode()) {
    chooseButton_->click();
    return true;
  }
  return false;
}

bool TCatSearchPanel::eventFilter(QObject *watched, QEvent *event) {
  auto *control = qobject_cast<QWidget *>(watched);
  // control is tested first because edit_ and resultTree_ are null until Build has run, and a null
  // control would equal them.
  if (event->type() == QEvent::KeyPress && control && (control == edit_ || control == resultTree_)) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    return GuardedValue("TCatSearchPanel.KeyDown", false, [&] { return KeyDown(control, key); });
  }
  if (event->type() == QEvent::MouseButtonDblClick && resultTree_ &&
      control == resultTree_->viewport()) {
    const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
    GuardBoundary("TCatSearchPanel.DblClick", [&] { DblClick(control, at); });
    // Keeps the tree from also handling the double click, which could expand or collapse the row.
    return true;
  }
  return TDropPanel::eventFilter(watched, event);
}

// Returns null without a view, or when the search button cannot open a drop-down at this moment.
TCatSearchPanel *ShowCatSearchPanel(TBaseCatView *view) {
  if (!view || !CanOpenDropDown(view->SearchButton())) return nullptr;
  // Owned by the view until the drop-down form takes it.
  auto *panel = new TCatSearchPanel(view);
  // Build is passed as a callback, so the controls are created when the drop-down form asks for
  // them, not in the constructor.
  ShowDropDownForm(view, view->SearchButton(), panel, [panel](QObject *) { panel->Build(); }, 0);
  return panel;
}
