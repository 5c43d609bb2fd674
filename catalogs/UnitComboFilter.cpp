/*
 * Joins a drop-down box and a check box into one filter that is active while the check box is
 * ticked and an entry is chosen. Picking an entry ticks the check box and reports through
 * ControlChanged, and the chosen index is saved and restored as "ItemIndex". Both controls are
 * created with the tool bar as parent and may go before the filter, so they are held through
 * QPointer.
 */
#include "catalogs/UnitComboFilter.h"

#include "controls/UnitDropBox.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTCheckBox.h"
#include "controls/UnitWTSpeedButton.h"
#include "core/UnitErrorGuard.h"

TComboFilter::TComboFilter(const QString &filterName, QWidget *toolBar)
    : TBaseFilter(filterName), box_(new TDropDownBox(toolBar)), checkBox_(new TWTCheckBox(toolBar)) {
  box_->DropButton()->SetImages(GetResImageList());
  box_->DropButton()->SetImageIndex(GetResImageIndex(QStringLiteral("BTN_CATVIEW"), 2));
  box_->OnChange = [this](QObject *) { BoxChanged(); };
  checkBox_->SetAutoWidth(false);
  checkBox_->resize(18, checkBox_->sizeHint().height());
  checkBox_->setToolTip(QString::fromUtf8(kSwitchHint));
  checkBox_->setFocusPolicy(Qt::ClickFocus);
  SetSwitchControl(checkBox_, [this](QObject *sender) { ControlChanged(sender); });
  PlaceFilterControl(toolBar, box_);
  PlaceFilterControl(toolBar, checkBox_);
}

TComboFilter::~TComboFilter() {
  // Detaches the switch first, since its handler captures this. A control already destroyed reads
  // as null, and deleting null does nothing.
  SetSwitchControl(nullptr, nullptr);
  delete box_.data();
  delete checkBox_.data();
}

void TComboFilter::BoxChanged() {
  // Ends a call that arrives during an update, so ticking the check box below cannot start a
  // second round.
  if (Updating()) return;
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  if (checkBox_) {
    checkBox_->setChecked(true);
    checkBox_->setFocus();
  }
  ControlChanged(box_);
}

bool TComboFilter::IsActive() const {
  return checkBox_ && checkBox_->isChecked() && box_ && box_->ItemIndex() >= 0;
}

void TComboFilter::LoadStateValue(const QString &key, const QString &value) {
  if (key == QLatin1String("ItemIndex")) {
    if (box_) box_->SetItemIndex(StateTextToInt(value));
    ControlChanged(box_);
  } else {
    TBaseFilter::LoadStateValue(key, value);
  }
}

void TComboFilter::SaveState(QString &text) const {
  TBaseFilter::SaveState(text);
  text += QStringLiteral("ItemIndex:%1;").arg(box_ ? box_->ItemIndex() : -1);
}

void TComboFilter::GetDescription(QString &text) const {
  text.clear();
  if (!box_) return;
  const int index = box_->ItemIndex();
  // Both -1 and an index beyond the entries give the empty text instead of an out-of-range read.
  text = index >= 0 && index < box_->Items().size() ? box_->Items().at(index) : box_->EmptyText();
}
