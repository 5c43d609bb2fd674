// The market terminal's window opened over a busy board: 100,000 stored requests. From
// the launcher's command (the window made, its sign-in run with the user already signed
// in) to the first paint of its request window; the goal is under 300 ms. The loader's
// read of the rows runs on its thread meanwhile and is not waited for.
#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

#include "catalogs/UnitCatalogClient.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitRegContainer.h"
#include "core/base/UnitDbBridges.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitTerminalBridge.h"
#include "terminal/UnitTerminalOptions.h"
#include "terminal/widgets/UnitFormTerMain.h"

namespace {

constexpr int kRows = 100000;
constexpr std::int32_t kUser = 501;

// Both the terminal that fills the database and the ones the factory makes are of this class, so
// they share one kind name, the same one the window is opened with.
class BoardTerminal : public TBaseTerminal {
 public:
  BoardTerminal() { SetKindName(QStringLiteral("tarsk")); }
};

// Notes the first paint of the widget it watches.
class PaintWatch : public QObject {
 public:
  bool painted = false;

 protected:
  // Only takes note: the base filter's false is passed on, so the watched widget still gets its
  // paint.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return QObject::eventFilter(watched, event);
  }
};

// Stores the rows through a terminal that lives only as long as the constructor; the folder and
// the count stay. When the bridge does not open, stored stays 0 and the benchmark is skipped.
struct Board {
  Board() {
    BoardTerminal filler;
    filler.Options().SetDataFolder(dir.path());
    filler.SetUser(kUser);
    TTerminalBridge &bridge = *filler.Bridge();
    if (!bridge.Open()) return;
    TBridgeBatch batch(bridge);
    // One object serves all rows, so each pass sets every field that varies between them.
    TBaseRequest request(&filler);
    for (int i = 0; i < kRows; ++i) {
      request.ServerId = 1;
      request.Number = 1 + i;
      request.SenderId = 20000 + i % 700;
      request.Operation = std::uint8_t(i % 2);
      request.Date = 1700000000 + i * 20;
      // Ten years, 315,360,000 seconds, which still fits 32 bits. The dates spread over about 23
      // days (99,999 * 20 seconds).
      request.Lifetime = 3650 * 86400;
      request.SetStatus(i % 5 == 0 ? rsDeleted : rsActive);
      request.Comment = QStringLiteral("Пшеница, элеватор %1").arg(i % 300);
      stored += bridge.StoreRequest(request) ? 1 : 0;
    }
  }
  QTemporaryDir dir;
  int stored = 0;
};

void BM_OpenTerminalWindowToFirstPaintedChild(benchmark::State &state) {
  static int argc = 1;
  static char name[] = "TerminalWindowOpenBench";
  static char *argv[] = {name, nullptr};
  // Has to be set before the application object is made, since Qt picks its platform there.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  static Board board;
  if (board.stored != kRows) {
    state.SkipWithError("the board was not stored");
    return;
  }
  TBaseCatalogClient catalogs;
  TOnlineClient online;
  TRegContainer registration;
  auto trader = std::make_unique<TTrader>(kUser, QByteArray(), QStringLiteral("trader"));
  registration.SetActiveTrader(std::move(trader));
  const auto factory = [](const QString &) {
    auto terminal = std::make_unique<BoardTerminal>();
    terminal->Options().SetDataFolder(board.dir.path());
    return terminal;
  };
  double worstMs = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    // Made inside the timed part and destroyed at the end of the pass, after the time was taken,
    // so closing it is not counted.
    TFormTerMain window(QStringLiteral("tarsk"), registration, catalogs, online, factory);
    window.RegisterSignIn();
    QMdiSubWindow *child = window.MdiArea()->activeSubWindow();
    if (!child || !child->widget()) {
      state.SkipWithError("no request window");
      return;
    }
    PaintWatch watch;
    child->widget()->installEventFilter(&watch);
    // Qt sends paint events to each widget by itself, so the children are watched too; the first
    // one painted ends the wait. After 10 seconds the wait ends without a paint.
    for (QWidget *w : child->widget()->findChildren<QWidget *>()) w->installEventFilter(&watch);
    while (!watch.painted && timer.elapsed() < 10000) QCoreApplication::processEvents();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    worstMs = std::max(worstMs, ms);
    state.SetIterationTime(ms / 1000.0);
  }
  // The reported time is a mean over the passes; the slowest one is kept beside it.
  state.counters["worst_ms"] = worstMs;
  state.counters["goal_ms"] = 300;
}
BENCHMARK(BM_OpenTerminalWindowToFirstPaintedChild)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
