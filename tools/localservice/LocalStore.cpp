// The service's state file. Message texts are code-page bytes, kept as hexadecimal text
// so that they come back byte for byte.
#include "tools/localservice/LocalStore.h"

#include <cstdio>

#include "core/base/UnitDbBridges.h"

namespace {

// Run at each start: IF NOT EXISTS leaves the tables of an earlier run alone. PENDING has its own
// growing ID, which records the order of arrival.
const char *const kTables[] = {
    "CREATE TABLE IF NOT EXISTS OBJECTS (OWNER INTEGER NOT NULL, OBJ_ID INTEGER NOT NULL, "
    "VERSION INTEGER NOT NULL, BODY TEXT NOT NULL, PRIMARY KEY (OWNER, OBJ_ID))",
    "CREATE TABLE IF NOT EXISTS PENDING (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "RECIPIENT INTEGER NOT NULL, SERVER_ID INTEGER NOT NULL, NUMBER INTEGER NOT NULL, "
    "SENDER INTEGER NOT NULL, TYPE_WORD INTEGER NOT NULL, DATE INTEGER NOT NULL, "
    "VALUE INTEGER NOT NULL, BODY TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS PENDING_RECIPIENT ON PENDING (RECIPIENT)",
    "CREATE TABLE IF NOT EXISTS COUNTERS (NAME TEXT PRIMARY KEY, VALUE INTEGER NOT NULL)",
};

// Two lowercase digits a byte: the bytes CF F0 are stored as "cff0", and Bytes turns them back.
QString Hex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()); }
QByteArray Bytes(const QString &hex) { return QByteArray::fromHex(hex.toLatin1()); }

}  // namespace

// The order matters: open the file, create the tables, then read the counter from one of them. No
// lock is taken, as no other thread can hold the object yet.
TLocalStore::TLocalStore(const QString &folder)
    : bridge_(std::make_unique<TADOSimpleBridge>(folder + QStringLiteral("/localservice.db"))) {
  if (!bridge_->Open())
    throw Exception(QStringLiteral("Не удалось открыть базу \"%1\": %2")
                        .arg(bridge_->FileName(), bridge_->LastError()));
  for (const char *sql : kTables)
    if (!bridge_->Execute(QString::fromLatin1(sql), QStringLiteral("схема")))
      throw Exception(QStringLiteral("Не удалось подготовить базу \"%1\": %2")
                          .arg(bridge_->FileName(), bridge_->LastError()));
  // With no counter row yet the numbering starts from 0, so the first NextNumber gives 1.
  number_ = bridge_->SelectInteger(
      QStringLiteral("SELECT VALUE FROM COUNTERS WHERE NAME='number'"), 0);
}

// Defined here because the header only forward-declares TADOSimpleBridge, and unique_ptr needs the
// complete type to delete it.
TLocalStore::~TLocalStore() = default;

// The caller must already hold mutex_; locking it here again would deadlock. A failure is printed
// to stderr and returned as false, not thrown.
bool TLocalStore::Run(const QString &sql, const QList<QVariant> &params) {
  if (bridge_->Execute(sql, QString(), params)) return true;
  std::fprintf(stderr, "Ошибка базы: %s\n", bridge_->LastError().toLocal8Bit().constData());
  return false;
}

// Returns false and leaves the object untouched when the owner has no such row.
bool TLocalStore::Object(std::int32_t owner, std::int32_t objectId, TStoredObject &object) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Declared after the lock, so the query is destroyed before the mutex is released.
  TBridgeSelect rows(*bridge_);
  rows.Open(QStringLiteral("SELECT VERSION, BODY FROM OBJECTS WHERE OWNER=? AND OBJ_ID=?"),
            {owner, objectId});
  if (rows.Eof()) return false;
  object.Version = rows.FieldAsInteger(0);
  object.Text = Bytes(rows.FieldAsString(1));
  return true;
}

void TLocalStore::SaveObject(std::int32_t owner, std::int32_t objectId,
                             const TStoredObject &object) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The primary key is (OWNER, OBJ_ID), so a second save of the same object replaces its version
  // and body instead of adding a row.
  Run(QStringLiteral("INSERT OR REPLACE INTO OBJECTS (OWNER, OBJ_ID, VERSION, BODY) "
                     "VALUES (?, ?, ?, ?)"),
      {owner, objectId, object.Version, Hex(object.Text)});
}

// Adds a row on each call, with no check for duplicates; a message for several recipients needs
// one call for each of them.
void TLocalStore::AddPending(std::int32_t recipient, const PeerUnits::Message &m) {
  std::lock_guard<std::mutex> lock(mutex_);
  Run(QStringLiteral("INSERT INTO PENDING (RECIPIENT, SERVER_ID, NUMBER, SENDER, TYPE_WORD, "
                     "DATE, VALUE, BODY) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
      {recipient, m.ServerId, m.Number, m.Sender, m.TypeWord, m.Date, m.Value, Hex(m.Text)});
}

// Returns the messages oldest first. Reading removes nothing: a row stays until RemovePending, so
// the same message can come back on the next call.
std::vector<PeerUnits::Message> TLocalStore::Pending(std::int32_t recipient) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<PeerUnits::Message> out;
  TBridgeSelect rows(*bridge_);
  rows.Open(QStringLiteral("SELECT SERVER_ID, NUMBER, SENDER, TYPE_WORD, DATE, VALUE, BODY "
                           "FROM PENDING WHERE RECIPIENT=? ORDER BY ID"),
            {recipient});
  for (; !rows.Eof(); rows.Next()) {
    // Filled by position: the column order of the SELECT must stay in step with the field order of
    // PeerUnits::Message.
    out.push_back(PeerUnits::Message{rows.FieldAsInteger(0), rows.FieldAsInteger(1),
                                     rows.FieldAsInteger(2), rows.FieldAsInteger(3),
                                     rows.FieldAsInteger(4), rows.FieldAsInteger(5),
                                     Bytes(rows.FieldAsString(6))});
  }
  return out;
}

// All three values must match. The recipient is among them so that one user's acknowledgement
// leaves other users' copies in place; when nothing matches, nothing is deleted.
void TLocalStore::RemovePending(std::int32_t recipient, std::int32_t serverId,
                                std::int32_t number) {
  std::lock_guard<std::mutex> lock(mutex_);
  Run(QStringLiteral("DELETE FROM PENDING WHERE RECIPIENT=? AND SERVER_ID=? AND NUMBER=?"),
      {recipient, serverId, number});
}

// The counter is raised and stored under one lock, so two threads cannot get the same number or
// store them out of order. With 41 stored, the call saves and returns 42, and a restart goes on
// from there.
std::int32_t TLocalStore::NextNumber() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++number_;
  Run(QStringLiteral("INSERT OR REPLACE INTO COUNTERS (NAME, VALUE) VALUES ('number', ?)"),
      {number_});
  return number_;
}
