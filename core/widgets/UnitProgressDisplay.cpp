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
#include <cmath>

namespace {

// Fractions round to the nearest integer, halves to the even neighbour.
int RoundEven(double Value) {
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
  explicit TProgressPanel(TTerStatusBar *Bar) : QWidget(Bar), Bar_(Bar) {}

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    DrawProgress(Bar_->Theme_, painter, Bar_->palette().color(QPalette::Window), rect(),
                 Bar_->ShownPercent_);
  }

 private:
  TTerStatusBar *Bar_;
};

TTerStatusBar::TTerStatusBar(QWidget *Owner)
    : QStatusBar(Owner), Container_(std::make_unique<TProgressContainer>()) {
  setSizeGripEnabled(false);
  TextPanel_ = new QLabel(this);
  ProgressPanel_ = new TProgressPanel(this);
  ProgressPanel_->setFixedWidth(100);
  StagePanel_ = new QLabel(this);
  addWidget(TextPanel_);
  addWidget(ProgressPanel_);
  addWidget(StagePanel_, 1);
  Theme_ = style();
  Container_->OnChange = [this](TProgressReport *) { ContainerChanged(); };
  SetSimplePanel(true);
}

TTerStatusBar::~TTerStatusBar() {
  Container_->OnChange = nullptr;
}

QWidget *TTerStatusBar::ProgressPanel() const {
  return ProgressPanel_;
}

QString TTerStatusBar::PanelText(int Index) const {
  switch (Index) {
    case 0:
      return TextPanel_->text();
    case kProgressPanel:
      return QString::number(ShownPercent_);
    case 2:
      return StagePanel_->text();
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
  if (UpdatePending_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        UpdatePending_ = false;
        Update();
      },
      Qt::QueuedConnection);
}

void TTerStatusBar::Update() {
  const TProgressReport *selected = Container_->SelectedReport();
  const QString selectedCaption = selected->Caption();
  TextPanel_->setText(selectedCaption.isEmpty() ? Container_->Caption() : selectedCaption);
  if (selected->ShowsProgress()) {
    StagePanel_->setText(selected->StageText());
    ShownPercent_ = selected->Percent();
    ProgressPanel_->update();
    SetSimplePanel(false);
  } else {
    SetSimplePanel(true);
  }
}

void TTerStatusBar::SetSimplePanel(bool Value) {
  SimplePanel_ = Value;
  // The simple text covers the panels, as a status bar's temporary message does.
  if (Value) {
    showMessage(TextPanel_->text());
  } else {
    clearMessage();
  }
}

void TTerStatusBar::changeEvent(QEvent *Event) {
  if (Event->type() == QEvent::StyleChange) Theme_ = style();
  QStatusBar::changeEvent(Event);
}

void TTerStatusBar::resizeEvent(QResizeEvent *Event) {
  TextPanel_->setFixedWidth(std::max(0, width() - 300));
  QStatusBar::resizeEvent(Event);
}

// --- TProgressDialogWindow ---

TProgressDialogWindow::TProgressDialogWindow(QWidget *Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(200, 100);
  Theme_ = style();
  ShowDelay_.start();
}

TProgressDialogWindow::~TProgressDialogWindow() = default;

QRect TProgressDialogWindow::ClientRect() const {
  return rect().adjusted(kDialogBorder, kDialogBorder, -kDialogBorder, -kDialogBorder);
}

void TProgressDialogWindow::SetMax(std::int64_t Value) {
  if (Value == Maximum_) return;
  Maximum_ = Value;
  Position_ = 0;
  SetShownPercent(0);
}

void TProgressDialogWindow::SetPosition(std::int64_t Value) {
  if (Value == Position_) return;
  Position_ = Value;
  if (ShowDelay_.isValid()) {
    if (ShowDelay_.elapsed() >= kDialogShowDelayMs) ShowOnTop();
    return;
  }
  if (Painted_) {
    if (Maximum_ > 0) SetShownPercent(RoundEven(Position_ * 100.0 / Maximum_));
  } else {
    repaint();
    Painted_ = true;
  }
}

void TProgressDialogWindow::ShowOnTop() {
  const QFontMetrics metrics(font());
  const int textWidth = std::min(metrics.horizontalAdvance(MessageText_), kDialogMaxTextWidth);
  const QRect text(kDialogMargin, kDialogMargin, textWidth, metrics.height());
  const int clientWidth = text.x() + text.width() + kDialogMargin;
  const int clientHeight = text.y() + text.height() + 34;
  const int textBottom = text.y() + text.height();
  BarRect_ =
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
  ShowDelay_.invalidate();
}

void TProgressDialogWindow::SetShownPercent(int Value) {
  if (Value == ShownPercent_) return;
  ShownPercent_ = Value;
  // At once: the operation that feeds the window may keep the event loop busy.
  if (isVisible()) repaint(BarRect_);
}

void TProgressDialogWindow::changeEvent(QEvent *Event) {
  if (Event->type() == QEvent::StyleChange) Theme_ = style();
  QWidget::changeEvent(Event);
}

void TProgressDialogWindow::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setPen(Qt::gray);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  const QRect client = ClientRect();
  QRegion background(client);
  if (Maximum_ > 0) {
    DrawProgress(Theme_, painter, Qt::white, BarRect_,
                 RoundEven(static_cast<double>(Position_) / Maximum_ * 100.0));
    background -= BarRect_;
  }
  painter.setClipRegion(background);
  painter.fillRect(client, Qt::white);
  const QRect textRect = client.adjusted(kDialogMargin, kDialogMargin, -kDialogMargin, 0);
  painter.setPen(Qt::black);
  painter.drawText(
      textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
      painter.fontMetrics().elidedText(MessageText_, Qt::ElideRight, textRect.width()));
}

// --- TOwnPaintProgressBar ---

TOwnPaintProgressBar::TOwnPaintProgressBar(QWidget *Owner) : QProgressBar(Owner) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TOwnPaintProgressBar::SetBackColor(const QColor &Color) {
  if (Color == BackColor_) return;
  BackColor_ = Color;
  update();
}

void TOwnPaintProgressBar::SetBarColor(const QColor &Color) {
  if (Color == BarColor_) return;
  BarColor_ = Color;
  update();
}

void TOwnPaintProgressBar::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const int range = maximum() - minimum();
  const int percent = range == 0 ? 100 : RoundEven((value() - minimum()) * 100.0 / range);
  const int unfilled = RoundEven((100 - percent) * width() / 100.0);
  if (unfilled >= 0) painter.fillRect(width() - unfilled, 0, unfilled, height(), BackColor_);
  painter.fillRect(QRect(QPoint(-1, 0), QPoint(width() - unfilled - 1, height() - 1)), BarColor_);
}
