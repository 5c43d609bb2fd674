/*
 * Keeps the state of a tool button and turns mouse events into clicks. A left press starts a drag,
 * moves switch the state between pressed and raised as the pointer crosses the edge, and a release
 * inside the button ends in Click. With a group index the release goes through SetDown first,
 * which has UpdateExclusive raise the others under the same parent. The state follows the down
 * flag, so descendants can draw from it.
 */
#include "controls/UnitSpeedButton.h"

#include <QCursor>
#include <QMouseEvent>

TSpeedButton::TSpeedButton(QWidget *Parent) : QWidget(Parent) {
  resize(23, 22);
  setMouseTracking(true);
}

void TSpeedButton::SetDown(bool Value) {
  // Group 0 means no group, and such a button cannot be put down; it acts as a plain push button.
  if (groupIndex_ == 0) Value = false;
  if (Value == down_) return;
  // The last button of a group that may not be all up stays down.
  if (down_ && !allowAllUp_) return;
  down_ = Value;
  state_ = Value ? bsExclusive : bsUp;
  update();
  if (Value) UpdateExclusive();
}

void TSpeedButton::SetGroupIndex(int Value) {
  if (groupIndex_ == Value) return;
  groupIndex_ = Value;
  UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool Value) {
  if (allowAllUp_ == Value) return;
  allowAllUp_ = Value;
  UpdateExclusive();
}

void TSpeedButton::SetFlat(bool Value) {
  if (flat_ == Value) return;
  flat_ = Value;
  update();
}

void TSpeedButton::SetTransparent(bool Value) {
  if (transparent_ == Value) return;
  transparent_ = Value;
  update();
}

void TSpeedButton::SetLayout(TButtonLayout Value) {
  if (layout_ == Value) return;
  layout_ = Value;
  update();
}

void TSpeedButton::SetMargin(int Value) {
  if (margin_ == Value || Value < -1) return;
  margin_ = Value;
  update();
}

void TSpeedButton::SetSpacing(int Value) {
  if (spacing_ == Value) return;
  spacing_ = Value;
  update();
}

void TSpeedButton::SetCaption(const QString &Value) {
  if (caption_ == Value) return;
  caption_ = Value;
  TextChanged();
  update();
}

void TSpeedButton::SetColor(TColor Value) {
  if (color_ == Value) return;
  color_ = Value;
  update();
}

// A button that goes down, or changes group, brings the others of its group up and
// shares its AllowAllUp with them.
void TSpeedButton::UpdateExclusive() {
  if (groupIndex_ == 0 || !parentWidget()) return;
  for (QObject *child : parentWidget()->children()) {
    auto *other = dynamic_cast<TSpeedButton *>(child);
    if (!other || other == this || other->groupIndex_ != groupIndex_) continue;
    // The fields are written directly because SetDown would refuse to raise a button whose group
    // may not be all up.
    if (down_ && other->down_) {
      other->down_ = false;
      other->state_ = bsUp;
      other->update();
    }
    other->allowAllUp_ = allowAllUp_;
  }
}

void TSpeedButton::Click() {
  if (OnClick) OnClick(this);
}

void TSpeedButton::mousePressEvent(QMouseEvent *Event) {
  QWidget::mousePressEvent(Event);
  if (Event->button() != Qt::LeftButton || !isEnabled()) return;
  if (!down_) {
    state_ = bsDown;
    update();
  }
  dragging_ = true;
}

void TSpeedButton::mouseMoveEvent(QMouseEvent *Event) {
  QWidget::mouseMoveEvent(Event);
  if (!dragging_) return;
  // A button that is down looks the same inside and outside; a raised one looks pressed just while
  // the pointer is over it.
  TButtonState next = down_ ? bsExclusive : bsUp;
  if (Inside(Event->position().toPoint())) next = down_ ? bsExclusive : bsDown;
  if (next != state_) {
    state_ = next;
    update();
  }
}

void TSpeedButton::mouseReleaseEvent(QMouseEvent *Event) {
  QWidget::mouseReleaseEvent(Event);
  if (!dragging_ || Event->button() != Qt::LeftButton) return;
  dragging_ = false;
  const bool doClick = Inside(Event->position().toPoint());
  if (groupIndex_ == 0) {
    state_ = bsUp;
  } else if (doClick) {
    // In a group that may not be all up, SetDown ignores a click on the button that is down, yet
    // Click still follows.
    SetDown(!down_);
  } else if (down_) {
    state_ = bsExclusive;
  }
  update();
  // Runs after the state is settled, so OnClick reads the new Down.
  if (doClick) Click();
  // The click may have moved or hidden the button.
  mouseInControl_ = isEnabled() && isVisible() && Inside(mapFromGlobal(QCursor::pos()));
}

void TSpeedButton::MouseEnter() {
  if (!mouseInControl_ && isEnabled()) {
    mouseInControl_ = true;
    if (flat_) update();
  }
}

void TSpeedButton::MouseLeave() {
  // During a drag the flag is kept; the release works it out again from the cursor.
  if (mouseInControl_ && !dragging_) {
    mouseInControl_ = false;
    if (flat_) update();
  }
}

void TSpeedButton::enterEvent(QEnterEvent *Event) {
  QWidget::enterEvent(Event);
  MouseEnter();
}

void TSpeedButton::leaveEvent(QEvent *Event) {
  QWidget::leaveEvent(Event);
  MouseLeave();
}

void TSpeedButton::changeEvent(QEvent *Event) {
  QWidget::changeEvent(Event);
  if (Event->type() == QEvent::FontChange) {
    FontChanged();
  } else if (Event->type() == QEvent::EnabledChange) {
    if (!isEnabled()) mouseInControl_ = false;
    update();
  }
}
