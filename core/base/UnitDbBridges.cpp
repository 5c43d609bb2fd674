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

bool IsSqlIdentifier(const QString &name) {
  static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return identifier.match(name).hasMatch();
}

// A journal or log beside a database holds writes that belong to it.
bool HasCompanions(const QString &fileName) {
  for (const char *suffix : {"-journal", "-wal"}) {
    if (QFileInfo(fileName + QLatin1String(suffix)).size() > 0) return true;
  }
  return false;
}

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
  return *static_cast<const T *>(value.constData());
}

int BindValue(sqlite3_stmt *statement, int n, const QVariant &value) {
  if (value.isNull()) return sqlite3_bind_null(statement, n);
  switch (value.typeId()) {
    case QMetaType::Int:
      return sqlite3_bind_int(statement, n, Held<int>(value));
    case QMetaType::UInt:
      return sqlite3_bind_int64(statement, n, Held<uint>(value));
    case QMetaType::LongLong:
      return sqlite3_bind_int64(statement, n, Held<qlonglong>(value));
    case QMetaType::ULongLong:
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
      return sqlite3_bind_text64(statement, n, utf8.constData(), utf8.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    }
    default: {
      const QByteArray utf8 = value.toString().toUtf8();
      return sqlite3_bind_text64(statement, n, utf8.constData(), utf8.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    }
  }
}

// Every mark is bound each time (callers give exactly one value a mark), so a statement
// taken again from the cache needs no clearing of its old values.
int BindParams(sqlite3_stmt *statement, const TSqlParams &params) {
  for (int i = 0; i < params.size(); ++i) {
    const int rc = BindValue(statement, i + 1, params[i]);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

QVariant ColumnValue(sqlite3_stmt *statement, int index) {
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
  ~CachedStatement() { sqlite3_finalize(Statement); }
};

TADOSimpleBridge::TADOSimpleBridge(const QString &fileName) : FileName_(fileName) {}

TADOSimpleBridge::~TADOSimpleBridge() {
  Close();
}

void TADOSimpleBridge::Close() {
  Cache_.clear();
  Connection_.reset();  // rolls back a batch still open
  Opened_ = false;
  BatchDepth_ = 0;
  BatchFailed_ = false;
}

void TADOSimpleBridge::SetFileName(const QString &fileName) {
  if (fileName == FileName_) return;
  Close();
  FileName_ = fileName;
}

bool TADOSimpleBridge::Open() {
  CreatedNow_ = false;
  RepairMessage_.clear();
  if (Opened_) return true;
  const bool fromResource = !ScriptResource_.isEmpty();
  const QString script = fromResource ? ScriptResource_ : ScriptFile_;
  QStringList tables;
  if (!script.isEmpty() && (fromResource || QFile::exists(script))) {
    QString detail;
    if (!ScriptTables(script, fromResource, &tables, &detail)) {
      LastError_ = QStringLiteral("Не удалось создать базу данных \"%1\". Ошибка \"%2\"")
                       .arg(FileName_, detail);
      return false;
    }
  }
  // A file cut to nothing is no database at all, and no data is lost by making it anew.
  if (QFileInfo(FileName_).size() == 0 && !HasCompanions(FileName_)) QFile::remove(FileName_);
  if (!QFile::exists(FileName_) && !Create()) return false;
  if (!Connect()) {
    if (!IsCorrupt()) return false;
    if (!Recover()) return false;
  } else {
    switch (CheckDatabase(Connection_.get(), tables)) {
      case TDatabaseCheck::Sound:
        break;
      case TDatabaseCheck::Damaged:
        Connection_.reset();
        if (!Recover()) return false;
        break;
      case TDatabaseCheck::Empty:
        // Nothing of the schema was ever written: the creation did not finish.
        Connection_.reset();
        QFile::remove(FileName_);
        if (!Create() || !Connect()) return false;
        break;
    }
  }
  LastErrorCode_ = -1;
  LastErrorMessage_.clear();
  Opened_ = true;
  return true;
}

bool TADOSimpleBridge::Create() {
  const QString folder = QFileInfo(FileName_).absolutePath();
  if (!QDir().mkpath(folder)) {
    LastError_ = QStringLiteral("Не удалось создать директорию \"%1\"").arg(folder);
    return false;
  }
  const bool fromResource = !ScriptResource_.isEmpty();
  if (!fromResource && !ScriptFile_.isEmpty() && !QFile::exists(ScriptFile_)) {
    LastError_ = QStringLiteral("Не удалось найти файл \"%1\"").arg(ScriptFile_);
    return false;
  }
  QString detail;
  if (CreateJetDatabase(FileName_, fromResource ? ScriptResource_ : ScriptFile_, fromResource,
                        &detail) != kScriptOk) {
    LastError_ = detail.isEmpty()
                     ? QStringLiteral("Не удалось создать базу данных \"%1\"").arg(FileName_)
                     : QStringLiteral("Не удалось создать базу данных \"%1\". Ошибка \"%2\"")
                           .arg(FileName_, detail);
    return false;
  }
  CreatedNow_ = true;
  return true;
}

bool TADOSimpleBridge::Connect() {
  int code = SQLITE_OK;
  QString text;
  Connection_ = OpenDatabaseConnection(FileName_, false, &code, &text);
  // Opening reads nothing; reading the schema finds a file that is no database, or whose
  // header promises more pages than the file holds (a torn write).
  if (Connection_ && sqlite3_exec(Connection_.get(), "SELECT count(*) FROM sqlite_schema", nullptr,
                                  nullptr, nullptr) != SQLITE_OK) {
    code = sqlite3_extended_errcode(Connection_.get());
    text = QString::fromUtf8(sqlite3_errmsg(Connection_.get()));
    Connection_.reset();
  }
  if (Connection_) return true;
  RecordFailure(code, text);
  LastError_ = QStringLiteral("Не удалось подключиться к базе данных \"%1\". Ошибка \"%2\"")
                   .arg(FileName_, text);
  return false;
}

bool TADOSimpleBridge::Recover() {
  // A damaged file is rebuilt before anything reads or writes it; what could not be saved
  // stays in the backup the repair keeps, and the message tells the user where.
  QString message;
  const bool fromResource = !ScriptResource_.isEmpty();
  const bool repaired =
      RepairJetDatabase(FileName_, kRepairWaitMs, message,
                        fromResource ? ScriptResource_ : ScriptFile_, fromResource);
  RepairMessage_ =
      message.isEmpty() ? QStringLiteral("База данных %1 восстановлена").arg(FileName_) : message;
  if (!repaired && (QFile::exists(FileName_) || !Create())) {
    LastError_ = RepairMessage_;
    return false;
  }
  return Connect();
}

void TADOSimpleBridge::RecordFailure(int code, const QString &message) {
  LastErrorCode_ = code;
  LastErrorMessage_ = message;
  // Some failures (a full disk, an I/O error) end the transaction; the batch must not go
  // on statement by statement. A new transaction takes the rest, to be rolled back.
  if (BatchDepth_ > 0 && Connection_ && sqlite3_get_autocommit(Connection_.get())) {
    BatchFailed_ = true;
    sqlite3_exec(Connection_.get(), "BEGIN", nullptr, nullptr, nullptr);
  }
}

void TADOSimpleBridge::Fail(int code, const QString &message) {
  RecordFailure(code, message);
  throw EDbError(message);
}

sqlite3_stmt *TADOSimpleBridge::PrepareCached(const QString &sql, const TSqlParams &params) {
  if (!Connection_) Fail(SQLITE_MISUSE, QStringLiteral("База данных не открыта"));
  sqlite3 *db = Connection_.get();
  auto hit = std::find_if(Cache_.begin(), Cache_.end(),
                          [&](const auto &entry) { return entry->Sql == sql; });
  if (hit != Cache_.end()) {
    std::rotate(Cache_.begin(), hit, hit + 1);  // most recent first
    sqlite3_reset(Cache_.front()->Statement);
  } else {
    sqlite3_stmt *raw = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(db, utf8.constData(), utf8.size(), SQLITE_PREPARE_PERSISTENT, &raw,
                           nullptr) != SQLITE_OK) {
      sqlite3_finalize(raw);
      Fail(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
    }
    if (!raw) Fail(SQLITE_MISUSE, QStringLiteral("Пустой запрос"));
    if (Cache_.size() >= kStatementCacheSize) Cache_.pop_back();
    auto entry = std::make_unique<CachedStatement>();
    entry->Sql = sql;
    entry->Statement = raw;
    Cache_.insert(Cache_.begin(), std::move(entry));
  }
  sqlite3_stmt *statement = Cache_.front()->Statement;
  const int rc = BindParams(statement, params);
  if (rc != SQLITE_OK) Fail(rc, QString::fromUtf8(sqlite3_errmsg(db)));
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
    Fail(sqlite3_extended_errcode(Connection_.get()),
         QString::fromUtf8(sqlite3_errmsg(Connection_.get())));
  }
  return sqlite3_changes(Connection_.get());
}

bool TADOSimpleBridge::Execute(const QString &sql, const QString &context,
                               const TSqlParams &params) {
  try {
    ExecuteCount(sql, params);
    return true;
  } catch (const EDbError &e) {
    LastError_ = context + QStringLiteral(" Error ") + e.Message();
    return false;
  }
}

int TADOSimpleBridge::SelectInteger(const QString &sql, int defaultValue,
                                    const TSqlParams &params) {
  try {
    TBridgeSelect select(*this);
    select.Open(sql, params);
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
  if (!IsSqlIdentifier(table) || !std::all_of(names.begin(), names.end(), IsSqlIdentifier)) {
    return false;
  }
  const QString list = names.isEmpty() ? QStringLiteral("*") : names.join(QStringLiteral(", "));
  try {
    TBridgeSelect select(*this);
    select.Open(QStringLiteral("SELECT %1 FROM %2 LIMIT 1").arg(list, table));
    return true;
  } catch (const EDbError &) {
    return false;
  }
}

bool TADOSimpleBridge::FieldExists(const QString &table, const QString &field) {
  if (!IsSqlIdentifier(table)) throw EDbError(QStringLiteral("Недопустимое имя таблицы"));
  TBridgeSelect select(*this);
  select.Open(QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(table));
  const QString wanted = field.toUpper();
  return std::any_of(select.Names_.begin(), select.Names_.end(),
                     [&](const QString &name) { return name.toUpper() == wanted; });
}

bool TADOSimpleBridge::BeginBatch() {
  if (!Connection_) return false;
  if (BatchDepth_ == 0) {
    if (sqlite3_exec(Connection_.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
      RecordFailure(sqlite3_extended_errcode(Connection_.get()),
                    QString::fromUtf8(sqlite3_errmsg(Connection_.get())));
      return false;
    }
    BatchFailed_ = false;
  }
  ++BatchDepth_;
  return true;
}

void TADOSimpleBridge::RollbackBatch() {
  if (BatchDepth_ > 0) BatchFailed_ = true;
}

bool TADOSimpleBridge::EndBatch() {
  if (BatchDepth_ == 0 || !Connection_) return false;
  if (--BatchDepth_ > 0) return !BatchFailed_;
  sqlite3 *db = Connection_.get();
  if (!BatchFailed_ && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
    return true;
  }
  if (!BatchFailed_)
    RecordFailure(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
  BatchFailed_ = false;
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

int TADOSimpleBridge::GetLastNativeError() const {
  if (LastErrorCode_ < 0) return -1;
  const int primary = LastErrorCode_ & 0xFF;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) return kDamagedDatabaseError;
  return LastErrorCode_;
}

QString TADOSimpleBridge::GetErrorsText() const {
  if (LastErrorCode_ < 0) return QString();
  return QStringLiteral(
             " ErrNumber=%1, Source=%2, Description=%3, HelpFile=%4, HelpContext=%5, "
             "SQLState=%6, NativeError=%7")
      .arg(QString::number(LastErrorCode_), QStringLiteral("SQLite"), LastErrorMessage_, QString(),
           QStringLiteral("0"), QString::number(LastErrorCode_ & 0xFF),
           QString::number(GetLastNativeError()));
}

bool TADOSimpleBridge::Repair() {
  Close();
  const bool fromResource = !ScriptResource_.isEmpty();
  return RepairJetDatabase(FileName_, kRepairWaitMs, LastError_,
                           fromResource ? ScriptResource_ : ScriptFile_, fromResource);
}

TBridgeBatch::TBridgeBatch(TADOSimpleBridge &bridge)
    : Bridge_(bridge), Exceptions_(std::uncaught_exceptions()), Began_(bridge.BeginBatch()) {}

TBridgeBatch::~TBridgeBatch() {
  if (!Began_) return;
  if (std::uncaught_exceptions() > Exceptions_) Bridge_.RollbackBatch();
  Bridge_.EndBatch();
}

// ---------------------------------------------------------------------------------------
// TBridgeSelect

TBridgeSelect::TBridgeSelect(TADOSimpleBridge &bridge) : Bridge_(bridge) {}

TBridgeSelect::~TBridgeSelect() {
  Close();
}

void TBridgeSelect::Close() {
  Statement_.reset();
  HasRow_ = false;
  Scrollable_ = false;
  Names_.clear();
  Rows_.clear();
  Current_ = 0;
}

void TBridgeSelect::Prepare(const QString &sql, const TSqlParams &params) {
  Close();
  sqlite3 *db = Bridge_.Connection();
  if (!db) Bridge_.Fail(SQLITE_MISUSE, QStringLiteral("База данных не открыта"));
  sqlite3_stmt *raw = nullptr;
  const QByteArray utf8 = sql.toUtf8();
  const int rc = sqlite3_prepare_v2(db, utf8.constData(), utf8.size(), &raw, nullptr);
  Statement_.reset(raw);
  if (rc != SQLITE_OK) Fail();
  if (!raw) Bridge_.Fail(SQLITE_MISUSE, QStringLiteral("Пустой запрос"));
  if (BindParams(raw, params) != SQLITE_OK || sqlite3_bind_parameter_count(raw) != params.size()) {
    Statement_.reset();
    Bridge_.Fail(SQLITE_RANGE, QStringLiteral("Число параметров не совпадает с запросом"));
  }
  for (int i = 0; i < sqlite3_column_count(raw); ++i) {
    Names_ << QString::fromUtf8(sqlite3_column_name(raw, i));
  }
}

void TBridgeSelect::Fail() {
  sqlite3 *db = Bridge_.Connection();
  const int code = sqlite3_extended_errcode(db);
  const QString message = QString::fromUtf8(sqlite3_errmsg(db));
  Close();
  Bridge_.Fail(code, message);
}

void TBridgeSelect::Step() {
  const int rc = sqlite3_step(Statement_.get());
  HasRow_ = rc == SQLITE_ROW;
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail();
}

void TBridgeSelect::Open(const QString &sql, const TSqlParams &params) {
  Prepare(sql, params);
  Step();
  RecordsAffected_ = Names_.isEmpty() ? sqlite3_changes(Bridge_.Connection()) : 0;
  if (!HasRow_) Statement_.reset();  // releases the read lock as soon as the rows end
}

void TBridgeSelect::OpenScrollable(const QString &sql, const TSqlParams &params) {
  Prepare(sql, params);
  if (Names_.isEmpty()) {
    Close();
    throw EDbError(QStringLiteral("Execute no records"));
  }
  const int columns = Names_.size();
  for (Step(); HasRow_; Step()) {
    std::vector<QVariant> row;
    row.reserve(columns);
    for (int i = 0; i < columns; ++i) row.push_back(ColumnValue(Statement_.get(), i));
    Rows_.push_back(std::move(row));
  }
  Statement_.reset();
  Scrollable_ = true;
}

bool TBridgeSelect::Eof() const {
  if (Scrollable_) return Current_ >= static_cast<int>(Rows_.size());
  return !HasRow_;
}

void TBridgeSelect::Next() {
  if (Eof()) throw EDbError(QStringLiteral("Either BOF or EOF is True"));
  if (Scrollable_) {
    ++Current_;
    return;
  }
  Step();
  if (!HasRow_) Statement_.reset();
}

QVariant TBridgeSelect::Value(int index) const {
  if (index < 0 || index >= Names_.size() || Eof()) return QVariant();
  if (Scrollable_) return Rows_[Current_][index];
  return ColumnValue(Statement_.get(), index);
}

std::int32_t TBridgeSelect::FieldAsInteger(int index) const {
  const QVariant value = Value(index);
  bool ok = false;
  if (value.typeId() == QMetaType::Double) {
    const double rounded = std::nearbyint(value.toDouble());
    ok = rounded >= INT32_MIN && rounded <= INT32_MAX;
    return ok ? static_cast<std::int32_t>(rounded) : 0;
  }
  const qint64 number = value.toLongLong(&ok);
  return ok ? static_cast<std::int32_t>(number) : 0;
}

double TBridgeSelect::FieldAsFloat(int index) const {
  bool ok = false;
  const double number = Value(index).toDouble(&ok);
  return ok ? number : 0.0;
}

QString TBridgeSelect::FieldAsString(int index) const {
  const QVariant value = Value(index);
  // Byte fields hold the system's single-byte text.
  if (value.typeId() == QMetaType::QByteArray) return AnsiToWide1251(value.toByteArray());
  return value.toString();
}

int TBridgeSelect::FieldIndex(const QString &name) const {
  return Scrollable_ ? static_cast<int>(Names_.indexOf(name)) : -1;
}

int TBridgeSelect::RecNo() const {
  if (!Scrollable_ || Eof()) return -1;
  return Current_ + 1;
}

void TBridgeSelect::SetRecNo(int position) {
  if (!Scrollable_ && !Statement_) throw EDbError(QStringLiteral("Dataset closed"));
  if (!Scrollable_) throw EDbError(QStringLiteral("Dataset is not scrollable"));
  if (position < 1 || position > static_cast<int>(Rows_.size())) {
    throw EDbError(QStringLiteral("Record position out of range"));
  }
  Current_ = position - 1;
}

int TBridgeSelect::RecordCount() const {
  if (Scrollable_) return static_cast<int>(Rows_.size());
  return Statement_ ? -1 : 0;
}

int TBridgeSelect::FindMatching(const std::function<bool(const std::vector<QVariant> &)> &match,
                                bool forward, int defaultValue) {
  if (!Scrollable_) throw EDbError(QStringLiteral("Dataset is not scrollable"));
  const int count = static_cast<int>(Rows_.size());
  for (int n = 0; n < count; ++n) {
    const int i = forward ? n : count - 1 - n;
    if (match(Rows_[i])) {
      Current_ = i;
      return i;
    }
  }
  Current_ = count;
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
    wanted = text.mid(1, text.size() - 2).replace(QString(2, quote), QString(quote));
  } else {
    wanted = text.toDouble();
  }
  return FindMatching(
      [&](const std::vector<QVariant> &row) {
        int order = 0;
        if (!CompareVariants(row[field], wanted, Qt::CaseInsensitive, &order)) return false;
        if (op == u"=") return order == 0;
        if (op == u"<>") return order != 0;
        if (op == u"<") return order < 0;
        if (op == u">") return order > 0;
        if (op == u"<=") return order <= 0;
        return order >= 0;
      },
      forward, defaultValue);
}

int TBridgeSelect::FindRowByPair(const QString &keyField, std::int64_t keyValue,
                                 const QString &checkField, const QVariant &checkValue,
                                 bool forward, int defaultValue) {
  const int check = FieldIndex(checkField);
  if (check < 0) return defaultValue;
  const int key = FieldIndex(keyField);
  if (key < 0) throw EDbError(QStringLiteral("Неверное условие поиска: %1").arg(keyField));
  const QVariant wantedKey(static_cast<qint64>(keyValue));
  return FindMatching(
      [&](const std::vector<QVariant> &row) {
        int order = 1;
        return CompareVariants(row[key], wantedKey, Qt::CaseSensitive, &order) && order == 0 &&
               CompareVariants(row[check], checkValue, Qt::CaseSensitive, &order) && order == 0;
      },
      forward, defaultValue);
}
