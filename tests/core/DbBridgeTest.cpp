/*
 * Exercises the SQLite bridge, with a fresh database made from a script for each fixture test.
 * Results come back either through single-value queries with a default or through a select object
 * that reads forward only or scrolls. The tests pin down where a failure is a false result, where
 * it is a default and where it raises EDbError, and that a batch commits at its outer end or
 * leaves nothing.
 */
#include <QFile>

#include <memory>

#include "tests/core/DbTestSupport.h"
#include "core/base/UnitDbBridges.h"

namespace {

class Bridge : public DbFolder {
 protected:
  void SetUp() override {
    DbFolder::SetUp();
    Db = std::make_unique<TADOSimpleBridge>(Path("test.db"));
    // The script must be set before Open, which uses it to make the tables of a new file.
    Db->SetScriptFile(TestDataPath("SQL_TEST.sql"));
    ASSERT_TRUE(Db->Open()) << Db->LastError().toStdString();
  }
  void Insert(int id, int catalog, const QString &name) {
    Db->ExecuteCount("INSERT INTO ELEMENTS (EL_ID, EL_CATID, EL_NAME) VALUES (?, ?, ?)",
                     {id, catalog, name});
  }
  // The -1 tells a failed query from an empty table, which gives 0.
  int Rows() { return Db->SelectInteger("SELECT count(*) FROM ELEMENTS", -1); }

  std::unique_ptr<TADOSimpleBridge> Db;
};

}  // namespace

TEST(SqlText, QuoteAndEscape) {
  EXPECT_EQ(QuoteSqlString("a\"b"), "\"a\"\"b\"");
  // True puts % on both sides, and the text's own % gets a backslash, so 50% becomes %50\%%.
  // Brackets, stars and the like are no LIKE wildcards in SQLite and stay as they are, while the
  // escape character itself is doubled.
  EXPECT_EQ(EscapeSqlLike("50%", true), "%50\\%%");
  EXPECT_EQ(EscapeSqlLike("a_b", false), "a\\_b");
  EXPECT_EQ(EscapeSqlLike("[x]*?#\\", false), "[x]*?#\\\\");
}

TEST_F(Bridge, AwkwardValuesRoundTripAndMatchLikeLiterally) {
  const QString awkward = QStringLiteral("O'Neil \"Зерно\"; DROP TABLE ELEMENTS; --%_[x]\\");
  Insert(1, 1, awkward);
  Insert(2, 1, "O'Neil \"Зерно\"; DROP TABLE ELEMENTS; --AB[x]\\");  // the wildcards would match
  Insert(3, 1, "ПШЕНИЦА 3 класс");
  EXPECT_EQ(Db->SelectInteger("SELECT EL_ID FROM ELEMENTS WHERE EL_NAME=?", 0, {awkward}), 1);
  const QString like = QStringLiteral("SELECT count(*) FROM ELEMENTS WHERE EL_NAME LIKE ?") +
                       QLatin1String(kSqlLikeEscapeClause);
  // Unescaped, --%_[ would also match row 2, with % taking A and _ taking B; the count of 1 shows
  // that both are literal.
  EXPECT_EQ(Db->SelectInteger(like, -1, {EscapeSqlLike("--%_[", true)}), 1);
  EXPECT_EQ(Db->SelectInteger(like, -1, {EscapeSqlLike(awkward, false)}), 1);
  // Case is ignored for Cyrillic as for Latin letters.
  EXPECT_EQ(Db->SelectInteger(like, -1, {EscapeSqlLike("пшеница", true)}), 1);
  TBridgeSelect select(*Db);
  select.Open("SELECT EL_NAME FROM ELEMENTS WHERE EL_ID=1");
  EXPECT_EQ(select.FieldAsString(0), awkward);
  // Three rows left means the DROP TABLE inside the values never ran.
  EXPECT_EQ(Rows(), 3);
}

TEST_F(Bridge, DoubleQuotedValueFailsLoudly) {
  // A double-quoted x is an identifier in SQL, so the statement must fail instead of storing text;
  // the second argument becomes the start of LastError.
  EXPECT_FALSE(Db->Execute(
      "INSERT INTO ELEMENTS (EL_ID, EL_CATID, EL_NAME) VALUES (1, 1, " + QuoteSqlString("x") + ")",
      "Запись"));
  EXPECT_TRUE(Db->LastError().startsWith("Запись Error ")) << Db->LastError().toStdString();
  EXPECT_EQ(Rows(), 0);
  EXPECT_THROW(Db->ExecuteCount("INSERT INTO NOWHERE VALUES (?)", {1}), EDbError);
  EXPECT_THROW(Db->ExecuteCount("INSERT INTO ELEMENTS (EL_ID) VALUES (?)", {}), EDbError);
  EXPECT_FALSE(Db->IsCorrupt());
  EXPECT_TRUE(Db->GetErrorsText().startsWith(" ErrNumber=")) << Db->GetErrorsText().toStdString();
}

TEST_F(Bridge, ScrollableSetCountsPositionsAndFindsPairs) {
  // Rows by id; the pair (catalog 7, name "y") stands at rows 1 and 3.
  Insert(1, 5, "x");
  Insert(2, 7, "y");
  Insert(3, 7, "z");
  Insert(4, 7, "y");
  TBridgeSelect select(*Db);
  select.OpenScrollable("SELECT EL_ID, EL_CATID, EL_NAME FROM ELEMENTS ORDER BY EL_ID");
  EXPECT_EQ(select.RecordCount(), 4);
  EXPECT_EQ(select.FieldIndex("EL_CATID"), 1);
  EXPECT_EQ(select.FieldIndex("el_catid"), -1);
  // SetRecNo and RecNo count from 1, but the Find calls return rows counted from 0: record 3 has
  // id 3, while found row 1 has id 2.
  select.SetRecNo(3);
  EXPECT_EQ(select.RecNo(), 3);
  EXPECT_EQ(select.FieldAsString(2), "z");
  EXPECT_THROW(select.SetRecNo(5), EDbError);
  EXPECT_EQ(select.FindRowByPair("EL_CATID", 7, "EL_NAME", "y", true, -1), 1);
  EXPECT_EQ(select.FieldAsInteger(0), 2);
  // With false the later match comes back. A successful search also moves to the row it finds, as
  // the id read next shows.
  EXPECT_EQ(select.FindRowByPair("EL_CATID", 7, "EL_NAME", "y", false, -1), 3);
  EXPECT_EQ(select.FieldAsInteger(0), 4);
  // The name x exists, but in catalog 5, so the pair fails and the caller's default comes back; an
  // unknown field does the same instead of raising.
  EXPECT_EQ(select.FindRowByPair("EL_CATID", 7, "EL_NAME", "x", true, -5), -5);
  EXPECT_EQ(select.FindRowByPair("EL_CATID", 7, "NO_FIELD", "y", true, -5), -5);
  EXPECT_EQ(select.FindRow("EL_NAME = 'Z'", true, -1), 2);
  EXPECT_EQ(select.FindRow("EL_CATID<>5", false, -1), 3);
  EXPECT_EQ(select.FindRow("EL_ID >= 2", true, -1), 1);
  EXPECT_THROW(select.FindRow("EL_ID = 1 OR 1=1", true, -1), EDbError);
  select.SetRecNo(1);
  int walked = 0;
  for (; !select.Eof(); select.Next()) ++walked;
  EXPECT_EQ(walked, 4);
  EXPECT_THROW(select.OpenScrollable("DELETE FROM ELEMENTS"), EDbError);
  EXPECT_EQ(Rows(), 4);
  select.Close();
  EXPECT_EQ(select.RecordCount(), 0);
  EXPECT_THROW(select.SetRecNo(1), EDbError);
}

TEST_F(Bridge, ForwardOnlySetReadsOnceAndKnowsNoFields) {
  Insert(1, 1, "x");
  Insert(2, 1, QString());
  TBridgeSelect select(*Db);
  select.Open("SELECT EL_ID, EL_NAME, EL_ID * 1.5 FROM ELEMENTS ORDER BY EL_ID");
  EXPECT_EQ(select.FieldIndex("EL_ID"), -1);
  // Row 1 would match, but a forward-only set cannot be searched: the default comes back and the
  // first row stays current.
  EXPECT_EQ(select.FindRowByPair("EL_ID", 1, "EL_NAME", "x", true, -7), -7);
  EXPECT_EQ(select.FieldAsInteger(0), 1);
  EXPECT_DOUBLE_EQ(select.FieldAsFloat(2), 1.5);
  select.Next();
  EXPECT_EQ(select.FieldAsString(1), QString());  // NULL
  EXPECT_EQ(select.FieldAsInt(1), 0);
  EXPECT_EQ(select.FieldAsInteger(9), 0);
  select.Next();
  EXPECT_TRUE(select.Eof());
  EXPECT_THROW(select.Next(), EDbError);
  EXPECT_THROW(select.Open("SELECT nonsense FROM ELEMENTS"), EDbError);
  EXPECT_TRUE(select.Eof());
}

TEST_F(Bridge, QueriesThatAnswerDefaults) {
  EXPECT_EQ(Db->SelectInteger("SELECT EL_ID FROM ELEMENTS", 42), 42);
  // A broken statement answers the default just as an empty result does, so the return value
  // cannot tell them apart.
  EXPECT_EQ(Db->SelectInteger("SELECT broken FROM", 43), 43);
  EXPECT_TRUE(Db->TableExists("ELEMENTS", ""));
  EXPECT_TRUE(Db->TableExists("ELEMENTS", "EL_ID, EL_NAME"));
  EXPECT_FALSE(Db->TableExists("ELEMENTS", "EL_MISSING"));
  EXPECT_FALSE(Db->TableExists("NOWHERE", ""));
  EXPECT_FALSE(Db->TableExists("ELEMENTS; DROP TABLE ELEMENTS", ""));
  // Only plain names go into the statement; a trailing line end is not one.
  for (const char *notAName : {"", "1ELEMENTS", "ELEMENTS\n", "EL-ID"})
    EXPECT_FALSE(Db->TableExists(notAName, "")) << notAName;
  EXPECT_TRUE(Db->FieldExists("ELEMENTS", "el_name"));
  EXPECT_FALSE(Db->FieldExists("ELEMENTS", "EL_MISSING"));
  EXPECT_THROW(Db->FieldExists("NOWHERE", "X"), EDbError);
  EXPECT_TRUE(Db->TableExists("ELEMENTS", ""));
}

TEST_F(Bridge, BatchCommitsOnceOrLeavesNothing) {
  {
    TBridgeBatch batch(*Db);
    Insert(1, 1, "a");
    ASSERT_TRUE(Db->BeginBatch());  // nested: only the outer end commits
    Insert(2, 1, "b");
    EXPECT_TRUE(Db->EndBatch());
    // A failing statement inside a batch loses only itself.
    EXPECT_FALSE(Db->Execute("INSERT INTO ELEMENTS (EL_ID, EL_CATID) VALUES (1, 1)", "dup"));
  }
  EXPECT_EQ(Rows(), 2);
  auto pass = [&] {
    TBridgeBatch batch(*Db);
    Insert(3, 1, "c");
    Insert(4, 1, "d");
    Db->ExecuteCount("INSERT INTO NOWHERE VALUES (1)");  // raises: the pass breaks off
    Insert(5, 1, "e");
  };
  // The exception unwinds through the batch object, which takes rows 3 and 4 back, so the count
  // stays 2.
  EXPECT_THROW(pass(), EDbError);
  EXPECT_EQ(Rows(), 2);
  ASSERT_TRUE(Db->BeginBatch());
  Insert(6, 1, "f");
  Db->RollbackBatch();
  EXPECT_FALSE(Db->EndBatch());
  EXPECT_EQ(Rows(), 2);
  EXPECT_FALSE(Db->EndBatch());  // no batch open
  // What committed is in the file, not only in this connection.
  TADOSimpleBridge other(Db->FileName());
  ASSERT_TRUE(other.Open());
  EXPECT_EQ(other.SelectInteger("SELECT count(*) FROM ELEMENTS", -1), 2);
}

TEST_F(Bridge, SwitchingFilesClosesTheOldOne) {
  Insert(1, 1, "a");
  Db->SetFileName(Path("second.db"));
  EXPECT_FALSE(Db->IsOpen());
  EXPECT_FALSE(TADOSimpleBridge::IsOpen(nullptr));
  ASSERT_TRUE(Db->Open());
  EXPECT_TRUE(Db->CreatedNow());
  // 0 and not -1: the table exists, so the script set in SetUp also served the second file.
  EXPECT_EQ(Rows(), 0);
}
