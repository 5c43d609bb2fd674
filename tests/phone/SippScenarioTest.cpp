// Our agent against sipp scenarios that stand where the registrar and proxy are: each
// scenario checks the headers of what we send (the Via set, the To tags, the CSeq numbers,
// the request targets and routes, the media line) and fails on the first that is wrong.
#include "phone/UnitNullWaveDevice.h"
#include "phone/UnitSDPObj.h"
#include "phone/UnitSipCalls.h"
#include "phone/UnitTelephonyEvents.h"
#include "tests/phone/SipProgramPeers.h"
#include "tests/phone/SipTestPeers.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <vector>

namespace {

class TSippScenarios : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TSippPeer::Program().isEmpty()) GTEST_SKIP() << "sipp is not installed (scripts/packages.txt)";
    agent_.UserName = QStringLiteral("trader");
    agent_.Password = QStringLiteral("grain-2024");
    agent_.UserAgent = QStringLiteral("Ovantcenter");
    agent_.SetLocalPort(0);
    agent_.LocalSDP().Address = QStringLiteral("127.0.0.1");
    agent_.LocalSDP().Port = 45000;
    agent_.LocalSDP().AddCodec(0, 1, QStringLiteral("PCMU/8000"));
    agent_.LocalSDP().AddCodec(8, 2, QStringLiteral("PCMA/8000"));
    agent_.OnJobFinished = [this](TSipJob *job) {
      if (dynamic_cast<TSipJobCallBase *>(job)) finished_.push_back(job->ResultCode);
    };
    agent_.OnMessageSent = [this](const TSipMsg &msg) { sent_.push_back(msg.GetText()); };
  }

  // Plays the scenario with our agent registered at it; calls: the REGISTER and ours.
  void Play(const QString &scenario, int calls) {
    ASSERT_TRUE(sipp_.Start(scenario, QString(), calls)) << sipp_.Report().constData();
    agent_.SetRegistrar(sipp_.Address());
    agent_.SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return agent_.Registered(); }, 10000)) << sipp_.Report().constData();
  }

  int Sent(const QString &startLine) const {
    int count = 0;
    for (const QString &line : sent_) count += line.startsWith(startLine) ? 1 : 0;
    return count;
  }

  TManualTime time_;
  TWaveSystemOverride devices_{std::make_unique<TNullWaveSystem>(QStringList{QStringLiteral("Микрофон")},
                                                                 QStringList{QStringLiteral("Динамик")})};
  TSipCallAgent agent_{&time_};
  TSippPeer sipp_;
  std::vector<int> finished_;
  std::vector<QString> sent_;
};

TEST_F(TSippScenarios, ProxiedCallerGetsEveryViaOneTagTheRouteAndTheChosenFormat) {
  Play(QStringLiteral("sipp-proxied-caller.xml"), 1);
  // Answered once the repeated INVITE had its ringing again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Sent(QStringLiteral("SIP/2.0 180")) == 2; }, 10000))
      << sipp_.Report().constData();
  auto *call = dynamic_cast<TSipJobCallIn *>(agent_.CurrentCall());
  ASSERT_NE(call, nullptr);
  call->Answer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return agent_.Telephony().State() == tsTalking; }, 10000));
  call->Hangup();
  EXPECT_EQ(sipp_.WaitFinished(), 0) << sipp_.Report().constData();
  EXPECT_EQ(finished_, std::vector<int>{0});
  // One tag for the call: in every ringing and final answer, and in our BYE's From.
  QStringList tags;
  for (const QString &text : sent_) {
    TSipMsg msg;
    msg.ParseText(text);
    const QString header = msg.StatusCode > 100 ? QStringLiteral("To") : QStringLiteral("From");
    if (msg.StatusCode > 100 || msg.StartLine.startsWith(QLatin1String("BYE "))) {
      const QString value = msg.GetHeaderValue(header);
      tags << value.mid(value.indexOf(QLatin1String(";tag=")));
    }
  }
  ASSERT_EQ(tags.size(), 4) << tags.join(u' ').toStdString();  // 180, 180, 200, BYE
  EXPECT_EQ(tags.count(tags.front()), 4) << tags.join(u' ').toStdString();
}

TEST_F(TSippScenarios, ChallengedCallIsRepeatedWithCredentialsAndFollowsContactAndRoute) {
  Play(QStringLiteral("sipp-challenging-callee.xml"), 2);
  agent_.PlaceCall(QStringLiteral("sip:2001@127.0.0.1"), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return agent_.Telephony().State() == tsTalking; }, 10000))
      << sipp_.Report().constData();
  agent_.CurrentCall()->Hangup();
  EXPECT_EQ(sipp_.WaitFinished(), 0) << sipp_.Report().constData();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !finished_.empty(); }, 10000));
  EXPECT_EQ(finished_.front(), 0);
}

TEST_F(TSippScenarios, CancelledCallNamesItsInviteAndAcknowledgesEveryRefusal) {
  Play(QStringLiteral("sipp-cancelled-callee.xml"), 2);
  agent_.PlaceCall(QStringLiteral("sip:2001@127.0.0.1"), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return agent_.Telephony().State() == tsRingBack; }, 10000))
      << sipp_.Report().constData();
  agent_.CurrentCall()->Hangup();
  EXPECT_EQ(sipp_.WaitFinished(), 0) << sipp_.Report().constData();
  EXPECT_EQ(finished_, std::vector<int>{0});
}

}  // namespace
