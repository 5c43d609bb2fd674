/*
 * Mixes colours and paints gradients channel by channel, and gives widgets a text width, the hint
 * of their parent chain and a shared mouse-move handler. Both gradient calls end in DrawGradient,
 * which resolves its two colours once and mixes each line's colour through InterpolateChannel. The
 * mouse-move part keeps no table: a filter object hung under the widget holds the handler, and
 * finding that child tells later calls that the widget is served.
 */
#include "controls/UnitSimpleRoutines.h"

#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <cmath>

namespace {

// Halves to the even neighbour, as every fraction of the system is rounded.
int RoundEven(double value) {
  return static_cast<int>(std::nearbyint(value));
}

QColor ChannelMix(TColor start, TColor end, int step, int count) {
  return QColor(InterpolateChannel(GetRValue(start), GetRValue(end), step, count),
                InterpolateChannel(GetGValue(start), GetGValue(end), step, count),
                InterpolateChannel(GetBValue(start), GetBValue(end), step, count));
}

// Carries the handler of SetMouseMoveRecursive; its presence on a widget means the
// widget has a mouse-move handler.
class MouseMoveFilter : public QObject {
 public:
  MouseMoveFilter(QWidget *target, TMouseMoveHandler handler)
      : QObject(target), target_(target), handler_(std::move(handler)) {
    setObjectName(QStringLiteral("MouseMoveHandler"));
  }
  const TMouseMoveHandler &Handler() const { return handler_; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == target_ && event->type() == QEvent::MouseMove && handler_) {
      handler_(target_, static_cast<QMouseEvent *>(event));
    }
    // False lets the event travel on, so the widget still handles its own mouse moves.
    return false;
  }

 private:
  QWidget *target_;
  TMouseMoveHandler handler_;
};

// The class has no Q_OBJECT, so the object name is what identifies the filter and must match the
// one set in its constructor. A deeper search would take a nested widget's filter for this one's.
MouseMoveFilter *FindMouseMoveFilter(const QWidget *control) {
  return control->findChild<MouseMoveFilter *>(QStringLiteral("MouseMoveHandler"),
                                               Qt::FindDirectChildrenOnly);
}

bool BoolProperty(const QWidget *w, const char *name, bool fallback) {
  const QVariant v = w->property(name);
  return v.isValid() ? v.toBool() : fallback;
}

}  // namespace

TColor BlendColors(TColor color1, TColor color2, int percent) {
  if (percent <= 0) return color1;
  if (percent >= 100) return color2;
  const TColor c1 = ColorToRGB(color1);
  const TColor c2 = ColorToRGB(color2);
  auto channel = [percent](int a, int b) {
    // Dividing first matters: 50 * 2.55 lands just under 127.5 and rounds to 127, while 50 * 255 /
    // 100 is exactly 127.5 and would go to 128.
    const double step = (b - a) / 100.0;
    return (a + RoundEven(percent * step)) & 0xFF;
  };
  return RGBToColor(channel(GetRValue(c1), GetRValue(c2)), channel(GetGValue(c1), GetGValue(c2)),
                    channel(GetBValue(c1), GetBValue(c2)));
}

// Count must not be 0. A falling channel works because the difference is an int: 255 to 0 at step
// 1 of 2 gives 127.5, rounded to 128.
int InterpolateChannel(std::uint8_t a, std::uint8_t b, int step, int count) {
  return RoundEven(static_cast<double>(b - a) * step / count + a);
}

void DrawGradient(QPainter &canvas, int x, int y, int width, int height, TColor startColor,
                  TColor endColor, int direction) {
  if (direction != 0 && direction != 1) return;
  const TColor start = ColorToRGB(startColor);
  const TColor end = ColorToRGB(endColor);
  const int lines = direction == 0 ? height : width;
  for (int i = 0; i < lines; ++i) {
    // A single line would make the count 0, so it bypasses the mixing. Three lines from 0 to 255
    // get 0, 128 and 255.
    const QColor color = lines == 1 ? ColorToQColor(start) : ChannelMix(start, end, i, lines - 1);
    if (direction == 0) {
      canvas.fillRect(QRect(x, y + i, width, 1), color);
    } else {
      canvas.fillRect(QRect(x + i, y, 1, height), color);
    }
  }
}

void DrawGradientRect(QPainter &canvas, const QRect &rect, TColor startColor, TColor endColor,
                      int direction) {
  DrawGradient(canvas, rect.left(), rect.top(), rect.width(), rect.height(), startColor, endColor,
               direction);
}

int GetTextWidth(const QFont &font, const QString &text) {
  // A temporary bitmap gives the metrics of an ordinary paint device.
  QImage bitmap(1, 1, QImage::Format_RGB32);
  return QFontMetrics(font, &bitmap).horizontalAdvance(text);
}

void GetControlHint(const QWidget *control, const QString &defaultHint, QString &result) {
  result = defaultHint;
  for (const QWidget *w = control; w != nullptr; w = w->parentWidget()) {
    if (!BoolProperty(w, "ParentShowHint", true)) {
      // A true ShowHint without a tool tip gives an empty result, not the default.
      if (BoolProperty(w, "ShowHint", !w->toolTip().isEmpty())) result = w->toolTip();
      return;
    }
  }
}

void SetMouseMoveRecursive(QWidget *control, const TMouseMoveHandler &handler) {
  if (control == nullptr) return;
  // Children are visited even if this widget already has a handler. Its own filter is added after
  // the loop, so the child list does not change while it is walked.
  for (QObject *child : control->children()) {
    if (auto *w = qobject_cast<QWidget *>(child)) SetMouseMoveRecursive(w, handler);
  }
  if (FindMouseMoveFilter(control) != nullptr) return;
  control->installEventFilter(new MouseMoveFilter(control, handler));
  // Without tracking, Qt sends moves only while a button is held.
  control->setMouseTracking(true);
}

TMouseMoveHandler GetMouseMoveHandler(const QWidget *control) {
  const MouseMoveFilter *filter = control ? FindMouseMoveFilter(control) : nullptr;
  return filter ? filter->Handler() : TMouseMoveHandler();
}
