/*
 * Ties a check box and a password edit to the saved password of the active user. LoadValue takes a
 * snapshot of both controls, IsChanged compares them with it, and SaveValue renews it once
 * CheckAccountPassword has accepted the change.
 */
#include "shell/UnitSavePwdOption.h"

#include <QCheckBox>
#include <QLineEdit>

#include "connection/UnitRegContainer.h"
#include "connection/UnitSavedLogin.h"
#include "connection/widgets/UnitLogin.h"

// The length is fixed, so the edit shows nothing of the real password's length.
const QString &TSavePWDOption::Stars() {
  static const QString stars(25, u'*');
  return stars;
}

TSavePWDOption::TSavePWDOption(TOptionContainer *container, QCheckBox *box, QLineEdit *edit,
                               TRegContainer *registration)
    : TOwnStateOption(container, QString(), box), box_(box), edit_(edit), registration_(registration) {}

void TSavePWDOption::HookControl() {
  QObject::connect(box_, &QCheckBox::toggled, box_, [this] { ControlChanged(box_); });
  QObject::connect(edit_, &QLineEdit::textChanged, edit_, [this] { ControlChanged(edit_); });
}

// With no registration, no active trader or an empty login, both controls are cleared and
// disabled.
void TSavePWDOption::LoadValue(TIniFile *) {
  TTrader *trader = registration_ != nullptr ? registration_->ActiveTrader() : nullptr;
  const bool registered = trader != nullptr && !trader->Login.isEmpty();
  loadedChecked_ = registered && HasSavedPassword(trader->Login);
  box_->setChecked(loadedChecked_);
  box_->setEnabled(registered);
  edit_->setEnabled(registered);
  loadedText_ = loadedChecked_ ? Stars() : QString();
  edit_->setText(loadedText_);
}

bool TSavePWDOption::IsChanged() const {
  return box_->isChecked() != loadedChecked_ || edit_->text() != loadedText_;
}

// Unchecking a kept password leaves the stars in the edit, and those are no password to check with
// the server.
bool TSavePWDOption::NeedsPassword() const {
  return box_->isChecked() != loadedChecked_ && edit_->text() == Stars();
}

bool TSavePWDOption::SaveValue(TIniFile *, QString &errorText) {
  if (registration_ == nullptr) return true;
  QString message;
  if (!CheckAccountPassword(*registration_, edit_->text(), box_->isChecked(), message)) {
    // The snapshot is left alone on refusal, so IsChanged still compares with the last accepted
    // state.
    box_->setChecked(false);
    errorText = message;
    return false;
  }
  loadedChecked_ = box_->isChecked();
  // Set before the edit, so IsChanged is already false when setText fires textChanged; the typed
  // password gives way to stars or to nothing.
  loadedText_ = loadedChecked_ && box_->isEnabled() ? Stars() : QString();
  edit_->setText(loadedText_);
  return true;
}
