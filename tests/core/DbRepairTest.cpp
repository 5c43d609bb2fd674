#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "tests/core/DbTestSupport.h"
#include "core/base/UnitDBSystem.h"
#include "core/base/UnitDbBridges.h"

namespace {

class Repair : public DbFolder {
 protected:
  QString File() const { return Path("catalog.db"); }
  // A catalog with enough rows to span many pages.
  void MakeCatalog(int rows) {
    TADOSimpleBridge bridge(File());
    bridge.SetScriptFile(TestDataPath("SQL_TEST.sql"));
    ASSERT_TRUE(bridge.Open());
    TBridgeBatch batch(bridge);
    for (int i = 0; i < rows; ++i) {
      bridge.ExecuteCount("INSERT INTO ELEMENTS (EL_ID, EL_CATID, EL_NAME) VALUES (?, 1, ?)",
                          {i, QString(200, QChar(u'a' + i % 26))});
    }
  }
  QStringList Backups() const { return QDir(Dir.path()).entryList({"*_catalog.db"}, QDir::Files); }
};

}  // namespace

TEST_F(Repair, RandomBytesAreDamagedAndTheBackupIsKept) {
  QByteArray junk(64 * 1024, '\0');
  QRandomGenerator generator(4);
  for (char &c : junk) c = static_cast<char>(generator.bounded(256));
  WriteBytes(File(), junk);

  TADOSimpleBridge bridge(File());
  bridge.SetScriptFile(TestDataPath("SQL_TEST.sql"));
  EXPECT_FALSE(bridge.Open());
  EXPECT_TRUE(bridge.LastError().startsWith("Не удалось подключиться к базе данных"));
  EXPECT_TRUE(bridge.IsCorrupt());
  EXPECT_EQ(bridge.GetLastNativeError(), kDamagedDatabaseError);

  EXPECT_FALSE(bridge.Repair());  // nothing in it can be read
  ASSERT_EQ(Backups().size(), 1);
  const QString backup = Path(Backups().front());
  EXPECT_EQ(bridge.LastError(),
            QStringLiteral("Не удалось восстановить базу данных %1").arg(backup));
  EXPECT_EQ(ReadBytes(backup), junk);
  EXPECT_FALSE(QFile::exists(File()));

  // The start-up path then opens a fresh database; the damaged bytes stay aside.
  ASSERT_TRUE(bridge.Open());
  EXPECT_TRUE(bridge.CreatedNow());
  EXPECT_FALSE(bridge.IsCorrupt());
  EXPECT_EQ(ReadBytes(backup), junk);
}

TEST_F(Repair, TornWriteIsDetectedAndWhatSurvivesIsSalvaged) {
  MakeCatalog(2000);
  QByteArray bytes = ReadBytes(File());
  bytes.truncate(bytes.size() / 2);
  WriteBytes(File(), bytes);

  TADOSimpleBridge bridge(File());
  EXPECT_FALSE(bridge.Open());
  EXPECT_TRUE(bridge.IsCorrupt()) << bridge.GetErrorsText().toStdString();

  ASSERT_TRUE(bridge.Repair()) << bridge.LastError().toStdString();
  ASSERT_EQ(Backups().size(), 1);
  EXPECT_TRUE(bridge.LastError().contains(Path(Backups().front())));  // rows may be lost
  EXPECT_EQ(ReadBytes(Path(Backups().front())), bytes);
  ASSERT_TRUE(bridge.Open());
  EXPECT_FALSE(bridge.CreatedNow());
  const int rows = bridge.SelectInteger("SELECT count(*) FROM ELEMENTS", -1);
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows, 2000);
  EXPECT_TRUE(bridge.TableExists("INFOMSG", "IM_SERID"));
  EXPECT_EQ(bridge.SelectInteger("SELECT count(*) FROM sqlite_schema WHERE name='ELNAME'", 0), 1);
}

TEST_F(Repair, SoundFileIsRebuiltWholeAndTheBackupRemoved) {
  MakeCatalog(50);
  QString message = "stale";
  EXPECT_TRUE(RepairJetDatabase(File(), 10000, message));
  EXPECT_EQ(message, QString());
  EXPECT_TRUE(Backups().isEmpty());
  TADOSimpleBridge bridge(File());
  ASSERT_TRUE(bridge.Open());
  EXPECT_EQ(bridge.SelectInteger("SELECT count(*) FROM ELEMENTS", -1), 50);
}

TEST_F(Repair, JournalTravelsWithItsDatabase) {
  MakeCatalog(5);
  WriteBytes(File() + "-journal", QByteArray());  // an empty journal is not hot
  QString message;
  EXPECT_TRUE(RepairJetDatabase(File(), 10000, message));
  EXPECT_FALSE(QFile::exists(File() + "-journal"));
}

TEST_F(Repair, MissingFile) {
  QString message;
  EXPECT_FALSE(RepairJetDatabase(File(), 1000, message));
  EXPECT_EQ(message, QStringLiteral("Файл %1 не существует").arg(File()));
  EXPECT_FALSE(RepairJetDatabase(QString(), 1000, message));
}
