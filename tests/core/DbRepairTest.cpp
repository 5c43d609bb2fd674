/*
 * Damages a catalog file on disk and checks what opening it, or calling the repair directly, makes
 * of it. Typically a test builds the catalog through a bridge that is closed again, edits the raw
 * bytes, then opens the file with a new bridge. Open either salvages rows into a file made from
 * the script or starts an empty one. A copy set aside has a name ending in _catalog.db, which is
 * how the tests find it and compare it with the damaged bytes.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <algorithm>
#include <functional>

#include "core/base/UnitDBSystem.h"
#include "core/base/UnitDbBridges.h"
#include "tests/core/DbTestSupport.h"

namespace {

class Repair : public DbFolder {
 protected:
  QString File() const { return Path("catalog.db"); }
  // A catalog with enough rows to span many pages.
  void MakeCatalog(int rows) {
    // The batch is declared after the bridge and so is destroyed first: it commits while the
    // connection is still there, and the bridge is gone before a test edits the file.
    TADOSimpleBridge bridge(File());
    bridge.SetScriptFile(TestDataPath("SQL_TEST.sql"));
    ASSERT_TRUE(bridge.Open());
    TBridgeBatch batch(bridge);
    for (int i = 0; i < rows; ++i) {
      // With names of 200 characters, 2000 rows take at least 400,000 bytes, about 97 blocks of
      // 4096, well past the blocks damaged below.
      bridge.ExecuteCount("INSERT INTO ELEMENTS (EL_ID, EL_CATID, EL_NAME) VALUES (?, 1, ?)",
                          {i, QString(200, QChar(u'a' + i % 26))});
    }
  }
  QStringList Backups() const { return QDir(Dir.path()).entryList({"*_catalog.db"}, QDir::Files); }
};

}  // namespace

TEST_F(Repair, RandomBytesAreKeptAsideAndANewDatabaseIsMadeAtOpen) {
  QByteArray junk(64 * 1024, '\0');
  QRandomGenerator generator(4);
  for (char &c : junk) c = static_cast<char>(generator.bounded(256));
  WriteBytes(File(), junk);

  TADOSimpleBridge bridge(File());
  bridge.SetScriptFile(TestDataPath("SQL_TEST.sql"));
  ASSERT_TRUE(bridge.Open()) << bridge.LastError().toStdString();
  EXPECT_TRUE(bridge.CreatedNow());
  ASSERT_EQ(Backups().size(), 1);
  const QString backup = Path(Backups().front());
  EXPECT_EQ(bridge.RepairMessage(),
            QStringLiteral("Не удалось восстановить базу данных %1").arg(backup));
  EXPECT_EQ(ReadBytes(backup), junk);
  EXPECT_TRUE(bridge.TableExists("ELEMENTS", "EL_ID, EL_NAME"));
  EXPECT_FALSE(bridge.IsCorrupt());
}

// A file that opens but is not what it should be is found at open, before the first write
// goes into it.
TEST_F(Repair, DamageIsFoundAtOpenAndRepairedBeforeUse) {
  struct Case {
    const char *name;
    std::function<void(QByteArray &)> damage;
    bool rowsKept;  // the repair must bring back at least some rows
  };
  const Case cases[] = {
      {"zero bytes", [](QByteArray &bytes) { bytes.clear(); }, false},
      {"cut in half", [](QByteArray &bytes) { bytes.truncate(bytes.size() / 2); }, true},
      {"a page overwritten",
       [](QByteArray &bytes) {
         // Fills bytes 20480 to 24575; i * 7 is cut to its low byte, so i = 37 (259) gives 3.
         for (int i = 0; i < 4096; ++i) bytes[5 * 4096 + i] = static_cast<char>(i * 7);
       },
       true},
      {"a page zeroed",
       [](QByteArray &bytes) { std::fill(bytes.begin() + 6 * 4096, bytes.begin() + 7 * 4096, 0); },
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Files of the previous case go first, its backup included, or the backup count below would be
    // wrong.
    for (const QString &name : QDir(Dir.path()).entryList(QDir::Files)) QFile::remove(Path(name));
    MakeCatalog(2000);
    QByteArray bytes = ReadBytes(File());
    // The page cases write up to offset 7 * 4096 = 28672, so a smaller file would be written past
    // its end.
    ASSERT_GT(bytes.size(), 8 * 4096);
    c.damage(bytes);
    WriteBytes(File(), bytes);

    TADOSimpleBridge bridge(File());
    bridge.SetScriptFile(TestDataPath("SQL_TEST.sql"));
    ASSERT_TRUE(bridge.Open()) << bridge.LastError().toStdString();
    EXPECT_TRUE(bridge.TableExists("INFOMSG", "IM_SERID"));
    EXPECT_TRUE(bridge.Execute("INSERT INTO INFOMSG VALUES (1, 2, 3)", "write"))
        << bridge.LastError().toStdString();
    EXPECT_EQ(bridge.SelectInteger("SELECT count(*) FROM sqlite_schema WHERE name='ELNAME'", 0), 1);
    const int rows = bridge.SelectInteger("SELECT count(*) FROM ELEMENTS", -1);
    if (c.rowsKept) {
      EXPECT_FALSE(bridge.RepairMessage().isEmpty());
      EXPECT_GT(rows, 0);
      EXPECT_LE(rows, 2000);
      // Where rows were lost the damaged bytes are kept, and the message names them.
      ASSERT_EQ(Backups().size(), rows < 2000 ? 1 : 0);
      if (rows < 2000) {
        EXPECT_EQ(ReadBytes(Path(Backups().front())), bytes);
        EXPECT_TRUE(bridge.RepairMessage().contains(Path(Backups().front())));
      }
    } else {
      EXPECT_TRUE(bridge.CreatedNow());
      EXPECT_EQ(rows, 0);
    }
  }
}

TEST_F(Repair, FileWithoutTablesIsMadeAnewFromTheScript) {
  {
    TSqliteConnection empty = OpenDatabaseConnection(File(), true, nullptr, nullptr);
    // Setting a version makes SQLite write the database header, which gives a file that has a size
    // but no tables, unlike the zero-byte case.
    ASSERT_EQ(sqlite3_exec(empty.get(), "PRAGMA user_version=7", nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  ASSERT_GT(QFileInfo(File()).size(), 0);
  TADOSimpleBridge bridge(File());
  bridge.SetScriptFile(TestDataPath("SQL_TEST.sql"));
  ASSERT_TRUE(bridge.Open()) << bridge.LastError().toStdString();
  EXPECT_TRUE(bridge.CreatedNow());
  EXPECT_TRUE(bridge.TableExists("ELEMENTS", "EL_ID"));
}

// The salvage makes the new file from the program's script and copies rows into it: a
// statement planted in the damaged file's schema never runs.
TEST_F(Repair, SalvageBuildsFromTheScriptNotFromTheDamagedSchema) {
  MakeCatalog(2000);
  {
    TSqliteConnection db = OpenDatabaseConnection(File(), false, nullptr, nullptr);
    // The trigger would add to PLANTED on each row inserted into ELEMENTS, so a salvage that
    // reused this schema would bring both names along.
    ASSERT_EQ(sqlite3_exec(db.get(),
                           "CREATE TABLE PLANTED (X INTEGER);"
                           "CREATE TRIGGER PLANTEDTRIGGER AFTER INSERT ON ELEMENTS BEGIN "
                           "INSERT INTO PLANTED VALUES (1); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  QByteArray bytes = ReadBytes(File());
  bytes.truncate(bytes.size() / 2);
  WriteBytes(File(), bytes);

  TADOSimpleBridge bridge(File());
  bridge.SetScriptFile(TestDataPath("SQL_TEST.sql"));
  ASSERT_TRUE(bridge.Open()) << bridge.LastError().toStdString();
  EXPECT_GT(bridge.SelectInteger("SELECT count(*) FROM ELEMENTS", -1), 0);
  // The pattern covers the table and the trigger; a failed query would give -1, not 0.
  EXPECT_EQ(
      bridge.SelectInteger("SELECT count(*) FROM sqlite_schema WHERE name LIKE 'PLANTED%'", -1), 0);
}

TEST_F(Repair, WithoutAScriptOnlyAWholeCopyIsTried) {
  MakeCatalog(2000);
  QByteArray bytes = ReadBytes(File());
  bytes.truncate(bytes.size() / 2);
  WriteBytes(File(), bytes);
  QString message;
  // Open brings rows back from the same cut when a script is set; called directly with none, the
  // repair gives up and keeps the damaged bytes.
  EXPECT_FALSE(RepairJetDatabase(File(), 10000, message));
  ASSERT_EQ(Backups().size(), 1);
  EXPECT_EQ(message,
            QStringLiteral("Не удалось восстановить базу данных %1").arg(Path(Backups().front())));
  EXPECT_EQ(ReadBytes(Path(Backups().front())), bytes);
}

TEST_F(Repair, SoundFileIsRebuiltWholeAndTheBackupRemoved) {
  MakeCatalog(50);
  QString message = "stale";
  EXPECT_TRUE(RepairJetDatabase(File(), 10000, message));
  EXPECT_EQ(message, QString());
  EXPECT_TRUE(Backups().isEmpty());
  TADOSimpleBridge bridge(File());
  // No script is set here, so the 50 rows can only come from the rebuilt file.
  ASSERT_TRUE(bridge.Open());
  EXPECT_EQ(bridge.SelectInteger("SELECT count(*) FROM ELEMENTS", -1), 50);
}

TEST_F(Repair, JournalTravelsWithItsDatabase) {
  MakeCatalog(5);
  WriteBytes(File() + "-journal", QByteArray());  // an empty journal is not hot
  QString message;
  EXPECT_TRUE(RepairJetDatabase(File(), 10000, message));
  // SQLite could roll a journal left beside the new file back into it, although its pages belong
  // to the old one.
  EXPECT_FALSE(QFile::exists(File() + "-journal"));
}

TEST_F(Repair, MissingFile) {
  QString message;
  EXPECT_FALSE(RepairJetDatabase(File(), 1000, message));
  EXPECT_EQ(message, QStringLiteral("Файл %1 не существует").arg(File()));
  // An empty path is refused too; only the result is checked, not the message.
  EXPECT_FALSE(RepairJetDatabase(QString(), 1000, message));
}
