// Temporary folders and small file helpers shared by the database tests.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The macro must be a string literal, since it is joined to "/" at compile time.
inline QString TestDataPath(const char *name) {
  return QStringLiteral(OVANT_TEST_DATA_DIR "/") + QLatin1String(name);
}

class DbFolder : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
  QString Path(const QString &name) const { return Dir.filePath(name); }
  // A failed assertion leaves only this helper; the calling test runs on.
  static void WriteBytes(const QString &fileName, const QByteArray &bytes) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // A file that cannot be opened gives the same empty result as an empty one.
  static QByteArray ReadBytes(const QString &fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir Dir;
};
