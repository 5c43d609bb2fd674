#include "core/SDK/IniFiles.h"

#include <QFile>
#include <QList>
#include <QSaveFile>
#include <QStringDecoder>
#include <mutex>
#include <utility>

#include "core/base/UnitStrUtils.h"

namespace {

// One line of the file, kept with its own line end so that a write leaves every line it
// does not change byte for byte as it was.
struct TLine {
  enum Kind { kOther, kSection, kKey };
  QString text;
  QString eol;  // "\r\n", "\n", or empty for a last line without one
  Kind kind = kOther;
  QString name;   // section or key name, trimmed
  QString value;  // trimmed text after "=", quotes not yet stripped
  bool hasValue = false;
};

bool SameName(const QString &a, const QString &b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

TLine ParseLine(QString text, QString eol) {
  TLine line;
  line.text = std::move(text);
  line.eol = std::move(eol);
  // No name or value holds a NUL (the profile functions read them as C strings): NUL
  // bytes are padding a torn write or another program left, and must not make a key
  // unreadable. The line itself keeps them, so that a write leaves it as it was.
  QString t = line.text;
  t.remove(QChar(0));
  t = t.trimmed();
  if (t.startsWith(u'[')) {
    const qsizetype close = t.lastIndexOf(u']');
    if (close > 0) {
      line.kind = TLine::kSection;
      line.name = t.mid(1, close - 1).trimmed();
    }
    return line;
  }
  if (t.isEmpty() || t.startsWith(u';')) return line;
  const qsizetype eq = t.indexOf(u'=');
  line.kind = TLine::kKey;
  line.name = (eq < 0 ? t : t.left(eq)).trimmed();
  if (eq >= 0) {
    line.value = t.mid(eq + 1).trimmed();
    line.hasValue = true;
  }
  if (line.name.isEmpty()) line.kind = TLine::kOther;
  return line;
}

QString StripQuotes(const QString &value) {
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front()) {
    return value.mid(1, value.size() - 2);
  }
  return value;
}

// How the file's text is written down. A file without a byte-order mark is code page
// 1251, as the system's files always were; an editor may have saved it as UTF-8 or UTF-16
// with a mark, and a write keeps the file in the form it was found in.
enum class TEncoding { Cp1251, Utf8, Utf16Le, Utf16Be };

class TDocument {
 public:
  QList<TLine> lines;
  QString eol = QStringLiteral("\r\n");  // for lines we add: the file's own habit
  TEncoding encoding = TEncoding::Cp1251;

  qsizetype FindSection(const QString &name) const {
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (lines[i].kind == TLine::kSection && SameName(lines[i].name, name)) return i;
    }
    return -1;
  }
  // Index of the next section's header, or the end.
  qsizetype SectionEnd(qsizetype header) const {
    qsizetype i = header + 1;
    while (i < lines.size() && lines[i].kind != TLine::kSection) ++i;
    return i;
  }
  qsizetype FindKey(const QString &section, const QString &key) const {
    const qsizetype header = FindSection(section);
    if (header < 0) return -1;
    for (qsizetype i = header + 1, end = SectionEnd(header); i < end; ++i) {
      if (lines[i].kind == TLine::kKey && SameName(lines[i].name, key)) return i;
    }
    return -1;
  }
  QList<const TLine *> KeyLines(const QString &section) const {
    QList<const TLine *> keys;
    const qsizetype header = FindSection(section);
    if (header < 0) return keys;
    for (qsizetype i = header + 1, end = SectionEnd(header); i < end; ++i) {
      if (lines[i].kind == TLine::kKey) keys << &lines[i];
    }
    return keys;
  }
  // Inserts a line of ours before index at; the line before it gets a line end if needed.
  void InsertLine(qsizetype at, const QString &text) {
    if (at > 0 && lines[at - 1].eol.isEmpty()) lines[at - 1].eol = eol;
    lines.insert(at, ParseLine(text, eol));
  }
};

// The profile functions of old serialised every file access; so do we, so that two
// objects on one file in two threads never lose each other's writes.
std::mutex &FileLock() {
  static std::mutex lock;
  return lock;
}

const char kUtf8Mark[] = "\xEF\xBB\xBF";
const char kUtf16LeMark[] = "\xFF\xFE";
const char kUtf16BeMark[] = "\xFE\xFF";

QString Utf16Text(const QByteArray &bytes, bool littleEndian) {
  QString text(bytes.size() / 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const auto lo = static_cast<std::uint8_t>(bytes[2 * i + (littleEndian ? 0 : 1)]);
    const auto hi = static_cast<std::uint8_t>(bytes[2 * i + (littleEndian ? 1 : 0)]);
    text[i] = QChar(static_cast<char16_t>(hi << 8 | lo));
  }
  return text;
}

QByteArray Utf16Bytes(const QString &text, bool littleEndian) {
  QByteArray bytes(text.size() * 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    bytes[2 * i + (littleEndian ? 0 : 1)] = static_cast<char>(unit & 0xFF);
    bytes[2 * i + (littleEndian ? 1 : 0)] = static_cast<char>(unit >> 8);
  }
  return bytes;
}

QString DecodeText(const QByteArray &bytes, TEncoding &encoding) {
  if (bytes.startsWith(kUtf8Mark)) {
    // Only text that is UTF-8 throughout: anything else would come back with replacement
    // characters where its bytes were, and is read as 1251 instead, every byte kept.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8(QByteArrayView(bytes).sliced(3));
    if (!utf8.hasError()) {
      encoding = TEncoding::Utf8;
      return text;
    }
  }
  // A mark followed by an odd number of bytes is no UTF-16 text: read as 1251, every byte
  // of it is kept when the file is written back.
  if ((bytes.startsWith(kUtf16LeMark) || bytes.startsWith(kUtf16BeMark)) && bytes.size() % 2 == 0) {
    encoding = bytes.startsWith(kUtf16LeMark) ? TEncoding::Utf16Le : TEncoding::Utf16Be;
    return Utf16Text(bytes.mid(2), encoding == TEncoding::Utf16Le);
  }
  encoding = TEncoding::Cp1251;
  return AnsiToWide1251(bytes);
}

QByteArray EncodeText(const QString &text, TEncoding encoding) {
  switch (encoding) {
    case TEncoding::Utf8:
      return kUtf8Mark + text.toUtf8();
    case TEncoding::Utf16Le:
      return kUtf16LeMark + Utf16Bytes(text, true);
    case TEncoding::Utf16Be:
      return kUtf16BeMark + Utf16Bytes(text, false);
    case TEncoding::Cp1251:
      break;
  }
  QByteArray bytes = WideToAnsi1251(text);
  // The conversion drops a last NUL, as for a C string; here it is the file's own byte.
  if (text.endsWith(QChar(0))) bytes.append('\0');
  return bytes;
}

TDocument Load(const QString &fileName) {
  TDocument doc;
  QFile file(fileName);
  if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly)) return doc;
  const QString text = DecodeText(file.readAll(), doc.encoding);
  const qsizetype firstBreak = text.indexOf(u'\n');
  if (firstBreak > 0 && text[firstBreak - 1] == u'\r') {
    doc.eol = QStringLiteral("\r\n");
  } else if (firstBreak >= 0) {
    doc.eol = QStringLiteral("\n");
  }
  qsizetype start = 0;
  while (start < text.size()) {
    const qsizetype nl = text.indexOf(u'\n', start);
    const qsizetype end = nl < 0 ? text.size() : nl;
    const bool cr = end > start && text[end - 1] == u'\r';
    const QString eol = nl < 0 ? QString() : (cr ? QStringLiteral("\r\n") : QStringLiteral("\n"));
    doc.lines << ParseLine(text.mid(start, end - start - (cr ? 1 : 0)), eol);
    start = nl < 0 ? text.size() : nl + 1;
  }
  return doc;
}

[[noreturn]] void WriteFailed(const QString &fileName) {
  throw EIniFileException(
      QStringLiteral("Не удалось записать файл настроек \"%1\"").arg(fileName));
}

void Save(const QString &fileName, const TDocument &doc) {
  if (fileName.isEmpty()) WriteFailed(fileName);
  QString text;
  for (const TLine &line : doc.lines) text += line.text + line.eol;
  // Written aside and renamed over the old file, so that a failed write loses nothing.
  QSaveFile file(fileName);
  file.setDirectWriteFallback(true);
  if (!file.open(QIODevice::WriteOnly)) WriteFailed(fileName);
  const QByteArray bytes = EncodeText(text, doc.encoding);
  if (file.write(bytes) != bytes.size() || !file.commit()) WriteFailed(fileName);
}

void CheckSingleLine(const QString &fileName, const QString &text) {
  if (text.contains(u'\r') || text.contains(u'\n')) {
    throw EIniFileException(
        QStringLiteral("Не удалось записать файл настроек \"%1\": перевод строки в \"%2\"")
            .arg(fileName, text));
  }
}

bool ParseInteger(QString text, std::int32_t &value) {
  bool ok = false;
  if (text.size() > 2 && text.startsWith(u'0') && (text[1] == u'x' || text[1] == u'X')) {
    text = u'$' + text.mid(2);
  }
  if (text.startsWith(u'$')) {
    value = static_cast<std::int32_t>(text.mid(1).toUInt(&ok, 16));
  } else {
    value = text.toInt(&ok, 10);
  }
  return ok;
}

}  // namespace

TIniFile::TIniFile(QString fileName) : fileName_(std::move(fileName)) {}

TIniFile::~TIniFile() = default;

bool TIniFile::ReadValue(const QString &section, const QString &key, QString &value) const {
  std::lock_guard guard(FileLock());
  const TDocument doc = Load(fileName_);
  const qsizetype i = doc.FindKey(section, key);
  if (i < 0 || !doc.lines[i].hasValue) return false;
  value = doc.lines[i].value;
  return true;
}

QString TIniFile::ReadString(const QString &section, const QString &key,
                             const QString &defaultValue) const {
  QString value;
  return ReadValue(section, key, value) ? StripQuotes(value) : defaultValue;
}

QString TIniFile::ReadRawString(const QString &section, const QString &key,
                                const QString &defaultValue) const {
  QString value;
  return ReadValue(section, key, value) ? value : defaultValue;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value) {
  CheckSingleLine(fileName_, section);
  CheckSingleLine(fileName_, key);
  CheckSingleLine(fileName_, value);
  std::lock_guard guard(FileLock());
  TDocument doc = Load(fileName_);
  const qsizetype existing = doc.FindKey(section, key);
  if (existing >= 0) {
    TLine &line = doc.lines[existing];
    line = ParseLine(line.name + u'=' + value, line.eol);
  } else if (const qsizetype header = doc.FindSection(section); header >= 0) {
    qsizetype at = header + 1;
    for (qsizetype i = header + 1, end = doc.SectionEnd(header); i < end; ++i) {
      if (doc.lines[i].kind == TLine::kKey) at = i + 1;
    }
    doc.InsertLine(at, key + u'=' + value);
  } else {
    if (!doc.lines.isEmpty() && !doc.lines.back().text.trimmed().isEmpty()) {
      doc.InsertLine(doc.lines.size(), QString());
    }
    doc.InsertLine(doc.lines.size(), u'[' + section + u']');
    doc.InsertLine(doc.lines.size(), key + u'=' + value);
  }
  Save(fileName_, doc);
}

std::int32_t TIniFile::ReadInteger(const QString &section, const QString &key,
                                   std::int32_t defaultValue) const {
  std::int32_t value = 0;
  return ParseInteger(ReadString(section, key, QString()), value) ? value : defaultValue;
}

void TIniFile::WriteInteger(const QString &section, const QString &key, std::int32_t value) {
  WriteString(section, key, QString::number(value));
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString &section) const {
  return !ReadSection(section).isEmpty();
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const {
  return ReadSection(section).contains(key, Qt::CaseInsensitive);
}

QStringList TIniFile::ReadSection(const QString &section) const {
  std::lock_guard guard(FileLock());
  QStringList keys;
  const TDocument doc = Load(fileName_);
  for (const TLine *line : doc.KeyLines(section)) keys << line->name;
  return keys;
}

QStringList TIniFile::ReadSections() const {
  std::lock_guard guard(FileLock());
  QStringList sections;
  for (const TLine &line : Load(fileName_).lines) {
    if (line.kind == TLine::kSection) sections << line.name;
  }
  return sections;
}

QStringList TIniFile::ReadSectionValues(const QString &section) const {
  std::lock_guard guard(FileLock());
  const TDocument doc = Load(fileName_);
  QStringList values;
  for (const TLine *line : doc.KeyLines(section)) {
    values << line->name + u'=' + StripQuotes(line->value);
  }
  return values;
}

void TIniFile::EraseSection(const QString &section) {
  std::lock_guard guard(FileLock());
  TDocument doc = Load(fileName_);
  const qsizetype header = doc.FindSection(section);
  if (header < 0) return;
  doc.lines.remove(header, doc.SectionEnd(header) - header);
  Save(fileName_, doc);
}

void TIniFile::DeleteKey(const QString &section, const QString &key) {
  std::lock_guard guard(FileLock());
  TDocument doc = Load(fileName_);
  const qsizetype i = doc.FindKey(section, key);
  if (i < 0) return;
  // The line before a removed last line keeps the file's habit of ending or not.
  if (i == doc.lines.size() - 1 && i > 0 && doc.lines[i].eol.isEmpty())
    doc.lines[i - 1].eol.clear();
  doc.lines.removeAt(i);
  Save(fileName_, doc);
}

bool ParseIniBool(const QString &text, bool defaultValue) {
  const QString value = text.trimmed();
  if (value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
  if (value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  bool ok = false;
  const qlonglong number = value.toLongLong(&ok);
  return ok ? number != 0 : defaultValue;
}
