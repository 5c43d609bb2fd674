// Where the program's files lie, how time is converted and what the machine is: the free
// routines every subsystem and the install helper use. Qt Core only, no log, no widgets.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

class QDateTime;

inline constexpr char kGlobalIniName[] = "ovant-center.ini";
inline constexpr char kMachineIdFile[] = "/etc/machine-id";

// Paths use "/": the name is kept, the separator is the platform's.
QString AddTrailingBackslash(const QString &path);

// The arguments of the process without the program path.
QStringList GetCommandLineArguments();
QString GetCommandLineText();
bool HasCommandLineSwitch(const QString &aSwitch);
bool HasCommandLineSwitch(const QStringList &args, const QString &aSwitch);
bool GetCommandLineSwitchValue(const QString &aSwitch, QString &value);
bool GetCommandLineSwitchValue(const QStringList &args, const QString &aSwitch, QString &value);

// The folder of the running program file, ending in "/".
QString GetProgramFolder();
// "-DBPATH " when it names an existing folder; else the program's folder when it may be
// written (a portable install); else $XDG_DATA_HOME/ovantcenter/. Always ends in "/".
// The folder is not created here.
QString GetDataFolder();
QString GetDataFolder(const QStringList &args, const QString &programFolder);
QString GetIniFileName();
QString GetIniFileName(const QStringList &args, const QString &programFolder);

std::int64_t GetUtcUnixTime();
// Days to add to the local time of this instant to get UTC.
double ReadTimeZoneBias();
double GetTimeZoneBias();
// Each conversion applies the zone's rules for the instant converted, not today's bias.
std::int64_t LocalSecondsToUtcSeconds(std::int64_t localSeconds);
QDateTime UtcSecondsToLocalDateTime(std::uint32_t utcSeconds);
std::int64_t LocalDateTimeToUtcSeconds(const QDateTime &dateTime);
QString FormatRelativeDateTime(const QDateTime &dateTime);
QString FormatRelativeDateTime(const QDateTime &dateTime, const QDateTime &now);

// Only the program's own file carries a version here; any other file answers zeros.
void GetFileVersion(const QString &fileName, std::uint16_t &major, std::uint16_t &minor,
                    std::uint16_t &release, std::uint16_t &build);
QString GetFileVersionText(const QString &fileName);
QString GetSystemInfoText();

QString GetProductSiteUrl(const QString &marketKind);
QString AppendCommaItem(const QString &list, const QString &item);
QString GetProductKindList();

QString StrToHex(const QByteArray &bytes);
// False, with no bytes, when a pair is not hexadecimal; an odd last digit is ignored.
bool HexToStr(const QString &text, QByteArray &bytes);

// The serial of the file system that holds rootPath; 0 or the errno of the failure.
int GetVolumeSerialText(const QString &rootPath, QString &text);
// Throw Exception("Не удалось получить информацию. Ошибка <code>") when the machine id
// cannot be read.
void ComputeMachineCode(QByteArray &code, const QString &machineIdFile = kMachineIdFile);
void GetMachineCode(QByteArray &code);
QByteArray XorWithMachineCode(const QByteArray &ignored, const QByteArray &data);
QByteArray XorWithMachineCode(const QByteArray &ignored, const QByteArray &data,
                              const QByteArray &machineCode);

// folder ends in "/". On failure message gets the reason and the result is false.
bool TestFolderAccess(const QString &folder, QString &message);

QString GroupDigits(const QString &number, int groupSize);

QString GetCellName(int a, int n);
void ParseCellName(const QString &text, int &a, int &n);
