// The table of settings keys and the reading and writing of one key in its form.
#include "shell/UnitSettingsKeys.h"

#include <stdexcept>

#include "connection/UnitProxyInfo.h"
#include "core/SDK/IniFiles.h"
#include "core/UnitColorNotation.h"
#include "messenger/UnitMessengerDefaults.h"
#include "terminal/UnitTerminalOptions.h"

namespace {

using F = TValueForm;

// BuildTable copies these into the table, so SettingsKeys() should not be called from a static
// initialiser in another source file, which may run before them.
const QString kOne = QStringLiteral("1");
const QString kZero = QStringLiteral("0");

// Inner quotes are doubled so that Unquote can tell them from the closing one: a"b becomes "a""b".
QString Quote(QString value) {
  value.replace(QLatin1String("\""), QLatin1String("\"\""));
  return u'"' + value + u'"';
}

// The inner text of a value written by Quote; any other value unchanged.
QString Unquote(const QString &value) {
  // Text without a leading quote, such as the default device name, passes through as it is.
  if (!value.startsWith(u'"')) return value;
  QString inner;
  // Reads "a""b" as follows: a is copied, the pair at positions 2 and 3 gives one quote and the
  // extra step skips its second half, b is copied, and the quote at position 5 has no partner and
  // ends the loop. The result is a"b. Text after the closing quote is dropped; if that quote is
  // absent, everything up to the end is taken.
  for (qsizetype i = 1; i < value.size(); ++i) {
    if (value[i] != u'"') {
      inner += value[i];
    } else if (i + 1 < value.size() && value[i + 1] == u'"') {
      inner += u'"';
      ++i;
    } else {
      break;
    }
  }
  return inner;
}

// Defaults are written with the same function that NormalizeSettingsValue uses. WriteSettingsKey
// compares the two as text, so another notation here would keep a default colour from being
// recognised.
QString ColourText(TColor colour) {
  return ColorToString(colour);
}

// Runs once, from SettingsKeys(). Defaults that come from functions, such as the sound files, are
// therefore fixed at the first use of the table.
std::vector<TSettingsKey> BuildTable() {
  const TSettingsFile g = TSettingsFile::sfGlobal;
  const TSettingsFile p = TSettingsFile::sfProfile;
  const QString &o = kOptionsSection;
  const QString &t = kTarskMainSection;
  // BuiltInEffect compares a key's section with kColorsSection, case included, so the two texts
  // must agree for a saved colour to reach the rows.
  const QString c = QStringLiteral("Colors");
  // Taken from the defaults and not from RowColors(), which saved colours overwrite while the
  // program runs.
  const TRowColors &colours = DefaultRowColors();
  const QString device = QStringLiteral("Default Device");
  // Gives the common case: event number -1, announced, no item list. Entries that differ are
  // altered afterwards by the helpers below.
  auto key = [](TSettingsFile file, const QString &section, const char *name,
                const char *control, F form, QString def) {
    return TSettingsKey{file, section, QString::fromLatin1(name), QString::fromLatin1(control),
                        form, std::move(def), -1, true, {}};
  };
  // Works on its own copy of the entry and returns it. For vfItemIndex the length of the list is
  // also the limit of valid indexes; for vfItemText the list is not checked when a value is read
  // or written.
  auto items = [](TSettingsKey k, QStringList list) {
    k.Items = std::move(list);
    return k;
  };
  // The trading terminal's page binds the keys the terminal reads, with the terminal's
  // defaults.
  auto terminal = [&](const char *name, const char *control, F form, bool announce) {
    const TTerminalProfileKey *own = FindTerminalMainKey(QLatin1String(name));
    // The assertion is there only in debug builds. In a release build a name the terminal does not
    // know gets an empty default, so a new terminal entry needs its key in the terminal's own list
    // first.
    Q_ASSERT(own);
    TSettingsKey k = key(p, t, name, control, form, own ? own->Default : QString());
    k.EventNumber = kTerminalOptionsEvent;
    k.Announce = announce;
    return k;
  };

  // The key is the name in the file and the control is the name on the page, and they often
  // differ. A section and key pair must occur once, since FindSettingsKey returns the first match
  // and ignores case. Some control names differ only in case, such as ClPnlEven for the program's
  // rows and clPnlEven for the terminal's, so control names have to be compared exactly.
  std::vector<TSettingsKey> table{
      // Program-wide: proxy, servers, start-up, colours.
      key(g, kConnectingSection, "ConnectingUseProxy", "chConnectionUseProxy", F::vfCheck, kZero),
      items(key(g, kConnectingSection, "ConnectionType", "cbConnectionProxyType", F::vfItemText,
                QStringLiteral("Socks4")),
            {QStringLiteral("Socks4"), QStringLiteral("Socks5"), QStringLiteral("HTTPS")}),
      key(g, kConnectingSection, "ProxyAdres", "eConnectionProxyAddress", F::vfText, {}),
      key(g, kConnectingSection, "ProxyPort", "eConnectionProxyPort", F::vfText, {}),
      key(g, kConnectingSection, "ProxyAuth", "cbConnectionProxyAuthorization", F::vfCheck, kZero),
      key(g, kConnectingSection, "ProxyLogin", "eConnectionProxyUser", F::vfText, {}),
      key(g, kConnectingSection, "ProxyPasswd", "eConnectionProxyPassword", F::vfProtected, {}),
      key(g, kOvantSettingsSection, "AutoSetOvantServers", "chAutoOvantServers", F::vfCheck, kOne),
      key(g, kMainSection, "AllowRunAtSturtup", "ChRunAtStartUp", F::vfCheck, kZero),
      key(g, c, "COLOR_EVEN_LINE", "ClPnlEven", F::vfColour, ColourText(colours.EvenLine)),
      key(g, c, "COLOR_ODD_LINE", "ClPnlOdd", F::vfColour, ColourText(colours.OddLine)),
      key(g, c, "COLOR_MSG_RCV_1_HOUR", "ClPnl1hour", F::vfColour, ColourText(colours.Msg1Hour)),
      key(g, c, "COLOR_MSG_RCV_2_HOUR", "ClPnl2hour", F::vfColour, ColourText(colours.Msg2Hour)),
      key(g, c, "COLOR_MSG_RCV_4_HOUR", "ClPnl4hour", F::vfColour, ColourText(colours.Msg4Hour)),
      key(g, c, "COLOR_MSG_RCV_8_HOUR", "ClPnl8hour", F::vfColour, ColourText(colours.Msg8Hour)),
      // Contacts page.
      key(p, o, "ChDontShowFormAtStart", "ChDontShowFormAtStart", F::vfCheck, kZero),
      key(p, o, "ContactFormOnTop", "ChStayOnTop", F::vfCheck, kOne),
      key(p, o, "ChShowWarningDelContact", "ChShowWarningDelContact", F::vfCheck, kOne),
      key(p, o, "chAllowSortContactsByStatus", "chAllowSortContactsByStatus", F::vfCheck, kZero),
      key(p, o, "chShowCountInGroups", "chShowCountInGroups", F::vfCheck, kZero),
      key(p, o, "ContactMinimizeBtn", "ChMinimizeBtn", F::vfCheck, kZero),
      key(p, o, "ChContactFormTransparent", "cbTransparentForm", F::vfCheck, kZero),
      key(p, o, "speActiveFormTransparency", "tbActiveFormTransp", F::vfNumber,
          QStringLiteral("80")),
      key(p, o, "speNonActiveFormTransparency", "tbNonActiveFormTransp", F::vfNumber,
          QStringLiteral("20")),
      key(p, o, "chAutoRestoreCntForm", "chAutoRestoreCntForm", F::vfCheck, kZero),
      items(key(p, o, "ChContactUserName", "cbContactUserName", F::vfDisplayName,
                DisplayNameTexts().at(kDefaultDisplayNameIndex)),
            DisplayNameTexts()),
      // Messages page.
      key(p, o, "ChShowWarningDelMsg", "ChShowWarningDelMsg", F::vfCheck, kOne),
      key(p, o, "EnsureNewMsgFormExsist", "chbCreateNewMsgForm", F::vfCheck, kOne),
      key(p, o, "ChTabInMemoMsg", "chbTabsInMemoMsg", F::vfCheck, kZero),
      items(key(p, o, "ChMessageHotkey", "cbMessageHotkey", F::vfItemText,
                QStringLiteral("Ctrl+Enter")),
            {QStringLiteral("Ctrl+Enter"), QStringLiteral("Enter"),
             QStringLiteral("Двойной Enter")}),
      key(p, o, "ChMsgFormAsLineStatus", "ChMsgFormAsLineStatus", F::vfCheck, kZero),
      key(p, o, "ChMsgShowSmiles", "chMSGShowSmiles", F::vfCheck, kOne),
      key(p, o, "msgformHistoryViewCountStyle", "GroupBoxViewStyle", F::vfRadioTag, kZero),
      key(p, o, "chBoldMsgHeader", "chBoldMsgHeader", F::vfCheck, kOne),
      key(p, o, "chOtherLineMsgHeader", "chOtherLineMsgHeader", F::vfCheck, kZero),
      // Forum page.
      key(p, o, "ChShowWarningDelNotice", "ChShowWarningDelNotice", F::vfCheck, kOne),
      key(p, o, "AutoDeleteOldNotice", "chAllowAutoDelNotice", F::vfCheck, kOne),
      items(key(p, o, "AutoDeleteOldNoticeTime", "cbAutoDelNoticeTime", F::vfItemIndex, kZero),
            {QStringLiteral("1 года"), QStringLiteral("6 месяцев"), QStringLiteral("3 месяца"),
             QStringLiteral("1 месяца"), QStringLiteral("2 недель"), QStringLiteral("1 недели")}),
      key(p, o, "chAllowUnreadNotices", "chAllowUnreadNotices", F::vfCheck, kOne),
      [&] {
        // A lambda called on the spot, because key() cannot set an event number; the entry stays
        // announced.
        TSettingsKey k =
            key(p, o, "ChLetUnderMouseFocus", "chLetUnderMouseFocus", F::vfCheck, kZero);
        k.EventNumber = kForumHighlightEvent;
        return k;
      }(),
      // General page.
      key(p, o, "ShowStstusBar", "cbShowStatusBar", F::vfCheck, kOne),
      key(p, o, "ChMenuByOneClick", "CheckBoxMenuByOneClick", F::vfCheck, kZero),
      key(p, o, "DefaultSortDirectionIsDescended", "chbSortIsDescendent", F::vfCheck, kZero),
      key(p, o, "ShowElipsisInView", "chShowElipsis", F::vfCheck, kZero),
      key(p, o, "RunAllAttOnAtStart", "chRunAllAttOnAtStart", F::vfCheck, kOne),
      // Status page.
      key(p, o, "ChAutoAwayOnTime", "ChAutoAwayOnTime", F::vfCheck, kOne),
      key(p, o, "speAutoAwayOnTimeInterval", "speAutoAwayOnTimeInterval", F::vfNumber,
          QStringLiteral("7")),
      key(p, o, "ChAutoAwayOnWLock", "ChAutoAwayOnWLock", F::vfCheck, kZero),
      key(p, o, "ChAutoNAOnTime", "cbAllowNA", F::vfCheck, kOne),
      key(p, o, "speAutoNAOnTimeInterval", "seNAInterval", F::vfNumber, QStringLiteral("30")),
      key(p, o, "ChAllowReconnect", "ChAllowReconnect", F::vfCheck, kOne),
      key(p, o, "speReconnectTimeOut", "speReconnectTimeOut", F::vfNumber, QStringLiteral("20")),
      key(p, o, "ChDontGoOnlineAtStart", "ChDontGoOnlineAtStart", F::vfCheck, kZero),
      // Voice pages.
      key(p, o, "ChAllowVoiceConnect", "cbAllowVoice", F::vfCheck, kOne),
      key(p, o, "ChAutoDenyCallsUnknUsers", "cbAutoDenyCallFromUnkUsr", F::vfCheck, kZero),
      key(p, o, "ChAutoDenyCallsInDND", "cbAutoDenyCallsInDND", F::vfCheck, kOne),
      key(p, o, "InputSoundDevice", "comboInputDevices", F::vfQuoted, device),
      key(p, o, "NotificationSoundDevice", "comboOutRinging", F::vfQuoted, device),
      key(p, o, "VoiceOutSoundDevice", "comboOutVoice", F::vfQuoted, device),
      key(p, o, "ChAutoUnMuteOut", "chAutoUnMuteOut", F::vfCheck, kOne),
      key(p, o, "chApplyUsbPhone", "chApplyUsbPhone", F::vfCheck, kOne),
      // Sound notification page.
      key(p, o, "PlaySoundOnRcvMsg", "cbPlaySoundOnMsg", F::vfCheck, kOne),
      key(p, o, "SoundMsgRcvFileName", "pSoundMsgFileName", F::vfPath, GetIncomingSoundFile()),
      key(p, o, "PlaySoundOnRcvMsgVoice", "cbPlaySoundOnMsgVoice", F::vfCheck, kOne),
      key(p, o, "SoundMsgVoiceRcvFileName", "pSoundVoiceFileName", F::vfPath,
          GetVoiceSoundFile()),
      // The trading terminal's page.
      terminal(kTerKeyShowRestoreWindowsDialog, "chShowRestoreWindosDialog", F::vfCheck, false),
      terminal(kTerKeyRestoreWindowsAtStart, "chRestoreWindowsAtStart", F::vfCheck, false),
      terminal(kTerKeyAutoDeleteOldRq, "chAutoDeleteOldRq", F::vfCheck, false),
      items(terminal(kTerKeyAutoDeleteOldRqTime, "cbAutoDeleteOldRqTime", F::vfItemIndex, false),
            {QStringLiteral("1 месяца"), QStringLiteral("2 недель"), QStringLiteral("1 недели")}),
      terminal(kTerKeyAskBeforeDeleteRq, "chAskDelete", F::vfCheck, true),
      terminal(kTerKeyNewRqOnTop, "chNewRqOnTop", F::vfCheck, true),
      terminal(kTerKeySaleAreaOnTop, "chSaleAreaOnTop", F::vfCheck, true),
      terminal(kTerKeyEvenColor, "clPnlEven", F::vfColour, true),
      terminal(kTerKeyOddColor, "clPnlOdd", F::vfColour, true),
      terminal(kTerKey1HourColor, "clPnl1hour", F::vfColour, true),
      terminal(kTerKey2HourColor, "clPnl2hour", F::vfColour, true),
      terminal(kTerKey4HourColor, "clPnl4hour", F::vfColour, true),
      terminal(kTerKey8HourColor, "clPnl8hour", F::vfColour, true),
  };
  return table;
}

}  // namespace

// Built at the first call and never altered, so references and pointers to its entries stay valid
// until the program ends. TSettingsOption relies on this.
const std::vector<TSettingsKey> &SettingsKeys() {
  static const std::vector<TSettingsKey> table = BuildTable();
  return table;
}

// Returns the table's own entry, so callers go on with the table's spelling whatever case they
// asked in. A null result means the key is unknown and has to be handled.
const TSettingsKey *FindSettingsKey(const QString &section, const QString &key) {
  for (const TSettingsKey &entry : SettingsKeys()) {
    if (entry.Section.compare(section, Qt::CaseInsensitive) == 0 &&
        entry.Key.compare(key, Qt::CaseInsensitive) == 0)
      return &entry;
  }
  return nullptr;
}

bool SettingsBool(const QString &text, bool defaultValue) {
  return ParseIniBool(text, defaultValue);
}

// The only two texts a check box value is normalised to. The check box defaults written in this
// table use the same constants, which lets plain text comparison find a default.
QString SettingsBoolText(bool value) {
  return value ? kOne : kZero;
}

// Brings a value to the single spelling used for comparing, showing and writing. Reading and
// writing both pass through here, so a form's rule changed here applies in both directions.
QString NormalizeSettingsValue(const TSettingsKey &key, const QString &text) {
  bool ok = false;
  switch (key.Form) {
    case F::vfCheck:
      // A text that is no Boolean shows an unchecked box.
      return SettingsBoolText(SettingsBool(text, false));
    case F::vfItemIndex: {
      // An index outside the list falls back to the first entry and not to the key's default. With
      // three items "2" stays "2", while "3", "-1" and "x" all become "0".
      const int index = text.trimmed().toInt(&ok);
      return ok && index >= 0 && index < key.Items.size() ? QString::number(index) : kZero;
    }
    case F::vfNumber:
    case F::vfRadioTag: {
      // Rewriting the number removes blanks and leading zeros: " 007 " gives "7". Text that is no
      // int gives the key's default. The range is not checked, so "-5" stays "-5".
      const int number = text.trimmed().toInt(&ok);
      return ok ? QString::number(number) : key.Default;
    }
    case F::vfColour: {
      TColor colour = 0;
      // Different notations of one colour end up as the same text; a text that does not parse
      // gives the default.
      return StringToColor(text.trimmed(), colour) ? ColorToString(colour) : key.Default;
    }
    case F::vfDisplayName:
      // Internal names are turned into the shown text: "dunsFIO" has index 4 and gives "Фамилия
      // Имя Отчество". An unknown text gives the default name form.
      return DisplayNameTexts().at(DisplayNameIndex(text, kDefaultDisplayNameIndex));
    case F::vfProtected:
      return {};
    case F::vfText:
    case F::vfItemText:
    case F::vfPath:
    case F::vfQuoted:
      // These forms are kept as they stand, blanks included. They are listed instead of using a
      // default label, so that a compiler can warn when a new form has no case.
      break;
  }
  return text;
}

QString ReadSettingsKey(const TIniFile &ini, const TSettingsKey &key) {
  // The empty text stands for "not kept here"; TProxyPasswordOption gets the real value from the
  // secret store.
  if (key.Form == F::vfProtected) return {};
  // Quoted values carry their own quoting, which the plain read would undo only half.
  if (key.Form == F::vfQuoted) {
    const QString raw = ini.ReadRawString(key.Section, key.Key, key.Default);
    return Unquote(raw);
  }
  // Only an absent key takes the default this way. A key that is present but empty is normalised
  // by its form: it stays empty for vfText and becomes "0" for vfCheck.
  if (!ini.ValueExists(key.Section, key.Key)) return key.Default;
  return NormalizeSettingsValue(key, ini.ReadString(key.Section, key.Key, key.Default));
}

void WriteSettingsKey(TIniFile &ini, const TSettingsKey &key, const QString &value) {
  if (key.Form == F::vfProtected)
    throw std::logic_error("A protected settings key is never written to a settings file.");
  // Normalising first lets another spelling of the default be recognised: for a default of "20",
  // the value "020" becomes "20" and counts as the default.
  const QString normal = NormalizeSettingsValue(key, value);
  // A default is stored by removing the key, and ReadSettingsKey supplies it again on reading. The
  // file thus holds only deviations, and changing a default in the table also changes it for users
  // who had chosen the old one.
  if (normal == key.Default) {
    ini.DeleteKey(key.Section, key.Key);
    return;
  }
  // Quotes are added only now, after the comparison, because the default in the table is unquoted.
  ini.WriteString(key.Section, key.Key, key.Form == F::vfQuoted ? Quote(normal) : normal);
}

// The position is the index handed to the catalog, and kDefaultDisplayNameIndex counts in it as
// well, so reordering changes what is shown. The texts themselves are saved in the file: after a
// change of wording, a value saved with the old text is no longer found and falls back to the
// default.
const QStringList &DisplayNameTexts() {
  static const QStringList texts{
      QStringLiteral("Псевдоним"),
      QStringLiteral("Псевдоним, Компания"),
      QStringLiteral("Фамилия Имя"),
      QStringLiteral("Имя Фамилия"),
      QStringLiteral("Фамилия Имя Отчество"),
      QStringLiteral("Фамилия Инициалы"),
      QStringLiteral("Псевдоним, Фамилия Инициалы"),
      QStringLiteral("Фамилия Инициалы, Псевдоним"),
      QStringLiteral("Фамилия Имя, Компания"),
  };
  return texts;
}

// Runs parallel to DisplayNameTexts(): entry i of both lists means the same form. A new form must
// be added to both at the same position, since DisplayNameIndex uses one index for the two and
// takes its limit from the other list.
const QStringList &DisplayNameInternalNames() {
  static const QStringList names{
      QStringLiteral("dunsNick"),          QStringLiteral("dunsNickCompany"),
      QStringLiteral("dunsFI"),            QStringLiteral("dunsIF"),
      QStringLiteral("dunsFIO"),           QStringLiteral("dunsFInitials"),
      QStringLiteral("dunsNickFInitials"), QStringLiteral("dunsFInitialsNick"),
      QStringLiteral("dunsFICompany"),
  };
  return names;
}

// Accepts either spelling, so "dunsIF" and "Имя Фамилия" both give 3. The comparison is exact in
// case and blanks; a text with a leading blank matches nothing and gives defaultIndex.
int DisplayNameIndex(const QString &text, int defaultIndex) {
  if (text.trimmed().isEmpty()) return defaultIndex;
  for (int i = 0; i < DisplayNameTexts().size(); ++i) {
    if (DisplayNameTexts()[i] == text || DisplayNameInternalNames()[i] == text) return i;
  }
  return defaultIndex;
}
