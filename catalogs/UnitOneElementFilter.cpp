/*
 * Keeps one chosen element and an on/off switch in step with a borrowed picker and check box. A
 * user's pick arrives through the picker's callbacks, is stored and sets the switch; a change made
 * by code goes through SetElement, which moves the picker and leaves the switch alone.
 * settingElement_ tells the two paths apart if the picker reports back. Loading a saved element
 * resolves it through the picker's catalog container, so the picker has to be attached first.
 */
#include "catalogs/UnitOneElementFilter.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatEdit.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitTreeElementObject.h"
#include "core/UnitErrorGuard.h"

#include <QCheckBox>

TOneElementFilter::TOneElementFilter(const QString &filterName) : TBaseFilter(filterName) {}

TOneElementFilter::~TOneElementFilter() {
  DetachPicker();
  SetCheckBox(nullptr);
}

void TOneElementFilter::DetachPicker() {
  // The picker is only lent and may outlive the filter, whose callbacks capture this and must not
  // stay behind in it.
  if (!picker_) return;
  picker_->OnSelected = nullptr;
  picker_->OnSelectedCommand = nullptr;
  picker_->OnFilterElementList = nullptr;
  picker_ = nullptr;
}

void TOneElementFilter::SetCatEdit(TCatEdit *picker) {
  DetachPicker();
  picker_ = picker;
  if (!picker) return;
  // Done before OnSelected is wired, so that showing the stored element can't come back here as a
  // user's pick and move the switch.
  picker->SelectElement(element_);
  WireListFilter();
  settingElement_ = false;
  picker->OnSelected = [this](QObject *, QObject *, TBaseElement *element) {
    if (auto *command = dynamic_cast<TCommandElement *>(element))
      EditSelectedCommand(command);
    else
      EditSelected(element);
  };
  picker->OnSelectedCommand = [this](TCommandElement *command) { EditSelectedCommand(command); };
}

void TOneElementFilter::SetCheckBox(QCheckBox *checkBox) {
  if (checkBox_) StopRelaying(checkBox_);
  checkBox_ = checkBox;
  SetSwitchControl(checkBox, [this](QObject *sender) { ControlChanged(sender); });
  if (!checkBox) return;
  checkBox->setFocusPolicy(Qt::ClickFocus);
  checkBox->setToolTip(QString::fromUtf8(kSwitchHint));
  RelayDrops(checkBox);
}

void TOneElementFilter::SetOnFilterElementList(TFilterElementListEvent handler) {
  onFilterElementList_ = std::move(handler);
  WireListFilter();
}

// Called from both setters, so picker and handler may arrive in either order.
void TOneElementFilter::WireListFilter() {
  if (!picker_) return;
  if (onFilterElementList_)
    picker_->OnFilterElementList = [this](QObject *, TElementList &list) {
      onFilterElementList_(this, list);
    };
  else
    picker_->OnFilterElementList = nullptr;
}

void TOneElementFilter::EditSelected(TBaseElement *element) {
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  element_ = element;
  // While SetElement moves the picker, the switch keeps its state.
  if (!settingElement_) SetSwitchedOn(element != nullptr);
  ControlChanged(picker_);
}

void TOneElementFilter::EditSelectedCommand(TCommandElement *command) {
  if (!command || command->ID() != kCmdAllChoice) return;
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  // SetElement returns early when nothing was chosen and leaves the switch alone, so switching off
  // is a step of its own.
  SetElement(nullptr);
  SetSwitchedOn(false);
}

void TOneElementFilter::SetElement(TBaseElement *element) {
  if (element == element_) return;
  BeginUpdate();
  settingElement_ = true;
  TScopeExit end([this] {
    // Cleared before EndUpdate, so whatever that call sets off no longer counts as the filter's
    // own move.
    settingElement_ = false;
    EndUpdate();
  });
  element_ = element;
  if (picker_ && picker_->SelectedElement() != element) picker_->SelectElement(element);
  ControlChanged(this);
}

bool TOneElementFilter::IsActive() const {
  return IsSwitchedOn() && element_;
}

void TOneElementFilter::LoadStateValue(const QString &key, const QString &value) {
  if (key != QLatin1String("SelEl")) {
    TBaseFilter::LoadStateValue(key, value);
    return;
  }
  TBaseCatContainer *container = picker_ ? picker_->CatalogContainer() : nullptr;
  TBaseCatalogClient *client = container ? container->CatalogClient() : nullptr;
  if (!client) return;
  SetElement(value == QLatin1String("nil") ? nullptr : client->FindElementByRef(value));
}

void TOneElementFilter::SaveState(QString &text) const {
  TBaseFilter::SaveState(text);
  text += QStringLiteral("SelEl:") + GetElementRefText(element_) + QLatin1Char(';');
}
