/*
 * Cuts bitmaps into equal ARGB32 frames and paints them by index. AddMasked turns one colour into
 * transparency and hands the result to Add, so both ways in share the same cutting and checks.
 * Add, Clear and SetBkColor emit Change after the new state is in place, and stay silent when they
 * alter nothing.
 */
#include "controls/UnitImageList.h"

#include <QPainter>

namespace {

// Compares the colour bits without alpha, so a pixel matches the key whatever its alpha was, and a
// match becomes 0, fully transparent.
QImage Masked(const QImage &bitmap, TColor maskColor) {
  QImage image = bitmap.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = ColorToQColor(maskColor).rgb() & 0x00FFFFFF;
  for (int y = 0; y < image.height(); ++y) {
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if ((line[x] & 0x00FFFFFF) == key) line[x] = 0;
    }
  }
  return image;
}

QImage Disabled(const QImage &image) {
  QImage grey = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < grey.height(); ++y) {
    auto *line = reinterpret_cast<QRgb *>(grey.scanLine(y));
    for (int x = 0; x < grey.width(); ++x) {
      // Maps grey 0..255 into 128..255: black gives 128, white 128 + 127 = 255. Alpha 255 drops to
      // 127.
      const int g = 128 + qGray(line[x]) / 2;
      line[x] = qRgba(g, g, g, qAlpha(line[x]) / 2);
    }
  }
  return grey;
}

}  // namespace

TImageList::TImageList(int width, int height, QObject *parent)
    : QObject(parent), width_(width), height_(height) {}

void TImageList::SetBkColor(TColor color) {
  if (bkColor_ == color) return;
  bkColor_ = color;
  emit Change();
}

int TImageList::AddMasked(const QImage &bitmap, TColor maskColor) {
  return Add(Masked(bitmap, maskColor));
}

int TImageList::Add(const QImage &bitmap) {
  if (width_ <= 0 || height_ <= 0 || bitmap.isNull()) return -1;
  // A 50 pixel wide bitmap with width 16 gives 3 frames; the last 2 columns are dropped.
  const int frames = bitmap.width() / width_;
  if (frames <= 0) return -1;
  const QImage source = bitmap.convertToFormat(QImage::Format_ARGB32);
  const int first = Count();
  for (int i = 0; i < frames; ++i) {
    QImage frame(width_, height_, QImage::Format_ARGB32);
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    // Source mode copies the pixels with their alpha instead of blending them. A bitmap lower than
    // the list leaves the bottom rows transparent.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, source, i * width_, 0, width_, qMin(height_, source.height()));
    p.end();
    images_.push_back(frame);
  }
  emit Change();
  return first;
}

QImage TImageList::Image(int index) const {
  if (index < 0 || index >= Count()) return QImage();
  return images_[static_cast<std::size_t>(index)];
}

void TImageList::Draw(QPainter &painter, int x, int y, int index, bool enabled) const {
  if (index < 0 || index >= Count()) return;
  const QImage &image = images_[static_cast<std::size_t>(index)];
  painter.drawImage(x, y, enabled ? image : Disabled(image));
}

void TImageList::Clear() {
  if (images_.empty()) return;
  images_.clear();
  emit Change();
}
