/*
 * Paints bevels as nested one-pixel rings, the outer one first, moving a working rectangle inwards
 * by one pixel after each. DrawEdge picks the colours and leaves the lines to Ring.
 * DrawPushButtonFrame takes its raised look from DrawEdge and draws two rings of its own for the
 * pushed one.
 */
#include "controls/UnitDrawEdge.h"

#include <QPainter>
#include <QRect>

#include "controls/UnitColors.h"

namespace {

// One ring: top and left in one colour, bottom and right in the other.
void Ring(QPainter &c, const QRect &r, TColor topLeft, TColor bottomRight, unsigned flags) {
  if (r.width() <= 0 || r.height() <= 0) return;
  const QColor tl = ColorToQColor(topLeft), br = ColorToQColor(bottomRight);
  const int right = r.x() + r.width() - 1, bottom = r.y() + r.height() - 1;
  if (flags & BF_TOP) c.fillRect(QRect(r.x(), r.y(), r.width(), 1), tl);
  if (flags & BF_LEFT) c.fillRect(QRect(r.x(), r.y(), 1, r.height()), tl);
  // Painted after top and left, so these two sides own the shared corners at top right and bottom
  // left.
  if (flags & BF_BOTTOM) c.fillRect(QRect(r.x(), bottom, r.width(), 1), br);
  if (flags & BF_RIGHT) c.fillRect(QRect(right, r.y(), 1, r.height()), br);
}

}  // namespace

void DrawEdge(QPainter &Canvas, const QRect &Rect, unsigned Edge, unsigned Flags) {
  QRect r = Rect;
  // Raised wins when both outer bits are set. The rectangle shrinks on all four sides, even those
  // that Flags leave undrawn.
  if (Edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
    if (Edge & BDR_RAISEDOUTER)
      Ring(Canvas, r, cl3DLight, cl3DDkShadow, Flags);
    else
      Ring(Canvas, r, clBtnShadow, clBtnHighlight, Flags);
    r.adjust(1, 1, -1, -1);
  }
  if (Edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) {
    if (Edge & BDR_RAISEDINNER)
      Ring(Canvas, r, clBtnHighlight, clBtnShadow, Flags);
    else
      Ring(Canvas, r, cl3DDkShadow, cl3DLight, Flags);
    r.adjust(1, 1, -1, -1);
  }
  if ((Flags & BF_MIDDLE) && r.width() > 0 && r.height() > 0)
    Canvas.fillRect(r, ColorToQColor(clBtnFace));
}

void DrawPushButtonFrame(QPainter &Canvas, QRect &Rect, bool Pushed) {
  if (Pushed) {
    // A pushed button shows a dark frame with the shadow ring inside it.
    Ring(Canvas, Rect, cl3DDkShadow, cl3DDkShadow, BF_RECT);
    Ring(Canvas, Rect.adjusted(1, 1, -1, -1), clBtnShadow, clBtnShadow, BF_RECT);
    Canvas.fillRect(Rect.adjusted(2, 2, -2, -2), ColorToQColor(clBtnFace));
  } else {
    DrawEdge(Canvas, Rect, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  }
  // Both looks have a frame two pixels thick: a 20 by 10 button leaves a 16 by 6 face.
  Rect.adjust(2, 2, -2, -2);
}
