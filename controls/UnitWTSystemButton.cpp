/*
 * Draws a small flat button as a close cross, a divider or a scroll arrow, and reports a click
 * when the mouse is released over it. Two flags carry the state: pressed_ lasts from press to
 * release, and hot_ says whether the pointer is inside. The mouse handlers keep them up to date
 * and the painting reads them, showing the sunken look only while both are set. paintEvent tries
 * the themed drawing first and falls back to the classic one when that declines.
 */
#include "controls/UnitWTSystemButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "controls/UnitGraphicControlManager.h"
#include "controls/UnitSimpleRoutines.h"
#include "controls/UnitThemeServices.h"
#include "controls/UnitWTButtonLayout.h"

namespace {

void Pixel(QPainter &c, int x, int y, const QColor &color) { c.fillRect(x, y, 1, 1, color); }

// A horizontal, vertical or 45-degree line without its end point.
void Line(QPainter &c, QPoint from, QPoint to, const QColor &color) {
  // The longer distance gives the number of pixels and the signs give the direction: from (0, 0)
  // to (7, 7) seven pixels are set, the last at (6, 6). Equal points draw nothing.
  const int dx = to.x() - from.x(), dy = to.y() - from.y();
  const int steps = std::max(std::abs(dx), std::abs(dy));
  const QPoint step((dx > 0) - (dx < 0), (dy > 0) - (dy < 0));
  for (int i = 0; i < steps; ++i) Pixel(c, from.x() + i * step.x(), from.y() + i * step.y(), color);
}

void FrameRect(QPainter &c, const QRect &r, TColor color) {
  const QColor q = ColorToQColor(color);
  // The edges lie inside r, since bottom() and right() are its last row and column.
  c.fillRect(r.x(), r.y(), r.width(), 1, q);
  c.fillRect(r.x(), r.bottom(), r.width(), 1, q);
  c.fillRect(r.x(), r.y(), 1, r.height(), q);
  c.fillRect(r.right(), r.y(), 1, r.height(), q);
}

}  // namespace

TWTSystemButton::TWTSystemButton(QWidget *Parent) : QWidget(Parent) {
  resize(18, 18);
  // Moves are then reported without a button held, which keeps hot_ current while the pointer only
  // hovers.
  setMouseTracking(true);
  // Paired with the release in the destructor.
  AcquireGraphicControlManager();
}

TWTSystemButton::~TWTSystemButton() { ReleaseGraphicControlManager(this); }

void TWTSystemButton::SetTransparent(bool Value) {
  if (transparent_ == Value) return;
  transparent_ = Value;
  update();
}

void TWTSystemButton::SetSysBtnType(TSysButtonType Value) {
  if (sysBtnType_ == Value) return;
  sysBtnType_ = Value;
  update();
}

void TWTSystemButton::SetColor(TColor Value) {
  if (color_ == Value) return;
  color_ = Value;
  update();
}

void TWTSystemButton::Click() {
  if (OnClick) OnClick(this);
}

bool TWTSystemButton::Inside(const QPoint &P) const {
  return P.x() >= 0 && P.x() < width() && P.y() >= 0 && P.y() <= height();
}

void TWTSystemButton::mousePressEvent(QMouseEvent *Event) {
  QWidget::mousePressEvent(Event);
  // A second mouse button pressed during a press changes nothing. No particular button is asked
  // for, so each one can click.
  if (pressed_) return;
  hot_ = Inside(Event->position().toPoint());
  pressed_ = true;
  update();
}

void TWTSystemButton::mouseMoveEvent(QMouseEvent *Event) {
  QWidget::mouseMoveEvent(Event);
  // Qt keeps sending moves to the pressed widget when the pointer leaves it. Dragging off
  // therefore clears hot_ and raises the button, and dragging back sinks it again.
  const bool inside = Inside(Event->position().toPoint());
  if (inside == hot_) return;
  hot_ = inside;
  update();
}

void TWTSystemButton::mouseReleaseEvent(QMouseEvent *Event) {
  QWidget::mouseReleaseEvent(Event);
  // A release without a press of its own, such as that of a second button, must not click again.
  if (!pressed_) return;
  pressed_ = false;
  hot_ = Inside(Event->position().toPoint());
  update();
  // Comes last, when the flags are settled, and no member is used after the handler. A release
  // outside the button cancels the click.
  if (hot_) Click();
}

void TWTSystemButton::enterEvent(QEnterEvent *Event) {
  hot_ = true;
  QWidget::enterEvent(Event);
  if (TGraphicControlManager *manager = GetGraphicControlManager()) manager->MouseEntered(this);
}

void TWTSystemButton::leaveEvent(QEvent *Event) {
  if (TGraphicControlManager *manager = GetGraphicControlManager()) manager->MouseLeft(this);
  // Remembered because only a button that was hot looks different afterwards and needs a repaint.
  const bool wasHot = hot_;
  hot_ = false;
  QWidget::leaveEvent(Event);
  if (wasHot) update();
}

// Returns false if nothing was drawn, which tells paintEvent to use the classic drawing.
bool TWTSystemButton::PaintThemed(QPainter &Canvas, const QRect &R) {
  if (!ButtonThemesEnabled()) return false;
  QStyle *style = ThemeServices().Style();
  QStyleOption option;
  option.initFrom(this);
  option.rect = R;
  // The state is built from the two flags: hover while either is set, sunken only with both. A
  // button held down with the pointer dragged off thus looks hovered, not pressed.
  option.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken);
  if (hot_ || pressed_) option.state |= QStyle::State_MouseOver;
  if (hot_ && pressed_) option.state |= QStyle::State_Sunken;
  switch (sysBtnType_) {
    case sbtTooltipClose:
      style->standardIcon(QStyle::SP_TitleBarCloseButton, &option, this)
          .paint(&Canvas, CenterBox(R, 16, 16), Qt::AlignCenter,
                 isEnabled() ? QIcon::Normal : QIcon::Disabled);
      return true;
    case sbtDivider:
      // In Qt this means the separator of a horizontal toolbar, which is an upright line.
      option.state |= QStyle::State_Horizontal;
      style->drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &option, &Canvas, this);
      return true;
    case sbtScrollLeft:
    case sbtScrollRight:
      // At rest the arrow stands alone; the panel appears with hover or press and has to be drawn
      // beneath it.
      if (hot_ || pressed_) style->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &Canvas, this);
      style->drawPrimitive(sysBtnType_ == sbtScrollLeft ? QStyle::PE_IndicatorArrowLeft
                                                        : QStyle::PE_IndicatorArrowRight,
                           &option, &Canvas, this);
      return true;
  }
  return false;
}

void TWTSystemButton::PaintClassic(QPainter &Canvas, const QRect &R) {
  const QColor glyph = isEnabled() ? QColor(Qt::black) : ColorToQColor(0x808080);
  // A disabled button gets no frame or fill, whatever the mouse does.
  const bool lit = (pressed_ || hot_) && isEnabled();
  const bool both = pressed_ && hot_;
  if (sysBtnType_ == sbtDivider) {
    // The middle column: 9 for a width of 18 starting at 0. The line leaves one row free above and
    // below, because Line omits its end point.
    const int x = (R.x() + R.x() + R.width()) / 2;
    Line(Canvas, QPoint(x, R.y() + 1), QPoint(x, R.y() + R.height() - 1), ColorToQColor(clGray));
    return;
  }
  const QRect box = CenterBox(R, 16, 15);
  // The area within the one-pixel frame, so that the fill does not cover it.
  const QRect inner = box.adjusted(1, 1, -1, -1);
  if (sysBtnType_ == sbtTooltipClose) {
    if (lit) {
      FrameRect(Canvas, box, clNavy);
      if (both)
        DrawGradientRect(Canvas, inner, 0x4E91FE, 0x8ED3FF, 0);
      else
        DrawGradientRect(Canvas, inner, 0xCCF4FF, 0x91D0FF, 0);
    }
    // The cross is centred as 7 by 7. Each diagonal is drawn twice, one column apart, to make it
    // two pixels thick, so it covers eight columns and seven rows.
    const QPoint p(box.x() + (box.width() - 7) / 2, box.y() + (box.height() - 7) / 2);
    Line(Canvas, p, p + QPoint(7, 7), glyph);
    Line(Canvas, p + QPoint(1, 0), p + QPoint(8, 7), glyph);
    Line(Canvas, p + QPoint(6, 0), p + QPoint(-1, 7), glyph);
    Line(Canvas, p + QPoint(7, 0), p + QPoint(0, 7), glyph);
    return;
  }
  if (lit) {
    FrameRect(Canvas, box, clNavy);
    if (both)
      DrawGradientRect(Canvas, inner, 0xEFA490, 0xEDBFAF, 0);
    else
      Canvas.fillRect(inner, ColorToQColor(0xFBCCAF));
  }
  const QPoint c(box.x() + box.width() / 2, box.y() + box.height() / 2);
  const int h = sysBtnType_ == sbtScrollLeft ? -4 : 4;
  Line(Canvas, QPoint(c.x() + h, c.y()), QPoint(c.x() - h, c.y() - h), glyph);
  Line(Canvas, QPoint(c.x() + h, c.y()), QPoint(c.x() - h, c.y() + h), glyph);
}

void TWTSystemButton::paintEvent(QPaintEvent *) {
  QPainter canvas(this);
  canvas.setFont(font());
  const QRect r = rect();
  if (!transparent_) canvas.fillRect(r, ColorToQColor(color_));
  // The background is already filled here, so both ways of drawing add only frame and glyph.
  if (!PaintThemed(canvas, r)) PaintClassic(canvas, r);
}
