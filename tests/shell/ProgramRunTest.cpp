// The program's own binary against the test message server, with the account login
// saved in the real secret store of a private session bus: it starts, signs in silently,
// goes online and stays; a later start hands its command line over and ends; a close
// request from outside ends it cleanly, freeing its services in their order.
#include "core/base/UnitOvantSystem.h"
#include "core/SDK/IniFiles.h"
#include "core/UnitErrorGuard.h"
#include "shell/UnitOvantFormMessages.h"
#include "shell/UnitSingleInstance.h"
#include "tests/connection/PrivateKeyring.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

namespace {

constexpr std::int32_t kUser = 45001;
const QByteArray kPassword = "secret";

QString ReadAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool WaitForText(const QString &path, const QString &text, int timeoutMs) {
  return QTest::qWaitFor([&] { return ReadAll(path).contains(text); }, timeoutMs);
}

// The positions of the lines in the log, in the order given; false when one is missing
// or out of order.
bool InOrder(const QString &log, const QStringList &lines) {
  qsizetype at = 0;
  for (const QString &line : lines) {
    at = log.indexOf(line, at);
    if (at < 0) return false;
  }
  return true;
}

// The frame buffer Xvfb keeps in an XWD file (32 bits a pixel, ZPixmap), as a picture.
QImage ReadXwd(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray data = f.readAll();
  if (data.size() < 100) return {};
  const auto field = [&](int i) { return qFromBigEndian<quint32>(data.constData() + 4 * i); };
  const quint32 headerSize = field(0), format = field(2), width = field(4), height = field(5),
                byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12),
                colours = field(19);
  if (format != 2 || bitsPerPixel != 32 || width == 0 || width > 8192 || height == 0 || height > 8192)
    return {};
  const qint64 pixels = qint64(headerSize) + qint64(colours) * 12;
  if (pixels + qint64(bytesPerLine) * height > data.size()) return {};
  QImage image(int(width), int(height), QImage::Format_RGB32);
  for (quint32 y = 0; y < height; ++y) {
    const char *row = data.constData() + pixels + qint64(bytesPerLine) * y;
    auto *out = reinterpret_cast<quint32 *>(image.scanLine(int(y)));
    for (quint32 x = 0; x < width; ++x)
      out[x] = byteOrder == 0 ? qFromLittleEndian<quint32>(row + 4 * x) : qFromBigEndian<quint32>(row + 4 * x);
  }
  return image;
}

// Some pixel of the right half differs from the empty screen's.
bool RightEdgeDrawn(const QImage &image) {
  if (image.isNull()) return false;
  const QRgb empty = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 4)
    for (int x = image.width() / 2; x < image.width(); x += 4)
      if (image.pixel(x, y) != empty) return true;
  return false;
}

// The offline caption of the own status is drawn in red; once the program is online no red
// text stands in the window at the right edge.
bool ShowsOfflineCaption(const QImage &image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = image.width() - 176; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
    }
  return false;
}

class ProgramRun : public testing::Test {
 protected:
  void SetUp() override {
    if (!keyring_.Error().empty()) GTEST_SKIP() << keyring_.Error();
    env_ = keyring_.Environment();
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    data_ = dir_.path() + QStringLiteral("/data");
    QDir().mkpath(data_);
    ini_ = data_ + QStringLiteral("/ovant-center.ini");
    log_ = data_ + QStringLiteral("/Ovant-Center.log");

    peer_.setProcessEnvironment(env_);
    peer_.start(QStringLiteral(OVANT_SHELL_PEER), {"serve", QString::number(kUser), kPassword});
    ASSERT_TRUE(peer_.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer_.canReadLine(); }, 10000));
    const QByteArray line = peer_.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("PORT ")) << line.toStdString();
    TIniFile ini(ini_);
    ini.WriteInteger(QStringLiteral("Ovant_Servers"), QStringLiteral("ServersNumber"), 1);
    ini.WriteString(QStringLiteral("Ovant_Servers"), QStringLiteral("Server_1_Host"), QStringLiteral("127.0.0.1"));
    ini.WriteInteger(QStringLiteral("Ovant_Servers"), QStringLiteral("Server_1_Port"), line.mid(5).toInt());

    // The account server hands out the password in the machine-bound form.
    QProcess save;
    save.setProcessEnvironment(env_);
    save.setProcessChannelMode(QProcess::MergedChannels);
    save.start(QStringLiteral(OVANT_SHELL_PEER),
               {"save", ini_, QStringLiteral("trader"), QString::number(kUser),
                QString::fromLatin1(XorWithMachineCode({}, kPassword).toHex())});
    ASSERT_TRUE(save.waitForFinished(60000));
    ASSERT_EQ(save.exitCode(), 0) << save.readAll().toStdString();
  }
  void TearDown() override {
    for (QProcess *p : {&second_, &program_, &peer_}) {
      if (p->state() == QProcess::NotRunning) continue;
      if (p == &peer_) p->closeWriteChannel();
      if (!p->waitForFinished(5000)) {
        p->kill();
        p->waitForFinished(3000);
      }
    }
  }
  void Start(QProcess &p, QStringList args) {
    args << QStringLiteral("-DBPATH=") + data_ << QStringLiteral("-INIPATH=") + ini_;
    p.setProcessEnvironment(env_);
    p.start(QStringLiteral(OVANT_PROGRAM), args);
    ASSERT_TRUE(p.waitForStarted(5000));
  }
  TInstanceAddress Address() const {
    return {env_.value(QStringLiteral("XDG_RUNTIME_DIR")),
            QStringLiteral("Tarsk Коммуникатор-%1").arg(CurrentUserId())};
  }

  PrivateKeyring keyring_;
  QTemporaryDir dir_;
  QProcessEnvironment env_;
  QString data_, ini_, log_;
  QProcess peer_, program_, second_;
};

TEST_F(ProgramRun, SignsInSilentlyGoesOnlineHandsOverAndClosesOnRequest) {
  Start(program_, {});
  ASSERT_TRUE(WaitForText(log_, QStringLiteral("New User is %1").arg(kUser), 60000))
      << ReadAll(log_).toStdString() << program_.readAllStandardError().toStdString();
  ASSERT_TRUE(WaitForText(log_, QStringLiteral("В сети: "), 60000)) << ReadAll(log_).toStdString();
  EXPECT_TRUE(QFile::exists(data_ + QStringLiteral("/%1/history.mdb").arg(kUser)));
  EXPECT_FALSE(ReadAll(ini_).contains(QString::fromLatin1(XorWithMachineCode({}, kPassword).toHex()),
                                      Qt::CaseInsensitive));

  Start(second_, {QStringLiteral("-CONTACTS")});
  ASSERT_TRUE(second_.waitForFinished(30000));
  EXPECT_EQ(second_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second_.exitCode(), 0);
  EXPECT_TRUE(WaitForText(log_, QStringLiteral("UM_COMMANDLINE -CONTACTS"), 10000));
  EXPECT_EQ(program_.state(), QProcess::Running);

  TInstanceMessage close;
  close.Msg = UM_CLOSEREQUEST;
  const THandOverResult closed = SendInstanceMessage(Address(), close, 30000);
  EXPECT_EQ(closed.Outcome, hoAnswered);
  EXPECT_EQ(closed.Result, kCloseRequestClosing);
  ASSERT_TRUE(program_.waitForFinished(30000));
  EXPECT_EQ(program_.exitCode(), 0);
  const QString log = ReadAll(log_);
  EXPECT_FALSE(log.contains(QStringLiteral("TIMEOUT OvantCenter WaitFor")));
  EXPECT_TRUE(InOrder(log, {"Memory gona be free", "OnlineClient.Shutdown() ", "ReleaseInformers() ",
                            "FormContact.Free() ", "G..CatRcv.Free() ", "FRegContainer.Free() ",
                            "CatalogClient.Free() ", "ReleaseOnlineClient() ",
                            "RemoveRefRecourceImages() ", "OvantEvents.Free() ",
                            "Освобождение: ReleaseLog"}))
      << log.toStdString();
  const QByteArray errors = program_.readAllStandardError();
  EXPECT_FALSE(errors.contains("AddressSanitizer")) << errors.toStdString();
  EXPECT_FALSE(errors.contains("runtime error")) << errors.toStdString();
}

// Under a real X server the signed-in program's contact window stands at the right edge
// of the screen; its picture is kept for review.
TEST_F(ProgramRun, ContactWindowOfTheSignedInProgramUnderXvfb) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty()) GTEST_SKIP() << "Xvfb is missing: install the Debian package xvfb";
  QTemporaryDir fb;
  QProcess server;
  // The server picks a free display and tells its number.
  server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-fbdir"), fb.path(),
                      QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  ASSERT_TRUE(server.waitForStarted(5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.canReadLine(); }, 20000)) << "Xvfb did not start";
  const QString display = QStringLiteral(":") + QString::fromLatin1(server.readLine().trimmed());
  TScopeExit stopServer([&] {
    server.terminate();
    if (!server.waitForFinished(5000)) server.kill();
  });

  env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env_.insert(QStringLiteral("DISPLAY"), display);
  Start(program_, {});
  ASSERT_TRUE(WaitForText(log_, QStringLiteral("В сети: "), 60000)) << ReadAll(log_).toStdString();
  const QString frame = fb.filePath(QStringLiteral("Xvfb_screen0"));
  QImage screen;
  ASSERT_TRUE(QTest::qWaitFor([&] { return RightEdgeDrawn(screen = ReadXwd(frame)); }, 20000));
  // The window is painted again once the own status changed to online.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !ShowsOfflineCaption(screen = ReadXwd(frame)); }, 20000));
  const QString out = QStringLiteral(OVANT_TEST_OUTPUT_DIR);
  QDir().mkpath(out);
  EXPECT_TRUE(screen.save(out + QStringLiteral("/contact-window-xvfb.png")));
  // The window is docked at the right edge: the rightmost column is drawn, the leftmost not.
  const QRgb empty = screen.pixel(0, 0);
  bool rightDrawn = false;
  for (int y = 0; y < screen.height(); ++y) rightDrawn |= screen.pixel(screen.width() - 2, y) != empty;
  EXPECT_TRUE(rightDrawn);

  TInstanceMessage close;
  close.Msg = UM_CLOSEREQUEST;
  EXPECT_EQ(SendInstanceMessage(Address(), close, 30000).Result, kCloseRequestClosing);
  ASSERT_TRUE(program_.waitForFinished(30000));
  EXPECT_EQ(program_.exitCode(), 0);
}

}  // namespace
