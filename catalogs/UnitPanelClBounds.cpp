/*
 * Paints a panel as nested rings, outer bevel, border and inner bevel, around a filled middle with
 * a caption, and works out where child controls go. The two are independent: ClientRect depends on
 * inset and indent alone, so the owner has to choose an inset wide enough to clear the bevels.
 * Changing inset or indent therefore asks for a new layout, while the other setters just repaint.
 */
#include "catalogs/UnitPanelClBounds.h"

#include "controls/UnitDrawHelpers.h"

#include <QPainter>

TPanelClBounds::TPanelClBounds(QWidget *parent) : QWidget(parent) {}

void TPanelClBounds::SetBorderInset(int value) {
  if (value == borderInset_) return;
  borderInset_ = value;
  Realign();
}

void TPanelClBounds::SetLeftIndent(int value) {
  if (value == leftIndent_) return;
  leftIndent_ = value;
  Realign();
}

QRect TPanelClBounds::ClientRect() const {
  // A 100x50 panel with inset 2 and indent 10 gives 86x46 at (12, 2). Insets larger than the panel
  // would give a negative size, which becomes an empty rectangle.
  const QRect inner = rect().adjusted(borderInset_ + leftIndent_, borderInset_, -borderInset_,
                                      -borderInset_);
  return inner.isValid() ? inner : QRect(inner.topLeft(), QSize(0, 0));
}

void TPanelClBounds::SetBevelOuter(TPanelBevel value) {
  bevelOuter_ = value;
  update();
}

void TPanelClBounds::SetBevelInner(TPanelBevel value) {
  bevelInner_ = value;
  update();
}

void TPanelClBounds::SetBevelWidth(int value) {
  bevelWidth_ = std::max(1, value);
  update();
}

void TPanelClBounds::SetBorderWidth(int value) {
  borderWidth_ = std::max(0, value);
  update();
}

void TPanelClBounds::SetColor(TColor value) {
  color_ = value;
  update();
}

void TPanelClBounds::SetCaption(const QString &value) {
  caption_ = value;
  update();
}

void TPanelClBounds::SetAlignment(TAlignment value) {
  alignment_ = value;
  update();
}

void TPanelClBounds::Realign() {
  if (OnRealign) OnRealign();
  update();
}

// Draws one outline per pass and steps inwards; width 2 turns 100x40 into 96x36. It stops early
// once a side is down to one pixel. The bottom and right lines come last and so take the shared
// corners.
void PaintPanelBevel(QPainter &painter, QRect &rect, TPanelBevel bevel, int width) {
  if (bevel == bvNone) return;
  const QColor light = ColorToQColor(clBtnHighlight);
  const QColor dark = ColorToQColor(clBtnShadow);
  const QColor &topLeft = bevel == bvRaised ? light : dark;
  const QColor &bottomRight = bevel == bvRaised ? dark : light;
  for (int i = 0; i < width && rect.width() > 1 && rect.height() > 1; ++i) {
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    rect.adjust(1, 1, -1, -1);
  }
}

void TPanelClBounds::paintEvent(QPaintEvent *) {
  // Over the whole panel, not the inset rectangle: the inset is where the bevels go.
  QPainter painter(this);
  QRect area = rect();
  PaintPanelBevel(painter, area, bevelOuter_, bevelWidth_);
  const QColor fill = ColorToQColor(color_);
  // The border ring must be filled here, since the last fill covers just what is left inside the
  // inner bevel.
  if (borderWidth_ > 0) {
    painter.fillRect(area, fill);
    area.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
  }
  PaintPanelBevel(painter, area, bevelInner_, bevelWidth_);
  painter.fillRect(area, fill);
  if (caption_.isEmpty()) return;
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setBrush(Qt::NoBrush);
  unsigned format = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS;
  if (alignment_ == taCenter) format |= DT_CENTER;
  if (alignment_ == taRightJustify) format |= DT_RIGHT;
  DrawRusText(painter, caption_, area, isEnabled(), format);
}
