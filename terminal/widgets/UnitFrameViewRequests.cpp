/*
 * Shows the purchase and sale requests of the terminal in two grids, one above the other, each
 * under its own bar with an arrow, a filter toggle and a help button. A TBuySaleView works on the
 * two trees and holds the filters and the areas; it reports back through callbacks, which the
 * frame turns into panel visibility, the window's title and OnChange. User input arrives from the
 * tool buttons, the header's column menu and an event filter on the trees, which handles hints,
 * dropped elements and keys. The title is derived from the filters, the kind and the shown sides,
 * unless a given name still applies. The view is registered with the terminal before its first
 * refresh and unregistered before it is destroyed.
 */
#include "terminal/widgets/UnitFrameViewRequests.h"

#include "catalogs/UnitBaseFilter.h"
#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatPanel.h"
#include "catalogs/UnitFrameMultiFilter.h"
#include "catalogs/UnitGroupOfFilters.h"
#include "catalogs/UnitMultiFilter.h"
#include "catalogs/UnitSearchFilter.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitColors.h"
#include "controls/UnitResImages.h"
#include "core/UnitErrorGuard.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitBaseRequest.h"
#include "terminal/UnitTerminalOptions.h"
#include "terminal/widgets/UnitBuySaleView.h"
#include "terminal/widgets/UnitRequestRows.h"
#include "terminal/widgets/UnitViewArea.h"

#include <QDropEvent>
#include <QEvent>
#include <QPointer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QCheckBox>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// An arrow's hint tells what the next click will do, not the present state: while both sides are
// shown it offers one side, and while one is shown it offers both.
constexpr char kArrowUpHint[] = "Только заявки на покупку";
constexpr char kArrowDownHint[] = "Только заявки на продажу";
constexpr char kBothSidesHint[] = "Заявки на покупку и продажу";
constexpr char kApplyToAll[] = "Задать текущие значения для всех окон";
// The header bar of own requests.
constexpr TColor kOwnBarColour = 15788778;

void SetBarColours(QWidget *bar, QLabel *label, const QColor &background, const QColor &text) {
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Window, background);
  // A child widget does not paint its Window colour by itself, so without the auto fill the new
  // palette colour would not show.
  bar->setAutoFillBackground(true);
  bar->setPalette(palette);
  QPalette labelPalette = label->palette();
  labelPalette.setColor(QPalette::WindowText, text);
  label->setPalette(labelPalette);
}

// A frame of one of the program's picture strips on the button; none without the images.
void SetGlyph(QAbstractButton *button, const char *strip, int frame) {
  QIcon icon;
  if (TResourceImages *images = AcquireResourceImages()) {
    images->GetIcon(icon, QString::fromLatin1(strip), frame);
    // The release belongs to a successful acquire only, so it stays inside the if. Without images
    // the icon is still null, and setting it clears the button's picture.
    ReleaseResourceImages();
  }
  button->setIcon(icon);
}

constexpr char kArrows[] = "BTN_ARROWS";
constexpr char kTerminalEx[] = "TERMINAL_EX";

}  // namespace

// The order of the steps matters: the side panels create the trees, the view is built over them,
// its callbacks are set, and only then are the areas' trees watched and the panels placed.
// Registration and the first refresh come last, so their results already find the callbacks in
// place.
TFrameViewRequests::TFrameViewRequests(TBaseTerminal &terminal, std::uint8_t viewKind,
                                       QWidget *parent)
    : QWidget(parent), terminal_(terminal), windowKind_(viewKind) {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(1, 1, 1, 1);
  outer->setSpacing(0);
  // The filters place their controls on the tool bars' layouts.
  toolBarTop_ = new QWidget(this);
  toolBarTop_->setObjectName(QStringLiteral("ToolBarTop"));
  auto *topRow = new QHBoxLayout(toolBarTop_);
  topRow->setContentsMargins(4, 1, 1, 1);
  topRow->setSpacing(2);
  outer->addWidget(toolBarTop_);
  // The element filters' side frames open beside the grids, on the right.
  panelMain_ = new QWidget(this);
  panelMain_->setObjectName(QStringLiteral("panelMain"));
  auto *mainRow = new QHBoxLayout(panelMain_);
  mainRow->setContentsMargins(0, 0, 0, 0);
  mainRow->setSpacing(0);
  outer->addWidget(panelMain_, 1);
  panelView_ = new QWidget(panelMain_);
  panelView_->setObjectName(QStringLiteral("panelView"));
  mainRow->addWidget(panelView_, 1);
  auto *panels = new QVBoxLayout(panelView_);
  panels->setContentsMargins(0, 0, 0, 0);
  panels->setSpacing(0);

  QToolButton *help1 = nullptr, *help2 = nullptr;
  pViewTop_ = MakeSidePanel(QStringLiteral(" Покупка"), QString::fromUtf8(kArrowUpHint), pMainTop_,
                            lBuy_, sbTopGroupFilterButton_, toolBarAditionalBuy_, tbTopSynch_,
                            sbArrowUp_, help1, tree1_);
  pViewBottom_ = MakeSidePanel(QStringLiteral(" Продажа"), QString::fromUtf8(kArrowDownHint),
                               pMainBottom_, lSale_, sbBottomGroupFilterButton_,
                               toolBarAditionalSale_, tbBottomSynch_, sbArrowDown_, help2, tree2_);
  helpButton1_ = help1;
  helpButton2_ = help2;
  pViewTop_->setObjectName(QStringLiteral("pViewTop"));
  pViewBottom_->setObjectName(QStringLiteral("pViewBottom"));
  tree1_->setObjectName(QStringLiteral("VirtualStringTree1"));
  tree2_->setObjectName(QStringLiteral("VirtualStringTree2"));

  connect(sbArrowUp_, &QToolButton::clicked, this, [this] { ArrowClicked(true); });
  connect(sbArrowDown_, &QToolButton::clicked, this, [this] { ArrowClicked(false); });
  const bool help = terminal.Options().HasHelpFile();
  for (QToolButton *button : {helpButton1_, helpButton2_}) {
    button->setVisible(help);
    connect(button, &QToolButton::clicked, this, [this] {
      if (Commands.ShowHelp) GuardBoundary("TFrameViewRequests.HelpButton1Click",
                                           [this] { Commands.ShowHelp(this); });
    });
  }

  // From here on view_ may be used; the arrow handlers connected above read it too, but they run
  // only on a click.
  view_ = std::make_unique<TBuySaleView>(terminal, viewKind, this, tree1_, tree2_);
  view_->OnCurrentAreaChanged = [this] { NotifyChanged(); };
  view_->OnRefreshed = [this] {
    UpdateCaption();
    NotifyChanged();
  };
  view_->OnCurrentRequestChanged = [this] { NotifyChanged(); };
  view_->ShownSides = [this] { return shownSides_; };
  view_->OnShownSides = [this](std::uint8_t sides) {
    // SetShownSides returns at once when the sides stay the same, so a report of both sides while
    // both are shown places the panels directly. That way a change in which side belongs on top
    // still takes effect.
    if (sides == kSidesBoth && shownSides_ == kSidesBoth)
      PlacePanels();
    else
      SetShownSides(sides);
  };
  // The button on the purchase bar copies from purchase to sale, and the one on the sale bar
  // copies the other way: the side whose button is pressed is the source.
  connect(tbTopSynch_, &QToolButton::clicked, this, [this] {
    view_->BuyArea().CopyFiltersTo(view_->SaleArea());
  });
  connect(tbBottomSynch_, &QToolButton::clicked, this, [this] {
    view_->SaleArea().CopyFiltersTo(view_->BuyArea());
  });
  for (TViewArea *area : {&view_->BuyArea(), &view_->SaleArea()}) {
    QTreeView *tree = area->Tree();
    // Mouse and drag events reach the viewports while keys reach the tree itself, so all three
    // objects are watched. AreaOf must know the same three, or their events would pass by
    // unhandled.
    tree->viewport()->installEventFilter(this);
    // Tracking delivers moves without a pressed button, which the hints need.
    tree->viewport()->setMouseTracking(true);
    tree->viewport()->setAcceptDrops(true);
    tree->header()->viewport()->installEventFilter(this);
    tree->header()->setMouseTracking(true);
    tree->installEventFilter(this);
    tree->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree->header(), &QHeaderView::customContextMenuRequested, this,
            [this, area](const QPoint &pos) {
              HeaderMenu(*area, area->Tree()->header()->mapToGlobal(pos));
            });
    // The handlers hang on the selection model the tree has now. QTreeView gets a new one with
    // setModel, so giving a tree another model later would need these connections made again.
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, area] { SelectionChanged(*area); });
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, area] {
      if (area != view_->CurrentArea()) return;
      // A move of the current row notifies only when the number of selected requests differs from
      // the one last remembered. With one row selected before and after, the count stays 1 and
      // nothing is sent from here.
      const int count = int(area->SelectedRequests().size());
      if (count != selectionCount_) SelectionChanged(*area);
    });
  }
  ApplyKindColours();
  // Needs view_, which tells whether the sale area goes on top.
  PlacePanels();
  // The kind gives the grids their columns and filters when the view registers.
  terminal.RegisterView(view_.get());
  view_->Refresh();
}

TFrameViewRequests::~TFrameViewRequests() {
  // The terminal must drop its pointer while the view still exists.
  terminal_.UnregisterView(view_.get());
  // Done here and not left to the members' destruction: the trees are children that go later, in
  // the base destructor, and with view_ empty AreaOf finds no area for events that still come from
  // them.
  view_.reset();
}

// Builds one side, bar and grid, and hands its widgets back through the reference parameters; both
// sides come from here and differ only in caption and arrow hint. The tree has no model yet, since
// the view is built over it afterwards.
QWidget *TFrameViewRequests::MakeSidePanel(const QString &caption, const QString &arrowHint,
                                           QWidget *&bar, QLabel *&label,
                                           QToolButton *&groupToggle, QWidget *&additional,
                                           QToolButton *&synch, QToolButton *&arrow,
                                           QToolButton *&help, QTreeView *&tree) {
  auto *panel = new QWidget(panelView_);
  auto *layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  bar = new QWidget(panel);
  bar->setFixedHeight(25);
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(2, 0, 2, 0);
  label = new QLabel(caption, bar);
  QFont font = label->font();
  font.setBold(true);
  font.setPixelSize(13);
  label->setFont(font);
  row->addWidget(label);
  groupToggle = new QToolButton(bar);
  groupToggle->setCheckable(true);
  groupToggle->setAutoRaise(true);
  groupToggle->setToolTip(QStringLiteral("Показать\\Скрыть панель дополнительных фильтров"));
  row->addWidget(groupToggle);
  additional = new QWidget(bar);
  // Matches the unchecked group toggle; the connection below reacts only to changes, so both must
  // start in the same state.
  additional->setVisible(false);
  auto *additionalRow = new QHBoxLayout(additional);
  additionalRow->setContentsMargins(0, 0, 0, 0);
  synch = new QToolButton(additional);
  synch->setAutoRaise(true);
  synch->setToolTip(QStringLiteral("Синхронизировать"));
  SetGlyph(synch, kTerminalEx, 0);
  additionalRow->addWidget(synch);
  row->addWidget(additional);
  row->addStretch(1);
  arrow = new QToolButton(bar);
  arrow->setAutoRaise(true);
  arrow->setToolTip(arrowHint);
  // Frame 3 goes with both sides shown, which is how the panels start; SetShownSides changes it to
  // 2 while this side is alone.
  SetGlyph(arrow, kArrows, 3);
  row->addWidget(arrow);
  help = new QToolButton(bar);
  help->setAutoRaise(true);
  help->setToolTip(QStringLiteral("Справка"));
  SetGlyph(help, "BTN_HELP", 0);
  row->addWidget(help);
  layout->addWidget(bar);
  tree = new QTreeView(panel);
  tree->setFrameShape(QFrame::NoFrame);
  tree->setStyleSheet(QString());
  layout->addWidget(tree, 1);
  // The group toggle shows the additional filters' bar.
  connect(groupToggle, &QToolButton::toggled, additional, &QWidget::setVisible);
  return panel;
}

// Runs at construction and after each change of kind, so it sets every colour and picture anew
// instead of relying on earlier ones. Black text is the default, and only the archive replaces it,
// with white on grey.
void TFrameViewRequests::ApplyKindColours() {
  QColor background, text(Qt::black);
  if (windowKind_ == kViewKindArchive) {
    background = ColorToQColor(clGray);
    text = Qt::white;
  } else if (windowKind_ == kViewKindPosted) {
    background = palette().color(QPalette::Button);
  } else {
    background = ColorToQColor(kOwnBarColour);
  }
  const int toggle = windowKind_ == kViewKindArchive ? 2 : 1;
  SetGlyph(sbTopGroupFilterButton_, kTerminalEx, toggle);
  SetGlyph(sbBottomGroupFilterButton_, kTerminalEx, toggle);
  SetBarColours(pMainTop_, lBuy_, background, text);
  SetBarColours(pMainBottom_, lSale_, background, text);
}

void TFrameViewRequests::PlacePanels() {
  // The cast relies on the constructor having given panelView_ a QVBoxLayout.
  auto *layout = static_cast<QVBoxLayout *>(panelView_->layout());
  // A box layout orders its widgets by insertion, so both are taken out and added again. Removing
  // them changes neither parent nor visibility, so a hidden panel stays hidden.
  layout->removeWidget(pViewTop_);
  layout->removeWidget(pViewBottom_);
  QWidget *upper = view_ && view_->SaleAreaOnTop() ? pViewBottom_ : pViewTop_;
  QWidget *lower = upper == pViewTop_ ? pViewBottom_ : pViewTop_;
  // Equal stretches: the upper panel keeps half of the height when both are shown.
  layout->addWidget(upper, 1);
  layout->addWidget(lower, 1);
}

// --- sides and kinds ---------------------------------------------------------------------

void TFrameViewRequests::SetShownSides(std::uint8_t sides) {
  if (sides == shownSides_ || sides > kSidesBoth) return;
  // Must be asked before any panel is hidden or shown, because that resizes the grids and changes
  // which rows are visible. The matching scroll at the end restores the position.
  for (int i = 0; i < view_->AreaCount(); ++i) view_->GetArea(i)->RememberNewestVisible();
  TViewArea &buy = view_->BuyArea();
  TViewArea &sale = view_->SaleArea();
  if (sides == kSidesBuy) {
    SetGlyph(sbArrowUp_, kArrows, 2);
    sbArrowUp_->setToolTip(QString::fromUtf8(kBothSidesHint));
    // The current area moves to the side that stays before the other panel is hidden, so that
    // commands on the current area do not work on a hidden grid.
    view_->SetCurrentArea(&buy);
    pViewBottom_->hide();
    pViewTop_->show();
    buy.Shown = true;
    sale.Shown = false;
  } else if (sides == kSidesSale) {
    SetGlyph(sbArrowDown_, kArrows, 2);
    sbArrowDown_->setToolTip(QString::fromUtf8(kBothSidesHint));
    view_->SetCurrentArea(&sale);
    pViewTop_->hide();
    pViewBottom_->show();
    buy.Shown = false;
    sale.Shown = true;
  } else {
    PlacePanels();
    pViewTop_->show();
    pViewBottom_->show();
    // shownSides_ still holds the old state here and tells which arrow has to return to its "one
    // side only" picture and hint. This is why it is assigned only after the branches.
    if (shownSides_ == kSidesBuy) {
      SetGlyph(sbArrowUp_, kArrows, 3);
      sbArrowUp_->setToolTip(QString::fromUtf8(kArrowUpHint));
    } else if (shownSides_ == kSidesSale) {
      SetGlyph(sbArrowDown_, kArrows, 3);
      sbArrowDown_->setToolTip(QString::fromUtf8(kArrowDownHint));
    }
    buy.Shown = true;
    sale.Shown = true;
  }
  shownSides_ = sides;
  for (int i = 0; i < view_->AreaCount(); ++i) view_->GetArea(i)->ScrollToNewestIfRemembered();
  // Inside a BeginUpdate/EndUpdate pair of the view the title and the notice are left out; the
  // OnRefreshed handler carries out the same two steps.
  if (!view_->Updating()) {
    UpdateCaption();
    NotifyChanged();
  }
}

// Each arrow switches between its own side and both. With both shown, the upper arrow gives
// purchase only, and a second click gives both again.
void TFrameViewRequests::ArrowClicked(bool up) {
  if (up)
    SetShownSides(shownSides_ == kSidesBoth ? kSidesBuy : kSidesBoth);
  else
    SetShownSides(shownSides_ == kSidesBoth ? kSidesSale : kSidesBoth);
}

void TFrameViewRequests::SetWindowKind(std::uint8_t kind) {
  if (kind == windowKind_) return;
  windowKind_ = kind;
  // The view learns the new kind before the refresh, so that the rows are fetched for it; the
  // title follows through OnRefreshed.
  view_->SetViewKind(kind);
  GuardBoundary("TFrameViewRequests.ApplyKindColours", [this] { ApplyKindColours(); });
  view_->Refresh();
}

void TFrameViewRequests::LoadState(const QStringList &lines, const QString &caption) {
  // Loading and refreshing form one update of the view. With an empty caption the method ends
  // after it and leaves an earlier given name alone.
  view_->BeginUpdate();
  view_->LoadState(lines);
  view_->Refresh();
  view_->EndUpdate();
  if (caption.isEmpty()) return;
  // The name the window was saved or stored with stays until the user changes what the
  // caption describes; a refresh that leaves the filters and sides as they were (the
  // terminal's own, at the end of its load) keeps it.
  givenCaption_ = caption;
  // Taken after the state is loaded, so it describes the loaded filters and sides; UpdateCaption
  // compares later texts with it.
  givenFor_ = GetCaptionText();
  UpdateCaption();
}

TBaseRequest *TFrameViewRequests::GetCurrentRequest() const {
  return GuardedValue<TBaseRequest *>("TFrameViewRequests.GetCurrentRequest", nullptr, [this] {
    TViewArea *area = view_->CurrentArea();
    return area ? area->FocusedRequest() : nullptr;
  });
}

// Clears the view's own filters as well as the filter group of each area that has one, then
// refreshes once for all of them.
void TFrameViewRequests::ClearAllFilters() {
  view_->BeginUpdate();
  GuardBoundary("TFrameViewRequests.ClearAllFilters", [this] {
    for (int i = 0; i < view_->FilterCount(); ++i) view_->GetFilter(i)->Clear();
    for (int i = 0; i < view_->AreaCount(); ++i)
      if (TGroupOfFilters *group = view_->GetArea(i)->FilterGroup()) group->Clear();
  });
  view_->Refresh();
  view_->EndUpdate();
}

// --- captions ----------------------------------------------------------------------------

QString TFrameViewRequests::GetCaptionText() const {
  QString caption;
  // The first filter (the period) is told after the kind.
  for (int i = view_->FilterCount() - 1; i >= 1; --i) {
    const TBaseFilter *filter = view_->GetFilter(i);
    if (!filter->IsActive()) continue;
    QString description;
    filter->GetDescription(description);
    caption += description + QStringLiteral(" - ");
    break;
  }
  caption += ViewKindCaption(windowKind_);
  if (view_->FilterCount() > 0 && view_->GetFilter(0)->IsActive()) {
    QString description;
    view_->GetFilter(0)->GetDescription(description);
    caption += QStringLiteral(" за ") + description;
  }
  if (shownSides_ == kSidesBuy) caption += QStringLiteral(" на покупку");
  if (shownSides_ == kSidesSale) caption += QStringLiteral(" на продажу");
  return caption;
}

QWidget *TFrameViewRequests::OwningWindow() const {
  // A request window is an MDI child, which is no top-level window: window() would be the
  // terminal's main window.
  for (QWidget *parent = parentWidget(); parent; parent = parent->parentWidget())
    if (auto *child = qobject_cast<QMdiSubWindow *>(parent)) return child;
  // A frame that is itself the top-level window has no owner, and UpdateCaption then sets no
  // title.
  return window() != this ? window() : nullptr;
}

void TFrameViewRequests::UpdateCaption() {
  QWidget *owner = OwningWindow();
  if (!owner) return;
  const QString caption = GetCaptionText();
  if (!givenCaption_.isEmpty()) {
    if (caption == givenFor_) {
      owner->setWindowTitle(givenCaption_);
      return;
    }
    // The given name is dropped for good at the first difference: setting the filters back to what
    // they were does not bring it back.
    givenCaption_.clear();
  }
  owner->setWindowTitle(caption);
}

void TFrameViewRequests::NotifyChanged() {
  if (OnChange) GuardBoundary("TFrameViewRequests.NotifyChanged", OnChange);
}

// --- column menus and layouts ------------------------------------------------------------

void TFrameViewRequests::FillColumnMenu(QMenu &menu, TViewArea &area,
                                        const std::function<void(int tag)> &onClick) {
  menu.clear();
  const std::vector<TRequestColumnDef> &columns = area.Rows().Columns();
  const auto add = [&menu, &onClick](const QString &caption, int tag) {
    QAction *action = menu.addAction(caption);
    action->setData(tag);
    // The handler is copied into the connection, because the caller's reference need not outlive
    // this call while the action does. The menu is the context object, so the connection ends with
    // it.
    QObject::connect(action, &QAction::triggered, &menu, [onClick, tag] {
      if (onClick) onClick(tag);
    });
    return action;
  };
  // Column entries carry their index, from 0 up, as tag; the two commands below the separator
  // carry the constants, which ColumnMenuClick tells apart from columns by their being negative.
  for (int i = 0; i < int(columns.size()); ++i) {
    const TRequestColumnDef &column = columns[size_t(i)];
    QAction *action = add(column.Hint.isEmpty() ? column.Caption : column.Hint, i);
    action->setCheckable(true);
    action->setChecked(area.ColumnVisible(i));
  }
  menu.addSeparator();
  add(QString::fromUtf8(kApplyToAll) + QStringLiteral(" \"") + area.SheetName + u'"',
      kColumnMenuSameArea);
  add(QString::fromUtf8(kApplyToAll), kColumnMenuAllAreas);
}

void TFrameViewRequests::ColumnMenuClick(int tag, TViewArea &area) {
  if (tag >= 0) {
    area.SetColumnVisible(tag, !area.ColumnVisible(tag));
    return;
  }
  // A tag below kColumnMenuAllAreas limits the copy to areas with the same prefix. The layout goes
  // into the options before the profile is saved; showing or hiding a single column ends above and
  // saves nothing here.
  ApplyLayoutToAllWindows(tag < kColumnMenuAllAreas);
  StoreColumnLayout();
  terminal_.SaveProfile();
}

void TFrameViewRequests::HeaderMenu(TViewArea &area, const QPoint &globalPos) {
  GuardBoundary("TFrameViewRequests.pMenuHeaderPopup", [this] {
    if (QWidget *owner = OwningWindow()) owner->raise();
    NotifyChanged();
  });
  // The area whose header was clicked has to be current before the menu opens, since
  // ApplyLayoutToAllWindows and its prefix test take the current area as the source.
  view_->SetCurrentArea(&area);
  QMenu menu(this);
  FillColumnMenu(menu, area, [this, &area](int tag) { ColumnMenuClick(tag, area); });
  // exec returns only after the menu has closed, so the local menu and the captured area reference
  // stay valid for the click.
  menu.exec(globalPos);
}

// Copies widths, visibility and order of the current area's columns to the areas of the registered
// views, the other area of this window included. Columns are matched by index, so areas with
// another column count are skipped.
void TFrameViewRequests::ApplyLayoutToAllWindows(bool sameAreaOnly) {
  TViewArea *current = view_->CurrentArea();
  if (!current) return;
  for (int v = 0; v < terminal_.ViewCount(); ++v) {
    auto *view = dynamic_cast<TCustomView *>(terminal_.GetView(v));
    if (!view) continue;
    for (int a = 0; a < view->AreaCount(); ++a) {
      TViewArea *area = view->GetArea(a);
      if (area == current || (sameAreaOnly && area->Prefix() != current->Prefix()) ||
          area->ColumnCount() != current->ColumnCount())
        continue;
      GuardBoundary("TFrameViewRequests.ApplyLayoutToAllWindows", [&] {
        // Positions by ascending target, so that moving one does not shift the next.
        std::vector<int> byPosition(size_t(current->ColumnCount()));
        for (int i = 0; i < current->ColumnCount(); ++i) {
          area->SetColumnWidth(i, current->ColumnWidth(i));
          area->SetColumnVisible(i, current->ColumnVisible(i));
          // Turns "column to position" into "position to column". If columns 0, 1, 2 stand at 2,
          // 0, 1, byPosition becomes 1, 2, 0, and the loop below puts column 1 first, then 2, then
          // 0. The positions must be a permutation of 0 to count - 1, as they index the vector
          // unchecked.
          byPosition[size_t(current->ColumnPosition(i))] = i;
        }
        for (int position = 0; position < int(byPosition.size()); ++position)
          area->SetColumnPosition(byPosition[size_t(position)], position);
      });
    }
  }
}

void TFrameViewRequests::StoreColumnLayout() {
  terminal_.Options().TreeOptions = view_->GetColumnLayoutText();
}

// --- element filters ---------------------------------------------------------------------

bool TFrameViewRequests::ApplyElementFilter(int mode, int tabNumber, TBaseElement *element) {
  // Mode 1 puts the element into the first filter whose panel accepts it and returns true. Mode 3
  // opens or closes the panel of a reference tab's filter and returns false, as do other modes and
  // an element no panel takes.
  return GuardedValue("TFrameViewRequests.ApplyElementFilter", false, [&] {
    if (mode == 1) {
      for (int i = 0; i < view_->FilterCount(); ++i) {
        auto *filter = dynamic_cast<TMultiFilter *>(view_->GetFilter(i));
        TCatPanel *panel = filter ? filter->Panel() : nullptr;
        if (!panel || !element || !panel->AcceptsElement(element)) continue;
        filter->BeginUpdate();
        filter->SetGroupMode(false);
        panel->SelectElement(element);
        filter->SetSwitchedOn(true);
        filter->EndUpdate();
        return true;
      }
    } else if (mode == 3) {
      const auto &tabs = terminal_.ReferenceTabs();
      // A number outside the tabs becomes a placeholder name; when no multi filter is found under
      // the name, nothing is toggled.
      const QString name = tabNumber >= 0 && tabNumber < int(tabs.size())
                               ? tabs[size_t(tabNumber)].KeyName
                               : QStringLiteral("NONAME");
      if (auto *filter = dynamic_cast<TMultiFilter *>(view_->FindFilter(name)))
        if (TCatPanel *panel = filter->Panel()) panel->SetDown(!panel->Down());
    }
    return false;
  });
}

int TFrameViewRequests::RequestCount() const {
  int count = 0;
  // Counts the rows of each area, whether or not its panel is shown at the moment.
  for (int i = 0; i < view_->AreaCount(); ++i) count += view_->GetArea(i)->Rows().rowCount();
  return count;
}

void TFrameViewRequests::FillFilterPanelMenu(QMenu &menu) {
  menu.clear();
  for (int i = view_->FilterCount() - 1; i >= 0; --i) {
    auto *filter = dynamic_cast<TMultiFilter *>(view_->GetFilter(i));
    if (!filter || !filter->Panel()) continue;
    QAction *action = menu.addAction(filter->Caption());
    action->setCheckable(true);
    action->setChecked(filter->Panel()->Down());
    // The panel may be destroyed while the menu still exists; the QPointer then turns null and the
    // click does nothing.
    QPointer<TCatPanel> panel = filter->Panel();
    connect(action, &QAction::triggered, &menu, [panel] {
      GuardBoundary("TFrameViewRequests.FilterPanelMenu", [&panel] {
        if (panel) panel->SetDown(!panel->Down());
      });
    });
  }
}

TMultiFilter *TFrameViewRequests::FilterForDrop(const QMimeData *data,
                                               TBaseElement **element) const {
  // The dragged elements come first and the filters second: if the first element fits no filter,
  // the second is tried against all of them. The caller gets the first pair that fits.
  for (TBaseElement *dragged : view_->DraggedElements(data))
    for (int i = 0; i < view_->FilterCount(); ++i) {
      auto *filter = dynamic_cast<TMultiFilter *>(view_->GetFilter(i));
      if (filter && filter->Panel() && filter->Panel()->AcceptsElement(dragged)) {
        if (element) *element = dragged;
        return filter;
      }
    }
  return nullptr;
}

bool TFrameViewRequests::CanDropElement(const QMimeData *data) const {
  return GuardedValue("TFrameViewRequests.VirtualStringTree1DragOver", false,
                      [&] { return FilterForDrop(data, nullptr) != nullptr; });
}

bool TFrameViewRequests::DropElement(const QMimeData *data) {
  return GuardedValue("TFrameViewRequests.VirtualStringTree1DragDrop", false, [&] {
    TBaseElement *element = nullptr;
    TMultiFilter *filter = FilterForDrop(data, &element);
    if (!filter) return false;
    filter->BeginUpdate();
    // An element that is already selected is not selected again, but the filter is still taken out
    // of group mode and switched on, so dropping the same element reactivates a filter that was
    // off.
    if (filter->Panel()->SelectedElement() != element) filter->Panel()->SelectElement(element);
    filter->SetGroupMode(false);
    filter->SetSwitchedOn(true);
    filter->EndUpdate();
    return true;
  });
}

// --- mouse, keys and selection -----------------------------------------------------------

TViewArea *TFrameViewRequests::AreaOf(const QObject *object) const {
  if (!view_) return nullptr;  // being destroyed
  for (int i = 0; i < view_->AreaCount(); ++i) {
    TViewArea *area = view_->GetArea(i);
    QTreeView *tree = area->Tree();
    if (tree && (object == tree || object == tree->viewport() ||
                 object == tree->header()->viewport()))
      return area;
  }
  return nullptr;
}

void TFrameViewRequests::SelectionChanged(TViewArea &area) {
  if (&area != view_->CurrentArea()) return;
  // Remembered for the currentChanged handler, which compares it with the present count. Changes
  // in the area that is not current are ignored and leave it alone.
  selectionCount_ = int(area.SelectedRequests().size());
  NotifyChanged();
}

void TFrameViewRequests::TreeMouseMove(QTreeView *tree, const QPoint &pos) {
  if (!OnHint) return;
  const QModelIndex index = tree->indexAt(pos);
  TViewArea *area = AreaOf(tree);
  TBaseRequest *request = area && index.isValid() ? area->Rows().Request(index.row()) : nullptr;
  // Off the rows an empty text is sent, which replaces the hint of the row the mouse has left.
  OnHint(request ? GuardedValue("TFrameViewRequests.MouseMove", QString(), [&] {
    return terminal_.GetCellHint(request, index.column());
  })
                 : QString());
}

void TFrameViewRequests::HeaderMouseMove(QTreeView *tree, const QPoint &pos) {
  if (!OnHint) return;
  // logicalIndexAt gives -1 beside the last column, and the hint is then emptied. The index is
  // logical, so it names the right column after the user has moved columns.
  const int column = tree->header()->logicalIndexAt(pos);
  OnHint(column < 0 ? QString()
                    : tree->model()->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString());
}

// Mouse moves are only looked at and go on to the tree, while drags, drops and the two key
// combinations end here.
bool TFrameViewRequests::eventFilter(QObject *watched, QEvent *event) {
  TViewArea *area = AreaOf(watched);
  if (!area) return QWidget::eventFilter(watched, event);
  QTreeView *tree = area->Tree();
  switch (event->type()) {
    case QEvent::MouseMove: {
      const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
      if (watched == tree->viewport()) TreeMouseMove(tree, pos);
      if (watched == tree->header()->viewport()) HeaderMouseMove(tree, pos);
      break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
      auto *drag = static_cast<QDragMoveEvent *>(event);
      if (watched == tree->viewport() && CanDropElement(drag->mimeData())) {
        // The drop is offered as a copy whatever the source proposed, because the element only
        // sets a filter and must not be taken from where it came.
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      // Returned for refused drags too, so that the tree's own drag handling does not accept what
      // was ignored here.
      return true;
    }
    case QEvent::Drop: {
      auto *drop = static_cast<QDropEvent *>(event);
      if (watched == tree->viewport() && DropElement(drop->mimeData())) {
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
      } else {
        drop->ignore();
      }
      return true;
    }
    case QEvent::KeyPress: {
      auto *key = static_cast<QKeyEvent *>(event);
      if (watched == tree && (key->modifiers() & Qt::ControlModifier) &&
          (key->key() == Qt::Key_Home || key->key() == Qt::Key_End)) {
        // Ctrl+Home focuses row 0 and Ctrl+End the last one, row 4 of 5. In an empty grid nothing
        // is focused, but the key is still consumed.
        const int count = area->Rows().rowCount();
        if (count > 0)
          area->FocusRequest(area->Rows().Request(key->key() == Qt::Key_Home ? 0 : count - 1));
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}
