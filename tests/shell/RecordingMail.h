// A mail program of the test's own for the support mail: an "xdg-email" in a folder of
// the test that keeps its arguments (each ended by a zero byte), copies the file it was
// asked to attach and ends with the code it was given.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

class RecordingMail {
 public:
  explicit RecordingMail(const QString &folder) : folder_(folder) { QDir().mkpath(Bin()); }

  QString Bin() const { return folder_ + QStringLiteral("/bin"); }
  QString Record() const { return folder_ + QStringLiteral("/mail-args"); }
  QString Attached() const { return folder_ + QStringLiteral("/attached.log"); }
  // Writes the program; a negative code leaves none in the folder.
  bool Install(int exitCode = 0) const {
    QFile::remove(Bin() + QStringLiteral("/xdg-email"));
    if (exitCode < 0) return true;
    QFile script(Bin() + QStringLiteral("/xdg-email"));
    if (!script.open(QIODevice::WriteOnly)) return false;
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >>'" + QFile::encodeName(Record()) +
                 "'; done\nwhile [ $# -gt 1 ]; do [ \"$1\" = --attach ] && cp \"$2\" '" +
                 QFile::encodeName(Attached()) + "'; shift; done\nexit " + QByteArray::number(exitCode) + "\n");
    script.close();
    return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // The arguments of every call so far.
  QStringList Arguments() const {
    QFile file(Record());
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList arguments = QString::fromUtf8(file.readAll()).split(QChar(u'\0'));
    if (!arguments.isEmpty() && arguments.last().isEmpty()) arguments.removeLast();
    return arguments;
  }
  QString AttachedText() const {
    QFile file(Attached());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  void Forget() const {
    QFile::remove(Record());
    QFile::remove(Attached());
  }

 private:
  QString folder_;
};
