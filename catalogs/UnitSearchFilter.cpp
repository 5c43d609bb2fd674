/*
 * Keeps a search text and an on/off state in step with a borrowed edit and check box, which may be
 * attached, replaced or detached at any time. User changes arrive through EditChanged, while saved
 * state, SetText and dropped text go through LoadStateValue. Both wrap their work in an update
 * pair and end in ControlChanged. Typing switches the filter off, whereas loading a text keeps the
 * state it had.
 */
#include "catalogs/UnitSearchFilter.h"

#include "controls/UnitFlatStyle.h"
#include "controls/UnitWTCheckBox.h"
#include "core/UnitErrorGuard.h"

#include <QKeyEvent>
#include <QLabel>

TSearchFilter::TSearchFilter(const QString &filterName) : TBaseFilter(filterName) {}

TSearchFilter::~TSearchFilter() {
  // Both setters are called with null to undo the connection and the relays on controls that may
  // outlive the filter.
  SetEdit(nullptr);
  SetCheckBox(nullptr);
}

void TSearchFilter::SetEdit(TFSEdit *edit) {
  if (edit_) {
    QObject::disconnect(editConnection_);
    StopRelaying(edit_);
  }
  edit_ = edit;
  if (!edit) return;
  edit->SetEmptyCaption(QStringLiteral("Искать"));
  {
    // The filter's own handler is connected only further down, so filling in the kept text cannot
    // switch the filter off. The blocker hides the change from the edit's other listeners.
    const QSignalBlocker quiet(edit);
    edit->setText(text_);
  }
  edit->SetSelectAllOnClick(true);
  editConnection_ =
      QObject::connect(edit, &QLineEdit::textChanged, this, [this, edit] { EditChanged(edit); });
  RelayDrops(edit);  // also watches its keys
}

void TSearchFilter::SetCheckBox(QCheckBox *checkBox) {
  if (checkBox_) StopRelaying(checkBox_);
  checkBox_ = checkBox;
  // Runs for null as well, so the base class is told when the box is detached.
  SetSwitchControl(checkBox, [this](QObject *sender) { EditChanged(sender); });
  if (!checkBox) return;
  checkBox->setFocusPolicy(Qt::ClickFocus);
  checkBox->setToolTip(QString::fromUtf8(kSwitchHint));
  RelayDrops(checkBox);
}

void TSearchFilter::SetText(const QString &text) {
  LoadStateValue(QStringLiteral("Text"), text);
}

QString TSearchFilter::GetActiveText() const {
  return IsActive() ? text_.toUpper() : QString();
}

void TSearchFilter::EditChanged(QObject *sender) {
  // A tree that cannot take the focus is logged; the change still goes on.
  if (sender && sender == checkBox_ && !Updating() && Tree)
    GuardBoundary("TSearchFilter.OnEditChange-", [this] { Tree->setFocus(); });
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  // The text is taken from the edit whichever control sent the change, but only a change of the
  // edit itself switches the filter off.
  if (edit_) {
    text_ = edit_->text();
    if (sender == edit_) SetSwitchedOn(false);
  }
  ControlChanged(sender);
}

bool TSearchFilter::IsActive() const {
  // Switched on with an empty text still counts as inactive, so it filters nothing.
  return IsSwitchedOn() && !text_.isEmpty();
}

void TSearchFilter::LoadStateValue(const QString &key, const QString &value) {
  if (key != QLatin1String("Text")) {
    TBaseFilter::LoadStateValue(key, value);
    return;
  }
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  // Setting a different text in the edit runs EditChanged, which switches the filter off. With
  // "abc" on and "def" loaded, the state goes on, off, then on again through the saved value.
  const bool wasOn = IsSwitchedOn();
  text_ = value;
  if (edit_) edit_->setText(value);  // its change handler switches the filter off
  SetSwitchedOn(wasOn);
  ControlChanged(this);
}

void TSearchFilter::SaveState(QString &text) const {
  TBaseFilter::SaveState(text);
  text += QStringLiteral("Text:") + text_ + QLatin1Char(';');
}

void TSearchFilter::GetDescription(QString &text) const {
  text = QStringLiteral("Поиск строки \"%1\"").arg(text_);
}

void TSearchFilter::DoDragOver(QWidget *sender, const TFilterDrag &drag, bool &accept) {
  if (!UsesOwnDragHandling()) {
    TBaseFilter::DoDragOver(sender, drag, accept);
    return;
  }
  accept = drag.Source != sender && !GetDragSourceText(drag).isEmpty();
}

void TSearchFilter::DoDragDrop(QWidget *sender, const TFilterDrag &drag) {
  if (!UsesOwnDragHandling()) {
    TBaseFilter::DoDragDrop(sender, drag);
    return;
  }
  // DoDragOver refuses the same case: a control does not take its own text.
  if (drag.Source == sender) return;
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  const QString text = StripEllipsis(GetDragSourceText(drag));
  SetText(text);
  // SetText keeps the former state, so the drop sets it here: a text starts the search, an empty
  // one stops it.
  SetSwitchedOn(!text.isEmpty());
}

bool TSearchFilter::eventFilter(QObject *watched, QEvent *event) {
  // Enter in the edit starts the search typed there.
  if (event->type() == QEvent::KeyPress && watched == edit_) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      GuardBoundary("TSearchFilter.EditKeyPress", [this] { SetSwitchedOn(true); });
      // The key is used up here and does not reach the edit.
      return true;
    }
  }
  return TBaseFilter::eventFilter(watched, event);
}

// The new controls are children of the parent, which deletes them; the filter only keeps guarded
// pointers.
void PlaceSearchControls(TSearchFilter *filter, QWidget *parent, int spacerWidth) {
  if (!filter || !parent) return;
  QLabel *spacer = nullptr;
  if (spacerWidth > 0) {
    spacer = new QLabel(parent);
    spacer->setFixedWidth(spacerWidth);
  }
  auto *checkBox = new TWTCheckBox(parent);
  checkBox->SetAutoWidth(false);
  checkBox->resize(18, checkBox->sizeHint().height());
  auto *edit = new TFSEdit(parent);
  filter->SetEdit(edit);
  filter->SetCheckBox(checkBox);
  if (parent->layout()) {
    // A tool bar arranges them in creation order.
    PlaceFilterControl(parent, edit);
    PlaceFilterControl(parent, checkBox);
    if (spacer) PlaceFilterControl(parent, spacer);
    return;
  }
  // Without a layout the controls are placed in the reverse order of the branch above.
  if (spacer) PlaceFilterControl(parent, spacer);
  PlaceFilterControl(parent, checkBox);
  PlaceFilterControl(parent, edit);
}

std::unique_ptr<TSearchFilter> CreateSearchFilter(const QString &name, QWidget *parent) {
  auto filter = std::make_unique<TSearchFilter>(name);
  // With a null parent the filter is returned without controls and still holds a text.
  PlaceSearchControls(filter.get(), parent, 5);
  return filter;
}
