/*
 * Filters by a number typed in a spin edit, which counts only while the check box is on and the
 * edit is not blank. The filter makes its three controls on the tool bar and deletes them itself.
 * Changes of either control go to ControlChanged, and key presses in the edit are watched to
 * switch the box. State is saved and loaded as the edit's text rather than as a number.
 */
#include "catalogs/UnitSpinFilter.h"

#include "controls/UnitWTCheckBox.h"
#include "controls/UnitWTSpinEdit.h"
#include "core/UnitErrorGuard.h"

#include <QKeyEvent>
#include <QLabel>

namespace {

// Whether the edit would hold the text as its value: a number in either decimal
// separator, or nothing.
bool IsNumberText(const QString &text) {
  if (text.isEmpty()) return true;
  bool ok = false;
  // Replaces in a copy, since the text is const. "1,5" becomes "1.5" and passes, while "1,234.5"
  // becomes "1.234.5" and fails.
  QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  return ok;
}

}  // namespace

TSpinFilter::TSpinFilter(const QString &filterName, const QString &hint, QWidget *toolBar)
    : TBaseFilter(filterName),
      spacer_(new QLabel(toolBar)),
      edit_(new TFSSpinEdit(toolBar)),
      checkBox_(new TWTCheckBox(toolBar)) {
  spacer_->setFixedWidth(6);
  edit_->SetValueType(vtFloat);
  edit_->resize(70, 19);
  edit_->SetEmptyCaption(hint);
  edit_->setToolTip(hint);
  edit_->OnChange = [this](QObject *sender) { ControlChanged(sender); };
  checkBox_->SetAutoWidth(false);
  checkBox_->resize(18, checkBox_->sizeHint().height());
  checkBox_->setToolTip(QString::fromUtf8(kSwitchHint));
  checkBox_->setFocusPolicy(Qt::ClickFocus);
  SetSwitchControl(checkBox_, [this](QObject *sender) { ControlChanged(sender); });
  RelayDrops(edit_);
  RelayDrops(checkBox_);
  PlaceFilterControl(toolBar, spacer_);
  PlaceFilterControl(toolBar, edit_);
  PlaceFilterControl(toolBar, checkBox_);
}

TSpinFilter::~TSpinFilter() {
  // The base class lets go of the box before it is deleted. The pointers are null if the tool bar
  // has already deleted its children, and deleting null does nothing.
  SetSwitchControl(nullptr, nullptr);
  delete spacer_.data();
  delete edit_.data();
  delete checkBox_.data();
}

double TSpinFilter::GetValue() const {
  return edit_ ? edit_->GetValue() : 0;
}

void TSpinFilter::SetValue(double value) {
  if (edit_) edit_->SetValue(value);
}

bool TSpinFilter::IsActive() const {
  // GetValue is not enough here, because a blank edit must not act as a bound of 0.
  return IsSwitchedOn() && edit_ && !edit_->text().trimmed().isEmpty();
}

void TSpinFilter::DoChange() {
  TBaseFilter::DoChange();
  // A negative bound gets the error frame only while the filter is active; switching it off
  // restores the normal one.
  if (edit_) edit_->SetErrorBorder(IsActive() && GetValue() < 0 ? kFrameError : kFrameNormal);
}

void TSpinFilter::LoadStateValue(const QString &key, const QString &value) {
  if (key != QLatin1String("Value")) {
    TBaseFilter::LoadStateValue(key, value);
    return;
  }
  if (!edit_) return;
  // A value the edit would not hold leaves it empty rather than with a wrong number.
  edit_->setText(IsNumberText(value.trimmed()) ? value.trimmed() : QString());
}

void TSpinFilter::SaveState(QString &text) const {
  TBaseFilter::SaveState(text);
  // Saving the text keeps a blank edit blank after loading, and "1,5" is written as "Value:1,5;".
  text += QStringLiteral("Value:") + (edit_ ? edit_->text().trimmed() : QString()) +
          QLatin1Char(';');
}

void TSpinFilter::GetDescription(QString &text) const {
  text = QStringLiteral("TSpinFilter");
}

bool TSpinFilter::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress && watched == edit_ && checkBox_) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Enter toggles, so a second press switches the filter off again.
      GuardBoundary("TSpinFilter.EditKeyPress", [this] { checkBox_->toggle(); });
      return true;
    }
    const QString typed = key->text();
    const bool edits = key->key() == Qt::Key_Backspace ||
                       (typed.size() == 1 && (typed[0].isDigit() || typed[0] == QLatin1Char(',') ||
                                              typed[0] == QLatin1Char('.')));
    // The press is not used up: it goes on to the base class after the box is unchecked.
    if (edits) GuardBoundary("TSpinFilter.EditKeyPress", [this] { checkBox_->setChecked(false); });
  }
  return TBaseFilter::eventFilter(watched, event);
}
