/*
 * Runs the Russian message, input, colour and file dialogs, the placement helpers and the warning
 * window on real Qt widgets. A modal call blocks until its dialog closes, so such a test first
 * hands WhenModal a callback that inspects the dialog, copies what it needs into locals and closes
 * it; the checks on those locals follow the call. The fitting and centring tests pass in their own
 * work areas and so do not depend on the machine's screen. The warning window is not modal and is
 * driven directly, with events processed in between.
 */
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTreeView>

#include "core/widgets/UnitExDialogs.h"
#include "tests/core/widgets/WidgetTestSupport.h"

namespace {

// The caption follows from the dialog type and the result from the button: clicking &Нет gives
// mrNo. Button texts are compared with their ampersand, which marks the mnemonic in Qt.
TEST(ExMessageDlg, CarriesRussianButtonsAndCaptionAndReturnsTheButtonsResult) {
  QWidget form;
  form.setGeometry(100, 100, 600, 400);
  form.show();
  QStringList texts;
  QString title;
  QRect placed;
  WhenModal([&](QWidget *dialog) {
    texts = ButtonTexts(dialog);
    title = dialog->windowTitle();
    placed = dialog->frameGeometry();
    ClickButton(dialog, QStringLiteral("&Нет"));
  });
  EXPECT_EQ(ExMessageDlg(&form, "Удалить?", mtConfirmation, mbYes | mbNo | mbCancel), mrNo);
  EXPECT_EQ(title, QStringLiteral("Подтверждение"));
  EXPECT_TRUE(texts.contains(QStringLiteral("&Да")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Отмена")));
  // Centred over the form, not the screen.
  EXPECT_LE(std::abs(placed.center().x() - form.frameGeometry().center().x()), 1);
  EXPECT_LE(std::abs(placed.center().y() - form.frameGeometry().center().y()), 1);
}

TEST(ExMessageDlg, EscapeGivesCancelAndTheOkButtonIsCyrillic) {
  QStringList texts;
  WhenModal([&](QWidget *dialog) {
    texts = ButtonTexts(dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(ExMessageDlg(nullptr, "Текст", mtWarning, mbOK | mbCancel), mrCancel);
  EXPECT_EQ(texts, (QStringList{QStringLiteral("ОК"), QStringLiteral("Отмена")}));
  // The two literals look alike, but the left one is Cyrillic and the right one Latin. While they
  // differ, a button with Latin letters cannot pass the comparison with the Cyrillic text.
  EXPECT_NE(QStringLiteral("ОК"), QStringLiteral("OK"));
}

TEST(ExMessageDlg, CaptionsOfTheDialogTypes) {
  EXPECT_EQ(MsgDlgCaption(mtWarning), QStringLiteral("Предупреждение"));
  EXPECT_EQ(MsgDlgCaption(mtError), QStringLiteral("Ошибка"));
  EXPECT_EQ(MsgDlgCaption(mtInformation), QStringLiteral("Информация"));
  EXPECT_EQ(MsgDlgCaption(mtConfirmation), QStringLiteral("Подтверждение"));
}

TEST(ExMessageDlg, QtsOwnStandardButtonsSpeakRussianToo) {
  // Nothing here goes through ExMessageDlg or installs a translation: a plain Qt button box must
  // already find the Russian texts in this process.
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                       QDialogButtonBox::No);
  EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("ОК"));
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
  EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text(), QStringLiteral("&Да"));
  EXPECT_EQ(box.button(QDialogButtonBox::No)->text(), QStringLiteral("&Нет"));
}

TEST(ExMessageDlg, QtsColourDialogSpeaksRussian) {
  QColorDialog dialog;
  // A native dialog would have no Qt labels and buttons to search, so Qt's own widgets are
  // requested.
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Выбор цвета"));
  QSet<QString> texts;
  for (const QLabel *label : dialog.findChildren<QLabel *>()) texts.insert(label->text());
  for (const QPushButton *button : dialog.findChildren<QPushButton *>())
    texts.insert(button->text());
  for (const QString &expected :
       {QStringLiteral("&Основные цвета"), QStringLiteral("&Дополнительные цвета"),
        QStringLiteral("Добавить в допол&нительные"), QStringLiteral("&Тон:"),
        QStringLiteral("&Красный:"), QStringLiteral("&Синий:")})
    EXPECT_TRUE(texts.contains(expected)) << expected.toStdString();
  // The list above proves that certain texts are translated; this pass looks for English left in
  // the labels and buttons. The match is case-sensitive, hence both color and Color.
  for (const QString &text : texts) {
    for (const char *english : {"color", "Color", "Red", "Blue", "Hue"})
      EXPECT_FALSE(text.contains(QLatin1String(english))) << text.toStdString();
  }
}

TEST(ExMessageDlg, QtsFileDialogSpeaksRussian) {
  QFileDialog dialog(nullptr, QStringLiteral("Открыть файл"), QDir::tempPath(),
                     QStringLiteral("WAV (*.wav)"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Looks a label up by the object name Qt gives it. A missing label yields an empty string, so
  // the comparison fails instead of dereferencing null.
  auto label = [&dialog](const char *name) {
    const auto *found = dialog.findChild<QLabel *>(QLatin1String(name));
    return found == nullptr ? QString() : found->text();
  };
  EXPECT_EQ(label("lookInLabel"), QStringLiteral("Папка:"));
  EXPECT_EQ(label("fileNameLabel"), QStringLiteral("&Имя файла:"));
  EXPECT_EQ(label("fileTypeLabel"), QStringLiteral("Тип файлов:"));
  const auto *buttons = dialog.findChild<QDialogButtonBox *>();
  ASSERT_NE(buttons, nullptr);
  ASSERT_NE(buttons->button(QDialogButtonBox::Open), nullptr);
  EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text(), QStringLiteral("&Открыть"));
  const auto *files = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(files->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Имя"));
  EXPECT_EQ(files->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Изменён"));
}

TEST(ExInputQuery, OkWithAnEmptyValueGivesTrueAndEmpty) {
  QString value = "старое";
  QStringList texts;
  WhenModal([&](QWidget *dialog) {
    texts = ButtonTexts(dialog);
    auto *edit = dialog->findChild<QLineEdit *>();
    EXPECT_EQ(edit->selectedText(), QStringLiteral("старое"));
    EXPECT_EQ(edit->maxLength(), 255);
    edit->clear();
    ClickButton(dialog, QStringLiteral("ОК"));
  });
  // True means that OK was pressed, not that something was entered: the cleared edit comes back as
  // an empty value.
  EXPECT_TRUE(ExInputQuery(nullptr, "Заголовок", "Имя:", value));
  EXPECT_EQ(value, QString());
  EXPECT_EQ(texts, (QStringList{QStringLiteral("ОК"), QStringLiteral("Отмена")}));
}

TEST(ExInputQuery, EscapeGivesFalseAndKeepsTheValue) {
  QString value = "старое";
  WhenModal([](QWidget *dialog) {
    dialog->findChild<QLineEdit *>()->setText("новое");
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  EXPECT_FALSE(ExInputQuery(nullptr, "Заголовок", "Имя:", value));
  EXPECT_EQ(value, QStringLiteral("старое"));
}

// A rectangle to fit, the rectangle expected afterwards and whether the call must report a move.
struct FitCase {
  const char *name;
  QRect rect;
  QRect expected;
  bool moved;
};

TEST(FitRectToWorkArea, PlacesRectanglesOnTheMonitorsThatExist) {
  // The areas lie side by side, the second one shorter. A rectangle on neither is centred in the
  // first: 200 by 100 gives x = (1000 - 200) / 2 = 400 and y = (800 - 100) / 2 = 350. One hanging
  // below is pushed up to 800 - 200 = 600, and one taller than the area is pinned to its top with
  // its size kept.
  const QList<QRect> areas = {QRect(0, 0, 1000, 800), QRect(1000, 0, 800, 600)};
  const FitCase cases[] = {
      {"wholly on the second monitor", QRect(1100, 100, 300, 200), QRect(1100, 100, 300, 200),
       false},
      {"on a monitor that is gone", QRect(5000, 5000, 200, 100), QRect(400, 350, 200, 100), true},
      {"hanging below", QRect(100, 700, 300, 200), QRect(100, 600, 300, 200), true},
      {"taller than the area", QRect(100, 100, 300, 900), QRect(100, 0, 300, 900), true},
      {"left of the first", QRect(-50, 10, 300, 200), QRect(0, 10, 300, 200), true},
  };
  for (const FitCase &c : cases) {
    QRect rect = c.rect;
    // Starts as the opposite of the expected answer, so the call has to write the flag in both
    // directions.
    bool moved = !c.moved;
    FitRectToWorkArea(rect, moved, areas);
    EXPECT_EQ(rect, c.expected) << c.name;
    EXPECT_EQ(moved, c.moved) << c.name;
  }
  QRect empty;
  bool untouched = true;
  // A default QRect is empty; the call then leaves the flag as it was.
  FitRectToWorkArea(empty, untouched, areas);
  EXPECT_TRUE(untouched);
}

TEST(CenterOnCursorMonitor, OutsideEveryWorkAreaGivesZeros) {
  const QList<QRect> areas = {QRect(0, 0, 1000, 760)};
  int left = -1, top = -1;
  CenterInWorkAreaAt(QPoint(500, 780), areas, 200, 100, left, top);  // over the panel
  EXPECT_EQ(left, 0);
  EXPECT_EQ(top, 0);
  // Inside the area the window is centred with integer division: (1000 - 201) / 2 = 399 and (760 -
  // 100) / 2 = 330.
  CenterInWorkAreaAt(QPoint(10, 10), areas, 201, 100, left, top);
  EXPECT_EQ(left, 399);
  EXPECT_EQ(top, 330);
}

TEST(GetFormPlacement, MaximisedFormReportsItsRestoredRectangle) {
  QWidget form;
  form.setGeometry(50, 60, 300, 200);
  form.show();
  bool maximized = true;
  QRect normal;
  GetFormPlacement(&form, maximized, normal);
  EXPECT_FALSE(maximized);
  EXPECT_EQ(normal.size(), QSize(300, 200));
  form.showMaximized();
  GetFormPlacement(&form, maximized, normal);
  EXPECT_TRUE(maximized);
  EXPECT_EQ(normal.size(), QSize(300, 200));
}

TEST(TaskModalFormControl, ASecondWarningReplacesTheFirstAndClosingFreesIt) {
  QWidget form;
  form.setGeometry(100, 100, 500, 300);
  form.show();
  TTaskModalFormControl control(&form);
  control.ShowWarning("Первое");
  QPointer<QWidget> first = control.Form();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(first->isModal());
  control.ShowWarning("Второе");
  // Replacing destroys the first window before ShowWarning returns, so no events need processing
  // here.
  EXPECT_TRUE(first.isNull());
  QPointer<QWidget> second = control.Form();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(static_cast<QMessageBox *>(second.data())->text(), QStringLiteral("Второе"));
  ClickButton(second, QStringLiteral("ОК"));
  EXPECT_EQ(control.Form(), nullptr);
  // Form() is null at once after OK, but the window object goes through deferred deletion. The
  // wait and the explicit flush let that run; processing events alone may leave it pending.
  QTest::qWait(20);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(second.isNull());
}

TEST(TaskModalFormControl, ActivatingTheOwnerBringsTheWarningForward) {
  QWidget form;
  form.setGeometry(100, 100, 500, 300);
  form.show();
  TTaskModalFormControl control(&form);
  control.ShowWarning("Предупреждение");
  QWidget *warning = control.Form();
  // The warning must have been active once before the form is activated; otherwise its first
  // activation could satisfy the last wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == warning; }, 1000));
  form.activateWindow();
  QTest::qWait(50);
  EXPECT_TRUE(warning->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == warning; }, 1000));
}

}  // namespace
