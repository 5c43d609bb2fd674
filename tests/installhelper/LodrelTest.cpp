// The install helper as an installer uses it: the library loaded by its file name, its
// two functions looked up by name and called on real database files in a temporary data
// folder; and its command-line caller run as a package's install step runs it.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "installhelper/Lodrel.h"

namespace {

using FinalizeInstallFn = std::int32_t (*)(const char *);
using RemoveForumSubscribeFn = std::int32_t (*)();

// Owns one dlopen handle and the two entry points found in it. A load or a lookup that fails
// throws nothing and only leaves pointers null, so LodrelTest::SetUp tests both before a test body
// runs.
class LoadedLodrel {
 public:
  // RTLD_NOW resolves undefined functions during loading, so a missing dependency gives a null
  // handle here and not a crash at the first call. RTLD_LOCAL keeps the library's symbols from
  // satisfying lookups by libraries loaded later.
  LoadedLodrel() : handle_(dlopen(OVANT_LODREL_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) return;
    Finalize = reinterpret_cast<FinalizeInstallFn>(dlsym(handle_, "FinalizeInstall"));
    RemoveForumSubscribe = reinterpret_cast<RemoveForumSubscribeFn>(
        dlsym(handle_, "RemoveForumSubscribeForAllUsers"));
  }
  // Both function pointers dangle once the library is unloaded, so nothing may call them after
  // this object is gone.
  ~LoadedLodrel() {
    if (handle_) dlclose(handle_);
  }
  // A copy would call dlclose a second time for a reference that was taken once.
  LoadedLodrel(const LoadedLodrel &) = delete;
  LoadedLodrel &operator=(const LoadedLodrel &) = delete;

  FinalizeInstallFn Finalize = nullptr;
  RemoveForumSubscribeFn RemoveForumSubscribe = nullptr;

 private:
  void *handle_;
};

struct SqliteCloser {
  void operator()(sqlite3 *connection) const { sqlite3_close_v2(connection); }
};
using Connection = std::unique_ptr<sqlite3, SqliteCloser>;

// The result code is not looked at: SQLite normally hands out a connection even when opening
// fails, and the next statement on it reports the error. The caller owns the connection. The file
// is created when missing, but its folder is not.
Connection OpenDb(const QString &path) {
  sqlite3 *raw = nullptr;
  sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  return Connection(raw);
}

// ASSERT_EQ needs a void function and leaves only this one: after a failed statement the test is
// marked failed, yet the caller goes on.
void RunSql(const QString &path, const QByteArray &sql) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  const Connection connection = OpenDb(path);
  char *error = nullptr;
  ASSERT_EQ(sqlite3_exec(connection.get(), sql.constData(), nullptr, nullptr, &error), SQLITE_OK)
      << path.toStdString() << ": " << (error ? error : "");
}

// A file that cannot be read gives an empty array. RunSql would run that as no statements at all
// and succeed, so the lack shows only later, when Scalar returns -1 for a missing table.
QByteArray Fixture(const char *name) {
  QFile file(QStringLiteral(OVANT_TEST_DATA_DIR "/") + QLatin1String(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's content as a short text that a failed comparison can show.
std::string Bytes(const QString &path) {
  QFile file(path);
  // This text can never equal a hex digest, so a file that vanished compares as changed.
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
}

// The first field of the first row, -1 when the statement fails.
qint64 Scalar(const QString &path, const char *sql) {
  const Connection connection = OpenDb(path);
  sqlite3_stmt *raw = nullptr;
  qint64 value = -1;
  // When preparing fails, raw stays null and sqlite3_finalize does nothing with it. A statement
  // that yields no row also leaves -1, while an SQL NULL in the field reads as 0.
  if (sqlite3_prepare_v2(connection.get(), sql, -1, &raw, nullptr) == SQLITE_OK &&
      sqlite3_step(raw) == SQLITE_ROW) {
    value = sqlite3_column_int64(raw, 0);
  }
  sqlite3_finalize(raw);
  return value;
}

// Works as Scalar does, with an empty string for a failed statement or no row. The text must be
// copied into the QString before sqlite3_finalize, because SQLite's pointer belongs to the
// statement.
QString Text(const QString &path, const char *sql) {
  const Connection connection = OpenDb(path);
  sqlite3_stmt *raw = nullptr;
  QString value;
  if (sqlite3_prepare_v2(connection.get(), sql, -1, &raw, nullptr) == SQLITE_OK &&
      sqlite3_step(raw) == SQLITE_ROW) {
    value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, 0)));
  }
  sqlite3_finalize(raw);
  return value;
}

// Gives 2 when both indexes exist and 0 or 1 when some are missing; other indexes on MSGS are not
// counted.
constexpr char kHistoryIndexCount[] =
    "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'MSGS' AND name IN"
    " ('MSGS_USER_INDEX', 'MSGS_DATE_INDEX')";

// Everything under a folder that a compaction must not leave behind.
QStringList Leftovers(const QString &folder) {
  QStringList found;
  // QDir::System brings in links that point nowhere, and Hidden brings in dot files. Folders are
  // never reported, whatever their name, and folder links are not entered; the failure case that
  // puts a folder at history.mdb~ relies on this to get an empty list.
  QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // The tilde marks the library's work file, named after the database it copies; "-journal" is
    // the suffix of SQLite's rollback journal.
    if (path.endsWith(QLatin1Char('~')) || path.endsWith(QLatin1String("-journal"))) {
      found << path;
    }
  }
  return found;
}

// Gives each test a new temporary folder with "data", which the library is given, beside
// "outside", which it must not touch. The members are public because the arrange lambdas reach
// them through a LodrelTest reference; from a TEST_F body, which belongs to a derived class,
// protected members could not be used that way.
class LodrelTest : public ::testing::Test {
 public:
  // A fatal failure here keeps the test body from running, so tests may call the library without
  // checking the pointers again.
  void SetUp() override {
    ASSERT_TRUE(Tmp.isValid());
    ASSERT_TRUE(Lodrel.Finalize && Lodrel.RemoveForumSubscribe) << dlerror();
    QDir().mkpath(Data());
    QDir().mkpath(Outside());
  }

  // Without an argument the path ends in a slash, and the library gets the data folder in that
  // form.
  QString Data(const QString &rel = QString()) const {
    return Tmp.filePath(QStringLiteral("data/") + rel);
  }
  QString Outside(const QString &rel = QString()) const {
    return Tmp.filePath(QStringLiteral("outside/") + rel);
  }
  static void MakeHistory(const QString &path, bool withIndexes = false) {
    RunSql(path, Fixture("history.sql"));
    if (withIndexes) {
      RunSql(path, "CREATE INDEX MSGS_USER_INDEX ON MSGS (USER_ID ASC);"
                   "CREATE INDEX MSGS_DATE_INDEX ON MSGS (MSG_DATE ASC);");
    }
  }
  // The marker tells later which of two catalogs is at a path. It is pasted into the SQL
  // unescaped, so it must not contain a single quote.
  static void MakeCatalog(const QString &path, const char *marker) {
    RunSql(path, QByteArray("CREATE TABLE SHIPPED (MARK TEXT); INSERT INTO SHIPPED VALUES ('") +
                     marker + "');");
  }
  // The encoded path is a temporary that lives until the call returns, so the library gets a valid
  // pointer for just that long.
  std::int32_t Finalize() const {
    return Lodrel.Finalize(QFile::encodeName(Data()).constData());
  }

  // Declared before the library, so it is destroyed after it: the library is unloaded first, then
  // the folder is deleted.
  QTemporaryDir Tmp;
  LoadedLodrel Lodrel;
};

TEST_F(LodrelTest, SwapsTheCatalogIndexesHistoriesAndCompactsEveryDatabase) {
  MakeCatalog(Data("OvantCatalog.mdb"), "old");
  MakeCatalog(Data("OvantCatalog1.mdb"), "shipped");
  MakeHistory(Data("12345/history.mdb"));
  RunSql(Data("12345/tarskter.dat"), Fixture("tarskter.sql"));
  // A second user whose database has its indexes already, with a work file an
  // interrupted earlier run left behind.
  MakeHistory(Data("23456/history.mdb"), true);
  {
    QFile stale(Data("23456/history.mdb~"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("half a copy");
  }
  // The user's own mode and owner survive an installer running as root.
  const QString owned = Data("12345/history.mdb");
  // A newly created file would usually get 0644, so 0640 shows whether the mode was carried over.
  ASSERT_EQ(chmod(QFile::encodeName(owned).constData(), 0640), 0);
  const bool root = geteuid() == 0;
  // Only root may give a file to another user, so the owner is set and checked only then.
  if (root) {
    ASSERT_EQ(chown(QFile::encodeName(owned).constData(), 4321, 4322), 0);
  }

  struct Database {
    QString path;
    const char *count;
    qint64 rows = 0;
    qint64 size = 0;
  };
  // The first history is listed twice in order to count two of its tables.
  std::vector<Database> databases = {
      {Data("12345/history.mdb"), "SELECT count(*) FROM MSGS"},
      {Data("12345/history.mdb"), "SELECT count(*) FROM FORUM_MESGLIST"},
      {Data("12345/tarskter.dat"), "SELECT count(*) FROM REQUESTS"},
      {Data("23456/history.mdb"), "SELECT count(*) FROM MSGS"},
  };
  for (Database &db : databases) {
    db.rows = Scalar(db.path, db.count);
    db.size = QFileInfo(db.path).size();
    // Rules out a false pass: if a table were missing, Scalar would return -1 both before and
    // after the run, and the two would compare equal.
    ASSERT_GT(db.rows, 0);
  }

  ASSERT_EQ(Finalize(), kLodrelOk);

  EXPECT_EQ(Text(Data("OvantCatalog.mdb"), "SELECT MARK FROM SHIPPED"), "shipped");
  EXPECT_FALSE(QFile::exists(Data("OvantCatalog1.mdb")));
  for (const Database &db : databases) {
    SCOPED_TRACE(db.path.toStdString());
    // The size must really drop, even for the history that gains two indexes, so the fixtures have
    // to leave enough free space inside the database for compaction to win back.
    EXPECT_LT(QFileInfo(db.path).size(), db.size);
    EXPECT_EQ(Scalar(db.path, db.count), db.rows);
    EXPECT_EQ(Text(db.path, "PRAGMA integrity_check"), "ok");
  }
  EXPECT_EQ(Scalar(Data("12345/history.mdb"), kHistoryIndexCount), 2);
  EXPECT_EQ(Scalar(Data("23456/history.mdb"), kHistoryIndexCount), 2);
  EXPECT_EQ(Scalar(Data("12345/history.mdb"), "SELECT count(*) FROM FORUM_READ_I"), 1);
  EXPECT_EQ(Leftovers(Data()), QStringList());
  struct stat info {};
  ASSERT_EQ(stat(QFile::encodeName(owned).constData(), &info), 0);
  // The mask drops the file type bits: a regular file's 0100640 becomes 0640.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
  }
}

TEST_F(LodrelTest, ExportsOnlyTheInstallersTwoFunctions) {
  QProcess nm;
  // Lists the dynamic symbols the library itself defines, leaving out those it imports.
  nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                  QStringLiteral(OVANT_LODREL_LIBRARY)});
  ASSERT_TRUE(nm.waitForFinished(60000));
  ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
  QStringList names;
  for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    // A defined symbol is printed as address, type and name, so the name is the third field. The
    // empty piece after the last newline has one field and is skipped.
    if (fields.size() == 3) names << QString::fromLatin1(fields[2]);
  }
  names.sort();
  EXPECT_EQ(names,
            QStringList({QStringLiteral("FinalizeInstall"),
                         QStringLiteral("RemoveForumSubscribeForAllUsers")}));
  // Subscriptions live with the service: the call says that it removed nothing.
  EXPECT_EQ(Lodrel.RemoveForumSubscribe(), kLodrelNotSupported);
}

// A failure stops the walk where it happens: the file that failed, the user folders after
// it and everything outside the data folder stay as they were, and the result says why.
TEST_F(LodrelTest, FailureStopsTheWalkAndLeavesEverythingElseAsItWas) {
  struct Case {
    const char *name;
    // Sets up the user folder "11111", the first of the walk; what it returns is held
    // while the library runs.
    std::function<std::shared_ptr<void>(LodrelTest &)> arrange;
    std::int32_t expected;
    // Null in the link cases, where the user folder holds no database file of its own to compare.
    const char *unchanged;  // a file under the data folder that must keep its bytes
  };
  const Case cases[] = {
      {"database in use",
       [](LodrelTest &t) -> std::shared_ptr<void> {
         MakeHistory(t.Data("11111/history.mdb"));
         // BEGIN alone takes no lock; the SELECT does, and the open transaction keeps it. The
         // shared_ptr<void> remembers how to destroy the Connection, so dropping it closes the
         // database and ends the transaction.
         auto reader = std::make_shared<Connection>(OpenDb(t.Data("11111/history.mdb")));
         EXPECT_EQ(sqlite3_exec(reader->get(), "BEGIN; SELECT count(*) FROM MSGS;", nullptr,
                                nullptr, nullptr),
                   SQLITE_OK);
         return reader;
       },
       kLodrelDatabaseLocked, "11111/history.mdb"},
      {"read-only database",
       [](LodrelTest &t) -> std::shared_ptr<void> {
         MakeHistory(t.Data("11111/history.mdb"));
         chmod(QFile::encodeName(t.Data("11111/history.mdb")).constData(), 0444);
         return nullptr;
       },
       kLodrelDatabaseReadOnly, "11111/history.mdb"},
      {"damaged database",
       [](LodrelTest &t) -> std::shared_ptr<void> {
         QDir().mkpath(t.Data("11111"));
         QFile file(t.Data("11111/history.mdb"));
         EXPECT_TRUE(file.open(QIODevice::WriteOnly));
         // The bytes lack SQLite's file header, so this is no database at all. The QFile closes
         // when the lambda returns, which puts the bytes on disk before the library runs.
         file.write(QByteArray(8192, 'x'));
         return nullptr;
       },
       kLodrelDatabaseFailed, "11111/history.mdb"},
      {"work file that cannot be cleared away",
       [](LodrelTest &t) -> std::shared_ptr<void> {
         MakeHistory(t.Data("11111/history.mdb"));
         // A folder with something in it can be removed neither as a file nor as an empty folder.
         QDir().mkpath(t.Data("11111/history.mdb~/inside"));
         return nullptr;
       },
       kLodrelDatabaseFailed, "11111/history.mdb"},
      {"database linked to a file outside",
       [](LodrelTest &t) -> std::shared_ptr<void> {
         QDir().mkpath(t.Data("11111"));
         EXPECT_TRUE(QFile::link(t.Outside("history.mdb"), t.Data("11111/history.mdb")));
         return nullptr;
       },
       kLodrelLinkRefused, nullptr},
      {"user folder linked to a folder outside",
       [](LodrelTest &t) -> std::shared_ptr<void> {
         EXPECT_TRUE(QFile::link(t.Outside(), t.Data("11111")));
         return nullptr;
       },
       kLodrelLinkRefused, nullptr},
      {"loop of links",
       [](LodrelTest &t) -> std::shared_ptr<void> {
         QDir().mkpath(t.Data("11111"));
         // The first link points at a name that does not exist yet, which a symbolic link may do.
         // The second closes the circle, so resolving either one never reaches a file.
         EXPECT_TRUE(QFile::link(t.Data("11111/loop-b"), t.Data("11111/loop-a")));
         EXPECT_TRUE(QFile::link(t.Data("11111/loop-a"), t.Data("11111/loop-b")));
         return nullptr;
       },
       kLodrelLinkRefused, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from empty folders. The previous case's held object is already gone, as it
    // lives inside the loop body, and links are deleted without following them.
    QDir(Data()).removeRecursively();
    QDir(Outside()).removeRecursively();
    QDir().mkpath(Data());
    MakeHistory(Outside("history.mdb"));
    MakeHistory(Data("22222/history.mdb"));
    // Must come before the hashes, since it creates the file that some cases compare, and must
    // stay in scope past Finalize so that a lock lasts through the call.
    const std::shared_ptr<void> held = c.arrange(*this);
    const std::string outside = Bytes(Outside("history.mdb"));
    const std::string later = Bytes(Data("22222/history.mdb"));
    const std::string failing = c.unchanged ? Bytes(Data(c.unchanged)) : std::string();

    EXPECT_EQ(Finalize(), c.expected);

    EXPECT_EQ(Bytes(Outside("history.mdb")), outside);
    // Nothing may appear beside the outside database either, such as a work file reached through a
    // link.
    EXPECT_EQ(QDir(Outside()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("history.mdb")}));
    // This history has no indexes yet, so a walk that went on to it would change its bytes.
    EXPECT_EQ(Bytes(Data("22222/history.mdb")), later);
    if (c.unchanged) {
      EXPECT_EQ(Bytes(Data(c.unchanged)), failing);
    }
    EXPECT_EQ(Leftovers(Data()), QStringList());
  }
}

// A stale work file that is a link must go as a link: what it points at is not written.
TEST_F(LodrelTest, StaleWorkFileLinkIsRemovedNotFollowed) {
  MakeHistory(Data("12345/history.mdb"));
  MakeHistory(Outside("history.mdb"));
  const std::string outside = Bytes(Outside("history.mdb"));
  // The target exists and can be written, so writing through the link would succeed and show in
  // the hash.
  ASSERT_TRUE(QFile::link(Outside("history.mdb"), Data("12345/history.mdb~")));

  EXPECT_EQ(Finalize(), kLodrelOk);

  EXPECT_EQ(Bytes(Outside("history.mdb")), outside);
  EXPECT_EQ(Scalar(Data("12345/history.mdb"), kHistoryIndexCount), 2);
  EXPECT_EQ(Leftovers(Data()), QStringList());
}

// An old catalog that may not be replaced keeps its place and the shipped one waits
// beside it; the user databases are finished all the same.
TEST_F(LodrelTest, CatalogThatCannotBeReplacedStaysAndTheWalkStillRuns) {
  struct Case {
    const char *name;
    // Both cases must end in the same result, so there is no expected code; what is returned is
    // held during the call, as in the failure test.
    std::function<std::shared_ptr<void>(LodrelTest &)> arrange;
  };
  const Case cases[] = {
      {"read-only catalog",
       [](LodrelTest &t) -> std::shared_ptr<void> {
         chmod(QFile::encodeName(t.Data("OvantCatalog.mdb")).constData(), 0444);
         return nullptr;
       }},
      {"catalog in use",
       [](LodrelTest &t) -> std::shared_ptr<void> {
         auto reader = std::make_shared<Connection>(OpenDb(t.Data("OvantCatalog.mdb")));
         EXPECT_EQ(sqlite3_exec(reader->get(), "BEGIN; SELECT count(*) FROM SHIPPED;", nullptr,
                                nullptr, nullptr),
                   SQLITE_OK);
         return reader;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QDir(Data()).removeRecursively();
    MakeCatalog(Data("OvantCatalog.mdb"), "old");
    MakeCatalog(Data("OvantCatalog1.mdb"), "shipped");
    MakeHistory(Data("12345/history.mdb"));
    const std::string old = Bytes(Data("OvantCatalog.mdb"));
    const std::string shipped = Bytes(Data("OvantCatalog1.mdb"));
    {
      // The inner block releases the reader right after the call, so the checks below and the next
      // cleanup run with the catalog closed.
      const std::shared_ptr<void> held = c.arrange(*this);
      EXPECT_EQ(Finalize(), kLodrelCatalogNotSwapped);
    }
    // Comparing both files shows that neither was moved, merged or half written.
    EXPECT_EQ(Bytes(Data("OvantCatalog.mdb")), old);
    EXPECT_EQ(Bytes(Data("OvantCatalog1.mdb")), shipped);
    EXPECT_EQ(Scalar(Data("12345/history.mdb"), kHistoryIndexCount), 2);
  }
}

TEST_F(LodrelTest, NeedsAnExistingFolder) {
  QFile file(Tmp.filePath(QStringLiteral("plain")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // Null needs its own call: encodeName of an empty QString gives a pointer to an empty string,
  // which the loop below covers along with a missing path and a plain file.
  EXPECT_EQ(Lodrel.Finalize(nullptr), kLodrelNoFolder);
  for (const QString &path : {QString(), Tmp.filePath(QStringLiteral("none")), file.fileName()}) {
    EXPECT_EQ(Lodrel.Finalize(QFile::encodeName(path).constData()), kLodrelNoFolder)
        << path.toStdString();
  }
}

TEST_F(LodrelTest, CommandLineCallerTellsTheResult) {
  MakeHistory(Data("12345/history.mdb"));
  QProcess caller;
  caller.start(QStringLiteral(OVANT_LODREL_FINALIZE), {Data()});
  // Also false when the program could not be started, so the exit code below is that of a real
  // run.
  ASSERT_TRUE(caller.waitForFinished(60000));
  EXPECT_EQ(caller.exitCode(), 0) << caller.readAllStandardError().toStdString();
  EXPECT_EQ(Scalar(Data("12345/history.mdb"), kHistoryIndexCount), 2);

  // The same QProcess can be started again because the first run has finished.
  caller.start(QStringLiteral(OVANT_LODREL_FINALIZE), {Tmp.filePath(QStringLiteral("none"))});
  ASSERT_TRUE(caller.waitForFinished(60000));
  // The caller reports failure as exit code 1 and explains it in Russian on standard error, read
  // here as UTF-8.
  EXPECT_EQ(caller.exitCode(), 1);
  EXPECT_TRUE(QString::fromUtf8(caller.readAllStandardError()).contains(
      QStringLiteral("Папка данных не найдена")));
}

}  // namespace
