// The database check on the catalog database of a temporary data folder: a sound or
// missing file opens, a damaged one is repaired only when the user agrees, and a repair
// that cannot save the data keeps the damaged file and says so before an empty database
// takes its place.
#include "shell/UnitDatabaseCheck.h"

#include "catalogs/UnitCatalogClient.h"
#include "core/base/UnitDbBridges.h"
#include "tests/core/ProgramLogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

struct Told {
  QStringList errors;
  QStringList questions;
  bool answer = false;
  TDatabaseCheckUi Ui() {
    TDatabaseCheckUi ui;
    ui.ShowError = [this](const QString &text) { errors << text; };
    ui.AskYesNo = [this](const QString &text) {
      questions << text;
      return answer;
    };
    return ui;
  }
};

class DatabaseCheck : public testing::Test {
 protected:
  QString Folder() const { return dir_.path() + QStringLiteral("/data/"); }
  QString File() const { return Folder() + QStringLiteral("OvantCatalog.mdb"); }
  void PutDamagedFixture() const {
    QDir().mkpath(Folder());
    ASSERT_TRUE(QFile::copy(QStringLiteral(OVANT_TEST_DATA_DIR "/damaged-catalog.mdb"), File()));
    QFile::setPermissions(File(), QFile::ReadOwner | QFile::WriteOwner);
  }
  bool Check(Told &told) {
    catalogs_.SetDataFolder(Folder());
    bool result = false;
    catalogs_.WithBridge([&](TADOSimpleBridge &bridge) {
      result = CheckDatabase(bridge, dbkCatalog, told.Ui());
    });
    return result;
  }
  QStringList Backups() const {
    return QDir(Folder()).entryList({QStringLiteral("*_OvantCatalog.mdb")}, QDir::Files);
  }

  QTemporaryDir dir_;
  TBaseCatalogClient catalogs_;
};

TEST_F(DatabaseCheck, MissingFolderAndFileAreMadeAndOpenQuietly) {
  Told told;
  EXPECT_TRUE(Check(told));
  EXPECT_TRUE(QFile::exists(File()));
  EXPECT_TRUE(told.errors.isEmpty());
  EXPECT_TRUE(told.questions.isEmpty());
}

// A file cut to nothing holds no data, so it is made anew without a question; that it
// was goes into the log.
TEST_F(DatabaseCheck, EmptyFileIsMadeAnewAndLogged) {
  const ProgramLogCapture log;
  ASSERT_TRUE(log.Opened());
  QDir().mkpath(Folder());
  QFile empty(File());
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  Told told;
  EXPECT_TRUE(Check(told));
  EXPECT_TRUE(told.errors.isEmpty());
  EXPECT_TRUE(told.questions.isEmpty());
  EXPECT_GT(QFileInfo(File()).size(), 0);
  EXPECT_TRUE(
      log.Text().contains(QStringLiteral("\"%1\" был пустым (0 байт) и создан заново").arg(File())))
      << log.Text().toStdString();
}

TEST_F(DatabaseCheck, DamagedFileRefusedForRepairIsLeftAsItWas) {
  PutDamagedFixture();
  QFile original(File());
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray before = original.readAll();
  original.close();
  Told told;
  told.answer = false;
  EXPECT_FALSE(Check(told));
  ASSERT_EQ(told.questions.size(), 1);
  EXPECT_TRUE(told.questions[0].endsWith(
      QStringLiteral("\r\nБаза данных каталогов повреждена. Пробовать отремонтировать?")))
      << told.questions[0].toStdString();
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(original.readAll(), before);
  EXPECT_TRUE(Backups().isEmpty());
}

TEST_F(DatabaseCheck, RepairThatFailsKeepsTheDamagedFileAndTellsWhatWasLost) {
  PutDamagedFixture();
  Told told;
  told.answer = true;
  EXPECT_TRUE(Check(told));
  // The new, empty database is usable, and the damaged one lies beside it.
  catalogs_.WithBridge([](TADOSimpleBridge &bridge) {
    EXPECT_TRUE(bridge.TableExists(QStringLiteral("ELEMENTS"), QString()));
  });
  const QStringList backups = Backups();
  ASSERT_EQ(backups.size(), 1);
  QFile kept(Folder() + backups[0]);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_TRUE(kept.readAll().startsWith("Это не база данных"));
  ASSERT_EQ(told.errors.size(), 1);
  EXPECT_TRUE(told.errors[0].startsWith(QStringLiteral("База данных каталогов будет восстановлена автоматически")));
  EXPECT_TRUE(told.errors[0].contains(backups[0])) << told.errors[0].toStdString();
}

TEST_F(DatabaseCheck, FolderWithoutWriteAccessIsToldAndEndsTheCheck) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  QDir().mkpath(Folder());
  QFile::setPermissions(Folder(), QFile::ReadOwner | QFile::ExeOwner);
  Told told;
  EXPECT_FALSE(Check(told));
  QFile::setPermissions(Folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ASSERT_EQ(told.errors.size(), 1);
  EXPECT_TRUE(told.errors[0].startsWith(QStringLiteral("Отсутствуют права на папку \"")));
  EXPECT_TRUE(told.errors[0].endsWith(QStringLiteral("\r\nПриложение закрывается.")));
}

TEST_F(DatabaseCheck, OtherOpenFailureIsShownNotOnlyLogged) {
  QDir().mkpath(File());  // a folder where the file should be
  Told told;
  EXPECT_FALSE(Check(told));
  EXPECT_TRUE(told.questions.isEmpty());
  ASSERT_EQ(told.errors.size(), 1);
  EXPECT_TRUE(told.errors[0].endsWith(QStringLiteral(".\r\nПриложение закрывается.")))
      << told.errors[0].toStdString();
}

}  // namespace
