// The desktop's widget style stands in for the visual-styles theme: a themed bar is the
// style's own progress bar, and the plain drawing is used when no style is at hand.
#include "core/widgets/UnitProgressDisplay.h"

#include "core/UnitProgressReport.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Fractions round to the nearest integer, halves to the even neighbour.
int RoundEven(double Value) {
  // nearbyint follows the current rounding mode, by default to nearest even: 2.5 gives 2 and 37.5
  // gives 38.
  return static_cast<int>(std::nearbyint(Value));
}

const QColor kPlainBarColor(0x7F, 0x80, 0x80);
constexpr int kDialogBorder = 1;  // the thin border around the progress window's client
constexpr int kDialogMargin = 7;
constexpr int kDialogMaxTextWidth = 593;
constexpr int kDialogShowDelayMs = 700;

}  // namespace

void DrawProgress(const QStyle *Theme, QPainter &Canvas, const QColor &Background,
                  const QRect &Rect, int Percent) {
  const int percent = std::clamp(Percent, 0, 100);
  Canvas.save();
  if (Theme) {
    QStyleOptionProgressBar option;
    option.rect = Rect;
    option.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    option.minimum = 0;
    option.maximum = 100;
    option.progress = percent;
    option.textVisible = false;
    Theme->drawControl(QStyle::CE_ProgressBar, &option, &Canvas, nullptr);
  } else {
    const QRect inner = Rect.adjusted(1, 1, -1, -1);
    // The unfilled part is rounded and the done part gets what is left, so the two always add up
    // to the inner width. For a Rect 102 wide at x 0 and 30 percent, inner is 100 wide, unfilled
    // is 70 and rest starts at 1 + 100 - 70 = 31.
    const int unfilled = RoundEven((100 - percent) * inner.width() / 100.0);
    QRegion painted(Rect);
    if (unfilled > 0) {
      const QRect rest(inner.x() + inner.width() - unfilled, inner.y(), unfilled, inner.height());
      Canvas.fillRect(rest, Background);
      painted -= rest;
    }
    // One fill paints the frame and the done part.
    Canvas.setClipRegion(painted, Canvas.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    Canvas.fillRect(Rect, kPlainBarColor);
  }
  Canvas.restore();
}

// --- TTerStatusBar ---

class TTerStatusBar::TProgressPanel : public QWidget {
 public:
  // The panel keeps no progress of its own: it reads the bar's style and percent at paint time, so
  // Update() only has to store the number and ask for a repaint.
  explicit TProgressPanel(TTerStatusBar *Bar) : QWidget(Bar), bar_(Bar) {}

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    DrawProgress(bar_->theme_, painter, bar_->palette().color(QPalette::Window), rect(),
                 bar_->shownPercent_);
  }

 private:
  TTerStatusBar *bar_;
};

TTerStatusBar::TTerStatusBar(QWidget *Owner)
    : QStatusBar(Owner), container_(std::make_unique<TProgressContainer>()) {
  setSizeGripEnabled(false);
  textPanel_ = new QLabel(this);
  progressPanel_ = new TProgressPanel(this);
  progressPanel_->setFixedWidth(100);
  stagePanel_ = new QLabel(this);
  addWidget(textPanel_);
  addWidget(progressPanel_);
  addWidget(stagePanel_, 1);
  theme_ = style();
  // The callback captures this, so it must not outlive the bar; the destructor clears it.
  container_->OnChange = [this](TProgressReport *) { ContainerChanged(); };
  SetSimplePanel(true);
}

TTerStatusBar::~TTerStatusBar() {
  // container_ is destroyed only after this body, so the callback is cut first and a change made
  // during that teardown cannot reach a half-destroyed bar.
  container_->OnChange = nullptr;
}

QWidget *TTerStatusBar::ProgressPanel() const {
  return progressPanel_;
}

QString TTerStatusBar::PanelText(int Index) const {
  switch (Index) {
    case 0:
      return textPanel_->text();
    case kProgressPanel:
      // The progress panel has no text, so its percent is given as a plain number.
      return QString::number(shownPercent_);
    case 2:
      return stagePanel_->text();
    default:
      return {};
  }
}

void TTerStatusBar::ContainerChanged() {
  if (QThread::currentThread() == thread()) {
    Update();
    return;
  }
  // A worker changed a report: hand the update to the bar's thread, and let a burst of
  // changes share one update, which reads the latest state anyway.
  if (updatePending_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before Update() reads the reports: a change that arrives during the update then
        // queues another one. Clearing it afterwards could lose that change.
        updatePending_ = false;
        Update();
      },
      Qt::QueuedConnection);
}

void TTerStatusBar::Update() {
  const TProgressReport *selected = container_->SelectedReport();
  const QString selectedCaption = selected->Caption();
  // The text must be set before SetSimplePanel(), which copies it from textPanel_ into the
  // temporary message. The container's caption stands in when the selected report has none.
  textPanel_->setText(selectedCaption.isEmpty() ? container_->Caption() : selectedCaption);
  if (selected->ShowsProgress()) {
    stagePanel_->setText(selected->StageText());
    shownPercent_ = selected->Percent();
    progressPanel_->update();
    SetSimplePanel(false);
  } else {
    SetSimplePanel(true);
  }
}

void TTerStatusBar::SetSimplePanel(bool Value) {
  simplePanel_ = Value;
  // The simple text covers the panels, as a status bar's temporary message does; an empty
  // one covers nothing, so the stage's panels go themselves.
  progressPanel_->setVisible(!Value);
  stagePanel_->setVisible(!Value);
  if (Value) {
    stagePanel_->clear();
    showMessage(textPanel_->text());
  } else {
    clearMessage();
  }
}

void TTerStatusBar::changeEvent(QEvent *Event) {
  // theme_ is a borrowed pointer, so it is renewed on each style change before anything paints
  // with the old one.
  if (Event->type() == QEvent::StyleChange) theme_ = style();
  QStatusBar::changeEvent(Event);
}

void TTerStatusBar::resizeEvent(QResizeEvent *Event) {
  // Keeps 300 pixels for the other two panels, 100 of them the fixed progress panel: a bar 800
  // wide gives the text 500, and one under 300 gives it 0.
  textPanel_->setFixedWidth(std::max(0, width() - 300));
  QStatusBar::resizeEvent(Event);
}

// --- TProgressDialogWindow ---

namespace {

std::function<std::int64_t()> &DialogClock() {
  static std::function<std::int64_t()> clock;
  return clock;
}

std::int64_t DialogNow() {
  // An empty function tests false, which is how the system clock comes back.
  if (const auto &clock = DialogClock()) return clock();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void SetProgressDialogClock(std::function<std::int64_t()> Clock) {
  DialogClock() = std::move(Clock);
}

TProgressDialogWindow::TProgressDialogWindow(QWidget *Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Qt does not clear the background under this attribute, so paintEvent has to cover the border
  // and the whole client area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(200, 100);
  theme_ = style();
  // The delay runs from construction, on whichever clock is set at that moment.
  delayStart_ = DialogNow();
}

TProgressDialogWindow::~TProgressDialogWindow() = default;

QRect TProgressDialogWindow::ClientRect() const {
  return rect().adjusted(kDialogBorder, kDialogBorder, -kDialogBorder, -kDialogBorder);
}

void TProgressDialogWindow::SetMax(std::int64_t Value) {
  // Setting the same maximum again returns here and keeps the current position; only a different
  // one starts over from 0.
  if (Value == maximum_) return;
  maximum_ = Value;
  position_ = 0;
  SetShownPercent(0);
}

void TProgressDialogWindow::SetPosition(std::int64_t Value) {
  if (Value == position_) return;
  position_ = Value;
  // No timer runs: the delay is checked only when the position changes, so an operation that
  // reports nothing new does not bring the window up. The call that shows it, at 700 ms or later,
  // leaves the painting to show().
  if (delayStart_) {
    if (DialogNow() - *delayStart_ >= kDialogShowDelayMs) ShowOnTop();
    return;
  }
  if (painted_) {
    if (maximum_ > 0) SetShownPercent(RoundEven(position_ * 100.0 / maximum_));
  } else {
    // The first change after showing paints the whole window, text included; later ones repaint
    // only the bar, and only when the rounded percent differs.
    repaint();
    painted_ = true;
  }
}

void TProgressDialogWindow::ShowOnTop() {
  const QFontMetrics metrics(font());
  const int textWidth = std::min(metrics.horizontalAdvance(messageText_), kDialogMaxTextWidth);
  const QRect text(kDialogMargin, kDialogMargin, textWidth, metrics.height());
  const int clientWidth = text.x() + text.width() + kDialogMargin;
  // The 34 is a margin of 7, the bar's 20 and another 7. A text 150 by 15 gives a client of 164 by
  // 56, a bar at (8, 30) sized 150 by 20 and a window of 166 by 58. The text is measured here
  // only, so it should be set before the window is shown.
  const int clientHeight = text.y() + text.height() + 34;
  const int textBottom = text.y() + text.height();
  barRect_ =
      QRect(text.x() + kDialogBorder, textBottom + kDialogMargin + kDialogBorder, text.width(), 20);
  resize(clientWidth + 2 * kDialogBorder, clientHeight + 2 * kDialogBorder);

  QRect area;
  if (const QWidget *owner = parentWidget()) {
    area = owner->window()->geometry();
  } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  show();
  raise();
  // Ends the waiting phase, so later SetPosition() calls go on to painting.
  delayStart_.reset();
}

void TProgressDialogWindow::SetShownPercent(int Value) {
  if (Value == shownPercent_) return;
  shownPercent_ = Value;
  // At once: the operation that feeds the window may keep the event loop busy.
  if (isVisible()) repaint(barRect_);
}

void TProgressDialogWindow::changeEvent(QEvent *Event) {
  if (Event->type() == QEvent::StyleChange) theme_ = style();
  QWidget::changeEvent(Event);
}

void TProgressDialogWindow::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setPen(Qt::gray);
  // A one-pixel outline is drawn one pixel past the rectangle's width and height, hence the
  // shrink.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  const QRect client = ClientRect();
  QRegion background(client);
  if (maximum_ > 0) {
    DrawProgress(theme_, painter, Qt::white, barRect_,
                 RoundEven(static_cast<double>(position_) / maximum_ * 100.0));
    // Taking the bar out of the region keeps the white fill below from painting over it. With a
    // maximum of 0 or less there is no bar and its place turns white.
    background -= barRect_;
  }
  painter.setClipRegion(background);
  painter.fillRect(client, Qt::white);
  const QRect textRect = client.adjusted(kDialogMargin, kDialogMargin, -kDialogMargin, 0);
  painter.setPen(Qt::black);
  painter.drawText(
      textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
      painter.fontMetrics().elidedText(messageText_, Qt::ElideRight, textRect.width()));
}

// --- TOwnPaintProgressBar ---

TOwnPaintProgressBar::TOwnPaintProgressBar(QWidget *Owner) : QProgressBar(Owner) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TOwnPaintProgressBar::SetBackColor(const QColor &Color) {
  if (Color == backColor_) return;
  backColor_ = Color;
  update();
}

void TOwnPaintProgressBar::SetBarColor(const QColor &Color) {
  if (Color == barColor_) return;
  barColor_ = Color;
  update();
}

void TOwnPaintProgressBar::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const int range = maximum() - minimum();
  // An empty range counts as complete, which also avoids dividing by zero. For 40 in 0..200 on a
  // width of 150, percent is 20, unfilled is 120 and the bar colour covers the first 30 pixels.
  const int percent = range == 0 ? 100 : RoundEven((value() - minimum()) * 100.0 / range);
  const int unfilled = RoundEven((100 - percent) * width() / 100.0);
  if (unfilled >= 0) painter.fillRect(width() - unfilled, 0, unfilled, height(), backColor_);
  // Starting at column -1 keeps the rectangle valid at 0 percent, when it covers just that column,
  // outside the widget.
  painter.fillRect(QRect(QPoint(-1, 0), QPoint(width() - unfilled - 1, height() - 1)), barColor_);
}
