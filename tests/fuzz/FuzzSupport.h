// Shared pieces of the libFuzzer programs: the check that turns a broken invariant into
// a crash the fuzzer keeps as a reproducer, the input as Qt's bytes, and a temporary
// folder for the files a program writes.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void FuzzFail(const QString &what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.toUtf8().constData());
  std::abort();
}

inline void FuzzCheck(bool holds, const char *what) {
  if (!holds) FuzzFail(QString::fromUtf8(what));
}

inline QByteArray FuzzBytes(const unsigned char *data, std::size_t size) {
  return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// A temporary folder for the whole run, in memory where the system offers it: the
// settings files and databases sync every write, which on a disk would slow a run to a
// few inputs a second.
inline QString FuzzTempFolder() {
  static const QString root = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                  ? QStringLiteral("/dev/shm")
                                  : QDir::tempPath();
  static QTemporaryDir dir(root + QStringLiteral("/ovant-fuzz-XXXXXX"));
  if (!dir.isValid()) FuzzFail(QStringLiteral("no temporary folder in ") + root);
  return dir.path();
}
