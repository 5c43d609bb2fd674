// EIniFileException and TIniFile, the settings-file format the system's ini files have
// always used: "[section]" lines, "key=value" lines and ";" comments, in code page
// 1251, with section and key names matched without regard to case. Every read and write
// goes straight to the file, so several objects on one file always agree and nothing
// needs flushing.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include "core/base/Exception.h"

// A write that did not reach the file. The message says which file.
class EIniFileException : public Exception {
 public:
  using Exception::Exception;
};

// A Boolean settings text: any number (non-zero is true), "True" or "False" in any case, as
// earlier installations wrote some flags; anything else is the default.
bool ParseIniBool(const QString &text, bool defaultValue);

class TIniFile {
 public:
  explicit TIniFile(QString fileName);
  virtual ~TIniFile();
  TIniFile(const TIniFile &) = delete;
  TIniFile &operator=(const TIniFile &) = delete;

  const QString &FileName() const { return fileName_; }

  // A missing file, section or key, or a key written without "=", reads as the default.
  // Blanks around the value are dropped, then one pair of matching quotes around it.
  virtual QString ReadString(const QString &section, const QString &key,
                             const QString &defaultValue) const;
  // The value as it stands in the file, blanks around it dropped and its quotes kept:
  // for values that carry a quoting of their own, which the stripped read would undo
  // only half.
  virtual QString ReadRawString(const QString &section, const QString &key,
                                const QString &defaultValue) const;
  // Replaces the key's line, or adds the key at the end of its section, or adds the
  // section at the end of the file; every other line stays as it was. Throws
  // EIniFileException when the file cannot be written, and for a line break in a name or
  // value, which would break the file into other entries.
  virtual void WriteString(const QString &section, const QString &key, const QString &value);

  // Decimal, or hexadecimal after "0x" or "$"; the default when the text is no number.
  std::int32_t ReadInteger(const QString &section, const QString &key,
                           std::int32_t defaultValue) const;
  void WriteInteger(const QString &section, const QString &key, std::int32_t value);
  // Stored as "1" and "0"; any non-zero number reads as true.
  bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;
  void WriteBool(const QString &section, const QString &key, bool value);

  // A section counts as present when it holds at least one key.
  bool SectionExists(const QString &section) const;
  bool ValueExists(const QString &section, const QString &key) const;
  // Key names of the section as written in the file; comments and blank lines left out.
  QStringList ReadSection(const QString &section) const;
  QStringList ReadSections() const;
  // "key=value" for every key of the section, values read as ReadString reads them.
  QStringList ReadSectionValues(const QString &section) const;
  // Both throw EIniFileException when the file cannot be written.
  void EraseSection(const QString &section);
  void DeleteKey(const QString &section, const QString &key);

 private:
  bool ReadValue(const QString &section, const QString &key, QString &value) const;

  QString fileName_;
};
