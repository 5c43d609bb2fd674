/*
 * Keeps one SQLite connection to a local file and runs parameterised statements on it. Opening
 * creates a missing file, checks an existing one and, where allowed, rebuilds a damaged one before
 * other work touches it. Write statements go through a small cache of prepared statements, while
 * each query object owns its own statement and either streams rows forward or loads them all for
 * searching. Failures are recorded in the bridge and thrown as EDbError, which some methods turn
 * into false or a default value. Nested batches share one transaction, and a failure flag decides
 * at the outermost end whether it commits or rolls back.
 */
#include "core/base/UnitDbBridges.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/base/UnitStrUtils.h"

namespace {

// Workers run the same few statements thousands of times in a pass; more distinct
// statements than this between two uses of one are re-prepared.
constexpr std::size_t kStatementCacheSize = 32;

// Checked by hand: the start asks this before anything else needs a regular expression,
// and compiling one costs more than the whole open of a small store.
bool IsSqlIdentifier(const QString &name) {
  if (name.isEmpty()) return false;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    // Only ASCII letters and the underscore may come first, and digits may follow: "a1" passes,
    // "1a" does not.
    if (!letter && (i == 0 || c < u'0' || c > u'9')) return false;
  }
  return true;
}

// A journal or log beside a database holds writes that belong to it.
bool HasCompanions(const QString &fileName) {
  for (const char *suffix : {"-journal", "-wal"}) {
    // QFileInfo gives size 0 for a missing file, so absent and empty companions both count as
    // none.
    if (QFileInfo(fileName + QLatin1String(suffix)).size() > 0) return true;
  }
  return false;
}

// Picks the types that CompareVariants treats as numbers from the start. Text is not one of them
// even when it holds digits.
bool IsNumeric(const QVariant &value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

// Binds each value by its own type, reading it in place: catalog batches bind hundreds of
// thousands of values, and a conversion through QVariant's generic paths for each one
// costs a fifth of the insert.
template <typename T>
const T &Held(const QVariant &value) {
  // The cast is unchecked: T must be exactly the type that typeId() reported, so call this only
  // from inside a switch on that type.
  return *static_cast<const T *>(value.constData());
}

int BindValue(sqlite3_stmt *statement, int n, const QVariant &value) {
  // The null test comes first, since the typed reads below need a value that is really there. Mark
  // numbers n start at 1.
  if (value.isNull()) return sqlite3_bind_null(statement, n);
  switch (value.typeId()) {
    case QMetaType::Int:
      return sqlite3_bind_int(statement, n, Held<int>(value));
    case QMetaType::UInt:
      return sqlite3_bind_int64(statement, n, Held<uint>(value));
    case QMetaType::LongLong:
      return sqlite3_bind_int64(statement, n, Held<qlonglong>(value));
    case QMetaType::ULongLong:
      // SQLite integers are signed, so the bits are kept as they are: 18446744073709551615 is
      // stored as -1.
      return sqlite3_bind_int64(statement, n, static_cast<sqlite3_int64>(Held<qulonglong>(value)));
    case QMetaType::Bool:
      return sqlite3_bind_int(statement, n, Held<bool>(value) ? 1 : 0);
    case QMetaType::Double:
      return sqlite3_bind_double(statement, n, Held<double>(value));
    case QMetaType::Float:
      return sqlite3_bind_double(statement, n, Held<float>(value));
    case QMetaType::QByteArray: {
      const QByteArray &bytes = Held<QByteArray>(value);
      return sqlite3_bind_blob64(statement, n, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
    }
    case QMetaType::QString: {
      const QByteArray utf8 = Held<QString>(value).toUtf8();
      // SQLITE_TRANSIENT makes SQLite take its own copy. The UTF-8 buffer dies at the end of this
      // case, while the statement is stepped later and may stay in the cache.
      return sqlite3_bind_text64(statement, n, utf8.constData(), utf8.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    }
    default: {
      // Other types, dates for instance, are stored as whatever text QVariant makes of them.
      const QByteArray utf8 = value.toString().toUtf8();
      return sqlite3_bind_text64(statement, n, utf8.constData(), utf8.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    }
  }
}

// Every mark is bound each time (callers give exactly one value a mark), so a statement
// taken again from the cache needs no clearing of its old values.
int BindParams(sqlite3_stmt *statement, const TSqlParams &params) {
  // Value 0 goes to mark 1. A surplus value ends the loop with SQLITE_RANGE, but missing values go
  // unnoticed here, so the callers also compare the number of marks with the number of values.
  for (int i = 0; i < params.size(); ++i) {
    const int rc = BindValue(statement, i + 1, params[i]);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

QVariant ColumnValue(sqlite3_stmt *statement, int index) {
  // The storage class of this very row decides the type, not the column's declaration, so one
  // column can yield different types in different rows. Integers come back as qint64 whatever type
  // was bound, and NULL becomes an invalid variant.
  switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
      return QVariant(static_cast<qint64>(sqlite3_column_int64(statement, index)));
    case SQLITE_FLOAT:
      return QVariant(sqlite3_column_double(statement, index));
    case SQLITE_TEXT:
      return QVariant(
          QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, index)),
                            sqlite3_column_bytes(statement, index)));
    case SQLITE_BLOB:
      return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, index)),
                                 sqlite3_column_bytes(statement, index)));
    default:
      return QVariant();
  }
}

// Sets order to the comparison of a with b; false when they do not compare (a NULL).
bool CompareVariants(const QVariant &a, const QVariant &b, Qt::CaseSensitivity cs, int *order) {
  if (a.isNull() || b.isNull()) return false;
  bool aNumber = IsNumeric(a), bNumber = IsNumeric(b);
  double x = 0, y = 0;
  // One numeric side is enough to try both as numbers: 10 against the text "9" gives 1. Two texts
  // stay texts, so "10" against "9" gives a negative order. If either side does not convert, as
  // with 10 against "abc", both are compared as text.
  if (aNumber || bNumber) {
    bool okA = true, okB = true;
    x = a.toDouble(&okA);
    y = b.toDouble(&okB);
    aNumber = bNumber = okA && okB;
  }
  if (aNumber && bNumber) {
    *order = x < y ? -1 : (x > y ? 1 : 0);
  } else {
    *order = QString::compare(a.toString(), b.toString(), cs);
  }
  return true;
}

}  // namespace

// Turns a"b into "a""b", a form FindRow accepts as a value. In SQL on connections from
// OpenDatabaseConnection, double quotes mark an identifier and never a string literal, so values
// belong in parameters.
QString QuoteSqlString(const QString &text) {
  QString quoted = text;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString EscapeSqlLike(const QString &text, bool wrap) {
  QString result;
  result.reserve(text.size() + 4);
  if (wrap) result += QLatin1Char('%');
  for (const QChar c : text) {
    // The escape character is itself escaped, otherwise one in the text would change the meaning
    // of the character after it. The wrapping percent signs stay unescaped, so they match any text
    // before and after.
    if (c == u'%' || c == u'_' || c == kSqlLikeEscape) result += kSqlLikeEscape;
    result += c;
  }
  if (wrap) result += QLatin1Char('%');
  return result;
}

// ---------------------------------------------------------------------------------------
// TADOSimpleBridge

struct TADOSimpleBridge::CachedStatement {
  QString Sql;
  sqlite3_stmt *Statement = nullptr;
  // The cache entry owns its statement, so dropping an entry from the cache is what finalizes it.
  ~CachedStatement() { sqlite3_finalize(Statement); }
};

TADOSimpleBridge::TADOSimpleBridge(const QString &fileName) : fileName_(fileName) {}

TADOSimpleBridge::~TADOSimpleBridge() {
  Close();
}

void TADOSimpleBridge::Close() {
  // The cached statements go before the connection: sqlite3_close_v2 keeps a connection alive,
  // with its file, until the last of its statements is finalized. A query object still open on
  // this bridge has the same effect.
  cache_.clear();
  connection_.reset();  // rolls back a batch still open
  opened_ = false;
  batchDepth_ = 0;
  batchFailed_ = false;
}

void TADOSimpleBridge::SetFileName(const QString &fileName) {
  // The same name is a no-op, so an open connection and a running batch survive it. A different
  // name closes both, and the next Open works on the new file.
  if (fileName == fileName_) return;
  Close();
  fileName_ = fileName;
}

bool TADOSimpleBridge::Open() {
  // These two describe the latest call only, so a second Open on an open bridge clears them before
  // returning true.
  createdNow_ = false;
  repairMessage_.clear();
  if (opened_) return true;
  // A file cut to nothing is no database at all, and no data is lost by making it anew;
  // that it was is still worth a line in the log.
  const QFileInfo file(fileName_);
  // A zero-byte file with a non-empty journal or log beside it is left for SQLite, since its data
  // may be there. The message is set only if the removal worked, after which the existence test
  // below makes the file anew.
  if (file.isFile() && file.size() == 0 && !HasCompanions(fileName_) && QFile::remove(fileName_)) {
    repairMessage_ = QStringLiteral("Файл базы данных \"%1\" был пустым (0 байт) и создан заново")
                         .arg(fileName_);
  }
  if (!QFile::exists(fileName_) && !Create()) return false;
  if (!Connect()) {
    // Failures that IsCorrupt does not recognise end here with the text Connect left in
    // lastError_, and the file is not touched.
    if (!IsCorrupt() || !repairOnOpen_) return false;
    if (!Recover()) return false;
  } else {
    switch (CheckDatabase(connection_.get(), wholeFileCheck_)) {
      case TDatabaseCheck::Sound:
        break;
      case TDatabaseCheck::Damaged:
        // The connection must be gone before the repair, which renames the file; some systems
        // refuse to rename an open one.
        connection_.reset();
        if (!repairOnOpen_) {
          // CheckDatabase gives a verdict without an error code, so one is supplied here;
          // GetLastNativeError then reports kDamagedDatabaseError.
          RecordFailure(SQLITE_CORRUPT, QStringLiteral("database disk image is malformed"));
          lastError_ = QStringLiteral("База данных \"%1\" повреждена").arg(fileName_);
          return false;
        }
        if (!Recover()) return false;
        break;
      case TDatabaseCheck::Empty:
        // A file without tables is sound when its script makes none; otherwise nothing of
        // the schema was ever written and the creation did not finish. The script is read
        // only here, so a sound file costs no more at open than its quick check.
        if (!ScriptMakesTables()) break;
        // Closed first so that the file can be removed. Create refuses a name that is still taken,
        // so a removal that did not work makes Open fail there.
        connection_.reset();
        QFile::remove(fileName_);
        if (!Create() || !Connect()) return false;
        break;
    }
  }
  // Clears what a first failed Connect recorded when the recovery then succeeded.
  lastErrorCode_ = -1;
  lastErrorMessage_.clear();
  opened_ = true;
  return true;
}

// False whenever there is doubt: no script, a missing script file, or one that does not run. Open
// then keeps the file without tables instead of deleting it.
bool TADOSimpleBridge::ScriptMakesTables() {
  const bool fromResource = !scriptResource_.isEmpty();
  const QString script = fromResource ? scriptResource_ : scriptFile_;
  if (script.isEmpty() || (!fromResource && !QFile::exists(script))) return false;
  QStringList tables;
  return ScriptTables(script, fromResource, &tables) && !tables.isEmpty();
}

bool TADOSimpleBridge::Create() {
  const QString folder = QFileInfo(fileName_).absolutePath();
  if (!QDir().mkpath(folder)) {
    lastError_ = QStringLiteral("Не удалось создать директорию \"%1\"").arg(folder);
    return false;
  }
  // A resource script wins over a script file. With neither name set, CreateJetDatabase makes a
  // database without tables.
  const bool fromResource = !scriptResource_.isEmpty();
  if (!fromResource && !scriptFile_.isEmpty() && !QFile::exists(scriptFile_)) {
    lastError_ = QStringLiteral("Не удалось найти файл \"%1\"").arg(scriptFile_);
    return false;
  }
  QString detail;
  if (CreateJetDatabase(fileName_, fromResource ? scriptResource_ : scriptFile_, fromResource,
                        &detail) != kScriptOk) {
    lastError_ = detail.isEmpty()
                     ? QStringLiteral("Не удалось создать базу данных \"%1\"").arg(fileName_)
                     : QStringLiteral("Не удалось создать базу данных \"%1\". Ошибка \"%2\"")
                           .arg(fileName_, detail);
    return false;
  }
  createdNow_ = true;
  return true;
}

bool TADOSimpleBridge::Connect() {
  int code = SQLITE_OK;
  QString text;
  // The create flag is off, so a file that vanished after the checks gives an error and not a new
  // empty database. With oneThread_ set SQLite drops its own locking, and the connection and its
  // statements must never be used by two threads at once.
  connection_ =
      OpenDatabaseConnection(fileName_, false, &code, &text, oneThread_ ? SQLITE_OPEN_NOMUTEX : 0);
  // Opening reads nothing; reading the schema finds a file that is no database, or whose
  // header promises more pages than the file holds (a torn write).
  if (connection_ && sqlite3_exec(connection_.get(), "SELECT count(*) FROM sqlite_schema", nullptr,
                                  nullptr, nullptr) != SQLITE_OK) {
    // Code and text live in the connection, so they are copied before it is closed.
    code = sqlite3_extended_errcode(connection_.get());
    text = QString::fromUtf8(sqlite3_errmsg(connection_.get()));
    connection_.reset();
  }
  if (connection_) return true;
  RecordFailure(code, text);
  lastError_ = QStringLiteral("Не удалось подключиться к базе данных \"%1\". Ошибка \"%2\"")
                   .arg(fileName_, text);
  return false;
}

bool TADOSimpleBridge::Recover() {
  // A damaged file is rebuilt before anything reads or writes it; what could not be saved
  // stays in the backup the repair keeps, and the message tells the user where.
  QString message;
  const bool fromResource = !scriptResource_.isEmpty();
  const bool repaired =
      RepairJetDatabase(fileName_, kRepairWaitMs, message,
                        fromResource ? scriptResource_ : scriptFile_, fromResource);
  // An empty message means a full repair. Otherwise the text is kept even when the bridge opens in
  // the end, since it names the backup where lost rows may still be.
  repairMessage_ =
      message.isEmpty() ? QStringLiteral("База данных %1 восстановлена").arg(fileName_) : message;
  // A failed repair has two cases. If the file still stands under its name, it was never moved
  // aside and must not be replaced, so opening fails. If it is gone, its data lies in the backup
  // and a new database is created in its place.
  if (!repaired && (QFile::exists(fileName_) || !Create())) {
    lastError_ = repairMessage_;
    return false;
  }
  return Connect();
}

void TADOSimpleBridge::RecordFailure(int code, const QString &message) {
  // Code and text are stored first, because the BEGIN below replaces the connection's own error
  // state.
  lastErrorCode_ = code;
  lastErrorMessage_ = message;
  // Some failures (a full disk, an I/O error) end the transaction; the batch must not go
  // on statement by statement. A new transaction takes the rest, to be rolled back.
  if (batchDepth_ > 0 && connection_ && sqlite3_get_autocommit(connection_.get())) {
    batchFailed_ = true;
    sqlite3_exec(connection_.get(), "BEGIN", nullptr, nullptr, nullptr);
  }
}

void TADOSimpleBridge::Fail(int code, const QString &message) {
  RecordFailure(code, message);
  // Never returns; the callers go on after their checks without a return of their own.
  throw EDbError(message);
}

// The cache keeps ownership of the returned statement, which lasts until Close or until enough
// other statements push it out. Entries match by exact text, so a difference in blanks or letter
// case makes a second entry.
sqlite3_stmt *TADOSimpleBridge::PrepareCached(const QString &sql, const TSqlParams &params) {
  if (!connection_) Fail(SQLITE_MISUSE, QStringLiteral("База данных не открыта"));
  sqlite3 *db = connection_.get();
  auto hit = std::find_if(cache_.begin(), cache_.end(),
                          [&](const auto &entry) { return entry->Sql == sql; });
  if (hit != cache_.end()) {
    // With entries A, B, C and a hit on C the order becomes C, A, B, so the back always holds the
    // one unused for longest.
    std::rotate(cache_.begin(), hit, hit + 1);  // most recent first
    // SQLite refuses to bind to a statement that has been stepped and not reset.
    sqlite3_reset(cache_.front()->Statement);
  } else {
    sqlite3_stmt *raw = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(db, utf8.constData(), utf8.size(), SQLITE_PREPARE_PERSISTENT, &raw,
                           nullptr) != SQLITE_OK) {
      sqlite3_finalize(raw);
      Fail(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
    }
    // Text with nothing but blanks or a comment prepares without an error but gives no statement.
    if (!raw) Fail(SQLITE_MISUSE, QStringLiteral("Пустой запрос"));
    if (cache_.size() >= kStatementCacheSize) cache_.pop_back();
    auto entry = std::make_unique<CachedStatement>();
    entry->Sql = sql;
    entry->Statement = raw;
    cache_.insert(cache_.begin(), std::move(entry));
  }
  sqlite3_stmt *statement = cache_.front()->Statement;
  const int rc = BindParams(statement, params);
  if (rc != SQLITE_OK) Fail(rc, QString::fromUtf8(sqlite3_errmsg(db)));
  // Catches too few values, which BindParams cannot see. In a cached statement the remaining marks
  // would silently keep the values of the previous run.
  if (sqlite3_bind_parameter_count(statement) != params.size()) {
    Fail(SQLITE_RANGE, QStringLiteral("Число параметров не совпадает с запросом"));
  }
  return statement;
}

int TADOSimpleBridge::ExecuteCount(const QString &sql, const TSqlParams &params) {
  sqlite3_stmt *statement = PrepareCached(sql, params);
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  sqlite3_reset(statement);  // releases its locks at once
  if (rc != SQLITE_DONE) {
    // Resetting after a failed step reports the same error again, so code and text still belong to
    // that step.
    Fail(sqlite3_extended_errcode(connection_.get()),
         QString::fromUtf8(sqlite3_errmsg(connection_.get())));
  }
  // SQLite counts the rows of the latest INSERT, UPDATE or DELETE; after another kind of
  // statement, CREATE TABLE for example, the number is left from an earlier one.
  return sqlite3_changes(connection_.get());
}

bool TADOSimpleBridge::Execute(const QString &sql, const QString &context,
                               const TSqlParams &params) {
  try {
    ExecuteCount(sql, params);
    return true;
  } catch (const EDbError &e) {
    // The context leads the message so that a log line tells which operation failed. Success
    // leaves an older text in place.
    lastError_ = context + QStringLiteral(" Error ") + e.Message();
    return false;
  }
}

int TADOSimpleBridge::SelectInteger(const QString &sql, int defaultValue,
                                    const TSqlParams &params) {
  try {
    TBridgeSelect select(*this);
    select.Open(sql, params);
    // The default stands for no row, and below for a failed query. A row whose first field is NULL
    // gives 0, not the default.
    return select.Eof() ? defaultValue : select.FieldAsInteger(0);
  } catch (const EDbError &) {
    return defaultValue;
  }
}

bool TADOSimpleBridge::TableExists(const QString &table, const QString &fields) {
  QStringList names;
  for (const QString &field : fields.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    names << field.trimmed();
  }
  // Names become part of the SQL text, where parameters cannot stand, so anything but plain
  // identifiers is refused. A blank between two commas also gives false, as it trims to an empty
  // name.
  if (!IsSqlIdentifier(table) || !std::all_of(names.begin(), names.end(), IsSqlIdentifier)) {
    return false;
  }
  const QString list = names.isEmpty() ? QStringLiteral("*") : names.join(QStringLiteral(", "));
  // Preparing checks the names against the schema the open has read; stepping would add
  // a read transaction and a page of the table to every probe of a migration.
  try {
    TBridgeSelect select(*this);
    // For the fields "a, b" of t this prepares SELECT a, b FROM t LIMIT 1, which fails if any name
    // is unknown. A negative answer also leaves its error recorded in the bridge.
    select.Prepare(QStringLiteral("SELECT %1 FROM %2 LIMIT 1").arg(list, table), {});
    return true;
  } catch (const EDbError &) {
    return false;
  }
}

bool TADOSimpleBridge::FieldExists(const QString &table, const QString &field) {
  // Unlike TableExists, a bad or missing table name throws here, so false always means that the
  // table is there without the column. The field name is only compared and needs no such check.
  if (!IsSqlIdentifier(table)) throw EDbError(QStringLiteral("Недопустимое имя таблицы"));
  TBridgeSelect select(*this);
  select.Prepare(QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(table), {});
  const QString wanted = field.toUpper();
  return std::any_of(select.names_.begin(), select.names_.end(),
                     [&](const QString &name) { return name.toUpper() == wanted; });
}

bool TADOSimpleBridge::BeginBatch() {
  if (!connection_) return false;
  // Only the outermost call starts a transaction; inner ones just raise the depth. Each true needs
  // one EndBatch, while a false has counted nothing and must not be ended.
  if (batchDepth_ == 0) {
    if (sqlite3_exec(connection_.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
      RecordFailure(sqlite3_extended_errcode(connection_.get()),
                    QString::fromUtf8(sqlite3_errmsg(connection_.get())));
      return false;
    }
    batchFailed_ = false;
  }
  ++batchDepth_;
  return true;
}

void TADOSimpleBridge::RollbackBatch() {
  // Only marks the batch. Statements that follow still run, and the outermost EndBatch undoes them
  // with the rest.
  if (batchDepth_ > 0) batchFailed_ = true;
}

bool TADOSimpleBridge::EndBatch() {
  if (batchDepth_ == 0 || !connection_) return false;
  // An inner end commits nothing; true only means that no failure has been marked so far.
  if (--batchDepth_ > 0) return !batchFailed_;
  sqlite3 *db = connection_.get();
  if (!batchFailed_ && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
    return true;
  }
  // The depth is already 0 here, so RecordFailure stores the error without starting a new
  // transaction.
  if (!batchFailed_)
    RecordFailure(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
  batchFailed_ = false;
  // A failed COMMIT, on a lock for instance, can leave the transaction open, and the next BEGIN
  // would then fail. If SQLite has already ended it there is nothing to roll back.
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

int TADOSimpleBridge::GetLastNativeError() const {
  if (lastErrorCode_ < 0) return -1;
  // Extended codes carry the primary code in the low byte: 267 & 0xFF is 11, SQLITE_CORRUPT, so
  // every variety of damage gives the same answer.
  const int primary = lastErrorCode_ & 0xFF;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) return kDamagedDatabaseError;
  return lastErrorCode_;
}

QString TADOSimpleBridge::GetErrorsText() const {
  if (lastErrorCode_ < 0) return QString();
  return QStringLiteral(
             " ErrNumber=%1, Source=%2, Description=%3, HelpFile=%4, HelpContext=%5, "
             "SQLState=%6, NativeError=%7")
      .arg(QString::number(lastErrorCode_), QStringLiteral("SQLite"), lastErrorMessage_, QString(),
           QStringLiteral("0"), QString::number(lastErrorCode_ & 0xFF),
           QString::number(GetLastNativeError()));
}

bool TADOSimpleBridge::Repair() {
  // The file cannot be moved aside while this bridge holds it. The bridge stays closed afterwards,
  // even on success, and needs Open. lastError_ can hold a text along with a true result, naming
  // the backup of a partial repair.
  Close();
  const bool fromResource = !scriptResource_.isEmpty();
  return RepairJetDatabase(fileName_, kRepairWaitMs, lastError_,
                           fromResource ? scriptResource_ : scriptFile_, fromResource);
}

TBridgeBatch::TBridgeBatch(TADOSimpleBridge &bridge)
    : bridge_(bridge), exceptions_(std::uncaught_exceptions()), began_(bridge.BeginBatch()) {}

TBridgeBatch::~TBridgeBatch() {
  if (!began_) return;
  if (std::uncaught_exceptions() > exceptions_) bridge_.RollbackBatch();
  // The result is dropped here, so a failed commit shows only in the error the bridge records.
  bridge_.EndBatch();
}

// ---------------------------------------------------------------------------------------
// TBridgeSelect

TBridgeSelect::TBridgeSelect(TADOSimpleBridge &bridge) : bridge_(bridge) {}

TBridgeSelect::~TBridgeSelect() {
  Close();
}

void TBridgeSelect::Close() {
  // All state is reset so that one object can run several queries in turn, but recordsAffected_
  // keeps its last value.
  statement_.reset();
  hasRow_ = false;
  scrollable_ = false;
  names_.clear();
  rows_.clear();
  current_ = 0;
}

void TBridgeSelect::Prepare(const QString &sql, const TSqlParams &params) {
  Close();
  sqlite3 *db = bridge_.Connection();
  if (!db) bridge_.Fail(SQLITE_MISUSE, QStringLiteral("База данных не открыта"));
  sqlite3_stmt *raw = nullptr;
  const QByteArray utf8 = sql.toUtf8();
  const int rc = sqlite3_prepare_v2(db, utf8.constData(), utf8.size(), &raw, nullptr);
  // Ownership is taken before any check, so each way out by exception finalizes the statement.
  statement_.reset(raw);
  if (rc != SQLITE_OK) Fail();
  if (!raw) bridge_.Fail(SQLITE_MISUSE, QStringLiteral("Пустой запрос"));
  if (BindParams(raw, params) != SQLITE_OK || sqlite3_bind_parameter_count(raw) != params.size()) {
    statement_.reset();
    bridge_.Fail(SQLITE_RANGE, QStringLiteral("Число параметров не совпадает с запросом"));
  }
  // A statement that returns no columns leaves names_ empty, which is how Open and OpenScrollable
  // tell a write from a query.
  for (int i = 0; i < sqlite3_column_count(raw); ++i) {
    names_ << QString::fromUtf8(sqlite3_column_name(raw, i));
  }
}

void TBridgeSelect::Fail() {
  sqlite3 *db = bridge_.Connection();
  // Copied before Close, since finalizing the statement may change the connection's error state.
  const int code = sqlite3_extended_errcode(db);
  const QString message = QString::fromUtf8(sqlite3_errmsg(db));
  Close();
  bridge_.Fail(code, message);
}

void TBridgeSelect::Step() {
  const int rc = sqlite3_step(statement_.get());
  // Must not be called again once the rows have ended: SQLite would run the statement from the
  // start. Open and Next therefore drop it at that point.
  hasRow_ = rc == SQLITE_ROW;
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail();
}

void TBridgeSelect::Open(const QString &sql, const TSqlParams &params) {
  Prepare(sql, params);
  // Already stands on the first row afterwards, so a loop tests Eof, reads the fields and then
  // calls Next.
  Step();
  recordsAffected_ = names_.isEmpty() ? sqlite3_changes(bridge_.Connection()) : 0;
  if (!hasRow_) statement_.reset();  // releases the read lock as soon as the rows end
}

void TBridgeSelect::OpenScrollable(const QString &sql, const TSqlParams &params) {
  Prepare(sql, params);
  // Tested before the first step, so a write statement passed here is refused without being
  // executed.
  if (names_.isEmpty()) {
    Close();
    throw EDbError(QStringLiteral("Execute no records"));
  }
  const int columns = names_.size();
  for (Step(); hasRow_; Step()) {
    std::vector<QVariant> row;
    row.reserve(columns);
    for (int i = 0; i < columns; ++i) row.push_back(ColumnValue(statement_.get(), i));
    rows_.push_back(std::move(row));
  }
  // All rows are in memory by now, so the read lock is released and later writes do not alter this
  // set.
  statement_.reset();
  scrollable_ = true;
}

bool TBridgeSelect::Eof() const {
  // One position past the last row counts as the end; a search without a match also leaves the set
  // there.
  if (scrollable_) return current_ >= static_cast<int>(rows_.size());
  return !hasRow_;
}

void TBridgeSelect::Next() {
  if (Eof()) throw EDbError(QStringLiteral("Either BOF or EOF is True"));
  if (scrollable_) {
    ++current_;
    return;
  }
  Step();
  if (!hasRow_) statement_.reset();
}

QVariant TBridgeSelect::Value(int index) const {
  if (index < 0 || index >= names_.size() || Eof()) return QVariant();
  if (scrollable_) return rows_[current_][index];
  return ColumnValue(statement_.get(), index);
}

int TBridgeSelect::LiveColumnType(int index) const {
  // 0 is none of SQLite's type codes, so the field readers fall through their switches to Value,
  // which handles loaded rows, bad indexes and the end of the set.
  if (scrollable_ || index < 0 || index >= names_.size() || Eof()) return 0;
  return sqlite3_column_type(statement_.get(), index);
}

// Numbers and texts of a forward-only set are read straight from the statement: a load
// of many rows reads every field, and each one through a variant doubles its cost.
std::int32_t TBridgeSelect::FieldAsInteger(int index) const {
  switch (LiveColumnType(index)) {
    case SQLITE_INTEGER:
      return static_cast<std::int32_t>(sqlite3_column_int64(statement_.get(), index));
    case SQLITE_NULL:
      return 0;
    default:
      break;
  }
  const QVariant value = Value(index);
  bool ok = false;
  if (value.typeId() == QMetaType::Double) {
    // Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    // The range test precedes the cast, which is undefined for a number that does not fit.
    const double rounded = std::nearbyint(value.toDouble());
    ok = rounded >= INT32_MIN && rounded <= INT32_MAX;
    return ok ? static_cast<std::int32_t>(rounded) : 0;
  }
  const qint64 number = value.toLongLong(&ok);
  return ok ? static_cast<std::int32_t>(number) : 0;
}

double TBridgeSelect::FieldAsFloat(int index) const {
  switch (LiveColumnType(index)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement_.get(), index);
    case SQLITE_NULL:
      return 0.0;
    default:
      break;
  }
  bool ok = false;
  // Text must be a number as a whole: "1.5abc" gives 0, where SQLite's own conversion would take
  // the leading 1.5.
  const double number = Value(index).toDouble(&ok);
  return ok ? number : 0.0;
}

QString TBridgeSelect::FieldAsString(int index) const {
  switch (LiveColumnType(index)) {
    case SQLITE_TEXT:
      return QString::fromUtf8(
          reinterpret_cast<const char *>(sqlite3_column_text(statement_.get(), index)),
          sqlite3_column_bytes(statement_.get(), index));
    case SQLITE_NULL:
      return QString();
    default:
      break;
  }
  const QVariant value = Value(index);
  // Byte fields hold the system's single-byte text.
  if (value.typeId() == QMetaType::QByteArray) return AnsiToWide1251(value.toByteArray());
  return value.toString();
}

int TBridgeSelect::FieldIndex(const QString &name) const {
  // Only loaded sets can look up names, and letter case counts here, unlike in FieldExists.
  return scrollable_ ? static_cast<int>(names_.indexOf(name)) : -1;
}

int TBridgeSelect::RecNo() const {
  if (!scrollable_ || Eof()) return -1;
  // Record numbers start at 1, while the searches return row indexes from 0: a match at index 0 is
  // record 1.
  return current_ + 1;
}

void TBridgeSelect::SetRecNo(int position) {
  if (!scrollable_ && !statement_) throw EDbError(QStringLiteral("Dataset closed"));
  if (!scrollable_) throw EDbError(QStringLiteral("Dataset is not scrollable"));
  if (position < 1 || position > static_cast<int>(rows_.size())) {
    throw EDbError(QStringLiteral("Record position out of range"));
  }
  current_ = position - 1;
}

int TBridgeSelect::RecordCount() const {
  if (scrollable_) return static_cast<int>(rows_.size());
  // -1 means rows are still coming and their number is unknown. A forward-only set that is empty
  // or read to its end gives 0, because its statement has been dropped.
  return statement_ ? -1 : 0;
}

int TBridgeSelect::FindMatching(const std::function<bool(const std::vector<QVariant> &)> &match,
                                bool forward, int defaultValue) {
  if (!scrollable_) throw EDbError(QStringLiteral("Dataset is not scrollable"));
  const int count = static_cast<int>(rows_.size());
  for (int n = 0; n < count; ++n) {
    // The scan covers the whole set and ignores the current row. Backward over 3 rows it visits 2,
    // 1, 0.
    const int i = forward ? n : count - 1 - n;
    if (match(rows_[i])) {
      current_ = i;
      return i;
    }
  }
  // Without a match the set stands at its end, so Eof becomes true and the previous position is
  // lost.
  current_ = count;
  return defaultValue;
}

int TBridgeSelect::FindRow(const QString &criteria, bool forward, int defaultValue) {
  static const QRegularExpression pattern(QStringLiteral(
      R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*(<>|<=|>=|=|<|>)\s*('(?:[^']|'')*'|"(?:[^"]|"")*"|[-+]?[0-9.]+)\s*$)"));
  const QRegularExpressionMatch parsed = pattern.match(criteria);
  const int field = FieldIndex(parsed.captured(1));
  if (!parsed.hasMatch() || field < 0) {
    throw EDbError(QStringLiteral("Неверное условие поиска: %1").arg(criteria));
  }
  const QString op = parsed.captured(2);
  QString text = parsed.captured(3);
  QVariant wanted;
  if (text.startsWith(u'\'') || text.startsWith(u'"')) {
    const QChar quote = text[0];
    // Strips the outer quotes and undoes the doubled ones: 'it''s' becomes it's. A quoted value
    // stays text, while an unquoted one is a number, which makes CompareVariants try numbers
    // first.
    wanted = text.mid(1, text.size() - 2).replace(QString(2, quote), QString(quote));
  } else {
    wanted = text.toDouble();
  }
  return FindMatching(
      [&](const std::vector<QVariant> &row) {
        int order = 0;
        // A NULL field matches no operator, not even "<>", as in SQL.
        if (!CompareVariants(row[field], wanted, Qt::CaseInsensitive, &order)) return false;
        if (op == u"=") return order == 0;
        if (op == u"<>") return order != 0;
        if (op == u"<") return order < 0;
        if (op == u">") return order > 0;
        if (op == u"<=") return order <= 0;
        // The pattern lets no other operator through, so only ">=" is left.
        return order >= 0;
      },
      forward, defaultValue);
}

int TBridgeSelect::FindRowByPair(const QString &keyField, std::int64_t keyValue,
                                 const QString &checkField, const QVariant &checkValue,
                                 bool forward, int defaultValue) {
  const int check = FieldIndex(checkField);
  // A missing check field returns the default and leaves the current row where it was, while a
  // missing key field throws.
  if (check < 0) return defaultValue;
  const int key = FieldIndex(keyField);
  if (key < 0) throw EDbError(QStringLiteral("Неверное условие поиска: %1").arg(keyField));
  const QVariant wantedKey(static_cast<qint64>(keyValue));
  return FindMatching(
      [&](const std::vector<QVariant> &row) {
        int order = 1;
        // Both fields must be equal, with letter case counting, and a NULL in either one rules the
        // row out.
        return CompareVariants(row[key], wantedKey, Qt::CaseSensitive, &order) && order == 0 &&
               CompareVariants(row[check], checkValue, Qt::CaseSensitive, &order) && order == 0;
      },
      forward, defaultValue);
}

bool UseWriteAheadLog(TADOSimpleBridge &bridge) {
  const QString context = QStringLiteral("UseWriteAheadLog");
  // SQLite answers with the mode in effect and may keep the old one without an error, so the mode
  // is asked for again. It cannot switch to WAL inside a transaction, so call this outside a
  // batch. The file remembers WAL, but synchronous belongs to the connection and has to be set
  // after each Open.
  return bridge.Execute(QStringLiteral("PRAGMA journal_mode=WAL"), context) &&
         bridge.SelectInteger(QStringLiteral("SELECT journal_mode='wal' FROM pragma_journal_mode"),
                              0) == 1 &&
         bridge.Execute(QStringLiteral("PRAGMA synchronous=NORMAL"), context);
}
