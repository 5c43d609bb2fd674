/*
 * Paints a group box whose caption breaks the frame line, or leaves everything to QGroupBox when
 * themes are off. FrameRect and CaptionRect supply the geometry, and the paint order of
 * background, frame, caption patch and text matters, as each covers part of the one before.
 */
#include "controls/UnitWTGroupBox.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "controls/UnitColors.h"
#include "controls/UnitDrawText.h"
#include "controls/UnitThemeServices.h"

TWTGroupBox::TWTGroupBox(QWidget *Parent) : QGroupBox(Parent) {}

TWTGroupBox::TWTGroupBox(const QString &Title, QWidget *Parent) : QGroupBox(Title, Parent) {}

bool TWTGroupBox::Themed() const {
  return ThemeServices().ThemesEnabled();
}

QRect TWTGroupBox::FrameRect() const {
  const int h = fontMetrics().height();
  // A font 16 high puts the top line at y = 7, through the middle of the caption.
  return QRect(QPoint(0, h / 2 - 1), QPoint(width() - 1, height() - 1));
}

QRect TWTGroupBox::CaptionRect() const {
  if (title().isEmpty()) return {};
  QRect r(0, 0, 0, fontMetrics().height());
  MeasureTextW(font(), title(), r, DT_SINGLELINE | DT_CALCRECT);
  const int w = r.width();
  // Mirrors the 8-pixel indent: a box 200 wide with a caption of 50 starts it at 142.
  if (layoutDirection() == Qt::RightToLeft)
    return QRect(FrameRect().right() + 1 - w - 8, 0, w, fontMetrics().height());
  return QRect(8, 0, w, fontMetrics().height());
}

void TWTGroupBox::paintEvent(QPaintEvent *Event) {
  if (!Themed()) {
    QGroupBox::paintEvent(Event);
    return;
  }
  QPainter p(this);
  const QColor face = palette().color(QPalette::Window);
  p.fillRect(Event->rect(), face);
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.rect = FrameRect();
  frame.lineWidth = 1;
  style()->drawPrimitive(QStyle::PE_FrameGroupBox, &frame, &p, this);
  const QRect caption = CaptionRect();
  if (caption.isEmpty()) return;
  // The caption sits on the frame line; the fill keeps the line from crossing it.
  p.fillRect(caption, face);
  p.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  QRect r = caption;
  DrawTextW(p, title(), r, DT_SINGLELINE | DT_NOPREFIX);
}
