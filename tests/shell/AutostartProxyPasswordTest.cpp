// The autostart entry in a private XDG config folder, and the proxy password between the
// settings file and an in-memory secret store.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <memory>

#include "connection/UnitSecretStore.h"
#include "core/SDK/IniFiles.h"
#include "shell/UnitAutostart.h"
#include "shell/UnitProxyPassword.h"
#include "shell/UnitSettingsBinding.h"

namespace {

// A file that cannot be opened reads as a null string, so a check that some text is absent holds
// for a missing file too.
QString ReadAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class Autostart : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Read before qputenv replaces the value. qgetenv gives an empty array both for an unset
    // variable and for an empty one, so hadValue_ keeps the difference for TearDown.
    saved_ = qgetenv("XDG_CONFIG_HOME");
    hadValue_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    // Only the path is set; the config folder itself is not made here, so writing an entry has to
    // create the folders on the way.
    qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
  }
  // The environment belongs to the whole process: left as it was, the variable would send later
  // tests to a temporary folder that is already deleted.
  void TearDown() override {
    if (hadValue_)
      qputenv("XDG_CONFIG_HOME", saved_);
    else
      qunsetenv("XDG_CONFIG_HOME");
  }

  QTemporaryDir dir_;
  QByteArray saved_;
  bool hadValue_ = false;
};

TEST_F(Autostart, ExecLineQuotesSpacesQuotesAndPercentAsTheDesktopReadsThem) {
  EXPECT_EQ(DesktopExecLine({QStringLiteral("/usr/bin/ovantcenter")}),
            QStringLiteral("/usr/bin/ovantcenter"));
  // The space forces the quotes. The percent sign is doubled because a single one starts a field
  // code in an Exec line, so ovant%d must come out as ovant%%d.
  EXPECT_EQ(DesktopExecLine({QStringLiteral("/opt/Ovant 2/ovant%d")}),
            QStringLiteral("\"/opt/Ovant 2/ovant%%d\""));
  // Inside quotes a backslash escapes " and $; the string escapes then double it.
  EXPECT_EQ(DesktopExecLine({QStringLiteral("/home/я/\"Мой\" $dir/100% ovant")}),
            QStringLiteral("\"/home/я/\\\\\"Мой\\\\\" \\\\$dir/100%% ovant\""));
  // The path holds one backslash: quoting makes it two and the string escape makes each of those
  // two again, so four stand in the file.
  EXPECT_EQ(DesktopExecLine({QStringLiteral("/a\\b")}), QStringLiteral("\"/a\\\\\\\\b\""));
}

TEST_F(Autostart, EntryIsWrittenRemovedAndShownByTheOption) {
  const QString program = QStringLiteral("/opt/Ovant Center/\"bin\"/ovant 100%");
  QString error;
  // An ASSERT, because every later step writes or deletes at this path: if it did not follow
  // XDG_CONFIG_HOME, the test would change the real autostart folder of whoever runs it.
  ASSERT_EQ(AutostartFilePath(),
            dir_.filePath(QStringLiteral("config/autostart/OvantCenterTarskRun.desktop")));
  EXPECT_FALSE(IsAutostartEnabled());
  ASSERT_TRUE(SetAutostartEnabled(true, error, program)) << error.toStdString();
  const QString text = ReadAll(AutostartFilePath());
  EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
  EXPECT_TRUE(text.contains(
      QStringLiteral("\nExec=\"/opt/Ovant Center/\\\\\"bin\\\\\"/ovant 100%%\"\n")))
      << text.toStdString();
  EXPECT_TRUE(IsAutostartEnabled());

  // The check box shows the entry even though the settings file holds no key.
  const QString ini = dir_.filePath(QStringLiteral("ovant-center.ini"));
  TOptionContainer container(ini);
  InstallSettingsCallbacks(container);
  QCheckBox runAtStartup;
  BindSettingsKey(container, QStringLiteral("Main"), QStringLiteral("AllowRunAtSturtup"),
                  &runAtStartup);
  container.LoadAll();
  EXPECT_TRUE(runAtStartup.isChecked());

  // Unchecking it and applying removes the entry; the key equals its default and goes.
  runAtStartup.setChecked(false);
  ASSERT_TRUE(SaveSettingsOptions(container, error)) << error.toStdString();
  EXPECT_FALSE(QFile::exists(AutostartFilePath()));
  EXPECT_FALSE(TIniFile(ini).ValueExists(QStringLiteral("Main"), QStringLiteral("AllowRunAtSturtup")));

  // Checking it writes the entry for the running program.
  runAtStartup.setChecked(true);
  ASSERT_TRUE(SaveSettingsOptions(container, error));
  EXPECT_TRUE(IsAutostartEnabled());
  ASSERT_TRUE(SetAutostartEnabled(false, error));
  EXPECT_FALSE(IsAutostartEnabled());
  EXPECT_TRUE(SetAutostartEnabled(false, error));  // nothing to remove is no failure
}

TEST_F(Autostart, EntryHiddenByTheDesktopCountsAsOff) {
  QString error;
  ASSERT_TRUE(SetAutostartEnabled(true, error, QStringLiteral("/usr/bin/ovant")));
  QFile file(AutostartFilePath());
  ASSERT_TRUE(file.open(QIODevice::Append));
  // Hidden=true makes a desktop entry count as deleted while its file stays, so the state has to
  // be read from the content, not from the file's existence. The close below flushes the line
  // before that read.
  file.write("Hidden=true\n");
  file.close();
  EXPECT_FALSE(IsAutostartEnabled());
}

class ProxyPassword : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    auto store = std::make_unique<TMemorySecretStore>();
    // The raw pointer is taken before the move. Ownership goes to SetSecretStore, and store_ stays
    // usable only until TearDown replaces the store.
    store_ = store.get();
    SetSecretStore(std::move(store));
    ini_ = dir_.filePath(QStringLiteral("ovant-center.ini"));
  }
  void TearDown() override { SetSecretStore(nullptr); }

  QTemporaryDir dir_;
  TMemorySecretStore *store_ = nullptr;
  QString ini_;
};

TEST_F(ProxyPassword, ClearLegacyValueMovesToTheStoreOnceAndLeavesTheFile) {
  TIniFile ini(ini_);
  ini.WriteString(QStringLiteral("Connecting"), QStringLiteral("ProxyPasswd"),
                  QStringLiteral("s3cr%t"));
  // One call both returns the password and moves it: the checks below find it gone from the file
  // and present under the key derived from the file's path.
  EXPECT_EQ(LoadProxyPassword(ini, *store_), QStringLiteral("s3cr%t"));
  EXPECT_FALSE(ReadAll(ini_).contains(QStringLiteral("s3cr%t")));
  // Asserted first because at() throws when the key is missing.
  ASSERT_EQ(store_->Secrets.count(ProxyPasswordKey(ini_)), 1u);
  EXPECT_EQ(store_->Secrets.at(ProxyPasswordKey(ini_)), QByteArray("s3cr%t"));
  // Later reads come from the store.
  EXPECT_EQ(LoadProxyPassword(ini, *store_), QStringLiteral("s3cr%t"));
}

TEST_F(ProxyPassword, WithoutStoreTheLegacyValueStaysUsable) {
  // With the store refusing, the file holds the only copy, so the load must return it and leave
  // the key in place; deleting it would lose the password.
  store_->Available = false;
  TIniFile ini(ini_);
  ini.WriteString(QStringLiteral("Connecting"), QStringLiteral("ProxyPasswd"),
                  QStringLiteral("old"));
  EXPECT_EQ(LoadProxyPassword(ini, *store_), QStringLiteral("old"));
  EXPECT_TRUE(ini.ValueExists(QStringLiteral("Connecting"), QStringLiteral("ProxyPasswd")));
}

TEST_F(ProxyPassword, OptionSavesToTheStoreAndNeverToTheFile) {
  TIniFile(ini_).WriteString(QStringLiteral("Connecting"), QStringLiteral("ProxyPasswd"),
                             QStringLiteral("legacy"));
  TOptionContainer container(ini_);
  InstallSettingsCallbacks(container);
  QLineEdit edit;
  edit.setEchoMode(QLineEdit::Password);
  BindSettingsKey(container, QStringLiteral("Connecting"), QStringLiteral("ProxyPasswd"), &edit);
  container.LoadAll();
  EXPECT_EQ(edit.text(), QStringLiteral("legacy"));
  // Loading moved the old password out of the file, yet this must not count as an edit by the
  // user.
  EXPECT_FALSE(container.IsChanged());

  edit.setText(QStringLiteral("новый пароль"));
  QString error;
  ASSERT_TRUE(SaveSettingsOptions(container, error)) << error.toStdString();
  EXPECT_EQ(QString::fromUtf8(store_->Secrets.at(ProxyPasswordKey(ini_))),
            QStringLiteral("новый пароль"));
  const QString file = ReadAll(ini_);
  // The key's name must be gone as well as its value, in whatever letter case it was written.
  EXPECT_FALSE(file.contains(QStringLiteral("ProxyPasswd"), Qt::CaseInsensitive));
  EXPECT_FALSE(file.contains(QStringLiteral("legacy")));

  // A refusing store fails the save, and the error text does not show the password.
  store_->Available = false;
  edit.setText(QStringLiteral("третий"));
  EXPECT_FALSE(SaveSettingsOptions(container, error));
  EXPECT_FALSE(error.contains(QStringLiteral("третий")));
  EXPECT_FALSE(ReadAll(ini_).contains(QStringLiteral("третий")));
  // The failed save leaves the option marked as changed, so the new password is still pending and
  // a later save can write it.
  EXPECT_TRUE(container.IsChanged());

  // An empty password removes the stored one.
  store_->Available = true;
  edit.clear();
  ASSERT_TRUE(SaveSettingsOptions(container, error));
  // Clearing the field must delete the key; an empty value stored under it would still count as 1.
  EXPECT_EQ(store_->Secrets.count(ProxyPasswordKey(ini_)), 0u);
}

}  // namespace
