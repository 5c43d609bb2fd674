/*
 * Draws the phone window's keys and status line. Keys share one skin object, counted by reference:
 * a key's constructor acquires it, its destructor releases it, and the last release deletes it.
 * Painting a key picks a strip and frame by style and pressed state, then hands back the rectangle
 * left for the caption. The status line's setters store values and request a repaint, which
 * composes the left and right texts afresh.
 */
#include "phone/widgets/UnitPhoneVisualCmp.h"

#include <QLocale>
#include <QPainter>

#include "controls/UnitColors.h"
#include "controls/UnitDrawHelpers.h"

namespace {

TWTOvantPhoneKeyTheme *sharedTheme = nullptr;
int themeRefs = 0;

// A strip holds two frames side by side, so a frame is half its width; a strip that failed to load
// gives 58 by 26, which keeps keys a usable size.
QSize FrameOf(const QImage &strip) { return strip.isNull() ? QSize(58, 26) : QSize(strip.width() / 2, strip.height()); }

constexpr int kContentInset = 5;
const QColor kFocusLine(190, 190, 190);

}  // namespace

// The frame sizes are computed from the images, so the images must stay declared before them in
// the class.
TWTOvantPhoneKeyTheme::TWTOvantPhoneKeyTheme()
    : normal_(QStringLiteral(":/images/PHONE_KEY_BTN.png")),
      small_(QStringLiteral(":/images/PHONE_KEY_BTN_S.png")),
      normalFrame_(FrameOf(normal_)),
      smallFrame_(FrameOf(small_)) {}

TWTOvantPhoneKeyTheme *AcquireKeyTheme() {
  if (!sharedTheme) sharedTheme = new TWTOvantPhoneKeyTheme();  // freed by the last release
  ++themeRefs;
  return sharedTheme;
}

void ReleaseKeyTheme() {
  // A release with no theme alive returns before the count is touched, so it cannot go negative.
  if (!sharedTheme || --themeRefs > 0) return;
  delete sharedTheme;
  sharedTheme = nullptr;
  themeRefs = 0;
}

// Pressing moves top and bottom down by 2 together, so the content shifts without resizing: a
// normal 58 by 26 key at 0,0 has rows 2 to 17, pressed 4 to 19.
QRect KeyContentRect(const QRect &rect, bool smallStyle, bool pressed) {
  const int bottomInset = (smallStyle ? 6 : 8) - (pressed ? 2 : 0);
  return QRect(QPoint(rect.left() + kContentInset, rect.top() + (pressed ? 4 : 2)),
               QPoint(rect.right() - kContentInset, rect.bottom() - bottomInset));
}

TWTKeyButton::TWTKeyButton(QWidget *parent, int code) : TWTButton(parent), theme_(AcquireKeyTheme()), code_(code) {
  resize(theme_->NormalFrame());
  setFocusPolicy(Qt::TabFocus);
}

TWTKeyButton::~TWTKeyButton() { ReleaseKeyTheme(); }

// Only repaints; the widget keeps the size the constructor took from the normal frame.
void TWTKeyButton::SetSmallStyle(bool on) {
  if (on == smallStyle_) return;
  smallStyle_ = on;
  update();
}

void TWTKeyButton::DrawButtonFace(QPainter &canvas, QStyle *, const QRect &rect, QRect &contentRect, TColor,
                                  bool enabled, bool, bool hot, bool pressed) {
  const QImage &strip = smallStyle_ ? theme_->Small() : theme_->Normal();
  if (!strip.isNull()) {
    const QSize frame = smallStyle_ ? theme_->SmallFrame() : theme_->NormalFrame();
    // The pressed frame is the right half of the strip, hence the x offset of one frame width.
    StretchBltKeepEdges(canvas, strip, rect, QRect(QPoint(pressed ? frame.width() : 0, 0), frame));
  } else {
    // Without the skin's bitmaps a drawn key of the same shape stands in.
    QLinearGradient face(rect.topLeft(), rect.bottomLeft());
    face.setColorAt(0, pressed ? QColor(214, 220, 226) : QColor(252, 252, 253));
    face.setColorAt(1, pressed ? QColor(236, 238, 240) : (hot ? QColor(226, 236, 248) : QColor(228, 231, 235)));
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setPen(QColor(enabled ? 170 : 200, enabled ? 176 : 200, enabled ? 184 : 200));
    canvas.setBrush(face);
    canvas.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    canvas.restore();
  }
  contentRect = KeyContentRect(rect, smallStyle_, pressed);
  if (hasFocus()) {
    const int y = contentRect.bottom() - 1;
    const int x = contentRect.center().x() - 2;
    canvas.fillRect(QRect(x, y, 5, 1), kFocusLine);
  }
}

TStatusLabel::TStatusLabel(QWidget *parent) : TTransparentGraphicControl(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// An unchanged text returns early, so repeated updates cost no repaint.
void TStatusLabel::Store(QString &field, const QString &text) {
  if (field == text) return;
  field = text;
  update();
}

void TStatusLabel::SetRegistrationText(const QString &text) { Store(registrationText_, text); }
void TStatusLabel::SetDeviceText(const QString &text) { Store(deviceText_, text); }
void TStatusLabel::SetCodecText(const QString &text) { Store(codecText_, text); }
void TStatusLabel::SetCallText(const QString &text) { Store(callText_, text); }

void TStatusLabel::SetBitRate(double rate) {
  if (rate == bitRate_) return;
  bitRate_ = rate;
  update();
}

// Returns the rate to its initial -2, which RightText leaves out as not positive; the device text
// stays.
void TStatusLabel::ClearCodecInfo() {
  bitRate_ = -2;
  codecText_.clear();
  update();
}

void TStatusLabel::SetTransparent(bool on) {
  transparent_ = on;
  // The attribute promises Qt that paintEvent covers the whole widget, true only while it fills
  // the background.
  setAttribute(Qt::WA_OpaquePaintEvent, !on);
  update();
}

QString TStatusLabel::LeftText() const { return callText_.isEmpty() ? registrationText_ : callText_; }

QString TStatusLabel::RightText() const {
  QStringList parts;
  if (bitRate_ > 0) {
    // "#.##": at most two decimals, none when whole, in the user's decimal separator.
    QString rate = QLocale().toString(bitRate_, 'f', 2);
    const QChar point = QLocale().decimalPoint().front();
    // Zeros are cut only after a decimal separator: "64.00" becomes "64" and "13.20" becomes
    // "13.2".
    if (rate.contains(point)) {
      while (rate.endsWith(u'0')) rate.chop(1);
      if (rate.endsWith(point)) rate.chop(1);
    }
    parts << rate + QStringLiteral("Кбит/с");
  }
  if (!codecText_.isEmpty()) parts << codecText_;
  if (!deviceText_.isEmpty()) parts << deviceText_;
  return parts.join(QStringLiteral("   "));
}

void TStatusLabel::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  if (!transparent_) painter.fillRect(rect(), palette().window());
  painter.setPen(palette().windowText().color());
  const QString left = LeftText();
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, left);
  // The right text gets what the left leaves after a 4 pixel gap, and is dropped below 10 pixels.
  const int used = painter.fontMetrics().horizontalAdvance(left) + 4;
  const QRect right(used, 0, width() - used, height());
  if (right.width() >= 10)
    painter.drawText(right, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, RightText());
}
