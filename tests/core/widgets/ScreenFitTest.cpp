// What opens from a window at the screen's right edge, where the contact window docks:
// a message box centred over it, a menu moved after it showed (as a button's menu is
// lined up once its width is known) and a dialog placed past the edge all end up
// wholly on the screen.
#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include "core/widgets/UnitExDialogs.h"
#include "core/widgets/UnitScreenFit.h"
#include "tests/core/widgets/WidgetTestSupport.h"

namespace {

QRect Area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// A window docked at the right edge, as tall as half the screen.
void DockAtRightEdge(QWidget &form) {
  form.setGeometry(Area().right() + 1 - 180, Area().top() + 40, 180, Area().height() / 2);
  form.show();
}

TEST(ScreenFit, MessageBoxOverAWindowAtTheEdgeStaysOnTheScreen) {
  QWidget form;
  DockAtRightEdge(form);
  QRect placed;
  WhenModal([&](QWidget *dialog) {
    placed = dialog->frameGeometry();
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  ExMessageDlg(&form, QStringLiteral("Файл справки не найден, и этот текст длиннее окна под ним"), mtWarning,
               MsgButtons(mbOK));
  ASSERT_FALSE(placed.isEmpty());
  EXPECT_TRUE(Area().contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width();
}

TEST(ScreenFit, MenusAndDialogsPlacedPastTheEdgeAreKeptOnTheScreen) {
  InstallScreenFit();
  InstallScreenFit();  // a second call adds nothing
  QWidget form;
  DockAtRightEdge(form);
  QMenu menu(&form);
  for (const char *item : {"Вексельный калькулятор", "Облигационный калькулятор", "Контакты"})
    menu.addAction(QString::fromUtf8(item));
  const QPoint button = form.mapToGlobal(QPoint(form.width() - 60, form.height() - 25));
  menu.popup(QPoint(button.x(), button.y() - menu.sizeHint().height()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 5000));
  // Moved once it showed, by its button's left edge: past the screen's right edge.
  menu.move(button.x(), button.y() - menu.height());
  EXPECT_TRUE(Area().contains(menu.frameGeometry())) << menu.x() << " width " << menu.width();
  EXPECT_EQ(menu.frameGeometry().right(), Area().right()) << "moved no further than needed";
  menu.hide();

  QDialog dialog(&form);
  dialog.resize(300, 200);
  dialog.move(Area().right() - 100, Area().bottom() - 50);
  dialog.show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Area().contains(dialog.frameGeometry()); }, 5000))
      << dialog.x() << "," << dialog.y();
  // A dialog the user moves afterwards is his to place.
  QCoreApplication::processEvents();
  dialog.move(Area().right() - 100, dialog.y());
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.x(), Area().right() - 100);
}

}  // namespace
