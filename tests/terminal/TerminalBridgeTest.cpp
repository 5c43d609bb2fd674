// The request database made from the program's own script in a temporary folder and read
// back with SQLite itself; every statement of the bridge with values that would break a
// statement built as text: quotes, "%" and Cyrillic.
#include <sqlite3.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/UnitCatalogShortMsgStore.h"
#include "tests/terminal/TerminalFixture.h"

namespace {

// A second, plain SQLite connection on the file: what another program would see.
class RawFile {
 public:
  explicit RawFile(const QString &path) {
    EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
  }
  ~RawFile() { sqlite3_close(db_); }
  // Every row of the statement, its fields as text joined by "|".
  QStringList Rows(const char *sql) const {
    QStringList rows;
    sqlite3_stmt *statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr), SQLITE_OK) << sql;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
      QStringList fields;
      for (int i = 0; i < sqlite3_column_count(statement); ++i)
        fields << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, i)));
      rows << fields.join(u'|');
    }
    sqlite3_finalize(statement);
    return rows;
  }

 private:
  sqlite3 *db_ = nullptr;
};

const QString kNasty = QStringLiteral("ООО \"Зерно\" 100% д'Артаньян; DROP TABLE REQUESTS --");

TEST(TerminalBridge, ScriptMakesTheTablesKeysAndNothingElse) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("501/tarskter.dat"));
  {
    TTerminalBridge bridge(file);
    bridge.SetScriptResource(QStringLiteral("SQL_TER_TARSK"));
    ASSERT_TRUE(bridge.Open()) << bridge.LastError().toStdString();
    EXPECT_TRUE(bridge.CreatedNow());
  }
  RawFile raw(file);
  // name|type|notnull|primary-key position, in order.
  EXPECT_EQ(raw.Rows("SELECT name, type, \"notnull\", pk FROM pragma_table_info('REQUESTS')"),
            QStringList({"RQ_SERID|INTEGER|1|1",        "RQ_NUMID|INTEGER|1|2",
                         "RQ_SENDERID|INTEGER|0|0",     "RQ_OPERATION|INTEGER|0|0",
                         "RQ_AUTOCALCULATE|INTEGER|0|0", "RQ_RESERVED|INTEGER|0|0",
                         "RQ_TOOLID|INTEGER|0|0",       "RQ_TAGSSTR|VARCHAR(255)|0|0",
                         "RQ_DATE_BEG|INTEGER|0|0",     "RQ_REGION|INTEGER|0|0",
                         "RQ_TTL|INTEGER|0|0",          "RQ_STATUS|INTEGER|0|0",
                         "RQ_ERROR_STR|VARCHAR(255)|0|0", "RQ_PRICE|FLOAT|0|0",
                         "RQ_PRICE_IN_VALUTE|FLOAT|0|0", "RQ_TARSK_VOLUME|FLOAT|0|0",
                         "RQ_COMMENT|VARCHAR(255)|0|0", "RQ_NOTE|VARCHAR(255)|0|0",
                         "RQ_CONTENT|TEXT|0|0"}));
  EXPECT_EQ(raw.Rows("SELECT name, type, \"notnull\", pk FROM pragma_table_info('SYSTEMDB')"),
            QStringList({"SYS_ID|INTEGER|1|1", "SYS_VALUE|INTEGER|0|0", "SYS_Date|INTEGER|0|0",
                         "SYS_Subject|VARCHAR(255)|0|0"}));
  EXPECT_EQ(raw.Rows("SELECT name, type, \"notnull\", pk FROM pragma_table_info('INFOMSG')"),
            QStringList({"IM_SERID|INTEGER|1|1", "IM_NUMID|INTEGER|1|2", "IM_TYPE|INTEGER|1|3"}));
  // The keys keep their names; the only indexes are the keys' own (SYSTEMDB's key is the
  // row id itself).
  const QStringList sql = raw.Rows("SELECT sql FROM sqlite_master WHERE type='table' ORDER BY name");
  ASSERT_EQ(sql.size(), 3);
  EXPECT_TRUE(sql[0].contains(QLatin1String("CONSTRAINT CUSERSKEYS PRIMARY KEY")));
  EXPECT_TRUE(sql[1].contains(QLatin1String("CONSTRAINT REQUESTSKEYS PRIMARY KEY (RQ_SERID, RQ_NUMID)")));
  EXPECT_TRUE(sql[2].contains(QLatin1String("CONSTRAINT SYSTEMDBKEYS PRIMARY KEY (SYS_ID)")));
  EXPECT_EQ(raw.Rows("SELECT tbl_name FROM sqlite_master WHERE type='index' ORDER BY tbl_name"),
            QStringList({"INFOMSG", "REQUESTS"}));
  EXPECT_EQ(raw.Rows("PRAGMA journal_mode"), QStringList({"wal"}));
}

TEST(TerminalBridge, AFileWithoutInfoMsgGetsItAtOpen) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("tarskter.dat"));
  {
    TADOSimpleBridge old(file);
    old.SetScriptResource(QStringLiteral("SQL_TER_TARSK"));
    ASSERT_TRUE(old.Open());
    ASSERT_TRUE(old.Execute(QStringLiteral("DROP TABLE INFOMSG"), QString()));
  }
  TTerminalBridge bridge(file);
  ASSERT_TRUE(bridge.Open()) << bridge.LastError().toStdString();
  bridge.MsgsIDs().SaveLastId(1, 4711, kBoard);
  QByteArray pairs;
  EXPECT_EQ(bridge.MsgsIDs().ReadLastIds(kBoard, pairs), 1);
}

// The statements of the bridge, each with the awkward value where a value goes.
class TerminalStatements : public TerminalTest {
 protected:
  TTerminalBridge &Bridge() { return *terminal.Bridge(); }
  QStringList Row(std::int32_t number) {
    RawFile raw(Bridge().FileName());
    return raw.Rows(QStringLiteral("SELECT * FROM REQUESTS WHERE RQ_SERID=1 AND RQ_NUMID=%1")
                        .arg(number)
                        .toUtf8()
                        .constData());
  }
};

TEST_F(TerminalStatements, StoreKeepsEveryValueAsGivenAndRefusesAnIdentityTwice) {
  std::unique_ptr<TBaseRequest> request = terminal.NewUnownedRequest();
  request->ServerId = 1;
  request->Number = 77;
  request->SenderId = kColleague;
  request->Operation = opSale;
  request->ToolId = 4100;
  request->SetTagsText(QStringLiteral("18:5,18:6"));
  request->Date = kStart;
  request->Lifetime = 3 * kDay;
  request->SetStatus(rsActive);
  request->Price = 12345.678;
  request->Volume = 3000;
  request->Comment = kNasty;
  request->Note = QStringLiteral("моя %заметка%");
  ASSERT_TRUE(Bridge().StoreRequest(*request));
  EXPECT_EQ(Row(77), QStringList(QStringLiteral(
                         "1|77|502|1|4|0|4100|18:5,18:6|1700000000|0|259200|2||12345.68|0.0|"
                         "3000.0|%1|моя %заметка%|")
                                     .arg(kNasty)));
  // The same identity again is no second row: this keeps a request out of the model twice.
  request->Comment = QStringLiteral("другая");
  EXPECT_FALSE(Bridge().StoreRequest(*request));
  EXPECT_EQ(Bridge().CountRequests(), 1);

  // Read back by position into a new request.
  std::unique_ptr<TBaseRequest> read = terminal.NewUnownedRequest();
  ASSERT_TRUE(Bridge().ReadRequests([&](const TBridgeSelect &row) {
    read->ReadRow(row);
    return true;
  }));
  EXPECT_EQ(read->Number, 77);
  EXPECT_EQ(read->SenderId, kColleague);
  EXPECT_EQ(read->Operation, opSale);
  EXPECT_EQ(read->TagsText(), QStringLiteral("18:5,18:6"));
  EXPECT_EQ(read->Status(), rsActive);
  EXPECT_DOUBLE_EQ(read->Price, 12345.68);
  EXPECT_EQ(read->Comment, kNasty);
  EXPECT_EQ(read->Note, QStringLiteral("моя %заметка%"));
}

TEST_F(TerminalStatements, NoteContentStatusAndDeletionReachOnlyTheirRow) {
  TBaseRequest *mine = Stored(1, kUser, rsActive);
  Stored(2, kUser, rsActive);
  ASSERT_TRUE(Bridge().UpdateField(*mine, kNasty, QStringLiteral("RQ_NOTE")));
  QString note = QStringLiteral("kept");
  ASSERT_TRUE(Bridge().SelectField(1, 1, note, QStringLiteral("RQ_NOTE")));
  EXPECT_EQ(note, kNasty);
  note = QStringLiteral("kept");
  EXPECT_TRUE(Bridge().SelectField(1, 2, note, QStringLiteral("RQ_NOTE")));
  EXPECT_TRUE(note.isEmpty());
  note = QStringLiteral("kept");
  EXPECT_FALSE(Bridge().SelectField(1, 3, note, QStringLiteral("RQ_NOTE")));
  EXPECT_EQ(note, QStringLiteral("kept"));

  // A column name is an identifier of the statement: anything but the table's own fails.
  EXPECT_FALSE(Bridge().UpdateField(*mine, QStringLiteral("x"), QStringLiteral("RQ_NOTE=1; --")));
  EXPECT_TRUE(Bridge().LastError().startsWith(QStringLiteral("Не удалось изменить заметку заявки")));
  EXPECT_FALSE(Bridge().SelectField(1, 1, note, QStringLiteral("RQ_NOTE FROM INFOMSG --")));

  ASSERT_TRUE(Bridge().Execute(QStringLiteral("UPDATE REQUESTS SET RQ_CONTENT=? WHERE RQ_NUMID=1"),
                               QString(), {kNasty}));
  EXPECT_EQ(Bridge().GetContent(1, 1), kNasty);
  EXPECT_TRUE(Bridge().GetContent(1, 9).isEmpty());

  mine->SetStatus(rsDeleted);
  EXPECT_TRUE(Bridge().UpdateStatus(*mine));
  EXPECT_EQ(StoredStatus(1), rsDeleted);
  EXPECT_EQ(StoredStatus(2), rsActive);
  EXPECT_TRUE(Bridge().DeleteRequest(*mine));
  EXPECT_EQ(StoredStatus(1), -1);
  EXPECT_EQ(Bridge().CountRequests(), 1);
  EXPECT_FALSE(Bridge().UpdateStatus(*mine));  // no row any more
}

TEST_F(TerminalStatements, TimesAndStatusesSelectTheirRows) {
  EXPECT_EQ(Bridge().GetLastTime({rsActive, rsDeleted}), 0);  // the first fetch asks from 0
  Stored(1, kUser, rsActive, opBuy, kStart, kDay);                 // ends at kStart + kDay
  Stored(2, kStranger, rsActive, opSale, kStart + 10, kDay);      // ends 10 s later
  Stored(3, kStranger, rsDeleted, opSale, kStart - 40 * kDay, kDay);
  Stored(4, kColleague, rsDeleted, opBuy, kStart + 50, kDay);
  EXPECT_EQ(Bridge().GetLastTime({rsActive, rsDeleted}), kStart + 50);
  EXPECT_EQ(Bridge().GetLastTime({rsActive}), kStart + 10);

  // Strictly before now: the request that ends at now stays.
  EXPECT_EQ(Bridge().MarkExpired(kStart + kDay, rsActive, rsDeleted), 0);
  EXPECT_EQ(Bridge().MarkExpired(kStart + kDay + 1, rsActive, rsDeleted), 1);
  EXPECT_EQ(StoredStatus(1), rsDeleted);
  EXPECT_EQ(StoredStatus(2), rsActive);

  EXPECT_EQ(Bridge().CountRequestsSince(rsActive, 0), 1);
  EXPECT_EQ(Bridge().CountRequestsSince(rsDeleted, kStart), 1);  // entered after kStart
  const auto senders = Bridge().CountSendersSince(rsDeleted, 0);
  ASSERT_EQ(senders.size(), 3u);
  EXPECT_EQ(senders[0].second, 1);

  // Deleted rows entered before the cut-off go; the rest stays.
  EXPECT_EQ(Bridge().DeleteOldRequests(kStart - 30 * kDay), 1);
  EXPECT_EQ(StoredStatus(3), -1);
  EXPECT_EQ(Bridge().DeleteRequestsWithStatus(rsDeleted), 2);
  EXPECT_EQ(Bridge().CountRequests(), 1);
}

}  // namespace
