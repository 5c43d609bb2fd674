// A signed-in user's folder in a temporary directory (the settings file and, beside it,
// history.mdb), the schema questions the history database tests ask, and the wait on the
// event loop the tests against a peer use.
#pragma once

#include "core/SDK/UnitIniFile.h"
#include "core/base/UnitDbBridges.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) {
  *out << '"' << text.toStdString() << '"';
}

// Runs the event loop until done holds or the time is up; what done says at the end.
inline bool PumpUntil(const std::function<bool()> &done, int timeoutMs = 15000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < timeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

inline QString MessengerTestData(const char *name) {
  return QStringLiteral(OVANT_TEST_DATA_DIR "/") + QLatin1String(name);
}

class UserFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("45001"))));
    oldSettings = SettingsFilePath();
    SetSettingsFilePath(dir.filePath(QStringLiteral("45001/profile.ini")));
  }
  void TearDown() override { SetSettingsFilePath(oldSettings); }

  QString HistoryFile() const { return dir.filePath(QStringLiteral("45001/history.mdb")); }

  // Makes the user's history file from a fixture script, as an older program left it.
  void MakeHistoryFrom(const char *script) {
    TADOSimpleBridge old(HistoryFile());
    old.SetScriptFile(MessengerTestData(script));
    ASSERT_TRUE(old.Open()) << old.LastError().toStdString();
  }

  QTemporaryDir dir;
  QString oldSettings;
};

// "name type notnull" per column, in order, the type in capitals.
inline QStringList Columns(TADOSimpleBridge &db, const QString &table) {
  QStringList columns;
  TBridgeSelect rows(db);
  for (rows.Open(QStringLiteral("SELECT name, upper(type), \"notnull\" FROM pragma_table_info(?) "
                                "ORDER BY cid"),
                 {table});
       !rows.Eof(); rows.Next())
    columns << rows.FieldAsString(0) + u' ' + rows.FieldAsString(1) + u' ' + rows.FieldAsString(2);
  return columns;
}

// The primary key's columns in order, or those of the table's one unique index.
inline QStringList KeyColumns(TADOSimpleBridge &db, const QString &table) {
  QStringList key;
  TBridgeSelect pk(db);
  for (pk.Open(QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE pk>0 ORDER BY pk"),
               {table});
       !pk.Eof(); pk.Next())
    key << pk.FieldAsString(0);
  if (!key.isEmpty()) return key;
  TBridgeSelect unique(db);
  for (unique.Open(QStringLiteral("SELECT i.name FROM pragma_index_list(?) l, "
                                  "pragma_index_info(l.name) i WHERE l.\"unique\"=1 ORDER BY "
                                  "i.seqno"),
                   {table});
       !unique.Eof(); unique.Next())
    key << unique.FieldAsString(0);
  return key;
}

inline QStringList Tables(TADOSimpleBridge &db) {
  QStringList tables;
  TBridgeSelect rows(db);
  for (rows.Open(QStringLiteral("SELECT name FROM sqlite_schema WHERE type='table' ORDER BY name"));
       !rows.Eof(); rows.Next())
    tables << rows.FieldAsString(0);
  return tables;
}

inline int SchemaCount(TADOSimpleBridge &db, const QString &type, const QString &name) {
  return db.SelectInteger(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type=? AND name=?"),
                          -1, {type, name});
}
