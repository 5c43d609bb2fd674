// libFuzzer target for the settings-file reader: the input is written as an ini file
// and read as the program reads its settings. Every listed key must read as its listed
// value, and a write must leave the rest of the file byte for byte as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <QFile>

#include "core/SDK/IniFiles.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

QByteArray ReadAll(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) FuzzFail(QStringLiteral("cannot read ") + path);
  return file.readAll();
}

void WriteAll(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
    FuzzFail(QStringLiteral("cannot write ") + path);
}

const QString kNewSection = QStringLiteral("FuzzAdded");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const QString path = FuzzTempFolder() + QStringLiteral("/settings.ini");
  const QByteArray bytes = FuzzBytes(data, size);
  WriteAll(path, bytes);

  TIniFile ini(path);
  const QStringList sections = ini.ReadSections();
  for (const QString &section : sections) {
    const QStringList values = ini.ReadSectionValues(section);
    const QStringList keys = ini.ReadSection(section);
    if (values.size() != keys.size())
      FuzzFail(QStringLiteral("[%1]: keys and values differ").arg(section));
    for (qsizetype i = 0; i < keys.size(); ++i) {
      // Of two equal keys the first is the one that is read.
      const auto sameKey = [&](const QString &other) {
        return other.compare(keys[i], Qt::CaseInsensitive) == 0;
      };
      if (std::any_of(keys.begin(), keys.begin() + i, sameKey)) continue;
      // A key written without "=" reads as the default, and is listed with no value.
      const QString value = values[i].mid(keys[i].size() + 1);
      const QString read = ini.ReadString(section, keys[i], QString());
      if (read != value)
        FuzzFail(
            QStringLiteral("[%1] %2 reads [%3], listed [%4]").arg(section, keys[i], read, value));
    }
    ini.ReadInteger(section, keys.value(0), 0);
  }

  // A key added in a section of its own goes after everything that was there, which
  // stays as it was.
  // Two bytes of a UTF-16 mark before an odd number of bytes are read as 1251; a write
  // that makes the length even makes the same bytes read as UTF-16 next time. Such a
  // file is no settings file anybody wrote: only what is read is checked for it.
  const bool falseMark = (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) &&
                         bytes.size() % 2 != 0;
  if (!falseMark && !sections.contains(kNewSection, Qt::CaseInsensitive)) {
    ini.WriteString(kNewSection, QStringLiteral("Key"), QStringLiteral("Value"));
    // A last line's carriage return without its line feed is the start of the line end
    // the write completes.
    QByteArray kept = bytes;
    if (kept.endsWith('\r')) kept.chop(1);
    if (!ReadAll(path).startsWith(kept))
      FuzzFail(QStringLiteral("adding a section changed the file"));
    if (ini.ReadString(kNewSection, QStringLiteral("Key"), QString()) != QLatin1String("Value"))
      FuzzFail(QStringLiteral("the added key does not read back"));
  }
  return 0;
}
