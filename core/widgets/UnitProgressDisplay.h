// TTerStatusBar, TProgressDialogWindow and TOwnPaintProgressBar, what shows progress to
// the user: the status bar over a progress container, the small topmost progress window
// of long operations, and a two-colour progress bar.
#pragma once

#include <QProgressBar>
#include <QStatusBar>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPainter;
class QStyle;
class TProgressContainer;

// Draws a progress bar of Percent (clamped to 0..100) into Rect: through the style
// Theme when given, else plainly as a grey frame and fill over the Background colour.
void DrawProgress(const QStyle *Theme, QPainter &Canvas, const QColor &Background,
                  const QRect &Rect, int Percent);

// A status bar showing its own progress container: text, progress and stage panels.
// Reports may change on worker threads; the bar only ever updates on its own thread.
// Whoever feeds its reports from a worker stops that worker before freeing the bar.
class TTerStatusBar : public QStatusBar {
 public:
  static constexpr int kProgressPanel = 1;

  explicit TTerStatusBar(QWidget *Owner = nullptr);
  ~TTerStatusBar() override;

  TProgressContainer *Container() const { return container_.get(); }
  // Shows the container's current state; GUI thread only.
  void Update();

  QString PanelText(int Index) const;
  bool SimplePanel() const { return simplePanel_; }
  int ShownPercent() const { return shownPercent_; }
  QWidget *ProgressPanel() const;

 protected:
  void changeEvent(QEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;

 private:
  class TProgressPanel;
  void ContainerChanged();
  void SetSimplePanel(bool Value);

  std::unique_ptr<TProgressContainer> container_;
  QLabel *textPanel_ = nullptr;
  TProgressPanel *progressPanel_ = nullptr;
  QLabel *stagePanel_ = nullptr;
  const QStyle *theme_ = nullptr;
  int shownPercent_ = 0;
  bool simplePanel_ = false;
  std::atomic_bool updatePending_ = false;  // one queued update at a time from workers
};

// The clock the progress window's delay is measured on: milliseconds of a steady clock.
// Tests give their own; an empty function brings back the system's.
void SetProgressDialogClock(std::function<std::int64_t()> Clock);

// A small topmost window with a text and a bar. It stays hidden until the operation has
// lasted 700 ms (or ShowOnTop is called), so that short operations never flash it.
class TProgressDialogWindow : public QWidget {
 public:
  explicit TProgressDialogWindow(QWidget *Owner = nullptr);
  ~TProgressDialogWindow() override;

  void SetMax(std::int64_t Value);
  void SetPosition(std::int64_t Value);
  void ShowOnTop();

  QString MessageText() const { return messageText_; }
  void SetMessageText(const QString &Text) { messageText_ = Text; }
  std::int64_t Max() const { return maximum_; }
  std::int64_t Position() const { return position_; }
  int ShownPercent() const { return shownPercent_; }
  QRect BarRect() const { return barRect_; }

 protected:
  void changeEvent(QEvent *Event) override;
  void paintEvent(QPaintEvent *Event) override;

 private:
  void SetShownPercent(int Value);
  QRect ClientRect() const;

  std::int64_t position_ = 0;
  std::optional<std::int64_t> delayStart_;  // on the dialog clock, until the window is shown
  const QStyle *theme_ = nullptr;
  std::int64_t maximum_ = 100;
  QString messageText_;
  QRect barRect_;
  int shownPercent_ = 0;
  bool painted_ = false;
};

// A progress bar in two plain colours, without a frame.
class TOwnPaintProgressBar : public QProgressBar {
 public:
  explicit TOwnPaintProgressBar(QWidget *Owner = nullptr);

  QColor BackColor() const { return backColor_; }
  QColor BarColor() const { return barColor_; }
  void SetBackColor(const QColor &Color);
  void SetBarColor(const QColor &Color);

 protected:
  void paintEvent(QPaintEvent *Event) override;

 private:
  QColor backColor_{255, 255, 255};
  QColor barColor_{0, 0, 255};
};
