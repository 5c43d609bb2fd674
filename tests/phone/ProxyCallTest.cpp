// Calls through a real registrar and proxy with digest authentication both ways: kamailio
// on loopback, a baresip far phone registered at it, our agent registered at it, and a
// scenario player for a caller without an account. The proxy challenges every INVITE of
// a phone with an account and stays in the dialogs it sets up.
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
#include <vector>

namespace {

const QByteArray kFarPassword = "far-2024";

class TProxyCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TKamailioPeer::Program().isEmpty() || TBaresipPeer::Program().isEmpty()) {
      GTEST_SKIP() << "kamailio or baresip is not installed (scripts/packages.txt)";
    }
    ASSERT_EQ(StartProxyAndFarPhone(kamailio_, far_, "trader", "grain-2024", "2001", kFarPassword), "");

    auto system = std::make_unique<TNullWaveSystem>(QStringList{QStringLiteral("Микрофон")},
                                                    QStringList{QStringLiteral("Динамик")}, true);
    waves_ = system.get();
    devices_ = std::make_unique<TWaveSystemOverride>(std::move(system));
    agent_ = std::make_unique<TSipCallAgent>(&time_);
    agent_->UserName = QStringLiteral("trader");
    agent_->Password = QStringLiteral("grain-2024");
    agent_->UserAgent = QStringLiteral("Ovantcenter");
    agent_->SetLocalPort(0);
    agent_->LocalSDP().Address = QStringLiteral("127.0.0.1");
    agent_->LocalSDP().Port = 44000;
    agent_->LocalSDP().AddCodec(0, 1, QStringLiteral("PCMU/8000"));
    agent_->MediaClass = [](TSipJobCallBase *job) { return std::make_unique<TVisualInOut>(job); };
    agent_->OnJobFinished = [this](TSipJob *job) {
      if (dynamic_cast<TSipJobCallBase *>(job)) finished_.push_back(job->ResultCode);
    };
    agent_->OnMessageSent = [this](const TSipMsg &msg) { sent_.push_back(msg.GetText()); };
    agent_->OnMessageReceived = [this](const TSipMsg &msg) { received_.push_back(msg.GetText()); };
    agent_->SetRegistrar(kamailio_.Address());
    agent_->SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return agent_->Registered(); }, 10000)) << kamailio_.Output().constData();
  }

  void TearDown() override {
    agent_.reset();
    devices_.reset();
  }

  // What went on, for a failure's message.
  std::string Trace() {
    QByteArray trace = "--- far phone\n" + far_.Output() + "\n--- its events\n" + far_.Events() +
                       "\n--- proxy\n" + kamailio_.Output() + "\n--- ours\n";
    for (const QString &text : received_) trace += "<<< " + text.toUtf8() + '\n';
    for (const QString &text : sent_) trace += ">>> " + text.toUtf8() + '\n';
    return trace.toStdString();
  }

  QString ProxyUri(const QString &user) const { return QStringLiteral("sip:%1@%2").arg(user, kamailio_.Address()); }

  // The far phone calls us; the call rings here and there.
  TSipJobCallIn *FarCallsUs(int ringing = 1) {
    EXPECT_TRUE(far_.Command("dial", ProxyUri(QStringLiteral("trader")).toUtf8()));
    // Our ringing reached it through the proxy (with SDP it starts early media).
    EXPECT_TRUE(QTest::qWaitFor([&] { return far_.Output().count("SIP Progress: 180 Ringing") >= ringing; },
                                15000))
        << Trace();
    return dynamic_cast<TSipJobCallIn *>(agent_->CurrentCall());
  }

  // Sent or received messages that start with the text.
  static int CountStarting(const std::vector<QString> &messages, const QString &start) {
    int count = 0;
    for (const QString &text : messages) count += text.startsWith(start) ? 1 : 0;
    return count;
  }

  bool FarToneIsPlayed() {
    return QTest::qWaitFor([&] {
      const QByteArray played = waves_->Played(0);
      return played.size() >= 1600 && played.count('\0') < played.size() / 2;
    }, 10000);
  }

  TKamailioPeer kamailio_;
  TBaresipPeer far_;
  TNullWaveSystem *waves_ = nullptr;  // owned by the override
  std::unique_ptr<TWaveSystemOverride> devices_;
  TManualTime time_;
  std::unique_ptr<TSipCallAgent> agent_;
  std::vector<int> finished_;
  std::vector<QString> sent_, received_;
};

TEST_F(TProxyCalls, FarPhoneCallsUsConnectsCarriesSoundBothWaysAndEndsFromEitherSide) {
  for (const bool weHangUp : {true, false}) {
    SCOPED_TRACE(weHangUp ? "we hang up" : "the far phone hangs up");
    finished_.clear();
    const int round = weHangUp ? 1 : 2;
    TSipJobCallIn *call = FarCallsUs(round);
    ASSERT_NE(call, nullptr) << Trace();
    EXPECT_EQ(agent_->Telephony().State(), tsCallIn);
    call->Answer();
    ASSERT_TRUE(far_.WaitEvent("CALL_ESTABLISHED", round)) << Trace();
    EXPECT_EQ(agent_->Telephony().State(), tsTalking);
    EXPECT_TRUE(FarToneIsPlayed()) << Trace();
    EXPECT_TRUE(QTest::qWaitFor([&] {
      return far_.Output().count("incoming rtp for 'audio' established") >= round;
    }, 10000)) << Trace();

    if (weHangUp) {
      call->Hangup();
    } else {
      ASSERT_TRUE(far_.Command("hangup"));
    }
    ASSERT_TRUE(far_.WaitEvent("CALL_CLOSED", round)) << Trace();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished_.empty(); }, 10000)) << Trace();
    EXPECT_EQ(finished_.front(), 0);
    agent_->Telephony().SetState(tsReady);
  }
}

// After an incoming call, our own call to the far phone (challenged by the proxy) still
// numbers its BYE above its INVITE, and the far phone takes it.
TEST_F(TProxyCalls, AfterAnIncomingCallOurChallengedCallConnectsAndEndsCleanly) {
  TSipJobCallIn *incoming = FarCallsUs();
  ASSERT_NE(incoming, nullptr) << Trace();
  incoming->Answer();
  ASSERT_TRUE(far_.WaitEvent("CALL_ESTABLISHED")) << Trace();
  ASSERT_TRUE(far_.Command("hangup"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished_.size() == 1; }, 10000)) << Trace();
  agent_->Telephony().SetState(tsReady);

  agent_->PlaceCall(QStringLiteral("sip:2001@127.0.0.1"), nullptr);
  ASSERT_TRUE(far_.WaitEvent("CALL_INCOMING")) << Trace();
  EXPECT_EQ(CountStarting(received_, QStringLiteral("SIP/2.0 407")), 1);
  ASSERT_TRUE(far_.Command("accept"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return agent_->Telephony().State() == tsTalking; }, 10000)) << Trace();
  ASSERT_TRUE(far_.WaitEvent("CALL_ESTABLISHED", 2)) << Trace();
  EXPECT_TRUE(FarToneIsPlayed()) << Trace();

  agent_->CurrentCall()->Hangup();
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished_.size() == 2; }, 10000)) << Trace();
  EXPECT_EQ(finished_.back(), 0) << Trace();
  EXPECT_TRUE(far_.WaitEvent("CALL_CLOSED", 2)) << Trace();
  TSipMsg last;
  last.ParseText(received_.back());
  EXPECT_EQ(last.StatusCode, 200);
  EXPECT_EQ(last.CSeqMethod, QStringLiteral("BYE"));
}

TEST_F(TProxyCalls, CancelBeforeTheAnswerInBothDirections) {
  // The far phone gives up before we answer: its CANCEL is answered and so is its INVITE.
  ASSERT_NE(FarCallsUs(), nullptr) << Trace();
  ASSERT_TRUE(far_.Command("hangup"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished_.size() == 1; }, 10000)) << Trace();
  EXPECT_EQ(finished_.front(), 0);
  EXPECT_EQ(CountStarting(sent_, QStringLiteral("SIP/2.0 487")), 1) << Trace();
  ASSERT_TRUE(far_.WaitEvent("CALL_CLOSED")) << Trace();
  // The proxy acknowledges our refusal.
  EXPECT_TRUE(QTest::qWaitFor([&] { return CountStarting(received_, QStringLiteral("ACK ")) == 1; }, 10000))
      << Trace();
  agent_->Telephony().SetState(tsReady);

  // We give up before the far phone answers: its refusal is taken and acknowledged.
  agent_->PlaceCall(QStringLiteral("sip:2001@127.0.0.1"), nullptr);
  ASSERT_TRUE(far_.WaitEvent("CALL_INCOMING")) << Trace();
  ASSERT_TRUE(QTest::qWaitFor([&] { return agent_->Telephony().State() == tsRingBack; }, 10000)) << Trace();
  const int acksBefore = CountStarting(sent_, QStringLiteral("ACK "));
  agent_->CurrentCall()->Hangup();
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished_.size() == 2; }, 10000)) << Trace();
  EXPECT_EQ(finished_.back(), 0);
  EXPECT_EQ(CountStarting(received_, QStringLiteral("SIP/2.0 487")), 1) << Trace();
  EXPECT_EQ(CountStarting(sent_, QStringLiteral("ACK ")), acksBefore + 1) << Trace();
  EXPECT_TRUE(far_.WaitEvent("CALL_CLOSED", 2)) << Trace();
}

TEST_F(TProxyCalls, SecondCallWaitsWhileTheFirstRingsAndStopsWaitingWhenCancelled) {
  if (TSippPeer::Program().isEmpty()) GTEST_SKIP() << "sipp is not installed (scripts/packages.txt)";
  TSippPeer caller;
  ASSERT_TRUE(caller.Start(QStringLiteral("sipp-waiting-caller.xml"), kamailio_.Address()))
      << caller.Report().constData();
  ASSERT_TRUE(QTest::qWaitFor([&] { return agent_->CurrentCall() != nullptr; }, 10000))
      << Trace() << caller.Report().constData();
  TSipJobCallBase *first = agent_->CurrentCall();

  ASSERT_NE(FarCallsUs(), nullptr) << Trace();
  EXPECT_EQ(agent_->CurrentCall(), first);
  EXPECT_EQ(agent_->Telephony().WaitingCalls(), 1);
  ASSERT_TRUE(far_.Command("hangup"));
  ASSERT_TRUE(far_.WaitEvent("CALL_CLOSED")) << Trace();
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished_.size() == 1; }, 10000)) << Trace();
  EXPECT_EQ(agent_->Telephony().WaitingCalls(), 0);
  EXPECT_EQ(agent_->CurrentCall(), first);

  first->Hangup();
  EXPECT_EQ(caller.WaitFinished(), 0) << caller.Report().constData();
}

}  // namespace
