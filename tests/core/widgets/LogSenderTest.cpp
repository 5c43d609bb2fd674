/*
 * Logs an exception with a nested button as its source, then reads the log file back to check that
 * the button is named through its parents and owners.
 */
#include <gtest/gtest.h>

#include "core/UnitLog.h"

#include <QFile>
#include <QFrame>
#include <QPushButton>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

TEST(LogException, NamesAControlByItsParentAndOwnerChains) {
  QWidget form;
  form.setObjectName(QStringLiteral("form"));
  auto *panel = new QFrame(&form);
  panel->setObjectName(QStringLiteral("panel"));
  auto *button = new QPushButton(panel);
  button->setObjectName(QStringLiteral("ok"));

  QTemporaryDir temp;
  const QString path = temp.filePath(QStringLiteral("Ovant-Center.log"));
  ASSERT_TRUE(AcquireLog()->Open(path, 600, {}));
  LogException(QStringLiteral("SystemError"), std::runtime_error("boom"), button);
  ReleaseLog();

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  // Just the end of the log is compared. Both chains start at the form; the owner chain stops at
  // the panel and leaves out the button.
  EXPECT_TRUE(text.endsWith(QStringLiteral(
      "]: try detect obj. name=QWidget(\"form\").QFrame(\"panel\").QPushButton(\"ok\"), "
      "owner=QWidget(\"form\")<--QFrame(\"panel\")<--|, \r\n")))
      << text.toStdString();
}

}  // namespace
