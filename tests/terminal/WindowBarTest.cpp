// The window bar over a real MDI area: its buttons follow the windows added, removed and
// activated, share the panel's width, drive the windows, and keep the size and state of
// the last window closed.
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include "controls/UnitResImages.h"
#include "terminal/widgets/UnitTerminalBar.h"
#include "terminal/widgets/UnitWindowBar.h"
#include "tests/controls/ControlsTestSupport.h"

using testsupport::WaitFor;

namespace {

// The terminal window's shape: the MDI area above, the bottom bar with the window
// buttons and, beside them, the terminal bar's panel.
class WindowBarTest : public testing::Test {
 protected:
  // The images are acquired before the bar is built and released after it is gone. The panel is
  // 600 pixels wide, the figure the expected button widths start from, and the host is shown and
  // waited for because later checks depend on visibility and activation.
  void SetUp() override {
    AcquireResourceImages();
    host.resize(800, 600);
    area = new QMdiArea(&host);
    area->setGeometry(0, 0, 800, 560);
    bottom = new QWidget(&host);
    bottom->setGeometry(0, 560, 800, 24);
    panel = new QWidget(bottom);
    panel->setGeometry(0, 0, 600, 24);
    terminals = new QWidget(bottom);
    terminals->setGeometry(600, 0, 187, 24);
    bar = std::make_unique<TWindowBar>(area, terminals, panel);
    // Keeps the senders in order. Activating a window reports the window itself, a click on a
    // button reports the button, and the cases tell them apart by this.
    bar->OnChange = [this](QObject *sender) { changes.push_back(sender); };
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  // The bar goes first, while the area, the panel and the images it was using still exist; the
  // host and its children are destroyed later, with the fixture.
  void TearDown() override {
    bar.reset();
    ReleaseResourceImages();
  }

  // Puts the window into the area but not on the bar; the caller passes it to AddWindow. The title
  // is set before that, since the button takes its caption from the window. The area becomes the
  // window's parent and deletes it unless a case does so earlier.
  QMdiSubWindow *NewWindow(const QString &caption, QSize size = QSize(300, 200)) {
    auto *window = area->addSubWindow(new QWidget);
    window->setWindowTitle(caption);
    window->resize(size);
    window->show();
    return window;
  }

  std::vector<int> Lefts() const {
    std::vector<int> out;
    for (int i = 0; i < bar->Count(); ++i) out.push_back(bar->GetButton(i)->x());
    return out;
  }
  std::vector<int> Widths() const {
    std::vector<int> out;
    for (int i = 0; i < bar->Count(); ++i) out.push_back(bar->GetButton(i)->width());
    return out;
  }
  // Counts instead of looking for the first, so that two buttons down at once are noticed.
  int DownCount() const {
    int n = 0;
    for (int i = 0; i < bar->Count(); ++i) n += bar->GetButton(i)->Down() ? 1 : 0;
    return n;
  }

  // Declared before the bar, so it is destroyed after it. The plain pointers below belong to their
  // Qt parents under host and must not be deleted here.
  QWidget host;
  QMdiArea *area = nullptr;
  QWidget *bottom = nullptr;
  QWidget *panel = nullptr;
  QWidget *terminals = nullptr;
  std::unique_ptr<TWindowBar> bar;
  std::vector<QObject *> changes;
};

// One row of expected geometry: with this many windows on a panel this wide, the left edge and
// width of every button in bar order.
struct ShareCase {
  int windows;
  int panelWidth;
  std::vector<int> lefts;
  std::vector<int> widths;
};

// Buttons start at x = 2 and touch each other. The share is (panel width - 2) / count, rounded,
// with a cap of 140. Pixels left over then widen buttons by one each, starting from the last, so
// even a capped button ends up no wider than 141 here.
TEST_F(WindowBarTest, ButtonsShareThePanelWidthWithTheLeftoverPixelsAtTheEnd) {
  const std::vector<ShareCase> cases = {
      // 598 / 10 rounds to 60: no pixel left, the row 2 pixels wider than the panel.
      {10, 600, {2, 62, 122, 182, 242, 302, 362, 422, 482, 542}, std::vector<int>(10, 60)},
      // Capped at 140, 78 pixels over: every button one wider.
      {3, 500, {2, 143, 284}, {141, 141, 141}},
      {2, 200, {2, 101}, {99, 99}},
      // 298 / 3 rounds to 99, one pixel over goes to the last button.
      {3, 300, {2, 101, 200}, {99, 99, 100}},
      // 198 / 4 = 49.5 rounds to the even 50: two pixels short.
      {4, 200, {2, 52, 102, 152}, {50, 50, 50, 50}},
  };
  for (const ShareCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.windows << " windows on " << c.panelWidth);
    // Empties the bar of the previous row. Index 0 is taken each time because the remaining
    // buttons close up after a removal.
    while (bar->Count() > 0) {
      QMdiSubWindow *w = bar->GetWindow(0);
      // Removal takes the button away and leaves the window alive, so the window still has to be
      // deleted separately.
      bar->RemoveWindow(w);
      delete w;
    }
    panel->resize(c.panelWidth, 24);
    // The second argument of AddWindow is a picture index; -1 is passed where the picture plays no
    // part.
    for (int i = 0; i < c.windows; ++i) bar->AddWindow(NewWindow(QString::number(i)), -1);
    EXPECT_EQ(Lefts(), c.lefts);
    EXPECT_EQ(Widths(), c.widths);
  }
  // A wider panel arranges again by itself.
  panel->resize(559, 24);
  // Four windows are left from the last row: 557 / 4 = 139.25 gives 139, 4 * 139 = 556, and the
  // one pixel over goes to the last button.
  EXPECT_EQ(Widths(), (std::vector<int>{139, 139, 139, 140}));
}

TEST_F(WindowBarTest, CrowdedBarTakesTheCaptionsOfTheTerminalBar) {
  QAction open(QStringLiteral("Открыть"));
  open.setObjectName(QStringLiteral("miTerOther"));
  bar->TerminalBar()->AddButton(&open);
  for (int i = 0; i < 8; ++i) bar->AddWindow(NewWindow(QString::number(i)), -1);
  EXPECT_TRUE(bar->TerminalBar()->ShowCaptions()) << "600 / 8 = 75 leaves room";
  // Switched on explicitly, so that the false below can come only from adding the ninth window.
  bar->TerminalBar()->SetShowCaptions(true);
  bar->AddWindow(NewWindow(QStringLiteral("9")), -1);
  EXPECT_FALSE(bar->TerminalBar()->ShowCaptions()) << "600 / 9 = 66";
  // A resize arranges but adds nothing: the user's captions stay.
  bar->TerminalBar()->SetShowCaptions(true);
  // 500 / 9 is about 55, narrower than the share that switched the captions off above, so this
  // shows that the check belongs to adding and not to arranging.
  panel->resize(500, 24);
  EXPECT_TRUE(bar->TerminalBar()->ShowCaptions());
}

TEST_F(WindowBarTest, OnlyTheActiveWindowsButtonIsDown) {
  QMdiSubWindow *a = NewWindow(QStringLiteral("Мои заявки"));
  QMdiSubWindow *b = NewWindow(QStringLiteral("Выставленные заявки"));
  QMdiSubWindow *c = NewWindow(QStringLiteral("Архив"));
  for (QMdiSubWindow *w : {a, b, c}) bar->AddWindow(w, -1);
  EXPECT_EQ(bar->GetButton(1)->Caption(), QStringLiteral("Выставленные заявки"));
  EXPECT_EQ(bar->GetButton(1)->toolTip(), QStringLiteral("Выставленные заявки"));
  // Activation comes from the window system and arrives later, so the test waits for it before it
  // switches between the windows inside.
  host.activateWindow();
  ASSERT_TRUE(WaitFor([&] { return host.isActiveWindow(); }));
  // Starts with a, since c was shown last and may be active already, in which case setting it
  // would change nothing. It ends with b, so that the removal below hits the active window's
  // button.
  for (QMdiSubWindow *w : {a, c, b}) {
    // Cleared for each window, so a sender left over from an earlier round can't satisfy the
    // check.
    changes.clear();
    area->setActiveSubWindow(w);
    ASSERT_TRUE(WaitFor([&] { return bar->FindButton(w)->Down(); }));
    EXPECT_EQ(DownCount(), 1);
    EXPECT_NE(std::find(changes.begin(), changes.end(), w), changes.end());
  }
  // The active window's button goes with the window; the rest close up.
  bar->RemoveWindow(b);
  EXPECT_EQ(bar->Count(), 2);
  EXPECT_EQ(bar->FindButton(b), nullptr);
  // Two buttons on 600 pixels: 299 each is capped to 140 and widened by one, so the second starts
  // at 2 + 141 = 143.
  EXPECT_EQ(Lefts(), (std::vector<int>{2, 143}));
  // A window deleted without being removed takes its button along.
  delete a;
  // Checked without running the event loop: the button must be gone as soon as the destructor
  // returns, or the bar would still refer to a dead window.
  EXPECT_EQ(bar->Count(), 1);
  EXPECT_EQ(bar->GetWindow(0), c);
  // One button is left, so 1 is just past the end and -1 just before the start; both must give
  // null.
  EXPECT_EQ(bar->GetButton(1), nullptr);
  EXPECT_EQ(bar->GetButton(-1), nullptr);
}

TEST_F(WindowBarTest, ClickingTheActiveWindowsButtonMinimisesAndRestoresIt) {
  QMdiSubWindow *a = NewWindow(QStringLiteral("A"));
  QMdiSubWindow *b = NewWindow(QStringLiteral("B"));
  bar->AddWindow(a, -1);
  TWindowButton *button = bar->AddWindow(b, -1);
  area->setActiveSubWindow(b);
  ASSERT_TRUE(WaitFor([&] { return button->Down(); }));

  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 5));
  EXPECT_TRUE(b->isMinimized());
  EXPECT_FALSE(button->Down());
  EXPECT_EQ(changes.back(), button);

  // b is still the current window although it is minimised, so the second click on the same button
  // restores it instead of merely activating it.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 5));
  EXPECT_FALSE(b->isMinimized());
  EXPECT_TRUE(b->isVisible());
  EXPECT_TRUE(button->Down());
  EXPECT_EQ(area->currentSubWindow(), b);

  // Another window's button brings that one forward.
  QTest::mouseClick(bar->FindButton(a), Qt::LeftButton, {}, QPoint(10, 5));
  EXPECT_EQ(area->currentSubWindow(), a);
  // The area switches its current window during the click, but the buttons' state is waited for,
  // as the activation may reach the bar later.
  EXPECT_TRUE(WaitFor([&] { return bar->FindButton(a)->Down() && !button->Down(); }));
}

TEST_F(WindowBarTest, LastWindowRemovedGivesTheSizeAndStateForNewOnes) {
  // With no window closed yet, the bar offers 400 by 300 and the maximised state.
  EXPECT_EQ(bar->GetDefaultWidth(), 400);
  EXPECT_EQ(bar->GetDefaultHeight(), 300);
  EXPECT_EQ(bar->LastWindowState(), Qt::WindowMaximized);

  QMdiSubWindow *normal = NewWindow(QStringLiteral("N"), QSize(350, 250));
  bar->AddWindow(normal, -1);
  bar->RemoveWindow(normal);
  EXPECT_EQ(bar->GetDefaultWidth(), 350);
  EXPECT_EQ(bar->GetDefaultHeight(), 250);
  EXPECT_EQ(bar->LastWindowState(), Qt::WindowNoState);

  // A maximised window hands on the size it has when restored.
  QMdiSubWindow *maximised = NewWindow(QStringLiteral("M"), QSize(320, 210));
  bar->AddWindow(maximised, -1);
  // On screen the window now fills the area, but the bar has to remember 320 by 210, or a restored
  // new window would be as large as the area.
  maximised->showMaximized();
  ASSERT_TRUE(maximised->isMaximized());
  bar->RemoveWindow(maximised);
  EXPECT_EQ(bar->GetDefaultWidth(), 320);
  EXPECT_EQ(bar->GetDefaultHeight(), 210);
  EXPECT_EQ(bar->LastWindowState(), Qt::WindowMaximized);
  delete maximised;  // the area would maximise the next windows too

  // A minimised one leaves the state as it was; only the last window counts.
  QMdiSubWindow *first = NewWindow(QStringLiteral("1"), QSize(200, 150));
  QMdiSubWindow *minimised = NewWindow(QStringLiteral("2"), QSize(310, 220));
  bar->AddWindow(first, -1);
  bar->AddWindow(minimised, -1);
  bar->RemoveWindow(first);
  // Another window is still on the bar, so removing this one records nothing: the width stays 320
  // from before, not 200.
  EXPECT_EQ(bar->GetDefaultWidth(), 320);
  minimised->showMinimized();
  bar->RemoveWindow(minimised);
  // The size is taken from the window's normal geometry and not from its minimised strip, while
  // the state stays maximised, as the window before left it.
  EXPECT_EQ(bar->GetDefaultWidth(), 310);
  EXPECT_EQ(bar->GetDefaultHeight(), 220);
  EXPECT_EQ(bar->LastWindowState(), Qt::WindowMaximized);
}

TEST_F(WindowBarTest, HeldUpdatePlacesStandInsAndArrangesOnceAtTheEnd) {
  bar->BeginUpdate();
  // Held twice to show that the holds are counted: the first release must not arrange anything
  // yet.
  bar->BeginUpdate();
  for (int i = 0; i < 3; ++i) bar->AddWindow(NewWindow(QString::number(i)), -1);
  // While held, each new button is 20 pixels wide and placed right after the one before: 2, 22,
  // 42.
  EXPECT_EQ(Lefts(), (std::vector<int>{2, 22, 42}));
  EXPECT_EQ(Widths(), (std::vector<int>{20, 20, 20}));
  bar->EndUpdate();
  EXPECT_EQ(Widths(), (std::vector<int>{20, 20, 20}));
  bar->EndUpdate();
  // The release that matches the first hold arranges the row: 598 / 3 is capped at 140, and the
  // leftover makes each button 141.
  EXPECT_EQ(Widths(), (std::vector<int>{141, 141, 141}));
  bar->EndUpdate();  // an unmatched release changes nothing
  EXPECT_EQ(Lefts(), (std::vector<int>{2, 143, 284}));
}

TEST_F(WindowBarTest, HidingTheBarShowsTheMinimisedWindowsAsIcons) {
  QMdiSubWindow *a = NewWindow(QStringLiteral("A"));
  QMdiSubWindow *b = NewWindow(QStringLiteral("B"));
  QMdiSubWindow *c = NewWindow(QStringLiteral("C"));
  for (QMdiSubWindow *w : {a, b, c}) bar->AddWindow(w, -1);
  // While the bar is shown the request windows hide when minimised.
  for (QMdiSubWindow *w : {a, b}) {
    // These are plain subwindows that don't hide by themselves when minimised, so the test does it
    // for them to reach the state the bar expects.
    w->showMinimized();
    w->hide();
  }
  bar->SetShown(false);
  EXPECT_TRUE(bottom->isHidden());
  EXPECT_FALSE(bar->Shown());
  for (QMdiSubWindow *w : {a, b}) {
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isMinimized());
  }
  // Lined up side by side along the bottom of the area.
  EXPECT_FALSE(a->geometry().intersects(b->geometry()));
  // QRect::bottom() is top + height - 1, so an icon resting on the lower edge ends at the
  // viewport's height less one.
  EXPECT_EQ(a->geometry().bottom(), area->viewport()->height() - 1);
  EXPECT_EQ(b->geometry().bottom(), area->viewport()->height() - 1);
  EXPECT_TRUE(c->isVisible());

  bar->SetShown(true);
  EXPECT_FALSE(bottom->isHidden());
  // Showing the bar again hides the minimised windows, now that their buttons can bring them back;
  // c was never minimised and stays in view.
  EXPECT_TRUE(a->isHidden());
  EXPECT_TRUE(b->isHidden());
  EXPECT_TRUE(c->isVisible());
}

TEST_F(WindowBarTest, WindowMenuOffersWhatTheStateAllowsAndActsOnItsButtonsWindow) {
  QMdiSubWindow *a = NewWindow(QStringLiteral("A"));
  QMdiSubWindow *b = NewWindow(QStringLiteral("B"));
  bar->AddWindow(a, -1);
  TWindowButton *button = bar->AddWindow(b, -1);
  // The menu is opened on b's button while a is active, so the commands can reach b only if
  // opening the menu switches windows.
  area->setActiveSubWindow(a);
  // Finds the menu's actions by object name, so the test doesn't depend on their captions or
  // order.
  auto item = [this](const char *name) {
    return bar->WindowMenu()->findChild<QAction *>(QLatin1String(name));
  };
  auto openMenu = [&] {
    // The event is sent straight to the button with both local and global positions, as a right
    // click would deliver it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(button, &event);
    return WaitFor([&] { return bar->WindowMenu()->isVisible(); });
  };

  ASSERT_TRUE(openMenu());
  // Opening the menu brings its window forward first.
  EXPECT_EQ(area->currentSubWindow(), b);
  EXPECT_TRUE(button->Down());
  EXPECT_FALSE(item("misbRestore")->isEnabled());
  EXPECT_TRUE(item("misbMax")->isEnabled());
  EXPECT_TRUE(item("misbMin")->isEnabled());
  item("misbMax")->trigger();
  // trigger() runs the command without closing the menu. Left open, it would let the next
  // openMenu() succeed before the menu was really shown again.
  bar->WindowMenu()->hide();
  EXPECT_TRUE(b->isMaximized());

  ASSERT_TRUE(openMenu());
  EXPECT_TRUE(item("misbRestore")->isEnabled());
  EXPECT_FALSE(item("misbMax")->isEnabled());
  item("misbRestore")->trigger();
  bar->WindowMenu()->hide();
  EXPECT_FALSE(b->isMaximized());

  ASSERT_TRUE(openMenu());
  item("misbClose")->trigger();
  bar->WindowMenu()->hide();
  EXPECT_TRUE(WaitFor([&] { return b->isHidden(); }));
}

TEST_F(WindowBarTest, UpdateWindowCarriesCaptionAndPictureToTheButton) {
  QMdiSubWindow *a = NewWindow(QStringLiteral("Новое окно"));
  TWindowButton *button = bar->AddWindow(a, GetResImageIndex(QStringLiteral("TERMINAL_CHILDFORMS"), 0));
  a->setWindowTitle(QStringLiteral("Пшеница 3 класса"));
  const int image = GetResImageIndex(QStringLiteral("TERMINAL_CHILDFORMS"), 2);
  // The caption is read from the window, whose title has just changed, while the picture is handed
  // over as an index; the button keeps its place and is not created anew.
  bar->UpdateWindow(a, image);
  EXPECT_EQ(button->Caption(), QStringLiteral("Пшеница 3 класса"));
  EXPECT_EQ(button->toolTip(), QStringLiteral("Пшеница 3 класса"));
  EXPECT_EQ(button->ImageIndex(), image);
  EXPECT_EQ(button->GroupIndex(), kWindowButtonGroup);
  // Buttons of one group allow a single one down at a time. All up has to be possible too, since
  // minimising the active window leaves no button down.
  EXPECT_TRUE(button->AllowAllUp());
}

}  // namespace
