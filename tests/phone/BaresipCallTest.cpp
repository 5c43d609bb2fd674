// An outgoing call to a real far phone: baresip on loopback answers at once, sends a
// tone and takes our voice; the call runs through our agent, codec and null devices.
#include "phone/UnitNullWaveDevice.h"
#include "phone/UnitSDPObj.h"
#include "phone/UnitSipCalls.h"
#include "phone/UnitTelephonyEvents.h"
#include "phone/UnitVisualInOut.h"
#include "tests/phone/SipProgramPeers.h"
#include "tests/phone/SipTestPeers.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

namespace {

class TBaresipFarPhone : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TBaresipPeer::Program().isEmpty()) GTEST_SKIP() << "baresip is not installed (scripts/packages.txt)";
    ASSERT_TRUE(baresip_.Start("<sip:2001@127.0.0.1>;regint=0;answermode=auto;audio_codecs=PCMU"))
        << baresip_.Output().constData();
    sipPort_ = baresip_.SipPort();
  }

  QByteArray Output() { return baresip_.Output(); }

  TBaresipPeer baresip_;
  std::uint16_t sipPort_ = 0;
};

TEST_F(TBaresipFarPhone, OutgoingCallIsAnsweredCarriesItsToneAndEndsWithBye) {
  TNullWaveSystem *waves = nullptr;
  auto system = std::make_unique<TNullWaveSystem>(QStringList{QStringLiteral("Микрофон")},
                                                  QStringList{QStringLiteral("Динамик")}, true);
  waves = system.get();
  const TWaveSystemOverride devices(std::move(system));
  TManualTime time;
  TSipCallAgent agent(&time);
  agent.UserName = QStringLiteral("trader");
  agent.UserAgent = QStringLiteral("Ovantcenter");
  agent.SetLocalPort(0);
  agent.LocalSDP().Address = QStringLiteral("127.0.0.1");
  agent.LocalSDP().Port = 43000;
  agent.LocalSDP().AddCodec(0, 1, QStringLiteral("PCMU/8000"));
  agent.MediaClass = [](TSipJobCallBase *job) { return std::make_unique<TVisualInOut>(job); };
  std::vector<int> finished;
  agent.OnJobFinished = [&](TSipJob *job) {
    if (dynamic_cast<TSipJobCallBase *>(job)) finished.push_back(job->ResultCode);
  };
  // The far phone stands where the proxy is: everything goes to it.
  QString trace;
  agent.OnLog = [&](TSIPvoip *, const QString &text) { trace += text + u'\n'; };
  agent.OnMessageReceived = [&](const TSipMsg &msg) { trace += msg.GetText() + u'\n'; };
  agent.SetRegistrar(QStringLiteral("127.0.0.1:") + QString::number(sipPort_));
  agent.SetEnabled(true);

  agent.PlaceCall(QStringLiteral("sip:2001@127.0.0.1"), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return agent.Telephony().State() == tsTalking; }, 10000))
      << Output().constData() << trace.toStdString();
  TSipJobCallBase *call = agent.CurrentCall();
  ASSERT_NE(call, nullptr);
  EXPECT_TRUE(call->Connected);
  // Its tone comes out of our speaker, decoded: not silence.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    const QByteArray played = waves->Played(0);
    return played.size() >= 1600 && played.count('\0') < played.size() / 2;
  }, 10000)) << Output().constData();
  auto &media = dynamic_cast<TVisualInOut &>(call->Media());
  EXPECT_GT(media.OutputLevel(), 0);
  // And our voice reaches it from the port our offer named.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return Output().contains("incoming rtp for 'audio' established, receiving from 127.0.0.1:" +
                             QByteArray::number(call->LocalSDP->Port));
  }, 10000)) << Output().constData();

  call->Hangup();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.empty(); }, 10000)) << Output().constData();
  EXPECT_EQ(finished.front(), 0);
  EXPECT_EQ(call->State(), tsCallEnd);
}

}  // namespace
