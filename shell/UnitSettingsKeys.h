// Every settings key the options bind, in one table: its file and section, the control
// that shows it, the form of its value and its default. Whoever reads or writes one of
// these keys goes through this table, so an absent key always reads as the same default
// and a value equal to its default never stays in a file.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TIniFile;

enum class TSettingsFile : std::uint8_t {
  sfGlobal,   // "ovant-center.ini" of the program
  sfProfile,  // the signed-in user's "profile.ini"
};

// How a value is written; ReadSettingsKey gives every key back in this form.
enum class TValueForm : std::uint8_t {
  vfCheck,        // "1" or "0"; read also from any number and from "True"/"False"
  vfText,         // as typed
  vfItemText,     // the text of a combo box item
  vfItemIndex,    // the decimal index of a combo box item; no number reads as "0"
  vfNumber,       // a position or a count of minutes or seconds; no number reads as default
  vfColour,       // a colour identifier or "$00BBGGRR"
  vfPath,         // a full file path
  vfRadioTag,     // the decimal Tag of the checked radio button
  vfQuoted,       // a device name, written in double quotes with inner quotes doubled
  vfDisplayName,  // the Russian text of a display-name variant
  vfProtected,    // a secret: lives in the secret store, never in the file
};

struct TSettingsKey {
  TSettingsFile File;
  QString Section;
  QString Key;
  QString Control;
  TValueForm Form;
  QString Default;
  // The application event announced after the key was saved (-1: none), and whether it
  // is announced at all.
  std::int32_t EventNumber = -1;
  bool Announce = true;
  QStringList Items;  // item texts of a combo box, in index order
};

inline const QString kOptionsSection = QStringLiteral("Options");
inline const QString kTarskMainSection = QStringLiteral("TARSK_MAIN");
inline const QString kOvantSettingsSection = QStringLiteral("Ovant_Settings");
inline const QString kOvantServersSection = QStringLiteral("Ovant_Servers");
inline const QString kMainSection = QStringLiteral("Main");
inline const QString kKeyAutoSetOvantServers = QStringLiteral("AutoSetOvantServers");
inline const QString kKeyAllowRunAtStartup = QStringLiteral("AllowRunAtSturtup");
inline const QString kKeyProxyPasswd = QStringLiteral("ProxyPasswd");
inline const QString kKeyContactUserName = QStringLiteral("ChContactUserName");

// The event number of the forum highlight option and of the trading terminal's page.
inline constexpr std::int32_t kForumHighlightEvent = 1;
inline constexpr std::int32_t kTerminalOptionsEvent = 16;

// Every key, in the order the options pages bind them.
const std::vector<TSettingsKey> &SettingsKeys();
// Section and key are matched without regard to case, as the files match them; none
// when the table does not hold the key.
const TSettingsKey *FindSettingsKey(const QString &section, const QString &key);

// The stored value in the key's form; an absent key, and a value its form cannot hold,
// read as the default. A protected key always reads as empty here.
QString ReadSettingsKey(const TIniFile &ini, const TSettingsKey &key);
// Deletes the key when the value equals the default, else writes it in the key's form.
// Throws EIniFileException when the file cannot be written, and std::logic_error for a
// protected key, which must never reach a file.
void WriteSettingsKey(TIniFile &ini, const TSettingsKey &key, const QString &value);
// Turns any text of the key into the value the key's form writes.
QString NormalizeSettingsValue(const TSettingsKey &key, const QString &text);

// A Boolean settings text: any number (non-zero is true), "True" or "False" in any case;
// anything else is the default.
bool SettingsBool(const QString &text, bool defaultValue);
QString SettingsBoolText(bool value);

// The nine ways a contact's name is shown.
inline constexpr int kDefaultDisplayNameIndex = 2;
const QStringList &DisplayNameTexts();
const QStringList &DisplayNameInternalNames();
// The index whose text or internal name equals the text exactly; the default for a
// blank text or one that matches nothing.
int DisplayNameIndex(const QString &text, int defaultIndex);
