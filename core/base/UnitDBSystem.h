// Local database files: creating a database from its creation script, the script's text
// rules, how a connection is opened, and the repair of a damaged file. Only the database
// bridge calls this unit (and the install helper, which carries no scripts).
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// A script named NAME is carried in the program as the resource kSqlScriptResourcePrefix
// + NAME + ".sql".
inline constexpr char kSqlScriptResourcePrefix[] = ":/sql/";

// Connections wait this long for a lock held by another connection.
inline constexpr int kCommandTimeoutMs = 300 * 1000;

struct SqliteConnectionCloser {
  void operator()(sqlite3 *connection) const;
};
using TSqliteConnection = std::unique_ptr<sqlite3, SqliteConnectionCloser>;

struct SqliteStatementFinalizer {
  void operator()(sqlite3_stmt *statement) const;
};
using TSqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteStatementFinalizer>;

// Opens the file with the settings every connection of the system uses: extended result
// codes, double-quoted string literals refused (so a value quoted by mistake fails
// loudly), case-insensitive LIKE for all of Unicode, the command time-out. With create
// set a missing file is created. On failure the result is empty and errorCode / errorText
// receive SQLite's result code and message. extraFlags are further SQLite open flags
// (SQLITE_OPEN_NOFOLLOW for a walk that must not leave its folder).
TSqliteConnection OpenDatabaseConnection(const QString &fileName, bool create, int *errorCode,
                                         QString *errorText, int extraFlags = 0);

// The statements of a script after the text rules: each line is cut at its first "//",
// TAB and no-break space become blanks, the lines are joined with a blank before each,
// the text is split at ";" and every part loses its leading blanks and control
// characters; empty parts are dropped. Quotes are not looked at.
QStringList SplitSqlScript(const QStringList &lines);

// Creation results.
inline constexpr int kScriptOk = 0;
inline constexpr int kScriptUnreadable = -1;
inline constexpr int kScriptStatementFailed = -2;
inline constexpr int kDatabaseNotCreated = -3;  // the file itself could not be written

// Runs the statements of the script one by one and stops at the first failure (the ones
// before it stay executed). errorText, when given, receives the failing statement's
// message.
int RunSqlScript(sqlite3 *connection, const QStringList &lines, QString *errorText = nullptr);
// Scripts are code page 1251 text. A missing script gives kScriptUnreadable.
int RunSqlScriptFile(sqlite3 *connection, const QString &fileName, QString *errorText = nullptr);
int RunSqlScriptResource(sqlite3 *connection, const QString &resourceName,
                         QString *errorText = nullptr);

// Creates the database file and fills it from the named script (a resource name with
// fromResource set, else a script file path; an empty name gives a database without
// tables). The file appears under its name only when the whole script ran, so a failed
// creation never leaves a partial schema behind. Returns one of the creation results.
int CreateJetDatabase(const QString &fileName, const QString &scriptName, bool fromResource,
                      QString *errorText = nullptr);

// Rebuilds a damaged database file in the process: the file (with its journal) moves to
// a backup name in its folder, a copy is rebuilt from it and checked before it takes the
// file's name. waitMs bounds the rebuild. A file SQLite cannot copy whole is salvaged
// into a new file made by the named creation script (as CreateJetDatabase takes it),
// table by table; without a script only the whole copy is tried. True when the file
// exists again under its name; message is empty on full success, names the kept backup
// when rows may have been lost, and explains the failure otherwise. A failed repair
// leaves the damaged data under the backup name, never an empty file under the original
// one.
bool RepairJetDatabase(const QString &fileName, int waitMs, QString &message,
                       const QString &scriptName = QString(), bool fromResource = false);

// The tables the creation script makes (as CreateJetDatabase takes the name); false when
// the script cannot be read or run, with errorText set.
bool ScriptTables(const QString &scriptName, bool fromResource, QStringList *tables,
                  QString *errorText = nullptr);

// What an opened file is: sound; damaged (SQLite's quick check fails); or empty (not one
// table: sound only where its creation script makes none). Without wholeFile only the
// schema is read, not every page: damage further in is left to a check afterwards.
enum class TDatabaseCheck { Sound, Damaged, Empty };
TDatabaseCheck CheckDatabase(sqlite3 *connection, bool wholeFile = true);
