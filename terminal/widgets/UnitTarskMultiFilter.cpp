/*
 * Keeps the element filter, its tab bar and a grid of property conditions in step. Choosing an
 * element expands it to products, and the properties they share become the grid's rows. Grid edits
 * come back through GridChanged, which switches the filter on or off, and checked rows become
 * rules in property mode. The grid works on conditions_ by pointer, so code that fills conditions_
 * from a selection, a dropped request or a saved state refreshes the grid afterwards.
 */
#include "terminal/widgets/UnitTarskMultiFilter.h"

#include <QHeaderView>
#include <QLayout>
#include <QMouseEvent>
#include <QTabBar>

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatPanel.h"
#include "catalogs/UnitCatTree.h"
#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitFrameMultiFilter.h"
#include "catalogs/UnitPickListRows.h"
#include "catalogs/UnitTreeElementObject.h"
#include "core/UnitErrorGuard.h"
#include "terminal/TarskRequest.h"
#include "terminal/UnitKeyValue.h"
#include "terminal/UnitTarskFilters.h"
#include "terminal/widgets/UnitFramePropertyConditions.h"

#include <algorithm>

namespace {

constexpr int kGridRows = 10;
constexpr std::int32_t kCmdProductProperties = 101;
// Above the panel's "Все" command.
constexpr std::int32_t kPropertiesSort = kAllCommandSort - 1;

}  // namespace

TTarskMultiFilter::TTarskMultiFilter(const QString &filterName, QObject *terminal,
                                     QWidget *hostPanel, QWidget *toolBarControl)
    : TMultiFilter(filterName, terminal, hostPanel, toolBarControl),
      propertiesElement_(std::make_unique<TCommandElement>(
          kCmdProductProperties, QString::fromUtf8(kTarskPropertiesTab))) {
  TFrameMultiFilter *frame = Frame();
  // The panel's callbacks capture this, and the added row points at an element this filter owns;
  // the destructor therefore clears both callbacks.
  Panel()->OnCorrectPickList = [this](QObject *, TTreeRowObjects &rows, const TElementList &) {
    AddPopupTreeNode(rows, nullptr, propertiesElement_.get(), kPropertiesSort);
  };
  // Choosing it shows the grid with the panel pressed, and changes nothing else.
  Panel()->OnSelectedCommand = [this](TCommandElement *command) {
    if (command != propertiesElement_.get()) return;
    SetGroupMode(false);
    Panel()->SetDown(true);
  };
  auto *client = qobject_cast<QBoxLayout *>(frame->pClient->layout());
  tabs_ = new QTabBar(frame->pClient);
  tabs_->addTab(QString::fromUtf8(kTarskPropertiesTab));
  tabs_->addTab(QString::fromUtf8(kTarskProductsTab));
  grid_ = new TFramePropertyConditions(frame->pClient);
  // Multiplying before halving keeps the half pixels of odd heights: a font height of 15 gives 10
  // * 15 * 3 / 2 = 225 pixels for the rows, where 15 * 3 / 2 taken first would give 220.
  grid_->setFixedHeight(kGridRows * grid_->fontMetrics().height() * 3 / 2 +
                        grid_->header()->sizeHint().height());
  grid_->SetConditions(&conditions_);
  grid_->OnChanged = [this] { GridChanged(); };
  grid_->setAcceptDrops(true);
  grid_->viewport()->setAcceptDrops(true);
  RelayDrops(grid_->viewport());
  if (client) {
    client->insertWidget(0, tabs_);
    client->insertWidget(1, grid_);
  }
  // The filter's own tab bar and its "Выбор" switch take the place of the frame's tools.
  frame->ToolBar1->hide();
  frame->pDevider->setCursor(Qt::SplitHCursor);
  frame->pDevider->installEventFilter(this);
  QObject::connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (!tabsBusy_)
      GuardBoundary("TTarskMultiFilter.TabChanged", [&] { SetGroupMode(index != 0); });
  });
  SetGroupMode(false);
  grid_->show();
}

bool TTarskMultiFilter::eventFilter(QObject *watched, QEvent *event) {
  TFrameMultiFilter *frame = Frame();
  // The new width is what lies right of the release point: in a frame 600 wide, a release at x =
  // 350 gives 250, and one at x = 500 gives 100, raised to the minimum of 180. Returning false
  // lets the divider see the release as well.
  if (frame && watched == frame->pDevider && event->type() == QEvent::MouseButtonRelease) {
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const int x = frame->pDevider->mapTo(frame, mouse->position().toPoint()).x();
    const int width = std::clamp(frame->width() - x, kTarskFilterMinWidth, kTarskFilterMaxWidth);
    frame->setFixedWidth(width);
    if (OnWidthChanged) OnWidthChanged(width);
    return false;
  }
  return TMultiFilter::eventFilter(watched, event);
}

// The panel, grid and tabs are separate widgets that may outlive this filter or be gone already,
// so each is tested and then cut off from callbacks that would use a destroyed object.
TTarskMultiFilter::~TTarskMultiFilter() {
  if (Frame()) Frame()->pDevider->removeEventFilter(this);
  if (Panel()) {
    Panel()->OnCorrectPickList = nullptr;
    Panel()->OnSelectedCommand = nullptr;
  }
  if (grid_) {
    grid_->OnChanged = nullptr;
    StopRelaying(grid_->viewport());
  }
  if (tabs_) QObject::disconnect(tabs_, nullptr, this, nullptr);
}

// tabsBusy_ keeps setCurrentIndex from calling back in here through currentChanged. The scope
// guards run in reverse order, so the flag is cleared before the update ends.
void TTarskMultiFilter::SetGroupMode(bool value) {
  BeginUpdate();
  {
    TScopeExit end([this] { EndUpdateNoApply(); });
    TMultiFilter::SetGroupMode(value);
    tabsBusy_ = true;
    TScopeExit notBusy([this] { tabsBusy_ = false; });
    if (tabs_) tabs_->setCurrentIndex(value ? 1 : 0);
    if (grid_) grid_->setVisible(!value);
  }
}

// Old conditions are dropped first, so a null element leaves the grid empty. Products without
// properties are skipped, as one of them would empty the intersection: {A, B, C}, {} and {B, C, D}
// give B and C. The first flag, not an empty common, marks the start, so an intersection that
// became empty stays empty.
void TTarskMultiFilter::FillGrid(TBaseElement *element) {
  conditions_.Clear();
  if (element && ProductKeys) {
    TElementList one, products;
    one.Add(element);
    ExpandElements(TargetCatalogID ? TargetCatalogID : cidTarskProducts, one, products);
    // The properties all the products have in common, of those products that have any.
    UnitKeyValue::TKeyList common;
    bool first = true;
    for (int i = 0; i < products.Count(); ++i) {
      const UnitKeyValue::TKeyList *keys = ProductKeys(products.GetItem(i));
      if (!keys || keys->Count() == 0) continue;
      if (first)
        common.AssignFrom(*keys);
      else
        common.IntersectWith(*keys);
      first = false;
    }
    conditions_.Fill(common, FindDropList);
  }
  if (grid_) grid_->Refresh();
}

void TTarskMultiFilter::ElementSelected(QObject *view, QObject *source, TBaseElement *element) {
  // Choosing the same element again in property mode must not refill the grid, since that would
  // clear the conditions already set.
  if (element == lastElement_ && element && !IsGroupMode()) return;
  lastElement_ = element;
  FillGrid(dynamic_cast<TCommandElement *>(element) ? nullptr : element);
  TMultiFilter::ElementSelected(view, source, element);
}

void TTarskMultiFilter::GridChanged() {
  if (IsGroupMode()) return;
  if (!conditions_.AnyChecked()) {
    SetSwitchedOn(false);
  } else if (IsSwitchedOn()) {
    ControlChanged(grid_);
  } else {
    SetSwitchedOn(true);
  }
}

void TTarskMultiFilter::AddPropertyRules(TTarskFilters &filters) const {
  if (!IsGroupMode()) conditions_.AddTo(filters);
}

void TTarskMultiFilter::DropRequest(const TTarskRequest &request, bool toMax) {
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  if (request.Tool && Panel()) {
    SetGroupMode(false);
    Panel()->SelectElement(request.Tool);
  }
  // Filled only after the product is selected, because a selection that reaches ElementSelected
  // clears conditions_.
  conditions_.FillFromRequest(request, toMax);
  if (grid_) grid_->Refresh();
  SetSwitchedOn(true);
}

void TTarskMultiFilter::DoDragOver(QWidget *sender, const TFilterDrag &drag, bool &accept) {
  if (grid_ && sender == grid_->viewport()) {
    // A drag that starts in the grid itself is refused, and so is one that carries no request.
    accept = RequestOfDrag && drag.Source != grid_ && RequestOfDrag(drag) != nullptr;
    return;
  }
  TMultiFilter::DoDragOver(sender, drag, accept);
}

void TTarskMultiFilter::DoDragDrop(QWidget *sender, const TFilterDrag &drag) {
  if (grid_ && sender == grid_->viewport()) {
    // Columns 0 and 1 give minima, 2 and above maxima; columnAt returns -1 beyond the last column,
    // which also means minima.
    if (TTarskRequest *request = RequestOfDrag ? RequestOfDrag(drag) : nullptr)
      // Over the caption and "Мин" the values become minima, over "Макс" maxima.
      DropRequest(*request, grid_->columnAt(drag.Pos.x()) >= 2);
    return;
  }
  TMultiFilter::DoDragDrop(sender, drag);
}

void TTarskMultiFilter::LoadStateValue(const QString &key, const QString &value) {
  static const QStringList kInherited = {QStringLiteral("Allow"), QStringLiteral("IsGroup"),
                                         QStringLiteral("Press"), QStringLiteral("Focused"),
                                         QStringLiteral("NoneGroupFocused"), QStringLiteral("Group")};
  if (kInherited.contains(key)) {
    TMultiFilter::LoadStateValue(key, value);
  } else if (conditions_.LoadStateValue(key.trimmed(), value)) {
    if (grid_) grid_->Refresh();
  }
}

void TTarskMultiFilter::SaveState(QString &text) const {
  TMultiFilter::SaveState(text);
  conditions_.SaveState(text);
}
