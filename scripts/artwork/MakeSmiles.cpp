// Draws the smiley strip: 44 frames of 19 x 19 pixels side by side on the mask colour
// (fuchsia), faces for the moods and small signs for the things. Run after changing it:
//   g++ -std=c++20 -fPIC MakeSmiles.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/mksmiles
//   QT_QPA_PLATFORM=offscreen /tmp/mksmiles ../../resources/smiles/SMILES.png
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

// Side of one square cell. The strip's size, the cell offsets, the clip and the text box follow
// from it, but the shapes below use fixed coordinates for 19 pixels and do not scale with it.
constexpr int kSize = 19;
const QColor kFace(0xf7, 0xc9, 0x2f);
const QColor kInk(0x3b, 0x2a, 0x14);

enum Mouth { kSmile, kSad, kGrin, kOpen, kFlat, kKiss, kTongue, kWavy, kAngry };

// Draws in the coordinates of one cell, which main has moved into place. Pen and brush are left
// changed on return, and main's save and restore undo that. The order matters: the disc first,
// then eyes and tear, the mouth last on top.
void Face(QPainter &p, Mouth mouth, bool wink = false, bool tear = false) {
  p.setPen(QPen(kInk.lighter(160), 1));
  p.setBrush(kFace);
  // The disc runs from 1.5 to 17.5 and its 1 pixel outline adds half a pixel on either side, so it
  // covers 1 to 18 and leaves a pixel of mask colour around it.
  p.drawEllipse(QRectF(1.5, 1.5, 16, 16));
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.drawEllipse(QRectF(5.5, 6, 2, 2.5));
  if (wink) {
    p.setPen(QPen(kInk, 1.2));
    p.drawLine(QPointF(11, 7.2), QPointF(14, 7.2));
  } else {
    p.drawEllipse(QRectF(11.5, 6, 2, 2.5));
  }
  if (tear) {
    // The wink leaves a pen set, which would otherwise outline the tear.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4a, 0x9b, 0xe8));
    p.drawEllipse(QRectF(4.5, 9, 2, 3));
  }
  p.setPen(QPen(kInk, 1.3, Qt::SolidLine, Qt::RoundCap));
  // A path is filled even when it is open, so the line mouths need an empty brush; the filled
  // mouths set their own below.
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  switch (mouth) {
    case kSmile:
      path.moveTo(5.5, 11.5);
      path.quadTo(9.5, 15.5, 13.5, 11.5);
      break;
    case kSad:
      path.moveTo(5.5, 14);
      path.quadTo(9.5, 10.5, 13.5, 14);
      break;
    case kGrin:
      p.setBrush(Qt::white);
      path.moveTo(5, 11);
      path.quadTo(9.5, 17, 14, 11);
      path.closeSubpath();
      break;
    case kOpen:
      p.setBrush(kInk);
      path.addEllipse(QRectF(8, 11, 3, 4));
      break;
    case kFlat:
      path.moveTo(6, 13);
      path.lineTo(13, 13);
      break;
    case kKiss:
      p.setBrush(QColor(0xd2, 0x3b, 0x3b));
      path.addEllipse(QRectF(8, 11.5, 3, 3));
      break;
    case kTongue:
      path.moveTo(6, 12);
      path.lineTo(13, 12);
      // The lip line is drawn at once, still without a brush, and the path is emptied, so the last
      // drawPath fills just the tongue over it.
      p.drawPath(path);
      path = QPainterPath();
      p.setBrush(QColor(0xe5, 0x5a, 0x6a));
      path.addEllipse(QRectF(9, 12, 3, 3.5));
      break;
    case kWavy:
      path.moveTo(5.5, 13);
      path.cubicTo(7.5, 11, 9, 15, 10.5, 13);
      path.cubicTo(11.5, 12, 12.5, 12, 13.5, 13);
      break;
    case kAngry:
      path.moveTo(6, 14);
      path.lineTo(13, 12);
      p.drawPath(path);
      // Emptied after the mouth is drawn, so the last drawPath strokes the two brows and not the
      // mouth a second time.
      path = QPainterPath();
      path.moveTo(4.5, 4.5);
      path.lineTo(8, 6);
      path.moveTo(14.5, 4.5);
      path.lineTo(11, 6);
      break;
  }
  p.drawPath(path);
}

void Sign(QPainter &p, const QColor &color, const QString &text) {
  p.setPen(QPen(color.darker(140), 1));
  p.setBrush(color);
  p.drawRoundedRect(QRectF(1.5, 1.5, 16, 16), 4, 4);
  QFont font = p.font();
  // One character gets 12 pixels; longer text drops to 8 to fit the box.
  font.setPixelSize(text.size() > 1 ? 8 : 12);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, kSize, kSize), Qt::AlignCenter, text);
}

// The index is the cell's place in the strip, so reordering the cases moves pictures. An index
// without a picture draws nothing and its cell keeps the plain mask colour.
void Frame(QPainter &p, int frame) {
  switch (frame) {
    case 0: Face(p, kSmile); break;
    case 1: Face(p, kSad); break;
    case 2: Face(p, kGrin); break;
    case 3: Face(p, kOpen); break;
    case 4: Face(p, kOpen); break;
    case 5: Face(p, kSad, false, true); break;
    case 6: Face(p, kFlat); break;
    case 7: Face(p, kKiss); break;
    case 8: Face(p, kTongue); break;
    case 9: Face(p, kWavy); break;
    case 10: Face(p, kSmile, true); break;
    case 11: Face(p, kWavy, false, true); break;
    case 12: Face(p, kFlat, true); break;
    case 13: Face(p, kKiss, true); break;
    case 14: Face(p, kSmile, true); break;
    case 15: Face(p, kOpen, true); break;
    case 16: Face(p, kAngry); break;
    case 17: Face(p, kFlat, true); break;
    case 18: Face(p, kGrin, true); break;
    case 19: Face(p, kWavy); break;
    case 20: Face(p, kAngry, true); break;
    case 21: Face(p, kGrin); break;
    case 22: Sign(p, QColor(0xe5, 0x7a, 0x1f), "!"); break;
    case 23: Sign(p, QColor(0xd2, 0x3b, 0x3b), "♥"); break;
    case 24: Sign(p, QColor(0x8f, 0x98, 0xa3), "o"); break;
    case 25: Sign(p, QColor(0xe8, 0xb3, 0x1d), "☀"); break;
    case 26: Sign(p, QColor(0x3a, 0x7b, 0xd5), "☂"); break;
    case 27: Sign(p, QColor(0xc7, 0x55, 0x9a), "✿"); break;
    case 28: Sign(p, QColor(0x8a, 0x55, 0xc7), "♪"); break;
    case 29: Sign(p, QColor(0x3f, 0x9b, 0x3f), "$"); break;
    case 30: Sign(p, QColor(0xc9, 0x8a, 0x1d), "B"); break;
    case 31: Sign(p, QColor(0xe8, 0xb3, 0x1d), "★"); break;
    case 34: Sign(p, QColor(0x26, 0x8a, 0x3a), "F"); break;
    case 35: Sign(p, QColor(0x26, 0xa6, 0x9a), "V"); break;
    case 36: Sign(p, QColor(0x6a, 0x8f, 0xb5), "G"); break;
    case 37: Sign(p, QColor(0x8a, 0x6a, 0x3a), "T"); break;
    case 38: Face(p, kWavy); break;
    case 39: Sign(p, QColor(0xd2, 0x3b, 0x3b), "!"); break;
    case 40: Sign(p, QColor(0xe5, 0x7a, 0x1f), "#"); break;
    case 41: Sign(p, QColor(0x3a, 0x7b, 0xd5), "?"); break;
    case 42: Sign(p, QColor(0x3f, 0x9b, 0x3f), "+"); break;
    case 43: Sign(p, QColor(0x8f, 0x98, 0xa3), "−"); break;
    default: break;  // frames 32 and 33 are unused
  }
}

}  // namespace

int main(int argc, char **argv) {
  // Fonts need the application object, so it comes before any drawing.
  QGuiApplication app(argc, argv);
  if (argc < 2) return 1;
  // 44 cells of 19 pixels make 836 x 19. The format has no alpha channel, hence a mask colour as
  // background.
  QImage strip(44 * kSize, kSize, QImage::Format_RGB32);
  strip.fill(QColor(0xff, 0x00, 0xff));
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  for (int frame = 0; frame < 44; ++frame) {
    // Without save and restore the offsets would add up: frame 2 would land at 19 + 38 = 57
    // instead of 38.
    p.save();
    p.translate(frame * kSize, 0);
    // Set after the move, so it is in cell coordinates; it keeps a wide glyph out of the
    // neighbouring cell.
    p.setClipRect(0, 0, kSize, kSize);
    Frame(p, frame);
    p.restore();
  }
  p.end();
  // The file name's extension selects the image format; a failed save gives exit code 1, like a
  // missing argument.
  return strip.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
