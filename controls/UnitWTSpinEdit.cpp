/*
 * Runs a numeric line edit with an up and a down button inside its right edge. No field holds the
 * value: the text is the value, which GetValue parses by the value type and SetValue clamps,
 * formats and writes back. Button presses and arrow keys both end in UpClick or DownClick and from
 * there in Step, while typed characters pass IsValidChar and OnKeyPress before they reach the
 * text. The limits bind in SetValue and when the focus leaves, so a number out of range can stand
 * while it is being typed.
 */
#include "controls/UnitWTSpinEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <cmath>
#include <limits>

#include "controls/UnitColors.h"
#include "core/UnitErrorGuard.h"

namespace {

// GetValue and SetValue share this locale, so what one writes the other can read. Without
// grouping, 12345.5 is written with no thousands separator, a character IsValidChar would not let
// the user type.
QLocale NumberLocale() {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale;
}

// Integer forms are read as 32-bit signed integers, as the stored settings hold them.
bool ReadInt32(const QString &text, int base, double &out) {
  bool ok = false;
  const QString t = text.trimmed();
  if (base == 16) {
    const qulonglong v = t.toULongLong(&ok, 16);
    if (!ok || v > 0xFFFFFFFFull) return false;
    // The upper half of the range wraps to negative numbers: FFFFFFFF becomes -1, matching the
    // cast by which SetValue writes -1 as FFFFFFFF.
    out = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return true;
  }
  const qlonglong v = t.toLongLong(&ok, 10);
  // A number beyond 32 bits counts as unreadable, and out keeps the caller's value.
  if (!ok || v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max())
    return false;
  out = static_cast<double>(v);
  return true;
}

void Triangle(QPainter &p, const QRect &r, bool up, const QColor &color) {
  const int cx = r.center().x(), cy = r.center().y();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  QPolygon poly;
  if (up)
    poly << QPoint(cx - 3, cy + 2) << QPoint(cx + 4, cy + 2) << QPoint(cx, cy - 2);
  else
    poly << QPoint(cx - 3, cy - 1) << QPoint(cx + 4, cy - 1) << QPoint(cx, cy + 3);
  p.drawPolygon(poly);
}

}  // namespace

// The style is asked on each call, so a changed metric takes effect at the next resize.
int SystemScrollBarWidth() {
  return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

QChar DecimalSeparator() {
  const QString point = QLocale().decimalPoint();
  return point.isEmpty() ? QChar('.') : point.front();
}

// nearbyint follows the current rounding mode, by default to nearest with ties to even: 2.5 gives
// 2 and 3.5 gives 4.
long long RoundHalfEven(double Value) {
  return static_cast<long long>(std::nearbyint(Value));
}

// --- TWTUpDown ---

TWTUpDown::TWTUpDown(QWidget *Parent) : QWidget(Parent) {
  // A child widget would otherwise show the edit's text cursor. Refusing focus keeps a press on
  // the buttons from taking it out of the edit.
  setCursor(Qt::ArrowCursor);
  setFocusPolicy(Qt::NoFocus);
}

TWTUpDown::~TWTUpDown() {
  OnClick = nullptr;
}

void TWTUpDown::resizeEvent(QResizeEvent *Event) {
  QWidget::resizeEvent(Event);
  const int w = SystemScrollBarWidth();
  // The width is held at the scroll bar's whatever the caller asks for. The resize comes back here
  // once, finds the width right and stops.
  if (width() != w) resize(w, height());
}

void TWTUpDown::mousePressEvent(QMouseEvent *Event) {
  // busy_ drops a press that arrives while OnClick is still running, for instance when the handler
  // runs an event loop of its own.
  if (Event->button() != Qt::LeftButton || busy_ || !isEnabled()) return;
  busy_ = true;
  pressedHalf_ = Event->position().y() < height() / 2.0 ? 0 : 1;
  update();
  // The click handler's failure ends here: nothing may reach Qt's event loop.
  if (OnClick) {
    const TUDBtnType button = pressedHalf_ == 0 ? btNext : btPrev;
    GuardBoundary("TWTUpDown.mousePressEvent", [&] { OnClick(this, button); });
  }
  // Reached after a failed handler too, since the guard ends the failure. Left true, busy_ would
  // make the pair ignore later presses.
  busy_ = false;
}

void TWTUpDown::mouseReleaseEvent(QMouseEvent *) {
  pressedHalf_ = -1;
  update();
}

void TWTUpDown::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const int half = height() / 2;
  // The lower half takes the odd pixel: a height of 21 gives 10 and 11.
  const QRect halves[2] = {QRect(0, 0, width(), half), QRect(0, half, width(), height() - half)};
  const QColor arrow = ColorToQColor(isEnabled() ? clBtnText : clGrayText);
  for (int i = 0; i < 2; ++i) {
    const QRect r = halves[i];
    p.fillRect(r, ColorToQColor(clBtnFace));
    // Swapping the light and dark edges makes the pressed half look sunken.
    const bool down = pressedHalf_ == i;
    p.setPen(ColorToQColor(down ? clBtnShadow : clBtnHighlight));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(ColorToQColor(down ? clBtnHighlight : clBtnShadow));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    Triangle(p, r, i == 0, arrow);
  }
}

// --- TFSSpinEdit ---

TFSSpinEdit::TFSSpinEdit(QWidget *Parent) : TFSEdit(Parent) {
  // Set before textChanged is connected, so the initial 0 is not reported as a change.
  setText(QStringLiteral("0"));
  upDown_ = new TWTUpDown(this);
  upDown_->OnClick = [this](QObject *, TUDBtnType Button) {
    // The buttons take no focus themselves, so the edit takes it here, but only if it is reachable
    // by Tab.
    if (focusPolicy() & Qt::TabFocus) setFocus(Qt::OtherFocusReason);
    if (Button == btNext)
      UpClick(this);
    else
      DownClick(this);
  };
  connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
  ResizeButton();
  UpdateMinimumHeight();
}

TFSSpinEdit::~TFSSpinEdit() {
  // Stops change reports before the members and the base edit are torn down.
  suppressChange_ = true;
  disconnect(this, &QLineEdit::textChanged, this, nullptr);
}

int TFSSpinEdit::ButtonWidth() const {
  return upDown_ ? upDown_->width() : SystemScrollBarWidth();
}

void TFSSpinEdit::ResizeButton() {
  if (!upDown_) return;
  // One pixel stays free at the top, right and bottom. With a width of 100 and a scroll bar of 17
  // the buttons start at 82 and the text margin becomes 19.
  upDown_->setGeometry(width() - SystemScrollBarWidth() - 1, 1, SystemScrollBarWidth(),
                       std::max(0, height() - 2));
  // The text stops short of the buttons.
  setTextMargins(0, 0, ButtonWidth() + 2, 0);
}

void TFSSpinEdit::UpdateMinimumHeight() {
  setMinimumHeight(fontMetrics().height() + 4 * 1 + 1);
}

void TFSSpinEdit::resizeEvent(QResizeEvent *Event) {
  TFSEdit::resizeEvent(Event);
  ResizeButton();
}

void TFSSpinEdit::changeEvent(QEvent *Event) {
  TFSEdit::changeEvent(Event);
  if (Event->type() == QEvent::FontChange) {
    UpdateMinimumHeight();
    ResizeButton();
  } else if (Event->type() == QEvent::EnabledChange && upDown_) {
    upDown_->setEnabled(isEnabled());
    ResizeButton();
  }
}

void TFSSpinEdit::SetAlignment(TAlignment Value) {
  if (alignment_ == Value) return;
  alignment_ = Value;
  // This is QLineEdit's setAlignment, which differs from the method around it only in the case of
  // its first letter.
  setAlignment(EditTextAlignment(Value));
}

void TFSSpinEdit::SetArrowKeys(bool Value) {
  arrowKeys_ = Value;
  ResizeButton();
}

void TFSSpinEdit::SetDecimal(int Value) {
  if (decimal_ == Value) return;
  decimal_ = Value;
  // Rewrites the text with the new number of places. Digits rounded away are gone: 1.239 cut to
  // two places is 1.24 and becomes 1.2400 at four.
  SetValue(GetValue());
}

void TFSSpinEdit::SetValueType(TValueType Value) {
  if (valueType_ == Value) return;
  valueType_ = Value;
  SetValue(GetValue());
  if (valueType_ != vtFloat) {
    // The integer forms need a whole step that is not zero: 2.5 becomes 2, while 0.5 rounds to 0
    // and is raised to 1.
    increment_ = static_cast<double>(RoundHalfEven(increment_));
    if (increment_ == 0) increment_ = 1;
  }
}

// Empty or unreadable text yields the lower limit, cut to a whole number in the integer forms. The
// result is not clamped; callers use CheckValue for that.
double TFSSpinEdit::GetValue() const {
  double v = 0;
  bool ok = false;
  switch (valueType_) {
    case vtFloat:
      v = NumberLocale().toDouble(text().trimmed(), &ok);
      if (!ok) return minValue_;
      return v;
    case vtHex:
      ok = ReadInt32(text(), 16, v);
      break;
    case vtInteger:
      ok = ReadInt32(text(), 10, v);
      break;
  }
  return ok ? v : std::trunc(minValue_);
}

// A value within the limits comes back unchanged, which is how focusOutEvent sees that no rewrite
// is needed.
double TFSSpinEdit::CheckValue(double X) const {
  if (maxValue_ == minValue_) return X;
  if (X < minValue_) return minValue_;
  if (X > maxValue_) return maxValue_;
  return X;
}

void TFSSpinEdit::SetValue(double Value) {
  const double x = CheckValue(Value);
  QString s;
  switch (valueType_) {
    case vtFloat:
      s = NumberLocale().toString(x, 'f', decimal_);
      break;
    case vtHex:
      s = QString::number(static_cast<std::uint32_t>(RoundHalfEven(x)), 16).toUpper();
      break;
    case vtInteger:
      s = QString::number(RoundHalfEven(x));
      break;
  }
  // If the text differs, setText emits textChanged and so runs Change. It also clears the modified
  // flag, which Step sets again.
  setText(s);
}

void TFSSpinEdit::Change() {
  if (!suppressChange_ && OnChange) OnChange(this);
}

void TFSSpinEdit::Step(double Delta) {
  if (isReadOnly()) {
    QApplication::beep();
    return;
  }
  const QString old = text();
  suppressChange_ = true;
  {
    // The flag is released at the end of this block, before Change is called below; still set, it
    // would mute the step's one report.
    const TScopeExit allowChange([this] { suppressChange_ = false; });
    SetValue(GetValue() + Delta);
  }
  // A step against a limit leaves the text as it was and reports nothing. Case is ignored because
  // SetValue writes hexadecimal in capitals, so ff turning into FF is no change.
  if (text().compare(old, Qt::CaseInsensitive) != 0) {
    setModified(true);
    Change();
  }
}

void TFSSpinEdit::UpClick(QObject *) {
  // Taken before the step, whose OnChange handler could alter the read-only state. OnTopClick
  // follows even when the value was already at its limit.
  const bool readOnly = isReadOnly();
  Step(increment_);
  if (!readOnly && OnTopClick) OnTopClick(this);
}

void TFSSpinEdit::DownClick(QObject *) {
  const bool readOnly = isReadOnly();
  Step(-increment_);
  if (!readOnly && OnBottomClick) OnBottomClick(this);
}

// Judges a character by the text as a whole, not by the caret's place: one separator and one
// exponent letter are allowed, and signs are not counted.
bool TFSSpinEdit::IsValidChar(QChar Key) const {
  QString allowed = QStringLiteral("+-0123456789");
  if (valueType_ == vtFloat) {
    if (!text().contains(DecimalSeparator())) allowed += DecimalSeparator();
    if (!text().toUpper().contains(QLatin1Char('E'))) allowed += QStringLiteral("Ee");
  } else if (valueType_ == vtHex) {
    allowed += QStringLiteral("ABCDEFabcdef");
  }
  bool valid = allowed.contains(Key) || Key.unicode() < 32;
  // With the editor disabled, backspace (8) and printable characters are refused, but other
  // control characters such as Enter, Escape and Ctrl+C still pass.
  if (!editorEnabled_ && valid && (Key.unicode() == 8 || Key.unicode() >= 32)) valid = false;
  return valid;
}

void TFSSpinEdit::keyPressEvent(QKeyEvent *Event) {
  // The arrow keys and typing run the owner's handlers: their failure ends here.
  GuardBoundary("TFSSpinEdit.keyPressEvent", [&] {
    if (arrowKeys_ && (Event->key() == Qt::Key_Up || Event->key() == Qt::Key_Down)) {
      ShowKeyboardCues(this, Event->key());
      if (Event->key() == Qt::Key_Up)
        UpClick(this);
      else
        DownClick(this);
      Event->accept();
      return;
    }
    const bool editing = editorEnabled_ && !isReadOnly();
    // Both shortcuts carry control characters that IsValidChar accepts, so they have to be stopped
    // here.
    if (!editing && (Event->matches(QKeySequence::Paste) || Event->matches(QKeySequence::Cut))) {
      Event->accept();
      return;
    }
    const QString typed = Event->text();
    // Keys without a character (Delete, the caret keys) go to the edit as they are.
    if (typed.size() != 1 || Event->key() == Qt::Key_Delete) {
      TFSEdit::keyPressEvent(Event);
      return;
    }
    QChar key = typed.front();
    // Comma and point both stand for the locale's separator, so either key works on any keyboard.
    if (key == QLatin1Char(',') || key == QLatin1Char('.')) key = DecimalSeparator();
    if (!IsValidChar(key)) {
      QApplication::beep();
      Event->accept();
      return;
    }
    if (OnKeyPress) OnKeyPress(this, key);
    if (key.isNull()) {
      Event->accept();
      return;
    }
    // Enter and Escape belong to the form: its default and cancel buttons.
    if (key.unicode() == 13 || key.unicode() == 27) {
      Event->ignore();
      return;
    }
    // The event still carries the typed character, so only an unchanged key can go to the base
    // edit; a replaced one is inserted by hand.
    if (key == typed.front()) {
      TFSEdit::keyPressEvent(Event);
    } else if (!isReadOnly()) {
      insert(QString(key));
      Event->accept();
    }
  });
}

void TFSSpinEdit::focusOutEvent(QFocusEvent *Event) {
  TFSEdit::focusOutEvent(Event);
  // Clamping on the way out changes the text, and so runs the owner's change handler.
  GuardBoundary("TFSSpinEdit.focusOutEvent", [this] {
    // Empty text stays empty and is only repainted if there is a caption to show in its place. A
    // value within the limits keeps its typed form, such as 007.
    if (!text().isEmpty()) {
      const double v = GetValue();
      if (CheckValue(v) != v) SetValue(v);
    } else if (!EmptyCaption().isEmpty()) {
      update();
    }
  });
}
