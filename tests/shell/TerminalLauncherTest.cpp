// A new terminal window fitted by the launcher: a button for every other terminal the
// contact window's "Открыть" menu shows, the "Открыть" button with that menu, and the
// window's mouse-move handler on each.
#include "controls/UnitWTButtons.h"
#include "controls/UnitWTSpeedButton.h"
#include "shell/UnitTerminalLauncher.h"
#include "terminal/widgets/UnitTerminalBar.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

namespace {

// Fits a bare window with the launcher from a menu made by hand and follows what comes of it. Item
// gives an action the object name, caption and visibility that decide whether it gets a button.
// The test then checks the buttons by their hints, clicks one to see the menu's own action run,
// sends mouse moves, and at the end shows the menu, for which the window has to be on the screen.
QAction *Item(QMenu &menu, const char *name, const char *caption, bool visible) {
  QAction *item = menu.addAction(QString::fromUtf8(caption));
  item->setObjectName(QString::fromLatin1(name));
  item->setVisible(visible);
  return item;
}

}  // namespace

TEST(TerminalLauncher, TheOtherShownTerminalsGetButtonsAndTheMenuItsOwnButton) {
  QMenu menu;
  Item(menu, "miTerBill", "Ворсилон Векселя", false);
  Item(menu, "miTerBond", "Ворсилон Облигации", true);
  QAction *tarsk = Item(menu, "miTerTarsk", "Тарск", true);
  QAction *stock = Item(menu, "miTerStock", "Ворсилон Акции", true);
  Item(menu, "MIContacts", "Контакты", true);
  QWidget window;
  auto *terminalPanel = new QWidget(&window);
  auto *bottom = new QWidget(&window);
  new QHBoxLayout(bottom);
  TTerminalBar bar(terminalPanel);
  int moves = 0;
  TWTButton *open =
      FitTerminalLauncher(menu, QStringLiteral("TARSK"), bar, *bottom, [&] { ++moves; });

  ASSERT_EQ(bar.ButtonCount(), 2) << "the hidden bill terminal, its own kind and other items get none";
  const QList<TWTSpeedButton *> buttons = terminalPanel->findChildren<TWTSpeedButton *>();
  QStringList hints;
  // The bar's toggle button is of the same class and sits in the same panel, so it is left out by
  // its address.
  for (TWTSpeedButton *b : buttons)
    if (b != bar.ToggleButton()) hints << b->toolTip();
  // Sorted so that the comparison does not hang on the order in which the buttons were made.
  hints.sort();
  EXPECT_EQ(hints, (QStringList{"Открыть Ворсилон Акции", "Открыть Ворсилон Облигации"}));
  bool ranStock = false;
  QObject::connect(stock, &QAction::triggered, [&] { ranStock = true; });
  for (TWTSpeedButton *b : buttons)
    if (b->toolTip().endsWith(QStringLiteral("Акции"))) b->Click();
  EXPECT_TRUE(ranStock) << "a terminal button runs its menu item";
  EXPECT_FALSE(tarsk->isChecked());

  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->parentWidget(), bottom);
  EXPECT_EQ(open->text(), QStringLiteral("Открыть"));
  EXPECT_TRUE(open->font().bold());
  EXPECT_EQ(open->width(), open->GetAutoWidth());

  window.show();
  for (QWidget *w : {static_cast<QWidget *>(open), static_cast<QWidget *>(bar.ToggleButton())}) {
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // Sent straight to the widget, so the real pointer's place does not matter; one move to each
    // of the two buttons makes the count 2.
    QCoreApplication::sendEvent(w, &move);
  }
  EXPECT_EQ(moves, 2);

  // At the window's bottom the menu opens above the button.
  window.move(100, 400);
  // The comparisons below use screen positions, so the window must be on the screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  open->Click();
  // The menu may come up after Click has returned, hence the wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 5000));
  EXPECT_LE(menu.geometry().bottom(), open->mapToGlobal(QPoint(0, 0)).y());
  EXPECT_EQ(menu.x(), open->mapToGlobal(QPoint(0, 0)).x());
  menu.close();
}
