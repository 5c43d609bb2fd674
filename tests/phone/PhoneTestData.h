// Reads the captured wire units of tests/phone/data byte for byte.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Other test programs that drive the phone's peers name the folder on their own.
#ifndef OVANT_PHONE_DATA_DIR
#define OVANT_PHONE_DATA_DIR OVANT_TEST_DATA_DIR
#endif

inline QByteArray ReadPhoneFixture(const QString &name) {
  QFile file(QStringLiteral(OVANT_PHONE_DATA_DIR "/") + name);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}
