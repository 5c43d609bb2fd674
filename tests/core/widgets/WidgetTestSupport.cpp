/*
 * Finds a dialog's buttons among its child widgets, to list their texts or to press one.
 */
#include "tests/core/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QTest>

#include <algorithm>

QStringList ButtonTexts(QWidget *dialog) {
  QList<QAbstractButton *> buttons = dialog->findChildren<QAbstractButton *>();
  // findChildren follows the object tree, so sorting by global x gives the order on screen.
  std::sort(buttons.begin(), buttons.end(), [](QAbstractButton *a, QAbstractButton *b) {
    return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
  });
  QStringList texts;
  for (QAbstractButton *button : buttons) {
    if (button->isVisible()) texts << button->text();
  }
  return texts;
}

void ClickButton(QWidget *dialog, const QString &text) {
  for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
    if (button->text() == text) {
      button->click();
      return;
    }
  }
  // Closing ends the modal loop, so a missing button fails the test instead of hanging it.
  ADD_FAILURE() << "no button " << text.toStdString();
  dialog->close();
}
