// What the tests that run the program's own binary share: its log read as it grows, a
// private X server whose frame buffer the tests read back as a picture, so a window is
// checked as the user would see it, and xdotool to type and press keys there as a user.
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace program_screen {

inline QString ReadAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

inline bool WaitForText(const QString &path, const QString &text, int timeoutMs = 60000) {
  return QTest::qWaitFor([&] { return ReadAll(path).contains(text); }, timeoutMs);
}

// The frame buffer Xvfb keeps in an XWD file (32 bits a pixel, ZPixmap), as a picture.
inline QImage ReadXwd(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray data = f.readAll();
  if (data.size() < 100) return {};
  const auto field = [&](int i) { return qFromBigEndian<quint32>(data.constData() + 4 * i); };
  const quint32 headerSize = field(0), format = field(2), width = field(4), height = field(5),
                byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12),
                colours = field(19);
  if (format != 2 || bitsPerPixel != 32 || width == 0 || width > 8192 || height == 0 || height > 8192)
    return {};
  const qint64 pixels = qint64(headerSize) + qint64(colours) * 12;
  if (pixels + qint64(bytesPerLine) * height > data.size()) return {};
  QImage image(int(width), int(height), QImage::Format_RGB32);
  for (quint32 y = 0; y < height; ++y) {
    const char *row = data.constData() + pixels + qint64(bytesPerLine) * y;
    auto *out = reinterpret_cast<quint32 *>(image.scanLine(int(y)));
    for (quint32 x = 0; x < width; ++x)
      out[x] = byteOrder == 0 ? qFromLittleEndian<quint32>(row + 4 * x) : qFromBigEndian<quint32>(row + 4 * x);
  }
  return image;
}

// Some pixel of the right half differs from the empty screen's.
inline bool RightEdgeDrawn(const QImage &image) {
  if (image.isNull()) return false;
  const QRgb empty = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 4)
    for (int x = image.width() / 2; x < image.width(); x += 4)
      if (image.pixel(x, y) != empty) return true;
  return false;
}

// The leftmost column with a pixel other than the empty screen's; the width when none.
inline int LeftmostDrawn(const QImage &image, QRgb empty) {
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (image.pixel(x, y) != empty) return x;
  return image.width();
}

// The offline caption of the own status is drawn in red; once the program is online no red
// text stands in the window's top rows at the right edge (the pictures of the hot buttons
// further down may well hold red).
inline bool ShowsOfflineCaption(const QImage &image) {
  const QRgb empty = image.pixel(0, 0);
  int top = 0;
  while (top < image.height() && image.pixel(image.width() - 2, top) == empty) ++top;
  for (int y = top; y < qMin(image.height(), top + 40); ++y)
    for (int x = image.width() - 176; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
    }
  return false;
}

// The window docked at the right edge is up and no longer shows the offline caption, both
// read off the same frame: a frame taken while the window is still coming up has nothing
// at the right edge, so no caption to find there either, and must not count as online.
inline bool ShowsWindowOnlineAtRightEdge(const QImage &image) {
  if (image.isNull()) return false;
  const QRgb empty = image.pixel(0, 0);
  int drawn = 0;
  for (int y = 0; y < image.height(); ++y) drawn += image.pixel(image.width() - 2, y) != empty;
  // More than a stray line: the window's side stands there.
  return drawn >= image.height() / 4 && !ShowsOfflineCaption(image);
}

// Kept where the build keeps the tests' output, for a person to look at.
inline bool SaveForReview(const QImage &image, const QString &name) {
  const QString out = QStringLiteral(OVANT_TEST_OUTPUT_DIR);
  QDir().mkpath(out);
  return image.save(out + u'/' + name);
}

// An X server of its own on a display it picks itself, stopped at the end.
class XvfbServer {
 public:
  // A screen of that many pixels (an office monitor of the time).
  explicit XvfbServer(const QString &size = QStringLiteral("1024x768")) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) return;
    found_ = true;
    // The server tells the number of the free display it took on the given descriptor.
    server_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), size + QStringLiteral("x24"), QStringLiteral("-fbdir"),
                         fb_.path(), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server_.waitForStarted(5000) || !QTest::qWaitFor([&] { return server_.canReadLine(); }, 20000))
      return;
    display_ = QStringLiteral(":") + QString::fromLatin1(server_.readLine().trimmed());
  }
  ~XvfbServer() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    if (!server_.waitForFinished(5000)) {
      server_.kill();
      server_.waitForFinished(3000);
    }
  }
  XvfbServer(const XvfbServer &) = delete;
  XvfbServer &operator=(const XvfbServer &) = delete;

  static const char *MissingMessage() { return "Xvfb is missing: install the Debian package xvfb"; }
  bool Found() const { return found_; }
  bool Started() const { return !display_.isEmpty(); }
  // A program started with this environment shows its windows on this server.
  void Direct(QProcessEnvironment &env) const {
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display_);
  }
  QImage Frame() const { return ReadXwd(fb_.filePath(QStringLiteral("Xvfb_screen0"))); }
  const QString &Display() const { return display_; }

 private:
  QTemporaryDir fb_;
  QProcess server_;
  bool found_ = false;
  QString display_;
};

// xdotool on one X server: the keys and texts a user types, and the windows he sees by
// their titles. Every call is bounded in time, xdotool's own waits included.
class XdoTool {
 public:
  explicit XdoTool(const QString &display)
      : program_(QStandardPaths::findExecutable(QStringLiteral("xdotool"))), display_(display) {}
  static const char *MissingMessage() { return "xdotool is missing: install the Debian package xdotool"; }
  bool Found() const { return !program_.isEmpty(); }

  // The first visible window whose title holds the text, once there is one; empty after
  // the time-out. xdotool's search ends at once, without a window, when a window it walks
  // goes away under it (an X BadWindow error: a menu closing, a form shown and dropped),
  // so it is asked again until the time is up.
  QString WaitForWindow(const QString &title, int timeoutMs = 30000) const {
    QDeadlineTimer deadline(timeoutMs);
    QString out;
    do {
      Run({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
           QStringLiteral("--limit"), QStringLiteral("1"), QStringLiteral("--name"), title},
          &out, std::max<qint64>(1, deadline.remainingTime()));
      if (out.isEmpty()) QTest::qWait(50);  // a search that failed at once is not re-run in a spin
    } while (out.isEmpty() && !deadline.hasExpired());
    return out.section(u'\n', 0, 0);
  }
  QString WindowName(const QString &window) const {
    QString out;
    Run({QStringLiteral("getwindowname"), window}, &out);
    return out;
  }
  QString FocusedWindow() const {
    QString out;
    Run({QStringLiteral("getwindowfocus")}, &out);
    return out;
  }
  // There is no window manager on a bare X server: the window is given the keyboard
  // directly.
  bool Focus(const QString &window) const {
    return Run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}) && FocusedWindow() == window;
  }
  bool Key(const QString &keys) const { return Run({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys}); }
  bool Type(const QString &text) const {
    return Run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
  }

 protected:
  bool Run(const QStringList &args, QString *out = nullptr, int timeoutMs = 30000) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    p.setProcessEnvironment(env);
    p.start(program_, args);
    if (!p.waitForFinished(timeoutMs)) {
      p.kill();
      p.waitForFinished(3000);
      return false;
    }
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }

 private:
  QString program_;
  QString display_;
};

}  // namespace program_screen

#include <QMap>
#include <QRect>

namespace program_screen {

// The mouse on one X server: where a window stands and a click at a point of it, for the
// buttons that have no key of their own. Bounded in time like XdoTool.
class XdoMouse : private XdoTool {
 public:
  explicit XdoMouse(const QString &display) : XdoTool(display) {}

  // The window's place on the screen; empty when it is not known.
  QRect Geometry(const QString &window) const {
    QString out;
    if (!Run({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}, &out)) return {};
    QMap<QString, int> values;
    for (const QString &line : out.split(u'\n')) values[line.section(u'=', 0, 0)] = line.section(u'=', 1).toInt();
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                 values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
  }
  // The pointer to a point given from the window's top-left corner, and left there.
  bool Hover(const QString &window, QPoint at) const {
    return Run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), window,
                QString::number(at.x()), QString::number(at.y())});
  }
  // A left click at a point given from the window's top-left corner.
  bool Click(const QString &window, QPoint at) const {
    return Run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), window,
                QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
  }
  // A right click there, as for a context menu.
  bool RightClick(const QString &window, QPoint at) const {
    return Run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
                window, QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                QStringLiteral("3")});
  }
  // Two left clicks there, as quick as a user's double click.
  bool DoubleClick(const QString &window, QPoint at) const {
    return Run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), window,
                QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"),
                QStringLiteral("1")});
  }
  using XdoTool::WaitForWindow;
};

// A notification area on one X server: trayer's panel in the top-left corner, which
// docks the tray icons that programs show there, so that they can be clicked as a user
// clicks them. Stopped at the end.
class TrayHost {
 public:
  explicit TrayHost(const QString &display) : mouse_(display) {
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (trayer.isEmpty()) return;
    found_ = true;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    process_.setProcessEnvironment(env);
    // As wide as its icons: the panel grows when one docks.
    process_.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                            QStringLiteral("left"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                            QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
                            QStringLiteral("false")});
    if (process_.waitForStarted(5000)) panel_ = mouse_.WaitForWindow(QStringLiteral("^panel$"));
  }
  ~TrayHost() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(3000);
    }
  }
  TrayHost(const TrayHost &) = delete;
  TrayHost &operator=(const TrayHost &) = delete;

  static const char *MissingMessage() { return "trayer is missing: install the Debian package trayer"; }
  static bool Installed() { return !QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty(); }
  bool Found() const { return found_; }
  bool Started() const { return !panel_.isEmpty(); }
  // An icon has docked: the empty panel is a few pixels wide.
  bool WaitForIcon(int timeoutMs = 60000) const {
    return QTest::qWaitFor([&] { return mouse_.Geometry(panel_).width() >= 16; }, timeoutMs);
  }
  // The one docked icon, right-clicked in its middle: its context menu opens.
  bool RightClickIcon() const {
    const QRect panel = mouse_.Geometry(panel_);
    return !panel.isEmpty() &&
           mouse_.RightClick(panel_, QPoint(panel.width() / 2, panel.height() / 2));
  }
  // The one docked icon, double-clicked in its middle.
  bool DoubleClickIcon() const {
    const QRect panel = mouse_.Geometry(panel_);
    return !panel.isEmpty() && mouse_.DoubleClick(panel_, QPoint(panel.width() / 2, panel.height() / 2));
  }

 private:
  XdoMouse mouse_;
  QProcess process_;
  bool found_ = false;
  QString panel_;
};

}  // namespace program_screen
