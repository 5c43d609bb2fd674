/*
 * Tests the shared manager that follows the one control under the mouse and tells it when the
 * pointer has gone. Controls report with MouseEntered, and a timer then polls the cursor and sends
 * the Leave event if the window system gives none. Theme changes are passed on to registered
 * clients as well. The instance is counted by acquire and release, so each test has to balance its
 * calls to leave none behind for the next.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QWidget>

#include "controls/UnitGraphicControlManager.h"
#include "tests/controls/ControlsTestSupport.h"

namespace {

// Counts the leave and theme notices a control receives.
class Probe : public QWidget {
 public:
  using QWidget::QWidget;
  int leaves = 0;
  int themeChanges = 0;

 protected:
  bool event(QEvent *e) override {
    if (e->type() == QEvent::Leave) ++leaves;
    if (e->type() == CM_WTTHEMECHANGED) ++themeChanges;
    return QWidget::event(e);
  }
};

TEST(GraphicControlManager, LastReleaseFreesTheSharedInstance) {
  ASSERT_EQ(GetGraphicControlManager(), nullptr);
  TGraphicControlManager *first = AcquireGraphicControlManager();
  // The second acquire returns the same object and raises the count to two, so the first release
  // below must keep it alive.
  EXPECT_EQ(AcquireGraphicControlManager(), first);
  ReleaseGraphicControlManager(nullptr);
  EXPECT_EQ(GetGraphicControlManager(), first);
  ReleaseGraphicControlManager(nullptr);
  EXPECT_EQ(GetGraphicControlManager(), nullptr);
  ReleaseGraphicControlManager(nullptr);  // nothing to release: no effect
}

TEST(GraphicControlManager, EnteringAnotherControlSendsLeaveToThePrevious) {
  TGraphicControlManager *m = AcquireGraphicControlManager();
  Probe a, b;
  m->MouseEntered(&a);
  // Entering the same control again is no change: a gets just one leave in total, when b takes
  // over.
  m->MouseEntered(&a);
  EXPECT_EQ(m->TrackedControl(), &a);
  EXPECT_TRUE(m->TimerActive());
  m->MouseEntered(&b);
  EXPECT_EQ(a.leaves, 1);
  EXPECT_EQ(m->TrackedControl(), &b);
  m->MouseLeft(&a);  // not tracked: nothing changes
  EXPECT_EQ(m->TrackedControl(), &b);
  // Releasing the tracked control stops tracking without a leave notice.
  AcquireGraphicControlManager();
  // The extra acquire above keeps the count at one after this release, so m is still valid for the
  // checks that follow.
  ReleaseGraphicControlManager(&b);
  EXPECT_EQ(m->TrackedControl(), nullptr);
  EXPECT_FALSE(m->TimerActive());
  EXPECT_EQ(b.leaves, 0);
  ReleaseGraphicControlManager(nullptr);
}

TEST(GraphicControlManager, PollSendsLeaveOnceTheCursorIsOutside) {
  // The probe takes no mouse events, so the window system never tells it about the
  // pointer: only the manager's poll can say that the mouse is gone.
  QWidget host;
  host.setGeometry(50, 50, 200, 100);
  Probe probe(&host);
  probe.setGeometry(10, 10, 40, 22);
  probe.setAttribute(Qt::WA_TransparentForMouseEvents);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  QCursor::setPos(probe.mapToGlobal(QPoint(5, 5)));
  TGraphicControlManager *m = AcquireGraphicControlManager();
  m->MouseEntered(&probe);
  // Waits longer than one poll interval, so that at least one poll takes place with the pointer
  // inside. A shorter wait would prove nothing.
  QTest::qWait(TGraphicControlManager::kPollMs + 200);
  EXPECT_EQ(probe.leaves, 0) << "the pointer is still inside: tracking goes on";
  EXPECT_EQ(m->TrackedControl(), &probe);

  // The host covers x 50 to 249 and y 50 to 149, so this point is outside both the probe and its
  // parent.
  QCursor::setPos(QPoint(400, 400));
  EXPECT_TRUE(testsupport::WaitFor([&] { return probe.leaves > 0; }, 2500));
  EXPECT_EQ(m->TrackedControl(), nullptr);
  EXPECT_FALSE(m->TimerActive());
  ReleaseGraphicControlManager(nullptr);
}

TEST(GraphicControlManager, HiddenTrackedControlIsDroppedWithoutLeave) {
  Probe probe;
  probe.show();
  TGraphicControlManager *m = AcquireGraphicControlManager();
  m->MouseEntered(&probe);
  probe.hide();
  // The wait allows for the drop coming with a later poll rather than with hide() itself.
  EXPECT_TRUE(testsupport::WaitFor([&] { return m->TrackedControl() == nullptr; }, 2500));
  EXPECT_EQ(probe.leaves, 0);
  ReleaseGraphicControlManager(nullptr);
}

TEST(GraphicControlManager, ThemeChangeReachesRegisteredClients) {
  TGraphicControlManager *m = AcquireGraphicControlManager();
  Probe client, other;
  m->RegisterThemeClient(&client);
  m->ThemeChanged();
  EXPECT_EQ(client.themeChanges, 1);
  EXPECT_EQ(other.themeChanges, 0);
  // The count staying at 1 after the second ThemeChanged() shows that the client was really taken
  // off the list.
  m->UnregisterThemeClient(&client);
  m->ThemeChanged();
  EXPECT_EQ(client.themeChanges, 1);
  ReleaseGraphicControlManager(nullptr);
}

}  // namespace
