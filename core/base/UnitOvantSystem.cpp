/*
 * Finds the folders and the ini file the process works with, converts between local and UTC time,
 * describes the machine, and converts short texts such as hex strings and cell names. Folder
 * lookups take the argument list and the program's folder and try the switch, the program folder
 * and the XDG folder in turn. Several routines come in pairs: a short overload gathers the process
 * state and passes it to a longer one that takes it as parameters. The time zone bias is the one
 * value kept between calls, behind a mutex; the rest is worked out again on each call.
 */
#include "core/base/UnitOvantSystem.h"

#include "core/base/Exception.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

// The trailing blank counts: GetCommandLineSwitchValue compares an argument's length with that of
// the switch, blank included, so "-DBPATH" and "-DBPATH=" both carry no value.
constexpr char kDataFolderSwitch[] = "-DBPATH ";
constexpr char kIniFolderSwitch[] = "-INIPATH ";
constexpr char kXdgAppFolder[] = "ovantcenter/";
constexpr int kMachineCodeHalf = 16;
constexpr std::int64_t kBiasCacheMs = 600000;

QString ProgramFile() {
  if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationFilePath();
  // The install helper runs inside a foreign process with no Qt application object.
  return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

// A switch value names a folder relative to the working folder of the start; later
// changes of the working folder must not move it.
bool SwitchFolder(const QStringList &args, const char *aSwitch, QString &folder) {
  QString value;
  if (!GetCommandLineSwitchValue(args, QString::fromLatin1(aSwitch), value)) return false;
  // A value that names no existing folder is treated like a missing switch, so the caller moves on
  // to its next choice.
  if (!QFileInfo(value).isDir()) return false;
  folder = AddTrailingBackslash(QDir(value).absolutePath());
  return true;
}

QString XdgDataFolder() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is invalid and must be ignored.
  if (base.isEmpty() || QDir::isRelativePath(base)) {
    base = QDir::homePath() + QStringLiteral("/.local/share");
  }
  return AddTrailingBackslash(base) + QString::fromLatin1(kXdgAppFolder);
}

// Seconds east of UTC in force at that very instant, daylight saving included: 10800 where the
// zone is at UTC+3.
int OffsetFromUtcAt(std::int64_t utcSeconds) {
  return QDateTime::fromSecsSinceEpoch(utcSeconds).offsetFromUtc();
}

// Floor, not truncation, so that halves round upward on both sides of 1970: 1499 gives 1, 1500
// gives 2, -500 gives 0 and -501 gives -1.
std::int64_t RoundToSeconds(std::int64_t msecs) {
  return static_cast<std::int64_t>(std::floor((static_cast<double>(msecs) + 500.0) / 1000.0));
}

int HexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  return -1;
}

// The second path is tried both when the first file cannot be opened and when it has no
// PRETTY_NAME line. An empty result means neither gave a name.
QString OsReleaseName() {
  for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
    while (!file.atEnd()) {
      const QString line = QString::fromUtf8(file.readLine()).trimmed();
      if (!line.startsWith(QLatin1String("PRETTY_NAME="))) continue;
      QString value = line.mid(12);
      // Only the opening quote is tested; the last character is dropped along with it. The size
      // test keeps a lone quote from being cut to a negative length.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
        value = value.mid(1, value.size() - 2);
      }
      return value.trimmed();
    }
  }
  return {};
}

// The code is an errno when the id file could not be opened or read, and -1 when it was read but
// does not hold a well-formed id.
[[noreturn]] void ThrowMachineInfoError(int code) {
  throw Exception(QStringLiteral("Не удалось получить информацию. Ошибка ") +
                  QString::number(code));
}

}  // namespace

QString AddTrailingBackslash(const QString &path) {
  // An empty path stays empty; adding the separator would turn "no folder" into the root folder.
  if (path.isEmpty() || path.endsWith('/')) return path;
  return path + '/';
}

QStringList GetCommandLineArguments() {
  if (QCoreApplication::instance() != nullptr) return QCoreApplication::arguments().mid(1);
  QFile file(QStringLiteral("/proc/self/cmdline"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // The kernel ends each argument with a zero byte, so "prog\0-a\0" splits into "prog", "-a" and
  // an empty part; the loop keeps only "-a".
  const QList<QByteArray> parts = file.readAll().split('\0');
  QStringList args;
  // The last part is the empty text after the final terminator.
  for (qsizetype i = 1; i + 1 < parts.size(); ++i) args.append(QString::fromLocal8Bit(parts[i]));
  return args;
}

QString GetCommandLineText() {
  QString text;
  // Each argument is followed by a blank, the last one too.
  for (const QString &arg : GetCommandLineArguments()) text += arg + ' ';
  return text;
}

bool HasCommandLineSwitch(const QString &aSwitch) {
  return HasCommandLineSwitch(GetCommandLineArguments(), aSwitch);
}

bool HasCommandLineSwitch(const QStringList &args, const QString &aSwitch) {
  // Trimming lets the switch constants with a trailing blank be passed here. The whole argument
  // must then match, so "-X=1" does not count as "-X".
  const QString wanted = aSwitch.trimmed();
  for (const QString &arg : args) {
    if (arg.compare(wanted, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

bool GetCommandLineSwitchValue(const QString &aSwitch, QString &value) {
  return GetCommandLineSwitchValue(GetCommandLineArguments(), aSwitch, value);
}

// The value must sit in the same argument as the switch: "-DBPATH=/data" and "-DBPATH/data" both
// give "/data". When no argument starts with the switch, value is left as it was.
bool GetCommandLineSwitchValue(const QStringList &args, const QString &aSwitch, QString &value) {
  const QString trimmed = aSwitch.trimmed();
  // The last occurrence wins, and an empty last one hides the earlier ones.
  for (qsizetype i = args.size() - 1; i >= 0; --i) {
    const QString &arg = args[i];
    if (!arg.startsWith(trimmed, Qt::CaseInsensitive)) continue;
    if (arg.size() <= aSwitch.size()) {
      value.clear();
      return false;
    }
    value = arg.mid(trimmed.size());
    if (value.startsWith('=')) value.remove(0, 1);
    // A switch given without its trailing blank must not report an empty value as found.
    return !value.isEmpty();
  }
  return false;
}

QString GetProgramFolder() {
  return AddTrailingBackslash(QFileInfo(ProgramFile()).absolutePath());
}

QString GetDataFolder() {
  return GetDataFolder(GetCommandLineArguments(), GetProgramFolder());
}

QString GetDataFolder(const QStringList &args, const QString &programFolder) {
  QString folder;
  if (SwitchFolder(args, kDataFolderSwitch, folder)) return folder;
  // access() answers for the real user of the process and only tests the permission; nothing is
  // created in the folder.
  if (!programFolder.isEmpty() &&
      ::access(QFile::encodeName(programFolder).constData(), W_OK) == 0) {
    return AddTrailingBackslash(programFolder);
  }
  return XdgDataFolder();
}

QString GetIniFileName() {
  return GetIniFileName(GetCommandLineArguments(), GetProgramFolder());
}

QString GetIniFileName(const QStringList &args, const QString &programFolder) {
  QString folder;
  // Without its own switch the ini file follows the data folder, so "-DBPATH " moves it as well.
  if (!SwitchFolder(args, kIniFolderSwitch, folder)) folder = GetDataFolder(args, programFolder);
  return folder + QString::fromLatin1(kGlobalIniName);
}

std::int64_t GetUtcUnixTime() {
  return RoundToSeconds(QDateTime::currentMSecsSinceEpoch());
}

double ReadTimeZoneBias() {
  // The result is a fraction of a day with the sign turned round: UTC+3 is 10800 seconds, which
  // gives -0.125.
  return -static_cast<double>(QDateTime::currentDateTime().offsetFromUtc()) / 86400.0;
}

// Answers from a value at most ten minutes old, so a daylight saving change can show up here that
// much later than in ReadTimeZoneBias.
double GetTimeZoneBias() {
  using Clock = std::chrono::steady_clock;
  static std::mutex lock;
  // Guarded by lock.
  static bool filled = false;
  static double bias = 0;
  static Clock::time_point readAt;
  const std::lock_guard guard(lock);
  // The steady clock keeps a change of the system time from stretching or cutting the ten minutes.
  // The filled flag is needed beside it, because a default readAt may lie less than ten minutes
  // before the first call.
  const Clock::time_point now = Clock::now();
  if (!filled || now - readAt > std::chrono::milliseconds(kBiasCacheMs)) {
    bias = ReadTimeZoneBias();
    readAt = now;
    filled = true;
  }
  return bias;
}

std::int64_t LocalSecondsToUtcSeconds(std::int64_t localSeconds) {
  // The offset depends on the instant sought; the offset at the wall-clock reading taken as
  // UTC lands within a day of it, and a second look there settles daylight saving.
  const std::int64_t guess = localSeconds - OffsetFromUtcAt(localSeconds);
  // Take a zone that goes from UTC+1 to UTC+2 at 01:00 UTC, and the local time 01:30 that day.
  // Read as UTC it falls after the change, so the guess subtracts two hours and gives 23:30. The
  // offset there is one hour, and the result is the right 00:30 UTC.
  return localSeconds - OffsetFromUtcAt(guess);
}

// The unsigned 32-bit argument covers 1970 to early 2106; a signed one would end in 2038.
QDateTime UtcSecondsToLocalDateTime(std::uint32_t utcSeconds) {
  return QDateTime::fromSecsSinceEpoch(utcSeconds);
}

std::int64_t LocalDateTimeToUtcSeconds(const QDateTime &dateTime) {
  // The milliseconds are rounded, not cut, so a time ending in .500 or later lands on the next
  // second.
  return RoundToSeconds(dateTime.toMSecsSinceEpoch());
}

QString FormatRelativeDateTime(const QDateTime &dateTime) {
  return FormatRelativeDateTime(dateTime, QDateTime::currentDateTime());
}

QString FormatRelativeDateTime(const QDateTime &dateTime, const QDateTime &now) {
  const QDateTime local = dateTime.toLocalTime();
  const QDate today = now.toLocalTime().date();
  // Calendar days are counted, not spans of 24 hours: 23:50 seen at 00:10 is already yesterday. A
  // date in the future gives a negative count and falls through to the forms with a date.
  const qint64 daysAgo = local.date().daysTo(today);
  if (daysAgo == 0) return local.toString(QStringLiteral("hh:mm"));
  if (daysAgo == 1) return local.toString(QStringLiteral("'Вчера' hh:mm"));
  if (local.date().year() == today.year()) return local.toString(QStringLiteral("dd.MM  hh:mm"));
  return local.toString(QStringLiteral("dd.MM.yy  hh:mm"));
}

void GetFileVersion(const QString &fileName, std::uint16_t &major, std::uint16_t &minor,
                    std::uint16_t &release, std::uint16_t &build) {
  major = minor = release = build = 0;
  const QString file = QFileInfo(fileName).canonicalFilePath();
  // Canonical paths are compared, so a symbolic link to the program file is recognised too. A file
  // that does not exist has an empty canonical path and keeps the zeros.
  if (file.isEmpty() || file != QFileInfo(ProgramFile()).canonicalFilePath()) return;
  major = OVANT_VERSION_MAJOR;
  minor = OVANT_VERSION_MINOR;
  release = OVANT_VERSION_PATCH;
  build = OVANT_VERSION_TWEAK;
}

// A file other than the running program gives "v.0.0.0.0", not an empty text.
QString GetFileVersionText(const QString &fileName) {
  std::uint16_t major, minor, release, build;
  GetFileVersion(fileName, major, minor, release, build);
  return QStringLiteral("v.%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
}

QString GetSystemInfoText() {
  QString text;
  utsname name{};
  if (::uname(&name) == 0) {
    text = QString::fromLocal8Bit(name.sysname) + ' ' + QString::fromLocal8Bit(name.release);
  } else {
    text = QStringLiteral("Unknown");
  }
  const QString distribution = OsReleaseName();
  text += QStringLiteral("; SPack: ") +
          (distribution.isEmpty() ? QStringLiteral("unkn") : distribution);
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) {
    // Multiplied as doubles, so the byte count cannot overflow a long. 2097152 pages of 4096 bytes
    // give 8192. The part is left out when sysconf does not know either number.
    const double megabytes = static_cast<double>(pages) * static_cast<double>(pageSize) / 1048576.0;
    text += QStringLiteral("; %1 RAM").arg(megabytes, 0, 'f', 0);
  }
  text += QStringLiteral("; MAP=\"") + QStringLiteral(OVANT_BUILD_LABEL) + '"';
  return text;
}

QString GetProductSiteUrl(const QString &marketKind) {
  struct Site {
    const char *kind;
    const char *url;
  };
  // The market sites of this installation.
  static constexpr std::array<Site, 7> kSites = {{
      {"realty", "https://realty.ovant.example/"},
      {"tarsk", "https://tarsk.ovant.example/"},
      {"bill", "https://bill.ovant.example/"},
      {"repo", "https://bill.ovant.example/"},
      {"bond", "https://bond.ovant.example/"},
      {"stock", "https://stock.ovant.example/"},
      {"debt", "https://debt.ovant.example/"},
  }};
  for (const Site &site : kSites) {
    if (marketKind == QLatin1String(site.kind)) return QString::fromLatin1(site.url);
  }
  // An unknown or empty kind gets the second row, so that row must keep its place when the table
  // changes. Kinds are compared with case.
  return QString::fromLatin1(kSites[1].url);
}

// Only the list is tested: an empty item added to a filled list still brings its comma.
QString AppendCommaItem(const QString &list, const QString &item) {
  return list.isEmpty() ? item : list + ',' + item;
}

QString GetProductKindList() {
  return AppendCommaItem(QString(), QStringLiteral("tarsk"));
}

QString StrToHex(const QByteArray &bytes) {
  return QString::fromLatin1(bytes.toHex().toUpper());
}

bool HexToStr(const QString &text, QByteArray &bytes) {
  bytes.clear();
  // The bytes are collected apart and handed over only at the end, so a bad pair found late leaves
  // the caller with an empty result and not with the first half.
  QByteArray out;
  out.reserve(text.size() / 2);
  for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out.append(static_cast<char>(high * 16 + low));
  }
  bytes = out;
  return true;
}

int GetVolumeSerialText(const QString &rootPath, QString &text) {
  struct statvfs info {};
  if (::statvfs(QFile::encodeName(rootPath).constData(), &info) != 0) return errno;
  // Only the low 32 bits of the file system id are kept. On failure text is not touched.
  text = QString::number(static_cast<std::uint32_t>(info.f_fsid));
  return 0;
}

// Turns the id into 32 decimal digits: its two halves are combined into one number of at most 16
// digits, and that number is written twice. On an exception code keeps its old value.
void ComputeMachineCode(QByteArray &code, const QString &machineIdFile) {
  const int fd = ::open(QFile::encodeName(machineIdFile).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowMachineInfoError(errno);
  char buffer[64];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  // Saved before close(), which may overwrite errno.
  const int readError = errno;
  ::close(fd);
  if (got < 0) ThrowMachineInfoError(readError);
  // The id is 32 hexadecimal digits, written once at installation and kept across disks.
  const QByteArray id = QByteArray(buffer, got).trimmed();
  // The buffer is larger than the id and its line end, so a longer file shows up as a wrong size
  // here and is refused instead of being cut to fit.
  if (id.size() != 32) ThrowMachineInfoError(-1);
  bool okHigh = false;
  bool okLow = false;
  const std::uint64_t high = id.left(16).toULongLong(&okHigh, 16);
  const std::uint64_t low = id.mid(16).toULongLong(&okLow, 16);
  if (!okHigh || !okLow) ThrowMachineInfoError(-1);
  constexpr std::uint64_t kSixteenDigits = 10000000000000000ULL;
  // Zeros fill the number up to 16 digits, so the code has the same length for every id. Halves of
  // 0x10 and 0x01 combine to 17, written as "0000000000000017".
  const QByteArray digits =
      QByteArray::number(static_cast<qulonglong>((high ^ low) % kSixteenDigits))
          .rightJustified(kMachineCodeHalf, '0');
  code = digits + digits;
}

void GetMachineCode(QByteArray &code) {
  ComputeMachineCode(code);
}

QByteArray XorWithMachineCode(const QByteArray &ignored, const QByteArray &data) {
  QByteArray code;
  GetMachineCode(code);
  return XorWithMachineCode(ignored, data, code);
}

QByteArray XorWithMachineCode(const QByteArray & /*ignored*/, const QByteArray &data,
                              const QByteArray &machineCode) {
  // The shorter input counts as zero bytes beyond its end, and the result has at least 32 bytes.
  // Running the result through again with the same code gives data back, filled with zeros to that
  // length.
  const qsizetype size =
      std::max<qsizetype>({2 * kMachineCodeHalf, data.size(), machineCode.size()});
  QByteArray out(size, '\0');
  for (qsizetype i = 0; i < size; ++i) {
    const char k = i < machineCode.size() ? machineCode[i] : '\0';
    const char d = i < data.size() ? data[i] : '\0';
    out[i] = static_cast<char>(k ^ d);
  }
  return out;
}

// Creates, writes, reads back and removes a small file, so the answer comes from real operations
// and not from permission bits. message is set only on failure.
bool TestFolderAccess(const QString &folder, QString &message) {
  const QString cannotWrite = QStringLiteral("У Вас нет прав на запись в файл");
  const QString cannotRead = QStringLiteral("У Вас нет прав на чтение из файла");
  // A fresh name each time: a file of that name planted beforehand is never written.
  QByteArray path = QFile::encodeName(AddTrailingBackslash(folder) + QStringLiteral("temp.XXXXXX"));
  // mkostemp replaces the X's inside path itself; the later open and unlink calls rely on path
  // holding the final name.
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    message = cannotWrite;
    return false;
  }
  static constexpr char kLine[] = "temp\n";
  const bool written = ::write(fd, kLine, sizeof kLine - 1) == sizeof kLine - 1;
  // The result of close() counts too, because some file systems report a failed write only then.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(path.constData());
    message = cannotWrite;
    return false;
  }
  QFile file(QFile::decodeName(path));
  const bool read = file.open(QIODevice::ReadOnly) && file.readLine().trimmed() == "temp";
  file.close();
  ::unlink(path.constData());
  if (!read) {
    message = cannotRead;
    return false;
  }
  return true;
}

// Digits are grouped from the right, in the integer part only: "1234567" by 3 becomes "1 234 567".
// The fraction starts at the default locale's decimal point and is put back unchanged.
QString GroupDigits(const QString &number, int groupSize) {
  if (groupSize <= 0) return number;
  const qsizetype separator = number.indexOf(QLocale().decimalPoint());
  QString integer = separator < 0 ? number : number.left(separator);
  const QString fraction = separator < 0 ? QString() : number.mid(separator);
  QString sign;
  // The sign is taken off first; otherwise "-123456" would count as seven characters and become "-
  // 123 456".
  if (integer.startsWith('-') || integer.startsWith('+')) {
    sign = integer.left(1);
    integer.remove(0, 1);
  }
  for (qsizetype at = integer.size() - groupSize; at > 0; at -= groupSize) integer.insert(at, ' ');
  return sign + integer + fraction;
}

QString GetCellName(int a, int n) {
  QString letters;
  // Letters count without a zero digit, hence the -1 in each step: 26 gives "Z", 27 gives "AA" and
  // 28 gives "AB". For 28, rest is 27, which yields "B" and leaves 0, which yields "A". With a
  // below 1 there are no letters, only the number.
  for (int rest = a - 1; rest >= 0; rest = rest / 26 - 1) {
    letters.prepend(QChar(u'A' + rest % 26));
  }
  return letters + QString::number(n);
}

// The way back from GetCellName, with an optional sign in front: "AB12" gives 1 * 26 + 2 = 28 and
// 12. Only capital Latin letters count, a missing part gives 0, and what follows the digits is
// ignored.
void ParseCellName(const QString &text, int &a, int &n) {
  a = 0;
  n = 0;
  qsizetype i = 0;
  if (text.startsWith(QChar(0x2116))) i = 1;  // "№"
  bool tooLong = false;
  for (; i < text.size() && text[i] >= 'A' && text[i] <= 'Z'; ++i) {
    // Link texts come from other users: a letter run that does not fit is no number.
    if (a > (std::numeric_limits<int>::max() - 26) / 26) tooLong = true;
    if (!tooLong) a = a * 26 + (text[i].unicode() - 64);
  }
  // The loop has still walked over the whole run of letters, so the digits behind it are found and
  // n is set as usual.
  if (tooLong) a = 0;
  qsizetype end = i;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  bool ok = false;
  const int value = text.mid(i, end - i).toInt(&ok);
  // Both a missing number and one too large for an int end as 0.
  n = ok ? value : 0;
}
