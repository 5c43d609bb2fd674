// The program's shared log on a temporary file for the life of the object, so that a
// test can read what a boundary wrote there. Any test folder may use it.
#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "core/UnitLog.h"

class ProgramLogCapture {
 public:
  ProgramLogCapture()
      : opened_(AcquireLog()->Open(dir_.filePath(QStringLiteral("test.log")), -1, {})) {}
  ~ProgramLogCapture() { ReleaseLog(); }
  ProgramLogCapture(const ProgramLogCapture &) = delete;
  ProgramLogCapture &operator=(const ProgramLogCapture &) = delete;

  bool Opened() const { return opened_; }
  QString Text() const {
    QFile file(dir_.filePath(QStringLiteral("test.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  int Count(const QString &part) const { return static_cast<int>(Text().count(part)); }

 private:
  QTemporaryDir dir_;
  bool opened_;
};
