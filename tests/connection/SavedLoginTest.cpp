// The remembered login: the settings file keeps the login and a marker, the secret store
// the password; a plain-hex password of an earlier version moves into the store. Once
// with the fake store, once through the real Secret Service on a private session bus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "connection/UnitSavedLogin.h"
#include "connection/UnitSecretStore.h"
#include "core/SDK/IniFiles.h"
#include "tests/connection/PrivateKeyring.h"

namespace {

const QByteArray kSpwd("\x01\xA0\xFF\x42", 4);

QString FileText(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

// The settings file of a temporary folder and a store, for one test.
struct SavedLoginPlace {
  explicit SavedLoginPlace(std::unique_ptr<TSecretStore> s) {
    SetLoginIniFileName(Ini());
    store = s.get();
    SetSecretStore(std::move(s));
  }
  ~SavedLoginPlace() {
    SetLoginIniFileName(QString());
    SetSecretStore(nullptr);
  }
  QString Ini() const { return dir.filePath(QStringLiteral("ovant-center.ini")); }
  // What the program stores after signing in with "remember", and what it reads back.
  void ExpectRoundTrip(const QString &login) {
    EXPECT_TRUE(SaveLogin(login, kSpwd, 501, true));
    EXPECT_TRUE(HasSavedPassword(login));
    EXPECT_FALSE(HasSavedPassword(login + u' '));
    const QString text = FileText(Ini());
    EXPECT_TRUE(text.contains(QStringLiteral("SLast=") + kSavedLoginMarker)) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("01A0FF42"), Qt::CaseInsensitive));
    QString readLogin;
    QByteArray password;
    std::int32_t id = 0;
    EXPECT_TRUE(LoadSavedLogin(readLogin, password, id));
    EXPECT_EQ(readLogin, login);
    EXPECT_EQ(password, kSpwd);
    EXPECT_EQ(id, 501);
  }
  // An earlier version's plain hex is read once, then lives in the store only.
  void ExpectMigration(const QString &login) {
    TIniFile ini(Ini());
    ini.WriteString(LoginSectionName(), QStringLiteral("ULast"), login);
    ini.WriteString(LoginSectionName(), QStringLiteral("SLast"), QStringLiteral("0BADF00D"));
    QString readLogin;
    QByteArray password;
    std::int32_t id = 0;
    EXPECT_TRUE(LoadSavedLogin(readLogin, password, id));
    EXPECT_EQ(password, QByteArray::fromHex("0BADF00D"));
    EXPECT_FALSE(FileText(Ini()).contains(QStringLiteral("0BADF00D")));
    QByteArray kept;
    bool found = false;
    QString error;
    EXPECT_TRUE(store->Read(SavedPasswordKey(login), kept, found, error)) << error.toStdString();
    EXPECT_TRUE(found);
    EXPECT_EQ(kept, QByteArray::fromHex("0BADF00D"));
    EXPECT_TRUE(LoadSavedLogin(readLogin, password, id));  // now from the store
    EXPECT_EQ(password, QByteArray::fromHex("0BADF00D"));
  }

  QTemporaryDir dir;
  TSecretStore *store = nullptr;
};

}  // namespace

TEST(SavedLogin, FakeStoreRoundTripMigrationAndNoStore) {
  auto fake = std::make_unique<TMemorySecretStore>();
  TMemorySecretStore *memory = fake.get();
  SavedLoginPlace place(std::move(fake));
  place.ExpectRoundTrip(QStringLiteral("Пётр"));
  place.ExpectMigration(QStringLiteral("old"));

  // Without a secret service the login stays, the password does not.
  memory->Available = false;
  EXPECT_FALSE(SaveLogin(QStringLiteral("nostore"), kSpwd, 7, true));
  const TIniFile ini(place.Ini());
  EXPECT_EQ(ini.ReadString(LoginSectionName(), QStringLiteral("ULast"), QString()), "nostore");
  EXPECT_FALSE(ini.ValueExists(LoginSectionName(), QStringLiteral("SLast")));
  QString login;
  QByteArray password;
  std::int32_t id = 0;
  EXPECT_FALSE(LoadSavedLogin(login, password, id));

  // A value that is neither the marker nor readable hex is kept for whoever wrote it.
  memory->Available = true;
  TIniFile(place.Ini()).WriteString(LoginSectionName(), QStringLiteral("SLast"), "zz\x01?");
  EXPECT_FALSE(LoadSavedLogin(login, password, id));
  EXPECT_TRUE(TIniFile(place.Ini()).ValueExists(LoginSectionName(), QStringLiteral("SLast")));

  // An account section without a login falls back to the old common one.
  TIniFile(place.Ini()).EraseSection(LoginSectionName());
  TIniFile(place.Ini()).WriteString(QStringLiteral("Main"), QStringLiteral("ULast"), "common");
  EXPECT_FALSE(LoadSavedLogin(login, password, id));
  EXPECT_EQ(login, "common");
}

// The bus connection the store opens ends its process with SIGTERM when the bus goes
// away, so the store is used in a child process that ends before the private bus does.
TEST(SecretService, ThePasswordIsInTheKeyringNotInTheSettingsFile) {
  PrivateKeyring keyring;
  if (!keyring.Error().empty()) GTEST_SKIP() << keyring.Error();
  QProcessEnvironment env = keyring.Environment();
  env.insert(QStringLiteral("OVANT_SECRET_SERVICE_CHILD"), QStringLiteral("1"));
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QStringLiteral("/proc/self/exe"), {"--gtest_filter=SecretServiceChild.*"});
  ASSERT_TRUE(child.waitForFinished(120000));
  const QByteArray output = child.readAll();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(SecretServiceChild, RoundTripAndMigrationThroughTheKeyring) {
  if (qEnvironmentVariableIsEmpty("OVANT_SECRET_SERVICE_CHILD")) {
    GTEST_SKIP() << "runs inside SecretService's own child process";
  }
  SavedLoginPlace place(std::make_unique<TKeychainSecretStore>(QStringLiteral("ovantcenter-test")));
  place.ExpectRoundTrip(QStringLiteral("Пётр"));
  place.ExpectMigration(QStringLiteral("old"));
  QString error;
  EXPECT_TRUE(place.store->Remove(SavedPasswordKey(QStringLiteral("Пётр")), error));
}
