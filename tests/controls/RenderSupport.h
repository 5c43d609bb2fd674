// Shared by the render tests: a widget's picture and a strip of pictures saved as a PNG
// under the build folder, so the controls can be looked at.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <vector>

#include "controls/UnitColors.h"

namespace rendersupport {

inline QImage Shot(QWidget &w) {
  return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QRgb Rgb(TColor c) {
  return ColorToQColor(c).rgb() | 0xFF000000u;
}

// The states side by side, 4 pixels apart, saved as <name>.png.
inline void SaveStrip(const QString &name, const std::vector<QImage> &states) {
  int width = 4, height = 0;
  for (const QImage &s : states) {
    width += s.width() + 4;
    height = std::max(height, s.height());
  }
  QImage strip(width, height + 8, QImage::Format_RGB32);
  strip.fill(Qt::white);
  QPainter p(&strip);
  int x = 4;
  for (const QImage &s : states) {
    p.drawImage(x, 4, s);
    x += s.width() + 4;
  }
  p.end();
  QDir().mkpath(QStringLiteral(OVANT_TEST_OUTPUT_DIR));
  ASSERT_TRUE(strip.save(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/%1.png").arg(name)));
}

}  // namespace rendersupport
