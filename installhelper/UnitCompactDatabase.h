// Finishing one database file of a data folder in place: a history database gets the two
// indexes of its message table, and every file is compacted into a work file that then
// replaces it in one rename. The original is never written, so any failure leaves it as
// it was; while the work is done it is held exclusively, so nothing written meanwhile by a
// running program can be lost with it.
#pragma once

#include <QByteArray>

#include <cstdint>

#include <cstdint>
#include <memory>

#include "core/base/UnitDBSystem.h"

class TInstallFolder;

// The name of a user's history database, which alone gets the indexes.
inline constexpr char kHistoryDatabaseName[] = "history.mdb";

// A connection that holds the named database exclusively until it is closed: no other
// connection reads or writes it meanwhile. None, with the failure in result (one of
// Lodrel.h's results), when it is marked read-only, is in use or cannot be opened.
TSqliteConnection LockDatabaseExclusively(const TInstallFolder &folder, const QByteArray &name,
                                          std::int32_t *result);

// Adds the indexes when the file is a history database, then compacts it.
std::int32_t FinalizeDatabaseFile(const TInstallFolder &folder, const QByteArray &name);
// The compacted copy is "<name>~", synced, given the original's mode and owner, and
// renamed over the original; a work file left by an earlier run is removed first.
std::int32_t CompactJetDatabase(const TInstallFolder &folder, const QByteArray &name,
                                bool addHistoryIndexes);
