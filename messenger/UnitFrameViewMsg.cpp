/*
 * Shows the stored message history as a sortable, filterable grid with a preview of the focused
 * message under it, and acts on the chosen rows: delete, export, copy, reply. The filters and
 * header clicks change settings; ReloadAll passes them to the model's query, refills the grid and
 * puts the focus back, and FocusChanged then updates the buttons and the preview. The view starts
 * inactive and reads nothing until SetActive(true) finds the controller's database open. Messages
 * are identified by the pair of server id and number, because row numbers shift with reloads and
 * removals.
 */
#include "messenger/UnitFrameViewMsg.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatEdit.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitOneElementFilter.h"
#include "catalogs/UnitPickListRows.h"
#include "catalogs/UnitSearchFilter.h"
#include "catalogs/UnitTreeElementObject.h"
#include "controls/UnitBBCodeEx.h"
#include "controls/UnitBBCodeRender.h"
#include "controls/UnitColors.h"
#include "controls/UnitDrawHelpers.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitFontScale.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTRichView.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "core/UnitProgressReport.h"
#include "core/base/UnitDbBridges.h"
#include "core/base/UnitStrUtils.h"
#include "core/widgets/UnitExActions.h"
#include "core/widgets/UnitProgressDisplay.h"
#include "messenger/UnitMsgHistoryModel.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSaveFile>
#include <QScrollBar>
#include <QPainter>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Widths by logical column before scaling: own-message mark, time, date, sender, organisation,
// text. CellElement, CellDoubleClicked and StatusForCell use these column numbers as literals, so
// a new order here means changing them too.
constexpr int kColumnWidths[kFvmColumnCount] = {20, 45, 63, 87, 90, 538};
constexpr int kPreviewHeight = 130;
constexpr int kAllCommandSort = -100;
const QString kEmptyText = QStringLiteral("Нет объектов для отображения");

TCatalogUsers *UsersCatalog() {
  // Null when there is no users catalog or it is of another type; callers check for it.
  return dynamic_cast<TCatalogUsers *>(GetUsersCatalog());
}

// The ids of the users in or below an element of the directory's tree.
void CollectUserIds(const TBaseElement *element, std::vector<std::int32_t> &ids, int depth = 0) {
  // The tree is shallow; the bound keeps a cyclic parent link from running away.
  if (!element || depth > 32) return;
  for (int i = 0; i < element->ChildCount(); ++i) {
    const TBaseElement *child = element->GetChild(i);
    if (const auto *user = dynamic_cast<const TUserElement *>(child)) {
      // A user reachable through two branches is listed once. A user is not searched for children,
      // and a null child falls to the else branch, where the recursion returns at once.
      if (std::find(ids.begin(), ids.end(), user->ID()) == ids.end()) ids.push_back(user->ID());
    } else {
      CollectUserIds(child, ids, depth + 1);
    }
  }
}

QIcon StripIcon(int frame) {
  QIcon icon;
  // Only a successful acquire is released; without the images the button gets an empty icon.
  if (TResourceImages *images = AcquireResourceImages()) {
    images->GetIcon(icon, QStringLiteral("BTN_ACT_SEND_VIEW_MSG"), frame);
    ReleaseResourceImages();
  }
  return icon;
}

QToolButton *ToolButton(QWidget *parent, const QString &name, const QString &caption,
                        const QString &hint, int frame) {
  auto *button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(caption);
  button->setToolTip(hint);
  button->setIcon(StripIcon(frame));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  // Off until FocusChanged finds a row or a picked user to act on.
  button->setEnabled(false);
  return button;
}

QFrame *Divider(QWidget *parent) {
  auto *line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// Rows of 17 pixels with silver grid lines at the right and bottom of each cell.
class TGridLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    // The option is const, so the colours are changed in a copy, and the base class paints from
    // that copy.
    QStyleOptionViewItem cell(option);
    const QVariant age = index.data(kFvmAgeColorRole);
    const QVariant text = index.data(Qt::ForegroundRole);
    if (option.state & QStyle::State_Selected) {
      // A selected young message keeps its tint, and a coloured text stays readable on
      // whatever it is drawn on: the highlight while the grid has the focus, the button
      // face otherwise, and the selection is drawn in that very colour.
      const bool focused = option.state & QStyle::State_HasFocus ||
                           (option.widget && option.widget->hasFocus());
      const QColor back = age.isValid() ? age.value<QColor>()
                                        : option.palette.color(focused ? QPalette::Highlight
                                                                       : QPalette::Button);
      cell.palette.setColor(QPalette::Highlight, back);
      if (!text.isValid() && !focused)
        cell.palette.setColor(QPalette::HighlightedText, option.palette.color(QPalette::ButtonText));
      if (text.isValid())
        cell.palette.setColor(QPalette::HighlightedText,
                              ColorToQColor(GetContrastColor(QColorToColor(back),
                                                             QColorToColor(text.value<QColor>()))));
    }
    // The base class paints first, or the cell's background and selection would cover the grid
    // lines. These lie on the last pixels inside the rectangle, so neighbouring cells do not paint
    // over them.
    QStyledItemDelegate::paint(painter, cell, index);
    painter->save();
    painter->setPen(QColor(Qt::lightGray));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    // The real width is kept because FitColumnsToContents sizes the columns by it; only the height
    // is fixed.
    return {QStyledItemDelegate::sizeHint(option, index).width(), 17};
  }

 protected:
  // A coloured text on a young message's tint is made readable against the tint.
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
    // The base class must run first: it writes the item's own foreground into the palette and
    // would undo the corrected colour if it came later.
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant age = index.data(kFvmAgeColorRole);
    const QVariant text = index.data(Qt::ForegroundRole);
    if (age.isValid() && text.isValid())
      option->palette.setColor(QPalette::Text,
                               ColorToQColor(GetContrastColor(QColorToColor(age.value<QColor>()),
                                                              QColorToColor(text.value<QColor>()))));
  }
};

// A grid of whole rows: moving to a row never scrolls sideways, so a click on a long
// message leaves the first columns in sight; only the scroll bar moves the columns.
class TRowGridView : public QTreeView {
 public:
  using QTreeView::QTreeView;
  void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override {
    const int x = horizontalScrollBar()->value();
    QTreeView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(x);
  }
};

}  // namespace

TFrameViewMsg::TFrameViewMsg(QWidget *owner)
    : QWidget(owner),
      controller_(AcquireMsgController()),
      actions_(AcquireExActionList(this)),
      model_(new TMsgHistoryModel(this)),
      allCommand_(std::make_unique<TCommandElement>(kCmdAllChoice, QStringLiteral("Все"))),
      filters_(std::make_unique<TFilterList>()) {
  setObjectName(QStringLiteral("FrameViewMsg"));
  // The frame built last becomes the active view; the destructor gives the place up only if this
  // frame still holds it.
  controller_->SetActiveView(this);
  SetCommandElementColor(allCommand_.get());

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  PanelViewMsg = new QWidget(this);
  PanelViewMsg->setObjectName(QStringLiteral("PanelViewMsg"));
  outer->addWidget(PanelViewMsg);
  auto *layout = new QVBoxLayout(PanelViewMsg);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildTools();
  layout->addWidget(pToolMsg);

  SplitterMsg = new QSplitter(Qt::Vertical, PanelViewMsg);
  SplitterMsg->setObjectName(QStringLiteral("SplitterMsg"));
  SplitterMsg->setChildrenCollapsible(false);
  layout->addWidget(SplitterMsg, 1);

  VTree = new TRowGridView(SplitterMsg);
  VTree->setObjectName(QStringLiteral("VTree"));
  VTree->setMinimumHeight(60);
  VTree->setModel(model_);
  VTree->setRootIsDecorated(false);
  // Holds because the delegate gives each row the same 17 pixels; rows of differing heights would
  // be laid out wrongly under this setting.
  VTree->setUniformRowHeights(true);
  VTree->setAllColumnsShowFocus(true);
  VTree->setSelectionBehavior(QAbstractItemView::SelectRows);
  VTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VTree->setContextMenuPolicy(Qt::CustomContextMenu);
  VTree->setTextElideMode(Qt::ElideNone);
  VTree->setItemDelegate(new TGridLineDelegate(VTree));
  QHeaderView *header = VTree->header();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setSectionsMovable(true);
  header->setStretchLastSection(true);
  // Laid out for the design font: as much wider as the desktop's letters are.
  for (int column = 0; column < kFvmColumnCount; ++column)
    header->resizeSection(column, ScaledPixels(kColumnWidths[column], VTree));
  header->setSortIndicator(sortColumn_, Qt::AscendingOrder);
  // Without tracking, mouse moves arrive only while a button is down, and the status line would
  // not follow the pointer.
  VTree->viewport()->setMouseTracking(true);
  VTree->viewport()->installEventFilter(this);
  VTree->setAcceptDrops(true);
  header->setMouseTracking(true);
  header->installEventFilter(this);

  auto *empty = new QLabel(kEmptyText, VTree->viewport());
  empty->setObjectName(QStringLiteral("EmptyText"));
  empty->setAlignment(Qt::AlignCenter);
  // The label covers the viewport of an empty list, so mouse events must pass through it for the
  // list to get its clicks.
  empty->setAttribute(Qt::WA_TransparentForMouseEvents);
  const auto showEmpty = [this, empty] {
    empty->setVisible(model_->rowCount() == 0);
    empty->resize(VTree->viewport()->size());
  };
  connect(model_, &QAbstractItemModel::modelReset, empty, showEmpty);
  connect(model_, &QAbstractItemModel::rowsInserted, empty, showEmpty);
  connect(model_, &QAbstractItemModel::rowsRemoved, empty, showEmpty);
  // No signal has come from the model yet, so the first state is set by hand.
  showEmpty();

  pCurrMsg = new QWidget(SplitterMsg);
  pCurrMsg->setObjectName(QStringLiteral("pCurrMsg"));
  pCurrMsg->setMinimumHeight(60);
  pCurrMsg->setAutoFillBackground(true);
  pCurrMsg->setBackgroundRole(QPalette::Base);
  auto *previewLayout = new QVBoxLayout(pCurrMsg);
  previewLayout->setContentsMargins(0, 0, 0, 0);
  Preview = new TWTRichView(pCurrMsg);
  Preview->setObjectName(QStringLiteral("Preview"));
  previewLayout->addWidget(Preview);
  SplitterMsg->setStretchFactor(0, 1);
  SplitterMsg->setSizes({400, kPreviewHeight});

  BuildMenu();

  auto userFilter = std::make_unique<TOneElementFilter>(QStringLiteral("element"));
  userFilter->SetCheckBox(chCatMsgUser);
  userFilter->SetCatEdit(CatMsgUser);
  // The raw pointers stay usable after the moves below, because filters_ then owns both filters.
  userFilter_ = userFilter.get();
  auto searchFilter = std::make_unique<TSearchFilter>(QStringLiteral("search"));
  searchFilter->SetEdit(eSearch);
  searchFilter->SetCheckBox(chSearch);
  searchFilter->Tree = VTree;
  searchFilter_ = searchFilter.get();
  filters_->AddFilter(std::move(userFilter));
  filters_->AddFilter(std::move(searchFilter));
  // Both filters report through this one handler. ReloadAll returns early while the view is
  // inactive, so changes made before SetActive(true) cost no query.
  filters_->OnChange = [this](QObject *) { ReloadAll(); };
  // An element dropped on the list becomes the user filter.
  userFilter_->RelayDrops(VTree->viewport());
  // The status line names what the mouse is over.
  for (QWidget *control : pToolMsg->findChildren<QWidget *>()) control->installEventFilter(this);

  // Needs the model to be set first: setModel gives the view a new selection model, and a
  // connection to the previous one would no longer see the grid's focus.
  connect(VTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { GuardBoundary("TFrameViewMsg.VTreeFocusChanged", [this] { FocusChanged(); }); });
  connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
    GuardBoundary("TFrameViewMsg.VTreeHeaderClick", [this, column] { HeaderClicked(column); });
  });
  connect(VTree, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
    GuardBoundary("TFrameViewMsg.VTreeDblClick",
                  [this, index] { CellDoubleClicked(index.row(), index.column()); });
  });
  connect(VTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    // The items are bound and enabled before the menu shows, since their state depends on the row
    // in focus at this moment.
    GuardBoundary("TFrameViewMsg.pMenuAllPopup", [this] { MenuPopup(); });
    pMenuAll->popup(VTree->viewport()->mapToGlobal(at));
  });
  connect(VTree->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    GuardBoundary("TFrameViewMsg.VTreeScroll", [this, value] { ScrollMoved(value); });
  });
  connect(tbtnSendMsg, &QToolButton::clicked, this,
          [this] { GuardBoundary("TFrameViewMsg.tbtnSendMsgClick", [this] { SendMessageToFocused(); }); });
  connect(tbtnDelMsg, &QToolButton::clicked, this,
          [this] { GuardBoundary("TFrameViewMsg.tbtnDelMsgClick", [this] { DeleteSelected(); }); });

  // Lets the shared action list ask this grid what its actions should work on. The callback
  // captures this, so the destructor removes it under the same owner.
  actions_->Detectors().Add(
      this,
      [this](QObject *, QWidget *control, bool &result, std::unique_ptr<TDragBaseObj> &target) {
        DetectTarget(control, result, target);
      },
      {});
}

TFrameViewMsg::~TFrameViewMsg() {
  // The handler goes first so that no filter change during teardown starts a reload. The model was
  // opened on the controller's database, so it is closed before the controller is released.
  filters_->OnChange = nullptr;
  active_ = false;
  model_->Close();
  actions_->Detectors().RemoveOwner(this);
  ReleaseExActionList(this);
  if (controller_->ActiveView() == this) controller_->SetActiveView(nullptr);
  ReleaseMsgController();
}

// Must run before BuildMenu, which borrows the delete button's icon, and before the filters are
// attached to the check boxes and edits made here.
void TFrameViewMsg::BuildTools() {
  pToolMsg = new QWidget(PanelViewMsg);
  pToolMsg->setObjectName(QStringLiteral("pToolMsg"));
  auto *row = new QHBoxLayout(pToolMsg);
  row->setContentsMargins(2, 2, 2, 2);
  tbtnSendMsg = ToolButton(pToolMsg, QStringLiteral("tbtnSendMsg"), QStringLiteral("Сообщение"),
                           QStringLiteral("Послать сообщение"), 0);
  tbtnDelMsg = ToolButton(pToolMsg, QStringLiteral("tbtnDelMsg"), QStringLiteral("Удалить"),
                          QStringLiteral("Удалить сообщение"), 2);
  chCatMsgUser = new QCheckBox(pToolMsg);
  chCatMsgUser->setObjectName(QStringLiteral("chCatMsgUser"));
  CatMsgUser = new TCatEdit(pToolMsg);
  CatMsgUser->setObjectName(QStringLiteral("CatMsgUser"));
  CatMsgUser->setToolTip(QStringLiteral("Показать сообщения от Сотрудника/Организации"));
  CatMsgUser->setFixedWidth(ScaledPixels(190, CatMsgUser));
  CatMsgUser->SetEmptyCaption(QStringLiteral("Сотрудник"));
  CatMsgUser->DropDownCount = 25;
  CatMsgUser->SetCheckBox(chCatMsgUser);
  CatMsgUser->OnCorrectPickList = [this](QObject *, TTreeRowObjects &rows,
                                         const TElementList &list) {
    // The row for everybody is added even to an empty list. Its separator appears only when
    // elements of the list accompany it, not under a lone row.
    AddPopupTreeNode(rows, nullptr, allCommand_.get(), kAllCommandSort)->SeparatorBelow =
        list.Count() > 0;
  };
  chSearch = new QCheckBox(pToolMsg);
  chSearch->setObjectName(QStringLiteral("chSearch"));
  eSearch = new TFSEdit(pToolMsg);
  eSearch->setObjectName(QStringLiteral("eSearch"));
  eSearch->setToolTip(QStringLiteral("Найти сообщение"));
  eSearch->setFixedWidth(ScaledPixels(121, eSearch));
  for (QWidget *w : std::initializer_list<QWidget *>{tbtnSendMsg, tbtnDelMsg, Divider(pToolMsg),
                                                     chCatMsgUser, CatMsgUser, Divider(pToolMsg),
                                                     chSearch, eSearch})
    row->addWidget(w);
  row->addStretch(1);
}

void TFrameViewMsg::BuildMenu() {
  pMenuAll = new QMenu(this);
  pMenuAll->setObjectName(QStringLiteral("pMenuAll"));
  // These items start without text and unseen; MenuPopup binds them to the shared actions each
  // time the menu opens.
  const auto hidden = [this](const char *name) {
    QAction *item = pMenuAll->addAction(QString());
    item->setObjectName(QLatin1String(name));
    item->setVisible(false);
    return item;
  };
  miSendMsg = hidden("miSendMsg");
  miViewHisMes = hidden("miViewHisMes");
  pMenuAll->addSeparator();
  miCallTo = hidden("miCallTo");
  miEmailTo = hidden("miEmailTo");
  miCopyEmail = hidden("miCopyEmail");
  pMenuAll->addSeparator();
  miDelMsg = pMenuAll->addAction(tbtnDelMsg->icon(), QStringLiteral("Удалить сообщение"));
  miDelMsg->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Delete));
  pMenuAll->addSeparator();
  miExportMsgs = pMenuAll->addAction(QStringLiteral("Экспорт выделенных сообщений"));
  miCopyMsgsToClipboard = pMenuAll->addAction(QStringLiteral("Копировать выделенные сообщения"));
  miCopyMsgsToClipboard->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  pMenuAll->addSeparator();
  miCancelFilters = pMenuAll->addAction(QStringLiteral("Отменить все фильтры"));
  miCancelFilters->setShortcut(QKeySequence(Qt::Key_F9));
  pMenuAll->addSeparator();
  miShowInfo = hidden("miShowInfo");
  // The shortcuts work while the grid has the focus, menu closed or not.
  for (QAction *item : {miDelMsg, miCopyMsgsToClipboard, miCancelFilters}) {
    item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Added to the frame as well as to the menu, because the scope of such a shortcut is the
    // widget that holds the action: here the frame and its children.
    addAction(item);
  }
  // The connection keeps the name as a bare pointer, so callers must pass text that outlives the
  // frame, as the string literals below do.
  const auto guarded = [this](QAction *item, const char *name, void (TFrameViewMsg::*run)()) {
    connect(item, &QAction::triggered, this,
            [this, name, run] { GuardBoundary(name, [this, run] { (this->*run)(); }); });
  };
  guarded(miDelMsg, "TFrameViewMsg.miDelMsgClick", &TFrameViewMsg::DeleteSelected);
  guarded(miExportMsgs, "TFrameViewMsg.miExportMsgsClick", &TFrameViewMsg::ExportSelected);
  guarded(miCopyMsgsToClipboard, "TFrameViewMsg.miCopyMsgsToClipboardClick",
          &TFrameViewMsg::CopySelectedToClipboard);
  guarded(miCancelFilters, "TFrameViewMsg.miCancelFiltersClick", &TFrameViewMsg::CancelFilters);
}

void TFrameViewMsg::Bind(TBaseCatContainer *container, TProgressReport *status) {
  // Without a container the picker is given no catalog, but the rest is set up all the same. The
  // status line may be null too, and its users in this class test for that.
  if (container) {
    CatMsgUser->SetCatalogContainer(container);
    const TCatalogIDSet catalogs{TCatalogID(cidUsers), TCatalogID(cidOrgs)};
    CatMsgUser->AssignCatalogSets(catalogs, catalogs, {});
    CatMsgUser->Refresh();
  }
  // The picker offers only people who have messages under the other filters.
  CatMsgUser->OnFilterElementList = [this](QObject *, TElementList &list) {
    if (!active_ || !model_->Query()) return;
    TCatalogUsers *users = UsersCatalog();
    if (!users) return;
    TElementList wanted;
    // Ids whose user the catalog does not know are skipped, so the picker is not asked to offer
    // them. While the view is inactive the return above leaves the list as it came.
    for (std::int32_t id : model_->Query()->DistinctUsers())
      if (TUserElement *user = users->GetUser(id)) wanted.AddUnique(user);
    RestrictCandidates(list.GetList(), wanted, false);
  };
  // Leaves the view switched off with its filters reset, so the owner must call SetActive(true)
  // afterwards to see messages.
  SetActive(false);
  status_ = status;
}

void TFrameViewMsg::SetActive(bool on) {
  if (on && !active_) {
    TADOSimpleBridge *database = controller_->Database();
    if (TADOSimpleBridge::IsOpen(database)) {
      model_->Open(*database);
      // Set before ReloadAll, which returns at once while the view is inactive.
      active_ = true;
      ReloadAll();
      return;
    }
  }
  // Switching on a view that is already on changes nothing. Switching on with a closed database
  // passes this line and takes the off path below, so the view ends up empty rather than half
  // open.
  if (on && active_) return;
  // Cleared before the filters are reset: a reset can reach ReloadAll through OnChange, and that
  // must not query a model about to be closed.
  active_ = false;
  focused_.reset();
  Preview->Clear();
  filters_->ResetAll();
  model_->Close();
  FocusChanged();
}

void TFrameViewMsg::SetOrder(int order) {
  // Any value but 0 counts as 1, which means the latest date first. A real change also drops a
  // sort by sender or text and returns to the date; the same value again leaves the user's sort
  // alone.
  order = order ? 1 : 0;
  if (order == order_) return;
  order_ = order;
  sortColumn_ = kFvmSortDate;
  descending_ = order_ == 1;
  VTree->header()->setSortIndicator(sortColumn_, descending_ ? Qt::DescendingOrder
                                                             : Qt::AscendingOrder);
  filters_->Changed();
}

void TFrameViewMsg::SetShowEllipsis(bool on) {
  ellipsis_ = on;
  VTree->setTextElideMode(on ? Qt::ElideRight : Qt::ElideNone);
}

// ReloadAll calls this after its check that the model is open, and the query is used here without
// a further test. A user gives a list of one id, an organisation the ids of the people beneath it,
// and a null element an empty list.
void TFrameViewMsg::ApplyFilters() {
  TMsgHistoryFilter filter;
  if (searchFilter_->IsActive()) filter.SearchText = searchFilter_->Text();
  if (userFilter_->IsActive()) {
    TBaseElement *element = userFilter_->Element();
    std::vector<std::int32_t> ids;
    if (auto *user = dynamic_cast<TUserElement *>(element)) ids.push_back(user->ID());
    else CollectUserIds(element, ids);
    filter.UserIds = std::move(ids);
  }
  model_->Query()->SetFilter(std::move(filter));
  model_->Query()->SetSort(sortColumn_, descending_);
}

void TFrameViewMsg::ReloadAll() {
  // A filter change raised while a reload is running would ask for another one; reloading_ turns
  // it away, and the scope guard clears the flag even when an exception leaves the method.
  if (!active_ || reloading_ || !model_->IsOpen()) return;
  reloading_ = true;
  TScopeExit done([this] { reloading_ = false; });
  int found = -1;
  try {
    ApplyFilters();
    QElapsedTimer clock;
    clock.start();
    // The message focused before is looked for by its key, not by its old row. The variable keeps
    // its -1 when the database fails, and then no row is focused below.
    found = model_->Reload(focused_);
    WriteLog(QStringLiteral("ReloadAll %1 ms.").arg(clock.elapsed()));
  } catch (const EDbError &error) {
    WriteLog(QStringLiteral("ReloadAll ERROR ") + error.Message());
    // After a database error the grid is emptied rather than left with rows that may not match the
    // filters, and no message is remembered for the next reload.
    focused_.reset();
    model_->Clear();
  }
  FitColumnsToContents();
  if (found >= 0) {
    FocusRow(found);
    VTree->scrollTo(model_->index(found, 0), QAbstractItemView::PositionAtCenter);
  } else if (!descending_) {
    // By date, ascending order has its latest rows at the end, so without a row to return to the
    // view opens at the bottom; descending order has them at the top.
    VTree->scrollToBottom();
  } else {
    VTree->scrollToTop();
  }
  // Called directly because a model reset drops the current row without a currentChanged signal;
  // otherwise the buttons and the preview could go on describing a message that is no longer
  // listed.
  FocusChanged();
}

void TFrameViewMsg::LoadNewRows() {
  if (!active_ || !TADOSimpleBridge::IsOpen(controller_->Database())) return;
  try {
    // Unlike ReloadAll, this path clears nothing when the database fails, and it does not move the
    // focus or the scroll position itself.
    model_->AddNewRows();
  } catch (const EDbError &error) {
    WriteLog(QStringLiteral("LoadNewRows ERROR ") + error.Message());
  }
  FitColumnsToContents();
}

void TFrameViewMsg::FitColumnsToContents() {
  // Time, date, sender and organisation grow to what their rows hold, never narrower
  // than they are: the message column takes what is left.
  QHeaderView *header = VTree->header();
  for (int column = 1; column <= 4; ++column) {
    // With a sender column 87 wide, contents of 70 would shrink it, so 87 is put back, while
    // contents of 120 widen it to 120. Repeated loads can therefore only widen these columns.
    const int was = header->sectionSize(column);
    VTree->resizeColumnToContents(column);
    if (header->sectionSize(column) < was) header->resizeSection(column, was);
  }
}

void TFrameViewMsg::ScrollMoved(int value) {
  // Older rows above the first page come when the view reaches its top.
  if (value != VTree->verticalScrollBar()->minimum() || !model_->CanFetchFront()) return;
  const int came = model_->FetchFront();
  // If 50 older rows came, the row that was at the top is now row 50. Scrolling to it keeps the
  // reader's place and moves the bar off its minimum, so the next page waits until he reaches the
  // top again.
  if (came > 0) VTree->scrollTo(model_->index(came, 0), QAbstractItemView::PositionAtTop);
}

int TFrameViewMsg::FocusedRow() const {
  const QModelIndex current = VTree->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TFrameViewMsg::FocusRow(int row) {
  // Replaces the whole selection with this one row and makes it current; when the current row
  // changes, the signal runs FocusChanged. Callers pass a row that exists.
  const QModelIndex index = model_->index(row, 0);
  VTree->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TFrameViewMsg::FocusChanged() {
  const int row = FocusedRow();
  // Writing is possible with no row in focus when the filter names one person; an organisation in
  // the filter is not enough. SendMessageToFocused makes the same choice.
  const bool userPicked = userFilter_->IsActive() &&
                          dynamic_cast<TUserElement *>(userFilter_->Element()) != nullptr;
  tbtnSendMsg->setEnabled(row >= 0 || userPicked);
  tbtnDelMsg->setEnabled(row >= 0);
  Preview->Clear();
  // The remembered key in focused_ is kept when no row is current, so a message hidden by a filter
  // can get the focus back when a later reload lists it again.
  if (row < 0) return;
  const TFVMRec &rec = model_->Record(row);
  focused_ = std::make_pair(std::int32_t(rec.ServerId), rec.Number);
  AddBBCodeToRichView(Preview->RVData(), controller_->GetContent(rec.ServerId, rec.Number), 0, 0,
                      true, bboAll, true);
  Preview->verticalScrollBar()->setValue(0);
}

std::vector<int> TFrameViewMsg::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex &index : VTree->selectionModel()->selectedRows()) rows.push_back(index.row());
  // The selection model promises no order, while export and copy must follow the order of the
  // grid.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TFrameViewMsg::DeleteSelected() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty() || !active_) return;
  {
    // The question comes before anything is stopped or changed, and the block ends the settings
    // holder before the deletion starts. A missing setting counts as true, so the question is
    // asked.
    TIniFileHolder ini;
    if (ini->GetBool(QStringLiteral("ChShowWarningDelMsg"), true)) {
      const QString question = rows.size() <= 1 ? QStringLiteral("Удалить выделенное сообщение?")
                                                : QStringLiteral("Удалить выделенные сообщения?");
      if (QMessageBox::question(this, QStringLiteral("Внимание"), question,
                                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    }
  }
  const int focusedBefore = FocusedRow();
  controller_->DeletionTimer().stop();
  // The guard starts the timer again however the method is left, by an exception too.
  TScopeExit restart([this] { controller_->DeletionTimer().start(); });
  TProgressDialogWindow progress(window());
  progress.setWindowTitle(QStringLiteral("Выполняется удаление сообщений"));
  progress.SetMessageText(QStringLiteral("Выполняется удаление сообщений"));
  progress.SetMax(std::int64_t(rows.size()));
  progress.ShowOnTop();
  // Keys are collected first because a removal shifts the rows below it: with rows 2 and 3
  // selected, removing row 2 turns row 3 into row 2. FindRow then gives the present row for each
  // key.
  std::vector<std::pair<std::int32_t, std::int32_t>> keys;
  for (int row : rows) keys.emplace_back(model_->Record(row).ServerId, model_->Record(row).Number);
  std::int64_t done = 0;
  for (const auto &[serverId, number] : keys) {
    progress.SetPosition(++done);
    // A row that could not be marked stays, so that what is shown is what is stored.
    if (controller_->MarkDeleted(serverId, number))
      model_->RemoveRowAt(model_->FindRow(serverId, number));
  }
  // Puts the focus at the same position, or on the last row if the list became too short: with ten
  // rows, focus on 9 and rows 8 and 9 removed, it goes to min(9, 7) = 7.
  if (focusedBefore >= 0 && model_->rowCount() > 0)
    FocusRow(std::min(focusedBefore, model_->rowCount() - 1));
  // Needed above all for an emptied list, where FocusRow is not called and the buttons must still
  // go off.
  FocusChanged();
}

QString TFrameViewMsg::OwnCaption() const {
  QString caption;
  if (TCatalogUsers *users = UsersCatalog()) users->GetCurrentUserCaption(caption);
  return caption;
}

QString TFrameViewMsg::SelectedLines() const {
  QStringList lines;
  const QString own = OwnCaption();
  // Taken once, so that the lines of one export are all written against the same moment.
  const QDateTime now = QDateTime::currentDateTime();
  for (int row : SelectedRows()) {
    const TFVMRec &rec = model_->Record(row);
    lines << FvmExportLine(rec, own, controller_->GetContent(rec.ServerId, rec.Number), now);
  }
  // Line ends stand between the lines only; ExportToFile adds the last one, and the clipboard goes
  // without it.
  return lines.join(QStringLiteral("\r\n"));
}

// With the user filter checked on an element captioned "A B" the name becomes переписка_с_A_B.txt;
// without it, переписка.txt.
QString TFrameViewMsg::SuggestedExportName() const {
  QString name = QStringLiteral("переписка");
  if (chCatMsgUser->isChecked() && userFilter_->Element())
    name += QStringLiteral(" с ") + userFilter_->Element()->GetCaption();
  name.replace(u' ', u'_');
  return name + QStringLiteral(".txt");
}

void TFrameViewMsg::ExportSelected() {
  if (SelectedRows().empty()) return;
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.setNameFilter(QStringLiteral("TXT (*.txt)"));
  dialog.selectFile(SuggestedExportName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  ExportToFile(dialog.selectedFiles().constFirst());
}

bool TFrameViewMsg::ExportToFile(const QString &fileName) {
  QString text = SelectedLines();
  if (!text.isEmpty()) text += QStringLiteral("\r\n");
  // QSaveFile replaces the target only in commit(), so a failed or short write leaves an existing
  // file as it was. The failure goes to the log and, if there is one, to the status line, and the
  // caller gets false.
  QSaveFile file(fileName);
  const QByteArray bytes = WideToAnsi1251(text);
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
    return true;
  const QString error =
      QStringLiteral("Не удалось записать файл \"%1\": %2").arg(fileName, file.errorString());
  WriteLog(error);
  if (status_) status_->SetCaption(error);
  return false;
}

void TFrameViewMsg::CopySelectedToClipboard() {
  const QString text = SelectedLines();
  // With nothing selected the clipboard keeps what it held.
  if (!text.isEmpty()) SetClipboardText(text);
}

void TFrameViewMsg::CancelFilters() {
  filters_->ResetAll();
}

void TFrameViewMsg::ShowElement(TBaseElement *element) {
  // The filter changes are made as one group, and the guard closes the group even if a step
  // throws. A null element is set but not switched on, so the list is not narrowed to anyone. The
  // sort returns to the date, in the direction last chosen through SetOrder.
  filters_->BeginUpdate();
  TScopeExit end([this] { filters_->EndUpdate(); });
  for (int i = 0; i < filters_->Count(); ++i) filters_->GetFilter(i)->Clear();
  userFilter_->SetElement(element);
  if (element) userFilter_->SetSwitchedOn(true);
  sortColumn_ = kFvmSortDate;
  descending_ = order_ == 1;
  VTree->header()->setSortIndicator(sortColumn_, descending_ ? Qt::DescendingOrder
                                                             : Qt::AscendingOrder);
  filters_->Changed();
}

void TFrameViewMsg::ShowSearch(const QString &text) {
  // The text goes to both the edit and the filter, and the filter is switched on once it has its
  // text. Selecting the text at the end lets the user's next key replace it.
  eSearch->setText(text);
  searchFilter_->SetText(text);
  searchFilter_->SetSwitchedOn(true);
  eSearch->setFocus();
  eSearch->selectAll();
}

void TFrameViewMsg::HeaderClicked(int column) {
  if (column == kFvmSortDate || column == kFvmSortUser || column == kFvmSortContent) {
    // A click on the sorting column turns the direction; another sortable column takes over the
    // direction in force. From date ascending, a click on the date gives descending, and a click
    // on the sender then sorts by sender, still descending.
    if (column == sortColumn_) descending_ = !descending_;
    sortColumn_ = column;
  }
  // The header turns its glyph on every click; only the query's sort may show.
  VTree->header()->setSortIndicator(sortColumn_, descending_ ? Qt::DescendingOrder
                                                             : Qt::AscendingOrder);
  if (column == kFvmSortDate || column == kFvmSortUser || column == kFvmSortContent) ReloadAll();
}

TBaseElement *TFrameViewMsg::CellElement(const TFVMRec &rec, int column) const {
  // Gives null for columns without an element of their own, for rows without a user and for a user
  // without an organisation, so callers must test the result.
  if (column == 3) return rec.User;
  if (column == 4 && rec.User && rec.User->HasOrganization()) return rec.User->GetOrganization();
  return nullptr;
}

void TFrameViewMsg::CellDoubleClicked(int row, int column) {
  // The click arrives as a bare row number, so it is checked against the present row count before
  // the record is read.
  if (row < 0 || row >= model_->rowCount()) return;
  const TFVMRec &rec = model_->Record(row);
  if (column == 3 || column == 4) {
    if (TBaseElement *element = CellElement(rec, column))
      actions_->ExecuteForElement(QLatin1String(actRunInformationByElement), element, 0, 0);
  } else if (column == 5 && rec.User) {
    actions_->ExecuteForElement(QLatin1String(actSendMessage), rec.User, 0, 0);
  }
}

void TFrameViewMsg::SendMessageToFocused() {
  const int row = FocusedRow();
  TBaseElement *user = row >= 0 ? model_->Record(row).User : nullptr;
  // The filter's user is taken only when no row is in focus; a focused row without a user sends
  // nothing.
  if (row < 0 && userFilter_->IsActive()) user = dynamic_cast<TUserElement *>(userFilter_->Element());
  if (user) actions_->ExecuteForElement(QLatin1String(actSendMessage), user, 0, 0);
}

void TFrameViewMsg::MenuPopup() {
  // Comes before the bindings, so that the items are bound for the row and column now in focus.
  actions_->DetectTarget();
  actions_->BindMenuItem(QLatin1String(actSendMessage), miSendMsg);
  actions_->BindMenuItem(QLatin1String(actViewHistoryFrom), miViewHisMes);
  actions_->BindMenuItem(QLatin1String(actCallToElement), miCallTo);
  actions_->BindMenuItem(QLatin1String(actSendEmail), miEmailTo);
  actions_->BindMenuItem(QLatin1String(actCopyEmail), miCopyEmail);
  actions_->BindMenuItem(QLatin1String(actRunInformationByElement), miShowInfo);
  // Follows the focused row, though the three commands work on the selection. With a focus but
  // nothing selected they return without effect.
  const bool focused = FocusedRow() >= 0;
  for (QAction *item : {miDelMsg, miExportMsgs, miCopyMsgsToClipboard}) item->setEnabled(focused);
}

void TFrameViewMsg::DetectTarget(QWidget *control, bool &result,
                                 std::unique_ptr<TDragBaseObj> &target) {
  // A named control must be the grid itself; with none named, the grid must have the focus in the
  // active window. Otherwise result and target stay as they came.
  if (control ? control != VTree
              : !(VTree->hasFocus() && window() && window()->isActiveWindow()))
    return;
  if (!target) target = std::make_unique<TDragBaseObj>(this);
  const int row = FocusedRow();
  if (row < 0) {
    if (userFilter_->IsActive() && userFilter_->Element())
      target->SetMainObject(userFilter_->Element());
  } else {
    const TFVMRec &rec = model_->Record(row);
    // The focused column decides the main object: the organisation in its own column, otherwise
    // the user. The loop below then adds both the user and the organisation, whichever column has
    // the focus.
    TBaseElement *main = CellElement(rec, VTree->currentIndex().column());
    if (!main) main = rec.User;
    if (main) target->SetMainObject(main);
    for (int column = 0; column < kFvmColumnCount; ++column)
      if (TBaseElement *element = CellElement(rec, column)) target->AddObject(element, true);
  }
  // Set even when no element was found: the grid has answered, and its target may hold nothing.
  result = true;
}

void TFrameViewMsg::StatusForCell(const QPoint &viewportPos) {
  if (!status_) return;
  const QModelIndex index = VTree->indexAt(viewportPos);
  // Stays empty over blank space or a cell with nothing to say, and so wipes the text of the cell
  // left before.
  QString text;
  if (index.isValid()) {
    const TFVMRec &rec = model_->Record(index.row());
    switch (index.column()) {
      case 0:
        if (rec.Outgoing()) text = QString::fromUtf8(kFvmOwnMessageHint);
        break;
      case 1:
      case 2:
        // The time is stored as seconds since the epoch and shown in local time. Both the time and
        // the date column give the full moment, down to the second.
        text = QStringLiteral("Отправлено в ") +
               QDateTime::fromSecsSinceEpoch(rec.Date).toLocalTime().toString(
                   QStringLiteral("hh:mm:ss dd.MM.yy"));
        break;
      case 3:
        if (rec.User) rec.User->GetDisplayName(false, text);
        break;
      case 4:
        if (rec.User) rec.User->GetOrganizationName(text);
        break;
      default:
        break;
    }
  }
  status_->SetCaption(text);
}

bool TFrameViewMsg::eventFilter(QObject *watched, QEvent *event) {
  if (watched == VTree->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      const auto *mouse = static_cast<QMouseEvent *>(event);
      if (mouse->button() == Qt::LeftButton && !VTree->indexAt(mouse->position().toPoint()).isValid()) {
        // Clearing the selection leaves the current row in place, so that is unset separately.
        // FocusChanged then empties the preview and turns the delete button off.
        VTree->clearSelection();
        VTree->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
        GuardBoundary("TFrameViewMsg.VTreeMouseDown", [this] { FocusChanged(); });
      }
    } else if (event->type() == QEvent::MouseMove) {
      const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
      GuardBoundary("VTreeMouseMove()", [this, at] { StatusForCell(at); });
    } else if (event->type() == QEvent::ToolTip) {
      const auto *help = static_cast<QHelpEvent *>(event);
      const QString hint = CellHint(help->pos());
      if (hint.isEmpty()) QToolTip::hideText();
      else QToolTip::showText(help->globalPos(), hint, VTree->viewport());
      // The hint has been dealt with here; passing the event on would let the view answer it a
      // second time.
      return true;
    } else if (event->type() == QEvent::Resize) {
      if (auto *empty = VTree->viewport()->findChild<QLabel *>(QStringLiteral("EmptyText")))
        empty->resize(VTree->viewport()->size());
    }
  }
  if (watched == VTree->header() && event->type() == QEvent::MouseMove && status_) {
    const int column =
        VTree->header()->logicalIndexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
    status_->SetCaption(column < 0 ? QString()
                                   : model_->headerData(column, Qt::Horizontal, Qt::ToolTipRole)
                                         .toString());
  } else if (event->type() == QEvent::Enter && status_ && watched->isWidgetType() &&
             static_cast<QWidget *>(watched)->parentWidget() == pToolMsg) {
    // The filter also sits on widgets nested deeper in the tool row; the parent test above lets
    // only the controls placed directly on it speak. A control without a hint clears the line.
    status_->SetCaption(static_cast<QWidget *>(watched)->toolTip());
  }
  return QWidget::eventFilter(watched, event);
}

QString TFrameViewMsg::CellHint(const QPoint &viewportPos) const {
  const QModelIndex index = VTree->indexAt(viewportPos);
  if (!index.isValid()) return {};
  const TFVMRec &rec = model_->Record(index.row());
  if (index.column() == 0) return rec.Outgoing() ? QString::fromUtf8(kFvmOwnMessageHint) : QString();
  // Other cells hint their text only when the column cuts it.
  const QString text = FvmCellText(rec, index.column());
  // Six pixels are set aside at the sides of the cell: in a column 90 wide a text of 84 fits and
  // gets no hint, while one of 85 gets it.
  const int room = VTree->visualRect(index).width() - 6;
  return VTree->fontMetrics().horizontalAdvance(text) > room ? text : QString();
}

void TFrameViewMsg::LoadSettings() {
  TIniFileHolder ini;
  const QByteArray state =
      QByteArray::fromBase64(ini->GetString(QStringLiteral("TLVMsgs"), QString()).toLatin1());
  // Without a saved state the widths, order and sort mark set in the constructor remain.
  if (!state.isEmpty()) VTree->header()->restoreState(state);
  const int height = ini->GetInteger(QStringLiteral("cntMsgMemoMsgHeight"), kPreviewHeight);
  // Leaves the list at least 60: with a preview of 130 and a splitter still only 100 high, the
  // total becomes 190 and the parts 60 and 130. In a splitter 600 high they are 470 and 130.
  const int total = std::max(SplitterMsg->height(), height + 60);
  SplitterMsg->setSizes({total - height, std::max(height, 60)});
}

// Writes the same two keys that LoadSettings reads, so both must change together. Base64 turns the
// binary header state into plain text fit for a settings file.
void TFrameViewMsg::SaveSettings() {
  TIniFileHolder ini;
  ini->SetString(QStringLiteral("TLVMsgs"), QString::fromLatin1(VTree->header()->saveState().toBase64()));
  ini->SetInteger(QStringLiteral("cntMsgMemoMsgHeight"), pCurrMsg->height());
}
