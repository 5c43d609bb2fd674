// The program's own binary against the local service, as the tools tests run it: a
// private secret store holding the demo trader's saved login, a data folder of its own,
// the service's log to see him signed in, and the closing request a second start sends.
#pragma once

#include "shell/UnitOvantFormMessages.h"
#include "shell/UnitSingleInstance.h"
#include "tests/connection/PrivateKeyring.h"
#include "tests/shell/ProgramScreen.h"
#include "tests/tools/LocalServiceFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace localservice_test {

inline constexpr std::int32_t kIvanov = 20001;

// One number from a database the program has open, read as a second reader would;
// -1 while the file or the table is not there yet.
inline std::int64_t SelectCount(const QString &file, const char *sql, const QString &text = {}) {
  if (!QFile::exists(file)) return -1;
  sqlite3 *db = nullptr;
  std::int64_t result = -1;
  if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
      const QByteArray bound = text.toUtf8();
      if (!text.isNull()) sqlite3_bind_text(statement, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(statement) == SQLITE_ROW) result = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return result;
}

// What scripts/run.sh writes into the program's settings: the service as its one server.
inline void WriteServiceSettings(const QString &iniFile, const Service &service) {
  TIniFile ini(iniFile);
  ini.WriteInteger(QStringLiteral("Ovant_Settings"), QStringLiteral("AutoSetOvantServers"), 0);
  ini.WriteInteger(QStringLiteral("Ovant_Servers"), QStringLiteral("ServersNumber"), 1);
  ini.WriteString(QStringLiteral("Ovant_Servers"), QStringLiteral("Server_1_Host"), service.Value("host"));
  ini.WriteInteger(QStringLiteral("Ovant_Servers"), QStringLiteral("Server_1_Port"), service.Port());
  ini.WriteInteger(QStringLiteral("Ovant_Servers"), QStringLiteral("Server_1_Actual"), 1);
}

class ProgramRunFixture : public testing::Test {
 protected:
  void SetUp() override {
    if (!keyring_.Error().empty()) GTEST_SKIP() << keyring_.Error();
    env_ = keyring_.Environment();
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    data_ = dir_.filePath(QStringLiteral("program"));
    QDir().mkpath(data_);
    ini_ = data_ + QStringLiteral("/ovant-center.ini");
    log_ = data_ + QStringLiteral("/Ovant-Center.log");
    serviceLog_ = State() + QStringLiteral("/localservice.log");
  }
  void TearDown() override {
    for (QProcess *p : {&second_, &program_}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->terminate();
      if (!p->waitForFinished(10000)) {
        p->kill();
        p->waitForFinished(3000);
      }
    }
  }
  QString State() const { return dir_.filePath(QStringLiteral("service")); }

  // What scripts/run.sh writes into the program's settings, and the login the login
  // form would have remembered after a sign-in through the account server.
  void PrepareProgram(const Service &service) {
    WriteServiceSettings(ini_, service);
    RememberLogin(service, QStringLiteral("ivanov"), kIvanov, ini_);
  }
  // The login of that demo trader as the login form remembers it, in that settings file.
  void RememberLogin(const Service &service, const QString &login, std::int32_t id,
                     const QString &ini) {
    const TLoginAnswer answer = AskAccountServer(service, login);
    ASSERT_EQ(answer.Status, QStringLiteral("OK"));
    ASSERT_EQ(answer.UserId, id);
    // A keyring just started on a loaded machine has been seen to refuse the first write
    // though its collection answers: the setup tries again until a minute has passed.
    QElapsedTimer trying;
    trying.start();
    std::string said;
    for (;;) {
      QProcess save;
      save.setProcessEnvironment(env_);
      save.setProcessChannelMode(QProcess::MergedChannels);
      save.start(QStringLiteral(OVANT_SHELL_PEER),
                 {"save", ini, login, QString::number(answer.UserId),
                  QString::fromLatin1(answer.ServerPassword.toHex())});
      ASSERT_TRUE(save.waitForFinished(60000));
      said += save.readAll().toStdString();
      if (save.exitCode() == 0) break;
      ASSERT_LT(trying.elapsed(), 60000) << said;
    }
  }
  void Start(QProcess &p, QStringList args) {
    args << QStringLiteral("-DBPATH=") + data_ << QStringLiteral("-INIPATH=") + ini_;
    p.setProcessEnvironment(env_);
    p.start(QStringLiteral(OVANT_PROGRAM), args);
    ASSERT_TRUE(p.waitForStarted(5000));
  }
  // Online as the service sees it: the n-th sign-in of the user in its log.
  bool WaitSignedIn(int times) {
    return QTest::qWaitFor(
        [&] { return program_screen::ReadAll(serviceLog_).count(QStringLiteral("вошёл %1").arg(kIvanov)) >= times; },
        60000);
  }
  void CloseOnRequest() { CloseOnRequest(program_, env_); }
  // The program started in that environment (its own runtime folder) is asked to close.
  void CloseOnRequest(QProcess &program, const QProcessEnvironment &env) {
    TInstanceMessage close;
    close.Msg = UM_CLOSEREQUEST;
    const THandOverResult closed =
        SendInstanceMessage({env.value(QStringLiteral("XDG_RUNTIME_DIR")),
                             QStringLiteral("Tarsk Коммуникатор-%1").arg(CurrentUserId())},
                            close, 30000);
    EXPECT_EQ(closed.Outcome, hoAnswered);
    EXPECT_EQ(closed.Result, kCloseRequestClosing);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray errors = program.readAllStandardError();
    EXPECT_FALSE(errors.contains("AddressSanitizer")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("runtime error")) << errors.toStdString();
  }
  bool DirectoryKept() const {
    return SelectCount(data_ + QStringLiteral("/OvantCatalog.mdb"),
                       "SELECT count(*) FROM ELEMENTS WHERE EL_CAT_ID=2") >= 12;
  }
  QString History() const { return data_ + QStringLiteral("/%1/history.mdb").arg(kIvanov); }

  PrivateKeyring keyring_;
  QTemporaryDir dir_;
  QProcessEnvironment env_;
  QString data_, ini_, log_, serviceLog_;
  QProcess program_, second_;
};

}  // namespace localservice_test
