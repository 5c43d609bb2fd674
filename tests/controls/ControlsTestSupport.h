// The one set of helpers of the controls' tests: a widget's picture and what it shows,
// the states of a control saved side by side as a PNG under the build folder so the
// controls can be looked at, waiting on a condition while events run, and driving popup
// menus and drop-downs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "controls/UnitBaseFormDropDown.h"
#include "controls/UnitColors.h"

namespace testsupport {

// ---- Pictures

inline QImage Shot(QWidget &w) {
  return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The opaque pixel value a colour is painted with.
inline QRgb Rgb(TColor c) {
  return ColorToQColor(c).rgb();
}

inline TColor At(const QImage &image, int x, int y) {
  return QColorToColor(image.pixelColor(x, y));
}

// Top-left pixel of the first occurrence of colour (alpha ignored), or (-1, -1).
inline QPoint FindColour(const QImage &image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return QPoint(x, y);
  return QPoint(-1, -1);
}

// How many pixels of the area pass the test.
inline int CountPixels(const QImage &image, const QRect &area,
                       const std::function<bool(QColor)> &test) {
  const QRect inside = area & image.rect();
  int count = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (test(image.pixelColor(x, y))) ++count;
  return count;
}

inline bool IsDark(QColor c) {
  return c.lightness() < 100;
}

// Whether picture was drawn into shot with its top-left corner at `at`: every opaque pixel
// of picture is there unchanged and, when `under` is given, every fully transparent one
// left that colour. A picture without opaque pixels proves nothing, so it fails.
inline testing::AssertionResult ShowsImageAt(const QImage &shot, const QImage &picture, QPoint at,
                                             std::optional<QRgb> under = std::nullopt) {
  const QImage src = picture.convertToFormat(QImage::Format_ARGB32);
  if (!shot.rect().contains(QRect(at, src.size())))
    return testing::AssertionFailure() << "the picture lies outside the shot";
  int opaque = 0;
  for (int y = 0; y < src.height(); ++y) {
    for (int x = 0; x < src.width(); ++x) {
      const QRgb want = src.pixel(x, y);
      const QRgb got = shot.pixel(at.x() + x, at.y() + y) | 0xFF000000u;
      const int alpha = qAlpha(want);
      if (alpha == 255) ++opaque;
      const std::optional<QRgb> expected = alpha == 255 ? std::optional<QRgb>(want)
                                           : alpha == 0 ? under
                                                        : std::nullopt;
      if (expected && got != (*expected | 0xFF000000u)) {
        return testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is #" << std::hex << (got & 0xFFFFFF)
               << ", not #" << (*expected & 0xFFFFFF);
      }
    }
  }
  if (opaque == 0) return testing::AssertionFailure() << "the picture has no opaque pixel";
  return testing::AssertionSuccess();
}

// Where in area of shot the picture was drawn (see ShowsImageAt), or (-1, -1).
inline QPoint FindImage(const QImage &shot, const QImage &picture, const QRect &area) {
  for (int y = area.top(); y + picture.height() <= area.bottom() + 1; ++y)
    for (int x = area.left(); x + picture.width() <= area.right() + 1; ++x)
      if (ShowsImageAt(shot, picture, QPoint(x, y))) return QPoint(x, y);
  return QPoint(-1, -1);
}

// The states side by side, 4 pixels apart, with a row of labels above them when labels
// are given, saved as <name>.png.
inline void SaveStrip(const QString &name, const std::vector<QImage> &states,
                      const QStringList &labels = {}) {
  const int labelHeight = labels.isEmpty() ? 0 : 18;
  int width = 4, height = 0;
  for (const QImage &s : states) {
    width += s.width() + 4;
    height = std::max(height, s.height());
  }
  QImage strip(width, height + labelHeight + 8, QImage::Format_RGB32);
  strip.fill(Qt::white);
  QPainter p(&strip);
  p.setPen(Qt::black);
  int x = 4;
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (i < static_cast<std::size_t>(labels.size())) {
      p.drawText(QRect(x, 2, states[i].width(), labelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                 labels[static_cast<int>(i)]);
    }
    p.drawImage(x, 4 + labelHeight, states[i]);
    x += states[i].width() + 4;
  }
  p.end();
  QDir().mkpath(QStringLiteral(OVANT_TEST_OUTPUT_DIR));
  ASSERT_TRUE(strip.save(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/%1.png").arg(name)));
}

// Labelled states gathered one at a time, saved as one strip.
struct Sheet {
  std::vector<QImage> states;
  QStringList labels;
  void Add(const QString &label, const QImage &state) {
    labels << label;
    states.push_back(state);
  }
  void Save(const QString &name) const { SaveStrip(name, states, labels); }
};

// ---- Events

inline bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 3000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QTest::qWait(10);
  }
  return true;
}

// Runs action on the popup menu as soon as one is open (polled from the event loop the
// menu's own exec runs).
inline void WhenMenuOpens(std::function<void(QMenu *)> action) {
  auto *poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, action] {
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
      poll->stop();
      poll->deleteLater();
      action(menu);
    }
  });
  poll->start();
}

// A press and release delivered straight to the widget, bypassing popup routing.
inline void SendClick(QWidget *w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
  const QPointF local(pos), global(w->mapToGlobal(pos));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

inline void SendEnter(QWidget *w) {
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
  QCoreApplication::sendEvent(w, &enter);
}

// The user's press activates the form of the button before the click opens the
// drop-down, which then takes the activation.
inline bool OpenDropDown(QWidget &host, QWidget *button, const TBaseDropDownCnt &dropDown) {
  host.activateWindow();
  if (!WaitFor([&host] { return QApplication::activeWindow() == &host; })) return false;
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  TFormDropDown *form = dropDown.DropDownForm();
  return form && form->isVisible() &&
         WaitFor([form] { return QApplication::activeWindow() == form; });
}

// A closed drop-down deletes itself from the event loop.
inline bool DropDownGone(const TBaseDropDownCnt &dropDown) {
  return WaitFor([&dropDown] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dropDown.DropDownForm() == nullptr;
  });
}

}  // namespace testsupport
