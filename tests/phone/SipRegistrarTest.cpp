// Registration against a real registrar with digest authentication: kamailio on
// loopback, on a port of its own, with the account's password in its configuration.
#include "phone/UnitSIPvoip.h"
#include "phone/UnitSipJobs.h"
#include "phone/UnitUDPClient.h"
#include "tests/phone/PhoneTestData.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// Binds a loopback UDP port: 0 lets the system choose. The port bound, or 0 when taken.
std::uint16_t BindLoopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  std::uint16_t bound = 0;
  if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    bound = ntohs(address.sin_port);
  }
  ::close(fd);
  return bound;
}

class TKamailioRegistrar : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("kamailio"),
                                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    if (program.isEmpty()) GTEST_SKIP() << "kamailio is not installed (scripts/packages.txt)";
    ASSERT_TRUE(dir_.isValid());
    port_ = BindLoopback(0);
    ASSERT_NE(port_, 0);
    QByteArray config = ReadPhoneFixture(QStringLiteral("kamailio-registrar.cfg"));
    ASSERT_FALSE(config.isEmpty());
    config.replace("@PORT@", QByteArray::number(port_)).replace("@PASSWORD@", "grain-2024");
    QFile file(dir_.filePath(QStringLiteral("kamailio.cfg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(config);
    file.close();
    kamailio_.setProcessChannelMode(QProcess::MergedChannels);
    kamailio_.start(program, {QStringLiteral("-f"), file.fileName(), QStringLiteral("-DD"), QStringLiteral("-E"),
                              QStringLiteral("-Y"), dir_.path(), QStringLiteral("-w"), dir_.path(),
                              QStringLiteral("-m"), QStringLiteral("32"), QStringLiteral("-M"), QStringLiteral("8")});
    ASSERT_TRUE(kamailio_.waitForStarted(5000));
    // Up once it holds its port.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return kamailio_.state() != QProcess::Running || BindLoopback(port_) == 0;
    }, 10000));
    ASSERT_EQ(kamailio_.state(), QProcess::Running) << kamailio_.readAll().toStdString();

    agent_ = std::make_unique<TSIPvoip>();
    agent_->UserName = QStringLiteral("trader");
    agent_->Password = QStringLiteral("grain-2024");
    agent_->UserAgent = QStringLiteral("Ovantcenter");
    agent_->SetLocalPort(0);
    agent_->OnJobFinished = [this](TSipJob *job) {
      finished_.emplace_back(job->ResultCode, job->ResultText);
    };
    agent_->OnMessageSent = [this](const TSipMsg &msg) { sent_.push_back(msg.GetText()); };
    agent_->OnMessageReceived = [this](const TSipMsg &msg) { received_.push_back(msg.GetText()); };
  }

  void TearDown() override {
    agent_.reset();
    if (kamailio_.state() == QProcess::Running) {
      kamailio_.terminate();
      if (!kamailio_.waitForFinished(5000)) kamailio_.kill();
      kamailio_.waitForFinished(5000);
    }
  }

  bool WaitFinished(std::size_t count) {
    return QTest::qWaitFor([&] { return finished_.size() >= count; }, 10000);
  }
  void Enable() {
    agent_->SetRegistrar(QStringLiteral("127.0.0.1:") + QString::number(port_));
    agent_->SetEnabled(true);
  }

  QTemporaryDir dir_;
  std::uint16_t port_ = 0;
  QProcess kamailio_;
  std::unique_ptr<TSIPvoip> agent_;
  std::vector<std::pair<int, QString>> finished_;
  std::vector<QString> sent_, received_;
};

TEST_F(TKamailioRegistrar, DigestAnswerRegistersAndExpiresZeroUnregisters) {
  Enable();
  ASSERT_TRUE(WaitFinished(1));
  EXPECT_EQ(finished_[0].first, 0) << kamailio_.readAll().toStdString();
  EXPECT_TRUE(agent_->Registered());
  ASSERT_EQ(sent_.size(), 2u);  // challenged once, then accepted
  EXPECT_TRUE(sent_[1].contains(QLatin1String("\r\nAuthorization: Digest username=\"trader\"")));
  EXPECT_TRUE(received_.back().contains(QLatin1String("<sip:trader@127.0.0.1:") +
                                        QString::number(agent_->LocalPort())));

  agent_->SetEnabled(false);
  ASSERT_TRUE(WaitFinished(2));
  EXPECT_EQ(finished_[1].first, 0) << finished_[1].second.toStdString();
  for (std::size_t i = 2; i < sent_.size(); ++i) {
    EXPECT_TRUE(sent_[i].contains(QLatin1String("\r\nExpires: 0\r\n"))) << sent_[i].toStdString();
  }
  // The registrar keeps no binding for us: its last 200 lists no Contact.
  EXPECT_TRUE(received_.back().startsWith(QLatin1String("SIP/2.0 200")));
  EXPECT_FALSE(received_.back().contains(QLatin1String("\r\nContact:")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !agent_->SipClient().Active(); }, 3000));
}

TEST_F(TKamailioRegistrar, WrongPasswordGetsOneRetryThenFails) {
  agent_->Password = QStringLiteral("wrong");
  Enable();
  ASSERT_TRUE(WaitFinished(1));
  EXPECT_EQ(finished_[0], std::make_pair(401, QStringLiteral("Ошибка при авторизации")));
  EXPECT_EQ(sent_.size(), 2u);
  EXPECT_FALSE(agent_->Registered());
  EXPECT_FALSE(agent_->RetryArmed());
}

}  // namespace
