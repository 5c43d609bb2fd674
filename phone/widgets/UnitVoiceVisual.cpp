/*
 * Paints a row of rising bars filled in proportion to a position, and turns a mouse drag into a
 * new position. FillEdge maps the position to a pixel, SampleFill sorts a bar against that pixel,
 * and paintEvent draws from both. The setters repaint on a change but do not call OnChanged; Track
 * does that.
 */
#include "phone/widgets/UnitVoiceVisual.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

TProgressCallBack::TProgressCallBack(QWidget *parent) : QWidget(parent) {}

void TProgressCallBack::SetSampleCount(int count) {
  // Zero is refused because the count divides the width and height.
  if (count <= 0 || count == sampleCount_) return;
  sampleCount_ = count;
  update();
}

void TProgressCallBack::SetMaximum(int maximum) {
  if (maximum <= 0 || maximum == maximum_) return;
  maximum_ = maximum;
  position_ = std::min(position_, maximum_);
  update();
}

void TProgressCallBack::SetPosition(int position) {
  position = std::clamp(position, 0, maximum_);
  if (position == position_) return;
  position_ = position;
  update();
}

void TProgressCallBack::SetSpace(int space) {
  space = std::clamp(space, 0, 255);
  if (space == space_) return;
  space_ = space;
  update();
}

void TProgressCallBack::SetTransparent(bool on) {
  if (on == transparent_) return;
  transparent_ = on;
  update();
}

void TProgressCallBack::SetSampleBColor(const QColor &color) {
  if (color == sampleBColor_) return;
  sampleBColor_ = color;
  update();
}

void TProgressCallBack::SetSampleEColor(const QColor &color) {
  if (color == sampleEColor_) return;
  sampleEColor_ = color;
  update();
}

void TProgressCallBack::SetShowMark(bool on) {
  if (on == showMark_) return;
  showMark_ = on;
  update();
}

// Counts on the width the bars take, not the widget's. With 166 pixels, 8 samples and position 55
// of 100, w is 20 and the edge is 160 * 0.55 = 88.
int TProgressCallBack::FillEdge() const {
  const int w = width() / sampleCount_;
  return static_cast<int>(std::lround(double(sampleCount_) * w * position_ / maximum_));
}

// For that edge and a space of 2, sample 3 ends at 80 and is filled, sample 4 runs from 82 to 100
// and is crossed, sample 5 starts at 102 and is empty.
int TProgressCallBack::SampleFill(int sample) const {
  const int w = width() / sampleCount_;
  const int edge = FillEdge();
  const int left = w * sample + space_, right = w * (sample + 1);
  if (right <= edge) return 1;
  if (left >= edge) return 0;
  return 2;
}

void TProgressCallBack::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  if (!transparent_) painter.fillRect(rect(), palette().window());
  const int w = width() / sampleCount_;
  const int h = height() / sampleCount_;
  const int edge = FillEdge();
  // When disabled, the filled colour equals the empty one, so the bars show no level.
  const QColor filled = isEnabled() ? sampleBColor_ : sampleEColor_;
  for (int d = 0; d < sampleCount_; ++d) {
    const QRect sample(QPoint(w * d + space_, h * (sampleCount_ - d - 1)), QPoint(w * (d + 1) - 1, height() - 1));
    switch (SampleFill(d)) {
      case 1:
        painter.fillRect(sample, filled);
        break;
      case 0:
        painter.fillRect(sample, sampleEColor_);
        break;
      default:
        painter.fillRect(QRect(sample.topLeft(), QPoint(edge - 1, sample.bottom())), filled);
        painter.fillRect(QRect(QPoint(edge, sample.top()), sample.bottomRight()), sampleEColor_);
        break;
    }
  }
  if (showMark_) {
    const int top = std::max(0, h * (sampleCount_ - 1) - 1);
    const int left = std::max(0, edge - 2);
    painter.fillRect(QRect(left, top, 2, height() - top), isEnabled() ? markColor_ : palette().button().color());
  }
}

void TProgressCallBack::Track(int x) {
  // Without a listener a drag changes nothing.
  if (width() == 0 || !OnChanged) return;
  const int position = std::clamp(static_cast<int>(double(x) * maximum_ / width()), 0, maximum_);
  if (position == position_) return;
  SetPosition(position);
  OnChanged(this);
}

void TProgressCallBack::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  // A press only arms the tracking; a click without movement takes effect on release.
  tracking_ = true;
}

void TProgressCallBack::mouseMoveEvent(QMouseEvent *event) {
  if (tracking_) Track(event->position().toPoint().x());
}

void TProgressCallBack::mouseReleaseEvent(QMouseEvent *event) {
  if (!tracking_) return;
  tracking_ = false;
  Track(event->position().toPoint().x());
}
