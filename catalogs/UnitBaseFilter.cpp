/*
 * Converts filter state to and from text and funnels control changes into OnChange. A change
 * enters at ControlChanged, which counts it while an update is open and otherwise calls DoChange
 * when NeedsApply agrees. DoChange reports through OnChange, which AddFilter points at the list's
 * FilterChanged, where a second counter of the same kind merges the reports of several filters.
 * BeginUpdate and EndUpdate must be paired at both levels, or changes stay counted and unreported.
 * Drags and mouse moves take a separate path, from eventFilter to the DoDragOver, DoDragDrop and
 * ControlMouseMove hooks.
 */
#include "catalogs/UnitBaseFilter.h"

#include "controls/UnitSpeedButton.h"
#include "core/UnitErrorGuard.h"
#include "core/base/Exception.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

QString BoolToStateText(bool value) {
  return value ? QStringLiteral("-1") : QStringLiteral("0");
}

// The number test comes first, so "-1", "2" and "0.5" give true and "0" or "0.0" gives false.
// Surrounding blanks are ignored. Empty text is neither a number nor a word and throws.
bool StateTextToBool(const QString &text) {
  const QString trimmed = text.trimmed();
  bool isNumber = false;
  const double number = trimmed.toDouble(&isNumber);
  if (isNumber) return number != 0;
  if (trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (trimmed.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  throw Exception(QStringLiteral("'%1' is not a valid boolean value").arg(text));
}

// Stricter than the boolean reader: "12.5", empty text and a number outside the int range all
// throw.
int StateTextToInt(const QString &text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok) throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
  return value;
}

// A child at x 10 with width 20 covers pixels 10 to 29 and yields 31, which leaves one free pixel
// before the next control.
int GetControlsRight(const QWidget *parent) {
  int right = 0;
  if (!parent) return right;
  for (const QWidget *child : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (!child->isHidden() && !child->isWindow())
      right = std::max(right, child->x() + child->width() + 1);
  return right;
}

void PlaceFilterControl(QWidget *parent, QWidget *control) {
  if (!parent || !control) return;
  if (QLayout *layout = parent->layout()) {
    // A control sized in code (no size hint of its own) would get no room from the
    // layout's row at all: the width it was made with is its least.
    if (!control->sizeHint().isValid()) control->setMinimumWidth(control->width());
    layout->addWidget(control);
  } else {
    // Measured before the show below, so a control just created on this parent is still hidden and
    // does not count itself.
    control->move(GetControlsRight(parent), control->y());
  }
  // Showing it explicitly also clears the hidden state that GetControlsRight tests, so the next
  // control lands after this one and not on top of it.
  control->show();
}

// "Open...  " becomes "Open", while "..." alone stays as it is. Blanks in front of the dots are
// kept, because trimming happens only before the dots go.
QString StripEllipsis(const QString &text) {
  QString result = text;
  while (!result.isEmpty() && result.back().isSpace()) result.chop(1);
  if (result.size() > 3 && result.endsWith(QLatin1String("..."))) result.chop(3);
  return result;
}

// The source widget is preferred over the carried data. A null source, or a widget of another
// kind, falls through to the plain text.
QString GetDragSourceText(const TFilterDrag &drag) {
  return GuardedValue<QString>("GetDragSourceText", QString(), [&] {
    if (auto *edit = qobject_cast<QLineEdit *>(drag.Source)) return edit->text();
    if (auto *view = qobject_cast<QAbstractItemView *>(drag.Source))
      return view->currentIndex().data(Qt::DisplayRole).toString();
    return drag.Data && drag.Data->hasText() ? drag.Data->text() : QString();
  });
}

// ---- TBaseFilter ----

TBaseFilter::TBaseFilter(const QString &filterName) : filterName_(filterName) {}

// A speed button's OnClick captures this filter and is no Qt connection, so it would survive the
// filter if it were not cleared here.
TBaseFilter::~TBaseFilter() {
  SetSwitchControl(nullptr, nullptr);
}

void TBaseFilter::BeginUpdate() {
  ++updateCount_;
}

// With two nested BeginUpdate calls and three changes, the first EndUpdate lowers the count from 2
// to 1 and returns; the second reaches 0 and reports once. A surplus call is clamped back to 0.
void TBaseFilter::EndUpdate() {
  --updateCount_;
  if (updateCount_ > 0) return;
  updateCount_ = 0;
  const bool changed = changeCount_ > 0;
  // Reset before DoChange, so a handler that opens an update of its own starts from a clean count.
  changeCount_ = 0;
  if (changed && NeedsApply()) DoChange();
}

// Forgets the changes counted so far. When nested, the outer update can still report changes that
// arrive after this call. Without a DoChange, wasActive_ keeps its old value too.
void TBaseFilter::EndUpdateNoApply() {
  changeCount_ = 0;
  EndUpdate();
}

void TBaseFilter::ControlChanged(QObject *) {
  if (Updating()) {
    ++changeCount_;
    return;
  }
  if (NeedsApply()) DoChange();
}

// No switch, or one already destroyed, reads as off.
bool TBaseFilter::IsSwitchedOn() const {
  if (auto *box = qobject_cast<const QAbstractButton *>(switchControl_.data()))
    return box->isChecked();
  if (auto *button = dynamic_cast<const TSpeedButton *>(switchControl_.data()))
    return button->Down();
  return false;
}

// The comparison keeps the handler from running when nothing changes. Without a switch the state
// reads as off, so asking for true has no effect.
void TBaseFilter::SetSwitchedOn(bool value) {
  if (IsSwitchedOn() == value) return;
  if (auto *box = qobject_cast<QAbstractButton *>(switchControl_.data())) {
    box->setChecked(value);  // its toggled signal runs the wired handler
  } else if (auto *button = dynamic_cast<TSpeedButton *>(switchControl_.data())) {
    button->SetDown(value);
    // Called by hand to match the check box branch, where the signal does it.
    if (button->OnClick) button->OnClick(button);
  }
}

// The old control is released first, while switchControl_ still points to it. With a control but
// no handler, the control still supplies the on/off state and nothing is wired to it.
void TBaseFilter::SetSwitchControl(QWidget *control, std::function<void(QObject *)> onClick) {
  if (switchConnection_) QObject::disconnect(switchConnection_);
  if (auto *old = dynamic_cast<TSpeedButton *>(switchControl_.data())) old->OnClick = nullptr;
  switchControl_ = control;
  switchClick_ = std::move(onClick);
  if (!control || !switchClick_) return;
  if (auto *box = qobject_cast<QAbstractButton *>(control)) {
    switchConnection_ =
        QObject::connect(box, &QAbstractButton::toggled, this, [this, box] { switchClick_(box); });
  } else if (auto *button = dynamic_cast<TSpeedButton *>(control)) {
    button->OnClick = [this](QObject *sender) { switchClick_(sender); };
  }
}

void TBaseFilter::ControlMouseMove(QObject *sender, Qt::KeyboardModifiers shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(sender, shift, x, y);
}

void TBaseFilter::RelayDrops(QWidget *control) {
  if (!control) return;
  control->setAcceptDrops(true);
  control->installEventFilter(this);
}

void TBaseFilter::StopRelaying(QWidget *control) {
  if (control) control->removeEventFilter(this);
}

// Returning true keeps drags and drops from the control's own handling; mouse moves return false
// and still reach it. DragEnter can share the DragMove branch because Qt derives its event class
// from QDragMoveEvent.
bool TBaseFilter::eventFilter(QObject *watched, QEvent *event) {
  auto *control = qobject_cast<QWidget *>(watched);
  if (!control) return false;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto *drag = static_cast<QDragMoveEvent *>(event);
      bool accept = false;
      GuardBoundary("TBaseFilter.DragOver", [&] {
        DoDragOver(control, {drag->source(), drag->mimeData(), drag->position().toPoint()}, accept);
      });
      if (accept)
        drag->acceptProposedAction();
      else
        drag->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto *drop = static_cast<QDropEvent *>(event);
      GuardBoundary("TBaseFilter.DragDrop", [&] {
        DoDragDrop(control, {drop->source(), drop->mimeData(), drop->position().toPoint()});
      });
      drop->acceptProposedAction();
      return true;
    }
    case QEvent::MouseMove: {
      auto *move = static_cast<QMouseEvent *>(event);
      GuardBoundary("TBaseFilter.MouseMove", [&] {
        const QPoint at = move->position().toPoint();
        ControlMouseMove(control, move->modifiers(), at.x(), at.y());
      });
      return false;
    }
    default:
      return false;
  }
}

// The handler receives the filter as sender, not the control under the drag. With no handler the
// drag is refused.
void TBaseFilter::DoDragOver(QWidget *, const TFilterDrag &drag, bool &accept) {
  accept = false;
  if (OnDragOver) OnDragOver(this, drag, accept);
}

void TBaseFilter::DoDragDrop(QWidget *, const TFilterDrag &drag) {
  if (OnDragDrop) OnDragDrop(this, drag);
}

// The handler runs before wasActive_ is updated, so WasActive still tells it the state at the
// previous report.
void TBaseFilter::DoChange() {
  if (OnChange) OnChange(this);
  wasActive_ = IsActive();
}

// An active filter reports every change, an inactive one only the step from active to inactive.
// Editing a value while the switch is off compares false with false and stays silent; switching
// off compares false with true and reports once.
bool TBaseFilter::NeedsApply() const {
  const bool active = IsActive();
  return active || active != wasActive_;
}

// Unknown keys are skipped silently, so an override can handle its own keys and pass the rest
// here.
void TBaseFilter::LoadStateValue(const QString &key, const QString &value) {
  if (key == QLatin1String("Allow")) SetSwitchedOn(StateTextToBool(value));
}

// "Period=Allow:-1;Value:May;" loses its name and is passed on as Allow with "-1", then Value with
// "May". Only the first colon of a piece splits it, so a value may contain colons, but a semicolon
// ends it.
void TBaseFilter::LoadState(const QString &text) {
  BeginUpdate();
  // Ends the update even when a value throws, so the filter is not left counting.
  TScopeExit end([this] { EndUpdate(); });
  QString rest = text;
  // The caller chose the filter: the name before "=" is not compared.
  if (const int equals = rest.indexOf(QLatin1Char('=')); equals >= 0) rest = rest.mid(equals + 1);
  while (!rest.isEmpty()) {
    QString piece;
    if (const int semicolon = rest.indexOf(QLatin1Char(';')); semicolon >= 0) {
      piece = rest.left(semicolon);
      rest = rest.mid(semicolon + 1);
    } else {
      piece = rest;
      rest.clear();
    }
    if (piece.isEmpty()) continue;
    const int colon = piece.indexOf(QLatin1Char(':'));
    if (colon < 0)
      LoadStateValue(piece, QString());
    else
      LoadStateValue(piece.left(colon), piece.mid(colon + 1));
  }
}

// Replaces the text instead of appending, so an override calls this first and adds its own pieces
// after the closing semicolon.
void TBaseFilter::SaveState(QString &text) const {
  text =
      filterName_ + QStringLiteral("=Allow:") + BoolToStateText(IsSwitchedOn()) + QLatin1Char(';');
}

// ---- TFilterList ----

TFilterList::TFilterList(QObject *owner) : QObject(owner) {}

TFilterList::~TFilterList() = default;

void TFilterList::AddFilter(std::unique_ptr<TBaseFilter> filter) {
  if (!filter) return;
  filter->list_ = this;
  filter->OnChange = [this](QObject *sender) { FilterChanged(sender); };
  filters_.push_back(std::move(filter));
}

void TFilterList::BeginUpdate() {
  ++updateCount_;
}

// There is no NeedsApply test here: each filter has made it before its report reaches the list.
void TFilterList::EndUpdate() {
  if (--updateCount_ > 0) return;
  updateCount_ = 0;
  if (changeCount_ == 0) return;
  changeCount_ = 0;
  DoChange();
}

void TFilterList::FilterChanged(QObject *) {
  if (updateCount_ > 0)
    ++changeCount_;
  else
    DoChange();
}

// If three active filters are cleared, their three reports are only counted and OnChange runs
// once. Filters that were already inactive add none.
void TFilterList::ResetAll() {
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  for (const auto &filter : filters_) filter->Clear();
}

void TFilterList::DoChange() {
  if (OnChange) OnChange(this);
}
