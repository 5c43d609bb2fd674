/*
 * Enables and disables other controls to follow a check box, and fits the box's width to its
 * caption. Changes to the box call UpdateLinkedControls directly; changes to the links travel from
 * link to collection to OnChange, which the box points at the same method. That method applies
 * LinkState to each linked control. BeginUpdate and EndUpdate hold notifications back, so a batch
 * of edits ends in one pass.
 */
#include "controls/UnitWTCheckBox.h"

#include <QKeyEvent>
#include <QStyle>

#include "controls/UnitFlatStyle.h"
#include "controls/UnitWTButtonLayout.h"
#include "core/UnitErrorGuard.h"
#include "core/base/Exception.h"

// Inversion comes before combining, and with both link options set both conditions must hold.
// Options 5 (link checked, invert checked) with a checked box give false, so the control is
// disabled. With neither link option the result is false whatever the box's state.
bool LinkState(TWTLinkedControlsOptions Options, bool Checked, bool Enabled) {
  const bool c = (Options & wtloInvertChecked) ? !Checked : Checked;
  const bool e = (Options & wtloInvertEnabled) ? !Enabled : Enabled;
  const bool linkC = Options & wtloLinkChecked, linkE = Options & wtloLinkEnabled;
  if (linkC && linkE) return c && e;
  if (linkC) return c;
  if (linkE) return e;
  return false;
}

// --- TWTLinkedControl ---

TWTLinkedControl::TWTLinkedControl(TWTLinkedControls *Collection) : collection_(Collection) {}

TWTLinkedControl::~TWTLinkedControl() {
  // Disconnected first, so a control destroyed later cannot call into a link that is gone. The
  // collection must still be alive here, as its RestoreEnabled is read.
  QObject::disconnect(destroyed_);
  if (control_ && collection_->RestoreEnabled()) {
    // Restoring is a courtesy while the box goes; it must not stop the destruction.
    GuardBoundary("TWTLinkedControl.~TWTLinkedControl",
                  [this] { control_->setEnabled(savedEnabled_); });
  }
}

void TWTLinkedControl::RestoreControl() {
  if (control_ && collection_->RestoreEnabled()) control_->setEnabled(savedEnabled_);
}

void TWTLinkedControl::SetControl(QWidget *Value) {
  if (Value == control_) return;
  TWTCheckBox *box = collection_->Box();
  if (Value != nullptr && Value == box)
    throw Exception(QStringLiteral("Cannot link to owner control"));
  // The old control is let go and given back its state before the new one is taken; savedEnabled_
  // still belongs to the old one until then.
  QObject::disconnect(destroyed_);
  RestoreControl();
  control_ = (box && box->Destroying()) ? nullptr : Value;
  if (control_) {
    // Reads whether the control itself was disabled. isEnabled() would also be false under a
    // disabled parent, and restoring that would leave the control disabled for good.
    savedEnabled_ = !control_->testAttribute(Qt::WA_ForceDisabled);
    destroyed_ = QObject::connect(control_, &QObject::destroyed, [this](QObject *gone) {
      collection_->ControlRemoved(static_cast<QWidget *>(gone));
    });
  }
  Changed();
}

void TWTLinkedControl::SetOptions(TWTLinkedControlsOptions Value) {
  if (options_ == Value) return;
  options_ = Value;
  Changed();
}

QString TWTLinkedControl::GetDisplayName() const {
  if (control_ && !control_->objectName().isEmpty()) return control_->objectName();
  return QStringLiteral("TWTLinkedControl");
}

void TWTLinkedControl::Assign(const TWTLinkedControl &Source) {
  if (&Source == this) return;
  SetControl(Source.Control());
  SetOptions(Source.Options());
  Changed();
}

void TWTLinkedControl::Changed() {
  collection_->Update();
}

// --- TWTLinkedControls ---

TWTLinkedControls::TWTLinkedControls(TWTCheckBox *Box) : box_(Box) {}

TWTLinkedControls::~TWTLinkedControls() {
  // Each link's destructor reads this collection, so the links go while its other members still
  // exist.
  items_.clear();
}

TWTLinkedControl *TWTLinkedControls::Add() {
  items_.push_back(std::make_unique<TWTLinkedControl>(this));
  Update();
  // The collection keeps ownership; the pointer is good until Delete, Clear or Assign removes the
  // link.
  return items_.back().get();
}

void TWTLinkedControls::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return;
  // Erasing destroys the link, which gives its control the saved state back before the remaining
  // links are applied.
  items_.erase(items_.begin() + Index);
  Update();
}

void TWTLinkedControls::Clear() {
  items_.clear();
  Update();
}

void TWTLinkedControls::Assign(const TWTLinkedControls &Source) {
  if (&Source == this) return;
  BeginUpdate();
  const TScopeExit endUpdate([this] { EndUpdate(); });
  // The old links go under the old restoreEnabled_, which is replaced only at the end. The scope
  // guard sends the single notification even if copying throws.
  items_.clear();
  for (const auto &item : Source.items_) {
    auto copy = std::make_unique<TWTLinkedControl>(this);
    items_.push_back(std::move(copy));
    items_.back()->Assign(*item);
  }
  restoreEnabled_ = Source.restoreEnabled_;
}

void TWTLinkedControls::EndUpdate() {
  // Only the outermost call notifies: after two BeginUpdate calls the first EndUpdate leaves 1 and
  // stays silent, the second reaches 0. A surplus call is reset to 0, so the count never stays
  // negative.
  if (--updateCount_ <= 0) {
    updateCount_ = 0;
    Update();
  }
}

void TWTLinkedControls::ControlRemoved(QWidget *Control) {
  if (box_ && box_->Destroying()) return;
  BeginUpdate();
  for (const auto &item : items_)
    if (item->Control() == Control || item->Control() == nullptr) item->SetControl(nullptr);
  EndUpdate();
}

void TWTLinkedControls::Update() {
  if (updateCount_ > 0) return;
  if (OnChange) OnChange();
}

// --- TWTCheckBox ---

TWTCheckBox::TWTCheckBox(QWidget *Parent)
    : QCheckBox(Parent), linkedControls_(std::make_unique<TWTLinkedControls>(this)) {
  linkedControls_->OnChange = [this] { UpdateLinkedControls(); };
}

TWTCheckBox::~TWTCheckBox() {
  // Detached first, so that removing the links cannot call back into a box being destroyed.
  linkedControls_->OnChange = nullptr;
  linkedControls_.reset();
  destroying_ = true;
}

void TWTCheckBox::UpdateLinkedControls() {
  if (!linkedControls_) return;
  for (int i = 0; i < linkedControls_->Count(); ++i) {
    TWTLinkedControl *link = linkedControls_->Items(i);
    if (link->Control())
      link->Control()->setEnabled(LinkState(link->Options(), isChecked(), isEnabled()));
  }
}

// A click comes this way, where Qt may skip checkStateSet; setChecked from code comes through
// checkStateSet. Both are needed, and both call the base first so that isChecked() is current.
void TWTCheckBox::nextCheckState() {
  QCheckBox::nextCheckState();
  UpdateLinkedControls();
}

void TWTCheckBox::checkStateSet() {
  QCheckBox::checkStateSet();
  UpdateLinkedControls();
}

int TWTCheckBox::PreferredWidth() const {
  const int check = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
  QRect r;
  QSize size;
  GetTextExtent(text(), font(), r, size);
  // A caption 80 wide with a 13-wide indicator and no extra width gives 80 + 13 + 8 + 1 = 102;
  // without a caption it is 13 + 1 = 14.
  const int right = (text().isEmpty() ? check : size.width() + check + 8) + extraWidth_;
  return right + 1;
}

void TWTCheckBox::AdjustWidth() {
  // Without a parent the box is a window of its own and keeps its size.
  if (autoWidth_ && parentWidget()) resize(PreferredWidth(), height());
}

void TWTCheckBox::SetAutoWidth(bool Value) {
  if (autoWidth_ == Value) return;
  autoWidth_ = Value;
  if (Value) AdjustWidth();
}

void TWTCheckBox::SetCaption(const QString &Value) {
  // The width is fitted only here; a plain setText leaves it alone.
  setText(Value);
  AdjustWidth();
  update();
}

void TWTCheckBox::changeEvent(QEvent *Event) {
  QCheckBox::changeEvent(Event);
  if (Event->type() == QEvent::FontChange) AdjustWidth();
  // A disabled box disables what it links, an enabled one gives the links their states back.
  if (Event->type() == QEvent::EnabledChange) UpdateLinkedControls();
}

void TWTCheckBox::showEvent(QShowEvent *Event) {
  QCheckBox::showEvent(Event);
  // Brings the linked controls into line in case their states were changed before the box
  // appeared.
  UpdateLinkedControls();
}

void TWTCheckBox::keyPressEvent(QKeyEvent *Event) {
  ShowKeyboardCues(this, Event->key());
  QCheckBox::keyPressEvent(Event);
}
