/*
 * Builds the side frame of a filter, with a caption row on top, the chosen list in the middle and
 * the catalog tree below, and keeps the chosen elements in step with their list box. The add,
 * remove and clear commands change chosenElements_; the box is then brought into line and
 * ListChanged reports through OnListChanged. BeginUpdate and EndUpdate hold rebuilds and reports
 * back, so that a batch of changes gives one of each. Whether list mode is on is asked of filter_,
 * which can be null, so its users test it first.
 */
#include "catalogs/UnitFrameMultiFilter.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatPanel.h"
#include "catalogs/UnitCatTree.h"
#include "catalogs/UnitMultiFilter.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitImageListBox.h"
#include "controls/UnitResImages.h"
#include "controls/UnitSimple.h"
#include "controls/UnitWTCheckBox.h"
#include "controls/UnitWTSpeedButton.h"
#include "controls/UnitWTSystemButton.h"
#include "core/UnitErrorGuard.h"
#include "core/widgets/UnitExActions.h"

#include <QBoxLayout>
#include <QMenu>
#include <QStyle>

namespace {

// These two give the list box its room: 16 * 5 = 80 pixels go into the fixed height of pGroup.
constexpr int kListRowHeight = 16;
constexpr int kListRows = 5;

QVBoxLayout *Column(QWidget *widget) {
  auto *layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// The layout installs itself on the widget, which is what lets ToolButton find it again through
// parent->layout().
QHBoxLayout *Row(QWidget *widget, int indent) {
  auto *layout = new QHBoxLayout(widget);
  layout->setContentsMargins(indent, 1, 1, 1);
  layout->setSpacing(2);
  return layout;
}

// The parent needs its layout before this call, because the button is appended through
// parent->layout(). The frame number selects one picture of the named strip.
TWTSpeedButton *ToolButton(QWidget *parent, const QString &hint, int frame, const QString &strip) {
  auto *button = new TWTSpeedButton(parent);
  button->setFixedSize(23, 22);
  button->SetFlat(true);
  button->setToolTip(hint);
  button->SetImages(GetResImageList());
  button->SetImageIndex(GetResImageIndex(strip, frame));
  parent->layout()->addWidget(button);
  return button;
}

QAction *MenuItem(QMenu *menu, const QString &caption, QKeySequence shortcut = {}) {
  QAction *item = menu->addAction(caption);
  item->setShortcut(shortcut);
  return item;
}

}  // namespace

TFrameMultiFilter::TFrameMultiFilter(QWidget *parent) : QWidget(parent) {
  // Taken before the first ToolButton call, which reads the shared image list; the destructor
  // pairs it with ReleaseResourceImages.
  AcquireResourceImages();
  resize(194, 507);
  auto *outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  pDevider = new QWidget(this);
  pDevider->setFixedWidth(6);
  outer->addWidget(pDevider);
  Panel1 = new QWidget(this);
  // The stretch gives Panel1 all the width beside the divider: 194 - 6 = 188 pixels at the initial
  // size.
  outer->addWidget(Panel1, 1);
  QVBoxLayout *panel = Column(Panel1);

  pNameFilter = new TFSPanel(Panel1);
  pNameFilter->setFixedHeight(20);
  pNameFilter->SetAlignment(taLeftJustify);
  QFont bold = pNameFilter->font();
  bold.setBold(true);
  pNameFilter->setFont(bold);
  CloseButton = new TWTSystemButton(pNameFilter);
  CloseButton->SetSysBtnType(sbtTooltipClose);
  auto *nameRow = Row(pNameFilter, 0);
  // The stretch comes before the button and so pushes it to the right edge.
  nameRow->addStretch(1);
  nameRow->addWidget(CloseButton);
  CloseButton->setFixedSize(20, 18);
  panel->addWidget(pNameFilter);

  pAllClient = new QWidget(Panel1);
  panel->addWidget(pAllClient, 1);
  QVBoxLayout *all = Column(pAllClient);
  ToolBar1 = new QWidget(pAllClient);
  Row(ToolBar1, 4);
  all->addWidget(ToolBar1);
  cbVisible = new TWTCheckBox(ToolBar1);
  cbVisible->SetCaption(QStringLiteral("Выбор"));
  // Reserves room for the caption, the check mark and 10 spare pixels, measured with the current
  // font and style so that the text is not cut off.
  cbVisible->setMinimumWidth(cbVisible->fontMetrics().horizontalAdvance(cbVisible->text()) +
                             style()->pixelMetric(QStyle::PM_IndicatorWidth) + 10);
  ToolBar1->layout()->addWidget(cbVisible);
  sbAsGroup = ToolButton(ToolBar1, QStringLiteral("Включить\\Выключить отображение списка"), 2,
                         QStringLiteral("BTN_LIST"));
  sbAsGroup->SetDownImageIndex(GetResImageIndex(QStringLiteral("BTN_LIST"), 1));
  sbAsGroup->SetGroupIndex(23);
  sbAsGroup->SetAllowAllUp(true);
  // Starts down to agree with pGroup, which is not hidden here; later SetGroupMode changes the two
  // together.
  sbAsGroup->SetDown(true);
  static_cast<QHBoxLayout *>(ToolBar1->layout())->addStretch(1);

  pClient = new QWidget(pAllClient);
  all->addWidget(pClient, 1);
  QVBoxLayout *client = Column(pClient);
  pGroup = new QWidget(pClient);
  client->addWidget(pGroup);
  QVBoxLayout *group = Column(pGroup);
  ImageListBox1 = new TImageListBox(pGroup);
  group->addWidget(ImageListBox1, 1);
  ToolBarGroupAction = new QWidget(pGroup);
  Row(ToolBarGroupAction, 4);
  group->addWidget(ToolBarGroupAction);
  tbAddElement = ToolButton(ToolBarGroupAction, QStringLiteral("Добавить в список"), 1,
                            QStringLiteral("BTN_ARROWS"));
  tbRemoveElement = ToolButton(ToolBarGroupAction, QStringLiteral("Удалить из списка"), 0,
                               QStringLiteral("BTN_ARROWS"));
  tbClearGroupEl = ToolButton(ToolBarGroupAction, QStringLiteral("Очистить список"), 0,
                              QStringLiteral("BTN_LIST"));
  static_cast<QHBoxLayout *>(ToolBarGroupAction->layout())->addStretch(1);
  // The height is fixed so that the tree below takes up every change of the frame's height. It
  // adds the rows, the tool bar, 2 spare pixels and the list's border at top and bottom: with a
  // 28-pixel tool bar and a 1-pixel border, 80 + 28 + 2 + 2 = 112.
  pGroup->setFixedHeight(kListRows * kListRowHeight + ToolBarGroupAction->sizeHint().height() + 2 +
                         2 * ImageListBox1->frameWidth());

  CatTreeFilter = new TCatTree(pClient);
  client->addWidget(CatTreeFilter, 1);
  // OnCompDblClick opens and closes branches itself; if the tree did so too, the two would cancel
  // each other out.
  CatTreeFilter->Tree()->setExpandsOnDoubleClick(false);
  CatTreeFilter->Tree()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The list borrows its pictures from the tree, so an element repainted there may need repainting
  // in the list as well.
  CatTreeFilter->OnElementRepaint = [this](QObject *, QObject *, TBaseElement *element) {
    ElementRepainted(element);
  };
  QObject::connect(CatTreeFilter->Tree(), &QAbstractItemView::doubleClicked, this,
                   [this] { GuardBoundary("TFrameMultiFilter.DblClick", [this] {
                              OnCompDblClick(CatTreeFilter->Tree());
                            }); });

  // The cast is valid because RefreshElementList stores a TBaseElement pointer as each row's
  // object; anything else put into the box would break it.
  ImageListBox1->OnGetImageIndex = [this](TImageListBox *, void *object, int &index) {
    index = CatTreeFilter->GetElementImage(static_cast<TBaseElement *>(object));
  };
  ImageListBox1->OnDblClick = [this](TImageListBox *box) { OnCompDblClick(box); };
  sbAsGroup->OnClick = [this](QObject *) { sbAsGroupClick(); };
  tbAddElement->OnClick = [this](QObject *) { tbAddElementClick(); };
  tbRemoveElement->OnClick = [this](QObject *) { tbRemoveElementClick(); };
  tbClearGroupEl->OnClick = [this](QObject *) { tbClearGroupElClick(); };

  pMenuMFilter = new QMenu(this);
  // The items created with an empty caption are the ones PrepareTreeMenu binds by action name. The
  // others have their captions and handlers set here.
  mipOpenInCalc = MenuItem(pMenuMFilter, QString());
  mipfOpenCatalog = MenuItem(pMenuMFilter, QString(), QKeySequence(Qt::CTRL | Qt::Key_F1));
  pMenuMFilter->addSeparator();
  mipfSendMsgToUser = MenuItem(pMenuMFilter, QString(), QKeySequence(Qt::Key_F4));
  mipfViewMsgHistory = MenuItem(pMenuMFilter, QString(), QKeySequence(Qt::SHIFT | Qt::Key_F4));
  pMenuMFilter->addSeparator();
  miSendEmail = MenuItem(pMenuMFilter, QString());
  miCopyEmail = MenuItem(pMenuMFilter, QString());
  pMenuMFilter->addSeparator();
  miNewRequest = MenuItem(pMenuMFilter, QString());
  mipfApplyFilterElement =
      MenuItem(pMenuMFilter, QStringLiteral("Выбрать заявки"), QKeySequence(Qt::Key_F10));
  pMenuMFilter->addSeparator();
  mipfSearchElm = MenuItem(pMenuMFilter, QStringLiteral("Поиск"), QKeySequence(Qt::CTRL | Qt::Key_F));
  pMenuMFilter->addSeparator();
  miShowHideGroup = MenuItem(pMenuMFilter, QStringLiteral("Показать список"));
  mipfAddElement =
      MenuItem(pMenuMFilter, QStringLiteral("Добавить в список"), QKeySequence(Qt::Key_Insert));
  mipfRemoveElement =
      MenuItem(pMenuMFilter, QStringLiteral("Удалить из списка"), QKeySequence(Qt::Key_Delete));
  mipClearList = MenuItem(pMenuMFilter, QStringLiteral("Очистить список"));
  pMenuMFilter->addSeparator();
  mipfTogleExpandAll = MenuItem(pMenuMFilter, QStringLiteral("Свернуть подкаталоги"));
  // The state is worked out anew before each showing, since the selection, the list mode and the
  // chosen list may all have changed meanwhile.
  QObject::connect(pMenuMFilter, &QMenu::aboutToShow, this,
                   [this] { GuardBoundary("TFrameMultiFilter.Popup", [this] { PrepareTreeMenu(); }); });
  // Checking the box emits toggled, which the filter listens to. If it is already checked, Qt
  // emits nothing and the command has no effect.
  QObject::connect(mipfApplyFilterElement, &QAction::triggered, this, [this] { cbVisible->setChecked(true); });
  QObject::connect(mipfSearchElm, &QAction::triggered, this,
                   [this] { CatTreeFilter->SearchButton()->Click(); });
  QObject::connect(miShowHideGroup, &QAction::triggered, this, [this] { sbAsGroupClick(); });
  QObject::connect(mipfAddElement, &QAction::triggered, this, [this] { tbAddElementClick(); });
  // Takes the element selected in the tree, unlike the remove button, which takes the current row
  // of the list box.
  QObject::connect(mipfRemoveElement, &QAction::triggered, this, [this] {
    chosenElements_.Remove(CatTreeFilter->SelectedElement());
    RefreshElementList();
  });
  QObject::connect(mipClearList, &QAction::triggered, this, [this] { tbClearGroupElClick(); });
  QObject::connect(mipfTogleExpandAll, &QAction::triggered, this,
                   [this] { CatTreeFilter->Tree()->collapseAll(); });
  CatTreeFilter->SetTreePopupMenu(pMenuMFilter);

  pMenuGroup = new QMenu(this);
  miDelFromGroup = MenuItem(pMenuGroup, QStringLiteral("Удалить из списка"), QKeySequence(Qt::Key_Delete));
  QObject::connect(pMenuGroup, &QMenu::aboutToShow, this,
                   [this] { miDelFromGroup->setEnabled(ImageListBox1->currentRow() >= 0); });
  QObject::connect(miDelFromGroup, &QAction::triggered, this, [this] { DeleteFromGroup(); });
  // Qt emits customContextMenuRequested only under this policy.
  ImageListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(ImageListBox1, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint &at) { pMenuGroup->popup(ImageListBox1->mapToGlobal(at)); });
}

TFrameMultiFilter::~TFrameMultiFilter() {
  ReleaseResourceImages();
}

// An index past the end appends too, which keeps the insert iterator in range. With three
// elements, 1 inserts before the second, while 3, 7 and -1 all put the element last.
void TFrameMultiFilter::AddElement(TBaseElement *element, int index) {
  if (!element || chosenElements_.IndexOf(element) >= 0) return;
  auto &items = chosenElements_.GetList();
  if (index < 0 || index > int(items.size()))
    items.push_back(element);
  else
    items.insert(items.begin() + index, element);
  RefreshElementList();
}

// Rebuilds the box in the order of chosenElements_, so a row number is also a position in that
// list; TMultiFilter::DoDragDrop relies on this. During an update the request is only counted.
void TFrameMultiFilter::RefreshElementList() {
  if (updateCount_ > 0) {
    ++refreshRequests_;
    return;
  }
  ImageListBox1->clear();
  for (int i = 0; i < chosenElements_.Count(); ++i) {
    TBaseElement *element = chosenElements_.GetItem(i);
    ImageListBox1->AddItem(element->GetCaption(), element);
  }
  ListChanged();
}

// The single place that calls OnListChanged. A report held back by an update is counted like a
// refresh, so EndUpdate answers it with a full rebuild.
void TFrameMultiFilter::ListChanged() {
  if (updateCount_ > 0) {
    ++refreshRequests_;
    return;
  }
  if (OnListChanged) OnListChanged(this);
}

void TFrameMultiFilter::BeginUpdate() {
  ++updateCount_;
}

// Only the outermost call acts. If three elements are added inside one pair, refreshRequests_
// reaches 3, yet the box is rebuilt once and one report goes out. With no request counted, nothing
// is rebuilt or reported.
void TFrameMultiFilter::EndUpdate() {
  if (--updateCount_ > 0) return;
  // Also brings the count back from -1 after a call without a matching BeginUpdate.
  updateCount_ = 0;
  if (refreshRequests_ == 0) return;
  refreshRequests_ = 0;
  RefreshElementList();
}

// A null element stands for any of them and repaints the list whatever it holds.
void TFrameMultiFilter::ElementRepainted(TBaseElement *element) {
  if (isVisible() && (!element || chosenElements_.IndexOf(element) >= 0))
    ImageListBox1->viewport()->update();
}

// Serves both the button and the menu item. The new mode is derived from the filter, not from the
// button, and SetGroupMode then sets the button and pGroup.
void TFrameMultiFilter::sbAsGroupClick() {
  if (filter_) filter_->SetGroupMode(!filter_->IsGroupMode());
}

void TFrameMultiFilter::tbAddElementClick() {
  AddElement(CatTreeFilter->SelectedElement(), -1);
}

void TFrameMultiFilter::tbRemoveElementClick() {
  RemoveSelectedRow();
}

void TFrameMultiFilter::tbClearGroupElClick() {
  // An already empty list sends no report, so the filter is not recalculated for nothing.
  if (chosenElements_.Count() == 0) return;
  chosenElements_.Clear();
  RefreshElementList();
}

void TFrameMultiFilter::RemoveSelectedRow() {
  const int row = ImageListBox1->currentRow();
  if (row < 0) return;
  // The element is found by the row's object rather than by its number.
  chosenElements_.Remove(static_cast<TBaseElement *>(ImageListBox1->ItemObject(row)));
  RefreshElementList();
}

void TFrameMultiFilter::DeleteFromGroup() {
  const int row = ImageListBox1->currentRow();
  if (row < 0) return;
  chosenElements_.Remove(static_cast<TBaseElement *>(ImageListBox1->ItemObject(row)));
  // The row is deleted in place instead of rebuilding the box, so both the list and the box are
  // changed here and only the report remains to be sent.
  ImageListBox1->DeleteSelected();
  ListChanged();
}

// In the list a double-click removes the row. In the tree it opens or closes an element that has
// children and runs the information command for one that has none.
void TFrameMultiFilter::OnCompDblClick(QObject *sender) {
  if (sender == ImageListBox1) {
    RemoveSelectedRow();
    return;
  }
  if (sender != CatTreeFilter->Tree()) return;
  TExVSTree *tree = CatTreeFilter->Tree();
  const PVirtualNode node = tree->FocusedNode();
  const TTreeElementObject *row = GetTreeElementObject(tree, node);
  if (!row || !row->Element) return;
  const QModelIndex index = tree->currentIndex();
  if (tree->model()->hasChildren(index)) {
    tree->setExpanded(index, !tree->isExpanded(index));
    return;
  }
  // The preparation includes DetectActionTarget, so the target is settled before the information
  // command runs, just as when the menu is opened.
  PrepareTreeMenu();
  RunElementInformation(row->Element);
}

void TFrameMultiFilter::PrepareTreeMenu() {
  // The target is detected before any item is bound to its action.
  DetectActionTarget();
  const struct {
    QAction *item;
    const char *action;
  } bound[] = {{mipOpenInCalc, actRunInExCalculator},     {mipfOpenCatalog, actRunInformationByElement},
               {mipfSendMsgToUser, actSendMessage},       {mipfViewMsgHistory, actViewHistoryFrom},
               {miSendEmail, actSendEmail},               {miCopyEmail, actCopyEmail},
               {miNewRequest, actNewRequestByElement}};
  // An item whose action cannot be bound is hidden rather than disabled.
  for (const auto &entry : bound)
    entry.item->setVisible(BindMenuItemAction(QString::fromLatin1(entry.action), entry.item));
  mipOpenInCalc->setIcon(QIcon());
  // isHidden asks about the check box alone; isVisible would also be false whenever the frame
  // around it is hidden.
  mipfApplyFilterElement->setVisible(!cbVisible->isHidden());
  mipfApplyFilterElement->setEnabled(cbVisible->isEnabled());
  const bool listMode = filter_ && filter_->IsGroupMode();
  TBaseElement *selected = CatTreeFilter->SelectedElement();
  // Adding and removing exclude each other, and both need list mode: for a selected element
  // already in the list, add is disabled while remove and clear are enabled.
  const bool chosen = selected && chosenElements_.IndexOf(selected) >= 0;
  miShowHideGroup->setText(listMode ? QStringLiteral("Скрыть список") : QStringLiteral("Показать список"));
  mipfAddElement->setEnabled(listMode && selected && !chosen);
  mipfRemoveElement->setEnabled(listMode && chosen);
  mipClearList->setEnabled(listMode && chosenElements_.Count() > 0);
}
