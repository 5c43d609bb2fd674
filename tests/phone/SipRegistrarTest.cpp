// Registration against a real registrar with digest authentication: kamailio on
// loopback, on a port of its own, with the account's password in its configuration.
#include "phone/UnitSIPvoip.h"
#include "phone/UnitSipJobs.h"
#include "phone/UnitUDPClient.h"
#include "tests/phone/SipProgramPeers.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <vector>

namespace {

// Drives a user agent through whole REGISTER exchanges and judges it by its job results and the
// messages that crossed the wire. SetUp starts the registrar and points the agent's callbacks at
// finished_, sent_ and received_. A test then calls Enable, turns the event loop in WaitFinished
// until enough jobs have reported, and reads those lists. Settings such as the password have to be
// in place before Enable, which starts the exchange.
class TKamailioRegistrar : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TKamailioPeer::Program().isEmpty()) GTEST_SKIP() << "kamailio is not installed (scripts/packages.txt)";
    ASSERT_TRUE(kamailio_.Start(QStringLiteral("kamailio-registrar.cfg"), {{"@PASSWORD@", "grain-2024"}}))
        << kamailio_.Output().toStdString();
    port_ = kamailio_.Port();

    agent_ = std::make_unique<TSIPvoip>();
    agent_->UserName = QStringLiteral("trader");
    agent_->Password = QStringLiteral("grain-2024");
    agent_->UserAgent = QStringLiteral("Ovantcenter");
    agent_->SetLocalPort(0);
    // Copies the code and text out, so that no test depends on how long the job lives.
    agent_->OnJobFinished = [this](TSipJob *job) {
      finished_.emplace_back(job->ResultCode, job->ResultText);
    };
    agent_->OnMessageSent = [this](const TSipMsg &msg) { sent_.push_back(msg.GetText()); };
    agent_->OnMessageReceived = [this](const TSipMsg &msg) { received_.push_back(msg.GetText()); };
  }

  // The callbacks write to lists declared after agent_, which would be destroyed before it, so the
  // agent has to go first.
  void TearDown() override { agent_.reset(); }

  // count is the total since SetUp, not the number of new results: the second wait of a test asks
  // for 2.
  bool WaitFinished(std::size_t count) {
    return QTest::qWaitFor([&] { return finished_.size() >= count; }, 10000);
  }
  void Enable() {
    agent_->SetRegistrar(QStringLiteral("127.0.0.1:") + QString::number(port_));
    agent_->SetEnabled(true);
  }

  TKamailioPeer kamailio_;
  std::uint16_t port_ = 0;
  std::unique_ptr<TSIPvoip> agent_;
  std::vector<std::pair<int, QString>> finished_;
  std::vector<QString> sent_, received_;
};

TEST_F(TKamailioRegistrar, DigestAnswerRegistersAndExpiresZeroUnregisters) {
  Enable();
  ASSERT_TRUE(WaitFinished(1));
  EXPECT_EQ(finished_[0].first, 0) << kamailio_.Output().toStdString();
  EXPECT_TRUE(agent_->Registered());
  ASSERT_EQ(sent_.size(), 2u);  // challenged once, then accepted
  EXPECT_TRUE(sent_[1].contains(QLatin1String("\r\nAuthorization: Digest username=\"trader\"")));
  EXPECT_TRUE(received_.back().contains(QLatin1String("<sip:trader@127.0.0.1:") +
                                        QString::number(agent_->LocalPort())));

  agent_->SetEnabled(false);
  ASSERT_TRUE(WaitFinished(2));
  EXPECT_EQ(finished_[1].first, 0) << finished_[1].second.toStdString();
  // Messages 0 and 1 belong to the registration, so the withdrawal starts at index 2. Its length
  // is left open, since it may be challenged again.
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
  // The plain REGISTER and one with credentials. A third would mean that the agent goes on trying
  // a refused password.
  EXPECT_EQ(sent_.size(), 2u);
  EXPECT_FALSE(agent_->Registered());
  EXPECT_FALSE(agent_->RetryArmed());
}

}  // namespace
