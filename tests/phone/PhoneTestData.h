// Reads the captured wire units of tests/phone/data byte for byte.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

inline QByteArray ReadPhoneFixture(const QString &name) {
  QFile file(QStringLiteral(OVANT_TEST_DATA_DIR "/") + name);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}
