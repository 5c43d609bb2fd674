// Draws the program's picture strips and icons: simple flat shapes on a transparent
// ground, one PNG a strip (frames side by side) and one an icon; the About box's logo
// and the phone keys' skins; and the resource file that carries them. Each frame is
// drawn for what the code that shows it means by it. Run after changing a picture:
//   g++ -std=c++20 -fPIC MakeImages.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/mkimg
//   QT_QPA_PLATFORM=offscreen /tmp/mkimg ../../resources/images
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using Glyph = std::function<void(QPainter &, int frame)>;  // draws in a 16 x 16 box

// One PNG of equal frames, so the image is width * frames by height pixels. The glyph is called
// with frame 0 up to frames - 1 and draws in 16 units whatever the pixel size; name becomes both
// the file name and the resource alias.
struct Strip {
  const char *name;
  int frames;
  int width;
  int height;
  Glyph glyph;
};

const QColor kInk(0x33, 0x3b, 0x45);
// The glyphs refer to these by index through Hue: 0 green, 1 yellow, 2 orange, 3 red, 4 grey, 5
// blue, 6 violet, 7 teal. Moving an entry recolours the pictures that use its number, and the
// tables of hues further down go by the same order.
const QColor kPalette[] = {QColor(0x3f, 0x9b, 0x3f), QColor(0xe8, 0xb3, 0x1d),
                           QColor(0xe5, 0x7a, 0x1f), QColor(0xd2, 0x3b, 0x3b),
                           QColor(0x8f, 0x98, 0xa3), QColor(0x3a, 0x7b, 0xd5),
                           QColor(0x8a, 0x55, 0xc7), QColor(0x26, 0xa6, 0x9a)};
// Wraps after eight, so a strip may pass its frame number straight in: frame 9 of MARK_UNDER takes
// hue 1, and the last frame of BTN_ATTENTION_ON, 7 + 3 = 10, takes hue 2. The index must not be
// negative, and the 8 has to follow the size of kPalette.
QColor Hue(int i) {
  return kPalette[i % 8];
}

// Widths are in glyph units and grow with the painter's scale: the default 1.2 is 1.2 pixels in a
// 16-pixel frame and 2.4 in a 32-pixel icon without a tile.
QPen Pen(const QColor &c, double w = 1.2) {
  return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The default box is centred on (8, 8). The darker pen and the fill stay set on the painter, so a
// caller that goes on drawing must set its own unless it wants these.
void Disc(QPainter &p, const QColor &c, const QRectF &r = QRectF(2.5, 2.5, 11, 11)) {
  p.setPen(Pen(c.darker(140)));
  p.setBrush(c);
  p.drawEllipse(r);
}

void Tile(QPainter &p, const QColor &c) {
  p.setPen(Pen(c.darker(130)));
  p.setBrush(c);
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
}

// The size is given in pixels rather than points, so the letter scales with the frame as the
// shapes do. The bold font and the pen remain on the painter afterwards.
void Label(QPainter &p, const QString &text, const QColor &c = Qt::white, int px = 9) {
  QFont f = p.font();
  f.setPixelSize(px);
  f.setBold(true);
  p.setFont(f);
  p.setPen(c);
  p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
}

// The flap is an open line from the top corners to a point one unit below the centre; in the
// default box it runs (1.5, 3.5), (8, 9), (14.5, 3.5). It follows a smaller box too, as
// LIVE_MESSAGE_INSTATUS needs.
void Envelope(QPainter &p, const QColor &c, const QRectF &r = QRectF(1.5, 3.5, 13, 9)) {
  p.setPen(Pen(c.darker(150)));
  p.setBrush(c);
  p.drawRect(r);
  p.drawPolyline(
      QPolygonF({r.topLeft(), QPointF(r.center().x(), r.center().y() + 1), r.topRight()}));
}

// A single thick curve, stroked and not filled, from (3, 4) to (12, 13). The width is a parameter
// so that PhoneKind can lay a wider dark stroke under a pale one as its outline.
void Handset(QPainter &p, const QColor &c, double width = 3.2) {
  QPainterPath path;
  path.moveTo(3, 4);
  path.cubicTo(3, 11, 6, 13, 12, 13);
  p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

// A handset lying on its side: the grip arching between the ear and mouth pieces.
void Receiver(QPainter &p, const QColor &c) {
  QPainterPath grip;
  grip.moveTo(3, 12);
  grip.cubicTo(4, 3, 12, 3, 13, 12);
  p.setPen(QPen(c, 3.5, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(grip);
  // The two pieces are drawn after the grip and cover its round ends at (3, 12) and (13, 12).
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRoundedRect(QRectF(0.5, 10, 5.5, 5), 1.5, 1.5);
  p.drawRoundedRect(QRectF(10, 10, 5.5, 5), 1.5, 1.5);
}

void Headset(QPainter &p, const QColor &c) {
  p.setPen(Pen(c, 1.6));
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so 0 to
  // 180 is the upper half: the headband.
  p.drawArc(QRectF(3, 2, 10, 10), 0, 180 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRoundedRect(QRectF(1.5, 7, 3.5, 5), 1, 1);
  p.drawRoundedRect(QRectF(11, 7, 3.5, 5), 1, 1);
  p.setPen(Pen(c, 1.2));
  p.setBrush(Qt::NoBrush);
  // A quarter turn on from 180 degrees: the boom leaves the left ear piece at (3, 10.5) and ends
  // at (7.5, 14), where the small disc of the microphone is drawn over it.
  p.drawArc(QRectF(3, 7, 9, 7), 180 * 16, 90 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QRectF(7, 12.5, 2.5, 2.5));
}

void Lens(QPainter &p, const QColor &c) {
  p.setPen(Pen(c, 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(2.5, 2.5, 8, 8));
  p.setPen(Pen(c, 2.4));
  p.drawLine(QPointF(9.5, 9.5), QPointF(13.5, 13.5));
}

void Microphone(QPainter &p, const QColor &c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRoundedRect(QRectF(6, 1.5, 4, 8), 2, 2);
  p.setPen(Pen(c, 1.2));
  p.setBrush(Qt::NoBrush);
  // The lower half of the circle, from 180 to 360 degrees, forms the cradle; its lowest point, (8,
  // 12), is where the stand begins.
  p.drawArc(QRectF(4, 4, 8, 8), 180 * 16, 180 * 16);
  p.drawLine(QPointF(8, 12), QPointF(8, 14.5));
  p.drawLine(QPointF(5.5, 14.5), QPointF(10.5, 14.5));
}

// A diskette: what saves.
void Disk(QPainter &p, const QColor &c) {
  p.setPen(Pen(c.darker(140)));
  p.setBrush(c);
  p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1.2, 1.2);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(5, 3, 6, 3.5));
  p.drawRoundedRect(QRectF(4.5, 8.5, 7, 4.5), 0.8, 0.8);
}

void Person(QPainter &p, const QColor &c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QRectF(4.5, 1.5, 6, 6));
  p.drawRoundedRect(QRectF(2.5, 8.5, 10, 6), 3, 3);
}

// Placed by its centre. By default the arms reach from 9 to 15 on both axes, over the lower right
// of the picture, which therefore has to be drawn first.
void Plus(QPainter &p, const QColor &c, QPointF at = QPointF(12, 12)) {
  p.setPen(QPen(c, 2));
  p.drawLine(at + QPointF(-3, 0), at + QPointF(3, 0));
  p.drawLine(at + QPointF(0, -3), at + QPointF(0, 3));
}

void Check(QPainter &p, const QColor &c) {
  p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(8, 11), QPointF(10.5, 13.5), QPointF(15, 8.5)}));
}

// Drawn pointing right, then turned about the centre of the box. The y axis points down, so a
// positive angle turns clockwise: 90 points down, 180 left, 270 up. The painter's state is saved,
// so a caller's own shift or scale still holds afterwards.
void Arrow(QPainter &p, double angleDeg, const QColor &c) {
  p.save();
  p.translate(8, 8);
  p.rotate(angleDeg);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPolygon(QPolygonF({QPointF(6, 0), QPointF(0, -5), QPointF(0, -2), QPointF(-6, -2),
                           QPointF(-6, 2), QPointF(0, 2), QPointF(0, 5)}));
  p.restore();
}

void Speaker(QPainter &p, int waves) {
  p.setPen(Pen(kInk));
  p.setBrush(kInk);
  p.drawPolygon(QPolygonF({QPointF(2, 6), QPointF(5, 6), QPointF(8, 3), QPointF(8, 13),
                           QPointF(5, 10), QPointF(2, 10)}));
  p.setBrush(Qt::NoBrush);
  // Each further arc has a box two units larger on every side around the same centre, (8, 8):
  // across, 5 to 11, then 3 to 13, then 1 to 15. The arcs cover -45 to 45 degrees, the side the
  // cone opens to.
  for (int i = 0; i < waves; ++i)
    p.drawArc(QRectF(5 - 2 * i, 4 - 2 * i, 6 + 4 * i, 8 + 4 * i), -45 * 16, 90 * 16);
  // No waves means the sound is off: a red cross takes their place.
  if (waves == 0) {
    p.setPen(Pen(Hue(3), 1.6));
    p.drawLine(10, 6, 14, 10);
    p.drawLine(14, 6, 10, 10);
  }
}

// Marks meant to lie over another picture: small, in the lower right.
void Badge(QPainter &p, const QColor &c, const QString &text) {
  // Ends at 15.5 on both axes, inside the frame. Nothing is painted outside the disc, so the rest
  // of the frame stays transparent for the picture beneath.
  Disc(p, c, QRectF(8.5, 8.5, 7, 7));
  QFont f = p.font();
  f.setPixelSize(6);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(8.5, 8.5, 7, 7), Qt::AlignCenter, text);
}

// A sheet of paper with its top right corner turned down.
void Sheet(QPainter &p, const QRectF &r = QRectF(2.5, 1.5, 10, 13)) {
  const double fold = 3;
  p.setPen(Pen(kInk, 1));
  p.setBrush(Qt::white);
  // The outline leaves the corner out: in the default box it goes from (9.5, 1.5) straight to
  // (12.5, 4.5), and the polyline after it draws the turned flap through (9.5, 4.5).
  p.drawPolygon(QPolygonF({r.topLeft(), QPointF(r.right() - fold, r.top()),
                           QPointF(r.right(), r.top() + fold), r.bottomRight(), r.bottomLeft()}));
  p.drawPolyline(
      QPolygonF({QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold),
                 QPointF(r.right(), r.top() + fold)}));
}

// Rows start at a fixed y of 6 and step by 2.5, so three lie at 6, 8.5 and 11 wherever the sheet
// is. Callers with a mark in the lower right pass 8.5 as the right end, which stops the lines
// short of it.
void SheetLines(QPainter &p, double left = 4.5, double right = 10.5, int count = 3) {
  p.setPen(Pen(Hue(4), 1));
  for (int i = 0; i < count; ++i)
    p.drawLine(QPointF(left, 6 + i * 2.5), QPointF(right, 6 + i * 2.5));
}

// A copy: a sheet over another, lined or left blank for a mark of its own.
void Copies(QPainter &p, bool lined) {
  // The back sheet comes first: the front one is filled with white and hides what it overlaps.
  Sheet(p, QRectF(1.5, 1.5, 8, 10));
  Sheet(p, QRectF(5.5, 4.5, 9, 10.5));
  if (lined) SheetLines(p, 7.5, 12.5, 3);
}

void ArchiveBox(QPainter &p) {
  p.setPen(Pen(QColor(0x8a, 0x6a, 0x3a)));
  p.setBrush(QColor(0xd9, 0xb8, 0x7c));
  p.drawRect(QRectF(2.5, 6.5, 11, 7));
  p.drawRect(QRectF(1.5, 3.5, 13, 3));
  p.drawLine(6, 9, 10, 9);
}

void Folder(QPainter &p, const QColor &c = QColor(0xf2, 0xc2, 0x4f)) {
  p.setPen(Pen(c.darker(150), 1));
  p.setBrush(c.darker(112));
  // The tab reaches down to 6.5 and the body starts at 5.5, so the body, drawn later, hides the
  // joint.
  p.drawRoundedRect(QRectF(1.5, 3.5, 6, 3), 1, 1);
  p.setBrush(c);
  p.drawRoundedRect(QRectF(1.5, 5.5, 13, 8.5), 1, 1);
}

// r is half the width of the cross measured along an axis, not the length of a stroke: the default
// 2.5 spans 9.5 to 14.5.
void Cross(QPainter &p, const QColor &c, QPointF at = QPointF(12, 12), double r = 2.5) {
  p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(at + QPointF(-r, -r), at + QPointF(r, r));
  p.drawLine(at + QPointF(r, -r), at + QPointF(-r, r));
}

void Slash(QPainter &p) {
  p.setPen(QPen(Hue(3), 1.8, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
}

// Placed by its tip. The body is a thick line going up to the right, from (10, 13) to (15, 8) for
// the default tip; the thin dark line between the tip and the body is the lead.
void SmallPencil(QPainter &p, QPointF tip = QPointF(8.5, 14.5)) {
  p.setPen(QPen(Hue(2), 2.6, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(tip + QPointF(1.5, -1.5), tip + QPointF(6.5, -6.5));
  p.setPen(Pen(kInk, 1.2));
  p.drawLine(tip, tip + QPointF(1.5, -1.5));
}

// A round arrow: a part of a ring with a head at its end, turning clockwise or not.
void RoundArrow(QPainter &p, const QColor &c, QRectF r, int startDeg, int spanDeg) {
  p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::FlatCap));
  p.setBrush(Qt::NoBrush);
  p.drawArc(r, startDeg * 16, spanDeg * 16);
  const double end = (startDeg + spanDeg) * M_PI / 180;
  // Arc angles run counter-clockwise while y grows downward, so the sine is subtracted. For the
  // box (7.5, 7.5, 7, 7), start 200 and span -270, the arc ends at -70 degrees and the tip lies
  // near (12.2, 14.3), just right of the ring's lowest point.
  const QPointF tip(r.center().x() + r.width() / 2 * std::cos(end),
                    r.center().y() - r.height() / 2 * std::sin(end));
  // The head points along the ring in the direction of travel.
  const double dir = end + (spanDeg > 0 ? M_PI / 2 : -M_PI / 2);
  // along is a unit vector in the direction of travel and across is perpendicular to it, so the
  // head keeps its size at any angle. In the same example along is about (-0.94, 0.34): clockwise
  // at the bottom of a ring means leftwards.
  const QPointF along(std::cos(dir), -std::sin(dir)), across(-along.y(), along.x());
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPolygon(QPolygonF({tip + along * 2.6, tip + across * 2.4, tip - across * 2.4}));
}

// A speech bubble with its tail down on the left.
void Bubble(QPainter &p, const QColor &c, const QRectF &r = QRectF(1.5, 2.5, 13, 9)) {
  QPainterPath path;
  path.addRoundedRect(r, 3, 3);
  // The tail starts one unit above the bottom edge so that it overlaps the bubble. Joining the two
  // paths before drawing then gives a single outline, without the bubble's edge cutting the tail
  // off.
  QPainterPath tail;
  tail.moveTo(r.left() + 3, r.bottom() - 1);
  tail.lineTo(r.left() + 2.5, r.bottom() + 3);
  tail.lineTo(r.left() + 7, r.bottom() - 1);
  tail.closeSubpath();
  p.setPen(Pen(c.darker(150), 1));
  p.setBrush(c);
  p.drawPath(path.united(tail));
}

// Two bubbles talking: the forums' own picture.
void Talk(QPainter &p, const QColor &back, const QColor &front) {
  // The back bubble goes first; the front one, lower and further left, overlaps it.
  Bubble(p, back, QRectF(4.5, 1.5, 10, 7));
  Bubble(p, front, QRectF(1.5, 5.5, 10, 7));
}

void Building(QPainter &p, const QColor &c) {
  p.setPen(Pen(c.darker(150), 1));
  p.setBrush(c);
  p.drawRect(QRectF(3.5, 2.5, 9, 12));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 2; ++col) p.drawRect(QRectF(5 + col * 4, 4 + row * 3, 2, 2));
  p.setBrush(c.darker(150));
  p.drawRect(QRectF(7, 12.5, 2, 2));
}

// Placed by the top of its head, with its lengths multiplied by size. At size 1 the head has a
// radius of 4.5 around (8, 6) and the tip is at (8, 14.5); at 0.6 with the top at (10.5, 0.5) the
// tip comes to y 8.3.
void Pin(QPainter &p, const QColor &c, const QPointF &top = QPointF(8, 1.5), double size = 1) {
  QPainterPath pin;
  const double r = 4.5 * size;
  const QPointF centre = top + QPointF(0, r);
  pin.moveTo(centre + QPointF(0, 8.5 * size));
  pin.cubicTo(centre + QPointF(-2 * size, 5 * size), centre + QPointF(-r, 2.5 * size),
              centre + QPointF(-r, 0));
  // A sweep of -180 from the left side goes clockwise over the top and ends on the right side,
  // where the next curve starts. A positive sweep would pass below the centre and spoil the
  // outline.
  pin.arcTo(QRectF(centre - QPointF(r, r), QSizeF(2 * r, 2 * r)), 180, -180);
  pin.cubicTo(centre + QPointF(r, 2.5 * size), centre + QPointF(2 * size, 5 * size),
              centre + QPointF(0, 8.5 * size));
  p.setPen(Pen(c.darker(150), 1));
  p.setBrush(c);
  p.drawPath(pin);
  p.setBrush(Qt::white);
  p.setPen(Qt::NoPen);
  p.drawEllipse(centre, 1.7 * size, 1.7 * size);
}

void Globe(QPainter &p, const QColor &c) {
  Disc(p, c, QRectF(1.5, 1.5, 13, 13));
  p.setPen(Pen(Qt::white, 1));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(5, 1.5, 6, 13));
  p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
  p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
}

// An ear of grain: the market's goods. The stalk runs from the lower left.
void Ear(QPainter &p, const QColor &c = QColor(0xe0, 0xa8, 0x2a), double scale = 1) {
  // The ear is drawn in axes of its own: the origin at the centre of the box, then the scale, then
  // a clockwise lean of 30 degrees, which takes the foot of the stalk from (0, 7.5) to about
  // (-3.75, 6.5). Saving the state keeps this from reaching the caller.
  p.save();
  p.translate(8, 8);
  p.scale(scale, scale);
  p.rotate(30);
  p.setPen(QPen(c.darker(150), 1.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(0, 7.5), QPointF(0, -6));
  p.setPen(Pen(c.darker(150), 0.8));
  p.setBrush(c);
  // Four pairs of grains, 2.6 apart from y -4.5 to 3.3, lie on both sides of the stalk; a single
  // one above them tops the ear.
  for (int i = 0; i < 4; ++i) {
    const double y = -4.5 + i * 2.6;
    p.drawEllipse(QRectF(-3.4, y - 1.3, 3, 2.6));
    p.drawEllipse(QRectF(0.4, y - 1.3, 3, 2.6));
  }
  p.drawEllipse(QRectF(-1.3, -7.6, 2.6, 3));
  p.restore();
}

// A grain elevator: the delivery point a price is quoted at.
void Silo(QPainter &p, const QColor &c) {
  p.setPen(Pen(c.darker(150), 1));
  p.setBrush(c);
  // Two towers 5 wide, at x 2.5 and 7.5; the arc gives each a half-round top from the left wall to
  // the right one. The narrow darker block after the loop stands beside them, from 12.5 to 14.5.
  for (int i = 0; i < 2; ++i) {
    QPainterPath tower;
    const double x = 2.5 + i * 5;
    tower.moveTo(x, 14.5);
    tower.lineTo(x, 5);
    tower.arcTo(QRectF(x, 2.5, 5, 5), 180, -180);
    tower.lineTo(x + 5, 14.5);
    tower.closeSubpath();
    p.drawPath(tower);
  }
  p.setBrush(c.darker(125));
  p.drawRect(QRectF(12.5, 7.5, 2, 7));
}

void Window(QPainter &p, const QColor &title) {
  p.setPen(Pen(kInk, 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(1.5, 2.5, 13, 11));
  // Begins at (2, 3), the inner edge of the one-unit border, so the border is not painted over.
  p.fillRect(QRectF(2, 3, 12, 2.5), title);
}

// A funnel: the filter by group.
void Funnel(QPainter &p, const QColor &fill, const QColor &line) {
  p.setPen(Pen(line, 1));
  p.setBrush(fill);
  p.drawPolygon(QPolygonF({QPointF(2, 3), QPointF(14, 3), QPointF(9.5, 8.5), QPointF(9.5, 13.5),
                           QPointF(6.5, 11.5), QPointF(6.5, 8.5)}));
}

void Hourglass(QPainter &p, const QColor &c) {
  p.setPen(Pen(kInk, 1));
  p.setBrush(c);
  // The outline passes through (8, 8) twice, which turns one polygon into two triangles meeting at
  // their tips.
  p.drawPolygon(QPolygonF({QPointF(4, 2.5), QPointF(12, 2.5), QPointF(8, 8), QPointF(12, 13.5),
                           QPointF(4, 13.5), QPointF(8, 8)}));
  p.drawLine(QPointF(3, 2.5), QPointF(13, 2.5));
  p.drawLine(QPointF(3, 13.5), QPointF(13, 13.5));
}

// Pictures of the kinds of phone number, in the order of their numbers: other, the
// market's own network, inner, mobile, work, home, fax.
void PhoneKind(QPainter &p, int kind, const QColor &c) {
  // A pale picture takes dark lines, to be read on any ground.
  const bool pale = c.lightness() > 200;
  // The near-white of PHONE_TYPES_W has a lightness of 246 and takes the ink for its lines; the
  // palette's hues are well below 200 and take a darker shade of themselves.
  const QColor line = pale ? kInk : c.darker(160);
  // Kinds 0 and 1 are a stroke with no outline of its own, so a dark one 4.6 wide goes under the
  // pale one of 3.2 and leaves a rim of 0.7 on each side.
  if (pale && kind <= 1) Handset(p, kInk, 4.6);
  switch (kind) {
    case 1:  // the network's own line: a handset that talks over the air
      Handset(p, c);
      p.setPen(Pen(line, 1.1));
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(6, 1, 8, 8), 0, 90 * 16);
      p.drawArc(QRectF(8, -1, 8, 8), 10 * 16, 70 * 16);
      break;
    case 2:  // inner: a desk set
      p.setPen(Pen(line, 1));
      p.setBrush(c);
      p.drawRoundedRect(QRectF(2.5, 8.5, 11, 6), 2, 2);
      p.drawRoundedRect(QRectF(1.5, 4.5, 13, 3), 1.5, 1.5);
      p.setBrush(Qt::white);
      p.setPen(Qt::NoPen);
      for (int i = 0; i < 3; ++i) p.drawRect(QRectF(4.5 + i * 2.5, 10.5, 1.5, 1.5));
      break;
    case 3:  // mobile
      p.setPen(Pen(line, 1));
      p.setBrush(c);
      p.drawRoundedRect(QRectF(4.5, 1.5, 7, 13), 1.5, 1.5);
      p.fillRect(QRectF(5.8, 3.2, 4.4, 7), Qt::white);
      p.setBrush(Qt::white);
      p.setPen(Qt::NoPen);
      p.drawEllipse(QRectF(7.2, 11.4, 1.6, 1.6));
      break;
    case 4:  // work: a briefcase
      p.setPen(Pen(line, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(5.5, 2.5, 5, 3), 1, 1);
      p.setBrush(c);
      p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1.5, 1.5);
      p.drawLine(QPointF(1.5, 8.5), QPointF(14.5, 8.5));
      break;
    case 5:  // home
      p.setPen(Pen(line, 1));
      p.setBrush(c);
      p.drawPolygon(
          QPolygonF({QPointF(8, 1.5), QPointF(14.5, 7.5), QPointF(12.5, 7.5), QPointF(12.5, 14.5),
                     QPointF(3.5, 14.5), QPointF(3.5, 7.5), QPointF(1.5, 7.5)}));
      p.fillRect(QRectF(6.5, 9.5, 3, 5), Qt::white);
      break;
    case 6:  // fax: a machine with a sheet coming out
      p.setPen(Pen(kInk, 1));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 1.5, 7, 6));
      p.setPen(Pen(line, 1));
      p.setBrush(c);
      p.drawRoundedRect(QRectF(1.5, 6.5, 13, 8), 1.5, 1.5);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(3.5, 9, 5, 1.5));
      p.drawRect(QRectF(10, 9, 2.5, 3.5));
      break;
    default:  // another number: a plain handset
      Handset(p, c);
      break;
  }
}

// The order of frames is a contract with whatever shows them: several strips below tie frame n to
// value n, so frames cannot be reordered freely, and the count must match what the glyph handles.
// A glyph may leave the painter moved, scaled or with another pen, because main saves and restores
// the state around each frame. For the same reason each frame starts with no brush.
std::vector<Strip> Strips() {
  return {
      // Open a sound file, play it; and the note's save key, enabled and not.
      {"ACT_SOUND_FILE", 4, 16, 16,
       [](QPainter &p, int f) {
         if (f == 0) return Folder(p);
         if (f == 1) return Speaker(p, 2);
         Disk(p, f == 2 ? Hue(5) : QColor(0xa0, 0xa4, 0xaa));
       }},
      {"BTN_ACT_SEND_VIEW_MSG", 3, 16, 16,
       [](QPainter &p, int f) {
         Envelope(p, QColor(0xf4, 0xe7, 0xb8));
         if (f == 1) Arrow(p, 0, Hue(0));
         if (f == 2) Check(p, Hue(5));
       }},
      {"BTN_ADD_PHONEUS", 1, 16, 16,
       [](QPainter &p, int) {
         Handset(p, kInk);
         Plus(p, Hue(0));
       }},
      {"BTN_ALARMS", 3, 16, 16,
       [](QPainter &p, int f) {
         // Frames 0, 1 and 2 are the same bell in grey, yellow and red.
         const QColor c = f == 0 ? Hue(4) : f == 1 ? Hue(1) : Hue(3);
         p.setPen(Pen(c.darker(150)));
         p.setBrush(c);
         QPainterPath bell;
         bell.moveTo(3, 12);
         bell.cubicTo(5, 10, 4, 3, 8, 3);
         bell.cubicTo(12, 3, 11, 10, 13, 12);
         bell.closeSubpath();
         p.drawPath(bell);
         p.drawEllipse(QRectF(6.5, 12, 3, 3));
       }},
      {"BTN_ARHIV", 1, 16, 16, [](QPainter &p, int) { ArchiveBox(p); }},
      {"BTN_ARROWS", 9, 16, 16,
       [](QPainter &p, int f) {
         // Left, right, up, down, then up-left, up-right, down-left, down-right; the ninth frame
         // is the right arrow again, in green. The table needs an entry for each frame of the
         // strip.
         const double angles[] = {180, 0, 270, 90, 225, 315, 135, 45, 0};
         Arrow(p, angles[f], f == 8 ? Hue(0) : kInk);
       }},
      {"BTN_ATTENTION_ON", 8, 16, 16, [](QPainter &p, int f) { Badge(p, Hue(f + 3), "!"); }},
      {"BTN_CALCULATOR", 2, 16, 16,
       [](QPainter &p, int f) {
         Tile(p, f ? Hue(5) : Hue(4));
         p.fillRect(QRectF(4, 3.5, 8, 3), Qt::white);
         for (int i = 0; i < 2; ++i)
           for (int j = 0; j < 3; ++j) p.fillRect(QRectF(4 + j * 3, 8 + i * 3, 2, 2), Qt::white);
       }},
      {"BTN_CATVIEW", 3, 16, 16,
       [](QPainter &p, int f) {
         // Frame 0 starts its lines at x 3, 5 and 7, stepping in like a tree; the other two start
         // them at 3. Frame 2 adds a border, which stays unfilled because no brush is set.
         p.setPen(Pen(kInk));
         for (int i = 0; i < 3; ++i)
           p.drawLine(QPointF(3 + (f == 0 ? i * 2 : 0), 4 + i * 4), QPointF(13, 4 + i * 4));
         if (f == 2) p.drawRect(QRectF(2.5, 2.5, 11, 11));
       }},
      {"BTN_CHECK_USSTATUS", 1, 16, 16,
       [](QPainter &p, int) {
         Person(p, Hue(5));
         Check(p, Hue(0));
       }},
      {"BTN_DELETE", 1, 16, 16,
       [](QPainter &p, int) {
         p.setPen(QPen(Hue(3), 2.6, Qt::SolidLine, Qt::RoundCap));
         p.drawLine(4, 4, 12, 12);
         p.drawLine(12, 4, 4, 12);
       }},
      {"BTN_EXPAND_COLLAPS", 6, 16, 16,
       [](QPainter &p, int f) {
         p.setPen(Pen(kInk, 1));
         // The frames go in pairs: a box with a plus or a minus, a triangle to the right or down,
         // a double chevron up or down.
         if (f < 2) {
           p.setBrush(Qt::white);
           p.drawRect(QRectF(3.5, 3.5, 9, 9));
           p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
           if (f == 0) p.drawLine(QPointF(8, 5.5), QPointF(8, 10.5));
         } else if (f < 4) {
           p.setPen(Qt::NoPen);
           p.setBrush(kInk);
           p.drawPolygon(f == 2 ? QPolygonF({QPointF(6, 4), QPointF(11, 8), QPointF(6, 12)})
                                : QPolygonF({QPointF(4, 6), QPointF(12, 6), QPointF(8, 11)}));
         } else {
           p.setPen(Pen(kInk, 1.6));
           // The sign turns the chevron over: with -1 the ends lie at y + 2 and the middle at y -
           // 2, so it points up; with 1 it points down.
           const double d = f == 4 ? -1 : 1;
           for (double y : {6.0, 10.0})
             p.drawPolyline(
                 QPolygonF({QPointF(4, y - 2 * d), QPointF(8, y + 2 * d), QPointF(12, y - 2 * d)}));
         }
       }},
      {"BTN_FORM_ACT", 3, 16, 16,
       [](QPainter &p, int f) {
         p.setPen(Pen(kInk));
         p.setBrush(Qt::white);
         p.drawRect(QRectF(2.5, 3.5, 11, 9));
         p.fillRect(QRectF(3, 4, 10, 2), Hue(5));
         if (f == 1) Plus(p, Hue(0));
         if (f == 2) Check(p, Hue(0));
       }},
      {"BTN_GROUP_CHOOSE", 2, 16, 16,
       [](QPainter &p, int f) {
         // The back figure's shift is undone before the front one gets its own. Otherwise the two
         // would add up to (1, 1), and the figures would stand 3 units apart instead of 5.
         p.save();
         p.translate(-2, 0);
         Person(p, Hue(4));
         p.restore();
         p.translate(3, 1);
         Person(p, f ? Hue(0) : Hue(5));
       }},
      {"BTN_HELP", 1, 16, 16,
       [](QPainter &p, int) {
         Disc(p, Hue(5), QRectF(1.5, 1.5, 13, 13));
         Label(p, "?", Qt::white, 11);
       }},
      // The contact list's hot bar, in pairs of the normal and the switched look: offline
      // contacts shown / hidden, groups shown / hidden, sounds on / off; then my information.
      {"BTN_HOT_COMMANDS", 7, 16, 16,
       [](QPainter &p, int f) {
         switch (f) {
           case 0:
           case 1:
             p.save();
             p.translate(-1.5, 0);
             Person(p, Hue(4));
             p.restore();
             // Both frames show a figure with a grey dot; the switched one has a paler dot and a
             // slash across the picture.
             Disc(p, f == 0 ? Hue(4) : Hue(4).lighter(130), QRectF(10.5, 9.5, 5, 5));
             if (f == 1) Slash(p);
             break;
           case 2:
           case 3:
             if (f == 2) {
               // The scale shrinks the folder towards the upper left corner, which leaves room
               // below it for two rows and the lines that tie them to it.
               p.save();
               p.scale(0.6, 0.6);
               Folder(p);
               p.restore();
               for (int i = 0; i < 2; ++i) {
                 p.fillRect(QRectF(5, 10 + i * 3.5, 2, 2), Hue(5));
                 p.fillRect(QRectF(8, 10 + i * 3.5, 7, 2), kInk);
               }
               p.setPen(Pen(Hue(4), 1));
               p.drawPolyline(QPolygonF({QPointF(3, 9), QPointF(3, 14.5), QPointF(4.5, 14.5)}));
               p.drawLine(QPointF(3, 11), QPointF(4.5, 11));
             } else {
               // The switched look is a plain list: three rows at one level, with no folder and no
               // connecting lines.
               for (int i = 0; i < 3; ++i) {
                 p.fillRect(QRectF(2, 3 + i * 4, 2, 2), Hue(5));
                 p.fillRect(QRectF(5, 3 + i * 4, 9, 2), kInk);
               }
             }
             break;
           case 4:
             Speaker(p, 2);
             break;
           case 5:
             Speaker(p, 0);
             break;
           default:
             Person(p, Hue(5));
             Disc(p, Hue(0), QRectF(8.5, 8.5, 7, 7));
             // The letter i is made of strokes along the disc's vertical axis, x 12, so no font
             // takes part.
             p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::FlatCap));
             p.drawLine(QPointF(12, 11.3), QPointF(12, 14));
             p.drawPoint(QPointF(12, 10));
             break;
         }
       }},
      {"BTN_LIST", 3, 16, 16,
       [](QPainter &p, int f) {
         // The frames differ only in the colour of the bullets: blue, violet, teal.
         for (int i = 0; i < 3; ++i) {
           p.fillRect(QRectF(2, 3 + i * 4, 2, 2), Hue(f + 5));
           p.fillRect(QRectF(5, 3 + i * 4, 9, 2), kInk);
         }
       }},
      {"BTN_NEWCONTACT", 1, 16, 16,
       [](QPainter &p, int) {
         Person(p, Hue(5));
         Plus(p, Hue(0));
       }},
      {"BTN_SEARCH", 1, 16, 16,
       [](QPainter &p, int) {
         p.setPen(Pen(kInk, 1.6));
         p.setBrush(QColor(0xdd, 0xee, 0xff));
         p.drawEllipse(QRectF(2, 2, 8, 8));
         p.setPen(QPen(kInk, 2.6, Qt::SolidLine, Qt::RoundCap));
         p.drawLine(QPointF(9.5, 9.5), QPointF(13.5, 13.5));
       }},
      {"BTN_SETTINGS", 3, 16, 16,
       [](QPainter &p, int f) {
         // Eight teeth, one every 45 degrees, run from radius 4 to 6. The disc of radius 4.5 is
         // drawn after them and covers their inner ends, so they seem to grow out of the wheel.
         p.setPen(QPen(Hue(f + 4), 2.4, Qt::SolidLine, Qt::RoundCap));
         for (int i = 0; i < 8; ++i) {
           const double a = i * M_PI / 4;
           p.drawLine(QPointF(8 + 4 * std::cos(a), 8 + 4 * std::sin(a)),
                      QPointF(8 + 6 * std::cos(a), 8 + 6 * std::sin(a)));
         }
         Disc(p, Hue(f + 4), QRectF(3.5, 3.5, 9, 9));
         // Only the brush changes here: the hole is outlined with the darker pen that Disc left
         // set.
         p.setBrush(Qt::white);
         p.drawEllipse(QRectF(6, 6, 4, 4));
       }},
      {"BTN_SIPPHONE", 4, 16, 16,
       [](QPainter &p, int f) {
         // Green, yellow, grey and red for frames 0 to 3.
         Handset(p, f == 3 ? Hue(3) : Hue(f == 0 ? 0 : f == 1 ? 1 : 4));
       }},
      {"BTN_SMILE", 1, 16, 16,
       [](QPainter &p, int) {
         Disc(p, Hue(1), QRectF(1.5, 1.5, 13, 13));
         p.setBrush(kInk);
         p.setPen(Qt::NoPen);
         p.drawEllipse(QRectF(5, 5, 2, 2.5));
         p.drawEllipse(QRectF(9, 5, 2, 2.5));
         p.setPen(Pen(kInk));
         p.setBrush(Qt::NoBrush);
         // A negative span goes clockwise: from -30 to -150 degrees through the lowest point of
         // the oval, which leaves the corners of the mouth turned up.
         p.drawArc(QRectF(4.5, 5, 7, 6), -30 * 16, -120 * 16);
       }},
      {"BTN_VOLUME", 4, 16, 16, [](QPainter &p, int f) { Speaker(p, f); }},
      // Delivery points: their folders, a point (an elevator) and the tab of them.
      {"CATALOG_BASIS", 3, 16, 16,
       [](QPainter &p, int f) {
         if (f == 0) {
           Folder(p);
           p.save();
           p.translate(5, 6);
           p.scale(0.5, 0.5);
           Silo(p, Hue(4));
           p.restore();
         } else if (f == 1) {
           Silo(p, Hue(4));
         } else {
           Silo(p, Hue(4).lighter(120));
           Pin(p, Hue(3), QPointF(10.5, 0.5), 0.6);
         }
       }},
      // Goods: their folders, a good (an ear of grain), a sack, the tab of goods, a sheaf.
      {"CATALOG_EMITENTS", 5, 16, 16,
       [](QPainter &p, int f) {
         // The default branch is frame 1, the single ear; it would also answer for a frame added
         // without a case of its own.
         switch (f) {
           case 0:
             Folder(p);
             p.save();
             p.translate(4, 5);
             p.scale(0.6, 0.6);
             Ear(p);
             p.restore();
             break;
           case 2:
             p.setPen(Pen(QColor(0x8a, 0x6a, 0x3a), 1));
             p.setBrush(QColor(0xd9, 0xb8, 0x7c));
             p.drawRoundedRect(QRectF(3, 4.5, 10, 10), 4, 4);
             p.drawLine(QPointF(6, 4.5), QPointF(10, 4.5));
             p.drawPolyline(QPolygonF({QPointF(5.5, 2), QPointF(8, 4.5), QPointF(10.5, 2)}));
             break;
           case 3:
             // The first ear's shift is undone before the second gets its own, so the two stand
             // 4.5 units apart.
             p.save();
             p.translate(-2.5, 0.5);
             Ear(p, QColor(0xc9, 0x8e, 0x1a), 0.8);
             p.restore();
             p.translate(2, -0.5);
             Ear(p, QColor(0xe0, 0xa8, 0x2a), 0.8);
             break;
           case 4: {  // a heap of grain
             QPainterPath heap;
             heap.moveTo(1.5, 14.5);
             heap.cubicTo(4, 5, 12, 5, 14.5, 14.5);
             heap.closeSubpath();
             p.setPen(Pen(QColor(0xa8, 0x78, 0x14), 1));
             p.setBrush(QColor(0xe0, 0xa8, 0x2a));
             p.drawPath(heap);
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(0xa8, 0x78, 0x14));
             for (const QPointF &grain : {QPointF(6, 11), QPointF(9, 9.5), QPointF(10.5, 12.5),
                                          QPointF(4.5, 13), QPointF(7.5, 13.5)})
               p.drawEllipse(grain, 0.8, 1.1);
             break;
           }
           default:
             Ear(p);
             break;
         }
       }},
      // The main catalogs: regions, organisations, users, references, the tab of
      // organisations, a desk of notes, labels, a card, favourites, news, an organisation's
      // section and the region of a filter.
      {"CATALOG_MAIN", 12, 16, 16,
       [](QPainter &p, int f) {
         // Frames 0 to 10 have cases of their own, and the default is frame 11, the pin.
         switch (f) {
           case 0:
             Globe(p, Hue(7));
             break;
           case 1:
             Building(p, Hue(5));
             break;
           case 2:
             Person(p, Hue(5));
             break;
           case 3:
             p.setPen(Pen(Hue(6).darker(150), 1));
             p.setBrush(Hue(6));
             p.drawRoundedRect(QRectF(3.5, 1.5, 10, 13), 1, 1);
             p.fillRect(QRectF(4, 12, 9, 2), Qt::white);
             p.fillRect(QRectF(6, 4, 5, 2), Qt::white);
             break;
           case 4:
             Building(p, Hue(4));
             // The figure stands at three quarters of its size over the lower right of the
             // building. The move needs no undoing, as the frame ends here.
             p.translate(4, 2);
             p.scale(0.75, 0.75);
             Person(p, Hue(5));
             break;
           case 5:
             Folder(p);
             break;
           case 6:
             p.setPen(Pen(Hue(0).darker(150), 1));
             p.setBrush(Hue(0));
             p.drawPolygon(QPolygonF({QPointF(1.5, 8), QPointF(5.5, 3.5), QPointF(14.5, 3.5),
                                      QPointF(14.5, 12.5), QPointF(5.5, 12.5)}));
             p.setBrush(Qt::white);
             p.drawEllipse(QRectF(4.5, 7, 2, 2));
             break;
           case 7:
             p.setPen(Pen(kInk, 1));
             p.setBrush(Qt::white);
             p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 1.5, 1.5);
             p.setBrush(Hue(5));
             p.setPen(Qt::NoPen);
             p.drawEllipse(QRectF(3.5, 5.5, 3, 3));
             p.fillRect(QRectF(8, 6, 5, 1.5), kInk);
             p.fillRect(QRectF(8, 9, 4, 1.5), Hue(4));
             break;
           case 8: {
             QPolygonF star;
             // Ten points 36 degrees apart, clockwise from the top, alternate between radius 7 and
             // 3: the first is (8, 1.5), the second near (9.8, 6.1). The centre lies half a unit
             // low because a five-pointed star reaches less far down than up.
             for (int i = 0; i < 10; ++i) {
               const double a = -M_PI / 2 + i * M_PI / 5, r = i % 2 ? 3 : 7;
               star << QPointF(8 + r * std::cos(a), 8.5 + r * std::sin(a));
             }
             p.setPen(Pen(Hue(1).darker(150), 1));
             p.setBrush(Hue(1));
             p.drawPolygon(star);
             break;
           }
           case 9:
             p.setPen(Pen(kInk, 1));
             p.setBrush(Qt::white);
             p.drawRect(QRectF(1.5, 2.5, 13, 11));
             p.fillRect(QRectF(3, 4, 10, 2), kInk);
             p.fillRect(QRectF(3, 7.5, 4, 4), Hue(5));
             p.fillRect(QRectF(8, 7.5, 5, 1), Hue(4));
             p.fillRect(QRectF(8, 9.5, 5, 1), Hue(4));
             p.fillRect(QRectF(8, 11.5, 5, 1), Hue(4));
             break;
           case 10:
             p.setPen(Pen(kInk, 1));
             // One line drops from the upper box at (8, 6) to y 8.5 and branches to the two lower
             // boxes, which are drawn afterwards and meet its ends.
             p.drawPolyline(
                 QPolygonF({QPointF(8, 6), QPointF(8, 8.5), QPointF(3.5, 8.5), QPointF(3.5, 10)}));
             p.drawPolyline(QPolygonF({QPointF(8, 8.5), QPointF(12.5, 8.5), QPointF(12.5, 10)}));
             p.setBrush(Hue(5));
             p.drawRect(QRectF(5.5, 1.5, 5, 4.5));
             p.setBrush(Hue(7));
             p.drawRect(QRectF(1.5, 10.5, 4.5, 4));
             p.drawRect(QRectF(10, 10.5, 4.5, 4));
             break;
           default:
             Pin(p, Hue(3));
             break;
         }
       }},
      {"E_MAIL", 1, 16, 16, [](QPainter &p, int) { Envelope(p, QColor(0xf4, 0xe7, 0xb8)); }},
      {"FLAG_IMPORTANT", 2, 16, 16,
       [](QPainter &p, int f) {
         p.setPen(Pen(kInk));
         p.drawLine(QPointF(4, 2), QPointF(4, 14));
         p.setBrush(f ? Hue(3) : Hue(4));
         p.drawPolygon(QPolygonF({QPointF(4, 2.5), QPointF(13, 5), QPointF(4, 8.5)}));
       }},
      // Forums: a forum, one being asked, one not subscribed, one subscribed but not yet
      // confirmed, a confirmed subscription; then the notice commands new, edit, delete, reply.
      {"FORUM_IMAGES", 9, 16, 16,
       [](QPainter &p, int f) {
         // Colour carries the state: both bubbles are pale while a forum is being asked (1) or not
         // subscribed (2), the front one is blue while a subscription waits to be confirmed (3),
         // and yellow with blue stands for the plain forum (0) and the confirmed one (4).
         const QColor blue(0x9c, 0xc3, 0xf0), pale(0xe3, 0xe7, 0xec);
         switch (f) {
           case 0:
             Talk(p, QColor(0xff, 0xd8, 0x4a), blue);
             break;
           case 1:
             Talk(p, pale, pale);
             p.save();
             p.translate(7, 6);
             p.scale(0.6, 0.6);
             Hourglass(p, Hue(1));
             p.restore();
             break;
           case 2:
             Talk(p, pale, pale);
             break;
           case 3:
             Talk(p, pale, blue);
             Disc(p, Hue(1), QRectF(9.5, 9.5, 6, 6));
             break;
           case 4:
             Talk(p, QColor(0xff, 0xd8, 0x4a), blue);
             Check(p, Hue(0));
             break;
           case 5:
             Bubble(p, blue);
             Plus(p, Hue(0));
             break;
           case 6:
             Bubble(p, blue);
             SmallPencil(p);
             break;
           case 7:
             Bubble(p, blue);
             Cross(p, Hue(3));
             break;
           default:
             Bubble(p, blue);
             // Maps x to 15 - x and so mirrors the arrow drawn next: its quarter ring, which would
             // run from the top to the left, now runs from (8.5, 8.5) to (13.5, 13.5) and points
             // down.
             p.translate(15, 0);
             p.scale(-1, 1);
             RoundArrow(p, Hue(0), QRectF(1.5, 8.5, 10, 10), 90, 90);
             break;
         }
       }},
      // Forums with news: a forum, one with new notices (it stands for the forum's own
      // picture), an unread notice (a row's mark and the command that clears them).
      {"FORUM_IMG_EX", 3, 16, 16,
       [](QPainter &p, int f) {
         // The unread mark stands alone in the middle of its frame. In the other two the dot sits
         // in the upper right corner over the bubbles, green in frame 0 and red in frame 1.
         if (f == 2) {
           Disc(p, Hue(5), QRectF(4.5, 4.5, 7, 7));
           return;
         }
         Talk(p, QColor(0xff, 0xd8, 0x4a), QColor(0x9c, 0xc3, 0xf0));
         Disc(p, f == 1 ? Hue(3) : Hue(0), QRectF(9.5, 0.5, 6, 6));
       }},
      {"NEMB_INFORMERS", 4, 16, 16,
       [](QPainter &p, int f) {
         Envelope(p, QColor(0xf4, 0xe7, 0xb8));
         // The corner dot is blue, green, orange and red for frames 0 to 3.
         Disc(p, Hue(f == 0 ? 5 : f == 1 ? 0 : f == 2 ? 2 : 3), QRectF(9.5, 0.5, 6, 6));
       }},
      {"LINE_CONNECTING_TRAY", 4, 16, 16,
       [](QPainter &p, int f) {
         for (int i = 0; i < 4; ++i) {
           // Starts at the top and goes clockwise in quarter turns, since y points down. The dot
           // with the frame's number is green and the other three grey, so showing the frames in
           // order makes the light run round.
           const double a = i * M_PI / 2 - M_PI / 2;
           Disc(p, i == f ? Hue(0) : Hue(4),
                QRectF(6 + 4.5 * std::cos(a), 6 + 4.5 * std::sin(a), 4, 4));
         }
       }},
      // Frame n is status n: nothing known, online, offline, away, not available, do not
      // disturb. Nothing known is only a ring: no presence has been heard at all.
      {"LINE_STATUSES", 6, 16, 16,
       [](QPainter &p, int f) {
         if (f == 0) {
           p.setPen(Pen(Hue(4), 1.6));
           p.setBrush(Qt::NoBrush);
           p.drawEllipse(QRectF(3, 3, 10, 10));
         } else {
           // Indexed by status: online green, offline grey, away yellow, not available orange, do
           // not disturb red. Entry 0 only keeps the others in step, because status 0 took the
           // branch above.
           static const int kStatusHue[] = {4, 0, 4, 1, 2, 3};
           Disc(p, Hue(kStatusHue[f]));
         }
       }},
      {"LIVE_MESSAGE_INSTATUS", 1, 16, 16,
       [](QPainter &p, int) { Envelope(p, QColor(0xff, 0xd8, 0x4a), QRectF(8.5, 9.5, 7, 5)); }},
      {"LIVE_MESSAGE_MAIN", 1, 16, 16,
       [](QPainter &p, int) { Envelope(p, QColor(0xff, 0xd8, 0x4a)); }},
      {"MARK_UNDER", 10, 16, 16,
       [](QPainter &p, int f) {
         // One character for each of the ten frames. The hues wrap, so frames 8 and 9 share the
         // colours of 0 and 1 and are told apart by the letter.
         Badge(p, Hue(f), QStringList({"+", "-", "x", "v", "*", "!", "?", "i", "s", "o"})[f]);
       }},
      {"PENCIL_INSTATUS", 1, 16, 16,
       [](QPainter &p, int) {
         p.setPen(QPen(Hue(2), 3, Qt::SolidLine, Qt::FlatCap));
         p.drawLine(QPointF(13, 3), QPointF(5, 11));
         p.setPen(Pen(kInk));
         p.drawLine(QPointF(5, 11), QPointF(3, 13));
       }},
      // The phone window's keys: the keypad's toggle, the voice settings, the star key; the
      // dial field's directory and search buttons, white on its blue; the sound's output and
      // the microphone.
      {"PHONE_KEYPAD", 7, 16, 16,
       [](QPainter &p, int f) {
         switch (f) {
           case 0:
             p.setPen(Qt::NoPen);
             p.setBrush(kInk);
             for (int row = 0; row < 3; ++row)
               for (int column = 0; column < 3; ++column)
                 p.drawRoundedRect(QRectF(2.5 + column * 4, 2.5 + row * 4, 3, 3), 0.8, 0.8);
             return;
           case 1:
             Headset(p, kInk);
             return;
           case 2:
             Label(p, "*", kInk, 16);
             return;
           case 3:
             p.setPen(Pen(Qt::white));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1.5, 1.5);
             for (int i = 0; i < 3; ++i)
               p.drawLine(QPointF(5, 5.5 + i * 2.5), QPointF(11, 5.5 + i * 2.5));
             return;
           case 4:
             Lens(p, Qt::white);
             return;
           case 5:
             Speaker(p, 2);
             return;
           default:
             Microphone(p, kInk);
         }
       }},
      {"PHONE_TUBES", 7, 16, 16, [](QPainter &p, int f) { Handset(p, Hue(f)); }},
      // Frame n is phone number kind n (other, the network's own, inner, mobile, work, home,
      // fax); the W strip is the same in white for a dark ground.
      {"PHONE_TYPES", 7, 16, 16,
       [](QPainter &p, int f) {
         // Indexed by number kind: grey for other, green for the network's own, teal for inner,
         // blue for mobile, orange for work, violet for home, and grey again for fax, whose shape
         // tells it from kind 0.
         static const int kKindHue[] = {4, 0, 7, 5, 2, 6, 4};
         PhoneKind(p, f, Hue(kKindHue[f]));
       }},
      {"PHONE_TYPES_W", 7, 16, 16,
       [](QPainter &p, int f) { PhoneKind(p, f, QColor(0xf4, 0xf6, 0xf8)); }},
      // Quote, copy, and copy as a quote.
      {"QUOTE_COPY", 3, 16, 16,
       [](QPainter &p, int f) {
         // Draws a pair of quote marks with at as the upper left corner: two discs 3.2 wide and 4
         // apart, each with a tail curving down to the left. It holds the frame's painter by
         // reference, so it follows the transform in force when it is called.
         const auto quote = [&p](QPointF at, const QColor &c) {
           p.setPen(Qt::NoPen);
           p.setBrush(c);
           for (double dx : {0.0, 4.0}) {
             p.drawEllipse(QRectF(at.x() + dx, at.y(), 3.2, 3.2));
             QPainterPath tail;
             tail.moveTo(at.x() + dx + 3.2, at.y() + 1.6);
             tail.quadTo(at.x() + dx + 3.2, at.y() + 5, at.x() + dx + 0.6, at.y() + 6);
             tail.lineTo(at.x() + dx + 1.2, at.y() + 3);
             p.drawPath(tail);
           }
         };
         if (f == 0) {
           // Enlarged by half for the frame that has nothing else in it; the corner (2, 3.5) lands
           // at (1.5, 3.25).
           p.translate(-1.5, -2);
           p.scale(1.5, 1.5);
           quote(QPointF(2, 3.5), Hue(5));
           return;
         }
         // Only frame 1 is lined. Frame 2 leaves the front sheet blank so that the quote marks do
         // not lie over lines.
         Copies(p, f == 1);
         if (f == 2) quote(QPointF(7, 7.5), Hue(5));
       }},
      {"REG_ACT", 2, 16, 16, [](QPainter &p, int f) { Person(p, f ? Hue(0) : Hue(4)); }},
      // Requests: new, copy, change, delete, withdraw, restore.
      {"REQUEST_ACTIONS", 6, 16, 16,
       [](QPainter &p, int f) {
         // The copy shows two sheets, so it leaves before the common part; the other actions lay
         // their mark over a single sheet.
         if (f == 1) {
           Copies(p, true);
           return;
         }
         Sheet(p);
         SheetLines(p, 4.5, 8.5, 3);
         switch (f) {
           case 0:
             Plus(p, Hue(0));
             break;
           case 2:
             SmallPencil(p);
             break;
           case 3:
             Cross(p, Hue(3));
             break;
           case 4:
             Disc(p, Hue(2), QRectF(7.5, 7.5, 8, 8));
             p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(9.5, 11.5), QPointF(13.5, 11.5));
             break;
           default:
             // Frame 5, restore: three quarters of a ring, clockwise from 200 degrees over the top
             // to -70.
             RoundArrow(p, Hue(0), QRectF(7.5, 7.5, 7, 7), 200, -270);
             break;
         }
       }},
      // Request windows by their view kind: my own requests, the posted ones, the archive; the
      // last for any other view.
      {"TERMINAL_CHILDFORMS", 4, 16, 16,
       [](QPainter &p, int f) {
         if (f == 2) {
           ArchiveBox(p);
           return;
         }
         // Frame 3 matches neither branch below and stays an empty window with a grey title.
         Window(p, f == 0 ? Hue(0) : f == 1 ? Hue(5) : Hue(4));
         if (f == 0) {
           p.translate(3, 5);
           p.scale(0.6, 0.6);
           Person(p, Hue(0));
         } else if (f == 1) {
           for (int i = 0; i < 3; ++i) {
             p.fillRect(QRectF(3.5, 7 + i * 2.2, 2, 1.2), i == 1 ? Hue(3) : Hue(0));
             p.fillRect(QRectF(6.5, 7 + i * 2.2, 6, 1.2), kInk);
           }
         }
       }},
      // Synchronise the two lists; the filter by group, on a light and on a grey bar.
      {"TERMINAL_EX", 3, 16, 16,
       [](QPainter &p, int f) {
         if (f == 0) {
           // Two clockwise arcs of 150 degrees, the second starting half a turn after the first.
           // They end at 10 and -170 degrees, so each head stops 30 degrees short of the other
           // arc's tail.
           RoundArrow(p, Hue(5), QRectF(3, 3, 10, 10), 160, -150);
           RoundArrow(p, Hue(5), QRectF(3, 3, 10, 10), -20, -150);
           return;
         }
         Funnel(p, f == 1 ? Hue(5) : Qt::white, f == 1 ? Hue(5).darker(150) : kInk);
       }},
      // An information link and the menu of them.
      {"TERMINAL_INFO", 2, 16, 16,
       [](QPainter &p, int f) {
         if (f == 0) {
           Globe(p, Hue(5));
           return;
         }
         Disc(p, Hue(5), QRectF(1.5, 1.5, 13, 13));
         Label(p, "i", Qt::white, 11);
       }},
      {"VOIP_USER_STATUS", 4, 16, 16,
       [](QPainter &p, int f) {
         // Green, yellow, red and grey in frame order. BTN_SIPPHONE has its last two the other way
         // round, so the frame numbers of the two strips are not interchangeable.
         Handset(p, Hue(f == 0 ? 0 : f == 1 ? 1 : f == 2 ? 3 : 4));
       }},
      // Strips of their own frame sizes; drawn in a 16-unit box scaled to the frame.
      {"PHONE_DIOD_24X24", 5, 24, 24, [](QPainter &p, int f) { Disc(p, Hue(f == 4 ? 4 : f)); }},
      // Transfer and conference of the call, the mute key's ground, backspace.
      {"PHONE_ACT_21X21", 4, 21, 21,
       [](QPainter &p, int f) {
         if (f == 2) {
           Speaker(p, 2);
           return;
         }
         if (f == 3) {
           p.setPen(Pen(kInk, 1.4));
           p.setBrush(Qt::NoBrush);
           p.drawPolygon(QPolygonF({QPointF(1.5, 8), QPointF(5.5, 3.5), QPointF(14.5, 3.5),
                                    QPointF(14.5, 12.5), QPointF(5.5, 12.5)}));
           // The outline narrows to a point on the left, so the cross is centred at x 10, in its
           // wide part.
           Cross(p, kInk, QPointF(10, 8), 2.2);
           return;
         }
         Handset(p, Hue(0));
         if (f == 1) {
           Plus(p, kInk);
           return;
         }
         // Frame 0, transfer. Halved and moved by (6, 6), the arrow is centred on (10, 10) and
         // reaches from x 7 to 13.
         p.save();
         p.translate(6, 6);
         p.scale(0.5, 0.5);
         Arrow(p, 0, kInk);
         p.restore();
       }},
      {"PHONE_YESNO_26X10", 2, 26, 10,
       [](QPainter &p, int f) {
         // The answer key's handset lifted, the hang-up key's laid down: the shape tells
         // them apart where the colour does not.
         if (f) {
           // Together the two calls map y to 16 - y, so the end pieces move from 10..15 to 1..6.
           // They work in glyph units; the 26 by 10 frame then stretches the picture 1.625 times
           // across and squeezes its height to 0.625.
           p.translate(0, 16);
           p.scale(1, -1);
         }
         Receiver(p, f ? Hue(3) : Hue(0));
       }},
  };
}

// The product's mark: a ripe ear of grain on a green field.
void Mark(QPainter &p) {
  // Drawn in glyph units, so the same mark serves the 32-pixel icons at scale 2 and the banner at
  // 4.5.
  Disc(p, QColor(0x2f, 0x8a, 0x4a), QRectF(1, 1, 14, 14));
  Ear(p, QColor(0xf2, 0xbe, 0x3a), 0.9);
}

// The name is not owned: it points to a literal or to a copy that lasts as long as the program. An
// empty glyph is what makes an icon a note, and the label is read only then.
struct Icon {
  const char *name;
  QColor color;
  QString label;  // a note's icon (no glyph): a sheet of its colour with this mark
  Glyph glyph;    // else a picture on a tile of the colour (none when transparent)
};

std::vector<Icon> Icons() {
  const Glyph mark = [](QPainter &p, int) { Mark(p); };
  const QColor pale(0xee, 0xf3, 0xf8);
  std::vector<Icon> icons = {
      {"MAINICON", Qt::transparent, "", mark},
      {"APPMNICON", Qt::transparent, "", mark},
      {"APPTRAYICON", Qt::transparent, "", mark},
      {"OVANTICON", Qt::transparent, "", mark},
      {"REGFORMICON", pale, "",
       [](QPainter &p, int) {
         Person(p, Hue(5));
         Plus(p, Hue(0));
       }},
      {"HISTORYICON", pale, "",
       [](QPainter &p, int) {
         Disc(p, Qt::white, QRectF(2.5, 2.5, 11, 11));
         p.setPen(Pen(kInk, 1.4));
         p.drawPolyline(QPolygonF({QPointF(8, 4.5), QPointF(8, 8), QPointF(10.5, 9.5)}));
         // Counter-clockwise from 150 degrees by the left side to 270, so the head lies at the
         // bottom, (8, 15), and points right, against the way the hands turn.
         RoundArrow(p, Hue(5), QRectF(1, 1, 14, 14), 150, 120);
       }},
      {"MESSAGEICON", pale, "", [](QPainter &p, int) { Envelope(p, QColor(0xff, 0xd8, 0x4a)); }},
      {"FONIVEL", pale, "", [](QPainter &p, int) { PhoneKind(p, 1, Hue(0)); }},
      {"NEWREQUEST", pale, "",
       [](QPainter &p, int) {
         Sheet(p);
         SheetLines(p, 4.5, 8.5, 3);
         Plus(p, Hue(0));
       }},
      {"TARSKTERMINAL", pale, "",
       [](QPainter &p, int) {
         Window(p, Hue(5));
         p.setPen(Pen(Hue(0), 1.3));
         p.drawPolyline(
             QPolygonF({QPointF(3, 12), QPointF(6, 9), QPointF(8.5, 10.5), QPointF(13, 6.5)}));
         p.translate(8, 4.5);
         p.scale(0.5, 0.5);
         Ear(p);
       }},
  };
  // In the order of the note colours: blue, yellow, green, red, white (the editor's bar
  // takes the same hues).
  const QColor notes[] = {QColor(167, 183, 243), QColor(255, 246, 166), QColor(150, 226, 150),
                          QColor(255, 167, 167), QColor(0xf4, 0xf4, 0xf4)};
  for (int i = 0; i < 5; ++i) {
    // Icon keeps a bare pointer while qPrintable's buffer goes at the end of the statement, so the
    // name is copied; the copies live until the program ends. Colour 0 gives ZZZ_NOTE_C0, the
    // plain note, and ZZZ_NOTE_CA0, the one with the mark.
    icons.push_back({strdup(qPrintable(QString("ZZZ_NOTE_C%1").arg(i))), notes[i], "", nullptr});
    icons.push_back({strdup(qPrintable(QString("ZZZ_NOTE_CA%1").arg(i))), notes[i], "!", nullptr});
  }
  return icons;
}

// A note is drawn directly in the 32 pixels of the image, any other icon as a 16-unit glyph scaled
// up. An icon is a single picture, so its glyph is given frame 0.
QImage DrawIcon(const Icon &icon) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (!icon.glyph) {
    // A note: a sheet of its colour with the corner turned, lined; "!" marks an alarm.
    const QRectF r(5.5, 2.5, 21, 27);
    const double fold = 7;
    p.setPen(QPen(icon.color.darker(150), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    p.setBrush(icon.color);
    p.drawPolygon(QPolygonF({r.topLeft(), QPointF(r.right() - fold, r.top()),
                             QPointF(r.right(), r.top() + fold), r.bottomRight(), r.bottomLeft()}));
    p.setBrush(icon.color.darker(115));
    p.drawPolygon(
        QPolygonF({QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold),
                   QPointF(r.right(), r.top() + fold)}));
    p.setPen(QPen(icon.color.darker(140), 1.5));
    // Rows at y 14, 19 and 24, below the fold, which ends at 9.5.
    for (int i = 0; i < 3; ++i) p.drawLine(QPointF(9, 14 + i * 5), QPointF(23, 14 + i * 5));
    if (!icon.label.isEmpty()) {
      // The badge comes after the rows because it covers the right ends of the lower two.
      p.setPen(QPen(Hue(3).darker(130), 1));
      p.setBrush(Hue(3));
      p.drawEllipse(QRectF(16.5, 16.5, 14, 14));
      QFont f = p.font();
      f.setPixelSize(12);
      f.setBold(true);
      p.setFont(f);
      p.setPen(Qt::white);
      p.drawText(QRectF(16.5, 16.5, 14, 14), Qt::AlignCenter, icon.label);
    }
    return image;
  }
  // Qt::transparent has an alpha of 0, which here means no tile.
  if (icon.color.alpha() > 0) {
    p.setPen(QPen(icon.color.darker(140), 1.5));
    p.setBrush(icon.color);
    p.drawRoundedRect(QRectF(2.5, 2.5, 27, 27), 6, 6);
  }
  // The mark fills the icon; a picture sits on its tile.
  const bool onTile = icon.color.alpha() > 0;
  // On a tile the 16 units become 24 pixels, from 4 to 28, inside the tile's 2.5 to 29.5. Without
  // one they are doubled to the full 32.
  p.translate(onTile ? 4 : 0, onTile ? 4 : 0);
  p.scale(onTile ? 1.5 : 2, onTile ? 1.5 : 2);
  icon.glyph(p, 0);
  return image;
}

// The About box's banner: the mark and the product's name over what it is for. Opaque,
// as the box shows it above its panel.
QImage DrawLogo() {
  // As wide as the box's lines of text usually are, so that it heads the whole box.
  QImage image(420, 96, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient ground(0, 0, 0, 96);
  ground.setColorAt(0, QColor(0xf7, 0xf4, 0xe8));
  ground.setColorAt(1, QColor(0xea, 0xe2, 0xc6));
  p.fillRect(image.rect(), ground);
  // A field's rows along the bottom.
  p.setPen(QPen(QColor(0xd8, 0xc9, 0x94), 2));
  for (int i = 0; i < 3; ++i) p.drawLine(QPointF(0, 84 + i * 5), QPointF(420, 76 + i * 5));
  // Shifts the mark and the text together once the background is painted over the full width. The
  // mark's box then begins at x 46 and the name at 134.
  p.translate(30, 0);
  p.save();
  p.translate(16, 12);
  p.scale(4.5, 4.5);
  Mark(p);
  // Goes back to the shift of 30, not to the corner: the text boxes below are measured from there.
  p.restore();
  QFont name = p.font();
  name.setPixelSize(38);
  name.setBold(true);
  p.setFont(name);
  p.setPen(QColor(0x2f, 0x6a, 0x3c));
  p.drawText(QRectF(104, 10, 250, 46), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Ворсилон"));
  // The line shrinks until it fits, whatever font the machine that draws it has.
  const QString purpose = QStringLiteral("зерновой рынок: мессенджер и терминал");
  const QRectF purposeBox(106, 54, 244, 20);
  QFont line = p.font();
  line.setBold(false);
  // Stops at the first size, from 13 pixels down, whose text fits the 244 of the box. If none
  // fits, the size stays at 8, the last one set.
  for (int px = 13; px >= 8; --px) {
    line.setPixelSize(px);
    if (QFontMetricsF(line).horizontalAdvance(purpose) <= purposeBox.width()) break;
  }
  p.setFont(line);
  p.setPen(kInk);
  p.drawText(purposeBox, Qt::AlignLeft | Qt::AlignVCenter, purpose);
  return image;
}

// A phone key's skin: the key up and the key pressed side by side. Its face ends above
// a lip as tall as the keys keep free under their text (less for the small keys).
QImage DrawKeySkin(int lip) {
  const QSize frame(58, 26);
  QImage image(frame.width() * 2, frame.height(), QImage::Format_ARGB32);
  // The keys copy their skin as it is, ground and all: the phone window's own colour.
  image.fill(QColor(237, 239, 240));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int pressed = 0; pressed < 2; ++pressed) {
    // The inset of half a pixel puts a one-pixel line on pixel centres, so straight edges stay
    // sharp with antialiasing on. It leaves the key 57 by 25.
    const QRectF key = QRectF(pressed * frame.width(), 0, frame.width(), frame.height())
                           .adjusted(0.5, 0.5, -0.5, -0.5);
    const double drop = pressed ? 2 : 0;
    p.setPen(QPen(QColor(0x8c, 0x94, 0x9e), 1));
    p.setBrush(QColor(0xb9, 0xc0, 0xc8));
    // Pressing lowers the top by 2 while the bottom stays, so the key looks pushed in rather than
    // moved.
    p.drawRoundedRect(key.adjusted(0, drop, 0, 0), 5, 5);
    QLinearGradient face(0, key.top(), 0, key.bottom() - lip);
    // The shading turns round: white fading to grey when up, darker at the top when pressed, which
    // makes the face look sunken.
    face.setColorAt(0, pressed ? QColor(0xdc, 0xe1, 0xe6) : QColor(0xff, 0xff, 0xff));
    face.setColorAt(1, pressed ? QColor(0xec, 0xef, 0xf2) : QColor(0xe4, 0xe8, 0xed));
    p.setPen(QPen(QColor(0xa4, 0xac, 0xb6), 1));
    p.setBrush(face);
    // With a lip of 6 the raised face runs from y 1.5 to 19.5 and leaves 6 pixels of the base
    // below it. Pressed, the drop moves it by 2 and half the drop lengthens it by 1, so it runs
    // from 3.5 to 22.5 and leaves 3.
    p.drawRoundedRect(QRectF(key.left() + 1.5, key.top() + 1 + drop, key.width() - 3,
                             key.height() - lip - 1 + drop / 2),
                      4, 4);
  }
  return image;
}

}  // namespace

int main(int argc, char **argv) {
  // Drawing text, even on a QImage, needs the font system that QGuiApplication sets up, so it has
  // to exist before the first glyph is painted.
  QGuiApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  // mkpath also makes missing parents, so the output directory itself comes into being here,
  // before the resource file is opened in it. Directories that already exist are no error.
  QDir().mkpath(out + "/strips");
  QDir().mkpath(out + "/icons");
  QDir().mkpath(out + "/logo");
  QDir().mkpath(out + "/skins");
  QFile qrc(out + "/ovant_images.qrc");
  // The list is rewritten whole on each run. If it cannot be opened, the program ends with 1
  // before any picture is drawn.
  if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
  // Declared after the file, so it is destroyed first and writes out its buffer while the file is
  // still open.
  QTextStream q(&qrc);
  q << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/images\">\n";
  for (const Strip &s : Strips()) {
    QImage image(s.width * s.frames, s.height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int f = 0; f < s.frames; ++f) {
      // The order of steps matters: move to the frame, clip in pixels, then scale. Set after the
      // scale, the clip would count in glyph units, and in the 26 by 10 strip it would be 42
      // pixels wide. The restore drops the shift, the clip and whatever the glyph left set.
      p.save();
      p.translate(f * s.width, 0);
      p.setClipRect(0, 0, s.width, s.height);  // a frame never spills into the next
      p.scale(s.width / 16.0, s.height / 16.0);
      s.glyph(p, f);
      p.restore();
    }
    // The painter lets go of the image before it is saved.
    p.end();
    image.save(out + "/strips/" + s.name + ".png");
    // The alias hides the subdirectory: the strip is found as :/images/ plus its name and .png,
    // while the path after it is relative to the resource file.
    q << "  <file alias=\"" << s.name << ".png\">strips/" << s.name << ".png</file>\n";
  }
  // Pictures of their own sizes, found by their full names.
  DrawLogo().save(out + "/logo/JPG_LOGO.png");
  q << "  <file alias=\"JPG_LOGO\">logo/JPG_LOGO.png</file>\n";
  // Both skins have the same frame size; the smaller lip makes the second one's face 2 pixels
  // taller.
  DrawKeySkin(6).save(out + "/skins/PHONE_KEY_BTN.png");
  DrawKeySkin(4).save(out + "/skins/PHONE_KEY_BTN_S.png");
  q << "  <file alias=\"PHONE_KEY_BTN.png\">skins/PHONE_KEY_BTN.png</file>\n";
  q << "  <file alias=\"PHONE_KEY_BTN_S.png\">skins/PHONE_KEY_BTN_S.png</file>\n";
  // Icons get a prefix of their own, so an icon and a strip could share a name without clashing.
  q << "</qresource>\n<qresource prefix=\"/icons\">\n";
  for (const Icon &i : Icons()) {
    DrawIcon(i).save(out + "/icons/" + i.name + ".png");
    q << "  <file alias=\"" << i.name << ".png\">icons/" << i.name << ".png</file>\n";
  }
  q << "</qresource>\n</RCC>\n";
  return 0;
}
