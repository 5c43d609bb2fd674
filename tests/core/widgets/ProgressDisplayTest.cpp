/*
 * Drives the progress widgets and reads back what they show. The status bar tests change a page's
 * report and look at the panels, one of them from a second thread whose changes arrive once the
 * GUI event loop runs. The painting tests render into an image and compare single pixels. The
 * dialog's delay is tested on a replaced clock, so it needs no real waiting.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <mutex>
#include <thread>
#include <vector>

#include "core/widgets/UnitProgressDisplay.h"
#include "core/UnitProgressReport.h"

namespace {

const QRgb kGrey = qRgb(0x7F, 0x80, 0x80);
const QRgb kWhite = qRgb(255, 255, 255);

// Notes the thread of every paint of the watched widget.
class PaintWatch : public QObject {
 public:
  // The target is not owned. In the test the watch is declared after the bar and so is destroyed
  // before it.
  explicit PaintWatch(QWidget *Target) { Target->installEventFilter(this); }
  bool eventFilter(QObject *, QEvent *Event) override {
    if (Event->type() == QEvent::Paint) {
      // A paint delivered on a worker would append from that thread, so the list is guarded.
      const std::lock_guard lock(Lock);
      Threads.push_back(QThread::currentThread());
    }
    // False passes the event on, so the watched panel still paints itself.
    return false;
  }
  std::mutex Lock;
  std::vector<QThread *> Threads;
};

TEST(TerStatusBar, ShowsSelectedReportOnlyForLongStages) {
  TTerStatusBar bar;
  TProgressContainer *container = bar.Container();
  container->SetCaption("Терминал");
  TProgressReport *page = container->GetReport(0);
  container->SelectReport(0);
  EXPECT_EQ(bar.PanelText(0), "Терминал");
  EXPECT_TRUE(bar.SimplePanel());

  page->BeginStage("Загрузка заявок", 20);
  EXPECT_TRUE(bar.SimplePanel()) << "20 steps are too short to show";

  page->SetCaption("Заявки");
  // One step more than the stage above crosses the limit: 20 keeps the simple panel, 21 brings up
  // the separate panels.
  page->BeginStage("Загрузка заявок", 21);
  page->SetPercent(30);
  EXPECT_FALSE(bar.SimplePanel());
  EXPECT_EQ(bar.PanelText(0), "Заявки");
  EXPECT_EQ(bar.PanelText(2), "Загрузка заявок");
  EXPECT_EQ(bar.ShownPercent(), 30);
  EXPECT_EQ(bar.PanelText(TTerStatusBar::kProgressPanel), "30");

  // Another page's work does not reach the bar.
  container->GetReport(1)->SetPercent(90);
  EXPECT_EQ(bar.ShownPercent(), 30);
  // Ending the stage returns the bar to its simple panel, which shows the page's caption again.
  page->Reset();
  EXPECT_TRUE(bar.SimplePanel());
  EXPECT_EQ(bar.currentMessage(), "Заявки");
}

// With no caption to cover them, the finished stage's bar and text must not stay behind.
TEST(TerStatusBar, AnEndedStageLeavesNothingWithoutACaption) {
  TTerStatusBar bar;
  TProgressReport *page = bar.Container()->GetReport(0);
  bar.Container()->SelectReport(0);
  bar.show();
  page->BeginStage("Загрузка. Количество 311.", 311);
  page->SetPercent(78);
  ASSERT_FALSE(bar.SimplePanel());
  EXPECT_TRUE(bar.ProgressPanel()->isVisible());
  page->Reset();
  EXPECT_TRUE(bar.SimplePanel());
  EXPECT_FALSE(bar.ProgressPanel()->isVisible());
  EXPECT_EQ(bar.PanelText(2), "");
}

TEST(TerStatusBar, WorkerUpdatesRepaintOnGuiThreadOnly) {
  TTerStatusBar bar;
  bar.resize(500, 24);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  TProgressReport *page = bar.Container()->GetReport(5);
  bar.Container()->SelectReport(5);
  PaintWatch paints(bar.ProgressPanel());

  std::thread worker([page] {
    page->BeginStage("Обработка сообщений", 200);
    for (int i = 1; i <= 40; ++i) page->SetPercent(i);
  });
  // Joining runs no GUI events, so the worker's 41 calls are complete but not yet applied. The two
  // checks below depend on no event being processed in between.
  worker.join();
  EXPECT_TRUE(bar.SimplePanel()) << "the worker's changes wait for the GUI thread";
  EXPECT_TRUE(bar.PanelText(2).isEmpty());

  // The wait runs the event loop, and the last of the worker's values, 40, has to win.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar.ShownPercent() == 40; }));
  EXPECT_FALSE(bar.SimplePanel());
  EXPECT_EQ(bar.PanelText(2), "Обработка сообщений");
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const std::lock_guard lock(paints.Lock);
    return !paints.Threads.empty();
  }));
  // The paint filter locks the same non-recursive mutex, so no events may be processed while this
  // is held.
  const std::lock_guard lock(paints.Lock);
  for (QThread *thread : paints.Threads) EXPECT_EQ(thread, qApp->thread());
}

TEST(DrawProgress, PlainBarFillsFromTheLeft) {
  struct Case {
    int Percent;
    int GreyColumns;  // of the 100 inner columns
  };
  // Values outside 0 to 100 are clamped: 150 fills all 100 columns and -5 fills none.
  for (const Case c : {Case{0, 0}, Case{50, 50}, Case{100, 100}, Case{150, 100}, Case{-5, 0}}) {
    // One frame pixel on each side leaves 102 - 2 = 100 inner columns, one per percent. The red
    // fill is neither expected colour, so an unpainted pixel fails.
    QImage image(102, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    {
      // The painter ends with this block, before the pixels are read.
      QPainter painter(&image);
      DrawProgress(nullptr, painter, Qt::white, image.rect(), c.Percent);
    }
    EXPECT_EQ(image.pixel(0, 5), kGrey) << c.Percent;    // frame
    EXPECT_EQ(image.pixel(101, 5), kGrey) << c.Percent;  // frame
    EXPECT_EQ(image.pixel(50, 0), kGrey) << c.Percent;
    for (int x = 1; x <= 100; ++x) {
      EXPECT_EQ(image.pixel(x, 5), x <= c.GreyColumns ? kGrey : kWhite) << c.Percent << " at " << x;
    }
  }
}

TEST(ProgressDialogWindow, StaysHiddenFor700Ms) {
  std::int64_t now = 1000;
  SetProgressDialogClock([&] { return now; });
  // The clock refers to a local variable, so it is taken out even when the test ends early.
  const auto restore = qScopeGuard([] { SetProgressDialogClock(nullptr); });
  TProgressDialogWindow quick;
  // Fifty steps at a standing clock: the time passed decides, not the number of steps.
  for (int i = 1; i <= 50; ++i) quick.SetPosition(i);
  EXPECT_FALSE(quick.isVisible());

  TProgressDialogWindow slow;
  slow.SetMessageText("Удаление сообщений");
  slow.SetPosition(1);
  now += 699;
  slow.SetPosition(2);
  EXPECT_FALSE(slow.isVisible());
  // 699 + 1 makes 700 ms, the first value at which a step shows the window.
  now += 1;
  slow.SetPosition(3);
  EXPECT_TRUE(slow.isVisible());
}

TEST(ProgressDialogWindow, ShownAtOnceAndLaidOutAroundItsText) {
  QWidget form;
  form.setGeometry(100, 100, 800, 600);
  TProgressDialogWindow window(&form);
  window.SetMessageText("Загрузка обновления");
  window.ShowOnTop();
  EXPECT_TRUE(window.isVisible());

  const int textWidth = window.fontMetrics().horizontalAdvance(window.MessageText());
  const int textHeight = window.fontMetrics().height();
  EXPECT_EQ(window.width(), 7 + textWidth + 7 + 2);
  // The 34 is a gap of 7, the bar's 20 and 7 below it; the 2 is one pixel at either edge.
  EXPECT_EQ(window.height(), 7 + textHeight + 34 + 2);
  EXPECT_EQ(window.BarRect(), QRect(8, 1 + 7 + textHeight + 7, textWidth, 20));
  EXPECT_EQ(window.x(), 100 + (800 - window.width()) / 2);
  EXPECT_EQ(window.y(), 100 + (600 - window.height()) / 2);

  window.SetMax(200);
  window.SetPosition(1);  // the first step paints the whole window
  window.SetPosition(50);
  EXPECT_EQ(window.ShownPercent(), 25);
  window.SetMax(400);
  EXPECT_EQ(window.Position(), 0);
  EXPECT_EQ(window.ShownPercent(), 0);

  window.SetMessageText(QString(200, QChar(u'Ш')));
  window.ShowOnTop();
  // The long text would need more room, so the width is capped.
  EXPECT_EQ(window.BarRect().width(), 593);
}

TEST(OwnPaintProgressBar, TwoColoursSplitAtThePosition) {
  TOwnPaintProgressBar bar;
  bar.resize(100, 8);
  bar.setRange(0, 100);
  // 25 of 100 over 100 pixels: columns 0 to 24 are blue and the back colour starts at 25.
  bar.setValue(25);
  QImage image = bar.grab().toImage();
  EXPECT_EQ(image.pixel(10, 4), qRgb(0, 0, 255));
  EXPECT_EQ(image.pixel(24, 4), qRgb(0, 0, 255));
  EXPECT_EQ(image.pixel(25, 4), kWhite);
  EXPECT_EQ(image.pixel(99, 4), kWhite);

  bar.SetBackColor(Qt::black);
  bar.setRange(5, 5);  // an empty range counts as complete
  image = bar.grab().toImage();
  EXPECT_EQ(image.pixel(99, 4), qRgb(0, 0, 255));
}

}  // namespace
