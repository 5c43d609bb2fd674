// The program's own binary updating itself from the local service: the service announces
// a newer build with a signed installer on its https front; once the directory is stored,
// the next start shows the notice, "Установить" ends the program, and the installer runs
// after the end with the program's folder.
#include "tests/tools/ProgramRunFixture.h"

#include "catalogs/UnitCatalogID.h"

#include <QFileInfo>

namespace {

using namespace localservice_test;
using namespace program_screen;

class ProgramUpdate : public ProgramRunFixture {
 protected:
  XvfbServer xvfb_{QStringLiteral("1024x768")};
};

TEST_F(ProgramUpdate, InstallFromTheNoticeRunsTheSignedInstallerAfterTheEnd) {
  if (!xvfb_.Found()) GTEST_SKIP() << XvfbServer::MissingMessage();
  if (!XdoTool(QString()).Found()) GTEST_SKIP() << XdoTool::MissingMessage();
  ASSERT_TRUE(xvfb_.Started()) << "Xvfb did not start";
  const XdoTool xdo(xvfb_.Display());
  Service service(State(), {QStringLiteral("--update-build"), QStringLiteral("5")});
  ASSERT_TRUE(service.Started()) << service.Process().readAllStandardOutput().toStdString();
  if (service.Value("update_url").isEmpty()) GTEST_SKIP() << "the service has no https front (socat)";
  PrepareProgram(service);
  if (HasFatalFailure()) return;
  {
    TIniFile ini(ini_);
    ini.WriteString(QStringLiteral("Connecting"), QStringLiteral("CaFile"), service.Value("ca_file"));
    ini.WriteString(QStringLiteral("UPDATE"), QStringLiteral("PublicKey"), service.Value("update_key"));
  }
  xvfb_.Direct(env_);

  // The first run stores the directory with the announcement; no notice before it.
  Start(program_, {});
  ASSERT_TRUE(WaitSignedIn(1)) << ReadAll(log_).toStdString();
  const QString catalog = data_ + QStringLiteral("/OvantCatalog.mdb");
  const QByteArray settings = "SELECT count(*) FROM ELEMENTS WHERE EL_CAT_ID=" + QByteArray::number(cidSettings);
  ASSERT_TRUE(QTest::qWaitFor([&] { return SelectCount(catalog, settings.constData()) >= 1; }, 60000))
      << ReadAll(serviceLog_).toStdString();
  CloseOnRequest();
  if (HasFatalFailure()) return;
  // Checked before the directory came, the first run put the next reminder 3 hours on.
  TIniFile(ini_).DeleteKey(QStringLiteral("UPDATE"), QStringLiteral("ENDTIME"));

  Start(program_, {});
  const QString notice = xdo.WaitForWindow(QStringLiteral("Доступно обновление"), 60000);
  ASSERT_FALSE(notice.isEmpty()) << ReadAll(log_).toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return xdo.Focus(notice); }, 10000));
  ASSERT_TRUE(xdo.Key(QStringLiteral("space")));
  ASSERT_TRUE(program_.waitForFinished(60000)) << ReadAll(log_).toStdString();
  EXPECT_EQ(program_.exitCode(), 0);
  EXPECT_TRUE(ReadAll(log_).contains(QStringLiteral("Обновление загружено и проверено")));
  const QString record = State() + QStringLiteral("/installer-runs.txt");
  ASSERT_TRUE(QTest::qWaitFor([&] { return ReadAll(record).count(u'\n') >= 3; }, 30000));
  const QString folder = QFileInfo(QStringLiteral(OVANT_PROGRAM)).canonicalPath();
  EXPECT_EQ(ReadAll(record), QStringLiteral("run\n/SILENT\n/DIR=%1\n").arg(folder));
}

}  // namespace
