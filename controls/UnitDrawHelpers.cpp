/*
 * Helpers for painting and measuring text, stretching bitmaps, adjusting colours and using the
 * clipboard. Text ends in DrawTextW or MeasureTextW, and the QByteArray forms only convert code
 * page 1251 and call their QString twins, so both behave alike. DarkenColor and LightenColor share
 * MapChannels, and GetContrastColor combines them with GetLuminance. The clipboard functions need
 * a running QGuiApplication.
 */
#include "controls/UnitDrawHelpers.h"

#include <QByteArray>
#include <QClipboard>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QString>
#include <algorithm>
#include <cmath>

#include "controls/UnitSimpleRoutines.h"
#include "core/base/UnitStrUtils.h"

namespace {

constexpr TColor kDisabledTextColor = 0x808080;
constexpr int kContrastStep = 70;
constexpr int kContrastSteps = 3;
constexpr int kLightLuminance = 130;

int RoundEven(double value) {
  return static_cast<int>(std::nearbyint(value));
}

template <typename ChannelFn>
TColor MapChannels(TColor color, ChannelFn fn) {
  const TColor c = ColorToRGB(color);
  return RGBToColor(fn(GetRValue(c)), fn(GetGValue(c)), fn(GetBValue(c)));
}

// Pieces of zero size are normal when a half or the middle vanishes; they are dropped here, so the
// callers need not test for them.
void Copy(QPainter &dest, const QImage &src, const QRect &to, const QRect &from) {
  if (to.isEmpty() || from.isEmpty()) return;
  dest.drawImage(to, src, from);
}

}  // namespace

int DrawRusText(QPainter &dc, const QString &text, QRect &rect, bool enabled, unsigned format) {
  if (!enabled) dc.setPen(ColorToQColor(kDisabledTextColor));
  return DrawTextW(dc, text, rect, format);
}

int DrawRusText(QPainter &dc, const QByteArray &text, QRect &rect, bool enabled, unsigned format) {
  return DrawRusText(dc, AnsiToWide1251(text), rect, enabled, format);
}

void MeasureRusText(const QString &text, const QFont *font, QRect &rect, QSize &size,
                    unsigned format) {
  rect = QRect();
  size = QSize(0, 0);
  if (font == nullptr || text.isEmpty()) return;
  QRect measured(0, 0, 0, 0);
  MeasureTextW(*font, text, measured, format | DT_CALCRECT);
  rect = measured;
  size = measured.size();
}

void MeasureRusText(const QByteArray &text, const QFont *font, QRect &rect, QSize &size,
                    unsigned format) {
  MeasureRusText(AnsiToWide1251(text), font, rect, size, format);
}

int TextWidthRus(const QString &text, QPainter &canvas) {
  QRect r(0, 0, 0, 0);
  // DT_CALCRECT makes DrawTextW measure only, so nothing is painted.
  DrawTextW(canvas, text, r, DT_CALCRECT | DT_SINGLELINE);
  return r.width();
}

int TextWidthRus(const QByteArray &text, QPainter &canvas) {
  return TextWidthRus(AnsiToWide1251(text), canvas);
}

void StretchBltKeepEdges(QPainter &dest, const QImage &src, const QRect &destRect,
                         const QRect &srcRect) {
  const int sw = srcRect.width(), sh = srcRect.height();
  const int dw = destRect.width(), dh = destRect.height();
  if (dw < 0 || dh < 0) return;
  dest.save();
  // Source mode replaces the destination's pixels, alpha included, instead of blending. Each way
  // out after the save must restore, or the caller's painter would keep this mode.
  dest.setCompositionMode(QPainter::CompositionMode_Source);
  if (sw == dw && sh == dh) {
    Copy(dest, src, destRect, srcRect);
    dest.restore();
    return;
  }
  // Half of the source is kept on each side, an odd pixel going left or top, and capped by half of
  // the destination so that opposite pieces cannot overlap. A source 7 wide drawn 20 wide gives l
  // = 4, r = 3 and a middle of 13; drawn 4 wide it gives 2 and 2 with no middle.
  const int l = std::min((sw + 1) / 2, (dw + 1) / 2), r = std::min(sw / 2, dw / 2);
  const int t = std::min((sh + 1) / 2, (dh + 1) / 2), b = std::min(sh / 2, dh / 2);
  const int sx = srcRect.left(), sy = srcRect.top(), dx = destRect.left(), dy = destRect.top();
  // The stretched middle is fed from inside the source, even for a source of one
  // or two pixels.
  const int midRow = sy + std::clamp(t + 1, 0, std::max(sh - 1, 0));
  // The clamp keeps the index inside a tiny source: with sw = 1, l is 1 and is brought back to 0.
  const int midCol = sx + std::clamp(l, 0, std::max(sw - 1, 0));
  const int midPixelCol = sx + std::clamp(l + 1, 0, std::max(sw - 1, 0));
  // When one dimension matches, two bands and one stretched strip are enough, and pixels along the
  // matching axis are copied one to one.
  if (sw == dw) {
    Copy(dest, src, QRect(dx, dy, dw, t), QRect(sx, sy, sw, t));
    Copy(dest, src, QRect(dx, dy + dh - b, dw, b), QRect(sx, sy + sh - b, sw, b));
    Copy(dest, src, QRect(dx, dy + t, dw, dh - t - b), QRect(sx, midRow, sw, 1));
  } else if (sh == dh) {
    Copy(dest, src, QRect(dx, dy, l, dh), QRect(sx, sy, l, sh));
    Copy(dest, src, QRect(dx + dw - r, dy, r, dh), QRect(sx + sw - r, sy, r, sh));
    Copy(dest, src, QRect(dx + l, dy, dw - l - r, dh), QRect(midCol, sy, 1, sh));
  } else {
    Copy(dest, src, QRect(dx, dy, l, t), QRect(sx, sy, l, t));
    Copy(dest, src, QRect(dx + dw - r, dy, r, t), QRect(sx + sw - r, sy, r, t));
    Copy(dest, src, QRect(dx, dy + dh - b, l, b), QRect(sx, sy + sh - b, l, b));
    Copy(dest, src, QRect(dx + dw - r, dy + dh - b, r, b), QRect(sx + sw - r, sy + sh - b, r, b));
    // True only when that axis grows; when it shrinks, the two capped halves already fill the
    // destination.
    const bool wide = l + r < dw, high = t + b < dh;
    if (wide) {
      Copy(dest, src, QRect(dx + l, dy, dw - l - r, t), QRect(midCol, sy, 1, t));
      Copy(dest, src, QRect(dx + l, dy + dh - b, dw - l - r, b), QRect(midCol, sy + sh - b, 1, b));
    }
    if (high) {
      Copy(dest, src, QRect(dx, dy + t, l, dh - t - b), QRect(sx, midRow, l, 1));
      Copy(dest, src, QRect(dx + dw - r, dy + t, r, dh - t - b), QRect(sx + sw - r, midRow, r, 1));
    }
    if (wide && high) {
      Copy(dest, src, QRect(dx + l, dy + t, dw - l - r, dh - t - b),
           QRect(midPixelCol, midRow, 1, 1));
    }
  }
  dest.restore();
}

void DrawTextHighlighted(const QString &subText, const QString &text, QPainter &canvas,
                         TFontStyles highlightStyle, TColor highlightColor, const QRect &rect) {
  constexpr unsigned kRunFlags = DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;
  const QFont savedFont = canvas.font();
  const QPen savedPen = canvas.pen();
  const QString upperText = text.toUpper();
  const QString upperSub = subText.toUpper();
  QRect remaining = rect;
  // Measures with the font set at the moment of the call, so the font must be switched before the
  // run is drawn: a bold run is wider. setLeft leaves the right edge in place, so the remaining
  // box narrows with each run, and the loop stops once it is empty.
  auto drawRun = [&](const QString &run) {
    QRect measured(remaining.left(), remaining.top(), 0, 0);
    DrawTextW(canvas, run, measured, kRunFlags | DT_CALCRECT);
    QRect target = remaining;
    DrawTextW(canvas, run, target, kRunFlags);
    remaining.setLeft(remaining.left() + measured.width());
  };
  qsizetype p = 0;
  while (!remaining.isEmpty() && p < text.size()) {
    // The search runs on upper-cased copies while the runs are cut from the original text, so the
    // drawn letters keep their case. "an" in "Banana" gives the runs "B", "an", "an" and "a". An
    // empty subText must count as not found, because an empty match would never advance p.
    const qsizetype q = upperSub.isEmpty() ? -1 : upperText.indexOf(upperSub, p);
    if (q < 0) {
      drawRun(text.mid(p));
      break;
    }
    if (q > p) drawRun(text.mid(p, q - p));
    QFont highlighted = savedFont;
    ApplyFontStyles(highlighted, highlightStyle);
    canvas.setFont(highlighted);
    canvas.setPen(ColorToQColor(highlightColor));
    drawRun(text.mid(q, subText.size()));
    canvas.setFont(savedFont);
    canvas.setPen(savedPen);
    p = q + subText.size();
  }
}

void SetClipboardText(const QString &text) {
  QGuiApplication::clipboard()->setText(text);
}

void SetClipboardText(const QByteArray &text) {
  SetClipboardText(AnsiToWide1251(text));
}

void GetClipboardText(QString &text) {
  text = QGuiApplication::clipboard()->text();
}

void GetClipboardText(QByteArray &text) {
  QString wide;
  GetClipboardText(wide);
  text = WideToAnsi1251(wide);
}

bool ClipboardHasText() {
  return !QGuiApplication::clipboard()->text().isEmpty();
}

int GetLuminance(TColor color) {
  const TColor c = ColorToRGB(color);
  return RoundEven(0.299 * GetRValue(c) + 0.587 * GetGValue(c) + 0.114 * GetBValue(c));
}

// With percent from 0 to 100 the channels stay within 0 to 255: 200 darkened by 70 gives 60.
TColor DarkenColor(TColor color, int percent) {
  return MapChannels(color, [percent](int c) { return c - RoundEven(c * percent / 100.0); });
}

TColor LightenColor(TColor color, int percent) {
  return MapChannels(color,
                     [percent](int c) { return c + RoundEven((255 - c) * percent / 100.0); });
}

TColor GetContrastColor(TColor background, TColor textColor) {
  const int lb = GetLuminance(background);
  const int lt = GetLuminance(textColor);
  // Kept only when the two luminances lie on opposite sides of the limit and differ by more than
  // 100: 255 against 100 passes, 180 against 100 does not.
  if (((lb >= kLightLuminance) != (lt >= kLightLuminance)) && std::abs(lb - lt) > 100) {
    return textColor;
  }
  TColor result = textColor;
  const bool lightBackground = lb >= kLightLuminance;
  // Each step starts from the previous result and the loop ends early once the text has crossed to
  // the other side. White on white turns to 77 in each channel after one step, which is already
  // dark enough.
  for (int step = 0; step < kContrastSteps; ++step) {
    result =
        lightBackground ? DarkenColor(result, kContrastStep) : LightenColor(result, kContrastStep);
    const int l = GetLuminance(result);
    if (lightBackground ? l <= 128 : l >= kLightLuminance) break;
  }
  return result;
}

void DrawGradientLines(QPainter &canvas, int x, int y, int width, int height, TColor startColor,
                       TColor endColor, int direction) {
  DrawGradient(canvas, x, y, width, height, startColor, endColor, direction);
}

void FillVerticalGradient(QPainter &canvas, const QRect &rect, TColor topColor,
                          TColor bottomColor) {
  const int height = rect.height();
  if (height <= 0) return;
  const TColor top = ColorToRGB(topColor), bottom = ColorToRGB(bottomColor);
  auto mix = [height](int a, int b, int i) { return a + RoundEven(i * (b - a) / double(height)); };
  // The inclusive end lets the last row reach exactly the bottom colour. With height 10 the rows
  // are 0 to 10, the last one just below the QRect's own final row.
  for (int i = 0; i <= height; ++i) {
    const QColor c(mix(GetRValue(top), GetRValue(bottom), i),
                   mix(GetGValue(top), GetGValue(bottom), i),
                   mix(GetBValue(top), GetBValue(bottom), i));
    canvas.fillRect(QRect(rect.left(), rect.top() + i, rect.width(), 1), c);
  }
}

void GetDesktopWorkArea(QRect &rect) {
  const QScreen *screen = QGuiApplication::primaryScreen();
  // Without a primary screen the caller gets an empty rectangle.
  rect = screen ? screen->availableGeometry() : QRect();
}
