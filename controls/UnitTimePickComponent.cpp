/*
 * Implements a masked hours-and-minutes edit with a button that drops a list of half-hour times.
 * Times are fractions of a day: StrToTimeDef and FormatTime convert them from and to text, and
 * FindNearestTime picks the list row for the time in the edit. The button or the arrow keys call
 * DropDownTimes, which creates, fills and places the list; Enter, Escape, loss of focus or the
 * list's own callback end in CloseTimeList, which may write the chosen row back through ApplyItem.
 * Typed characters pass RefusedAt before the mask sees them, so both must agree on the character
 * positions.
 */
#include "controls/UnitTimePickComponent.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <cmath>

#include "controls/UnitPopupListbox.h"
#include "controls/UnitThemeServices.h"
#include "controls/UnitWTSpinEdit.h"
#include "core/UnitErrorGuard.h"

namespace {

// Turns a day fraction into minutes: 0.5 gives 720, which is 12:00.
constexpr double kMinutesPerDay = 24 * 60;

// QRect's right and bottom are the last pixels inside the rectangle, so the ring lies wholly
// within it and the next one starts one pixel further in.
void FrameRing(QPainter &p, const QRect &r, const QColor &c) {
  p.fillRect(r.x(), r.y(), r.width(), 1, c);
  p.fillRect(r.x(), r.bottom(), r.width(), 1, c);
  p.fillRect(r.x(), r.y(), 1, r.height(), c);
  p.fillRect(r.right(), r.y(), 1, r.height(), c);
}

// Accepts ASCII digits alone, where QChar::isDigit would also take those of other scripts.
bool IsDigit(QChar c) {
  return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
bool InRange(QChar c, char from, char to) {
  return c >= QLatin1Char(from) && c <= QLatin1Char(to);
}

}  // namespace

// Takes the first character of the locale's short format that is no letter, digit or space:
// "HH.mm" gives a dot. The mask, the parser and the formatter all use it, so they agree on the
// text.
QChar TimeSeparator() {
  const QString f = QLocale().timeFormat(QLocale::ShortFormat);
  for (QChar c : f)
    if (!c.isLetterOrNumber() && !c.isSpace()) return c;
  return QLatin1Char(':');
}

// Text must have two or three parts of one or two characters, within 23:59:59; otherwise Default
// comes back whole. "08:30" gives 30600 seconds, so 30600 / 86400, about 0.354. Missing seconds
// stay 0.
TTime StrToTimeDef(const QString &Text, TTime Default) {
  const QStringList parts = Text.trimmed().split(TimeSeparator());
  if (parts.size() < 2 || parts.size() > 3) return Default;
  int v[3] = {0, 0, 0};
  for (int i = 0; i < parts.size(); ++i) {
    bool ok = false;
    const QString part = parts[i].trimmed();
    if (part.isEmpty() || part.size() > 2) return Default;
    v[i] = part.toInt(&ok);
    if (!ok) return Default;
  }
  if (v[0] > 23 || v[1] > 59 || v[2] > 59) return Default;
  return (v[0] * 3600 + v[1] * 60 + v[2]) / 86400.0;
}

// Rounds to the nearest minute and wraps into one day: a value just under 1 rounds to 1440 minutes
// and gives 00:00, and -0.25 gives -360, then 1080, so 18:00.
QString FormatTime(TTime Value) {
  const long long minutes = std::llround(Value * kMinutesPerDay);
  const int m = static_cast<int>(((minutes % 1440) + 1440) % 1440);
  return QStringLiteral("%1%2%3")
      .arg(m / 60, 2, 10, QLatin1Char('0'))
      .arg(TimeSeparator())
      .arg(m % 60, 2, 10, QLatin1Char('0'));
}

// Entries must be in ascending order, as the search stops at the first one not before T. 08:10
// lies 600 seconds after 08:00 and 1200 before 08:30, so 08:00 wins; a tie such as 08:15 also
// takes the earlier entry. An empty list gives 0 without Exact.
int FindNearestTime(TTime T, const QStringList &Entries, bool &Exact) {
  Exact = false;
  if (Entries.isEmpty()) return 0;
  // Compare in whole seconds so that equal clock times are equal.
  auto secs = [](TTime t) { return std::llround(t * 86400.0); };
  const long long t = secs(T);
  for (int i = 0; i < Entries.size(); ++i) {
    const long long e = secs(StrToTimeDef(Entries[i], 1.0));
    if (t > e) continue;
    if (t == e) {
      Exact = true;
      return i;
    }
    if (i == 0) return 0;
    const long long prev = secs(StrToTimeDef(Entries[i - 1], 1.0));
    return std::llabs(prev - t) > std::llabs(t - e) ? i : i - 1;
  }
  const long long last = secs(StrToTimeDef(Entries.back(), 1.0));
  // Past the last entry the first one stands for midnight at the day's end: with 23:30 as the
  // last, 23:40 stays there, but 23:50 is nearer to 24:00 and gives 0.
  return std::llabs(86400 - t) > std::llabs(t - last) ? static_cast<int>(Entries.size()) - 1 : 0;
}

// --- TWTDateMaskEdit ---

TWTDateMaskEdit::TWTDateMaskEdit(QWidget *Parent) : QLineEdit(Parent) {
  // The mask puts hours at positions 0 and 1, the separator at 2 and minutes at 3 and 4; a zero in
  // it allows a digit without requiring one, and blanks show as spaces.
  setInputMask(QStringLiteral("00") + TimeSeparator() + QStringLiteral("00; "));
  setGeometry(0, 0, 121, 19);
  setFrame(false);
  setTextMargins(2, 0, 2, 0);
  UpdateHeight();
}

void TWTDateMaskEdit::UpdateHeight() {
  setMinimumHeight(fontMetrics().height() + 6);
}

void TWTDateMaskEdit::SetErrorBorder(bool Value) {
  if (errorBorder_ == Value) return;
  errorBorder_ = Value;
  update();
}

// Without a handler pasting is allowed. With one, an empty clipboard is refused unasked, and a
// handler that leaves allow alone permits the paste.
bool TWTDateMaskEdit::CanPaste() const {
  if (!OnNotifyCanPaste) return true;
  const QString text = QApplication::clipboard()->text();
  if (text.isEmpty()) return false;
  bool allow = true;
  OnNotifyCanPaste(const_cast<TWTDateMaskEdit *>(this), text, allow);
  return allow;
}

void TWTDateMaskEdit::Paste() {
  if (CanPaste()) paste();
}

void TWTDateMaskEdit::keyPressEvent(QKeyEvent *Event) {
  // Caught here because QLineEdit would paste by itself, past the question in CanPaste.
  if (Event->matches(QKeySequence::Paste)) {
    Paste();
    Event->accept();
    return;
  }
  QLineEdit::keyPressEvent(Event);
}

void TWTDateMaskEdit::changeEvent(QEvent *Event) {
  QLineEdit::changeEvent(Event);
  if (Event->type() == QEvent::EnabledChange) {
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ColorToQColor(isEnabled() ? clWindow : clBtnFace));
    setPalette(pal);
  } else if (Event->type() == QEvent::FontChange) {
    UpdateHeight();
  }
}

void TWTDateMaskEdit::paintEvent(QPaintEvent *Event) {
  QLineEdit::paintEvent(Event);
  // A themed edit gets the rings just for the error border; the classic one has them at all times,
  // the inner two in the background colour.
  if (!errorBorder_ && ThemeServices().ThemesEnabled()) return;
  QPainter p(this);
  const QRect r = rect();
  FrameRing(p, r, ColorToQColor(errorBorder_ ? clRed : kFlatFrameColor));
  const QColor fill = palette().color(QPalette::Base);
  FrameRing(p, r.adjusted(1, 1, -1, -1), fill);
  FrameRing(p, r.adjusted(2, 2, -2, -2), fill);
}

// --- TWTSpinButton ---

TWTSpinButton::TWTSpinButton(QWidget *Parent) : QWidget(Parent) {
  resize(20, 20);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
}

void TWTSpinButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRect r = rect();
  if (ThemeServices().ThemesEnabled()) {
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.rect = r;
    if (pressed_ && hot_) opt.state |= QStyle::State_Sunken;
    if (hot_) opt.state |= QStyle::State_MouseOver;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &opt, &p, this);
    opt.rect = r.adjusted(4, 4, -4, -4);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &opt, &p, this);
    return;
  }
  // A pressed button looks raised again while the pointer is off it, which shows that a release
  // there will not click.
  const bool sunken = pressed_ && hot_;
  p.fillRect(r, ColorToQColor(clBtnFace));
  const QColor light = ColorToQColor(sunken ? clBtnShadow : clBtnHighlight);
  const QColor dark = ColorToQColor(sunken ? clBtnHighlight : cl3DDkShadow);
  p.fillRect(r.x(), r.y(), r.width(), 1, light);
  p.fillRect(r.x(), r.y(), 1, r.height(), light);
  p.fillRect(r.x(), r.bottom(), r.width(), 1, dark);
  p.fillRect(r.right(), r.y(), 1, r.height(), dark);
  // When sunken, the edges swap light and dark and the arrow moves one pixel right and down.
  const int off = sunken ? 1 : 0;
  const int cx = r.center().x() + off, cy = r.center().y() + off;
  p.setPen(Qt::NoPen);
  p.setBrush(ColorToQColor(isEnabled() ? clBtnText : clGrayText));
  p.drawPolygon(QPolygon({QPoint(cx - 3, cy - 1), QPoint(cx + 4, cy - 1), QPoint(cx, cy + 3)}));
}

void TWTSpinButton::mousePressEvent(QMouseEvent *Event) {
  pressed_ = true;
  // The button takes no focus itself, so a left press hands it to the linked control, provided
  // that one is enabled and accepts Tab focus.
  if (Event->button() == Qt::LeftButton && isEnabled() && focusControl_ &&
      (focusControl_->focusPolicy() & Qt::TabFocus) && focusControl_->isEnabled() &&
      !focusControl_->hasFocus())
    focusControl_->setFocus(Qt::MouseFocusReason);
  update();
}

void TWTSpinButton::mouseReleaseEvent(QMouseEvent *Event) {
  // Worked out before pressed_ is cleared, since it depends on it.
  const bool click =
      pressed_ && Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint());
  pressed_ = false;
  update();
  if (!click || !isEnabled()) return;
  if (OnClick) OnClick(this);
  if (OnDropClick) {
    OnDropClick(this);
    // The handler may have opened a list meanwhile, so the hot state is read from the real cursor
    // position.
    hot_ = rect().contains(mapFromGlobal(QCursor::pos()));
    update();
  }
}

void TWTSpinButton::mouseMoveEvent(QMouseEvent *Event) {
  const QPoint p = Event->position().toPoint();
  const bool hot = p.x() >= 0 && p.x() <= width() && p.y() >= 0 && p.y() <= height();
  if (hot != hot_) {
    hot_ = hot;
    update();
  }
}

void TWTSpinButton::enterEvent(QEnterEvent *) {
  hot_ = true;
  update();
}

void TWTSpinButton::leaveEvent(QEvent *) {
  hot_ = false;
  update();
}

// --- TWTDateEditWithBtn ---

TWTDateEditWithBtn::TWTDateEditWithBtn(QWidget *Parent) : TWTDateMaskEdit(Parent) {
  setText(QStringLiteral("0"));
  // Builds 48 entries from 00:00 to 23:30 in the ascending order FindNearestTime needs; hour h
  // sits at 2h and its half hour at 2h + 1, so 08:30 is entry 17.
  for (int h = 0; h < 24; ++h) {
    dateStrings_ << QStringLiteral("%1%2%3")
                        .arg(h, 2, 10, QLatin1Char('0'))
                        .arg(TimeSeparator())
                        .arg(QStringLiteral("00"));
    dateStrings_ << QStringLiteral("%1%2%3")
                        .arg(h, 2, 10, QLatin1Char('0'))
                        .arg(TimeSeparator())
                        .arg(QStringLiteral("30"));
  }
  holder_ = new QWidget(this);
  holder_->setAutoFillBackground(true);
  button_ = new TWTSpinButton(holder_);
  button_->SetFocusControl(this);
  button_->OnDropClick = [this](QObject *) {
    if (!IsDroppedDown()) DropDownTimes(0);
  };
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (!destroying_ && OnChange) OnChange(this);
  });
  setMinimumHeight(std::max(minimumHeight(), fontMetrics().height() + 4 + 1));
  PlaceButton();
}

TWTDateEditWithBtn::~TWTDateEditWithBtn() {
  // Set first so that a text change during destruction no longer reaches OnChange. The list goes
  // next, while the members its closing callback uses still exist.
  destroying_ = true;
  delete list_.data();
}

void TWTDateEditWithBtn::SetAlignment(TAlignment Value) {
  if (alignment_ == Value) return;
  alignment_ = Value;
  setAlignment(EditTextAlignment(Value));
}

// An edit of 121 x 21 gives a side of 19: the holder starts at x = 100, the button is 18 x 18, and
// the right text margin of 20 keeps the text clear of it. The lower bounds of 0 cover very small
// heights.
void TWTDateEditWithBtn::PlaceButton() {
  const int side = std::max(0, height() - 2);
  holder_->setGeometry(width() - height(), 0, side, side);
  button_->setGeometry(0, 0, std::max(0, side - 1), std::max(0, side - 1));
  QPalette pal = holder_->palette();
  pal.setColor(QPalette::Window, palette().color(QPalette::Base));
  holder_->setPalette(pal);
  setTextMargins(2, 0, button_->width() + 2, 0);
}

void TWTDateEditWithBtn::resizeEvent(QResizeEvent *Event) {
  TWTDateMaskEdit::resizeEvent(Event);
  PlaceButton();
}

void TWTDateEditWithBtn::changeEvent(QEvent *Event) {
  // The base call must come first: it sets the background for the enabled state, which PlaceButton
  // then copies to the holder.
  TWTDateMaskEdit::changeEvent(Event);
  if (Event->type() == QEvent::EnabledChange) button_->setEnabled(isEnabled());
  if (Event->type() == QEvent::FontChange || Event->type() == QEvent::EnabledChange) PlaceButton();
}

TTime TWTDateEditWithBtn::GetTimeValue() const {
  QString t = EditText();
  // Blanks count as zeros, so "1 :30" reads as 10:30. Text that still is no valid time gives 0,
  // midnight.
  t.replace(QLatin1Char(' '), QLatin1Char('0'));
  return StrToTimeDef(t, 0);
}

void TWTDateEditWithBtn::SetTimeValue(TTime Value) {
  // Compares to the minute, so a difference in seconds leaves the text alone and raises no change
  // notice.
  if (FormatTime(Value) == FormatTime(GetTimeValue())) return;
  setText(FormatTime(Value));
}

void TWTDateEditWithBtn::ApplyItem(int Index, const QStringList &Items) {
  // A failing owner handler must not break the editing.
  GuardBoundary("TWTDateEditWithBtn.ApplyItem", [&] {
    // A handler replaces the default wholly and gets the index unchecked; the range test guards
    // the default alone.
    if (OnApplyItem) {
      OnApplyItem(this, Index, Items);
    } else if (Index >= 0 && Index < Items.size()) {
      SetTimeValue(StrToTimeDef(Items[Index], 0));
      setCursorPosition(0);
    }
  });
}

TPopupListbox *TWTDateEditWithBtn::List() const {
  return list_;
}

bool TWTDateEditWithBtn::IsDroppedDown() const {
  return list_ && list_->isVisible();
}

// Returns true just when it opens the list; an open one is refilled and resized. Direction 1 steps
// to the earlier entry and 2 to the later, but only from an exact match: at 08:30 Up selects
// 08:00, while at 08:40 it selects the nearest, 08:30.
bool TWTDateEditWithBtn::DropDownTimes(int Direction) {
  const QStringList items = dateStrings_;
  if (items.isEmpty()) {
    CloseTimeList(false);
    return false;
  }
  if (IsDroppedDown()) {
    list_->SetItems(items);
    list_->resize(list_->width(), dropDownRows_ * list_->ItemHeight() + 2);
    return false;
  }
  if (!list_) {
    list_ = new TPopupListbox(this);
    list_->hide();
    if (OnListCreated) OnListCreated(list_);
    list_->resize(width() - 1, list_->height());
    list_->OnListClose = [this](bool Accept) { CloseTimeList(Accept); };
  }
  const int count = static_cast<int>(items.size());
  bool exact = false;
  int n = FindNearestTime(GetTimeValue(), items, exact);
  if (exact && Direction == 1 && n > 0) --n;
  if (exact && Direction == 2 && n < count - 1) ++n;
  int rows = std::min(dropDownRows_, count);
  list_->SetItems(items);
  list_->SetItemIndex(n);
  const int ih = list_->ItemHeight();
  const QPoint b = mapToGlobal(QPoint(0, height()));
  int y = b.y() - ih * rows - 5;
  // The added term is the downward shift the list gets below when it shows its last rows. While
  // its top would still be at or above 0, a row is dropped and y moves down by one, so the bottom
  // edge stays put.
  while (rows > 1 && y + (count - 1 - n) * ih <= 0) {
    y += ih;
    --rows;
  }
  update();
  list_->move(b.x(), y);
  setFocus(Qt::OtherFocusReason);
  list_->resize(list_->width(), ih * rows + 2);
  // The list clamps its top row; the selected row then lies over the edit whatever the
  // clamp did, its bottom 4 pixels above the edit's bottom edge.
  const int top = std::clamp(n - rows / 2, 0, std::max(0, count - rows));
  list_->SetTopIndex(top);
  // With 8 rows and entry 17 selected, top is 13 and the selected row is the fifth, so the list
  // moves down by 3 rows.
  const int d = std::abs((n - top + 1) * ih - rows * ih);
  list_->move(list_->x(), list_->y() + d);
  const QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
  // bottom() is the last usable pixel row, hence the 1; without a screen the limit is set too far
  // down to matter.
  const int workBottom = scr ? scr->availableGeometry().bottom() + 1 : 1 << 20;
  // Rows are cut from the bottom, down to one at least; the top edge stays, so the selected row
  // keeps its place over the edit.
  while (rows > 1 && list_->y() + list_->height() >= workBottom) {
    --rows;
    list_->resize(list_->width(), ih * rows + 2);
  }
  list_->show();
  // Set again after the resizing and showing, so that the scroll position still matches the one
  // the shift was worked out for.
  list_->SetTopIndex(top);
  list_->update();
  return true;
}

void TWTDateEditWithBtn::CloseTimeList(bool Accept) {
  if (!IsDroppedDown()) return;
  if (QWidget *grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  // Applied while the list still exists, since index and items come from it; with no row selected
  // the time stays as it was.
  if (Accept && list_->ItemIndex() >= 0) ApplyItem(list_->ItemIndex(), list_->Items());
  list_->hide();
  if (OnCloseUp) OnCloseUp(this, Accept);
  update();
  // The call may come from the list's own callback, so deletion waits for the event loop. Clearing
  // the pointer makes the next drop-down build a new list.
  list_->deleteLater();
  list_ = nullptr;
}

bool TWTDateEditWithBtn::RefusedAt(int P, QChar Key) const {
  QString t = EditText();
  while (t.size() < 5) t += QLatin1Char(' ');
  const bool starts24 = t.startsWith(QStringLiteral("24"));
  switch (P) {
    case 0:
      // Tests the key against the digit beside it: with 5 to 9 in second place the first may be 0
      // or 1, and over "14" a 2 is refused because it would give 24.
      if (InRange(t[1], '5', '9')) return !InRange(Key, '0', '1');
      return !InRange(Key, '0', '2') || (Key == QLatin1Char('2') && t[1] == QLatin1Char('4'));
    case 1:
      if (t[0] == QLatin1Char('2')) return !InRange(Key, '0', '3');
      return !IsDigit(Key);
    case 3:
      // The tens of minutes stop at 5, and after the hour 24 no minute digit is taken at all.
      return !InRange(Key, '0', '5') || starts24;
    case 4:
      return starts24;
    default:
      return false;
  }
}

void TWTDateEditWithBtn::keyPressEvent(QKeyEvent *Event) {
  const bool open = IsDroppedDown();
  const int key = Event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) && open) {
    CloseTimeList(key != Qt::Key_Escape);
    Event->accept();
    return;
  }
  if (key == Qt::Key_Up || key == Qt::Key_Down) {
    const bool up = key == Qt::Key_Up;
    if (open) {
      const int i = list_->ItemIndex(), last = list_->count() - 1;
      // Stepping past either end gives -1, no selection, and the next step wraps round: Up from
      // row 0 goes to -1, then to the last row.
      if (up)
        list_->SetItemIndex(i < 0 ? last : i - 1);
      else
        list_->SetItemIndex(i >= last ? -1 : i + 1);
    } else {
      DropDownTimes(up ? 1 : 2);
    }
    Event->accept();
    return;
  }
  // Keys without text, such as Page Up, go to the list as a copy; the original carries on to the
  // edit.
  if (open && Event->text().isEmpty()) {
    QKeyEvent copy(Event->type(), key, Event->modifiers());
    QCoreApplication::sendEvent(list_, &copy);
  }
  const bool editing = editorEnabled_ && !isReadOnly();
  if (Event->matches(QKeySequence::Cut) || Event->matches(QKeySequence::Paste)) {
    // In a read-only edit both shortcuts are swallowed; otherwise the base class handles them and
    // asks CanPaste before pasting.
    if (editing) TWTDateMaskEdit::keyPressEvent(Event);
    Event->accept();
    return;
  }
  // The digit rules look at typed characters, Backspace included; shortcuts pass.
  const QString typed = Event->text();
  if (typed.size() == 1 && !(Event->modifiers() & Qt::ControlModifier) && key != Qt::Key_Delete &&
      key != Qt::Key_Tab && key != Qt::Key_Backtab) {
    // A typed character replaces the selection, so it lands at the selection's start rather than
    // at the cursor.
    const int p = hasSelectedText() ? selectionStart() : cursorPosition();
    if (RefusedAt(p, typed.front())) {
      QApplication::beep();
      Event->accept();
      return;
    }
  }
  TWTDateMaskEdit::keyPressEvent(Event);
}

void TWTDateEditWithBtn::mousePressEvent(QMouseEvent *Event) {
  // Runs first because it places the cursor and would undo the selection of the hours or minutes
  // made below.
  TWTDateMaskEdit::mousePressEvent(Event);
  if (Event->button() != Qt::LeftButton) return;
  const int i = cursorPositionAt(Event->position().toPoint());
  if (i <= 2)
    setSelection(0, 2);
  else
    setSelection(3, 2);
}

void TWTDateEditWithBtn::focusInEvent(QFocusEvent *Event) {
  TWTDateMaskEdit::focusInEvent(Event);
  // A mouse click is left out, as mousePressEvent selects one half of the time itself.
  if (Event->reason() == Qt::TabFocusReason || Event->reason() == Qt::BacktabFocusReason)
    selectAll();
}

void TWTDateEditWithBtn::focusOutEvent(QFocusEvent *Event) {
  TWTDateMaskEdit::focusOutEvent(Event);
  // Leaving the edit drops the list without taking its selected row.
  CloseTimeList(false);
}

void TWTDateEditWithBtn::wheelEvent(QWheelEvent *Event) {
  // While a list exists the wheel scrolls it, even with the pointer over the edit.
  if (list_) {
    QCoreApplication::sendEvent(list_->viewport(), Event);
    return;
  }
  TWTDateMaskEdit::wheelEvent(Event);
}
