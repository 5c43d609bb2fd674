// The program's update through its own start-up: the main form made in this process,
// the service's CONTROL_VERSION in its catalogs, and a publisher on 127.0.0.1 behind an
// https front of its own. Only a signed, complete installer of a newer build is handed
// over, and it is started after the end of the run with its arguments; everything else
// is refused in Russian, the browser gets the address and the program keeps running.
#include "shell/UnitAutoUpdater.h"
#include "shell/UnitInstallerHandOver.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogID.h"
#include "connection/UnitRegContainer.h"
#include "core/SDK/IniFiles.h"
#include "core/base/UnitOvantSystem.h"
#include "core/widgets/UnitShellAPI.h"
#include "shell/UnitFormNewVersionInfo.h"
#include "shell/UnitOvantForm.h"
#include "shell/UnitOvantFormMessages.h"
#include "shell/UnitUpdatePackage.h"
#include "tests/catalogs/CatalogChanges.h"
#include "tests/peers/UpdatePeer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

namespace {

// The build number that both the catalog announcement in Start and the signed manifest in
// ServeSigned carry, so the two agree in the tests of the Update fixture.
constexpr int kNewBuild = 7;
const QString kInstaller = QStringLiteral("Install.exe");

// Takes the place of the program's opener so that no browser starts during the tests. Each address
// goes to a list the caller owns, which has to outlive the opener, and each request is reported as
// done.
class RecordingOpener : public TShellOpener {
 public:
  explicit RecordingOpener(QStringList *log) : log_(log) {}
  bool OpenUrl(const QUrl &url, QString &) override {
    *log_ << url.toString();
    return true;
  }
  bool ShowItem(const QString &, const QString &, QString &) override { return true; }

 private:
  QStringList *log_;
};

// A file that cannot be opened reads as an empty string, so the waits below can poll for a record
// that does not exist yet.
QString ReadAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs the update through a real main form. SetUp prepares the settings, ServeSigned or a test's
// own Serve calls put up the files, Start makes the form and announces the build, and ClickInstall
// carries the download through. The ini file lies in dir_, so calling Start twice within one test
// acts as a restart.
class Update : public testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp at once, but TearDown still runs, so it has to cope with a form that
    // was never made.
    if (!server_.Running()) GTEST_SKIP() << server_.Error().toStdString();
    ASSERT_TRUE(signer_.Ok());
    // The package folders land here, where the test can see what is left of them.
    qputenv("TMPDIR", QFile::encodeName(Temp()));
    QDir().mkpath(Temp());
    QDir().mkpath(Data());
    // These settings have to be there before Start makes the form: the CA file belongs to the
    // test's https front, and the key is the public half of the one signer_ signs with.
    TIniFile ini(Ini());
    ini.WriteString(QStringLiteral("Connecting"), QStringLiteral("CaFile"), server_.CaFile());
    ini.WriteString(QString::fromLatin1(kUpdateKeySection), QString::fromLatin1(kUpdateKeyName),
                    signer_.PublicKeyBase64());
    SetShellOpener(std::make_unique<RecordingOpener>(&opened_));
    installer_ = RecordingInstaller(Record());
  }
  void TearDown() override {
    // The form goes first, while the opener it may still call is in place. The opener and the
    // handed-over installer are kept outside the fixture, so they are reset here and do not reach
    // the next test.
    form_.reset();
    SetShellOpener(nullptr);
    HandOverInstaller(nullptr, {});
    qunsetenv("TMPDIR");
  }
  QString Data() const { return dir_.path() + QStringLiteral("/data/"); }
  QString Ini() const { return Data() + QStringLiteral("ovant-center.ini"); }
  QString Temp() const { return dir_.path() + QStringLiteral("/tmp"); }
  QString Record() const { return dir_.path() + QStringLiteral("/installer-runs.txt"); }
  // Counts on SetUp having pointed TMPDIR at Temp(). An empty list means that a refused update
  // left no package folder behind.
  QStringList PackagesLeft() const {
    return QDir(Temp()).entryList({QStringLiteral("ovantcenter-update-*")}, QDir::Dirs);
  }

  // The kind changes only how the installer is delivered. The signature is made over the complete
  // installer_, so a refusal of a damaged delivery comes from the delivery and not from a bad
  // signature.
  void ServeSigned(UpdateFile::Kind how = UpdateFile::Whole) {
    server_.Serve(kInstaller, {installer_, how});
    server_.Serve(kInstaller + QStringLiteral(".sig"), {signer_.SignatureFile(installer_, kNewBuild)});
  }
  // The main form, the service's announcement in its catalogs, and the first user change.
  void Start(const QString &url) {
    TOvantFormOptions options;
    options.DataFolder = Data();
    options.IniFileName = Ini();
    options.ShowError = [](const QString &) {};
    // Counted instead of ending the process, so a test can tell a requested end of the program (1)
    // from none (0).
    options.OnTerminate = [this] { ++terminated_; };
    form_ = std::make_unique<TOvantForm>(&messages_, options);
    ASSERT_TRUE(form_->EventListenerExists());
    const CatalogMessageBuilder record = CatalogMessageBuilder().Element(
        CatalogMessageBuilder::Insert, cidSettings, 6, QStringLiteral("Версия"),
        QStringLiteral("<OVANT_SETTINGS_TYPE>CONTROL_VERSION</OVANT_SETTINGS_TYPE><ver>%1</ver><url>%2</url>")
            .arg(kNewBuild)
            .arg(url));
    // The announcement is put in before the user change on the next line, so it is already in the
    // catalogs when that change comes.
    ReceiveCatalogChanges(*form_->CatalogClient(), record);
    form_->RegContainer()->SetActiveTrader(nullptr);
    ASSERT_NE(GetAutoUpdater(), nullptr);
  }
  // Null stands for three cases alike: no updater, no window, or a window that is hidden.
  TFormNewVersionInfo *Notice() const {
    TFormNewVersionInfo *window = GetAutoUpdater() ? GetAutoUpdater()->NoticeWindow() : nullptr;
    return window && window->isVisible() ? window : nullptr;
  }
  // "Установить", with every box that comes up meanwhile read and closed.
  void ClickInstall() {
    // A message box runs an event loop of its own and would hold up the click for good. The timer
    // keeps firing inside that loop, every 20 ms, notes the text and rejects the box. It lives
    // only as long as this call, so boxes that come later are not closed.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [this] {
      if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        boxTexts_ << box->text();
        box->reject();
      }
    });
    boxes.start(20);
    ASSERT_NE(Notice(), nullptr);
    QTest::mouseClick(Notice()->InstallButton(), Qt::LeftButton);
  }
  // The reminder's due time, stored as text and counted in days on the scale of Now(). A missing
  // entry gives 0.
  double EndTime() const {
    return TIniFile(Ini()).ReadString(QStringLiteral("UPDATE"), QStringLiteral("ENDTIME"), {}).toDouble();
  }
  double Now() const { return DateTimeToDays(QDateTime::currentDateTime()); }

  // Declared first and so destroyed last: the folder outlives the server and the form that work in
  // it.
  QTemporaryDir dir_;
  UpdateServer server_;
  UpdateSigner signer_;
  QByteArray installer_;
  TOvantFormMessages messages_;
  // Declared after messages_, to which the form is given a pointer, so it would go before them
  // even without TearDown.
  std::unique_ptr<TOvantForm> form_;
  QStringList opened_;
  QStringList boxTexts_;
  int terminated_ = 0;
};

// Whole, or without a length (in chunks, or up to the connection's end): the bar has no
// total then, and nothing divides by it.
TEST_F(Update, SignedInstallerIsStartedAfterTheEndWithTheProgramsFolder) {
  for (const UpdateFile::Kind how : {UpdateFile::Whole, UpdateFile::Chunked, UpdateFile::NoLength}) {
    SCOPED_TRACE(int(how));
    // A record left by the round before would satisfy the wait below without the installer having
    // run.
    QFile::remove(Record());
    ServeSigned(how);
    Start(server_.HttpsUrl(kInstaller));
    ClickInstall();
    EXPECT_TRUE(boxTexts_.isEmpty()) << boxTexts_.join('\n').toStdString();
    EXPECT_EQ(terminated_, 1);
    ASSERT_TRUE(InstallerHandedOver());
    // Nothing runs while the program still runs.
    EXPECT_FALSE(QFile::exists(Record()));
    // The hand-over has to outlast the form: the installer is started only once the form is gone,
    // as at the real end of the program.
    form_.reset();
    QString failure;
    StartHandedOverInstaller([&](const QString &text) { failure = text; });
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    // The installer is a process of its own, so its record is polled for up to 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadAll(Record()).endsWith(u'\n'); }, 30000));
    // cleanPath drops a trailing slash, so the folder is expected in /DIR without one.
    const QString folder = QDir::cleanPath(GetProgramFolder());
    EXPECT_EQ(ReadAll(Record()), QStringLiteral("run\n/SILENT\n/DIR=%1\n").arg(folder));
    EXPECT_TRUE(opened_.isEmpty());
    // The form's callback keeps counting across the rounds, and each round expects exactly 1.
    terminated_ = 0;
  }
}

TEST_F(Update, BadDownloadsAreRefusedInRussianAndTheProgramStays) {
  // A second signer whose files are well formed but made with a key other than the one in the ini
  // file.
  UpdateSigner stranger;
  struct Case {
    const char *name;
    std::function<void()> serve;
    bool https;
    QString reason;
  };
  // One server serves all the rounds. The unsigned case relies on standing first, before any other
  // case has put up a .sig file.
  const std::vector<Case> cases = {
      {"unsigned", [&] { server_.Serve(kInstaller, {installer_}); }, true,
       QStringLiteral("Не удалось загрузить подпись обновления")},
      {"wrong signature",
       [&] {
         server_.Serve(kInstaller, {installer_});
         server_.Serve(kInstaller + QStringLiteral(".sig"), {stranger.SignatureFile(installer_, kNewBuild)});
       },
       true, QStringLiteral("подпись обновления неверна")},
      {"cut short", [&] { ServeSigned(UpdateFile::CutShort); }, true, QStringLiteral("не полностью")},
      {"not modified", [&] { ServeSigned(UpdateFile::NotModified); }, true, QStringLiteral("Not Modified")},
      {"empty", [&] { ServeSigned(UpdateFile::Empty); }, true, QStringLiteral("пустой")},
      {"plain http", [&] { ServeSigned(); }, false, QStringLiteral("https")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.serve();
    // The plain http case serves a whole, properly signed installer, so the address's scheme alone
    // must bring the refusal.
    const QString url = c.https ? server_.HttpsUrl(kInstaller) : server_.HttpUrl(kInstaller);
    Start(url);
    boxTexts_.clear();
    opened_.clear();
    ClickInstall();
    ASSERT_EQ(boxTexts_.size(), 1);
    const QString text = boxTexts_[0];
    EXPECT_TRUE(text.startsWith(QStringLiteral("Не удалось загрузить обновление."))) << text.toStdString();
    // The message is broken into lines, and a break may fall inside the expected words, so the
    // breaks are turned into blanks before the search.
    EXPECT_TRUE(QString(text).replace(QLatin1String("\r\n"), QLatin1String(" ")).contains(c.reason)) << text.toStdString();
    // Broken at 40 columns wherever a break can be had.
    for (const QString &line : text.split(QLatin1String("\r\n")))
      EXPECT_TRUE(line.size() <= 40 || !line.trimmed().contains(u' ')) << line.toStdString();
    EXPECT_EQ(opened_, QStringList{url});
    EXPECT_FALSE(InstallerHandedOver());
    EXPECT_EQ(terminated_, 0);
    EXPECT_TRUE(PackagesLeft().isEmpty()) << PackagesLeft().join(' ').toStdString();
    // The user may try again.
    ASSERT_NE(Notice(), nullptr);
    EXPECT_TRUE(Notice()->InstallButton()->isEnabled());
    // Start makes its new form before the assignment lets go of the old one, so without this reset
    // two forms would exist side by side.
    form_.reset();
  }
  EXPECT_FALSE(QFile::exists(Record()));
}

TEST_F(Update, InstallerIsKeptBackWhileAWindowRefusesToClose) {
  ServeSigned();
  Start(server_.HttpsUrl(kInstaller));
  // Ignoring the close event keeps this window open, which stops the program from ending. The
  // download itself is good, yet nothing may be handed over, no box appears and the package folder
  // is removed.
  struct Stubborn : QWidget {
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
  } stubborn;
  stubborn.show();
  ClickInstall();
  EXPECT_TRUE(boxTexts_.isEmpty());
  EXPECT_FALSE(InstallerHandedOver());
  EXPECT_EQ(terminated_, 0);
  EXPECT_TRUE(PackagesLeft().isEmpty());
}

TEST_F(Update, ReminderChosenInTheNoticeHoldsAcrossARestart) {
  ServeSigned();
  Start(server_.HttpsUrl(kInstaller));
  ASSERT_NE(Notice(), nullptr);
  Notice()->ReminderChoice()->setCurrentIndex(4);  // "1 день"
  QTest::mouseClick(Notice()->RemindButton(), Qt::LeftButton);
  EXPECT_EQ(Notice(), nullptr);
  // Both values are in days: 1.0 is the chosen day, and the tolerance of 1.0 / 24 / 60 is one
  // minute.
  EXPECT_NEAR(EndTime(), Now() + 1.0, 1.0 / 24 / 60);
  // One day in milliseconds: 24 x 60 x 60 x 1000.
  EXPECT_EQ(GetAutoUpdater()->Timer().interval(), 86400000);
  form_.reset();
  // The next start waits for the rest of the day.
  Start(server_.HttpsUrl(kInstaller));
  EXPECT_EQ(Notice(), nullptr);
  EXPECT_TRUE(GetAutoUpdater()->Timer().isActive());
  // The new timer gets what is left of the day, slightly less than the whole, hence the tolerance
  // of two minutes.
  EXPECT_NEAR(GetAutoUpdater()->Timer().interval(), 86400000, 120000);
}

TEST_F(Update, NoticeComesWhenTheReminderIsDueAndItsCloseBoxRemindsInThreeHours) {
  ServeSigned();
  // 1.0 / 86400 of a day is one second, about 0.0000116. Eight decimals resolve roughly a
  // thousandth of a second, so the second survives being written as text.
  TIniFile(Ini()).WriteString(QStringLiteral("UPDATE"), QStringLiteral("ENDTIME"),
                              QString::number(Now() + 1.0 / 86400, 'f', 8));
  Start(server_.HttpsUrl(kInstaller));
  EXPECT_EQ(Notice(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Notice() != nullptr; }, 20000));
  EXPECT_EQ(Notice()->Address(), server_.HttpsUrl(kInstaller));
  Notice()->close();
  EXPECT_EQ(GetAutoUpdater()->NoticeWindow(), nullptr);
  EXPECT_EQ(GetAutoUpdater()->Timer().interval(), kDefaultReminderMs);
  // Closing the window counts as a choice: 3.0 / 24 of a day is three hours, stored in the ini
  // file as well as set on the timer.
  EXPECT_NEAR(EndTime(), Now() + 3.0 / 24, 1.0 / 24 / 60);
}

// Calls the check directly, without a form or server. Against running build 7, version 8 with an
// address is offered, while an equal version, a missing address, a version that is no number and
// an empty text are not.
TEST(UpdateCheck, OnlyANewerBuildWithAnAddressIsOffered) {
  struct Case {
    QString text;
    bool offered;
  };
  const QString setting = QStringLiteral("<OVANT_SETTINGS_TYPE>CONTROL_VERSION</OVANT_SETTINGS_TYPE>");
  const std::vector<Case> cases = {
      {setting + "<ver>8</ver><url>https://u.example/i</url>", true},
      {setting + "<ver>7</ver><url>https://u.example/i</url>", false},  // the running build
      {setting + "<ver>8</ver>", false},
      {setting + "<ver>x8</ver><url>https://u.example/i</url>", false},
      {QString(), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // A new updater for each case, so that an offer made in one cannot show up in the next.
    TAutoUpdater updater;
    CheckForUpdate(updater, c.text, 7);
    EXPECT_EQ(updater.UpdateAvailable, c.offered);
    EXPECT_EQ(updater.NoticeWindow() != nullptr, c.offered);
  }
}

// The package as the end of the run finds it: only the content that was checked starts.
class Package : public testing::Test {
 protected:
  // Makes a package the way a finished download would, with no network: content first, then the
  // seal. It returns a value, so it can only use EXPECT; gtest's ASSERT needs a void function.
  std::unique_ptr<TUpdatePackage> Sealed(const QByteArray &content) {
    auto package = std::make_unique<TUpdatePackage>(dir_.path(), kInstaller);
    EXPECT_TRUE(package->Ok()) << package->Error().toStdString();
    package->Output()->write(content);
    EXPECT_TRUE(package->Seal()) << package->Error().toStdString();
    return package;
  }
  QTemporaryDir dir_;
  UpdateSigner signer_;
};

TEST_F(Package, OnlyTheSignedManifestOfANewerBuildPasses) {
  const QByteArray content = RecordingInstaller(dir_.path() + QStringLiteral("/r"));
  UpdateSigner stranger;
  QByteArray extended = signer_.SignatureFile(content, 5);
  // The line goes in ahead of the signature, so the signature itself stays intact but no longer
  // matches the text it stands under.
  extended.insert(extended.indexOf("signature: "), "extra: 1\n");
  struct Case {
    const char *name;
    QByteArray signature;
    QByteArray content;
    std::uint16_t running;
    QString reason;
  };
  // The running build decides the build cases: a manifest for 5 passes over 4, but not over 5, and
  // one for 3 does not pass over 5.
  const std::vector<Case> cases = {
      {"signed", signer_.SignatureFile(content, 5), content, 4, QString()},
      {"other key", stranger.SignatureFile(content, 5), content, 4, QStringLiteral("подпись обновления неверна")},
      {"other content", signer_.SignatureFile(content, 5), content + "rm -rf ~\n", 4,
       QStringLiteral("не совпадает с подписанным")},
      {"same build", signer_.SignatureFile(content, 5), content, 5, QStringLiteral("не новее установленной")},
      {"older build", signer_.SignatureFile(content, 3), content, 5, QStringLiteral("не новее установленной")},
      {"unsigned line added", extended, content, 4, QStringLiteral("подпись обновления неверна")},
      {"no signature", QByteArray("Ovantcenter update\n"), content, 4, QStringLiteral("нет подписи")},
      {"empty", QByteArray(), content, 4, QStringLiteral("пуст")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto package = Sealed(c.content);
    const bool ok = package->Verify(c.signature, signer_.PublicKey(), c.running);
    // An empty reason marks the case that has to pass.
    EXPECT_EQ(ok, c.reason.isEmpty());
    if (!c.reason.isEmpty()) {
      EXPECT_TRUE(package->Error().contains(c.reason)) << package->Error().toStdString();
    }
  }
}

TEST_F(Package, FolderIsPrivateAndWhatStartsIsWhatWasChecked) {
  const QString record = dir_.path() + QStringLiteral("/record");
  const QByteArray content = RecordingInstaller(record);
  {
    auto package = Sealed(content);
    const QString folder = QFileInfo(package->Path()).absolutePath();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask leaves only the permission bits, and 0700 gives the owner full access and everyone
    // else none.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_TRUE(package->Verify(signer_.SignatureFile(content, 5), signer_.PublicKey(), 4));
    // Changed behind the program's back: the check before the start finds it.
    QFile::setPermissions(package->Path(), QFile::ReadOwner | QFile::WriteOwner);
    QFile file(package->Path());
    // Appending keeps the signed script whole in front of the new line, so the file would still
    // run; only its content differs from what Verify accepted.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write("touch " + QFile::encodeName(dir_.path()) + "/tampered\n");
    file.close();
    EXPECT_FALSE(package->Start({QStringLiteral("/SILENT")}));
    EXPECT_TRUE(package->Error().contains(QStringLiteral("не совпадает"))) << package->Error().toStdString();
    package.reset();
    // The folder goes with the package object, even after a refused start.
    EXPECT_FALSE(QFileInfo::exists(folder));
  }
  {
    // Another file put in its place: the checked one is what runs.
    auto package = Sealed(content);
    ASSERT_TRUE(package->Verify(signer_.SignatureFile(content, 5), signer_.PublicKey(), 4));
    const QString path = package->Path();
    ASSERT_TRUE(QFile::remove(path));
    QFile planted(path);
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("#!/bin/sh\ntouch " + QFile::encodeName(dir_.path()) + "/planted\n");
    planted.close();
    // The planted script is made executable, so it could really run if Start simply went by the
    // path.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    ASSERT_TRUE(package->Start({QStringLiteral("/SILENT")})) << package->Error().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadAll(record).endsWith(u'\n'); }, 30000));
    EXPECT_EQ(ReadAll(record), QStringLiteral("run\n/SILENT\n"));
    // Looked at only after the checked script has written its record, when a start has certainly
    // taken place.
    EXPECT_FALSE(QFile::exists(dir_.path() + QStringLiteral("/planted")));
  }
}

}  // namespace
