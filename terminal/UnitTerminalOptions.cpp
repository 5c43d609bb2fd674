/*
 * Holds one terminal's settings, moves them between memory and the sections of the user's
 * profile.ini, and builds the names of the per-user files. One table, built on first use, gives
 * the options page's MAIN keys with their default texts. The flag and colour readers take their
 * fallback from it, and the constructor runs the same reading code over an empty ini to get its
 * starting values. Section and file names are derived from the terminal's kind name and user id at
 * each call, so a change of either shows at once.
 */
#include "terminal/UnitTerminalOptions.h"

#include <algorithm>

#include "core/SDK/IniFiles.h"
#include "core/base/UnitOvantSystem.h"
#include "messenger/UnitMessengerDefaults.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitTerminalView.h"

namespace {

using F = TTerminalKeyForm;

QString Flag(bool on) {
  return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Defaults are kept as the text a file would hold, so an absent key and a key written with its
// default go through the same parsing.
std::vector<TTerminalProfileKey> BuildMainKeys() {
  // The grid colours start as the program's own list colours.
  const TRowColors colours;
  auto colour = [](const char *key, TColor value) {
    return TTerminalProfileKey{key, F::tkColour, ColorToString(value)};
  };
  return {
      {kTerKeyShowRestoreWindowsDialog, F::tkFlag, Flag(true)},
      {kTerKeyRestoreWindowsAtStart, F::tkFlag, Flag(true)},
      {kTerKeyAutoDeleteOldRq, F::tkFlag, Flag(true)},
      {kTerKeyAutoDeleteOldRqTime, F::tkItemIndex, QStringLiteral("0")},
      {kTerKeyAskBeforeDeleteRq, F::tkFlag, Flag(true)},
      {kTerKeyNewRqOnTop, F::tkFlag, Flag(false)},
      {kTerKeySaleAreaOnTop, F::tkFlag, Flag(false)},
      colour(kTerKeyEvenColor, colours.EvenLine),
      colour(kTerKeyOddColor, colours.OddLine),
      colour(kTerKey1HourColor, colours.Msg1Hour),
      colour(kTerKey2HourColor, colours.Msg2Hour),
      colour(kTerKey4HourColor, colours.Msg4Hour),
      colour(kTerKey8HourColor, colours.Msg8Hour),
  };
}

// The key must be one of the table's. The Tarsk kind's own kTerKeyToolFilterWidth is not in it and
// so cannot be read through here.
const TTerminalProfileKey &MainKey(const char *key) {
  const TTerminalProfileKey *found = FindTerminalMainKey(QLatin1String(key));
  Q_ASSERT(found);
  return *found;
}

bool ReadFlag(const TIniFile &ini, const QString &section, const char *key) {
  const TTerminalProfileKey &entry = MainKey(key);
  // The table's default serves twice: as the text for an absent key, and as the value handed to
  // the parser beside it.
  return ParseIniBool(ini.ReadString(section, QLatin1String(key), entry.Default),
                      entry.Default == QLatin1String("1"));
}

// The default text is parsed first, so that a value is ready when the file's text proves
// unreadable.
TColor ReadColour(const TIniFile &ini, const QString &section, const char *key) {
  const TTerminalProfileKey &entry = MainKey(key);
  TColor fallback = 0;
  StringToColor(entry.Default, fallback);
  TColor colour = fallback;
  // A text that names no colour keeps the default.
  if (!StringToColor(ini.ReadString(section, QLatin1String(key), entry.Default).trimmed(), colour))
    colour = fallback;
  return colour;
}

}  // namespace

const std::vector<TTerminalProfileKey> &TerminalMainKeys() {
  // Built once at the first call and not changed afterwards, so the entry pointers that
  // FindTerminalMainKey gives out stay valid.
  static const std::vector<TTerminalProfileKey> keys = BuildMainKeys();
  return keys;
}

const TTerminalProfileKey *FindTerminalMainKey(const QString &key) {
  for (const TTerminalProfileKey &entry : TerminalMainKeys())
    if (key.compare(QLatin1String(entry.Key), Qt::CaseInsensitive) == 0) return &entry;
  return nullptr;
}

TTerminalOptions::TTerminalOptions(TBaseTerminal *terminal)
    : terminal_(terminal), programFolder_(GetProgramFolder()) {
  // The sale area flag defaults to "0", which equals the member's initial false, so
  // SetSaleAreaOnTop returns early here and the terminal is not asked for its views.
  ReadMainSection(TIniFile(QString()), QString());  // no file: every key's default
}

TTerminalOptions::~TTerminalOptions() = default;

void TTerminalOptions::ReadExtra(const TIniFile &) {}

void TTerminalOptions::WriteExtra(TIniFile &) {}

QString TTerminalOptions::DataFolder() const {
  // A folder that was set wins; otherwise the answer is worked out anew at each call, so a later
  // SetProgramFolder still counts.
  if (!dataFolder_.isEmpty()) return AddTrailingBackslash(dataFolder_);
  return GetDataFolder(GetCommandLineArguments(), programFolder_);
}

// User 42 under "/data/" gives "/data/42/". The demo id is replaced by a fixed folder name and
// never appears as a number.
QString TTerminalOptions::UserFolderOf(const QString &dataFolder, std::int32_t userId) {
  const QString name = userId == TBaseTerminal::kDemoUserId ? QString::fromLatin1(kTerDemoUserFolder)
                                                            : QString::number(userId);
  return AddTrailingBackslash(dataFolder) + name + u'/';
}

QString TTerminalOptions::GetUserFolder() const {
  return UserFolderOf(DataFolder(), terminal_->UserId());
}

QString TTerminalOptions::GetProfileFileName() const {
  return GetUserFolder() + QStringLiteral("profile.ini");
}

QString TTerminalOptions::GetDatabaseFileName() const {
  return GetKindName() + QStringLiteral("ter.dat");
}

QString TTerminalOptions::GetSectionPrefix() const {
  return GetKindName().toUpper() + u'_';
}

QString TTerminalOptions::GetKindName() const {
  return terminal_->KindName();
}

QString TTerminalOptions::GetInfoMenuSection() const {
  return Section(kTerSectionInfoMenu);
}

// For the kind "tarsk" the name "MAIN" becomes "TARSK_MAIN", which keeps the kinds' sections apart
// within one profile.
QString TTerminalOptions::Section(const char *name) const {
  return GetSectionPrefix() + QLatin1String(name);
}

std::int32_t TTerminalOptions::GetDateColumn() const {
  return terminal_->DateColumn();
}

void TTerminalOptions::SetSaleAreaOnTop(bool on) {
  if (on == saleAreaOnTop_) return;
  // Stored before the views are told, so a view that reads the option back while handling the call
  // finds the new value.
  saleAreaOnTop_ = on;
  for (int i = 0; i < terminal_->ViewCount(); ++i) terminal_->GetView(i)->SetSaleAreaOnTop(on);
}

void TTerminalOptions::ReadGuide(const TIniFile &ini) {
  const QString guide = Section(kTerSectionGuide);
  OwnElements = ini.ReadString(guide, QLatin1String(kTerKeyOwnElements), DefaultOwnElements);
  HotElements = ini.ReadString(guide, QLatin1String(kTerKeyHotElements), QString());
  // Sizes below the minimum are raised on reading: a stored height of 300 becomes 500, while 800
  // stays. There is no upper bound.
  Height = std::max(kTerMinHeight, ini.ReadInteger(guide, QLatin1String(kTerKeyHeight), kTerMinHeight));
  Width = std::max(kTerMinWidth, ini.ReadInteger(guide, QLatin1String(kTerKeyWidth), kTerMinWidth));
  SplitterWidth = std::max(kTerMinSplitterWidth,
                           ini.ReadInteger(guide, QLatin1String(kTerKeySpliterWidth), 272));
}

// Index 1 gives 1209600 seconds, which is 14 days. Index 3 or -1 lies outside the table and leaves
// the age at 0, as does a cleared flag.
void TTerminalOptions::ReadAutoDelete(const TIniFile &ini) {
  const QString main = Section(kTerSectionMain);
  AutoDeleteAge = 0;
  if (!ReadFlag(ini, main, kTerKeyAutoDeleteOldRq)) return;
  // The 0 repeats the default that the key table holds as "0"; the two have to change together.
  const int index = ini.ReadInteger(main, QLatin1String(kTerKeyAutoDeleteOldRqTime), 0);
  if (index >= 0 && index < int(std::size(kTerAutoDeleteAges)))
    AutoDeleteAge = kTerAutoDeleteAges[index];
}

void TTerminalOptions::ReadTreeOptions(const TIniFile &ini) {
  TreeOptions = ini.ReadSectionValues(Section(kTerSectionTreeOptions));
}

void TTerminalOptions::ReadMain(const TIniFile &ini) {
  ReadMainSection(ini, Section(kTerSectionMain));
}

void TTerminalOptions::ReadMainSection(const TIniFile &ini, const QString &main) {
  ShowRestoreWindowsDialog = ReadFlag(ini, main, kTerKeyShowRestoreWindowsDialog);
  RestoreWindowsAtStart = ReadFlag(ini, main, kTerKeyRestoreWindowsAtStart);
  AskBeforeDeleteRq = ReadFlag(ini, main, kTerKeyAskBeforeDeleteRq);
  NewRqOnTop = ReadFlag(ini, main, kTerKeyNewRqOnTop);
  // Goes through the setter instead of the field, so that views already registered follow a
  // profile read.
  SetSaleAreaOnTop(ReadFlag(ini, main, kTerKeySaleAreaOnTop));
  EvenColor = ReadColour(ini, main, kTerKeyEvenColor);
  OddColor = ReadColour(ini, main, kTerKeyOddColor);
  Hour1Color = ReadColour(ini, main, kTerKey1HourColor);
  Hour2Color = ReadColour(ini, main, kTerKey2HourColor);
  Hour4Color = ReadColour(ini, main, kTerKey4HourColor);
  Hour8Color = ReadColour(ini, main, kTerKey8HourColor);
}

void TTerminalOptions::WriteGuide(TIniFile &ini) {
  // Must come before the writes: without it the file would get the texts as last read, not the
  // lists as the user left them.
  if (OnTakeElements) OnTakeElements(OwnElements, HotElements);
  const QString guide = Section(kTerSectionGuide);
  ini.WriteString(guide, QLatin1String(kTerKeyOwnElements), OwnElements);
  ini.WriteString(guide, QLatin1String(kTerKeyHotElements), HotElements);
  ini.WriteInteger(guide, QLatin1String(kTerKeyWidth), Width);
  ini.WriteInteger(guide, QLatin1String(kTerKeyHeight), Height);
  ini.WriteInteger(guide, QLatin1String(kTerKeySpliterWidth), SplitterWidth);
}

void TTerminalOptions::WriteTreeOptions(TIniFile &ini) const {
  const QString section = Section(kTerSectionTreeOptions);
  for (const QString &line : TreeOptions) {
    const qsizetype equals = line.indexOf(u'=');
    // Only the first "=" divides the line: "a=b=c" is written as key "a" with the value "b=c",
    // while "=x" and "x" are skipped.
    if (equals <= 0) continue;  // a line without a name is no key
    ini.WriteString(section, line.left(equals), line.mid(equals + 1));
  }
}

void TTarskTerminalOptions::ReadExtra(const TIniFile &ini) {
  // The fallback 300 repeats the field's initial value in the class.
  ToolFilterWidth = ini.ReadInteger(Section(kTerSectionMain), QLatin1String(kTerKeyToolFilterWidth), 300);
}

void TTarskTerminalOptions::WriteExtra(TIniFile &ini) {
  ini.WriteInteger(Section(kTerSectionMain), QLatin1String(kTerKeyToolFilterWidth), ToolFilterWidth);
}
