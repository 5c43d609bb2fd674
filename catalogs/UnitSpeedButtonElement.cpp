/*
 * Ties a button's down state to the selection of a view. Click pushes the button's element, or the
 * one selected before it, into the view, and UpdateDown reads the selection back.
 */
#include "catalogs/UnitSpeedButtonElement.h"

#include "catalogs/UnitBaseCatView.h"

#include <QCheckBox>

TSpeedButtonElement::TSpeedButtonElement(QWidget *parent, TBaseCatView *view)
    : TWTSpeedButton(parent), view_(view) {
  if (view) view->AddElementButton(this);
}

TSpeedButtonElement::~TSpeedButtonElement() {
  // The guarded pointer is null when the view was destroyed first.
  if (view_) view_->RemoveElementButton(this);
}

TBaseCatView *TSpeedButtonElement::GetView() const {
  return view_.data();
}

void TSpeedButtonElement::Click() {
  TBaseCatView *view = GetView();
  if (view) {
    // With A selected, pressing the button of B stores A. B itself is never stored, so a release
    // can return to A.
    if (view->SelectedElement() != element_) previousElement_ = view->SelectedElement();
    bool state = true;
    if (GroupIndex() != 0 && !Down()) {
      // With a linked box a release selects nothing here and only unchecks the box.
      if (!linkedCheckBox_) {
        view->DoSelect(this, previousElement_);
        TWTSpeedButton::Click();
        return;
      }
      state = false;
    } else {
      view->DoSelect(this, element_);
    }
    if (linkedCheckBox_ && linkedCheckBox_->isChecked() != state) {
      // Setting the state does not click; the box's owners hear of it once.
      linkedCheckBox_->setChecked(state);
      emit linkedCheckBox_->clicked(state);
    }
  }
  TWTSpeedButton::Click();
}

void TSpeedButtonElement::SetDownQuiet(bool value) {
  // SetDown never runs the click; only the state and the group change.
  SetDown(value);
}

void TSpeedButtonElement::UpdateDown() {
  bool down = false;
  // An unchecked linked box keeps the button up without asking OnGetDown.
  if (!linkedCheckBox_ || linkedCheckBox_->isChecked()) {
    TBaseCatView *view = GetView();
    down = view && view->SelectedElement() == element_;
    if (OnGetDown) OnGetDown(this, element_, down);
  }
  SetDownQuiet(down);
}
