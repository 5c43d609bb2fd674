/*
 * Checks how script lines are cut into SQL statements and how a missing database file is built
 * from such a script. The splitter is tested on plain line lists; the other tests get a temporary
 * folder from DbFolder and either open a TADOSimpleBridge on a path in it or call
 * CreateJetDatabase directly. What was created is then read back from SQLite's own schema table,
 * and two of the failure tests also list the folder to see that nothing was left behind.
 */
#include <QDir>
#include <QFile>

#include "tests/core/DbTestSupport.h"
#include "core/base/UnitDBSystem.h"
#include "core/base/UnitDbBridges.h"

namespace {

// Sorted by name, so the comparison does not depend on the order of creation. Objects that are not
// tables are filtered out, which is why ELNAME is counted by a query of its own.
QStringList Tables(TADOSimpleBridge &bridge) {
  QStringList names;
  TBridgeSelect select(bridge);
  select.Open(QStringLiteral("SELECT name FROM sqlite_schema WHERE type='table' ORDER BY name"));
  for (; !select.Eof(); select.Next()) names << select.FieldAsString(0);
  return names;
}

}  // namespace

// Lines are joined with one space: "(" followed by "  A INTEGER," gives three blanks. Tabs and
// no-break spaces become blanks, empty statements are dropped, and the last statement needs no
// semicolon.
TEST(SqlScript, TextRules) {
  struct Case {
    QStringList lines;
    QStringList statements;
  };
  const Case cases[] = {
      {{"CREATE INDEX X ON T (A); // the index", "// only a comment"}, {"CREATE INDEX X ON T (A)"}},
      {{"A\tB\u00A0C;"}, {"A B C"}},
      {{"CREATE TABLE T (", "  A INTEGER,", "  B BLOB NULL)"},
       {"CREATE TABLE T (   A INTEGER,   B BLOB NULL)"}},
      {{"X;;", "  ;Y"}, {"X", "Y"}},
      {{"//", "", "  "}, {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(SplitSqlScript(c.lines), c.statements) << c.lines.join('|').toStdString();
}

using CreateDatabase = DbFolder;

TEST_F(CreateDatabase, FromScriptFileWithCommentsAndTabs) {
  TADOSimpleBridge bridge(Path("nested/deeper/catalog.db"));
  bridge.SetScriptFile(TestDataPath("SQL_TEST.sql"));
  ASSERT_TRUE(bridge.Open()) << bridge.LastError().toStdString();
  EXPECT_TRUE(bridge.CreatedNow());
  EXPECT_EQ(Tables(bridge), (QStringList{"ELEMENTS", "INFOMSG"}));
  EXPECT_EQ(bridge.SelectInteger("SELECT count(*) FROM sqlite_schema WHERE name='ELNAME'", -1), 1);
  // CreatedNow describes the latest Open: the file exists by now, so it turns false.
  EXPECT_TRUE(bridge.Open());
  EXPECT_FALSE(bridge.CreatedNow());
}

TEST_F(CreateDatabase, FromResourceAsTheProgramCarriesIt) {
  TADOSimpleBridge bridge(Path("catalog.db"));
  bridge.SetScriptResource("SQL_TEST");
  bridge.SetScriptFile(Path("ignored.sql"));  // the resource takes precedence
  ASSERT_TRUE(bridge.Open()) << bridge.LastError().toStdString();
  EXPECT_EQ(Tables(bridge), (QStringList{"ELEMENTS", "INFOMSG"}));
}

TEST_F(CreateDatabase, FailingThirdStatementLeavesNoFile) {
  for (const bool fromResource : {true, false}) {
    const QString file = Path(fromResource ? "res.db" : "file.db");
    TADOSimpleBridge bridge(file);
    if (fromResource) {
      bridge.SetScriptResource("SQL_TEST_FAIL");
    } else {
      bridge.SetScriptFile(TestDataPath("SQL_TEST_FAIL.sql"));
    }
    EXPECT_FALSE(bridge.Open());
    EXPECT_TRUE(bridge.LastError().startsWith(
        QStringLiteral("Не удалось создать базу данных \"%1\"").arg(file)))
        << bridge.LastError().toStdString();
    EXPECT_TRUE(bridge.LastError().contains("duplicate column"))
        << bridge.LastError().toStdString();
    // Lists the folder instead of asking for one name, so a side file left by the failed build is
    // noticed too.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList());
  }
  QString error;
  EXPECT_EQ(CreateJetDatabase(Path("direct.db"), TestDataPath("SQL_TEST_FAIL.sql"), false, &error),
            kScriptStatementFailed);
  EXPECT_FALSE(QFile::exists(Path("direct.db")));
}

TEST_F(CreateDatabase, MissingScripts) {
  TADOSimpleBridge byFile(Path("a.db"));
  byFile.SetScriptFile(Path("missing.sql"));
  EXPECT_FALSE(byFile.Open());
  EXPECT_EQ(byFile.LastError(),
            QStringLiteral("Не удалось найти файл \"%1\"").arg(Path("missing.sql")));
  TADOSimpleBridge byResource(Path("b.db"));
  byResource.SetScriptResource("SQL_NO_SUCH");
  EXPECT_FALSE(byResource.Open());
  // The last argument tells whether the script is named as a resource (true) or as a file path
  // (false).
  EXPECT_EQ(CreateJetDatabase(Path("c.db"), "SQL_NO_SUCH", true), kScriptUnreadable);
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList());
}

TEST_F(CreateDatabase, NoScriptGivesADatabaseWithoutTables) {
  EXPECT_EQ(CreateJetDatabase(Path("empty.db"), QString(), false), kScriptOk);
  // The file exists from the call before, so creation is refused.
  EXPECT_EQ(CreateJetDatabase(Path("empty.db"), QString(), false), kDatabaseNotCreated);
  TADOSimpleBridge bridge(Path("empty.db"));
  ASSERT_TRUE(bridge.Open());
  EXPECT_FALSE(bridge.CreatedNow());
  EXPECT_TRUE(Tables(bridge).isEmpty());
}

TEST_F(CreateDatabase, FolderThatCannotBeMade) {
  // A regular file stands where a folder is needed, so creating "sub" below it fails whatever
  // rights the user has.
  WriteBytes(Path("plain"), "x");
  TADOSimpleBridge bridge(Path("plain/sub/x.db"));
  EXPECT_FALSE(bridge.Open());
  EXPECT_EQ(bridge.LastError(),
            QStringLiteral("Не удалось создать директорию \"%1\"").arg(Path("plain/sub")));
}
