// The settings keys through real ini files, real option controls and the real online
// client: every key's default, form and deletion, and what Apply changes at once.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>

#include <memory>

#include "connection/UnitClientContainer.h"
#include "connection/UnitIdBaseClient.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitSecretStore.h"
#include "controls/UnitSmiles.h"
#include "core/SDK/IniFiles.h"
#include "messenger/UnitAutoAway.h"
#include "messenger/UnitMessengerDefaults.h"
#include "shell/UnitConnectionSettings.h"
#include "shell/UnitSettingsApply.h"
#include "shell/UnitSettingsBinding.h"
#include "shell/UnitSettingsKeys.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitTerminalOptions.h"

namespace {

// A file that cannot be opened gives an empty text, so callers cannot tell it from an empty file.
QString ReadAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A value of the key's form that differs from its default, and the form it reads back in.
std::pair<QString, QString> OtherValue(const TSettingsKey &key) {
  switch (key.Form) {
    // Both directions are covered: a default of "1" is switched off with "0", while a default of
    // anything else is switched on with the older spelling "True", which must come back as "1".
    case TValueForm::vfCheck:
      return key.Default == QLatin1String("1") ? std::pair{QStringLiteral("0"), QStringLiteral("0")}
                                               : std::pair{QStringLiteral("True"), QStringLiteral("1")};
    case TValueForm::vfText:
      return {QStringLiteral("proxy.local"), QStringLiteral("proxy.local")};
    case TValueForm::vfItemText:
      // Needs a list that is not empty and whose last item is not the default; otherwise the table
      // test would write the default and find no stored value.
      return {key.Items.last(), key.Items.last()};
    case TValueForm::vfItemIndex:
      return {QStringLiteral("2"), QStringLiteral("2")};
    case TValueForm::vfNumber: {
      // Adding 5 keeps the number apart from its default: "20" gives "25". A default that is no
      // number counts as 0 and gives "5".
      const QString n = QString::number(key.Default.toInt() + 5);
      return {n, n};
    }
    case TValueForm::vfColour:
      return {QStringLiteral("$00123456"), QStringLiteral("$00123456")};
    case TValueForm::vfPath:
      return {QStringLiteral("/opt/ovant/Sounds/другой звук.wav"),
              QStringLiteral("/opt/ovant/Sounds/другой звук.wav")};
    case TValueForm::vfRadioTag:
      return {QStringLiteral("2"), QStringLiteral("2")};
    case TValueForm::vfQuoted:
      // Leading blanks and inner quotes are the parts that would be lost without quoting, so the
      // round trip has to bring back exactly this text.
      return {QStringLiteral("  Headset \"USB\" 2"), QStringLiteral("  Headset \"USB\" 2")};
    case TValueForm::vfDisplayName:
      // Written as the internal name but read back as the text shown to the user, which is why the
      // function returns a pair and not one value.
      return {QStringLiteral("dunsIF"), QStringLiteral("Имя Фамилия")};
    case TValueForm::vfProtected:
      // The table test skips protected keys before it asks for a value, so it never writes the
      // empty pair returned below.
      break;
  }
  return {};
}

// Gives each test a temporary folder of its own, removed with the fixture, so no ini file is
// carried from one test to the next.
class SettingsKeyTable : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test writes its files without a
  // valid folder.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString Path(const char *name) const { return dir_.filePath(QString::fromLatin1(name)); }

  QTemporaryDir dir_;
};

// Takes each key through one cycle in a shared file: absent, set to another value, set back to the
// default. Because each cycle ends with the key deleted, a key never sees what an earlier one
// stored, and the file must hold no values at the end.
TEST_F(SettingsKeyTable, EveryKeyReadsDefaultRoundTripsAndIsDeletedAtDefault) {
  TIniFile ini(Path("profile.ini"));
  int count = 0;
  for (const TSettingsKey &key : SettingsKeys()) {
    // Names the section and key in failure messages, since the same checks run for the whole
    // table.
    SCOPED_TRACE((key.Section + u'@' + key.Key).toStdString());
    if (key.Form == TValueForm::vfProtected) continue;
    ++count;
    // Nothing is stored for the key yet, so this value can come only from the table's default.
    EXPECT_EQ(ReadSettingsKey(ini, key), key.Default);
    const auto [written, readBack] = OtherValue(key);
    WriteSettingsKey(ini, key, written);
    EXPECT_TRUE(ini.ValueExists(key.Section, key.Key));
    EXPECT_EQ(ReadSettingsKey(ini, key), readBack);
    // Writing the default must remove the entry instead of storing it: the ini holds only what
    // differs from the defaults.
    WriteSettingsKey(ini, key, key.Default);
    EXPECT_FALSE(ini.ValueExists(key.Section, key.Key));
    EXPECT_EQ(ReadSettingsKey(ini, key), key.Default);
  }
  // Protected keys are not in this number. A key added to or taken from the table changes it, so
  // the number has to be adjusted along with the table.
  EXPECT_EQ(count, 77);  // the server list has keys of its own
  // Nothing but the sections' headers may be left.
  EXPECT_FALSE(ReadAll(Path("profile.ini")).contains(u'='));
}

// Ties two separate key tables together. Each key the terminal reads must also be in the settings
// table with the same default; then values written through the settings table are read by the
// terminal's own code, so a difference in name or form shows up as a wrong option.
TEST_F(SettingsKeyTable, TheTerminalPageWritesWhatTheTerminalReads) {
  TIniFile ini(Path("profile.ini"));
  for (const TTerminalProfileKey &own : TerminalMainKeys()) {
    // The section is fixed and only the key name comes from the terminal's table. The assertion on
    // the next line ends the test on a missing key, before the pointer is used.
    const TSettingsKey *bound = FindSettingsKey(kTarskMainSection, QLatin1String(own.Key));
    ASSERT_NE(bound, nullptr) << own.Key;
    EXPECT_EQ(bound->Default, own.Default) << own.Key;
    // Only the written half of the pair is needed, because here the terminal does the reading and
    // not ReadSettingsKey.
    WriteSettingsKey(ini, *bound, OtherValue(*bound).first);
  }
  TBaseTerminal terminal;
  terminal.SetKindName(QStringLiteral("tarsk"));
  TTerminalOptions &options = terminal.Options();
  options.ReadMain(ini);
  options.ReadAutoDelete(ini);
  EXPECT_FALSE(options.ShowRestoreWindowsDialog);
  EXPECT_FALSE(options.RestoreWindowsAtStart);
  EXPECT_FALSE(options.AskBeforeDeleteRq);
  EXPECT_EQ(options.AutoDeleteAge, 0);  // switched off
  EXPECT_TRUE(options.NewRqOnTop);
  EXPECT_TRUE(options.SaleAreaOnTop());
  // One text, "$00123456", was written for all the colours, so each must come out as the number
  // 0x123456.
  for (TColor colour : {options.EvenColor, options.OddColor, options.Hour1Color, options.Hour2Color,
                        options.Hour4Color, options.Hour8Color})
    EXPECT_EQ(colour, 0x123456u);
  // Turns the deletion of old entries on and leaves the chosen age alone. Item 2 then counts as 7
  // * 24 * 3600 = 604800 seconds, where the same item gave 0 while the switch was off.
  WriteSettingsKey(ini, *FindSettingsKey(kTarskMainSection, QLatin1String(kTerKeyAutoDeleteOldRq)),
                   QStringLiteral("1"));
  // The options object keeps what it read before, so the changed key has no effect until it is
  // read again.
  options.ReadAutoDelete(ini);
  EXPECT_EQ(options.AutoDeleteAge, 604800);  // item 2: a week
}

// Covers texts that WriteSettingsKey would not have produced, such as older spellings, hand edits
// and plain nonsense. Reading has to bring each into the key's normal form or fall back to a
// usable value.
TEST_F(SettingsKeyTable, StoredTextsOfOtherSpellingsReadInTheKeysForm) {
  TIniFile ini(Path("ovant-center.ini"));
  // Fallbacks differ by form. A check text that is not understood ("abc") reads as off, a number
  // ("много") gives 20, and an unknown name gives "Фамилия Имя". A known colour changes its
  // spelling from "$000000FF" to "clRed". In quoted text a doubled quote stands for one, but
  // unquoted text is accepted as it is.
  struct Case {
    const char *section, *key, *stored, *expected;
  } cases[] = {
      {"Options", "ContactFormOnTop", "-1", "1"},
      {"Options", "ContactFormOnTop", "False", "0"},
      {"Options", "ChAllowReconnect", "true", "1"},
      {"Options", "ChAllowReconnect", "abc", "0"},
      {"Options", "ChContactUserName", "dunsIF", "Имя Фамилия"},
      {"Options", "ChContactUserName", "кто-то", "Фамилия Имя"},
      {"Options", "speReconnectTimeOut", "много", "20"},
      {"Options", "AutoDeleteOldNoticeTime", "x", "0"},
      {"Colors", "COLOR_MSG_RCV_1_HOUR", "$000000FF", "clRed"},
      {"Colors", "COLOR_EVEN_LINE", "no colour", "$00F2F2F2"},
      {"Options", "InputSoundDevice", "\"  Mic \"\"A\"\"\"", "  Mic \"A\""},
      {"Options", "InputSoundDevice", "Plain Mic", "Plain Mic"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    const TSettingsKey *key = FindSettingsKey(QString::fromLatin1(c.section),
                                              QString::fromLatin1(c.key));
    ASSERT_NE(key, nullptr);
    // Stored directly through the ini class, because WriteSettingsKey could change the spelling or
    // delete the value. All cases share one file, and a later case for the same key overwrites the
    // earlier one.
    ini.WriteString(key->Section, key->Key, QString::fromUtf8(c.stored));
    EXPECT_EQ(ReadSettingsKey(ini, *key), QString::fromUtf8(c.expected));
  }
  // A colour of another spelling that equals the default is no value worth keeping.
  const TSettingsKey *red = FindSettingsKey(QStringLiteral("Colors"),
                                            QStringLiteral("COLOR_MSG_RCV_1_HOUR"));
  // "$000000FF" and "clRed" are the same colour, so the comparison with the default has to be made
  // on the normal form and not on the raw text.
  WriteSettingsKey(ini, *red, QStringLiteral("$000000FF"));
  EXPECT_FALSE(ini.ValueExists(red->Section, red->Key));
  // The proxy password may not take the ordinary way into the ini: the writer answers with
  // std::logic_error.
  EXPECT_THROW(WriteSettingsKey(ini, *FindSettingsKey(QStringLiteral("Connecting"),
                                                      kKeyProxyPasswd),
                                QStringLiteral("secret")),
               std::logic_error);
}

// Follows one option through the whole path of bind, load, change and save, with the file checked
// after each save.
TEST_F(SettingsKeyTable, CheckBoxOptionWritesZeroAndDeletesWhenCheckedAgain) {
  TOptionContainer container(Path("profile.ini"));
  InstallSettingsCallbacks(container);
  QCheckBox onTop;
  BindSettingsKey(container, kOptionsSection, QStringLiteral("ContactFormOnTop"), &onTop);
  // The file has no such key, so the box is checked by the default "1". Loading must not count as
  // a change made by the user.
  container.LoadAll();
  EXPECT_TRUE(onTop.isChecked());
  EXPECT_FALSE(container.IsChanged());

  QString error;
  onTop.setChecked(false);
  ASSERT_TRUE(SaveSettingsOptions(container, error)) << error.toStdString();
  // A new ini object is used to look at what the save left in the file, independent of the
  // container's own state.
  EXPECT_EQ(TIniFile(Path("profile.ini")).ReadString(kOptionsSection,
                                                     QStringLiteral("ContactFormOnTop"), {}),
            QStringLiteral("0"));
  // Back at the default, so this save has to delete the "0" stored by the previous one.
  onTop.setChecked(true);
  ASSERT_TRUE(SaveSettingsOptions(container, error));
  EXPECT_FALSE(TIniFile(Path("profile.ini"))
                   .ValueExists(kOptionsSection, QStringLiteral("ContactFormOnTop")));
}

// "True" is compared in its normal form "1". If the raw text were compared, merely loading an
// older profile would mark the option as changed.
TEST_F(SettingsKeyTable, LegacyTrueLoadsCheckedWithoutCountingAsChange) {
  // The temporary ini object is gone at the end of this statement, before the container opens the
  // same path.
  TIniFile(Path("profile.ini")).WriteString(kOptionsSection, QStringLiteral("chShowCountInGroups"),
                                            QStringLiteral("True"));
  TOptionContainer container(Path("profile.ini"));
  QCheckBox box;
  BindSettingsKey(container, kOptionsSection, QStringLiteral("chShowCountInGroups"), &box);
  container.LoadAll();
  EXPECT_TRUE(box.isChecked());
  EXPECT_FALSE(container.IsChanged());
}

// Binding looks the key up in the settings table, so a mistyped name fails at once instead of
// giving an option without a default or form.
TEST_F(SettingsKeyTable, UnknownKeyCannotBeBound) {
  TOptionContainer container(Path("profile.ini"));
  QCheckBox box;
  EXPECT_THROW(BindSettingsKey(container, kOptionsSection, QStringLiteral("NoSuchKey"), &box),
               std::logic_error);
}

// The second argument is the index returned when nothing matches. The expected 3 and 8 differ from
// the fallback 2, so they prove a real match. "dunsif" gets the fallback because letter case
// counts.
TEST(DisplayName, IndexByTextOrInternalNameElseDefault) {
  EXPECT_EQ(DisplayNameIndex(QStringLiteral("Имя Фамилия"), 2), 3);
  EXPECT_EQ(DisplayNameIndex(QStringLiteral("dunsFICompany"), 2), 8);
  EXPECT_EQ(DisplayNameIndex(QStringLiteral("  "), 2), 2);
  EXPECT_EQ(DisplayNameIndex(QStringLiteral("dunsif"), 2), 2);
}

// The effects that reach components of the program at once.
class SettingsApply : public testing::Test {
 protected:
  // The targets, row colours and smile switch are shared by the whole process. The targets are
  // emptied first, so only this fixture's client and auto-away object can be reached, and the
  // other two are saved for TearDown.
  void SetUp() override {
    SettingsTargets() = {};
    SettingsTargets().Client = &client_;
    SettingsTargets().AutoAway = &autoAway_;
    savedColours_ = RowColors();
    savedSmiles_ = ShowSmiles();
  }
  // Runs before the fixture's members are destroyed, so the shared targets never keep pointers to
  // a dead client or auto-away object. The installed effects go too, as they may refer to
  // variables of the finished test.
  void TearDown() override {
    SettingsTargets() = {};
    ClearSettingsEffects();
    RowColors() = savedColours_;
    SetShowSmiles(savedSmiles_);
  }

  QTemporaryDir dir_;
  TOnlineClient client_;
  TControlAutoAway autoAway_;
  TRowColors savedColours_;
  bool savedSmiles_ = true;
};

// Calls the effects directly, with no ini file or control involved. Values are passed as the texts
// an option would save, and the result is read from the components themselves.
TEST_F(SettingsApply, SavedKeysChangeTheRunningComponents) {
  ASSERT_TRUE(ApplySettingsKey(kOptionsSection, QStringLiteral("ChAllowReconnect"), "0"));
  EXPECT_FALSE(client_.AutoReconnect());
  // Switching off and then on again shows that the effect follows the value, whatever state the
  // client started in.
  ApplySettingsKey(kOptionsSection, QStringLiteral("ChAllowReconnect"), "1");
  EXPECT_TRUE(client_.AutoReconnect());
  ApplySettingsKey(kOptionsSection, QStringLiteral("speReconnectTimeOut"), "45");
  EXPECT_EQ(client_.ReconnectInterval(), 45);

  // Time, lock and not-available settings are separate keys that change one object; distinct
  // numbers, 12 and 90, would reveal two intervals being mixed up.
  ApplySettingsKey(kOptionsSection, QStringLiteral("ChAutoAwayOnTime"), "1");
  ApplySettingsKey(kOptionsSection, QStringLiteral("speAutoAwayOnTimeInterval"), "12");
  ApplySettingsKey(kOptionsSection, QStringLiteral("ChAutoAwayOnWLock"), "1");
  ApplySettingsKey(kOptionsSection, QStringLiteral("ChAutoNAOnTime"), "0");
  ApplySettingsKey(kOptionsSection, QStringLiteral("speAutoNAOnTimeInterval"), "90");
  EXPECT_TRUE(autoAway_.AwayOnTime());
  EXPECT_EQ(autoAway_.AwayMinutes, 12);
  EXPECT_TRUE(autoAway_.AwayOnLock());
  EXPECT_FALSE(autoAway_.NotAvailableOnTime);
  EXPECT_EQ(autoAway_.NotAvailableMinutes, 90);

  // The row colours are shared state and not one of the targets, so the effect is looked for
  // through RowColors().
  ApplySettingsKey(QStringLiteral("Colors"), QStringLiteral("COLOR_MSG_RCV_4_HOUR"), "$00123456");
  EXPECT_EQ(RowColors().Msg4Hour, 0x00123456u);
  ApplySettingsKey(kOptionsSection, QStringLiteral("ChMsgShowSmiles"), "0");
  EXPECT_FALSE(ShowSmiles());
}

// An effect can be installed for a key whose component is not among the targets; saving the
// changed option must then call it with the key's table entry and the new text.
TEST_F(SettingsApply, KeysOfLaterComponentsReachTheirInstalledEffect) {
  QString seen;
  // The lambda holds a reference to a local variable. TearDown clears the effects, so no later
  // test can call it.
  SetSettingsEffect(kOptionsSection, QStringLiteral("ContactFormOnTop"),
                    [&](const TSettingsKey &key, const QString &value) {
                      seen = key.Control + u'=' + value;
                    });
  TOptionContainer container(dir_.filePath(QStringLiteral("profile.ini")));
  InstallSettingsCallbacks(container);
  QCheckBox onTop;
  BindSettingsKey(container, kOptionsSection, QStringLiteral("ContactFormOnTop"), &onTop);
  container.LoadAll();
  onTop.setChecked(false);
  QString error;
  ASSERT_TRUE(SaveSettingsOptions(container, error));
  // The effect receives the name of the control, "ChStayOnTop", which differs from the ini key
  // "ContactFormOnTop".
  EXPECT_EQ(seen, QStringLiteral("ChStayOnTop=0"));
}

// Joins the two halves tested separately above: a control's value is saved by the container, and
// the callback carries it on to the running client.
TEST_F(SettingsApply, ReconnectSpinSavedThroughOptionsReachesOnlineClient) {
  TOptionContainer container(dir_.filePath(QStringLiteral("profile.ini")));
  InstallSettingsCallbacks(container);
  QSpinBox seconds;
  // The new range moves the box from 0 to 10, so the 20 seen after loading must come from the
  // key's default. It also leaves room for 65, since a spin box clamps values outside its range.
  seconds.setRange(10, 10000);
  BindSettingsKey(container, kOptionsSection, QStringLiteral("speReconnectTimeOut"), &seconds);
  container.LoadAll();
  EXPECT_EQ(seconds.value(), 20);
  seconds.setValue(65);
  QString error;
  ASSERT_TRUE(SaveSettingsOptions(container, error));
  EXPECT_EQ(client_.ReconnectInterval(), 65);
}

// Servers, proxy and colours as the main form reads them.
class ConnectionSettings : public SettingsKeyTable {};

// Of the four entries only the first is usable: the second is marked as not actual, the third has
// no port and the fourth has no host. Just one client may result.
TEST_F(ConnectionSettings, UserServerListSkipsUnusableEntries) {
  TIniFile ini(Path("ovant-center.ini"));
  ini.WriteString(kOvantServersSection, QStringLiteral("ServersNumber"), QStringLiteral("4"));
  ini.WriteString(kOvantServersSection, QStringLiteral("Server_1_Host"), QStringLiteral("127.0.0.1"));
  ini.WriteString(kOvantServersSection, QStringLiteral("Server_1_Port"), QStringLiteral("7001"));
  ini.WriteString(kOvantServersSection, QStringLiteral("Server_2_Host"), QStringLiteral("127.0.0.2"));
  ini.WriteString(kOvantServersSection, QStringLiteral("Server_2_Port"), QStringLiteral("7002"));
  ini.WriteString(kOvantServersSection, QStringLiteral("Server_2_Actual"), QStringLiteral("0"));
  ini.WriteString(kOvantServersSection, QStringLiteral("Server_3_Host"), QStringLiteral("127.0.0.3"));
  ini.WriteString(kOvantServersSection, QStringLiteral("Server_4_Port"), QStringLiteral("7004"));
  // The server-side list is used only while the automatic mode is on.
  const QString automatic = QStringLiteral("<Count>1</Count><ip_1>127.0.0.9</ip_1><port_1>9</port_1>");
  ini.WriteString(kOvantSettingsSection, kKeyAutoSetOvantServers, QStringLiteral("0"));

  const TServerSettings settings = ReadServerSettings(ini, automatic);
  EXPECT_FALSE(settings.Automatic);
  // The logged number is the 4 configured entries, not the single one that ends up as a client.
  EXPECT_EQ(ServerSettingsLogText(settings),
            QStringLiteral("Применяем пользовательские настройки серверов. Количество 4"));
  TClientContainer client;
  ApplyServerSettings(client, settings);
  ASSERT_EQ(client.ClientCount(), 1);
  EXPECT_EQ(client.Client(0)->Host(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(client.Client(0)->Port(), 7001);
  // No name was stored for the entry, so the host serves as the display name.
  EXPECT_EQ(client.Client(0)->DisplayName(), QStringLiteral("127.0.0.1"));
}

// Checks which of the two lists wins. The mode key is absent throughout, which means automatic,
// and the ini holds one user server that can be recognised by port 7001.
TEST_F(ConnectionSettings, AutomaticListComesFromServerSettingUnlessEmptyOrCountless) {
  TIniFile ini(Path("ovant-center.ini"));
  ini.WriteString(kOvantServersSection, QStringLiteral("ServersNumber"), QStringLiteral("1"));
  ini.WriteString(kOvantServersSection, QStringLiteral("Server_1_Host"), QStringLiteral("127.0.0.1"));
  ini.WriteString(kOvantServersSection, QStringLiteral("Server_1_Port"), QStringLiteral("7001"));
  const QString setting = QStringLiteral(
      "<Count>3</Count><ip_1>127.0.0.5</ip_1><port_1>7005</port_1><name_1>Первый</name_1>"
      "<ip_2>127.0.0.6</ip_2><port_2>нет</port_2><ip_3>127.0.0.7</ip_3><port_3>7007</port_3>");

  TServerSettings settings = ReadServerSettings(ini, setting);
  EXPECT_TRUE(settings.Automatic);
  // Entry 2 has a port that is no number and is dropped. The rest move up, so index 1 holds the
  // third entry with port 7007.
  ASSERT_EQ(settings.Servers.size(), 2u);
  EXPECT_EQ(settings.Servers[0].Name, QStringLiteral("Первый"));
  EXPECT_EQ(settings.Servers[1].Port, 7007);

  // An unreadable count gives an empty list but stays automatic; the user's server is not used in
  // its place.
  settings = ReadServerSettings(ini, QStringLiteral("<Count>x</Count><ip_1>a</ip_1>"));
  EXPECT_TRUE(settings.Automatic);
  EXPECT_TRUE(settings.Servers.empty());

  // With no text from the server at all, the user's list is used even though the mode key still
  // says automatic.
  settings = ReadServerSettings(ini, QString());
  EXPECT_FALSE(settings.Automatic);
  ASSERT_EQ(settings.Servers.size(), 1u);
  EXPECT_EQ(settings.Servers[0].Port, 7001);
}

// The port tells which list is in force: 7005 comes from the server's text, 7001 from the user's
// entry. Unchecking the box and saving has to switch the client from one to the other.
TEST_F(ConnectionSettings, ApplyOfServerModeReappliesTheServerListToTheOnlineClient) {
  TIniFile ini(Path("ovant-center.ini"));
  ini.WriteString(kOvantServersSection, QStringLiteral("ServersNumber"), QStringLiteral("1"));
  ini.WriteString(kOvantServersSection, QStringLiteral("Server_1_Host"), QStringLiteral("127.0.0.1"));
  ini.WriteString(kOvantServersSection, QStringLiteral("Server_1_Port"), QStringLiteral("7001"));
  const QString setting =
      QStringLiteral("<Count>1</Count><ip_1>127.0.0.5</ip_1><port_1>7005</port_1>");
  TOnlineClient client;
  auto memory = std::make_unique<TMemorySecretStore>();
  // The reference stays valid because the owning pointer lives until the end of the test.
  TMemorySecretStore &store = *memory;
  LoadConnectionSettings(client, ini, setting, store);
  ASSERT_EQ(client.ClientCount(), 1);
  EXPECT_EQ(client.Client(0)->Port(), 7005);

  TOptionContainer container(Path("ovant-center.ini"));
  InstallSettingsCallbacks(container);
  QCheckBox automatic;
  BindSettingsKey(container, kOvantSettingsSection, kKeyAutoSetOvantServers, &automatic);
  container.LoadAll();
  ASSERT_TRUE(automatic.isChecked());
  // The ini is opened anew inside the handler, so it reads the mode that the save has just
  // written.
  OnConnectionSettingsChanged = [&] {
    TIniFile file(Path("ovant-center.ini"));
    LoadConnectionSettings(client, file, setting, store);
  };
  automatic.setChecked(false);
  QString error;
  // Not an ASSERT: that would leave the test on failure and skip the next line, and the global
  // handler would go on referring to this test's local variables.
  EXPECT_TRUE(SaveSettingsOptions(container, error));
  OnConnectionSettingsChanged = nullptr;
  ASSERT_EQ(client.ClientCount(), 1);
  EXPECT_EQ(client.Client(0)->Port(), 7001);
}

TEST_F(ConnectionSettings, ProxyKindAndFieldsFollowTheKeys) {
  TIniFile ini(Path("ovant-center.ini"));
  TMemorySecretStore store;
  // Stands for the proxy settings already in use; its host shows whether reading with the proxy
  // off leaves the other fields alone.
  TProxyInfo previous;
  previous.Host = QStringLiteral("kept.local");
  // Off: only the flag changes.
  EXPECT_EQ(ReadProxySettings(ini, store, previous).Host, QStringLiteral("kept.local"));

  ini.WriteString(kConnectingSection, kKeyUseProxy, QStringLiteral("1"));
  ini.WriteString(kConnectingSection, kKeyProxyAdres, QStringLiteral("127.0.0.1"));
  ini.WriteString(kConnectingSection, kKeyProxyPort, QStringLiteral("1080"));
  ini.WriteString(kConnectingSection, kKeyProxyLogin, QStringLiteral("ivan"));
  // The spelling of "Socks4" matters: "socks4" gives pkSocks5. For HTTP, both "https" and "HTTP"
  // lead to pkHttp.
  struct Case {
    const char *type;
    std::uint8_t kind;
  } cases[] = {{"Socks4", pkSocks4}, {"socks4", pkSocks5}, {"Socks5", pkSocks5},
               {"https", pkHttp},    {"HTTP", pkHttp}};
  for (const Case &c : cases) {
    ini.WriteString(kConnectingSection, kKeyConnectionType, QString::fromLatin1(c.type));
    const TProxyInfo info = ReadProxySettings(ini, store, previous);
    EXPECT_TRUE(info.Enabled);
    EXPECT_EQ(info.Kind, c.kind) << c.type;
    EXPECT_EQ(info.Port, 1080);
    EXPECT_FALSE(info.Authenticate);
    EXPECT_TRUE(info.User.isEmpty());  // read only with authentication on
  }
}

// Reading changes only the fields whose key holds a valid colour. The three fields checked stand
// for an absent key, a valid name and an unreadable text.
TEST_F(ConnectionSettings, ColoursKeepTheirValueWhereTheKeyIsAbsentOrWrong) {
  TIniFile ini(Path("ovant-center.ini"));
  ini.WriteString(QStringLiteral("Colors"), QStringLiteral("COLOR_ODD_LINE"), QStringLiteral("clBlue"));
  ini.WriteString(QStringLiteral("Colors"), QStringLiteral("COLOR_MSG_RCV_2_HOUR"), QStringLiteral("???"));
  TRowColors colours;
  // A value unlike the usual default, so a reader that reset absent keys to their defaults would
  // be noticed.
  colours.EvenLine = 0x00010203;
  ReadColorSettings(ini, colours);
  EXPECT_EQ(colours.EvenLine, 0x00010203u);
  // The lowest byte of such a colour is red and the third is blue, so "clBlue" is 0x00FF0000.
  EXPECT_EQ(colours.OddLine, 0x00FF0000u);
  EXPECT_EQ(colours.Msg2Hour, DefaultRowColors().Msg2Hour);
}

}  // namespace
