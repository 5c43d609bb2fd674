#include "core/base/UnitDBSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <chrono>
#include <vector>

#include "core/base/UnitSqlLike.h"
#include "core/base/UnitStrUtils.h"

namespace {

using Clock = std::chrono::steady_clock;

using Statement = TSqliteStatement;

// The files SQLite keeps beside a database; a hot journal must travel with its database,
// or it would be played back into whatever file takes the name next.
constexpr const char *kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

QString ErrorText(sqlite3 *connection) {
  return QString::fromUtf8(sqlite3_errmsg(connection));
}

Statement Prepare(sqlite3 *connection, const QString &sql) {
  sqlite3_stmt *raw = nullptr;
  sqlite3_prepare_v2(connection, sql.toUtf8().constData(), -1, &raw, nullptr);
  return Statement(raw);
}

bool Exec(sqlite3 *connection, const char *sql, QString *errorText = nullptr) {
  if (sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  if (errorText) *errorText = ErrorText(connection);
  return false;
}

// Runs one statement to its end; false with the message on failure.
bool RunStatement(sqlite3 *connection, const QString &sql, QString *errorText) {
  sqlite3_stmt *raw = nullptr;
  const QByteArray utf8 = sql.toUtf8();
  if (sqlite3_prepare_v2(connection, utf8.constData(), -1, &raw, nullptr) != SQLITE_OK) {
    if (errorText) *errorText = ErrorText(connection);
    return false;
  }
  const Statement statement(raw);
  if (!statement) return true;  // nothing but a comment
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
  }
  if (rc == SQLITE_DONE) return true;
  if (errorText) *errorText = ErrorText(connection);
  return false;
}

bool ReadSqlScript(const QString &name, bool fromResource, QStringList *lines) {
  QFile file(fromResource ? kSqlScriptResourcePrefix + name + QStringLiteral(".sql") : name);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QString text = AnsiToWide1251(file.readAll());
  *lines = text.split(QLatin1Char('\n'));
  for (QString &line : *lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  }
  return true;
}

QString QuotedIdentifier(const QString &name) {
  QString quoted = name;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void RemoveWithCompanions(const QString &fileName) {
  QFile::remove(fileName);
  for (const char *suffix : kCompanionSuffixes) QFile::remove(fileName + QLatin1String(suffix));
}

// Renames the database and its companion files; undoes a partial move on failure so
// that a journal never stays behind without its database.
bool MoveWithCompanions(const QString &from, const QString &to) {
  if (!QFile::rename(from, to)) return false;
  std::vector<QString> moved;
  for (const char *suffix : kCompanionSuffixes) {
    const QString companion = from + QLatin1String(suffix);
    if (!QFile::exists(companion)) continue;
    if (!QFile::rename(companion, to + QLatin1String(suffix))) {
      for (const QString &done : moved) QFile::rename(to + done, from + done);
      QFile::rename(to, from);
      return false;
    }
    moved.push_back(QLatin1String(suffix));
  }
  return true;
}

// Aborts a rebuild that runs past its deadline.
int DeadlineHandler(void *deadline) {
  return Clock::now() > *static_cast<const Clock::time_point *>(deadline) ? 1 : 0;
}

struct SchemaEntry {
  QString type;
  QString name;
  QString sql;
};

bool ReadSchema(sqlite3 *connection, std::vector<SchemaEntry> *entries) {
  const Statement statement = Prepare(
      connection, QStringLiteral("SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT NULL"
                                 " ORDER BY type <> 'table'"));
  if (!statement) return false;
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    auto column = [&](int i) {
      return QString::fromUtf8(
          reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), i)));
    };
    entries->push_back({column(0), column(1), column(2)});
  }
  return rc == SQLITE_DONE;
}

bool IsInternal(const SchemaEntry &entry) {
  return entry.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

// The columns of a table as the connection's schema gives them; empty for no such table.
// False when the schema cannot be read.
bool TableColumns(sqlite3 *connection, const QString &table, QStringList *columns) {
  const Statement statement =
      Prepare(connection, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
  if (!statement) return false;
  const QByteArray name = table.toUtf8();
  sqlite3_bind_text(statement.get(), 1, name.constData(), name.size(), SQLITE_TRANSIENT);
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    *columns << QString::fromUtf8(
        reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), 0)));
  }
  return rc == SQLITE_DONE;
}

// Copies the rows of one table that can still be read, in the columns both files have;
// false when any row was lost. Table and column names come from the new file's schema,
// which the program's own script made.
bool CopyRows(sqlite3 *from, sqlite3 *to, const QString &table) {
  QStringList wanted;
  QStringList present;
  if (!TableColumns(to, table, &wanted) || !TableColumns(from, table, &present)) return false;
  if (present.isEmpty()) return true;  // the old file never had it: nothing to lose
  QStringList columns;
  QStringList marks;
  for (const QString &column : wanted) {
    if (!present.contains(column, Qt::CaseInsensitive)) continue;
    columns << QuotedIdentifier(column);
    marks << QStringLiteral("?");
  }
  if (columns.isEmpty()) return true;
  const QString list = columns.join(u',');
  const Statement select =
      Prepare(from, QStringLiteral("SELECT %1 FROM %2").arg(list, QuotedIdentifier(table)));
  if (!select) return false;
  const Statement insert = Prepare(to, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                           .arg(QuotedIdentifier(table), list, marks.join(u',')));
  if (!insert) return false;
  bool complete = true;
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    for (int i = 0; i < columns.size(); ++i) {
      sqlite3_bind_value(insert.get(), i + 1, sqlite3_column_value(select.get(), i));
    }
    if (sqlite3_step(insert.get()) != SQLITE_DONE) complete = false;
    sqlite3_reset(insert.get());
  }
  return complete && rc == SQLITE_DONE;
}

enum class Rebuilt { Failed, Complete, Partial };

QStringList TableNames(const std::vector<SchemaEntry> &schema) {
  QStringList names;
  for (const SchemaEntry &entry : schema) {
    if (entry.type == QLatin1String("table") && !IsInternal(entry)) names << entry.name;
  }
  return names;
}

// For a file that VACUUM could not read through: a new file from the program's own
// creation script, then what rows of its tables can still be read. The damaged file's
// schema text is never run: it is outside input like the rest of the file.
Rebuilt Salvage(sqlite3 *source, const QString &target, Clock::time_point *deadline,
                const QStringList &script, QStringList *tables) {
  if (script.isEmpty()) return Rebuilt::Failed;
  // Lets the reader past a page count in the header that a cut file no longer has.
  Exec(source, "PRAGMA writable_schema=ON");
  // A file whose schema cannot even be listed holds nothing that can be read.
  std::vector<SchemaEntry> damaged;
  if (!ReadSchema(source, &damaged)) return Rebuilt::Failed;
  TSqliteConnection copy = OpenDatabaseConnection(target, true, nullptr, nullptr);
  if (!copy) return Rebuilt::Failed;
  sqlite3_progress_handler(copy.get(), 1000, DeadlineHandler, deadline);
  if (!Exec(copy.get(), "BEGIN") || RunSqlScript(copy.get(), script) != kScriptOk) {
    return Rebuilt::Failed;
  }
  std::vector<SchemaEntry> schema;
  if (!ReadSchema(copy.get(), &schema)) return Rebuilt::Failed;
  *tables = TableNames(schema);
  bool complete = true;
  for (const QString &table : *tables) {
    if (!CopyRows(source, copy.get(), table)) complete = false;
  }
  if (Clock::now() > *deadline || !Exec(copy.get(), "COMMIT")) return Rebuilt::Failed;
  return complete ? Rebuilt::Complete : Rebuilt::Partial;
}

Rebuilt Rebuild(const QString &source, const QString &target, Clock::time_point deadline,
                const QStringList &script, QStringList *tables) {
  TSqliteConnection from = OpenDatabaseConnection(source, false, nullptr, nullptr);
  if (!from) return Rebuilt::Failed;
  sqlite3_progress_handler(from.get(), 1000, DeadlineHandler, &deadline);
  const Statement vacuum = Prepare(from.get(), QStringLiteral("VACUUM INTO ?"));
  if (vacuum) {
    const QByteArray path = target.toUtf8();
    sqlite3_bind_text(vacuum.get(), 1, path.constData(), path.size(), SQLITE_TRANSIENT);
    std::vector<SchemaEntry> schema;
    if (sqlite3_step(vacuum.get()) == SQLITE_DONE && ReadSchema(from.get(), &schema)) {
      *tables = TableNames(schema);
      return Rebuilt::Complete;
    }
  }
  RemoveWithCompanions(target);
  if (Clock::now() > deadline) return Rebuilt::Failed;
  return Salvage(from.get(), target, &deadline, script, tables);
}

// The rebuilt file must be sound and hold every table it should.
bool Verify(const QString &fileName, const QStringList &tables) {
  TSqliteConnection connection = OpenDatabaseConnection(fileName, false, nullptr, nullptr);
  if (!connection) return false;
  const Statement check = Prepare(connection.get(), QStringLiteral("PRAGMA integrity_check"));
  if (!check || sqlite3_step(check.get()) != SQLITE_ROW ||
      qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(check.get(), 0)), "ok") != 0) {
    return false;
  }
  std::vector<SchemaEntry> rebuilt;
  if (!ReadSchema(connection.get(), &rebuilt)) return false;
  const QStringList present = TableNames(rebuilt);
  for (const QString &table : tables) {
    if (!present.contains(table)) return false;
  }
  return true;
}

}  // namespace

void SqliteConnectionCloser::operator()(sqlite3 *connection) const {
  sqlite3_close_v2(connection);
}

void SqliteStatementFinalizer::operator()(sqlite3_stmt *statement) const {
  sqlite3_finalize(statement);
}

TSqliteConnection OpenDatabaseConnection(const QString &fileName, bool create, int *errorCode,
                                         QString *errorText, int extraFlags) {
  sqlite3 *raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | extraFlags;
  const int rc = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &raw, flags, nullptr);
  TSqliteConnection connection(raw);
  if (rc != SQLITE_OK) {
    if (errorCode) *errorCode = rc;
    if (errorText) *errorText = raw ? ErrorText(raw) : QString::fromUtf8(sqlite3_errstr(rc));
    return nullptr;
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  sqlite3_busy_timeout(raw, kCommandTimeoutMs);
  RegisterSqlLike(raw);
  return connection;
}

QStringList SplitSqlScript(const QStringList &lines) {
  QString text;
  for (const QString &line : lines) {
    QString clean = line.left(line.indexOf(QLatin1String("//")));
    clean.replace(QChar(u'\t'), QChar(u' ')).replace(QChar(0x00A0), QChar(u' '));
    text += QLatin1Char(' ') + clean;
  }
  QStringList statements;
  for (const QString &part : text.split(QLatin1Char(';'))) {
    qsizetype start = 0;
    while (start < part.size() && part[start] <= QChar(u' ')) ++start;
    if (start < part.size()) statements << part.mid(start);
  }
  return statements;
}

int RunSqlScript(sqlite3 *connection, const QStringList &lines, QString *errorText) {
  for (const QString &statement : SplitSqlScript(lines)) {
    if (!RunStatement(connection, statement, errorText)) return kScriptStatementFailed;
  }
  return kScriptOk;
}

int RunSqlScriptFile(sqlite3 *connection, const QString &fileName, QString *errorText) {
  QStringList lines;
  if (!ReadSqlScript(fileName, false, &lines)) return kScriptUnreadable;
  return RunSqlScript(connection, lines, errorText);
}

int RunSqlScriptResource(sqlite3 *connection, const QString &resourceName, QString *errorText) {
  QStringList lines;
  if (!ReadSqlScript(resourceName, true, &lines)) return kScriptUnreadable;
  return RunSqlScript(connection, lines, errorText);
}

int CreateJetDatabase(const QString &fileName, const QString &scriptName, bool fromResource,
                      QString *errorText) {
  QStringList lines;
  if (!scriptName.isEmpty() && !ReadSqlScript(scriptName, fromResource, &lines)) {
    if (errorText) *errorText = scriptName;
    return kScriptUnreadable;
  }
  if (QFile::exists(fileName)) {
    if (errorText) *errorText = QStringLiteral("файл уже существует");
    return kDatabaseNotCreated;
  }
  // Built under a side name and renamed when complete, so that a crash or a failing
  // statement never leaves a file that the next start would take for a finished one.
  const QString building = fileName + QStringLiteral(".creating");
  RemoveWithCompanions(building);
  int result = kScriptOk;
  {
    int code = SQLITE_OK;
    TSqliteConnection connection = OpenDatabaseConnection(building, true, &code, errorText);
    if (!connection) return kDatabaseNotCreated;
    // Writes the file header even for a script without tables.
    if (!Exec(connection.get(), "PRAGMA user_version=0", errorText) ||
        !Exec(connection.get(), "BEGIN", errorText)) {
      result = kDatabaseNotCreated;
    } else {
      result = RunSqlScript(connection.get(), lines, errorText);
      if (result == kScriptOk && !Exec(connection.get(), "COMMIT", errorText)) {
        result = kDatabaseNotCreated;
      }
    }
  }
  if (result == kScriptOk && !QFile::rename(building, fileName)) {
    if (errorText) *errorText = QStringLiteral("не удалось переименовать %1").arg(building);
    result = kDatabaseNotCreated;
  }
  if (result != kScriptOk) RemoveWithCompanions(building);
  return result;
}

bool RepairJetDatabase(const QString &fileName, int waitMs, QString &message,
                       const QString &scriptName, bool fromResource) {
  message.clear();
  QStringList script;
  if (!scriptName.isEmpty() && !ReadSqlScript(scriptName, fromResource, &script)) {
    message = QStringLiteral("Не удалось прочитать скрипт %1").arg(scriptName);
    return false;
  }
  if (fileName.isEmpty() || !QFile::exists(fileName)) {
    message = QStringLiteral("Файл %1 не существует").arg(fileName);
    return false;
  }
  const QFileInfo info(fileName);
  const auto tick =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
          .count();
  const QString backup = info.absolutePath() + QLatin1Char('/') + QString::number(tick) +
                         QLatin1Char('_') + info.fileName();
  if (!MoveWithCompanions(fileName, backup)) {
    message = QStringLiteral("Не удалось переименовать файл %1").arg(fileName);
    return false;
  }
  const QString target = fileName + QStringLiteral(".repair");
  RemoveWithCompanions(target);
  QStringList tables;
  const Rebuilt rebuilt =
      Rebuild(backup, target, Clock::now() + std::chrono::milliseconds(waitMs), script, &tables);
  if (rebuilt == Rebuilt::Failed || !Verify(target, tables) || !QFile::rename(target, fileName)) {
    RemoveWithCompanions(target);
    message = QStringLiteral("Не удалось восстановить базу данных %1").arg(backup);
    return false;
  }
  if (rebuilt == Rebuilt::Partial) {
    // Some rows could not be read: the damaged file stays, it is the only copy of them.
    message = QStringLiteral(
                  "База данных восстановлена не полностью, повреждённый файл "
                  "сохранён как %1")
                  .arg(backup);
    return true;
  }
  RemoveWithCompanions(backup);
  if (QFile::exists(backup)) message = QStringLiteral("Не удалось удалить файл %1").arg(backup);
  return true;
}

bool ScriptTables(const QString &scriptName, bool fromResource, QStringList *tables,
                  QString *errorText) {
  tables->clear();
  QStringList lines;
  if (!ReadSqlScript(scriptName, fromResource, &lines)) {
    if (errorText) *errorText = scriptName;
    return false;
  }
  // The script runs into a private in-memory database: SQLite itself says what it makes.
  TSqliteConnection scratch =
      OpenDatabaseConnection(QStringLiteral(":memory:"), true, nullptr, errorText);
  if (!scratch || RunSqlScript(scratch.get(), lines, errorText) != kScriptOk) return false;
  std::vector<SchemaEntry> schema;
  if (!ReadSchema(scratch.get(), &schema)) return false;
  *tables = TableNames(schema);
  return true;
}

TDatabaseCheck CheckDatabase(sqlite3 *connection, bool wholeFile) {
  if (wholeFile) {
    const Statement check = Prepare(connection, QStringLiteral("PRAGMA quick_check(1)"));
    if (!check) return TDatabaseCheck::Damaged;
    const int rc = sqlite3_step(check.get());
    if (rc != SQLITE_ROW ||
        qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(check.get(), 0)), "ok") != 0) {
      return TDatabaseCheck::Damaged;
    }
  }
  std::vector<SchemaEntry> schema;
  if (!ReadSchema(connection, &schema)) return TDatabaseCheck::Damaged;
  return TableNames(schema).isEmpty() ? TDatabaseCheck::Empty : TDatabaseCheck::Sound;
}
