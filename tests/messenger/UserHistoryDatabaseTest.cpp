// The user's history database through its real file: made from the program's script,
// reopened, brought up from older files, repaired, and handed over at sign-in.
#include "messenger/UnitUserHistoryDatabase.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitOnlineObjContainer.h"
#include "core/UnitCatalogShortMsgStore.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitDbBridges.h"
#include "messenger/UnitUnknownMsgStore.h"
#include "tests/messenger/HistoryDbFixture.h"

#include <QFile>
#include <QFileInfo>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Signs users in through OpenUserDatabase and checks what that leaves behind: schema, rows, the
// opened event and the order in which receivers get the bridge. Older and damaged files are put in
// place before the sign-in, so that migration or repair runs inside that call. Expected columns
// and keys come from a second database made by the same script. Receivers keep the bridge's
// address, so several checks compare addresses across sign-ins. The names here are in alphabetical
// order, because the list is compared as a whole.
const QStringList kAllTables = {
    "COMMENTS", "FORUM_EDITEDMESG", "FORUM_MESGLIST", "FORUM_READ_I", "INFOMSG",  "LOCMSG",
    "MSGS",     "NOTES",            "SEROBJ",         "SIPCALLS",     "SYNCHISTORY", "SYSTEMDB",
    "UNKNOWNMSGS"};

// A part above the messenger that takes the bridge, installed for its own lifetime.
struct BridgeTaker : THistoryDbUser {
  BridgeTaker(TWayUp<THistoryDbUser> &slot, std::function<void(TADOSimpleBridge *)> take)
      : Take(std::move(take)), installed(slot, *this) {}
  void SetHistoryDatabase(TADOSimpleBridge *bridge) override { Take(bridge); }
  // Can be replaced while installed: the slot knows the object, not the function, so a test can
  // swap in a failing one.
  std::function<void(TADOSimpleBridge *)> Take;
  // Declared after Take, so the function exists before the slot can call it and outlives the
  // installation.
  TWayUpInstall<THistoryDbUser> installed;
};

class HistoryDb : public UserFolderTest {
 protected:
  void SetUp() override {
    UserFolderTest::SetUp();
    // WParam carries the user's id. Collecting the ids in a list shows a missing or repeated event
    // as well as a wrong user.
    listener.OnEvent = [this](QObject *, TMessage &m) {
      if (m.Msg == evUserDatabaseOpened) opened.push_back(m.WParam);
    };
  }

  // The tables exactly as the script makes them, for comparing migrated files with.
  TADOSimpleBridge &Reference() {
    // Built on first use and kept for the rest of the test. It has a file of its own beside the
    // history file, so comparing never touches the database under test.
    if (!reference) {
      reference = std::make_unique<TADOSimpleBridge>(dir.filePath(QStringLiteral("ref.mdb")));
      reference->SetScriptResource(QLatin1String(kHistoryScriptResource));
      // An ASSERT would return without a value, which a function returning a reference cannot do.
      EXPECT_TRUE(reference->Open()) << reference->LastError().toStdString();
    }
    return *reference;
  }

  TOvantEvents listener;
  std::vector<std::intptr_t> opened;
  std::unique_ptr<TADOSimpleBridge> reference;
};

TEST_F(HistoryDb, SignInCreatesEveryTableWithItsKeysAndTheMigrationFindsNothingToDo) {
  UserHistoryDatabase history;
  ASSERT_TRUE(history.OpenUserDatabase(45001));
  TADOSimpleBridge &db = history.Bridge();
  ASSERT_TRUE(db.IsOpen()) << db.LastError().toStdString();
  EXPECT_EQ(db.FileName(), HistoryFile());
  EXPECT_TRUE(db.CreatedNow());
  EXPECT_EQ(Tables(db), kAllTables);

  // Constraint names do not always follow the table: FORUM_EDITEDMESG carries the same key name as
  // FORUM_MESGLIST, and INFOMSG has CUSERSKEYS.
  const std::vector<std::pair<QString, QString>> keys = {
      {"MSGS", "MSGKEYS"},         {"FORUM_MESGLIST", "FORUM_MESGLISTKEYS"},
      {"FORUM_EDITEDMESG", "FORUM_MESGLISTKEYS"}, {"FORUM_READ_I", "FORUM_READ_IKEYS"},
      {"SYSTEMDB", "SYSTEMDBKEYS"}, {"SEROBJ", "SEROBJKEYS"},
      {"NOTES", "NOTESKEYS"},       {"SYNCHISTORY", "SYNCHISTORYKEYS"},
      {"COMMENTS", "COMMENTSKEYS"}, {"UNKNOWNMSGS", "UNKNOWNMSGSKEYS"},
      {"SIPCALLS", "SIPCALLSKEYS"}, {"LOCMSG", "LOCMSGKEYS"},
      {"INFOMSG", "CUSERSKEYS"}};
  for (const auto &[table, key] : keys) {
    SCOPED_TRACE(table.toStdString());
    // The stored CREATE text is searched, since the constraint's name appears there. For MSGS the
    // pattern is "%CONSTRAINT MSGKEYS PRIMARY KEY%".
    EXPECT_EQ(db.SelectInteger(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name=? "
                                              "AND sql LIKE ?"),
                               0, {table, QStringLiteral("%CONSTRAINT ") + key + " PRIMARY KEY%"}),
              1);
  }
  // Lists compare in order, so this fixes the sequence of the key columns as well as their names.
  EXPECT_EQ(KeyColumns(db, "COMMENTS"), QStringList({"CM_SER_ID", "CM_NUM_ID", "CM_ELID", "CM_CATID"}));
  EXPECT_EQ(KeyColumns(db, "FORUM_EDITEDMESG"), QStringList({"INCREMENT_ID", "MSG_SERID", "MSG_NUMID"}));
  EXPECT_EQ(Columns(db, "SIPCALLS").size(), 12);
  EXPECT_EQ(Columns(db, "FORUM_MESGLIST").size(), 18);
  EXPECT_EQ(SchemaCount(db, "index", "MSGS_USER_INDEX"), 1);
  EXPECT_EQ(SchemaCount(db, "index", "MSGS_DATE_INDEX"), 1);
  // Commented out in the script: the runner cuts it away.
  EXPECT_EQ(db.SelectInteger("SELECT count(*) FROM sqlite_schema WHERE sql LIKE '%FORUM_ID ASC%'", -1), 0);

  // SQLite raises schema_version with every schema change. An equal number after the second
  // migration shows that it made no table, index or column, which a true result alone would not.
  const int schemaBefore = db.SelectInteger("PRAGMA schema_version", -1);
  EXPECT_TRUE(UserHistoryDatabase::MigrateUserDatabase(db));
  EXPECT_EQ(db.SelectInteger("PRAGMA schema_version", -1), schemaBefore);
  // One entry although the migration ran again: the event belongs to the sign-in, not to
  // MigrateUserDatabase.
  EXPECT_EQ(opened, std::vector<std::intptr_t>{45001});
}

TEST_F(HistoryDb, TheNextSignInReopensTheFileWithItsRows) {
  {
    // This history ends with the block, so the second one has to find the row in the file rather
    // than in a shared object.
    UserHistoryDatabase history;
    ASSERT_TRUE(history.OpenUserDatabase(45001));
    ASSERT_TRUE(history.Bridge().Execute("INSERT INTO MSGS VALUES (1, 5, 45002, 1, 100, 'да')", "w"));
  }
  UserHistoryDatabase history;
  bool purge = false;
  // Stands in for the message controller, which is told whether the file is new; here the flag is
  // turned round to mean that old rows may need purging.
  history.Receivers().MessageController = [&](TADOSimpleBridge *, bool createdNow) {
    purge = !createdNow;
  };
  ASSERT_TRUE(history.OpenUserDatabase(45001));
  EXPECT_FALSE(history.Bridge().CreatedNow());
  EXPECT_TRUE(purge) << "a file that was there may hold deleted messages";
  EXPECT_EQ(history.Bridge().SelectInteger("SELECT MSG_NUM_ID FROM MSGS WHERE USER_ID=45002", -1), 5);
  // Commits append to the write-ahead log rather than journal and flush each time.
  EXPECT_EQ(history.Bridge().SelectInteger(
                "SELECT journal_mode='wal' FROM pragma_journal_mode", 0), 1);
}

// Both older files get every table with the script's columns; the keys of the tables a
// migration adds are unique indexes over the same columns.
TEST_F(HistoryDb, OlderFilesGetEveryTableAndColumnWithoutLosingRows) {
  for (const char *fixture : {"history_before_roots.sql", "history_before_increment.sql"}) {
    SCOPED_TRACE(fixture);
    // The file of the previous round is already migrated; left in place, it would stand in the way
    // of the next older one.
    QFile::remove(HistoryFile());
    MakeHistoryFrom(fixture);
    UserHistoryDatabase history;
    ASSERT_TRUE(history.OpenUserDatabase(45001));
    TADOSimpleBridge &db = history.Bridge();
    EXPECT_FALSE(db.CreatedNow());
    for (const QString &table : kAllTables) {
      SCOPED_TRACE(table.toStdString());
      // A view may hold the name SEROBJ in an older file. No table can be made under that name
      // then, so there is nothing to compare with the script's table.
      if (table == "SEROBJ" && SchemaCount(db, "view", "SEROBJ") == 1) {
        continue;
      }
      EXPECT_EQ(Columns(db, table), Columns(Reference(), table));
      EXPECT_EQ(KeyColumns(db, table), KeyColumns(Reference(), table));
    }
    // The newer of the two files starts with two posts and the older with one, so lost and doubled
    // rows both show.
    EXPECT_EQ(db.SelectInteger("SELECT count(*) FROM FORUM_MESGLIST", -1),
              QString(fixture).contains("increment") ? 2 : 1);
  }
}

// SQLite keeps tables and views in one namespace, so the view named SEROBJ blocks the table. This
// failure is passed over, and the indexes and the table checked below come from other steps.
// Contrast the failing column test further down, where the migration stops.
TEST_F(HistoryDb, AStoredObjectsTableThatCannotBeMadeDoesNotStopTheLaterSteps) {
  MakeHistoryFrom("history_before_roots.sql");
  UserHistoryDatabase history;
  ASSERT_TRUE(history.OpenUserDatabase(45001));
  TADOSimpleBridge &db = history.Bridge();
  EXPECT_EQ(SchemaCount(db, "view", "SEROBJ"), 1);
  EXPECT_EQ(SchemaCount(db, "index", "FORUM_READ_I_INDEX"), 1);
  EXPECT_EQ(SchemaCount(db, "index", "UNKNOWNMSG_INDEX"), 1);
  EXPECT_EQ(SchemaCount(db, "table", "FORUM_EDITEDMESG"), 1);
  EXPECT_EQ(db.SelectInteger("SELECT count(*) FROM MSGS", -1), 1);
}

TEST_F(HistoryDb, OldCallsGetBothStateColumnsSetToZero) {
  MakeHistoryFrom("history_before_roots.sql");
  UserHistoryDatabase history;
  ASSERT_TRUE(history.OpenUserDatabase(45001));
  TADOSimpleBridge &db = history.Bridge();
  // A null would not match =0, so the count of two proves that both old calls really hold zeros in
  // the new columns.
  EXPECT_EQ(db.SelectInteger("SELECT count(*) FROM SIPCALLS WHERE SC_SYNCSTATE=0 AND "
                             "SC_SENDSTATE=0",
                             -1),
            2);
  EXPECT_EQ(db.SelectInteger("SELECT count(*) FROM SIPCALLS WHERE SC_NAME='Petrov'", -1), 1);
}

// Zero roots, and the empty roots of a file that had none, become the post's own id; a
// post with a real root keeps it.
TEST_F(HistoryDb, PostsWithoutARootBecomeTheirOwnRootBeforeTheNumberingColumnIsAdded) {
  // A post's id as server and number, followed by the root it must have after the migration.
  struct Case {
    const char *fixture;
    int serId, numId, rootSer, rootNum;
  };
  // Post 2/20 has no root and must end with 2/20. Post 2/21 answers it and must keep 2/20 rather
  // than become its own root 2/21. The third case starts from a file without root columns, where
  // 2/20 must come out the same way.
  for (const Case &c : {Case{"history_before_increment.sql", 2, 20, 2, 20},
                        Case{"history_before_increment.sql", 2, 21, 2, 20},
                        Case{"history_before_roots.sql", 2, 20, 2, 20}}) {
    SCOPED_TRACE(std::string(c.fixture) + " " + std::to_string(c.numId));
    QFile::remove(HistoryFile());
    MakeHistoryFrom(c.fixture);
    UserHistoryDatabase history;
    ASSERT_TRUE(history.OpenUserDatabase(45001));
    TADOSimpleBridge &db = history.Bridge();
    const TSqlParams id{c.serId, c.numId};
    EXPECT_EQ(db.SelectInteger("SELECT ROOT_SERID FROM FORUM_MESGLIST WHERE MSG_SERID=? AND "
                               "MSG_NUMID=?", -1, id),
              c.rootSer);
    EXPECT_EQ(db.SelectInteger("SELECT ROOT_NUMID FROM FORUM_MESGLIST WHERE MSG_SERID=? AND "
                               "MSG_NUMID=?", -1, id),
              c.rootNum);
    EXPECT_TRUE(db.FieldExists("FORUM_MESGLIST", "INCREMENT_ID"));
  }
}

// From the third step on a failure ends the migration: without the forum posts table
// the root columns cannot be tested, and nothing after them is made.
TEST_F(HistoryDb, AFailingColumnTestEndsTheMigrationAndTheSignInGoesOn) {
  MakeHistoryFrom("history_before_roots.sql");
  {
    // Migrated directly first, because only this call shows the failure as a result; the sign-in
    // below returns true in spite of it.
    TADOSimpleBridge old(HistoryFile());
    ASSERT_TRUE(old.Open());
    ASSERT_TRUE(old.Execute("DROP TABLE FORUM_MESGLIST", "drop"));
    EXPECT_FALSE(UserHistoryDatabase::MigrateUserDatabase(old));
  }
  UserHistoryDatabase history;
  ASSERT_TRUE(history.OpenUserDatabase(45001));
  TADOSimpleBridge &db = history.Bridge();
  EXPECT_EQ(SchemaCount(db, "table", "FORUM_READ_I"), 1) << "made before the failure";
  // NOTES and the call state column belong to steps after the failing test, so their absence shows
  // that the migration stopped there and that the second run at sign-in got no further.
  EXPECT_EQ(SchemaCount(db, "table", "NOTES"), 0);
  EXPECT_FALSE(db.FieldExists("SIPCALLS", "SC_SYNCSTATE"));
  EXPECT_EQ(opened, std::vector<std::intptr_t>{45001});
}

TEST_F(HistoryDb, ADamagedFileIsRepairedAtSignInAndKeepsItsRows) {
  {
    // The block closes the database before its bytes are changed, so the damage is done to a
    // finished file and not under an open connection.
    UserHistoryDatabase history;
    ASSERT_TRUE(history.OpenUserDatabase(45001));
    TADOSimpleBridge &db = history.Bridge();
    TBridgeBatch batch(db);
    // Each text is 200 two-byte letters, so 2000 rows take about 800,000 bytes, far beyond the
    // 65,536 that the size check asks for.
    for (int i = 0; i < 2000; ++i)
      db.ExecuteCount("INSERT INTO MSGS VALUES (1, ?, 45002, 1, 100, ?)", {i, QString(200, u'ж')});
  }
  QFile file(HistoryFile());
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  ASSERT_GT(bytes.size(), 16 * 4096);
  // Overwrites bytes 40960 to 45055 with a repeating pattern. The start of the file, where SQLite
  // keeps its header, stays whole, so the file is still recognised as a database.
  for (int i = 0; i < 4096; ++i) bytes[10 * 4096 + i] = char(i * 7);
  // Reading left the position at the end; without the seek the damaged copy would be appended
  // after the intact one.
  file.seek(0);
  file.write(bytes);
  file.close();

  UserHistoryDatabase history;
  ASSERT_TRUE(history.OpenUserDatabase(45001));
  TADOSimpleBridge &db = history.Bridge();
  ASSERT_TRUE(db.IsOpen());
  EXPECT_FALSE(db.RepairMessage().isEmpty());
  // Only some rows are demanded, since those in the overwritten block may be gone.
  EXPECT_GT(db.SelectInteger("SELECT count(*) FROM MSGS", -1), 0);
  EXPECT_EQ(Tables(db), kAllTables);
  EXPECT_TRUE(db.Execute("INSERT INTO UNKNOWNMSGS (UN_SER_ID, UN_NUM_ID) VALUES (1, 1)", "w"));
}

TEST_F(HistoryDb, TheDemoUserGetsNoFileButTheEventIsStillRaised) {
  UserHistoryDatabase history;
  ASSERT_TRUE(history.OpenUserDatabase(45001));
  ASSERT_TRUE(history.Bridge().IsOpen());
  TADOSimpleBridge *bridge = &history.Bridge();
  // Removed after the first sign-in so that a file found at the end could only have been made for
  // the demo user.
  QFile::remove(HistoryFile());

  TADOSimpleBridge *given = nullptr;
  BridgeTaker forums(history.Forums, [&](TADOSimpleBridge *b) { given = b; });
  ASSERT_TRUE(history.OpenUserDatabase(TCatalogUsers::kDemoUserID));
  EXPECT_FALSE(history.Bridge().IsOpen());
  EXPECT_EQ(&history.Bridge(), bridge) << "the same bridge, closed";
  // The receiver is still called for the demo user and gets the closed bridge, not null, so it has
  // to look at IsOpen before using it.
  EXPECT_EQ(given, bridge);
  EXPECT_FALSE(QFileInfo::exists(HistoryFile()));
  EXPECT_EQ(opened, (std::vector<std::intptr_t>{45001, TCatalogUsers::kDemoUserID}));
  // Id 0, nobody signed in, counts as the demo user too.
  EXPECT_TRUE(UserHistoryDatabase::IsDemoUser(0));
  EXPECT_FALSE(UserHistoryDatabase::IsDemoUser(45001));
}

TEST_F(HistoryDb, EveryReceiverGetsTheNewBridgeInTurn) {
  UserHistoryDatabase history;
  TBaseCatalogClient catalogs;
  TOnlineObjContainer onlineObjs;
  std::vector<std::string> order;
  TADOSimpleBridge *bridge = nullptr;
  THistoryDbReceivers &to = history.Receivers();
  to.CatalogClient = &catalogs;
  to.OnlineObjs = &onlineObjs;
  // First in the order, so it stores the bridge that the later receivers compare theirs with.
  to.MessageController = [&](TADOSimpleBridge *b, bool createdNow) {
    bridge = b;
    // The number store and the migration came first, then the catalog client.
    EXPECT_EQ(history.MsgsIDStorage().Bridge(), b);
    EXPECT_TRUE(b->TableExists("FORUM_EDITEDMESG", "INCREMENT_ID"));
    EXPECT_EQ(catalogs.HistoryBridge(), b);
    EXPECT_EQ(history.UnknownMsgs().Database(), b);
    order.push_back(createdNow ? "messages (new file)" : "messages");
  };
  BridgeTaker forums(history.Forums, [&](TADOSimpleBridge *b) {
    EXPECT_EQ(b, bridge);
    order.push_back("forums");
  });
  // Replaces the fixture's handler, so the event lands in the same list as the receivers and its
  // place among them can be checked.
  listener.OnEvent = [&](QObject *, TMessage &m) {
    if (m.Msg == evUserDatabaseOpened) order.push_back("evUserDatabaseOpened " + std::to_string(m.WParam));
  };
  to.NotesController = [&](TADOSimpleBridge *b) {
    EXPECT_EQ(b, bridge);
    // The stored objects get the bridge after the notes and before the history window is hidden,
    // where the opposite is checked. This also runs at the second sign-in, so the container must
    // have let go of the bridge by then.
    EXPECT_NE(onlineObjs.Database(), b);
    order.push_back("notes");
  };
  to.Comments = [&](TADOSimpleBridge *b) {
    EXPECT_EQ(b, bridge);
    order.push_back("comments");
  };
  to.HideHistoryWindow = [&] {
    EXPECT_EQ(onlineObjs.Database(), bridge);
    order.push_back("hide");
  };
  to.CloseNoticeEditors = [&] { order.push_back("notice editors"); };
  to.TrayPopupMenu = [&] { order.push_back("tray menu"); };
  BridgeTaker phone(history.SoftPhone, [&](TADOSimpleBridge *b) {
    EXPECT_EQ(b, bridge);
    order.push_back("phone");
  });

  ASSERT_TRUE(history.OpenUserDatabase(45001));
  EXPECT_EQ(order, (std::vector<std::string>{"messages (new file)", "forums",
                                             "evUserDatabaseOpened 45001", "notes", "comments",
                                             "hide", "notice editors", "tray menu", "phone"}));
  EXPECT_EQ(bridge, &history.Bridge());

  // A failing receiver does not keep the rest from the database.
  order.clear();
  // Throws in place of the forums' turn. The exception must stay inside OpenUserDatabase, and the
  // expected list below lacks just "forums"; "messages" has lost its "(new file)" because the file
  // now exists.
  forums.Take = [&](TADOSimpleBridge *) { throw std::runtime_error("storage thread"); };
  ASSERT_TRUE(history.OpenUserDatabase(45001));
  EXPECT_EQ(order, (std::vector<std::string>{"messages", "evUserDatabaseOpened 45001", "notes",
                                             "comments", "hide", "notice editors", "tray menu",
                                             "phone"}));
  EXPECT_EQ(onlineObjs.Database(), &history.Bridge());
}

TEST_F(HistoryDb, AFailingOpeningEndsTheProgramAndHandsNothingOver) {
  UserHistoryDatabase history;
  ASSERT_TRUE(history.OpenUserDatabase(45001));
  TADOSimpleBridge *before = &history.Bridge();
  QString kind, reason;
  bool handed = false;
  // Takes the place of the real opening: it notes the kind of database it was asked for and
  // reports failure without touching the bridge.
  history.SetOpenDatabaseChecked([&](TADOSimpleBridge &, const QString &k) {
    kind = k;
    return false;
  });
  // Catches the reason in place of ending the program, which lets the test look at the state
  // afterwards.
  history.OnTerminate = [&](const QString &why) { reason = why; };
  history.Receivers().MessageController = [&](TADOSimpleBridge *, bool) { handed = true; };
  // Drops the event of the successful first sign-in, so that an empty list means the failed one
  // raised none.
  opened.clear();

  EXPECT_FALSE(history.OpenUserDatabase(45002));
  EXPECT_EQ(kind, QStringLiteral("истории"));
  EXPECT_FALSE(reason.isEmpty());
  EXPECT_FALSE(handed);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(&history.Bridge(), before) << "the bridge the receivers hold stays valid";
  // The failed opening for 45002 leaves the connection made for 45001 in place, so a receiver that
  // still holds the bridge can go on using it.
  EXPECT_TRUE(history.Bridge().IsOpen());
}

}  // namespace
