/*
 * Keeps a caption, a Down toggle and a check box in step with what the user picks, and measures
 * itself for a layout. PreparePickList puts two fixed rows into the list the base class fills;
 * choosing an element goes to DoSelect, which updates the caption, while the "all" command goes to
 * DoSelectedCommand and on to OnSelected. ClientAreaChanged measures the space beside the caption,
 * and both size hints are computed from that measurement, so it has to run whenever the buttons or
 * the empty caption change.
 */
#include "catalogs/UnitCatPanel.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatCaptionPanel.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitPopupTreeView.h"
#include "controls/UnitWTCheckBox.h"
#include "core/UnitErrorGuard.h"

#include <algorithm>

namespace {

constexpr TColor kDownHighlight = 0x99A8AC;
constexpr TColor kDownShadow = 0xFFFFFF;
constexpr TColor kUpFrame = 0x8396A0;
constexpr int kMadeWidth = 150;
constexpr int kMadeHeight = 22;
// The caption panel's frame and a little air on both sides of the text.
constexpr int kCaptionPadding = 6;

}  // namespace

TCatPanel::TCatPanel(QWidget *parent)
    : TBaseCatView(parent),
      checkBox_(new TWTCheckBox(ClientPanel())),
      allCommand_(std::make_unique<TCommandElement>(kCmdAllChoice, QStringLiteral("Все"))),
      listChoice_(std::make_unique<TBaseElement>(nullptr, 0)) {
  resize(kMadeWidth, kMadeHeight);
  ClientPanel()->SetLeftIndent(4);
  SearchButton()->hide();
  checkBox_->SetAutoWidth(false);
  checkBox_->resize(18, checkBox_->sizeHint().height());
  SetCheckBox(checkBox_);
  listChoice_->SetName(QStringLiteral("Список элементов"));
  SetCommandElementColor(allCommand_.get());
  SetCommandElementColor(listChoice_.get());
  DropDownCount += 10;
  captionPanel_ = new TCatCaptionPanel(ClientPanel());
  captionPanel_->OnClick = [this] { SetDown(!down_); };
  // Wired to the same toggle as a single click, so the second of two quick clicks can switch the
  // state back.
  captionPanel_->OnDblClick = [this] { SetDown(!down_); };
  captionPanel_->SetColorByIndex(0, kUpFrame);
  captionPanel_->SetColorByIndex(1, kUpFrame);
  captionPanel_->show();
  ClientAreaChanged();
}

// This has to happen in the body, because allCommand_ and listChoice_ are freed right after it.
TCatPanel::~TCatPanel() {
  // The pick list may still hold rows of the command elements.
  ClosePopup(false);
}

void TCatPanel::ClientAreaChanged() {
  if (!captionPanel_) return;
  const QRect area = ClientAreaRect();
  captionPanel_->setGeometry(area);
  // Squeezed to nothing, the area no longer tells how much the rest takes.
  if (area.width() > 0) besideCaption_ = width() - area.width();
  // New catalog buttons or a new caption may need another width from the bar.
  if (const QSize widths(sizeHint().width(), minimumSizeHint().width()); widths != widths_) {
    // Stored before the layout is told: if the layout answers with a resize, the next call finds
    // the widths unchanged and the exchange stops.
    widths_ = widths;
    updateGeometry();
  }
}

// With 60 beside the caption, a text of 100 gives 60 + 100 + 6 = 166, while a text of 40 gives 106
// and is raised to 150. The empty caption is measured, not the shown one, so choosing an element
// with a long name does not widen the panel.
QSize TCatPanel::sizeHint() const {
  if (!captionPanel_) return QSize(kMadeWidth, kMadeHeight);
  const int text = captionPanel_->fontMetrics().horizontalAdvance(QLatin1Char(' ') + emptyCaption_);
  return QSize(std::max(kMadeWidth, besideCaption_ + text + kCaptionPadding), kMadeHeight);
}

QSize TCatPanel::minimumSizeHint() const {
  return QSize(besideCaption_, kMadeHeight);
}

QString TCatPanel::Caption() const {
  return captionPanel_->Caption();
}

void TCatPanel::SetEmptyCaption(const QString &text) {
  if (text == emptyCaption_) return;
  emptyCaption_ = text;
  captionPanel_->SetCaption(QLatin1Char(' ') + text);
  ClientAreaChanged();
}

void TCatPanel::SetDown(bool value) {
  if (value == down_) return;
  down_ = value;
  // down_ already holds the new value here, so a handler that reads Down() sees the state it is
  // being told about.
  if (OnDownChanged) OnDownChanged(this);
  captionPanel_->SetColorByIndex(0, value ? kDownHighlight : kUpFrame);
  captionPanel_->SetColorByIndex(1, value ? kDownShadow : kUpFrame);
}

// The base class would call OnCorrectPickList before the two fixed rows exist. The handler is
// therefore taken away during the base call, put back by the scope guard even on an exception, and
// called last with the complete rows.
void TCatPanel::PreparePickList(TPopupTreeView *tree, const TElementList &list) {
  TNotifyPickListEvent held = std::move(OnCorrectPickList);
  OnCorrectPickList = nullptr;
  {
    TScopeExit restore([&] { OnCorrectPickList = std::move(held); });
    TBaseCatView::PreparePickList(tree, list);
  }
  // A tree other than the view's own popup gets neither the fixed rows nor the handler call.
  if (!tree || tree != GetOwnPopupTree()) return;
  // A list dropped from another button, such as a catalog's, goes without the fixed rows.
  if (tree->DropButton() == PickButton()) {
    AddPopupTreeNode(tree->RowObjects(), nullptr, allCommand_.get(), kAllCommandSort);
    // The sort values -101 and -100 keep these rows in this order; the separator is drawn only
    // when elements follow.
    AddPopupTreeNode(tree->RowObjects(), nullptr, listChoice_.get(), kListChoiceSort)
        ->SeparatorBelow = list.Count() > 0;
  }
  if (OnCorrectPickList) OnCorrectPickList(this, tree->RowObjects(), list);
}

void TCatPanel::DoSelectedCommand(QObject *sender, TCommandElement *command) {
  if (command != allCommand_.get()) {
    TBaseCatView::DoSelectedCommand(sender, command);
    return;
  }
  // The command is reported as if it were the selected element. DoSelect is not called here, so
  // this method leaves the caption alone.
  if (OnSelected) OnSelected(this, sender, command);
}

void TCatPanel::DoSelect(QObject *sender, TBaseElement *element) {
  TBaseCatView::DoSelect(sender, element);
  if (!element) {
    captionPanel_->SetCaption(QLatin1Char(' ') + emptyCaption_);
    return;
  }
  captionPanel_->SetCaption(QLatin1Char(' ') + element->GetCaption());
  // A null sender leaves the check box as it is; a choice with a sender also ticks it.
  if (sender) checkBox_->setChecked(true);
}
