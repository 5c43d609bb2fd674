/*
 * Keeps the filter's value as the text of a line edit, where the default text stands for no value.
 * SetValue and LoadState both hand the value to LoadStateValue, and GetValueText is the one
 * reading that activity, saving and description share.
 */
#include "catalogs/UnitButtonFormFilter.h"

#include "controls/UnitWTSpeedButton.h"
#include "core/UnitErrorGuard.h"

#include <QLineEdit>

TButtonFormFilter::TButtonFormFilter(const QString &filterName) : TBaseFilter(filterName) {}

// The QPointers turn null when a widget is destroyed elsewhere, and deleting null does nothing, so
// a control already freed with its parent is not freed twice.
TButtonFormFilter::~TButtonFormFilter() {
  SetSwitchControl(nullptr, nullptr);
  delete button_.data();
  delete valueControl_.data();
  delete form_.data();
}

void TButtonFormFilter::SetControls(QLineEdit *valueControl, TWTSpeedButton *button) {
  valueControl_ = valueControl;
  button_ = button;
  if (valueControl && valueControl->text().isEmpty()) valueControl->setText(defaultText_);
}

QString TButtonFormFilter::GetValueText() const {
  return GuardedValue<QString>("TButtonFormFilter.GetValueText", QString(), [this] {
    const QString text = valueControl_ ? valueControl_->text() : QString();
    return text == defaultText_ ? QString() : text;
  });
}

// The update merges the value change and the switch change into at most one report.
void TButtonFormFilter::SetValue(const QString &text) {
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  LoadStateValue(QStringLiteral("Value"), text);
  SetSwitchedOn(!GetValueText().isEmpty());
  if (button_) button_->SetDown(false);
}

// Forgotten at once but deleted later, because the form may still be running its own closing code.
void TButtonFormFilter::FormClose(QWidget *form) {
  if (form && form == form_) form_ = nullptr;
  if (form) form->deleteLater();
}

bool TButtonFormFilter::IsActive() const {
  return IsSwitchedOn() && !GetValueText().isEmpty();
}

void TButtonFormFilter::Clear() {
  if (valueControl_) valueControl_->setText(defaultText_);
  TBaseFilter::Clear();
}

// An empty value, or one equal to the default text, is stored without calling ControlChanged.
void TButtonFormFilter::LoadStateValue(const QString &key, const QString &value) {
  if (key != QLatin1String("Value")) {
    TBaseFilter::LoadStateValue(key, value);
    return;
  }
  if (!valueControl_) return;
  valueControl_->setText(value);
  if (!GetValueText().isEmpty()) ControlChanged(valueControl_);
  // Done last, so the default text appears only after the value has been judged. A saved "Value:;"
  // therefore comes back as the default.
  if (valueControl_->text().isEmpty()) valueControl_->setText(defaultText_);
}

void TButtonFormFilter::SaveState(QString &text) const {
  TBaseFilter::SaveState(text);
  text += QStringLiteral("Value:") + GetValueText() + QLatin1Char(';');
}

void TButtonFormFilter::GetDescription(QString &text) const {
  text = QStringLiteral("За период: ") + GetValueText();
}
