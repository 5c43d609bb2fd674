// TADOSimpleBridge, TBridgeSelect, TBridgeBatch and EDbError: one object per local
// database file (create when missing, open, run statements, remember the last failure,
// repair), result sets of one statement on it, and batches. Every value reaches SQL as
// a bound parameter; statement texts hold only the program's own constants and
// identifiers.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/base/Exception.h"
#include "core/base/UnitDBSystem.h"

class TMsgsIDStorage;

// Values bound to the "?" marks of a statement, in order. A null QVariant binds NULL,
// integers and booleans INTEGER, floating values REAL, QString TEXT, QByteArray BLOB.
using TSqlParams = QList<QVariant>;

// Raised where the database layer passes failures to its caller.
class EDbError : public Exception {
 public:
  using Exception::Exception;
};

// The text between double quotes with inner double quotes doubled. Connections refuse
// double-quoted strings as values, so this quotes identifiers; values are bound.
QString QuoteSqlString(const QString &text);

// The escape character of LIKE patterns built by EscapeSqlLike; statements use it as
// "... LIKE ? ESCAPE '\'" (kSqlLikeEscapeClause) with the pattern bound.
inline constexpr char16_t kSqlLikeEscape = u'\\';
inline constexpr char kSqlLikeEscapeClause[] = " ESCAPE '\\'";
// The text as a LIKE pattern that matches it literally; with wrap, anywhere in a value.
QString EscapeSqlLike(const QString &text, bool wrap);

// What SQLite reports as a damaged file is answered with the number the callers know
// for it.
inline constexpr int kDamagedDatabaseError = 3343;

class TADOSimpleBridge {
 public:
  explicit TADOSimpleBridge(const QString &fileName);
  virtual ~TADOSimpleBridge();
  TADOSimpleBridge(const TADOSimpleBridge &) = delete;
  TADOSimpleBridge &operator=(const TADOSimpleBridge &) = delete;

  // False for no bridge.
  static bool IsOpen(const TADOSimpleBridge *bridge) { return bridge && bridge->Opened(); }
  bool IsOpen() const { return Opened(); }

  // Creates the folder and the database from its script when the file is missing (or
  // holds nothing: zero bytes, or not one table), then connects and checks the file. A
  // damaged file is repaired before use and RepairMessage tells what happened to it; a
  // file that cannot be repaired is kept aside and a new one made from the script. False
  // with LastError set on any failure; after a failure to connect, IsCorrupt tells whether
  // Repair may help.
  virtual bool Open();
  void SetFileName(const QString &fileName);
  // Off: a damaged file is left as it is and Open fails with IsCorrupt set, so that the
  // caller may ask the user before Repair rebuilds it.
  void SetRepairOnOpen(bool on) { repairOnOpen_ = on; }
  bool RepairOnOpen() const { return repairOnOpen_; }
  // Off: Open reads the schema (a file that is no database, or torn, still fails there)
  // but not every page; the caller has the whole file checked afterwards (TStoreCheck).
  void SetWholeFileCheck(bool on) { wholeFileCheck_ = on; }
  bool WholeFileCheck() const { return wholeFileCheck_; }
  // On: the connection is used by one thread at a time (never by two at once), so SQLite's
  // locking of every call is left out. Takes effect at the next Open.
  void SetOneThread(bool on) { oneThread_ = on; }

  // Runs a statement; false with LastError = context + " Error " + the message.
  bool Execute(const QString &sql, const QString &context, const TSqlParams &params = {});
  // The number of rows the statement changed; raises EDbError on failure.
  int ExecuteCount(const QString &sql, const TSqlParams &params = {});
  // The first field of the first row, or the default when there is none or on failure.
  int SelectInteger(const QString &sql, int defaultValue, const TSqlParams &params = {});
  // Whether the table (and the comma-separated fields, when given) can be selected.
  bool TableExists(const QString &table, const QString &fields);
  // Whether the table has the field, ignoring case; raises EDbError for a missing table.
  bool FieldExists(const QString &table, const QString &field);

  // A batch is one transaction: nested calls count, the outermost EndBatch commits. A
  // batch marked by RollbackBatch, or left while an exception unwinds (TBridgeBatch),
  // leaves nothing of its writes. EndBatch is false when the batch did not commit.
  bool BeginBatch();
  bool EndBatch();
  void RollbackBatch();

  // The error number of the last failure: kDamagedDatabaseError for a damaged file, else
  // SQLite's extended result code; -1 when nothing failed since the last Open.
  int GetLastNativeError() const;
  bool IsCorrupt() const { return GetLastNativeError() == kDamagedDatabaseError; }
  // The last failure in the fields a log line lists; empty when there is none.
  QString GetErrorsText() const;
  // Closes the database and rebuilds its file (RepairJetDatabase, waiting at most
  // kRepairWaitMs); LastError receives the message.
  bool Repair();

  bool Opened() const { return opened_; }
  bool CreatedNow() const { return createdNow_; }
  // What the last Open did to a damaged file (an empty one included), for the user and
  // the log; empty when it found none.
  const QString &RepairMessage() const { return repairMessage_; }
  const QString &FileName() const { return fileName_; }
  const QString &ScriptResource() const { return scriptResource_; }
  void SetScriptResource(const QString &name) { scriptResource_ = name; }
  const QString &ScriptFile() const { return scriptFile_; }
  void SetScriptFile(const QString &fileName) { scriptFile_ = fileName; }
  const QString &LastError() const { return lastError_; }
  void SetLastError(const QString &text) { lastError_ = text; }
  TMsgsIDStorage *MsgsIDStorage() const { return msgsIdStorage_; }
  void SetMsgsIDStorage(TMsgsIDStorage *storage) { msgsIdStorage_ = storage; }
  sqlite3 *Connection() const { return connection_.get(); }

  static constexpr int kRepairWaitMs = 10000;

 private:
  friend class TBridgeSelect;
  struct CachedStatement;

  void Close();
  bool Create();
  bool ScriptMakesTables();
  bool Connect();
  bool Recover();
  // Prepared, bound and ready to step; raises EDbError. Statements of Execute and
  // ExecuteCount come from a small cache, since workers run the same ones many times.
  sqlite3_stmt *PrepareCached(const QString &sql, const TSqlParams &params);
  [[noreturn]] void Fail(int code, const QString &message);
  void RecordFailure(int code, const QString &message);

  bool opened_ = false;
  bool createdNow_ = false;
  bool repairOnOpen_ = true;
  bool wholeFileCheck_ = true;
  bool oneThread_ = false;
  QString repairMessage_;
  QString scriptResource_;
  TMsgsIDStorage *msgsIdStorage_ = nullptr;  // not owned
  QString lastError_;
  QString fileName_;
  QString scriptFile_;
  std::vector<std::unique_ptr<CachedStatement>> cache_;
  int batchDepth_ = 0;
  bool batchFailed_ = false;
  int lastErrorCode_ = -1;
  QString lastErrorMessage_;
  TSqliteConnection connection_;
};

// Puts the open file into write-ahead-log mode with NORMAL synchronisation: a commit is
// one append, and a long read on one connection does not hold up the writes of another.
// A crash keeps a whole database either way; with NORMAL it may cost the last commits.
// False (LastError set) when the file keeps its mode.
bool UseWriteAheadLog(TADOSimpleBridge &bridge);

// Scope of one batch: rolls back when left by an exception, commits otherwise.
class TBridgeBatch {
 public:
  explicit TBridgeBatch(TADOSimpleBridge &bridge);
  ~TBridgeBatch();
  TBridgeBatch(const TBridgeBatch &) = delete;
  TBridgeBatch &operator=(const TBridgeBatch &) = delete;

 private:
  TADOSimpleBridge &bridge_;
  int exceptions_;
  bool began_;
};

// The rows of one statement: forward-only (Open: read once, front to back) or
// scrollable (OpenScrollable: held in memory, counted, positioned and searched).
class TBridgeSelect {
 public:
  explicit TBridgeSelect(TADOSimpleBridge &bridge);
  ~TBridgeSelect();
  TBridgeSelect(const TBridgeSelect &) = delete;
  TBridgeSelect &operator=(const TBridgeSelect &) = delete;

  void Close();
  // Both raise EDbError; OpenScrollable also when the statement yields no columns.
  void Open(const QString &sql, const TSqlParams &params = {});
  void OpenScrollable(const QString &sql, const TSqlParams &params = {});

  bool Eof() const;
  void Next();
  bool Scrollable() const { return scrollable_; }
  int RecordsAffected() const { return recordsAffected_; }

  // Defaults (0, 0.0, empty) for NULL, a missing field or a closed set.
  std::int32_t FieldAsInteger(int index) const;
  std::int32_t FieldAsInt(int index) const { return FieldAsInteger(index); }
  double FieldAsFloat(int index) const;
  QString FieldAsString(int index) const;
  // Exact name; -1 when none, and always on a forward-only set.
  int FieldIndex(const QString &name) const;

  // 1-based position on a scrollable set; -1 off the rows or on a forward-only set.
  int RecNo() const;
  // Raises "Dataset closed" without a result, EDbError off the rows or when forward-only.
  void SetRecNo(int position);
  // Rows of a scrollable set; -1 for a forward-only one, 0 when closed.
  int RecordCount() const;

  // The 0-based row of the first match of "FIELD op value" (op one of = <> < > <= >=,
  // value a number or a quoted text), from the first row forward or the last backward;
  // the default when none. Leaves the set on the found row. Raises EDbError for a
  // criteria text it cannot read.
  int FindRow(const QString &criteria, bool forward, int defaultValue);
  // The 0-based row whose key field equals the key value and whose check field equals
  // the check value; the default when none or when the check field is unknown.
  int FindRowByPair(const QString &keyField, std::int64_t keyValue, const QString &checkField,
                    const QVariant &checkValue, bool forward, int defaultValue);

 private:
  friend class TADOSimpleBridge;

  void Prepare(const QString &sql, const TSqlParams &params);
  void Step();
  [[noreturn]] void Fail();
  QVariant Value(int index) const;
  // SQLite's type of the field of a forward-only set's row; 0 on a scrollable or closed set.
  int LiveColumnType(int index) const;
  int FindMatching(const std::function<bool(const std::vector<QVariant> &)> &match, bool forward,
                   int defaultValue);

  TADOSimpleBridge &bridge_;    // not owned
  TSqliteStatement statement_;  // forward-only
  bool hasRow_ = false;
  bool scrollable_ = false;
  QStringList names_;
  std::vector<std::vector<QVariant>> rows_;  // scrollable
  int current_ = 0;                          // index into Rows_
  int recordsAffected_ = 0;
};
