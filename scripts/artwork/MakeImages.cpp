// Draws the program's picture strips and icons: simple flat shapes on a transparent
// ground, one PNG a strip (frames side by side) and one a icon, plus the resource
// file that carries them. Run after changing a picture:
//   g++ -std=c++20 -fPIC MakeImages.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/mkimg
//   QT_QPA_PLATFORM=offscreen /tmp/mkimg ../../resources/images
#include <QDir>
#include <QFile>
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

struct Strip {
  const char *name;
  int frames;
  int width;
  int height;
  Glyph glyph;
};

const QColor kInk(0x33, 0x3b, 0x45);
const QColor kPalette[] = {QColor(0x3f, 0x9b, 0x3f), QColor(0xe8, 0xb3, 0x1d),
                           QColor(0xe5, 0x7a, 0x1f), QColor(0xd2, 0x3b, 0x3b),
                           QColor(0x8f, 0x98, 0xa3), QColor(0x3a, 0x7b, 0xd5),
                           QColor(0x8a, 0x55, 0xc7), QColor(0x26, 0xa6, 0x9a)};
QColor Hue(int i) {
  return kPalette[i % 8];
}

QPen Pen(const QColor &c, double w = 1.2) {
  return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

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

void Label(QPainter &p, const QString &text, const QColor &c = Qt::white, int px = 9) {
  QFont f = p.font();
  f.setPixelSize(px);
  f.setBold(true);
  p.setFont(f);
  p.setPen(c);
  p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
}

void Envelope(QPainter &p, const QColor &c, const QRectF &r = QRectF(1.5, 3.5, 13, 9)) {
  p.setPen(Pen(c.darker(150)));
  p.setBrush(c);
  p.drawRect(r);
  p.drawPolyline(
      QPolygonF({r.topLeft(), QPointF(r.center().x(), r.center().y() + 1), r.topRight()}));
}

void Handset(QPainter &p, const QColor &c) {
  QPainterPath path;
  path.moveTo(3, 4);
  path.cubicTo(3, 11, 6, 13, 12, 13);
  p.setPen(QPen(c, 3.2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

void Person(QPainter &p, const QColor &c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QRectF(4.5, 1.5, 6, 6));
  p.drawRoundedRect(QRectF(2.5, 8.5, 10, 6), 3, 3);
}

void Plus(QPainter &p, const QColor &c, QPointF at = QPointF(12, 12)) {
  p.setPen(QPen(c, 2));
  p.drawLine(at + QPointF(-3, 0), at + QPointF(3, 0));
  p.drawLine(at + QPointF(0, -3), at + QPointF(0, 3));
}

void Check(QPainter &p, const QColor &c) {
  p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(8, 11), QPointF(10.5, 13.5), QPointF(15, 8.5)}));
}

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
  for (int i = 0; i < waves; ++i)
    p.drawArc(QRectF(5 - 2 * i, 4 - 2 * i, 6 + 4 * i, 8 + 4 * i), -45 * 16, 90 * 16);
  if (waves == 0) {
    p.setPen(Pen(Hue(3), 1.6));
    p.drawLine(10, 6, 14, 10);
    p.drawLine(14, 6, 10, 10);
  }
}

// Marks meant to lie over another picture: small, in the lower right.
void Badge(QPainter &p, const QColor &c, const QString &text) {
  Disc(p, c, QRectF(8.5, 8.5, 7, 7));
  QFont f = p.font();
  f.setPixelSize(6);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(8.5, 8.5, 7, 7), Qt::AlignCenter, text);
}

Glyph Tiles(std::vector<QString> labels) {
  return [labels](QPainter &p, int f) {
    Tile(p, Hue(f));
    Label(p, labels[static_cast<std::size_t>(f) % labels.size()]);
  };
}

std::vector<Strip> Strips() {
  return {
      {"ACT_SOUND_FILE", 4, 16, 16, [](QPainter &p, int f) { Speaker(p, f); }},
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
      {"BTN_ARHIV", 1, 16, 16,
       [](QPainter &p, int) {
         p.setPen(Pen(QColor(0x8a, 0x6a, 0x3a)));
         p.setBrush(QColor(0xd9, 0xb8, 0x7c));
         p.drawRect(QRectF(2.5, 6.5, 11, 7));
         p.drawRect(QRectF(1.5, 3.5, 13, 3));
         p.drawLine(6, 9, 10, 9);
       }},
      {"BTN_ARROWS", 9, 16, 16,
       [](QPainter &p, int f) {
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
      {"BTN_HOT_COMMANDS", 7, 16, 16, Tiles({"1", "2", "3", "4", "5", "6", "7"})},
      {"BTN_LIST", 3, 16, 16,
       [](QPainter &p, int f) {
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
         p.setPen(QPen(Hue(f + 4), 2.4, Qt::SolidLine, Qt::RoundCap));
         for (int i = 0; i < 8; ++i) {
           const double a = i * M_PI / 4;
           p.drawLine(QPointF(8 + 4 * std::cos(a), 8 + 4 * std::sin(a)),
                      QPointF(8 + 6 * std::cos(a), 8 + 6 * std::sin(a)));
         }
         Disc(p, Hue(f + 4), QRectF(3.5, 3.5, 9, 9));
         p.setBrush(Qt::white);
         p.drawEllipse(QRectF(6, 6, 4, 4));
       }},
      {"BTN_SIPPHONE", 4, 16, 16,
       [](QPainter &p, int f) {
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
         p.drawArc(QRectF(4.5, 5, 7, 6), -30 * 16, -120 * 16);
       }},
      {"BTN_VOLUME", 4, 16, 16, [](QPainter &p, int f) { Speaker(p, f); }},
      {"CATALOG_BASIS", 3, 16, 16, Tiles({"B", "O", "P"})},
      {"CATALOG_EMITENTS", 5, 16, 16, Tiles({"E", "1", "2", "3", "4"})},
      {"CATALOG_MAIN", 12, 16, 16,
       Tiles({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"})},
      {"E_MAIL", 1, 16, 16, [](QPainter &p, int) { Envelope(p, QColor(0xf4, 0xe7, 0xb8)); }},
      {"FLAG_IMPORTANT", 2, 16, 16,
       [](QPainter &p, int f) {
         p.setPen(Pen(kInk));
         p.drawLine(QPointF(4, 2), QPointF(4, 14));
         p.setBrush(f ? Hue(3) : Hue(4));
         p.drawPolygon(QPolygonF({QPointF(4, 2.5), QPointF(13, 5), QPointF(4, 8.5)}));
       }},
      {"FORUM_IMAGES", 9, 16, 16, Tiles({"F", "T", "N", "R", "M", "S", "Q", "L", "X"})},
      {"FORUM_IMG_EX", 3, 16, 16, [](QPainter &p, int f) { Badge(p, Hue(f + 5), "F"); }},
      {"NEMB_INFORMERS", 4, 16, 16,
       [](QPainter &p, int f) {
         Envelope(p, QColor(0xf4, 0xe7, 0xb8));
         Disc(p, Hue(f == 0 ? 5 : f == 1 ? 0 : f == 2 ? 2 : 3), QRectF(9.5, 0.5, 6, 6));
       }},
      {"LINE_CONNECTING_TRAY", 4, 16, 16,
       [](QPainter &p, int f) {
         for (int i = 0; i < 4; ++i) {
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
         Badge(p, Hue(f), QStringList({"+", "-", "x", "v", "*", "!", "?", "i", "s", "o"})[f]);
       }},
      {"PENCIL_INSTATUS", 1, 16, 16,
       [](QPainter &p, int) {
         p.setPen(QPen(Hue(2), 3, Qt::SolidLine, Qt::FlatCap));
         p.drawLine(QPointF(13, 3), QPointF(5, 11));
         p.setPen(Pen(kInk));
         p.drawLine(QPointF(5, 11), QPointF(3, 13));
       }},
      {"PHONE_KEYPAD", 7, 16, 16,
       [](QPainter &p, int f) {
         Tile(p, Hue(4));
         Label(p, QStringList({"*", "#", "C", "<", "R", "+", "0"})[f]);
       }},
      {"PHONE_TUBES", 7, 16, 16, [](QPainter &p, int f) { Handset(p, Hue(f)); }},
      {"PHONE_TYPES", 7, 16, 16, Tiles({"T", "M", "F", "W", "H", "S", "?"})},
      {"PHONE_TYPES_W", 7, 16, 16,
       [](QPainter &p, int f) {
         Label(p, QStringList({"T", "M", "F", "W", "H", "S", "?"})[f], Hue(f), 11);
       }},
      {"QUOTE_COPY", 3, 16, 16, Tiles({"\"", "C", "Q"})},
      {"REG_ACT", 2, 16, 16, [](QPainter &p, int f) { Person(p, f ? Hue(0) : Hue(4)); }},
      {"REQUEST_ACTIONS", 6, 16, 16, Tiles({"B", "S", "E", "X", "R", "P"})},
      {"TERMINAL_CHILDFORMS", 4, 16, 16, Tiles({"1", "2", "3", "4"})},
      {"TERMINAL_EX", 3, 16, 16, Tiles({"F", "L", "X"})},
      {"TERMINAL_INFO", 2, 16, 16, Tiles({"i", "?"})},
      {"VOIP_USER_STATUS", 4, 16, 16,
       [](QPainter &p, int f) {
         Handset(p, Hue(f == 0 ? 0 : f == 1 ? 1 : f == 2 ? 3 : 4));
       }},
      // Strips of their own frame sizes; drawn in a 16-unit box scaled to the frame.
      {"PHONE_DIOD_24X24", 5, 24, 24, [](QPainter &p, int f) { Disc(p, Hue(f == 4 ? 4 : f)); }},
      {"PHONE_ACT_21X21", 4, 21, 21, [](QPainter &p, int f) { Handset(p, Hue(f)); }},
      {"PHONE_YESNO_26X10", 2, 26, 10,
       [](QPainter &p, int f) { Label(p, f ? "NO" : "YES", f ? Hue(3) : Hue(0), 8); }},
  };
}

struct Icon {
  const char *name;
  QColor color;
  QString label;
};

std::vector<Icon> Icons() {
  std::vector<Icon> icons = {{"MAINICON", Hue(5), "V"},    {"APPMNICON", Hue(5), "V"},
                             {"APPTRAYICON", Hue(5), "V"}, {"OVANTICON", Hue(5), "V"},
                             {"REGFORMICON", Hue(0), "R"}, {"HISTORYICON", Hue(6), "H"},
                             {"MESSAGEICON", Hue(1), "M"}, {"FONIVEL", Hue(7), "T"},
                             {"NEWREQUEST", Hue(2), "+"},  {"TARSKTERMINAL", Hue(3), "$"}};
  // In the order of the note colours: blue, yellow, green, red, white (the editor's bar
  // takes the same hues).
  const QColor notes[] = {QColor(167, 183, 243), QColor(255, 246, 166), QColor(150, 226, 150),
                          QColor(255, 167, 167), QColor(0xf4, 0xf4, 0xf4)};
  for (int i = 0; i < 5; ++i) {
    icons.push_back({strdup(qPrintable(QString("ZZZ_NOTE_C%1").arg(i))), notes[i], ""});
    icons.push_back({strdup(qPrintable(QString("ZZZ_NOTE_CA%1").arg(i))), notes[i], "!"});
  }
  return icons;
}

QImage DrawIcon(const Icon &icon) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(icon.color.darker(140), 1.5));
  p.setBrush(icon.color);
  p.drawRoundedRect(QRectF(2.5, 2.5, 27, 27), 6, 6);
  QFont f = p.font();
  f.setPixelSize(18);
  f.setBold(true);
  p.setFont(f);
  p.setPen(icon.label.isEmpty() ? icon.color : QColor(Qt::white));
  p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, icon.label.isEmpty() ? " " : icon.label);
  return image;
}

}  // namespace

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  QDir().mkpath(out + "/strips");
  QDir().mkpath(out + "/icons");
  QFile qrc(out + "/ovant_images.qrc");
  if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
  QTextStream q(&qrc);
  q << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/images\">\n";
  for (const Strip &s : Strips()) {
    QImage image(s.width * s.frames, s.height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int f = 0; f < s.frames; ++f) {
      p.save();
      p.translate(f * s.width, 0);
      p.scale(s.width / 16.0, s.height / 16.0);
      s.glyph(p, f);
      p.restore();
    }
    p.end();
    image.save(out + "/strips/" + s.name + ".png");
    q << "  <file alias=\"" << s.name << ".png\">strips/" << s.name << ".png</file>\n";
  }
  q << "</qresource>\n<qresource prefix=\"/icons\">\n";
  for (const Icon &i : Icons()) {
    DrawIcon(i).save(out + "/icons/" + i.name + ".png");
    q << "  <file alias=\"" << i.name << ".png\">icons/" << i.name << ".png</file>\n";
  }
  q << "</qresource>\n</RCC>\n";
  return 0;
}
